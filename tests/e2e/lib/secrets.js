// What the scenarios that search the app's memory for secrets share: a probe
// of one process, the report of where it found them, and the search of every
// process of the app after a lock.
import { execFile } from "node:child_process";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { promisify } from "node:util";

import { secretProbeBinary, sleep, x } from "./app.js";

// Searches a process for the vault's secrets under `key` and for the texts
// `needles()` answers at the time of the search: `probe(pid)` names what it
// found, `whereFound(pid)` says which mappings hold it (a thread's stack, the
// heap) for a failure's report, with each thread's name and stack pointer.
export function secretProbe(vault, key, needles = () => []) {
  const probe = async (pid) => JSON.parse(await x(secretProbeBinary, pid, vault, key, ...needles()));
  const whereFound = async (pid) => {
    const env = { ...process.env, MV_SHOW_NEEDLES: "1" };
    const { stderr } = await promisify(execFile)(secretProbeBinary, [String(pid), vault, key, ...needles()], { env });
    const threads = readdirSync(`/proc/${pid}/task`).map((tid) => {
      const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
      const sp = readFileSync(`/proc/${pid}/task/${tid}/syscall`, "utf8").trim().split(" ").at(-2);
      return `${tid} ${name} sp=${sp}`;
    });
    return `${stderr}threads:\n${threads.join("\n")}`;
  };
  return { probe, whereFound };
}

// After a lock: no helper process of the app holds a secret, and neither does
// the window's process once the web engine has dropped the script context of
// the page's messages (and the texts in them), which it does after ten idle
// seconds.
export async function assertNoProcessHolds(app, t, { probe, whereFound }, helpers = app.children()) {
  for (const helper of helpers) {
    const left = (await probe(helper.pid)).found;
    if (left.length > 0) t.diagnostic(await whereFound(helper.pid));
    assert.deepEqual(left, [], `${helper.name} (${helper.pid})`);
  }
  let found;
  for (const end = Date.now() + 60000; ; await sleep(1000)) {
    ({ found } = await probe(app.pid));
    if (found.length === 0 || Date.now() > end) break;
  }
  if (found.length > 0) t.diagnostic(await whereFound(app.pid));
  assert.deepEqual(found, [], "the window's process");
}
