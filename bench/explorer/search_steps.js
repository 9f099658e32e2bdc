// When the first search of a window spends its time: every key's keydown, each
// change of the status bar (the commit that brings a key's hits), every
// animation frame, and the page's drawn mark, printed as a time line from the
// first key, for the first search and for the same search again. A diagnostic
// beside window_bench.js; asserts nothing. Run from the repository's root:
//   scripts/e2e ../../bench/explorer/search_steps.js
// Knobs (environment): BENCH_FILES (100000), SEARCH_TEXTS ("férias,férias"),
// SEARCH_FOLDERS (1000), SEARCH_ENV="K=V ..." (environment for the app and its
// web process), SEARCH_PERF=FILE (perf samples of the web process during each
// search, in FILE.0, FILE.1, ...).
import { execFile, spawn } from "node:child_process";
import { test } from "node:test";
import { promisify } from "node:util";
import { makeVaultBinary, startApp, waitFor } from "../../tests/e2e/lib/app.js";
import { vaultKey } from "../../tests/e2e/lib/vault.js";

const files = Number(process.env.BENCH_FILES ?? 100000);
const folders = Number(process.env.SEARCH_FOLDERS ?? 1000);
const texts = (process.env.SEARCH_TEXTS ?? "férias,férias").split(",");

test(`the first search's time line (${files} files, ${folders} folders)`, { timeout: 600000 }, async () => {
  const env = Object.fromEntries((process.env.SEARCH_ENV ?? "").split(" ").filter(Boolean).map((kv) => [kv.slice(0, kv.indexOf("=")), kv.slice(kv.indexOf("=") + 1)]));
  const app = await startApp("search-steps", { env });
  const d = app.driver;
  try {
    await d.executeScript("localStorage.setItem('vq-lang', 'en')");
    await promisify(execFile)(makeVaultBinary, ["--files", files, "--folders", folders, "--key", vaultKey], {
      env: { ...process.env, XDG_DATA_HOME: app.dirs.data, XDG_RUNTIME_DIR: app.dirs.runtime },
    });
    await app.invoke("unlock", { key: vaultKey });
    await d.navigate().refresh();
    await waitFor(d, async () => ((await d.executeScript("return document.querySelector('.status-bar')?.textContent ?? ''")) || "").includes("items"), 120000, "the listing");
    const field = await d.findElement({ css: "input[type=search]" });
    for (const text of texts) {
      await field.sendKeys("\uE00C");
      await d.executeScript(`
        const events = (window.__events = []);
        const at = (what) => events.push([performance.now(), what]);
        window.__at = at;
        if (!window.__watching) {
          window.__watching = true;
          arguments[0].addEventListener('keydown', (e) => window.__at('key ' + e.key), true);
          new MutationObserver(() => window.__at('status ' + document.querySelector('.status-bar > span').textContent)).observe(document.querySelector('.status-bar'), { subtree: true, childList: true, characterData: true });
          const frame = (now) => { window.__at('frame'); requestAnimationFrame(frame); };
          requestAnimationFrame(frame);
        }
        performance.clearMarks();`, field);
      // SEARCH_PERF=FILE: the web process is sampled by perf while the search runs.
      const perf = process.env.SEARCH_PERF && spawn("perf", ["record", "-F", "2000", "-o", `${process.env.SEARCH_PERF}.${texts.indexOf(text)}`, "-p", String(app.webProcesses()[0])], { stdio: "ignore" });
      if (perf) await new Promise((r) => setTimeout(r, 500));
      await field.sendKeys(text);
      await waitFor(d, async () => d.executeScript("return performance.getEntriesByName('marrowvale:search-drawn').some((m) => m.detail === arguments[0])", text), 30000, `hits for ${text}`);
      if (perf) {
        perf.kill("SIGINT");
        await new Promise((r) => perf.on("exit", r));
      }
      const [events, drawn] = await d.executeScript(
        "return [[...window.__events, ...performance.getEntriesByType('mark').filter((m) => m.name.startsWith('x:')).map((m) => [m.startTime, m.name])].sort((a, b) => a[0] - b[0]), performance.getEntriesByName('marrowvale:search-drawn').find((m) => m.detail === arguments[0]).startTime]",
        text,
      );
      const start = events.find(([, what]) => what.startsWith("key"))?.[0] ?? events[0][0];
      const lines = events.filter(([t]) => t >= start && t <= drawn + 1).map(([t, what]) => `${(t - start).toFixed(0).padStart(6)} ms  ${what}`);
      console.log(`search “${text}”:\n${lines.join("\n")}\n${(drawn - start).toFixed(0).padStart(6)} ms  drawn mark`);
    }
  } finally {
    await app.stop();
  }
});
