// A desktop's session services on buses of the scenario's own: two private
// dbus-daemons standing in for the system and the session bus, and a fake
// logind and screensaver on them (tools/fake_desktop.py). The app finds the
// buses through the standard environment variables.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { until } from "./app.js";

const tools = new URL("../tools/", import.meta.url).pathname;

function startBus(path) {
  const daemon = spawn("dbus-daemon", [`--config-file=${tools}private_bus.conf`, `--address=unix:path=${path}`, "--nofork"], {
    stdio: "ignore",
  });
  return { daemon, path, address: `unix:path=${path}` };
}

export async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), "mv-e2e-bus-"));
  const buses = [startBus(join(dir, "system")), startBus(join(dir, "session"))];
  const lines = [];
  const desktop = {
    env: { DBUS_SYSTEM_BUS_ADDRESS: buses[0].address, DBUS_SESSION_BUS_ADDRESS: buses[1].address },
    // Everything the fake services have written, one entry a line.
    lines,
    // Makes the services emit: sleep, wake, lock, locked-hint, screensaver-fdo, screensaver-gnome.
    send: (command) => fake.stdin.write(`${command}\n`),
    // Waits for the `count`th line equal to `line`.
    saw: (line, count = 1, timeoutMs = 20000) =>
      until(`“${line}” from the fake desktop (${count})`, () => lines.filter((l) => l === line).length >= count, timeoutMs),
    count: (line) => lines.filter((l) => l === line).length,
    async stop() {
      fake.stdin.end();
      fake.kill();
      for (const { daemon } of buses) daemon.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  await until("the private buses", () => buses.every((bus) => existsSync(bus.path)));
  const fake = spawn("/usr/bin/python3", [`${tools}fake_desktop.py`, buses[0].address, buses[1].address], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  let text = "";
  fake.stdout.on("data", (chunk) => {
    text += chunk;
    const parts = text.split("\n");
    text = parts.pop();
    lines.push(...parts);
  });
  await desktop.saw("ready");
  return desktop;
}

// A default program for text files that shows nothing: opening leaves only the
// decrypted copy in the temporary folder.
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
