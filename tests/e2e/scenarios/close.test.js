import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { exists, startApp, startAppAlone, until } from "../lib/app.js";
import { quietDesktop } from "../lib/desktop.js";
import { openACopy } from "../lib/vault.js";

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

// Logout and shutdown end the app with SIGTERM: the copy of a file opened from
// the vault must go as when the window closes.
test("SIGTERM while a file is open locks the vault and removes its decrypted copy", async () => {
  const desktop = quietDesktop();
  const app = await startApp("sigterm", { env: desktop.env });
  try {
    assert.deepEqual(await app.invoke("create_vault", { key: "uma chave longa o bastante" }), { ok: null });
    await openACopy(app);
    const temp = join(app.dirs.runtime, "Marrowvale");

    process.kill(app.pid, "SIGTERM");
    await until("the process to end", () => !app.running(), 15000);
    assert.equal(exists(temp), false, "the temporary folder must be gone when the process has ended");
  } finally {
    await app.stop();
    rmSync(desktop.root, { recursive: true, force: true });
  }
});

// Started as a user starts it, so its exit status is ours to see: each of the
// signals a session's end or a terminal sends ends it normally, not by the signal.
test("without WebDriver, SIGTERM, SIGHUP and SIGINT end the app normally and remove the temporary folder", async () => {
  for (const signal of ["SIGTERM", "SIGHUP", "SIGINT"]) {
    const app = await startAppAlone(`signal-${signal}`);
    try {
      const temp = leaveOpenedCopy(app);
      const ended = new Promise((resolve) => app.driverProcess.on("exit", (code, by) => resolve({ code, by })));
      process.kill(app.pid, signal);
      assert.deepEqual(await ended, { code: 0, by: null }, signal);
      assert.equal(exists(temp), false, signal);
    } finally {
      await app.stop();
    }
  }
});
