// A backup in the real window: made from the preferences into a folder picked
// in the real GTK folder chooser, then restored from the setup screen of a
// fresh profile, where every file comes back under the same key.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { sleep, startApp, waitFor, x } from "../lib/app.js";
import { answerDialogs, noDialog, press, startVault, vaultKey, waitText } from "../lib/vault.js";

const button = (text) => By.xpath(`.//button[normalize-space(.)=${JSON.stringify(text)}]`);

// Types the folder's path into the real chooser's location field and accepts it.
async function answerFolderChooser(title, folder) {
  const dialog = (await x("xdotool", "search", "--sync", "--onlyvisible", "--name", `^${title}$`)).split("\n")[0];
  await x("xdotool", "windowfocus", "--sync", dialog);
  for (const step of [["key", "ctrl+l"], ["type", "--delay", "20", folder], ["key", "Return"]]) {
    await x("xdotool", ...step);
    // The location field completes what was typed; let it settle before Return.
    await sleep(300);
  }
}

test("a backup made through the folder chooser restores every file on a fresh profile", async () => {
  const place = mkdtempSync(join(tmpdir(), "mv-e2e-backup-place-"));
  const backup = join(place, "backup");
  try {
    const app = await startVault("backup-make");
    const d = app.driver;
    try {
      for (const [name, text] of [["note.txt", "kept in the backup"], ["list.txt", "one, two"]]) {
        const path = join(app.dirs.files, name);
        writeFileSync(path, text);
        assert.ok((await app.invoke("hide_file", { path, folder: null })).ok);
      }
      await d.navigate().refresh();
      await waitText(d, "note.txt");
      await waitText(d, "No backup made yet");

      await press(d, Key.CONTROL, ",");
      const dialog = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog]")), 5000, "the preferences");
      await (await dialog.findElement(By.xpath(".//*[@role='tab'][normalize-space(.)='Vault']"))).click();
      await (await dialog.findElement(button("Choose folder..."))).click();
      // The chooser picks a folder that exists; the backup fills it.
      mkdirSync(backup);
      await answerFolderChooser("Choose folder...", backup);
      await waitText(d, "Backup done: 2 files in the backup, 2 copied now, 0 removed.", 30000);
      await app.shot("backup-made");
      assert.deepEqual(readdirSync(backup).sort(), ["files", "index.vq", "vault.json"]);
      await d.actions().sendKeys(Key.ESCAPE).perform();
      await noDialog(d);
      assert.equal((await d.findElements(By.css(".backup-reminder"))).length, 0, "no reminder right after a backup");
    } catch (error) {
      await app.shot("backup-make-failure").catch(() => {});
      throw error;
    } finally {
      await app.stop();
    }

    const dialogAnswers = join(place, "answers");
    const fresh = await startApp("backup-restore", { env: { MARROWVALE_DIALOG_ANSWERS: dialogAnswers } });
    fresh.dialogAnswers = dialogAnswers;
    const f = fresh.driver;
    try {
      await f.executeScript("localStorage.setItem('vq-lang', 'en')");
      await f.navigate().refresh();
      await waitText(f, "Create your vault.");
      await (await f.findElement(button("Restore from a backup"))).click();
      answerDialogs(fresh, backup);
      await (await f.findElement(button("Choose..."))).click();
      await waitText(f, backup);
      await (await f.findElement(By.css(".restore-backup input[type=password]"))).sendKeys(vaultKey, Key.ENTER);
      await waitText(f, "Vault restored: 2 files.", 30000);
      await fresh.shot("backup-restored");
      await (await f.findElement(button("Open the vault"))).click();
      await waitText(f, "note.txt", 20000);
      await waitText(f, "list.txt");
      // The restored vault is the one the key opens, with the files' contents.
      const listed = await fresh.invoke("list_files", {});
      const note = listed.ok.files.find((file) => file.name === "note.txt");
      const dest = join(fresh.dirs.files, "back.txt");
      assert.deepEqual(await fresh.invoke("restore_file", { id: note.id, dest }), { ok: null });
      assert.equal(readFileSync(dest, "utf8"), "kept in the backup");
    } catch (error) {
      await fresh.shot("backup-restore-failure").catch(() => {});
      throw error;
    } finally {
      await fresh.stop();
    }
  } finally {
    rmSync(place, { recursive: true, force: true });
  }
});
