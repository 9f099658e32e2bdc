import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { exists, startApp, startAppAlone, until } from "../lib/app.js";

// What open_file leaves behind: a decrypted copy in the temporary folder.
function leaveOpenedCopy(app) {
  const temp = join(app.dirs.runtime, "Marrowvale");
  mkdirSync(join(temp, "copy"), { recursive: true, mode: 0o700 });
  writeFileSync(join(temp, "copy", "photo.jpg"), "decrypted bytes");
  return temp;
}

test("closing the window while unlocked locks the vault and removes the temporary folder", async () => {
  const app = await startApp("close");
  try {
    assert.deepEqual(await app.invoke("create_vault", { key: "uma chave longa o bastante" }), { ok: null });
    assert.deepEqual(await app.invoke("status"), { ok: "unlocked" });
    const temp = leaveOpenedCopy(app);
    await app.screenshot();

    await app.closeWindow();
    await until("the process to end", () => !app.running(), 15000);
    assert.equal(exists(temp), false, "the temporary folder must be gone when the process has ended");
    assert.ok(exists(join(app.dirs.data, "com.ostrinaworks.app", "vault", "vault.json")), "the vault stays");
  } finally {
    await app.stop();
  }
});

// Started as a user starts it, and closed as soon as its window shows: a close
// that arrives while the page is still loading must not be lost either.
test("without WebDriver, a close right after start-up ends the app and removes the temporary folder", async () => {
  for (let run = 0; run < 5; ++run) {
    const app = await startAppAlone("close-alone");
    try {
      const temp = leaveOpenedCopy(app);
      await app.closeWindow();
      await until(`run ${run}: the process to end`, () => !app.running(), 15000);
      assert.equal(exists(temp), false);
    } finally {
      await app.stop();
    }
  }
});
