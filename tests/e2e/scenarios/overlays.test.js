// What floats over the vault screen, measured in the real window: notices stay
// on top of the image viewer and of a dialog's backdrop, and the banner shown
// while files are dragged in from another program sits at the bottom centre of
// the item area without making it scroll sideways.
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { By, Key } from "selenium-webdriver";

import { waitFor, x } from "../lib/app.js";
import { answerDialogs, dragSource, moveThrough, noDialog, png, press, rowOf, startVault, waitText, xpathText } from "../lib/vault.js";

// A desktop on which nothing opens a picture: no application for PNG, and an
// xdg-open that finds no method, as on a bare system.
function desktopWithoutPrograms() {
  const root = mkdtempSync(join(tmpdir(), "mv-e2e-noprogram-"));
  const bin = join(root, "bin");
  const config = join(root, "config");
  mkdirSync(bin);
  mkdirSync(config);
  writeFileSync(join(bin, "xdg-open"), "#!/bin/sh\nexit 3\n");
  chmodSync(join(bin, "xdg-open"), 0o755);
  const installed = "display-im6.q16.desktop";
  writeFileSync(join(config, "mimeapps.list"), `[Removed Associations]\nimage/png=${installed};\n`);
  return { root, env: { XDG_CONFIG_HOME: config, PATH: `${bin}:${process.env.PATH}` } };
}

// The notice on view must be what the user sees at its own centre, not
// something drawn over it.
async function toastOnTop(d, text) {
  const toast = await waitFor(d, async () => {
    const found = await d.findElements(By.css(".toast"));
    return found.length === 1 && (await d.executeScript("return arguments[0].textContent", found[0])) === text && found[0];
  }, 20000, `the notice “${text}”`);
  // The notice lets the pointer through (pointer-events: none), which hit
  // testing honours; for the probe it is made to catch it, so that the topmost
  // thing drawn at its centre is found.
  const hit = await d.executeScript(
    `const toast = arguments[0];
     toast.style.pointerEvents = "auto";
     const r = toast.getBoundingClientRect();
     const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
     toast.style.pointerEvents = "";
     return top ? top.closest(".toast") === toast || top.outerHTML.slice(0, 120) : "nothing";`,
    toast,
  );
  assert.equal(hit, true, `“${text}” is covered by ${hit}`);
}

test("notices are drawn above the hiding dialog's backdrop and above the image viewer", async () => {
  const desktop = desktopWithoutPrograms();
  const app = await startVault("overlays-toasts", desktop.env);
  const d = app.driver;
  try {
    const files = app.dirs.files;
    const picture = join(files, "harbour.png");
    writeFileSync(picture, png(400, 300, [40, 90, 160]));
    const folder = join(files, "album");
    mkdirSync(folder);

    // A folder and a picture picked together: the folder is refused in a notice
    // while the dialog for the picture opens over a dimmed screen.
    answerDialogs(app, [folder, picture]);
    await (await d.findElement(xpathText("Add files"))).click();
    await waitText(d, "Hide this file?");
    await toastOnTop(d, "Some items were skipped. Folders can't be added, only files. Choose the files inside the folder.");
    await app.shot("overlays-toast-over-hide-dialog");
    await (await d.findElement(xpathText("Hide file"))).click();
    await waitText(d, "File protected.");
    await noDialog(d);

    await d.actions().doubleClick(await rowOf(d, "harbour.png")).perform();
    await waitFor(d, async () => (await d.findElements(By.css(".viewer-image"))).length === 1, 20000, "the preview");
    const viewerButton = (label) => d.findElement(By.xpath(`//*[contains(@class,'viewer')]//button[normalize-space(.)=${JSON.stringify(label)}]`));

    // Each action of the viewer that fails tells so above the viewer, which stays open.
    const failures = [
      { label: "Open in default app", text: "No program available to open this file.", shot: "overlays-toast-over-viewer" },
      { label: "Restore", text: "Couldn't save to this location.", dest: join(files, "gone", "harbour.png") },
    ];
    for (const { label, text, dest, shot } of failures) {
      if (dest) answerDialogs(app, dest);
      await (await viewerButton(label)).click();
      await toastOnTop(d, text);
      if (shot) await app.shot(shot);
      assert.equal((await d.findElements(By.css(".viewer"))).length, 1, `${label} left the viewer open`);
    }
    await press(d, Key.ESCAPE);
  } catch (error) {
    await app.shot("overlays-toasts-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
    rmSync(desktop.root, { recursive: true, force: true });
  }
});

// Where the banner is against the item area, and whether the area can scroll sideways.
async function bannerPlace(d) {
  return d.executeScript(`
    const area = document.querySelector(".item-area");
    const banner = document.querySelector(".drop-banner");
    if (!banner) return null;
    const a = area.getBoundingClientRect();
    const b = banner.getBoundingClientRect();
    return {
      text: banner.textContent,
      offCentre: (b.left + b.width / 2) - (a.left + a.width / 2),
      aboveBottom: a.bottom - b.bottom,
      inside: b.left >= a.left && b.right <= a.right && b.top >= a.top,
      sideways: area.scrollWidth - area.clientWidth,
    };`);
}

test("the drop banner sits at the bottom centre of the item area, in an empty and in a full folder, list and grid", async () => {
  const app = await startVault("overlays-banner");
  const d = app.driver;
  let source;
  try {
    const files = app.dirs.files;
    const dragged = join(files, "dragged.txt");
    writeFileSync(dragged, "carried over\n");

    const cases = [
      { name: "empty", setUp: async () => {} },
      {
        name: "list",
        setUp: async () => {
          // More rows than the area shows.
          for (let i = 0; i < 40; i++) {
            const path = join(files, `note ${String(i).padStart(2, "0")}.txt`);
            writeFileSync(path, `${i}\n`);
            assert.ok((await app.invoke("hide_file", { path, folder: null })).ok);
          }
          await press(d, Key.F5);
          await waitText(d, "40 items");
        },
      },
      {
        name: "grid",
        setUp: async () => {
          await press(d, Key.CONTROL, "2");
          await waitFor(d, async () => (await d.findElements(By.css(".tile"))).length > 0, 5000, "the grid");
        },
      },
    ];
    for (const { name, setUp } of cases) {
      await setUp();
      const area = await d.findElement(By.css(".item-area"));
      const [cx, cy] = await app.screenPoint(area);
      source = await dragSource(20, 20, [dragged]);
      await x("xdotool", "mousemove", 60, 40);
      await x("xdotool", "mousedown", 1);
      await moveThrough([[90, 60], [140, 100], [cx - 40, cy - 20], [cx - 10, cy], [cx, cy]]);
      const place = await waitFor(d, () => bannerPlace(d), 5000, "the drop banner");
      assert.match(place.text, /^Drop to hide in Home$/);
      assert.ok(Math.abs(place.offCentre) <= 1, `${name}: the banner is ${place.offCentre} px off the centre`);
      assert.ok(place.aboveBottom >= 0 && place.aboveBottom <= 32, `${name}: the banner ends ${place.aboveBottom} px above the bottom`);
      assert.ok(place.inside, `${name}: the banner is outside the item area`);
      assert.equal(place.sideways, 0, `${name}: the item area scrolls sideways`);
      await app.shot(`overlays-drop-banner-${name}`);
      // Back out and let go over the source: nothing is dropped.
      await moveThrough([[cx - 200, cy], [90, 60], [60, 40]]);
      await x("xdotool", "mouseup", 1);
      await waitFor(d, async () => (await d.findElements(By.css(".drop-banner"))).length === 0, 5000, "the banner to go");
      source.kill();
      source = undefined;
    }
    assert.equal((await d.findElements(By.css("[role=dialog]"))).length, 0, "nothing was dropped");
  } catch (error) {
    await app.shot("overlays-banner-failure").catch(() => {});
    throw error;
  } finally {
    source?.kill();
    await app.stop();
  }
});
