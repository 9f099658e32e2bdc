import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { By, until as seleniumUntil } from "selenium-webdriver";

import { secretProbeBinary, sleep, startApp, waitFor, x } from "../lib/app.js";
import { quietDesktop } from "../lib/desktop.js";

// A recovery code is as secret as a key: after it was made and used to open
// the vault with a new key, and the vault locked again, no process of the app
// holds the code (as shown or as typed), the key it replaced or the new key.
test("after lock no process of the app holds the recovery code or the keys it replaced and set", async (t) => {
  const app = await startApp("recovery-secrets", { env: quietDesktop().env });
  const d = app.driver;
  const firstKey = "Heron-obsidian-Marble-4417-unique";
  const key = "Tapir-feldspar-Beacon-9063-unique";
  const vault = join(app.dirs.data, "com.ostrinaworks.app", "vault");
  const saved = join(app.dirs.files, "code.txt");
  let needles = [];
  const probe = async (pid) => JSON.parse(await x(secretProbeBinary, pid, vault, key, ...needles));
  const whereFound = async (pid) => {
    const env = { ...process.env, MV_SHOW_NEEDLES: "1" };
    const { stderr } = await promisify(execFile)(secretProbeBinary, [String(pid), vault, key, ...needles], { env });
    return stderr;
  };
  try {
    await d.executeScript("localStorage.setItem('vq-lang', 'en')");
    assert.deepEqual(await app.invoke("create_vault", { key: firstKey }), { ok: null });
    // The code is made and saved by the page alone: what WebDriver carries
    // back to the test stays behind in buffers of the window's process that
    // only the automation build has. The test reads it from the saved file.
    const made = await d.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.marrowvale.invoke("create_recovery_key", {})
         .then((code) => window.marrowvale.invoke("save_recovery_code", { code, dest: arguments[0] }))
         .then(() => done(true), (err) => done(String(err)));`,
      saved,
    );
    assert.equal(made, true);
    const code = readFileSync(saved, "utf8").trim();
    const typed = code.toLowerCase().replaceAll("-", " ");
    needles = [code, code.replaceAll("-", ""), typed, firstKey];

    assert.deepEqual(await app.replacingPage(() => app.invoke("lock")), { ok: null });
    const forgot = By.xpath("//button[normalize-space(.)='Forgot your key?']");
    await (await waitFor(d, seleniumUntil.elementLocated(forgot), 10000, "the unlock screen")).click();
    const codeField = await waitFor(d, seleniumUntil.elementLocated(By.css(".recover-code-field")), 5000);
    await codeField.sendKeys(typed);
    const [next, confirm] = await d.findElements(By.css(".auth-form input[type=password]"));
    await next.sendKeys(key);
    await confirm.sendKeys(key, "\uE007");
    await waitFor(d, async () => (await app.invoke("status")).ok === "unlocked", 20000, "the vault to open");

    // The search works: the page's process has the typed code while it is on screen.
    const [webProcess] = app.webProcesses();
    assert.ok((await probe(webProcess)).found.includes("secret 2"), "the typed code in the web process");

    assert.deepEqual(await app.replacingPage(() => app.invoke("lock")), { ok: null });
    await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 10000);
    for (const helper of app.children()) {
      const left = (await probe(helper.pid)).found;
      if (left.length > 0) t.diagnostic(await whereFound(helper.pid));
      assert.deepEqual(left, [], `${helper.name} (${helper.pid})`);
    }
    // The web engine drops its script context for the page's messages (and
    // the texts in them) once it has been idle for ten seconds.
    let found;
    for (const end = Date.now() + 60000; ; await sleep(1000)) {
      ({ found } = await probe(app.pid));
      if (found.length === 0 || Date.now() > end) break;
    }
    if (found.length > 0) t.diagnostic(await whereFound(app.pid));
    assert.deepEqual(found, [], "the window's process");
  } finally {
    await app.stop();
  }
});
