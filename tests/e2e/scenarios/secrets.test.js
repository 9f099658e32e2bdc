import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { secretProbeBinary, startApp, x } from "../lib/app.js";

// The window's own process: after lock, neither the master key nor any file key
// may remain anywhere in its memory, freed blocks included.
test("after lock the window's process holds no master key and no file key", async (t) => {
  const app = await startApp("secrets");
  const key = "Quokka-zircon-Lantern-5102-unique";
  try {
    assert.deepEqual(await app.invoke("create_vault", { key }), { ok: null });
    const picture = join(app.dirs.files, "beach.jpg");
    await x("convert", "-size", "640x480", "plasma:", picture);
    const notes = ["note.txt", "other.txt"].map((name) => join(app.dirs.files, name));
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
    assert.deepEqual(await app.invoke("restore_file", { id: ids[1], dest: join(app.dirs.files, "back.txt") }), { ok: null });
    assert.deepEqual(await app.invoke("lock"), { ok: null });
    assert.deepEqual(await app.invoke("unlock", { key }), { ok: null });

    const vault = join(app.dirs.data, "com.ostrinaworks.app", "vault");
    const probe = async () => {
      const started = Date.now();
      const result = JSON.parse(await x(secretProbeBinary, app.pid, vault, key));
      t.diagnostic(`memory searched in ${Date.now() - started} ms`);
      return result;
    };
    const unlocked = await probe();
    assert.equal(unlocked.files, 2, "three hidden, one restored");
    // The search works: while unlocked the master key is there to be found.
    assert.ok(unlocked.found.includes("master key"), JSON.stringify(unlocked));

    assert.deepEqual(await app.invoke("lock"), { ok: null });
    const locked = await probe();
    // The key text also travels through the web engine's own memory (the page's
    // field, its script strings, the message to the app), which this app does
    // not manage; it is reported, not asserted.
    t.diagnostic(`after lock, found: ${JSON.stringify(locked.found)}`);
    assert.deepEqual(locked.found.filter((name) => name !== "key text"), []);
  } finally {
    await app.stop();
  }
});
