// What the web engine may do for the page: no inspector anyone can attach to,
// and a web process confined in the engine's sandbox, away from the vault.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import { freePort, startAppAlone, until, waitFor } from "../lib/app.js";
import { png, startVault } from "../lib/vault.js";

// The TCP ports a process listens on, in its own network namespace.
function listeningPorts(pid) {
  const listening = new Map(); // socket inode -> port
  for (const table of ["tcp", "tcp6"]) {
    let text = "";
    try {
      text = readFileSync(`/proc/${pid}/net/${table}`, "utf8");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9 && fields[3] === "0A") listening.set(fields[9], parseInt(fields[1].split(":")[1], 16));
    }
  }
  const ports = [];
  let fds = [];
  try {
    fds = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return ports; // ended meanwhile
  }
  for (const fd of fds) {
    let target = "";
    try {
      target = readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;
    }
    const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
    if (inode && listening.has(inode)) ports.push(listening.get(inode));
  }
  return ports;
}

function refusesConnection(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(false);
    });
    socket.once("error", () => resolve(true));
  });
}

const environmentOf = (pid) => readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean);

test("started with the inspector's variables, the window listens on no port and passes none of them on", async () => {
  const [inspector, http] = [await freePort(), await freePort()];
  const app = await startAppAlone("no-inspector", {
    env: {
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}`,
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${http}`,
      JSC_useDollarVM: "1",
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1",
    },
  });
  try {
    // The engine starts its servers when the window makes its web context,
    // before the window shows; its web process comes with the page.
    await until("the web process", () => app.webProcesses().length > 0);
    const processes = [{ pid: app.pid, name: "marrowvale" }, ...app.children()];
    for (const { pid, name } of processes) {
      assert.deepEqual(listeningPorts(pid), [], `${name} (${pid}) listens`);
      const leaked = environmentOf(pid).filter((entry) => /^(WEBKIT_INSPECTOR|JSC_|WEBKIT_DISABLE_SANDBOX)/.test(entry));
      assert.deepEqual(leaked, [], `${name} (${pid}) was given them`);
    }
    assert.ok(await refusesConnection(inspector), "the inspector's port answers");
    assert.ok(await refusesConnection(http), "the inspector's web page answers");
    // Given WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS, the page is still confined.
    for (const pid of app.webProcesses()) assert.match(readFileSync(`/proc/${pid}/status`, "utf8"), /^Seccomp:\s*2$/m);
    await app.screenshot();
  } finally {
    await app.stop();
  }
});

// What the kernel says of a process's confinement.
function confinement(pid) {
  return {
    mnt: readlinkSync(`/proc/${pid}/ns/mnt`),
    net: readlinkSync(`/proc/${pid}/ns/net`),
    seccomp: /^Seccomp:\s*(\d+)$/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1],
  };
}

function assertConfined(app, hidden) {
  const host = confinement(app.pid);
  const pids = app.webProcesses();
  assert.ok(pids.length > 0, "no web process");
  for (const pid of pids) {
    const web = confinement(pid);
    assert.notEqual(web.mnt, host.mnt, `web process ${pid} shares the window's mount namespace`);
    assert.notEqual(web.net, host.net, `web process ${pid} shares the window's network`);
    assert.equal(web.seccomp, "2", `web process ${pid} has no seccomp filter`);
    // Its own view of the file system: the window's folders are not in it.
    for (const path of hidden) assert.equal(existsSync(`/proc/${pid}/root${path}`), false, `web process ${pid} sees ${path}`);
  }
  return pids;
}

test("every web process of the window is sandboxed, the page works in it, and the lock's new one is too", async () => {
  const app = await startVault("sandbox");
  try {
    const d = app.driver;
    const vault = join(app.dirs.data, "com.ostrinaworks.app", "vault");
    const temp = join(app.dirs.runtime, "Marrowvale");
    writeFileSync(join(app.dirs.files, "red.png"), png(64, 48, [220, 30, 30]));
    writeFileSync(join(app.dirs.files, "kept.txt"), "the user's own file");
    // As an opened file leaves it: a decrypted copy in the temporary folder.
    mkdirSync(join(temp, "copy"), { recursive: true, mode: 0o700 });
    writeFileSync(join(temp, "copy", "notes.txt"), "decrypted bytes");
    const hidden = [vault, temp, app.dirs.files];
    for (const path of hidden) assert.ok(existsSync(path), `${path} is missing on the host`);

    // The page, its assets and a thumbnail, all drawn by the confined process.
    const hide = await app.invoke("hide_file", { path: join(app.dirs.files, "red.png"), folder: null });
    assert.ok(hide.ok, JSON.stringify(hide));
    await d.navigate().refresh();
    await waitFor(d, async () => (await d.findElements(By.css(".row img.thumb"))).length === 1, 20000, "the thumbnail");
    const before = assertConfined(app, hidden);

    assert.deepEqual(await app.replacingPage(() => app.invoke("lock")), { ok: null });
    await waitFor(d, async () => (await d.findElements(By.css("input[type=password]"))).length === 1, 10000, "the unlock screen");
    const after = assertConfined(app, hidden);
    assert.ok(after.every((pid) => !before.includes(pid)), "the lock kept the old web process");
    await app.screenshot();
  } finally {
    await app.stop();
  }
});
