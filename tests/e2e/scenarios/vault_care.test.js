// Looking after a vault in the real window: the key changed in the preferences
// is the one that opens the vault after a lock, the check finds a planted
// orphan file that its repair then removes, a stray whose name is not text is
// shown and removed all the same, and a missing files folder is one problem.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By, Key } from "selenium-webdriver";

import { waitFor } from "../lib/app.js";
import { lockAndOnlyTheNewKeyOpens, openVaultTab as openVaultTabShowing } from "../lib/keys.js";
import { noDialog, startVault, vaultKey, waitText } from "../lib/vault.js";

const newKey = "a brand new key, 42";
const button = (text) => By.xpath(`.//button[normalize-space(.)=${JSON.stringify(text)}]`);

async function hideNote(app) {
  const path = join(app.dirs.files, "note.txt");
  writeFileSync(path, "kept through it all");
  const hidden = await app.invoke("hide_file", { path, folder: null });
  assert.ok(hidden.ok, JSON.stringify(hidden));
  await app.driver.navigate().refresh();
  await waitText(app.driver, "note.txt");
  return hidden.ok.id;
}

const openVaultTab = (d) => openVaultTabShowing(d, "Change key");

test("the key changed in the preferences opens the vault after a lock, and the old one no longer does", async () => {
  const app = await startVault("change-key");
  const d = app.driver;
  try {
    await hideNote(app);
    const dialog = await openVaultTab(d);
    const [current, next, confirm] = await dialog.findElements(By.css(".care-form input[type=password]"));
    await current.sendKeys(vaultKey);
    await next.sendKeys(newKey);
    await confirm.sendKeys(newKey);
    await (await dialog.findElement(By.css(".care-form button.primary-btn"))).click();
    await waitText(d, "The key was changed.", 30000);
    await d.actions().sendKeys(Key.ESCAPE).perform();
    await noDialog(d);
    await app.shot("change-key-done");

    await lockAndOnlyTheNewKeyOpens(app, vaultKey, newKey, "note.txt");
  } catch (error) {
    await app.shot("change-key-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});

test("the check finds a planted orphan, and its confirmed repair removes it", async () => {
  const app = await startVault("check-vault");
  const d = app.driver;
  try {
    const id = await hideNote(app);
    const files = join(app.dirs.data, "com.ostrinaworks.app", "vault", "files");
    const orphan = "0123456789abcdef0123456789abcdef.vq";
    copyFileSync(join(files, `${id}.vq`), join(files, orphan));

    const dialog = await openVaultTab(d);
    await (await dialog.findElement(button("Check vault"))).click();
    await waitText(d, "1 file checked, 1 problem", 30000);
    const row = await dialog.findElement(By.xpath(`.//li[.//*[normalize-space(text())=${JSON.stringify(orphan)}]]`));
    await (await row.findElement(button("Remove file"))).click();
    assert.ok(existsSync(join(files, orphan)), "nothing is removed before the user confirms");
    await (await row.findElement(button("Yes, remove"))).click();
    await waitFor(d, async () => !existsSync(join(files, orphan)), 10000, "the orphan removed");
    await waitFor(d, async () => (await dialog.findElements(By.css(".care-problem"))).length === 0, 5000, "the row gone");
    assert.deepEqual(readdirSync(files), [`${id}.vq`]);
    await app.shot("check-vault-mended");

    await (await dialog.findElement(button("Check vault"))).click();
    await waitText(d, "1 file checked, no problems", 30000);
  } catch (error) {
    await app.shot("check-vault-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});

test("a stray whose name is not text is shown and removed, and a missing files folder is one problem", async () => {
  const app = await startVault("check-vault-names");
  const d = app.driver;
  try {
    const id = await hideNote(app);
    const files = join(app.dirs.data, "com.ostrinaworks.app", "vault", "files");
    const stray = Buffer.concat([Buffer.from(files + "/"), Buffer.from([0xff, 0xfe]), Buffer.from(".part")]);
    writeFileSync(stray, "left over");

    const dialog = await openVaultTab(d);
    await (await dialog.findElement(button("Check vault"))).click();
    await waitText(d, "1 file checked, 1 problem", 30000);
    const shown = "\uFFFD\uFFFD.part";
    const row = await dialog.findElement(By.xpath(`.//li[.//*[normalize-space(text())=${JSON.stringify(shown)}]]`));
    await (await row.findElement(button("Remove file"))).click();
    await (await row.findElement(button("Yes, remove"))).click();
    await waitFor(d, async () => !existsSync(stray), 10000, "the stray removed");
    assert.deepEqual(readdirSync(files), [`${id}.vq`]);

    renameSync(files, `${files}.away`);
    await (await dialog.findElement(button("Check vault"))).click();
    await waitText(d, "Missing: the folder of the protected files is not in the vault. No file can be opened until it is back.", 30000);
    assert.equal((await dialog.findElements(By.css(".care-problem"))).length, 1);
    await app.shot("check-vault-files-missing");
    renameSync(`${files}.away`, files);
    await (await dialog.findElement(button("Check vault"))).click();
    await waitText(d, "1 file checked, no problems", 30000);
  } catch (error) {
    await app.shot("check-vault-names-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});
