// A vault of 100,000 files in the real window: 50,000 of them at the top level
// and 50,000 in one folder. Only the rows in view exist in the page; the
// keyboard reaches the last one and selects a range there; search finds a file
// in the other folder by part of its name, accents and case aside, and Enter
// opens that folder with the file selected and in view. The vault is made by
// bench's make-vault in about a second (MARROWVALE_E2E_LARGE_FILES changes N).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";

import { By, Key } from "selenium-webdriver";

import { makeVaultBinary, startApp, waitFor } from "../lib/app.js";
import { press, rowNames, vaultKey } from "../lib/vault.js";

const files = Number(process.env.MARROWVALE_E2E_LARGE_FILES ?? 100000);
const pad = (n) => String(n).padStart(Math.max(5, String(files - 1).length), "0");

const status = (d) => d.executeScript("return document.querySelector('.status-bar')?.textContent ?? ''");
const rowsInPage = (d) => d.executeScript("return document.querySelectorAll('.row').length");
const selectedNames = (d) => d.executeScript("return [...document.querySelectorAll('.row.selected .name-text')].map((e) => e.textContent)");

test(`a vault of ${files} files: the last row by keyboard, a range, search, and a hit's folder`, async (t) => {
  const app = await startApp("large-vault");
  try {
    const d = app.driver;
    await d.executeScript("localStorage.setItem('vq-lang', 'en')");
    const started = Date.now();
    await promisify(execFile)(makeVaultBinary, ["--files", files, "--folders", 1, "--key", vaultKey], {
      env: { ...process.env, XDG_DATA_HOME: app.dirs.data, XDG_RUNTIME_DIR: app.dirs.runtime },
    });
    t.diagnostic(`vault made in ${Date.now() - started} ms`);
    assert.deepEqual(await app.invoke("unlock", { key: vaultKey }), { ok: null });
    await d.navigate().refresh();

    const top = Math.floor(files / 2);
    await waitFor(d, async () => (await status(d)).includes(`${top + 1} items`), 60000, `the top level's ${top + 1} items`);
    const inPage = await rowsInPage(d);
    assert.ok(inPage > 5 && inPage < 200, `${inPage} rows in the page`);

    // Every file at the top level has an odd number; the last in name order is
    // the highest "nota-", "IMG_", "Férias " or "Documento " name; the keyboard
    // goes there whatever it is.
    await press(d, Key.END);
    await waitFor(d, async () => (await selectedNames(d)).length === 1, 10000, "the last row selected and in the page");
    const [last] = await selectedNames(d);
    const all = await d.executeScript("return document.querySelector('.list-body').style.height");
    assert.equal(all, `${(top + 1) * 44}px`);
    await press(d, Key.SHIFT, Key.ARROW_UP);
    await press(d, Key.SHIFT, Key.ARROW_UP);
    await press(d, Key.SHIFT, Key.ARROW_UP);
    await waitFor(d, async () => (await status(d)).includes("4 items selected"), 5000, "four selected");
    const range = await selectedNames(d);
    assert.equal(range.length, 4);
    assert.equal(range.includes(last), true);
    assert.ok((await rowsInPage(d)) < 200);

    // File 54320 (even: in the folder) by part of its number and its type, in
    // capitals and without its accent, whatever its name begins with.
    const wanted = pad(Math.min(54320, files - 2 - ((files - 2) % 2)));
    await press(d, Key.CONTROL, "f");
    const field = await d.findElement(By.css("input[type=search]"));
    assert.equal(await d.executeScript("return document.activeElement === arguments[0]", field), true);
    await field.sendKeys(wanted);
    await waitFor(d, async () => (await rowNames(d)).length === 1, 10000, `one hit for ${wanted}`);
    const [hit] = await rowNames(d);
    assert.ok(hit.includes(wanted), hit);
    const place = await d.executeScript("return document.querySelector('.row .name-place')?.textContent");
    assert.equal(place, "Home / Álbum 1");

    await field.sendKeys(Key.ENTER);
    await waitFor(
      d,
      async () => (await d.executeScript("return document.querySelector('.crumbs .crumb.current')?.textContent")) === "Álbum 1",
      10000,
      "the hit's folder open",
    );
    await waitFor(d, async () => (await selectedNames(d)).join() === hit, 10000, `${hit} selected and in view`);
    assert.equal(await field.getAttribute("value"), "");
    assert.ok((await status(d)).includes(`${files - top} items`));
    await app.shot("large-vault");
  } finally {
    await app.stop();
  }
});
