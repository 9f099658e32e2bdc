// Locking in the real window while the backend is busy: the files leave the
// screen when the user asks, not when the backend gets round to it.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { waitFor } from "../lib/app.js";
import { png, rowNames, startVault, vaultKey, waitText } from "../lib/vault.js";

test("Lock shows the locked screen at once while a large preview still holds the vault", async (t) => {
  const app = await startVault("lock-while-busy");
  const d = app.driver;
  try {
    // Decoding this many pixels keeps the backend busy for a while.
    const name = "panorama.png";
    const path = join(app.dirs.files, name);
    writeFileSync(path, png(8000, 6000, [90, 140, 60]));
    const hidden = await app.invoke("hide_file", { path, folder: null });
    assert.ok(hidden.ok, JSON.stringify(hidden));
    await d.navigate().refresh();
    await waitText(d, name);

    // Previews queued ahead of the lock, each answer counted as it comes. The
    // backend runs its commands on four workers in the order they arrive, so
    // its lock cannot start before five of them are done.
    const queued = 8;
    await d.executeScript(
      `window.previewsAnswered = 0;
       for (let i = 0; i < arguments[1]; i++)
         window.marrowvale.invoke("preview", { id: arguments[0] }).finally(() => { window.previewsAnswered++; });`,
      hidden.ok.id,
      queued,
    );
    const started = Date.now();
    await (await d.findElement(By.xpath("//header//button[normalize-space(.)='Lock']"))).click();
    await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 60000, "the locked screen");
    const after = await d.executeScript("return { answered: window.previewsAnswered, page: document.documentElement.outerHTML }");
    t.diagnostic(`locked screen after ${Date.now() - started} ms, with ${after.answered} of ${queued} previews answered`);
    assert.ok(after.answered < 4, `the locked screen waited for the backend: ${after.answered} previews had answered`);
    assert.ok(!after.page.includes(name), "the file's name is still in the page");
    assert.equal(after.page.includes("data:image"), false, "a thumbnail is still in the page");
    await app.shot("lock-while-busy");

    // The key typed at once, while the lock still waits its turn, opens the
    // vault again: the unlock is not overtaken and undone by that lock.
    await (await d.findElement(By.css("input[type=password]"))).sendKeys(vaultKey, Key.ENTER);
    await waitFor(d, async () => (await rowNames(d)).join("|") === name, 60000, "the file listed again");
    t.diagnostic(`unlocked again after ${Date.now() - started} ms`);
  } catch (error) {
    await app.shot("lock-while-busy-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});
