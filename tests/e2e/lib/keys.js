// What the scenarios that set a new key share (a key change in the
// preferences, a recovery code on the unlock screen): the preferences' Vault
// tab, locking from the header, and the check that after a lock only the new
// key opens the vault.
import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { waitFor } from "./app.js";
import { press, waitText } from "./vault.js";

// Opens the preferences on their Vault tab and waits until it shows `ready`.
export async function openVaultTab(d, ready) {
  await press(d, Key.CONTROL, ",");
  const dialog = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog]")), 5000, "the preferences");
  await (await dialog.findElement(By.xpath(".//*[@role='tab'][normalize-space(.)='Vault']"))).click();
  await waitText(d, ready);
  return dialog;
}

// Locks with the header's button; the unlock screen's page replaces the vault's.
export function lockFromHeader(app) {
  return app.replacingPage(async () => (await app.driver.findElement(By.xpath("//header//button[normalize-space(.)='Lock']"))).click());
}

// Locks, then types the key that was replaced (refused as incorrect) and the
// new key, which opens the vault on a page that shows `shown`.
export async function lockAndOnlyTheNewKeyOpens(app, replacedKey, newKey, shown) {
  const d = app.driver;
  await lockFromHeader(app);
  const field = await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 20000, "the unlock screen");
  await field.sendKeys(replacedKey, Key.ENTER);
  await waitText(d, "Incorrect key.");
  const again = await d.findElement(By.css("input[type=password]"));
  await again.clear();
  await again.sendKeys(newKey, Key.ENTER);
  await waitText(d, shown, 30000);
}

// Fills the unlock screen's "Forgot your key?" form: the code as typed, and
// the new key twice. Answers the confirming field.
export async function fillRecoverForm(d, typedCode, newKey) {
  const codeField = await waitFor(d, seleniumUntil.elementLocated(By.css(".recover-code-field")), 5000, "the code field");
  await codeField.sendKeys(typedCode);
  const [next, confirm] = await d.findElements(By.css(".auth-form input[type=password]"));
  await next.sendKeys(newKey);
  await confirm.sendKeys(newKey);
  return confirm;
}
