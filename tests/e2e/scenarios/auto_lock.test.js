// Locking by itself in the real window: after the idle time (its minutes made
// short for the test), when the desktop session locks or the machine is about
// to sleep (a fake logind and screensaver on private buses), and with no bus
// at all.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, truncateSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";

import { By, Key, until as seleniumUntil } from "selenium-webdriver";

import { sleep, until, waitFor, x } from "../lib/app.js";
import { startDesktop } from "../lib/desktop.js";
import { noDialog, press, rowNames, startVault, vaultKey, waitText } from "../lib/vault.js";

// One minute of the idle time lasts this long in the test window.
const minuteMs = 2000;
// Sparse, so that making it costs nothing; hiding it takes seconds all the same.
const largeBytes = 1 << 30;
const inhibitor = "inhibit sleep Marrowvale delay";

const lockButton = By.xpath("//header//button[normalize-space(.)='Lock']");
const onVault = async (d) => (await d.findElements(lockButton)).length === 1 && (await d.findElements(By.css("input[type=password]"))).length === 0;

async function openPreferences(d) {
  await press(d, Key.CONTROL, ",");
  return waitFor(d, seleniumUntil.elementLocated(By.css("[role=dialog]")), 5000, "the preferences");
}

async function closePreferences(d) {
  await d.actions().sendKeys(Key.ESCAPE).perform();
  await noDialog(d);
}

const sessionCheckbox = (dialog) => dialog.findElement(By.css(".session-lock input[type=checkbox]"));

// The unlock screen of the new page, with the line that says why.
async function lockedBecause(d, reason) {
  await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 20000, "the unlock screen");
  await waitText(d, reason);
}

async function unlock(d) {
  await (await d.findElement(By.css("input[type=password]"))).sendKeys(vaultKey, Key.ENTER);
  await waitFor(d, onVault, 60000, "the vault open again");
  assert.equal((await d.findElements(By.css(".lock-reason"))).length, 0, "the reason stays after unlocking");
}

test("Unused for the idle time the vault locks; pointer movement postpones it; running hides are never cut off", async (t) => {
  const app = await startVault("auto-lock-idle", { MARROWVALE_TEST_MINUTE_MS: String(minuteMs) });
  const d = app.driver;
  try {
    // The first takes longer to hide than the idle time.
    const names = ["first.bin", "second.bin"];
    for (const [name, bytes] of [[names[0], largeBytes], [names[1], 1 << 20]]) {
      writeFileSync(join(app.dirs.files, name), "");
      truncateSync(join(app.dirs.files, name), bytes);
    }

    const dialog = await openPreferences(d);
    await (await dialog.findElement(By.xpath(".//*[@role='radio'][normalize-space(.)='1 minute']"))).click();
    await closePreferences(d);

    // The pointer moves over the window for four times the idle time.
    const [px, py] = await app.screenPoint(await d.findElement(By.css("body")));
    const movingUntil = Date.now() + 4 * minuteMs;
    for (let i = 0; Date.now() < movingUntil; i++) {
      await x("xdotool", "mousemove", px + (i % 2 ? 60 : -60), py);
      await sleep(minuteMs / 8);
    }
    assert.ok(await onVault(d), "the vault locked while the pointer moved over the window");

    // Left alone: it locks and says why.
    const left = Date.now();
    await app.replacingPage(async () => {});
    t.diagnostic(`locked ${Date.now() - left} ms after the last movement`);
    await lockedBecause(d, "Locked after 1 minute without use");
    await unlock(d);

    // Two hides one after the other, as the page's own queue sends them, the
    // idle time passing during the first: the lock comes after the second,
    // and both are whole. Their answers outlive the page through local storage.
    await d.executeScript(
      `const paths = arguments[0];
       (async () => {
         const started = Date.now();
         const answers = [];
         for (const path of paths) {
           const answer = await window.marrowvale.invoke("hide_file", { path, folder: null }).then((ok) => ({ ok }), (err) => ({ err }));
           answers.push({ ...answer, ms: Date.now() - started });
         }
         localStorage.setItem("e2e-hides", JSON.stringify(answers));
       })();`,
      names.map((name) => join(app.dirs.files, name)),
    );
    await app.replacingPage(async () => {}, 120000);
    const answers = JSON.parse(await d.executeScript('return localStorage.getItem("e2e-hides")'));
    t.diagnostic(`hides answered after ${answers.map((a) => a.ms).join(" and ")} ms (idle time ${minuteMs} ms)`);
    assert.deepEqual(answers.map((a) => a.err ?? a.ok?.name), names, JSON.stringify(answers));
    await lockedBecause(d, "Locked after 1 minute without use");
    await app.shot("auto-lock-idle-reason");
    await unlock(d);
    await waitFor(d, async () => (await rowNames(d)).sort().join("|") === names.join("|"), 20000, "both files in the vault");
    await app.screenshot();
  } catch (error) {
    await app.shot("auto-lock-idle-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
});

// What the lock deletes: a decrypted copy left by opening a file.
const openedCopy = (app) => join(app.dirs.runtime, "Marrowvale", "copy", "photo.jpg");

// The lock waits for a hide that runs for seconds (commands take their turn),
// with an opened copy that the lock deletes: the fake desktop says whether
// that copy was still there when sleep was let go.
async function holdTheLockBack(app, desktop) {
  const path = join(app.dirs.files, "large.bin");
  writeFileSync(path, "");
  truncateSync(path, largeBytes);
  mkdirSync(dirname(openedCopy(app)), { recursive: true, mode: 0o700 });
  writeFileSync(openedCopy(app), "decrypted bytes");
  desktop.send(`watch ${openedCopy(app)}`);
  await app.driver.executeScript('window.marrowvale.invoke("hide_file", { path: arguments[0], folder: null }); return null;', path);
  // Running: its blob is being written.
  const files = join(app.dirs.data, "com.ostrinaworks.app", "vault", "files");
  await until("the hide to start", () => existsSync(files) && readdirSync(files).some((name) => name.endsWith(".part")));
}

test("The session's lock, the screensavers and sleep lock the vault; sleep is held back only while it is open", async (t) => {
  const desktop = await startDesktop();
  const app = await startVault("auto-lock-session", desktop.env);
  const d = app.driver;
  try {
    await desktop.saw(inhibitor);
    assert.equal(desktop.count("released"), 0);

    // Turned off, the inhibitor goes and the session's lock leaves the vault open.
    let dialog = await openPreferences(d);
    let checkbox = await sessionCheckbox(dialog);
    assert.equal(await checkbox.isEnabled(), true, "the desktop's services were not found");
    assert.equal(await checkbox.isSelected(), true);
    await checkbox.click();
    await desktop.saw("released");
    desktop.send("lock");
    await sleep(1500);
    assert.ok(await onVault(d), "the vault locked with the preference turned off");
    await checkbox.click();
    await desktop.saw(inhibitor, 2);
    await closePreferences(d);

    const signals = [
      ["sleep", "Locked before sleep"],
      ["lock", "Locked when the session was locked"],
      ["locked-hint", "Locked when the session was locked"],
      ["screensaver-fdo", "Locked when the session was locked"],
      ["screensaver-gnome", "Locked when the session was locked"],
    ];
    for (const [i, [signal, reason]] of signals.entries()) {
      if (signal === "sleep") await holdTheLockBack(app, desktop);
      await app.replacingPage(async () => desktop.send(signal), 120000);
      await lockedBecause(d, reason);
      // Locked: the machine may sleep now.
      await desktop.saw("released", i + 2);
      assert.equal(desktop.count(inhibitor), i + 2, `${signal}: an inhibitor taken while locked`);
      if (signal === "sleep") {
        const seen = await until("the opened copy seen at the release", () =>
          desktop.lines.find((line) => line.startsWith(`${openedCopy(app)} `)),
        );
        assert.equal(seen, `${openedCopy(app)} gone`, "sleep was let go before the lock was done");
        desktop.send("wake");
      }
      await unlock(d);
      await desktop.saw(inhibitor, i + 3);
      t.diagnostic(`${signal}: locked, released, taken again after unlocking`);
    }
    await app.screenshot();
  } catch (error) {
    await app.shot("auto-lock-session-failure").catch(() => {});
    throw error;
  } finally {
    await app.stop();
    await desktop.stop();
  }
});

test("With no bus at all the app works as before and the preference says it is unavailable", async () => {
  const nowhere = "unix:path=/nonexistent/marrowvale-e2e-bus";
  const app = await startVault("auto-lock-no-bus", { DBUS_SYSTEM_BUS_ADDRESS: nowhere, DBUS_SESSION_BUS_ADDRESS: nowhere });
  const d = app.driver;
  try {
    const dialog = await openPreferences(d);
    const checkbox = await sessionCheckbox(dialog);
    await waitFor(d, async () => !(await checkbox.isEnabled()), 10000, "the preference disabled");
    assert.equal(await checkbox.isSelected(), false);
    await waitText(d, "Not available on this computer");
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' })", checkbox);
    await app.shot("auto-lock-unavailable");
    await closePreferences(d);

    await app.replacingPage(async () => (await d.findElement(lockButton)).click());
    await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 20000, "the unlock screen");
    await unlock(d);
    await app.screenshot();
  } finally {
    await app.stop();
  }
});
