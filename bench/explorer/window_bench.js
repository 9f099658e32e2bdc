// The explorer at 100,000 files, measured in the real window (run through
// bench/explorer.sh, which starts it under Xvfb the way scripts/e2e does).
// Prints each figure beside its limit; asserts nothing.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { makeVaultBinary, sleep, startApp, waitFor } from "../../tests/e2e/lib/app.js";
import { vaultKey } from "../../tests/e2e/lib/vault.js";

const files = Number(process.env.BENCH_FILES ?? 100000);
// How long the memory part lets the window rest after scrolling.
const restMs = Number(process.env.BENCH_REST_MS ?? 15000);
const runs = Number(process.env.BENCH_RUNS ?? 5);
const runner = process.env.MARROWVALE_CMD;
// BENCH_PARTS=render,memory,search,list picks parts (all by default); render
// includes the scroll.
const parts = new Set((process.env.BENCH_PARTS ?? "render,memory,search,list").split(","));

const figures = [];
function report(what, value, unit, limit, better) {
  const ok = better === "lower" ? value <= limit : value >= limit;
  const line = `${what.padEnd(58)} ${value.toFixed(1).padStart(9)} ${unit.padEnd(4)} limit ${better === "lower" ? "≤" : "≥"} ${limit} ${unit}  ${ok ? "ok" : "OVER"}`;
  figures.push(line);
  console.log(line);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function vaultWindow(name, folders, t, count = files) {
  const app = await startApp(name);
  const d = app.driver;
  // A slow scroll must be measured, not cut short.
  await d.manage().setTimeouts({ script: 300000 });
  await d.executeScript("localStorage.setItem('vq-lang', 'en')");
  t.diagnostic(`${name}: web process before the vault is made: ${memoryText(app)}`);
  await promisify(execFile)(makeVaultBinary, ["--files", count, "--folders", folders, "--key", vaultKey], {
    env: { ...process.env, XDG_DATA_HOME: app.dirs.data, XDG_RUNTIME_DIR: app.dirs.runtime },
  });
  await app.invoke("unlock", { key: vaultKey });
  await d.navigate().refresh();
  const expected = folders === 0 ? count : folders + Math.floor(count / (folders + 1));
  await waitFor(d, async () => ((await d.executeScript("return document.querySelector('.status-bar')?.textContent ?? ''")) || "").startsWith(`${expected} items`), 120000, "the listing");
  return app;
}

// From list_files answering (the page's listing mark) to the frame that shows its rows.
async function renderAfterListing(app) {
  const d = app.driver;
  const times = [];
  // The drawn mark that answers a listing is the first one after it.
  const pair = `
    const [listed] = performance.getEntriesByName('marrowvale:listing').slice(-1);
    const drawn = listed && performance.getEntriesByName('marrowvale:listing-drawn').find((m) => m.startTime > listed.startTime);
    return listed ? [listed.startTime, drawn ? drawn.startTime - listed.startTime : null] : [null, null];`;
  for (let i = 0; i < runs; i++) {
    const [before] = await d.executeScript(pair);
    await d.executeScript("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5', bubbles: true }))");
    await waitFor(
      d,
      async () => {
        const [at, ms] = await d.executeScript(pair);
        return at !== before && ms !== null;
      },
      60000,
      "a new listing drawn",
    );
    times.push((await d.executeScript(pair))[1]);
  }
  return times;
}

// Scrolls the item area from top to bottom in `frames` steps, one per animation
// frame, and answers the frame rate and the longest frame.
async function scrollTopToBottom(app, frames) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const frames = arguments[0];
     const area = document.querySelector('.item-area');
     area.scrollTop = 0;
     const step = (area.scrollHeight - area.clientHeight) / frames;
     const stamps = [];
     let i = 0;
     const tick = (now) => {
       stamps.push(now);
       if (i++ === frames) {
         const gaps = stamps.slice(1).map((t, k) => t - stamps[k]);
         done({ fps: (1000 * gaps.length) / (stamps.at(-1) - stamps[0]), worst: Math.max(...gaps), end: area.scrollTop + area.clientHeight >= area.scrollHeight - 1, rows: document.querySelectorAll('.row').length });
         return;
       }
       area.scrollTop = Math.round(i * step);
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(() => requestAnimationFrame(tick));`,
    frames,
  );
}

// The web process of the window (the largest, should WebKit hold a spare one):
// resident (VmRSS, what the limit is about), its private part (RssAnon: the rest
// is mostly the engine's shared libraries, mapped from disk), and its peak
// (VmHWM), in MiB.
function memory(app) {
  const of = (pid) => {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]) / 1024;
    return { rss: field("VmRSS"), anon: field("RssAnon"), peak: field("VmHWM") };
  };
  return app
    .webProcesses()
    .map(of)
    .reduce((a, b) => (b.rss > a.rss ? b : a));
}
function memoryText(app) {
  const m = memory(app);
  return `resident ${m.rss.toFixed(0)} MiB (private ${m.anon.toFixed(0)} MiB), peak ${m.peak.toFixed(0)} MiB`;
}

// Frames a second of a requestAnimationFrame loop over a blank sheet that covers
// the window and changes nothing: what this display gives any page at all.
function bareFrameRate(app) {
  return app.driver.executeAsyncScript(`
    const done = arguments[0];
    const o = document.createElement('div');
    o.style.cssText = 'position:fixed;inset:0;z-index:999;background:#fff';
    document.body.append(o);
    const stamps = [];
    const tick = (now) => {
      stamps.push(now);
      if (stamps.length === 121) { o.remove(); done((1000 * 120) / (stamps.at(-1) - stamps[0])); return; }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(() => requestAnimationFrame(tick));`);
}

// Types `text` into the search field by real key events, and answers how long
// after the last key the frame with its hits was painted.
async function searchLatency(app, text) {
  const d = app.driver;
  const field = await d.findElement({ css: "input[type=search]" });
  await field.sendKeys("\uE00C"); // Esc empties the field
  // The status bar's text changes in the commit that brings the hits: the
  // time of its last change splits the latency into the page's work and the
  // engine's drawing.
  await d.executeScript(`
    window.__lastKey = 0;
    window.__committed = 0;
    arguments[0].addEventListener('keydown', () => (window.__lastKey = performance.now()));
    window.__statusWatch?.disconnect();
    window.__statusWatch = new MutationObserver(() => (window.__committed = performance.now()));
    window.__statusWatch.observe(document.querySelector('.status-bar'), { subtree: true, childList: true, characterData: true });
    performance.clearMarks('marrowvale:search-drawn');`, field);
  await field.sendKeys(text);
  await waitFor(
    d,
    async () => d.executeScript("return performance.getEntriesByName('marrowvale:search-drawn').some((m) => m.detail === arguments[0])", text),
    30000,
    `hits for ${text}`,
  );
  return d.executeScript(
    `const m = performance.getEntriesByName('marrowvale:search-drawn').find((m) => m.detail === arguments[0]);
     return [m.startTime - window.__lastKey, document.querySelector('.status-bar > span').textContent, window.__committed - window.__lastKey]`,
    text,
  );
}

// list_files through the headless runner on vaults of growing size: the
// median time until the answer starts (the command done) and until the bench
// has read all of it.
async function listFilesMs(n) {
  const root = mkdtempSync(join(tmpdir(), "mv-bench-list-"));
  const env = { ...process.env, XDG_DATA_HOME: join(root, "data"), XDG_RUNTIME_DIR: join(root, "run") };
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  try {
    await promisify(execFile)(makeVaultBinary, ["--files", n, "--folders", Math.floor(n / 100), "--key", vaultKey], { env });
    const child = spawn(runner, [], { env, stdio: ["pipe", "pipe", "inherit"] });
    // An answer ends at its line's end. Its bytes are counted, not decoded: turning
    // 13 MB of JSON into a string and splitting it took Node longer than the
    // runner took to answer. The runner writes an answer once it is whole, so its
    // first bytes tell when the command was done; the rest is the pipe and Node.
    let waiting = null;
    let bytes = 0;
    let firstByte = 0;
    child.stdout.on("data", (chunk) => {
      if (bytes === 0) firstByte = performance.now();
      bytes += chunk.length;
      if (chunk[chunk.length - 1] === 10 && waiting) {
        const done = waiting;
        waiting = null;
        done(bytes);
      }
    });
    const call = (cmd, args = {}) =>
      new Promise((resolve) => {
        const started = performance.now();
        bytes = 0;
        waiting = () => resolve({ answered: firstByte - started, read: performance.now() - started });
        child.stdin.write(JSON.stringify({ cmd, args }) + "\n");
      });
    await call("unlock", { key: vaultKey });
    const times = [];
    for (let i = 0; i < runs; i++) times.push(await call("list_files"));
    child.stdin.end();
    await new Promise((r) => child.on("exit", r));
    return { answered: median(times.map((x) => x.answered)), read: median(times.map((x) => x.read)) };
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

test(`the explorer with ${files} files`, { timeout: 1800000 }, async (t) => {
  if (parts.has("render")) {
    const app = await vaultWindow("bench-one-folder", 0, t);
    try {
      const times = await renderAfterListing(app);
      t.diagnostic(`render after list_files, ${runs} runs: ${times.map((x) => x.toFixed(0)).join(", ")} ms`);
      report(`${files} files in one folder: list_files answered → rows drawn (median)`, median(times), "ms", 300, "lower");
      report(`${files} files in one folder: list_files answered → rows drawn (worst)`, Math.max(...times), "ms", 300, "lower");
      const scroll = await scrollTopToBottom(app, 600);
      t.diagnostic(`scroll: reached the end ${scroll.end}, ${scroll.rows} rows in the page, longest frame ${scroll.worst.toFixed(1)} ms`);
      report("scrolling top to bottom in 600 frames", scroll.fps, "fps", 50, "higher");
      const blank = await bareFrameRate(app);
      t.diagnostic(
        `for comparison, a requestAnimationFrame loop over a blank sheet in this window: ${blank.toFixed(1)} fps; the scroll reaches ${((100 * scroll.fps) / blank).toFixed(0)} % of it`,
      );
      t.diagnostic(`web process after ${runs + 1} listings and the scroll: ${memoryText(app)}`);
      // What this machine draws at all: a bare scroller over the whole window
      // (no React, thirty text rows made again at every scroll), for reading
      // the frame rate above.
      const bare = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const o = document.createElement('div');
        o.style.cssText = 'position:fixed;inset:0;z-index:999;overflow:auto;background:#fff';
        const inner = document.createElement('div');
        inner.style.cssText = 'position:relative;height:4400000px';
        o.append(inner);
        document.body.append(o);
        o.addEventListener('scroll', () => {
          inner.textContent = '';
          const top = Math.floor(o.scrollTop / 44);
          for (let i = top; i < top + 30; i++) {
            const r = document.createElement('div');
            r.style.cssText = 'position:absolute;left:0;right:0;height:44px;top:' + i * 44 + 'px';
            r.textContent = 'row ' + i;
            inner.append(r);
          }
        });
        const stamps = [];
        let i = 0;
        const tick = (now) => {
          stamps.push(now);
          if (i++ === 120) { o.remove(); done((1000 * 120) / (stamps.at(-1) - stamps[0])); return; }
          o.scrollTop = i * 7333;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);`);
      t.diagnostic(`for comparison, a bare scroller without the page's code: ${bare.toFixed(1)} fps`);
    } finally {
      await app.stop();
    }
  }
  // Memory in windows of their own, listed once and scrolled to the end: the
  // listings of the render runs above leave garbage the engine collects when it
  // sees fit, which says more about its collector than about the folder.
  if (parts.has("memory")) {
    const empty = await vaultWindow("bench-empty-vault", 0, t, 0);
    let baseline;
    try {
      baseline = memory(empty);
      t.diagnostic(`an empty vault listed: ${memoryText(empty)}`);
    } finally {
      await empty.stop();
    }
    const app = await vaultWindow("bench-memory", 0, t);
    try {
      t.diagnostic(`${files} files listed: ${memoryText(app)}`);
      await scrollTopToBottom(app, 600);
      const m = memory(app);
      t.diagnostic(`and scrolled to the end: ${memoryText(app)}; ${(m.rss - baseline.rss).toFixed(0)} MiB resident (${(m.anon - baseline.anon).toFixed(0)} MiB private) over the empty vault`);
      report(`web process resident memory, ${files} files listed and scrolled`, m.rss, "MiB", 300, "lower");
      // The engine gives memory back when its pressure monitor next looks.
      await sleep(restMs);
      t.diagnostic(`and after ${restMs / 1000} s at rest: ${memoryText(app)}`);
      report(`the same after ${restMs / 1000} s at rest`, memory(app).rss, "MiB", 300, "lower");
    } finally {
      await app.stop();
    }
  }
  if (parts.has("search")) {
    const app = await vaultWindow("bench-1000-folders", 1000, t);
    try {
      for (const text of ["férias", "img_0999", "54321", "documento 9"]) {
        const [ms, status, committed] = await searchLatency(app, text);
        t.diagnostic(`search “${text}”: ${status}; hits committed ${committed.toFixed(0)} ms after the last key, drawn ${ms.toFixed(0)} ms after it`);
        report(`search “${text}” in ${files} files, 1000 folders: last key → hits drawn`, ms, "ms", 100, "lower");
      }
    } finally {
      await app.stop();
    }
  }
  if (runner && parts.has("list")) {
    const sizes = [files / 10, files / 2, files].map(Math.round);
    const per = [];
    for (const n of sizes) {
      const { answered: ms, read } = await listFilesMs(n);
      per.push(ms / n);
      t.diagnostic(`list_files at ${n} files: answered after ${ms.toFixed(1)} ms (${((1000 * ms) / n).toFixed(3)} ms per 1000 files), read whole by the bench after ${read.toFixed(1)} ms`);
    }
    report(`list_files at ${files} files (runner, answered, median)`, per.at(-1) * files, "ms", 48 * 1.5, "lower");
    report("list_files cost per file, largest / smallest vault (linear ≈ 1)", per.at(-1) / per[0], "x", 1.5, "lower");
  }
  console.log("\n" + figures.join("\n"));
});
