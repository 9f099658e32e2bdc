import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { exists, startApp, until } from "../lib/app.js";

// Under WebDriver the app sometimes ignores WM_DELETE_WINDOW altogether (about
// one run in three here; never without a WebDriver session, 20 of 20). Until
// that is understood this scenario reports without failing the run.
const flaky = { todo: "under WebDriver the window sometimes ignores WM_DELETE_WINDOW" };

test("closing the window while unlocked locks the vault and removes the temporary folder", flaky, async () => {
  const app = await startApp("close");
  try {
    assert.deepEqual(await app.invoke("create_vault", { key: "uma chave longa o bastante" }), { ok: null });
    assert.deepEqual(await app.invoke("status"), { ok: "unlocked" });
    // An opened copy, as open_file leaves it.
    const temp = join(app.dirs.runtime, "Marrowvale");
    mkdirSync(join(temp, "copy"), { recursive: true, mode: 0o700 });
    writeFileSync(join(temp, "copy", "photo.jpg"), "decrypted bytes");
    await app.screenshot();

    await app.closeWindow();
    await until("the process to end", () => !app.running(), 15000);
    assert.equal(exists(temp), false, "the temporary folder must be gone when the process has ended");
    assert.ok(exists(join(app.dirs.data, "com.ostrinaworks.app", "vault", "vault.json")), "the vault stays");
  } finally {
    await app.stop();
  }
});
