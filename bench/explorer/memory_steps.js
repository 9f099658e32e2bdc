// Where the web process's memory goes while the explorer shows a large folder:
// its resident, private (RssAnon), file-backed and peak sizes after each step.
// A diagnostic beside window_bench.js, for finding what holds memory by taking
// parts away; asserts nothing. Run from the repository's root:
//   scripts/e2e ../../bench/explorer/memory_steps.js
// Knobs (environment):
//   BENCH_FILES=N        files in one folder (100000)
//   STEPS_MODE=page      list in the explorer, then refresh and scroll (default)
//   STEPS_MODE=raw       call list_files by hand six times, keeping only the last
//                        answer: the bridge and JSON.parse alone, no explorer
//   STEPS_MODE=bare      a scroller of plain rows made by hand, no React, scrolled
//                        three times: what scrolling alone leaves in the engine
//   STEPS_REFRESHES=K    F5 refreshes after the first listing (0)
//   STEPS_SCROLLS=K      scrolls from top to bottom, 600 frames each (1)
//   STEPS_BLOCK_SCROLL=1 keep scroll events from the page: the area scrolls but
//                        the explorer draws no new rows
//   STEPS_CSS=TEXT       a style sheet added before scrolling (for example
//                        ".row { visibility: hidden }": rows laid out, not painted)
//   STEPS_ENV="K=V ..."  environment for the app and its web process
//   STEPS_HEAP_STATS=1   after the scroll, the C library's heap statistics of
//                        the web process (malloc_stats through gdb), per arena
//   STEPS_SMAPS=DIR      a copy of the web process's /proc/PID/smaps after each
//                        step, in DIR as NN-step.smaps (to tell which mappings grew)
//   STEPS_GC=1           at the end, 20 million objects made and dropped by a
//                        script, which makes the engine collect: what it then
//                        gives back was garbage it had not yet collected
import { execFile, execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { test } from "node:test";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";
import { makeVaultBinary, startApp, waitFor } from "../../tests/e2e/lib/app.js";
import { vaultKey } from "../../tests/e2e/lib/vault.js";

const files = Number(process.env.BENCH_FILES ?? 100000);
const mode = process.env.STEPS_MODE ?? "page";

function memory(app) {
  return app
    .webProcesses()
    .map((pid) => {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      const field = (name) => (Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]) / 1024).toFixed(0);
      return `pid ${pid}: resident ${field("VmRSS")}, private ${field("RssAnon")}, files ${field("RssFile")}, shared ${field("RssShmem")}, peak ${field("VmHWM")} MiB`;
    })
    .join(" | ");
}

// The C library's own account of the web process's heap (every arena's size
// and what of it is in use), printed by the process itself on its standard
// error: tells blocks still held from blocks freed but kept by the allocator.
function heapStats(app) {
  for (const pid of app.webProcesses())
    // gdb answers 1 after detaching from a process it interrupted in poll(2): the statistics are printed all the same.
    try {
      execFileSync("gdb", ["-p", String(pid), "-batch", "-ex", "call (void) malloc_stats()"], { stdio: "ignore" });
    } catch {
      // printed or not, the steps go on
    }
}

// Scrolls the element `selector` finds from top to bottom, one step per frame.
const scrollScript = `
  const [selector, frames, done] = arguments;
  const area = document.querySelector(selector);
  let i = 0;
  const tick = () => {
    area.scrollTop = Math.round((i * (area.scrollHeight - area.clientHeight)) / frames);
    if (i++ === frames) return done();
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

test(`the web process's memory step by step (${mode}, ${files} files)`, { timeout: 1800000 }, async () => {
  const env = Object.fromEntries((process.env.STEPS_ENV ?? "").split(" ").filter(Boolean).map((kv) => [kv.slice(0, kv.indexOf("=")), kv.slice(kv.indexOf("=") + 1)]));
  const app = await startApp("memory-steps", { env });
  const d = app.driver;
  await d.manage().setTimeouts({ script: 300000 });
  let step = 0;
  const log = (what) => {
    console.log(`${what.padEnd(36)} ${memory(app)}`);
    const dir = process.env.STEPS_SMAPS;
    if (!dir) return;
    mkdirSync(dir, { recursive: true });
    const name = `${String(++step).padStart(2, "0")}-${what.replace(/[^a-z0-9]+/gi, "-")}`;
    for (const pid of app.webProcesses()) writeFileSync(`${dir}/${name}-${pid}.smaps`, readFileSync(`/proc/${pid}/smaps`));
  };
  // Garbage made by the page itself until the engine collects (STEPS_GC=1):
  // tells what a collection would give back from what is still held.
  const forceCollection = async () => {
    if (!process.env.STEPS_GC) return;
    await d.executeScript("for (let r = 0; r < 20; r++) { const a = []; for (let i = 0; i < 1e6; i++) a.push({ i }); }");
    log("20 million objects made and dropped");
    await sleep(5000);
    log("5 s later");
  };
  try {
    await d.executeScript("localStorage.setItem('vq-lang', 'en')");
    log("started");
    await promisify(execFile)(makeVaultBinary, ["--files", files, "--folders", 0, "--key", vaultKey], {
      env: { ...process.env, XDG_DATA_HOME: app.dirs.data, XDG_RUNTIME_DIR: app.dirs.runtime },
    });
    await app.invoke("unlock", { key: vaultKey });
    log("unlocked, page not yet listing");

    if (mode === "raw") {
      for (let i = 1; i <= 6; i++) {
        await d.executeAsyncScript("const done = arguments[0]; window.marrowvale.invoke('list_files').then((l) => { window.__kept = l; done(); });");
        log(`list_files by hand, ${i}`);
      }
      await sleep(10000);
      log("10 s later");
      return;
    }

    // Each probe (STEPS_PROBES, separated by "|||") is a function's body run once
    // a frame for 600 frames, given the frame's number `i`; the memory is read
    // after each, in the same window.
    if (mode === "probe") {
      for (const body of (process.env.STEPS_PROBES ?? "").split("|||").filter(Boolean)) {
        // Written into the script itself: the page's policy allows no eval.
        await d.executeAsyncScript(
          `const done = arguments[0];
           const step = (i) => { ${body} };
           let i = 0;
           const tick = () => {
             step(i);
             if (i++ === 600) return done();
             requestAnimationFrame(tick);
           };
           requestAnimationFrame(tick);`,
        );
        log(`probe ${body.slice(0, 60)}`);
      }
      return;
    }

    if (mode === "bare") {
      await d.executeScript(`
        const o = document.createElement('div');
        o.className = 'bare-scroller';
        o.style.cssText = 'position:fixed;inset:0;z-index:999;overflow:auto;background:#fff';
        const inner = document.createElement('div');
        inner.style.cssText = 'position:relative;height:' + arguments[0] * 44 + 'px';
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
        });`, files);
      for (let round = 1; round <= 3; round++) {
        await d.executeAsyncScript(scrollScript, ".bare-scroller", 600);
        log(`bare scroller scrolled, ${round}`);
      }
      await sleep(10000);
      log("10 s later");
      if (process.env.STEPS_HEAP_STATS) heapStats(app);
      await forceCollection();
      return;
    }

    await d.navigate().refresh();
    const status = () => d.executeScript("return document.querySelector('.status-bar')?.textContent ?? ''");
    await waitFor(d, async () => (await status()).startsWith(`${files} items`), 120000, "the listing");
    log("listed");
    await sleep(5000);
    log("5 s later");
    if (process.env.STEPS_HEAP_STATS) heapStats(app);
    for (let i = 1; i <= Number(process.env.STEPS_REFRESHES ?? 0); i++) {
      const drawn = "return performance.getEntriesByName('marrowvale:listing-drawn').length";
      const before = await d.executeScript(drawn);
      await d.executeScript("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5', bubbles: true }))");
      await waitFor(d, async () => (await d.executeScript(drawn)) > before, 60000, "the refreshed listing drawn");
      log(`refreshed, ${i}`);
    }
    if (process.env.STEPS_BLOCK_SCROLL) {
      await d.executeScript("window.addEventListener('scroll', (e) => e.stopImmediatePropagation(), { capture: true });");
      log("scroll events kept from the page");
    }
    if (process.env.STEPS_CSS) {
      await d.executeScript("const s = document.createElement('style'); s.textContent = arguments[0]; document.head.append(s);", process.env.STEPS_CSS);
      log(`style: ${process.env.STEPS_CSS}`);
    }
    for (let round = 1; round <= Number(process.env.STEPS_SCROLLS ?? 1); round++) {
      await d.executeAsyncScript(scrollScript, ".item-area", 600);
      log(`scrolled to the end, ${round}`);
    }
    await sleep(Number(process.env.STEPS_REST_MS ?? 10000));
    log(`${Number(process.env.STEPS_REST_MS ?? 10000) / 1000} s later`);
    if (process.env.STEPS_HEAP_STATS) heapStats(app);
    await forceCollection();
    await d.executeScript("document.body.innerHTML = ''");
    await sleep(5000);
    log("page emptied, 5 s later");
  } finally {
    await app.stop();
  }
});
