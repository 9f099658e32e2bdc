import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { By, until as seleniumUntil } from "selenium-webdriver";

import { secretProbeBinary, sleep, startApp, waitFor, x } from "../lib/app.js";
import { quietDesktop } from "../lib/desktop.js";

// After lock, no process of the app holds the key text, the master key, any
// file key or any hidden file's name anywhere in its memory, freed blocks
// included: not the window's process (the commands, their answers, the web
// engine's copies of the page's messages) and not the web engine's helpers
// (the page's field and script strings lived in the web process, which
// locking replaces).
test("after lock no process of the app holds the key text, the master key, a file key or a name", async (t) => {
  const app = await startApp("secrets", { env: quietDesktop().env });
  const d = app.driver;
  const firstKey = "Pelican-garnet-Harbour-8830-unique";
  const key = "Quokka-zircon-Lantern-5102-unique";
  const vault = join(app.dirs.data, "com.ostrinaworks.app", "vault");
  const probe = async (pid) => JSON.parse(await x(secretProbeBinary, pid, vault, key));
  // Which mappings hold what a probe found (a thread's stack, the heap), for
  // the failure's report; the probe names only the needle and its address.
  const whereFound = async (pid) => {
    const env = { ...process.env, MV_SHOW_NEEDLES: "1" };
    const { stderr } = await promisify(execFile)(secretProbeBinary, [String(pid), vault, key], { env });
    // Each thread's name and where its stack pointer is, to tell whose stack a mapping is.
    const threads = readdirSync(`/proc/${pid}/task`).map((tid) => {
      const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
      const sp = readFileSync(`/proc/${pid}/task/${tid}/syscall`, "utf8").trim().split(" ").at(-2);
      return `${tid} ${name} sp=${sp}`;
    });
    return `${stderr}threads:\n${threads.join("\n")}`;
  };
  // Runs a command in the page but brings back only `pick` of its answer (or
  // whether it succeeded), never the names in it: what WebDriver carries back
  // to the test stays behind in buffers of the window's process that only the
  // automation build has, and the search would find those.
  const invokeQuietly = (cmd, args, pick) =>
    d.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const [cmd, args, pick] = [arguments[0], arguments[1], arguments[2]];
       window.marrowvale.invoke(cmd, args).then((ok) => done({ ok: pick ? ok[pick] : true }), (err) => done({ err }));`,
      cmd,
      args,
      pick ?? "",
    );
  // Asks the page whether it shows a text, without reading the text back.
  const shows = (text) => d.executeScript("return document.body.innerText.includes(arguments[0])", text);
  try {
    assert.deepEqual(await app.invoke("create_vault", { key: firstKey }), { ok: null });
    // Names unlike any other text of the processes, so that finding one means
    // a copy of an answer or a request that carried it.
    const picture = join(app.dirs.files, "Wombat-estuary-picture.jpg");
    await x("convert", "-size", "640x480", "plasma:", picture);
    const notes = ["Wombat-estuary-note-1.txt", "Wombat-estuário-anotação-2.txt"].map((name) =>
      join(app.dirs.files, name),
    );
    for (const note of notes) writeFileSync(note, "private words ".repeat(5000));
    const ids = [];
    for (const path of [picture, ...notes]) {
      const hidden = await invokeQuietly("hide_file", { path }, "id");
      assert.ok(hidden.ok, JSON.stringify(hidden));
      ids.push(hidden.ok);
    }
    assert.deepEqual(await invokeQuietly("list_files", {}), { ok: true });
    assert.ok((await app.invoke("thumbnail", { id: ids[0] })).ok);
    assert.ok((await app.invoke("preview", { id: ids[0] })).ok);
    assert.deepEqual(await app.invoke("open_file", { id: ids[2] }), { ok: null });
    assert.deepEqual(await app.invoke("restore_file", { id: ids[1], dest: join(app.dirs.files, "back.txt") }), { ok: null });
    assert.deepEqual(await app.invoke("change_key", { old: firstKey, new: key }), { ok: null });
    assert.deepEqual(await invokeQuietly("list_files", {}), { ok: true });
    assert.deepEqual(await app.replacingPage(() => app.invoke("lock")), { ok: null });
    // The page that comes back shows the unlock screen; the key goes in its
    // field, as a user types it.
    const field = await waitFor(d, seleniumUntil.elementLocated(By.css("input[type=password]")), 10000);
    await field.sendKeys(key, "\uE007");
    await waitFor(d, async () => (await app.invoke("status")).ok === "unlocked", 20000, "the vault to unlock");
    // The page lists the vault by itself: the names reach it on the answer's way.
    await waitFor(d, () => shows("Wombat-estuário-anotação-2.txt"), 10000, "the explorer to list the files");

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
    // No thread that runs commands has become one of the web engine's (it
    // would, by releasing the engine's objects): the engine stops its threads
    // with a signal to scan their stacks, and the kernel writes the stopped
    // thread's registers, where its last command's keys passed, into its stack.
    const workers = readdirSync(`/proc/${app.pid}/task`)
      .map((tid) => readFileSync(`/proc/${app.pid}/task/${tid}/status`, "utf8"))
      .filter((status) => /^Name:\s+mv-command$/m.test(status));
    assert.ok(workers.length > 0, "the window's command threads");
    for (const status of workers) {
      const blocked = BigInt(`0x${/^SigBlk:\s+([0-9a-f]+)$/m.exec(status)[1]}`);
      const engineStop = 1n << 9n; // SIGUSR1
      assert.ok(blocked & engineStop, `a command thread takes the engine's signal: ${status.split("\n")[0]}`);
    }
    const helpers = app.children();
    t.diagnostic(`the app's processes: ${JSON.stringify(helpers.map((c) => c.name))}`);
    assert.ok(helpers.some((c) => c.name.startsWith("WebKitWebProc")), "a web process to search");
    assert.ok(helpers.some((c) => c.name.startsWith("WebKitNetwork")), "a network process to search");
    for (const helper of helpers) {
      const left = (await probe(helper.pid)).found;
      if (left.length > 0) t.diagnostic(await whereFound(helper.pid));
      assert.deepEqual(left, [], `${helper.name} (${helper.pid})`);
    }
    // The web engine turns each message from the page into script values of a
    // context of its own in this process, and drops that context (and the key
    // text with it) once it has been idle for ten seconds.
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
