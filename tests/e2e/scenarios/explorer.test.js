// The explorer in the real window against the real backend: hiding through the
// dialog and by a drop, browsing, thumbnails, the viewer, opening with the
// desktop's default program, restoring to a chosen place, folder work by
// dialog, keyboard and dragging, and locking by key and by button.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";

import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { sleep, until, waitFor, x } from "../lib/app.js";
import { answerDialogs, dragSource, noDialog, png, press, rowNames, rowOf, startVault, textOf, vaultKey, waitText, xpathText } from "../lib/vault.js";

// A desktop of the test's own: a default program for the types we open that
// keeps a copy of what it was given, so the test can see what reached it.
function fakeDesktop() {
  const root = mkdtempSync(join(tmpdir(), "mv-e2e-desktop-"));
  const opened = join(root, "opened");
  mkdirSync(join(root, "share", "applications"), { recursive: true });
  mkdirSync(join(root, "config"), { recursive: true });
  mkdirSync(opened);
  const program = join(root, "fake-open");
  writeFileSync(program, `#!/bin/sh\nfor f; do cp -- "$f" '${opened}/'; done\n`);
  chmodSync(program, 0o755);
  const types = ["text/plain", "image/png", "application/octet-stream"];
  writeFileSync(
    join(root, "share", "applications", "fake-open.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake Open\nExec=${program} %f\nMimeType=${types.join(";")};\nNoDisplay=true\n`,
  );
  writeFileSync(join(root, "config", "mimeapps.list"), `[Default Applications]\n${types.map((t) => `${t}=fake-open.desktop\n`).join("")}`);
  return {
    root,
    opened,
    // The system's MIME database stays visible: the type of a file is found there.
    env: { XDG_CONFIG_HOME: join(root, "config"), XDG_DATA_DIRS: `${join(root, "share")}:/usr/share` },
  };
}

// The folder on view (the current crumb) and its items, once both are there.
async function showsFolder(d, crumb, names) {
  const current = () => d.executeScript("return document.querySelector('.crumbs .crumb.current')?.textContent");
  await waitFor(d, async () => (await current()) === crumb && (await rowNames(d)).join("|") === names.join("|"), 10000, `${crumb} showing ${names.join(", ")}`).catch(async (error) => {
    throw new Error(`${error.message}: on view ${await current()} with ${(await rowNames(d)).join(", ")}`);
  });
}

async function newFolder(d, name) {
  await press(d, Key.CONTROL, Key.SHIFT, "n");
  const field = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog] input")), 5000);
  await field.sendKeys(name, Key.ENTER);
  await noDialog(d);
  await waitText(d, name);
}

async function openMenu(app, name) {
  await app.rightClick(await rowOf(app.driver, name));
  return waitFor(app.driver, seleniumUntil.elementLocated(By.css("[role=menu]")), 5000);
}

// Waits for the default program's copy of `name` and compares its bytes.
async function handedOver(desktop, name, bytes) {
  const copy = join(desktop.opened, name);
  await until(`${name} handed to the default program`, () => readFileSync(copy).equals(bytes));
}

test("hide, browse, preview, open, restore, organise and lock in the real window", async () => {
  const desktop = fakeDesktop();
  const app = await startVault("explorer", desktop.env);
  const d = app.driver;
  let source;
  try {
    const files = app.dirs.files;
    const originals = {
      "red.png": png(64, 48, [200, 40, 40]),
      "blue.png": png(300, 200, [30, 60, 220]),
      "notes.txt": Buffer.from("remember the milk\n"),
      "green.png": png(120, 120, [20, 160, 60]),
    };
    for (const [name, bytes] of Object.entries(originals)) writeFileSync(join(files, name), bytes);

    // Three files through the picker and the dialog.
    answerDialogs(app, [join(files, "red.png"), join(files, "blue.png"), join(files, "notes.txt")]);
    await (await d.findElement(xpathText("Add files"))).click();
    await waitText(d, "Hide 3 files?");
    await app.shot("explorer-hide-dialog");
    const dialog = await d.findElement(By.css("[role=dialog]"));
    assert.match(await textOf(d, dialog), /They will be protected in Home\./);
    await (await d.findElement(xpathText("Hide files"))).click();
    await waitText(d, "Files protected.");
    await noDialog(d);
    assert.deepEqual(await rowNames(d), ["blue.png", "notes.txt", "red.png"]);
    for (const name of ["red.png", "blue.png", "notes.txt"]) assert.equal(existsSync(join(files, name)), false, `${name} left on disk`);

    // Thumbnails arrive for the two pictures, not for the text file.
    await waitFor(d, async () => (await d.findElements(By.css(".row img.thumb"))).length === 2, 20000, "thumbnails");
    const thumbSrc = await (await d.findElement(By.css(".row img.thumb"))).getAttribute("src");
    assert.match(thumbSrc, /^data:image\/jpeg;base64,/);

    // The default program gets a copy with the same bytes: a text file by
    // double-click, a picture (which a double-click would preview) by Ctrl+Enter.
    await d.actions().doubleClick(await rowOf(d, "notes.txt")).perform();
    await handedOver(desktop, "notes.txt", originals["notes.txt"]);
    await (await rowOf(d, "red.png")).click();
    await press(d, Key.CONTROL, Key.ENTER);
    await handedOver(desktop, "red.png", originals["red.png"]);
    await waitFor(d, async () => (await d.findElements(xpathText("Opening..."))).length === 0, 20000, "the opening notice to go");
    assert.equal(await d.findElements(By.css("[role=dialog], .viewer")).then((e) => e.length), 0, "Ctrl+Enter did not preview");

    // A folder by the dialog, with the proposed name replaced.
    await press(d, Key.CONTROL, Key.SHIFT, "n");
    const field = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog] input")), 5000);
    assert.equal(await field.getAttribute("value"), "New folder");
    await field.sendKeys("Trips");
    await field.sendKeys(Key.ENTER);
    await waitText(d, "Trips");
    assert.deepEqual(await rowNames(d), ["Trips", "blue.png", "notes.txt", "red.png"]);

    // One file dropped from another program onto the folder's row.
    const tripsRow = await rowOf(d, "Trips");
    const [tx, ty] = await app.screenPoint(tripsRow);
    source = await dragSource(20, 20, [join(files, "green.png")]);
    await x("xdotool", "mousemove", 60, 40);
    await x("xdotool", "mousedown", 1);
    for (const [px, py] of [[90, 60], [140, 100], [tx - 40, ty - 20], [tx - 10, ty], [tx, ty]]) {
      await x("xdotool", "mousemove", px, py);
      await sleep(80);
    }
    await waitFor(d, async () => (await tripsRow.getAttribute("class")).includes("drop-target"), 5000, "the row highlighted");
    assert.match(await textOf(d, await d.findElement(By.css(".drop-banner"))), /Drop to hide in Trips/);
    await x("xdotool", "mouseup", 1);
    await waitText(d, "Hide this file?");
    assert.match(await textOf(d, await d.findElement(By.css("[role=dialog]"))), /It will be protected in Trips\./);
    await (await d.findElement(xpathText("Hide file"))).click();
    await waitText(d, "File protected.");
    source.kill();
    source = undefined;
    await noDialog(d);
    assert.equal(existsSync(join(files, "green.png")), false);
    assert.deepEqual(await rowNames(d), ["Trips", "blue.png", "notes.txt", "red.png"], "the drop went into the folder");

    // Into the folder and out: Enter and Backspace, a double-click and the Home crumb.
    await (await rowOf(d, "Trips")).click();
    await press(d, Key.ENTER);
    await showsFolder(d, "Trips", ["green.png"]);
    await press(d, Key.BACK_SPACE);
    await showsFolder(d, "Home", ["Trips", "blue.png", "notes.txt", "red.png"]);
    await d.actions().doubleClick(await rowOf(d, "Trips")).perform();
    await showsFolder(d, "Trips", ["green.png"]);
    await (await d.findElement(By.xpath("//nav[contains(@class,'crumbs')]//*[contains(@class,'crumb')][normalize-space(.)='Home']"))).click();
    await showsFolder(d, "Home", ["Trips", "blue.png", "notes.txt", "red.png"]);

    // The viewer: preview, stepping with wrap-around, close.
    await d.actions().doubleClick(await rowOf(d, "red.png")).perform();
    await waitFor(d, seleniumUntil.elementLocated(By.css(".viewer")), 5000);
    await waitFor(d, async () => (await d.findElements(By.css(".viewer-image"))).length === 1, 20000, "the preview");
    const viewerText = () => d.executeScript("return document.querySelector('.viewer-bar').textContent");
    assert.match(await viewerText(), /red\.png[\s\S]*2 of 2/);
    await waitFor(d, () => d.executeScript("const i = document.querySelector('.viewer-image'); return i.complete && i.naturalWidth > 0"), 5000, "the preview decoded");
    await app.shot("explorer-viewer");
    await press(d, Key.ARROW_RIGHT);
    await waitFor(d, async () => /blue\.png[\s\S]*1 of 2/.test(await viewerText()), 5000, "next wraps to the first");
    await press(d, Key.ARROW_LEFT);
    await waitFor(d, async () => /red\.png[\s\S]*2 of 2/.test(await viewerText()), 5000);
    // The viewer's own button hands the picture on to the default program.
    rmSync(join(desktop.opened, "red.png"));
    await (await d.findElement(By.xpath("//*[contains(@class,'viewer')]//button[normalize-space(.)='Open in default app']"))).click();
    await handedOver(desktop, "red.png", originals["red.png"]);
    await press(d, Key.ESCAPE);
    await waitFor(d, async () => (await d.findElements(By.css(".viewer"))).length === 0, 5000);

    // Screenshots of both views and of the context menu.
    await app.shot("explorer-list");
    await press(d, Key.CONTROL, "2");
    await waitFor(d, async () => (await d.findElements(By.css(".tile"))).length === 4, 5000);
    await waitFor(d, async () => (await d.findElements(By.css(".tile img.thumb"))).length === 2, 5000);
    await app.shot("explorer-grid");
    await press(d, Key.CONTROL, "1");
    await waitFor(d, async () => (await d.findElements(By.css(".row"))).length === 4, 5000);
    const menu = await openMenu(app, "blue.png");
    assert.deepEqual(
      await d.executeScript("return [...arguments[0].querySelectorAll('[role=menuitem]')].map((e) => [...e.children].map((c) => c.textContent))", menu),
      [["Preview", "Enter"], ["Open in default app", "Ctrl+Enter"], ["Restore...", "Ctrl+S"], ["Move to...", "Ctrl+M"]],
    );
    await app.shot("explorer-context-menu");

    // Restore through the save dialog to a chosen path: the same bytes come back.
    const dest = join(files, "restored", "blue copy.png");
    mkdirSync(dirname(dest), { recursive: true });
    answerDialogs(app, dest);
    await (await menu.findElement(xpathText("Restore..."))).click();
    await waitText(d, "File restored.");
    assert.deepEqual(readFileSync(dest), originals["blue.png"]);
    assert.deepEqual(await rowNames(d), ["Trips", "notes.txt", "red.png"]);

    // Rename by the context menu and dialog; what is typed arrives as typed.
    await (await openMenu(app, "Trips")).findElement(xpathText("Rename")).then((e) => e.click());
    const renameField = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog] input")), 5000);
    await renameField.sendKeys("Trips 2024");
    await renameField.sendKeys(Key.ENTER);
    await waitText(d, "Trips 2024");
    await noDialog(d);
    assert.deepEqual(await rowNames(d), ["Trips 2024", "notes.txt", "red.png"]);

    // Move by the dialog: notes.txt into the folder.
    await (await rowOf(d, "notes.txt")).click();
    await press(d, Key.CONTROL, "m");
    await waitText(d, "Move to...");
    await (await d.findElement(By.xpath("//*[@role='option'][.//*[text()='Trips 2024']]"))).click();
    await (await d.findElement(xpathText("Move"))).click();
    await waitText(d, "Moved to Trips 2024.");
    await waitFor(d, async () => (await rowNames(d)).join("|") === "Trips 2024|red.png", 5000, "notes.txt moved away");

    // Dragging inside the window: red.png onto the folder.
    const red = await rowOf(d, "red.png");
    const folderRow = await rowOf(d, "Trips 2024");
    await d.actions().move({ origin: red }).press().move({ origin: red, x: 10, y: 0 }).move({ origin: folderRow }).perform();
    assert.match(await textOf(d, await d.findElement(By.css(".drag-label"))), /red\.png → Trips 2024/);
    await d.actions().release().perform();
    await waitFor(d, async () => (await rowNames(d)).join("|") === "Trips 2024", 5000, "red.png moved away");
    await (await rowOf(d, "Trips 2024")).click();
    await press(d, Key.ENTER);
    await showsFolder(d, "Trips 2024", ["green.png", "notes.txt", "red.png"]);
    await press(d, Key.BACK_SPACE);
    await showsFolder(d, "Home", ["Trips 2024"]);

    // A folder that is not empty refuses to go; an empty one goes without a
    // question, by the Delete key and by the menu.
    await (await rowOf(d, "Trips 2024")).click();
    await press(d, Key.DELETE);
    await waitText(d, "The folder isn't empty. Move or restore its contents before deleting.");
    assert.deepEqual(await rowNames(d), ["Trips 2024"]);
    await newFolder(d, "Empty");
    await press(d, Key.DELETE);
    await waitText(d, "Folder deleted.");
    await waitFor(d, async () => (await rowNames(d)).join("|") === "Trips 2024", 5000, "Empty deleted");
    await newFolder(d, "Spare");
    // F2 renames the selected folder.
    await press(d, Key.F2);
    const f2Field = await waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog] input")), 5000);
    assert.equal(await f2Field.getAttribute("value"), "Spare");
    await f2Field.sendKeys("Old Spare", Key.ENTER);
    await noDialog(d);
    await waitFor(d, async () => (await rowNames(d)).join("|") === "Old Spare|Trips 2024", 5000, "Spare renamed");
    await (await openMenu(app, "Old Spare")).findElement(xpathText("Delete folder")).then((e) => e.click());
    await waitFor(d, async () => (await rowNames(d)).join("|") === "Trips 2024", 5000, "Old Spare deleted");

    // Lock by Ctrl+L and by the header's button: the same files come back with the key.
    for (const lock of [() => press(d, Key.CONTROL, "l"), async () => (await d.findElement(By.xpath("//header//button[normalize-space(.)='Lock']"))).click()]) {
      await app.replacingPage(lock);
      const keyField = await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 10000);
      assert.equal(await d.findElements(By.css(".row")).then((e) => e.length), 0, "nothing of the vault stays on screen");
      await keyField.sendKeys(vaultKey, Key.ENTER);
      await showsFolder(d, "Home", ["Trips 2024"]);
      await (await rowOf(d, "Trips 2024")).click();
      await press(d, Key.ENTER);
      await showsFolder(d, "Trips 2024", ["green.png", "notes.txt", "red.png"]);
      await press(d, Key.BACK_SPACE);
      await showsFolder(d, "Home", ["Trips 2024"]);
    }
    await app.screenshot();
  } catch (error) {
    console.error(error);
    await app.shot("explorer-failure").catch(() => {});
    throw error;
  } finally {
    source?.kill();
    await app.stop();
    rmSync(desktop.root, { recursive: true, force: true });
  }
});

// A measurement, not a check: E2E_MEASURE=1 scripts/e2e scenarios/explorer.test.js
const measuring = Boolean(process.env.E2E_MEASURE);

test("5,000 files in one folder: time from the listing's answer to the rows on screen", { skip: !measuring && "set E2E_MEASURE=1 to measure" }, async () => {
  const count = 5000;
  const app = await startVault("explorer-5000");
  const d = app.driver;
  try {
    // Tiny files, hidden through the command channel one after another.
    await d.manage().setTimeouts({ script: 600000 });
    const started = Date.now();
    for (let i = 0; i < count; i++) writeFileSync(join(app.dirs.files, `file ${String(i).padStart(4, "0")}.txt`), `${i}`);
    const hidden = await d.executeAsyncScript(
      `const [dir, count, done] = arguments;
       (async () => {
         for (let i = 0; i < count; i++) {
           const name = "file " + String(i).padStart(4, "0") + ".txt";
           await window.marrowvale.invoke("hide_file", { path: dir + "/" + name, folder: null });
         }
         done(count);
       })().catch((e) => done(String(e)));`,
      app.dirs.files,
      count,
    );
    assert.equal(hidden, count);
    console.log(`hid ${count} files one by one in ${((Date.now() - started) / 1000).toFixed(1)} s`);

    const samples = [];
    for (let run = 0; run < 5; run++) {
      await d.navigate().refresh();
      await waitText(d, `${count} items`, 60000);
      const ms = await waitFor(
        d,
        () =>
          d.executeScript(`
            const a = performance.getEntriesByName("marrowvale:listing")[0];
            const b = performance.getEntriesByName("marrowvale:listing-drawn")[0];
            return a && b ? b.startTime - a.startTime : null;`),
        10000,
      );
      samples.push(ms);
    }
    samples.sort((a, b) => a - b);
    console.log(`listing of ${count} files to rows painted, ms (5 runs, sorted): ${samples.map((s) => s.toFixed(1)).join(", ")}`);
    await app.screenshot();
  } finally {
    await app.stop();
  }
});
