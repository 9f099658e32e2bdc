import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By, until as seleniumUntil } from "selenium-webdriver";

import { secretProbeBinary, sleep, startApp, waitFor, x } from "../lib/app.js";
import { quietDesktop } from "../lib/quiet_desktop.js";

// After lock, no process of the app holds the key text, the master key, any
// file key or any hidden file's name anywhere in its memory, freed blocks
// included: not the window's
// process (the commands, the web engine's copies of the page's messages) and
// not the web engine's helpers (the page's field and script strings lived in
// the web process, which locking replaces).
test("after lock no process of the app holds the key text, the master key, a file key or a name", async (t) => {
  const app = await startApp("secrets", { env: quietDesktop().env });
  const d = app.driver;
  const firstKey = "Pelican-garnet-Harbour-8830-unique";
  const key = "Quokka-zircon-Lantern-5102-unique";
  const vault = join(app.dirs.data, "com.ostrinaworks.app", "vault");
  const probe = async (pid) => JSON.parse(await x(secretProbeBinary, pid, vault, key));
  try {
    assert.deepEqual(await app.invoke("create_vault", { key: firstKey }), { ok: null });
    // Names unlike any other text of the processes, so that finding one means
    // a copy of an answer or a request that carried it.
    const picture = join(app.dirs.files, "Wombat-estuary-picture.jpg");
    await x("convert", "-size", "640x480", "plasma:", picture);
    const notes = ["Wombat-estuary-note-1.txt", "Wombat-estuary-note-2.txt"].map((name) => join(app.dirs.files, name));
    for (const note of notes) writeFileSync(note, "private words ".repeat(5000));
    const ids = [];
    for (const path of [picture, ...notes]) {
      const hidden = await app.invoke("hide_file", { path });
      assert.ok(hidden.ok, JSON.stringify(hidden));
      ids.push(hidden.ok.id);
    }
    assert.ok((await app.invoke("list_files")).ok);
    assert.ok((await app.invoke("thumbnail", { id: ids[0] })).ok);
    assert.ok((await app.invoke("preview", { id: ids[0] })).ok);
    assert.deepEqual(await app.invoke("open_file", { id: ids[2] }), { ok: null });
    assert.deepEqual(await app.invoke("restore_file", { id: ids[1], dest: join(app.dirs.files, "back.txt") }), { ok: null });
    assert.deepEqual(await app.invoke("change_key", { old: firstKey, new: key }), { ok: null });
    assert.ok((await app.invoke("list_files")).ok);
    assert.deepEqual(await app.replacingPage(() => app.invoke("lock")), { ok: null });
    // The page that comes back shows the unlock screen; the key goes in its
    // field, as a user types it.
    const field = await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 10000);
    await field.sendKeys(key, "\uE007");
    await waitFor(d, async () => (await app.invoke("status")).ok === "unlocked", 20000, "the vault to unlock");

    const unlocked = await probe(app.pid);
    assert.equal(unlocked.files, 2, "three hidden, one restored");
    // The search works: while unlocked the master key is there to be found,
    // and the page's process has the key text.
    assert.ok(unlocked.found.includes("master key"), JSON.stringify(unlocked));
    const [webProcess] = app.webProcesses();
    assert.ok((await probe(webProcess)).found.includes("key text"));

    assert.deepEqual(await app.replacingPage(() => app.invoke("lock")), { ok: null });
    await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 10000);
    assert.deepEqual(await app.invoke("status"), { ok: "locked" });
    const helpers = app.children();
    t.diagnostic(`the app's processes: ${JSON.stringify(helpers.map((c) => c.name))}`);
    assert.ok(helpers.some((c) => c.name.startsWith("WebKitWebProc")), "a web process to search");
    assert.ok(helpers.some((c) => c.name.startsWith("WebKitNetwork")), "a network process to search");
    for (const helper of helpers) {
      assert.deepEqual((await probe(helper.pid)).found, [], `${helper.name} (${helper.pid})`);
    }
    // The web engine turns each message from the page into script values of a
    // context of its own in this process, and drops that context (and the key
    // text with it) once it has been idle for ten seconds.
    let found;
    for (const end = Date.now() + 60000; ; await sleep(1000)) {
      ({ found } = await probe(app.pid));
      if (found.length === 0 || Date.now() > end) break;
    }
    assert.deepEqual(found, [], "the window's process");
  } finally {
    await app.stop();
  }
});
