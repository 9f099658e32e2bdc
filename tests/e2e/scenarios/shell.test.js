// A new user in the real window: the preferences on the setup screen, creating
// a vault, locking, a mistyped key and unlocking, in each of the six languages.
import assert from "node:assert/strict";
import { test } from "node:test";

import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { startApp, waitFor } from "../lib/app.js";

// Capitals and spaces on purpose: typing must reach the field as typed.
const vaultKey = "Sunny Meadow 42";

// Each language as it is offered in the preferences, and texts that must then
// be on the screens.
const languages = [
  { name: "English", locale: "en-US", title: "Create your vault.", empty: "Nothing hidden yet.", lock: "Lock", locked: "Your vault is locked.", wrongKey: "Incorrect key." },
  { name: "Português", locale: "pt-BR", title: "Crie seu cofre.", empty: "Nada escondido ainda.", lock: "Bloquear", locked: "Seu cofre está bloqueado.", wrongKey: "Chave incorreta." },
  { name: "Español", locale: "es-ES", title: "Crea tu caja fuerte.", empty: "Aún no hay nada oculto.", lock: "Bloquear", locked: "Tu caja fuerte está bloqueada.", wrongKey: "Clave incorrecta." },
  { name: "Français", locale: "fr-FR", title: "Créez votre coffre.", empty: "Rien n'est caché pour l'instant.", lock: "Verrouiller", locked: "Votre coffre est verrouillé.", wrongKey: "Clé incorrecte." },
  { name: "Deutsch", locale: "de-DE", title: "Erstelle deinen Tresor.", empty: "Noch nichts versteckt.", lock: "Sperren", locked: "Dein Tresor ist gesperrt.", wrongKey: "Falscher Schlüssel." },
  { name: "Italiano", locale: "it-IT", title: "Crea la tua cassaforte.", empty: "Ancora nulla di nascosto.", lock: "Blocca", locked: "La tua cassaforte è bloccata.", wrongKey: "Chiave errata." },
];
const english = languages[0];

const byText = (text) => By.xpath(`//*[normalize-space(.)=${JSON.stringify(text)}][not(*[normalize-space(.)=${JSON.stringify(text)}])]`);

async function waitText(d, text, timeout = 20000) {
  return waitFor(d, seleniumUntil.elementLocated(byText(text)), timeout, `waiting for “${text}”`);
}

const noDialog = (d) => waitFor(d, async () => (await d.findElements(By.css("[role=dialog]"))).length === 0, 5000, "the dialog to close");

// The preferences, opened from the corner of the setup or unlock screen or
// from the vault's header, with the given choices made: a theme by its swatch
// ("light", "dark"), a language by its own name (which no language changes).
async function choosePreferences(d, open, choices) {
  await open();
  const dialog = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog]")), 5000);
  for (const choice of choices) {
    const option = await dialog.findElement(
      choice === "light" || choice === "dark"
        ? By.xpath(`.//*[@role='radio'][.//*[contains(concat(' ', @class, ' '), ' swatch-${choice} ')]]`)
        : By.xpath(`.//*[@role='radio'][normalize-space(.)=${JSON.stringify(choice)}]`),
    );
    await option.click();
    await waitFor(d, async () => (await option.getAttribute("aria-checked")) === "true", 5000, `${choice} checked`);
  }
  await d.actions().sendKeys(Key.ESCAPE).perform();
  await noDialog(d);
}

const cornerButton = (d) => async () => (await d.findElement(By.css(".corner-btn"))).click();

// The theme the document says it has, and how light the screen's background is (0 to 1).
async function theme(d) {
  return d.executeScript(`
    const [r, g, b] = getComputedStyle(document.querySelector(".screen")).backgroundColor.match(/\\d+/g).map(Number);
    return { theme: document.documentElement.dataset.theme, lightness: (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 };`);
}

// What the visual design fixes on an authentication screen, as the page lays
// it out: the palette's background, the embedded Inter face, a 360 px column,
// 46 px fields and buttons with 10 px corners.
async function checkAuthLayout(d, dark) {
  const seen = await d.executeScript(`
    const field = document.querySelector(".auth-form input.field");
    const button = document.querySelector(".auth-form button.primary-btn");
    const style = getComputedStyle(field);
    return {
      background: getComputedStyle(document.querySelector(".screen")).backgroundColor,
      inter: [...document.fonts].some((f) => f.family.replace(/"/g, "") === "Inter Variable" && f.status === "loaded"),
      bodyFont: getComputedStyle(document.body).fontFamily.split(",")[0].replace(/"/g, "").trim(),
      // Layout sizes: a transition's transform in flight does not count.
      column: document.querySelector(".auth-column").offsetWidth,
      field: field.offsetHeight,
      button: button.offsetHeight,
      radius: [style.borderTopLeftRadius, getComputedStyle(button).borderTopLeftRadius],
    };`);
  assert.deepEqual(seen, {
    background: dark ? "rgb(0, 0, 0)" : "rgb(255, 255, 255)",
    inter: true,
    bodyFont: "Inter Variable",
    column: 360,
    field: 46,
    button: 46,
    radius: ["10px", "10px"],
  });
}

async function createVault(d, lang) {
  await waitText(d, lang.title);
  const [key, confirmation] = await d.findElements(By.css(".auth-form input.field"));
  await key.sendKeys(vaultKey);
  await confirmation.sendKeys(vaultKey);
  assert.equal(await key.getAttribute("value"), vaultKey);
  await (await d.findElement(By.css(".auth-form .ack input"))).click();
  await (await d.findElement(By.css(".auth-form button.primary-btn"))).click();
  await waitText(d, lang.empty);
}

// Locking also replaces the page, in a new web process.
async function lockByButton(app, lang) {
  const d = app.driver;
  await app.replacingPage(async () => (await d.findElement(By.xpath(`//header//button[normalize-space(.)=${JSON.stringify(lang.lock)}]`))).click());
  await waitText(d, lang.locked);
}

// A wrong key: the field shakes, the message is in the screen's language, and
// the focus is back in the field for the next try.
async function mistype(d, lang) {
  const field = await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 5000);
  await d.executeScript(
    `const field = arguments[0];
     window.shook = false;
     new MutationObserver(() => { if (field.classList.contains("shake")) window.shook = true; })
       .observe(field, { attributes: true, attributeFilter: ["class"] });`,
    field,
  );
  await field.sendKeys("sunny meadow 42", Key.ENTER);
  const error = await waitFor(d, seleniumUntil.elementLocated(By.css(".error-line.shown")), 20000, "the error line");
  assert.equal(await d.executeScript("return arguments[0].textContent", error), lang.wrongKey);
  assert.equal(await d.executeScript("return window.shook"), true, "the field shook");
  await waitFor(d, async () => (await d.executeScript("return document.activeElement === arguments[0]", field)), 5000, "the focus back in the field");
  return field;
}

async function unlock(d, lang, field) {
  // The mistyped key is still there: select it and type over it.
  await d.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
  await field.sendKeys(vaultKey, Key.ENTER);
  await waitText(d, lang.empty);
}

test("a new user sets language and theme on the setup screen, creates a vault, locks, mistypes and unlocks", async () => {
  const app = await startApp("shell");
  const d = app.driver;
  try {
    await waitFor(d, seleniumUntil.elementLocated(By.css(".corner-btn")), 20000);
    const de = languages.find((l) => l.name === "Deutsch");
    await choosePreferences(d, cornerButton(d), ["dark", "Deutsch"]);
    await waitText(d, de.title);
    assert.equal(await d.executeScript("return document.documentElement.lang"), "de-DE");
    const dark = await theme(d);
    assert.equal(dark.theme, "dark");
    assert.ok(dark.lightness < 0.2, `a dark background, lightness ${dark.lightness}`);
    await choosePreferences(d, cornerButton(d), ["English"]);
    await waitText(d, english.title);
    await checkAuthLayout(d, true);
    await app.shot("setup-dark");
    await choosePreferences(d, cornerButton(d), ["light"]);
    const light = await theme(d);
    assert.equal(light.theme, "light");
    assert.ok(light.lightness > 0.8, `a light background, lightness ${light.lightness}`);
    await checkAuthLayout(d, false);
    await app.shot("setup-light");

    // The choices outlive the page.
    await d.navigate().refresh();
    await waitText(d, english.title);
    assert.equal((await theme(d)).theme, "light");

    await createVault(d, english);
    await app.shot("vault-light");
    await lockByButton(app, english);
    await checkAuthLayout(d, false);
    await app.shot("unlock-light");
    await unlock(d, english, await mistype(d, english));

    // The same screens in the dark theme, chosen from the vault's header.
    await choosePreferences(d, async () => (await d.findElement(By.xpath("//header//button[normalize-space(.)='Preferences']"))).click(), ["dark"]);
    assert.equal((await theme(d)).theme, "dark");
    await app.shot("vault-dark");
    await app.replacingPage(() => d.actions().keyDown(Key.CONTROL).sendKeys("l").keyUp(Key.CONTROL).perform());
    await waitText(d, english.locked);
    await checkAuthLayout(d, true);
    await app.shot("unlock-dark");
    await unlock(d, english, await mistype(d, english));
    await app.screenshot();
  } catch (error) {
    await app.shot("shell-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});

for (const lang of languages.filter((l) => l !== english)) {
  test(`create, lock, mistype and unlock in ${lang.name}`, async () => {
    const app = await startApp(`shell-${lang.locale}`);
    const d = app.driver;
    try {
      await waitFor(d, seleniumUntil.elementLocated(By.css(".corner-btn")), 20000);
      await choosePreferences(d, cornerButton(d), [lang.name]);
      assert.equal(await d.executeScript("return document.documentElement.lang"), lang.locale);
      await createVault(d, lang);
      await lockByButton(app, lang);
      await unlock(d, lang, await mistype(d, lang));
    } catch (error) {
      await app.shot(`shell-${lang.locale}-failure`).catch(() => {});
      throw error;
    } finally {
      await app.stop();
    }
  });
}
