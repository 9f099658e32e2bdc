import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// A desktop of the test's own whose default program for text files does
// nothing, so that open_file succeeds without a real viewer.
export function quietDesktop() {
  const root = mkdtempSync(join(tmpdir(), "mv-e2e-desktop-"));
  const share = join(root, "share");
  const config = join(root, "config");
  mkdirSync(join(share, "applications"), { recursive: true });
  mkdirSync(config, { recursive: true });
  const program = join(root, "fake-open");
  writeFileSync(program, "#!/bin/sh\nexit 0\n");
  chmodSync(program, 0o755);
  writeFileSync(
    join(share, "applications", "fake-open.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake Open\nExec=${program} %f\nMimeType=text/plain;\nNoDisplay=true\n`,
  );
  writeFileSync(join(config, "mimeapps.list"), "[Default Applications]\ntext/plain=fake-open.desktop\n");
  // The system's MIME database stays visible: the type of a file is found there.
  return { root, env: { XDG_CONFIG_HOME: config, XDG_DATA_DIRS: `${share}:/usr/share` } };
}
