// A forgotten key in the real window: the recovery code made in the
// preferences is shown once, saved where the save dialog says and checked by
// typing a group back; after a lock it opens the vault with a new key, which
// is then the only key that does.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { waitFor } from "../lib/app.js";
import { answerDialogs, noDialog, press, startVault, textOf, vaultKey, waitText } from "../lib/vault.js";

const newKey = "the key after the code, 9";
const button = (text) => By.xpath(`.//button[normalize-space(.)=${JSON.stringify(text)}]`);

test("a recovery code made in the preferences opens the vault with a new key after a lock", async () => {
  const app = await startVault("recovery");
  const d = app.driver;
  try {
    const note = join(app.dirs.files, "note.txt");
    writeFileSync(note, "kept through a forgotten key");
    assert.ok((await app.invoke("hide_file", { path: note, folder: null })).ok);

    await press(d, Key.CONTROL, ",");
    const dialog = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog]")), 5000, "the preferences");
    await (await dialog.findElement(By.xpath(".//*[@role='tab'][normalize-space(.)='Vault']"))).click();
    await waitText(d, "No recovery key yet.");
    await (await dialog.findElement(button("Create recovery key"))).click();
    const shown = await waitFor(d, seleniumUntil.elementLocated(By.css(".recovery-code")), 30000, "the code");
    const code = (await textOf(d, shown)).trim();
    assert.match(code, /^([2-9A-HJKMNP-Z]{4}-){6}[2-9A-HJKMNP-Z]{4}$/);
    await app.shot("recovery-code-shown");

    const saved = join(app.dirs.files, "recovery code.txt");
    answerDialogs(app, saved);
    await (await dialog.findElement(button("Save as file"))).click();
    await waitText(d, "Code saved.", 10000);
    assert.equal(readFileSync(saved, "utf8"), `${code}\n`);

    const label = await dialog.findElement(By.css(".recovery-check label"));
    const group = Number(/group (\d)/.exec(await textOf(d, label))[1]);
    await (await dialog.findElement(By.css(".recovery-check input"))).sendKeys(code.split("-")[group - 1].toLowerCase());
    await (await dialog.findElement(button("I wrote it down"))).click();
    await waitText(d, "The recovery key is ready.");
    assert.equal((await d.findElements(By.css(".recovery-code"))).length, 0, "the code is shown only until checked");
    await d.actions().sendKeys(Key.ESCAPE).perform();
    await noDialog(d);

    await app.replacingPage(async () => (await d.findElement(By.xpath("//header//button[normalize-space(.)='Lock']"))).click());
    await (await waitFor(d, seleniumUntil.elementLocated(button("Forgot your key?")), 20000, "the unlock screen")).click();
    const codeField = await waitFor(d, seleniumUntil.elementLocated(By.css(".recover-code-field")), 5000, "the code field");
    await codeField.sendKeys(code.toLowerCase().replaceAll("-", " "));
    const [next, confirm] = await d.findElements(By.css(".auth-form input[type=password]"));
    await next.sendKeys(newKey);
    await confirm.sendKeys(newKey);
    await app.shot("recovery-forgot-key");
    await (await d.findElement(button("Open with the new key"))).click();
    await waitText(d, "note.txt", 30000);
    await app.shot("recovery-opened");

    await app.replacingPage(async () => (await d.findElement(By.xpath("//header//button[normalize-space(.)='Lock']"))).click());
    const field = await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 20000, "the unlock screen");
    await field.sendKeys(vaultKey, Key.ENTER);
    await waitText(d, "Incorrect key.");
    const again = await d.findElement(By.css("input[type=password]"));
    await again.clear();
    await again.sendKeys(newKey, Key.ENTER);
    await waitText(d, "note.txt", 30000);
  } catch (error) {
    await app.shot("recovery-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});
