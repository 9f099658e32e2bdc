// Starts the real executable under WebKitWebDriver with folders of its own and
// gives the scenario a selenium session on its window, plus the X tools that
// act as the user (xdotool, python3-xlib) and a screenshot at the end.
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";

import { Capabilities, Key, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const run = promisify(execFile);

export const appBinary = required("MARROWVALE_BIN");
export const dragSourceBinary = process.env.E2E_DRAG_SOURCE;
export const secretProbeBinary = process.env.E2E_SECRET_PROBE;
export const makeVaultBinary = process.env.E2E_MAKE_VAULT;
export const runnerBinary = process.env.E2E_RUNNER;
export const screenshotDir = required("E2E_SCREENSHOTS");

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the end-to-end tests through scripts/e2e`);
  return value;
}

export async function x(tool, ...args) {
  const { stdout } = await run(tool, args.map(String), { env: process.env });
  return stdout.trim();
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

async function until(what, probe, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {
      // not yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export { until, sleep };

// Selenium's driver.wait with a function or a condition (selenium's `until`),
// except that a probe that throws is tried again: WebKitWebDriver can answer
// a look-up with "stale element" while the page replaces what it looks at.
export function waitFor(driver, condition, timeoutMs = 20000, what = "a condition") {
  const probe = typeof condition === "function" ? () => condition(driver) : () => condition.fn(driver);
  return until(what, probe, timeoutMs);
}

const sessionTimeoutMs = 60000;

export function makeDirs(name) {
  const root = mkdtempSync(join(tmpdir(), `mv-e2e-${name}-`));
  const dirs = {
    root,
    data: join(root, "data"),
    runtime: join(root, "runtime"),
    home: join(root, "home"),
    files: join(root, "files"),
  };
  for (const dir of [dirs.data, dirs.runtime, dirs.home, join(dirs.home, ".cache"), dirs.files])
    mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dirs;
}

// The app's folders, desktop settings and caches all live under the scenario's own root.
// So does its session bus, where it has one: a window finds an earlier one by
// its name there and hands over to it, so a bus shared with another scenario
// (or the machine's) would join windows that must stay apart. Without a bus
// named in `env` the app runs with none.
export function isolatedEnv(dirs, env) {
  const { DBUS_SESSION_BUS_ADDRESS, ...inherited } = process.env;
  return {
    ...inherited,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CONFIG_HOME: join(dirs.home, ".config"),
    XDG_CACHE_HOME: join(dirs.home, ".cache"),
    GSETTINGS_BACKEND: "memory",
    // Mesa's shader cache is written by a thread of the web process that can
    // outlive the app by seconds; the scenario's root could not be removed.
    MESA_SHADER_CACHE_DISABLE: "true",
    ...env,
  };
}

// The window of the app that `launcher` is or started: another scenario's app
// may show a window of the same name beside it.
async function findWindow(launcher) {
  return until("the window", async () => {
    const ours = (pid) => pid === launcher || descendants(launcher).some((child) => child.pid === pid);
    for (const window of (await x("xdotool", "search", "--onlyvisible", "--name", "^Marrowvale$")).split("\n")) {
      const pid = Number(await x("xdotool", "getwindowpid", window));
      if (ours(pid)) return { window, pid };
    }
    return null;
  });
}

// One running app for one scenario. `name` names its screenshot; `dirs`, when
// given, are folders made earlier by makeDirs (shared with another process).
export async function startApp(name, { env = {}, dirs = makeDirs(name) } = {}) {
  // WebKitWebDriver has, once in many runs, never started the app for a new
  // session; a second driver is given one more chance before the scenario fails.
  for (let attempt = 1; ; ++attempt) {
    try {
      const { driver, driverProcess } = await startSession(dirs, env);
      const app = new App(name, dirs, driver, driverProcess);
      app.env = env;
      await until("the page's host interface", () =>
        driver.executeScript("return document.readyState === 'complete' && !!window.marrowvale"),
      );
      Object.assign(app, await findWindow(driverProcess.pid));
      return app;
    } catch (error) {
      if (attempt === 2 || !String(error.message).startsWith("no WebDriver session")) throw error;
      console.log(`# ${error.message}; starting another WebKitWebDriver`);
    }
  }
}

async function startSession(dirs, env) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: isolatedEnv(dirs, { MARROWVALE_AUTOMATION: "1", ...env }),
    stdio: ["ignore", "ignore", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  await until("WebKitWebDriver", async () => (await fetch(`${url}/status`)).ok);
  const capabilities = new Capabilities({ "webkitgtk:browserOptions": { binary: appBinary, args: [] } });
  // A session that never comes would hold the whole run (and the machine's build lock).
  let timer;
  const driver = await Promise.race([
    WebDriver.createSession(new Executor(new HttpClient(url)), capabilities),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no WebDriver session within ${sessionTimeoutMs / 1000} s`)), sessionTimeoutMs);
    }),
  ])
    .catch((error) => {
      // An app the driver did start would keep the vault (and the bus name)
      // from the one the next attempt starts.
      for (const { pid } of descendants(driverProcess.pid)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // ended meanwhile
        }
      }
      driverProcess.kill();
      throw error;
    })
    .finally(() => clearTimeout(timer));
  return { driver, driverProcess };
}

// The app as a user starts it: no WebDriver session and no automation. Only the
// X tools can act on it.
export async function startAppAlone(name, { env = {} } = {}) {
  const dirs = makeDirs(name);
  const child = spawn(appBinary, [], { env: isolatedEnv(dirs, env), stdio: ["ignore", "ignore", "inherit"] });
  const app = new App(name, dirs, null, child);
  app.env = env;
  Object.assign(app, await findWindow(child.pid));
  return app;
}

class App {
  constructor(name, dirs, driver, driverProcess) {
    this.name = name;
    this.dirs = dirs;
    this.driver = driver;
    this.driverProcess = driverProcess;
  }

  // Calls window.marrowvale from the page; answers {ok} or {err}.
  async call(method, ...args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const [method, args] = [arguments[0], arguments[1]];
       window.marrowvale[method](...args).then((ok) => done({ ok }), (err) => done({ err }));`,
      method,
      args,
    );
  }

  invoke(cmd, args) {
    return this.call("invoke", cmd, ...(args === undefined ? [] : [args]));
  }

  async screenshot() {
    mkdirSync(screenshotDir, { recursive: true });
    // Two animation frames: whatever the page last changed has been painted.
    if (this.driver && this.running())
      await this.driver
        .executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
        .catch(() => {});
    const file = join(screenshotDir, `${this.name}.png`);
    // The window alone while it is there; the whole screen otherwise.
    await x("import", "-window", this.running() ? this.window : "root", file).catch(() => x("import", "-window", "root", file));
    return file;
  }

  // Starts the program once more as a user would, with this app's folders and
  // desktop; answers how that process ended, {code, signal}, or null when it
  // is still running after `timeoutMs` (it is then killed).
  startAgain(timeoutMs = 20000) {
    const child = spawn(appBinary, [], { env: isolatedEnv(this.dirs, this.env ?? {}), stdio: ["ignore", "ignore", "inherit"] });
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        child.kill("SIGKILL");
        resolve(null);
      }, timeoutMs);
      child.on("exit", (code, signal) => {
        clearTimeout(timer);
        resolve({ code, signal });
      });
    });
  }

  // The processes the app started (the web engine's helpers), with their names.
  children() {
    return descendants(this.pid);
  }

  webProcesses() {
    return this.children()
      .filter((child) => child.name.startsWith("WebKitWebProc"))
      .map((child) => child.pid);
  }

  // Locking ends the web view that showed the vault, and its web process,
  // and loads the page again in a new one. Runs `act`, which locks, waits
  // until the old process has gone, and leaves the session on the new page,
  // ready; answers what `act` answered. `timeoutMs` bounds the wait for the
  // lock, for a lock that follows long work.
  async replacingPage(act, timeoutMs = 20000) {
    const before = this.webProcesses();
    const handle = await this.driver.getWindowHandle();
    let result;
    try {
      result = await act();
    } catch (error) {
      // Keys that lock can be cut short: the rest of the chain went to a page already gone.
      if (error.name !== "NoSuchWindowError") throw error;
    }
    await until("the web process of the unlocked vault to end", () => before.every((pid) => !alive(pid)), timeoutMs);
    const fresh = await until("the new page", async () => (await this.driver.getAllWindowHandles()).find((h) => h !== handle));
    await this.driver.switchTo().window(fresh);
    // Nothing stays held down from a chain that was cut short: the driver
    // forgets its keys, and the window's own record of held modifiers (which
    // may have missed a release sent to the page that was dropped) is reset
    // by pressing and releasing each.
    await this.driver.actions().clear();
    let chain = this.driver.actions();
    for (const key of [Key.SHIFT, Key.CONTROL, Key.ALT]) chain = chain.keyDown(key).keyUp(key);
    await chain.perform();
    await until("the new page to be ready", () =>
      this.driver.executeScript("return document.readyState === 'complete' && !!window.marrowvale"),
    );
    return result;
  }

  running() {
    try {
      process.kill(this.pid, 0);
      return true;
    } catch {
      return false;
    }
  }

  // Where the middle of an element of the page is on the X screen.
  async screenPoint(element) {
    const geometry = await x("xdotool", "getwindowgeometry", "--shell", this.window);
    const left = Number(/^X=(\d+)$/m.exec(geometry)[1]);
    const top = Number(/^Y=(\d+)$/m.exec(geometry)[1]);
    const [cx, cy, scale] = await this.driver.executeScript(
      "const r = arguments[0].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2, devicePixelRatio];",
      element,
    );
    return [Math.round(left + cx * scale), Math.round(top + cy * scale)];
  }

  // A right click made by the X server, as a mouse makes it. WebKitWebDriver's
  // own right (and middle) button keeps its button bit in the session's state
  // after the release: every later synthetic event then carries it, which turns
  // typed capitals into small letters and leaves the page seeing a held button.
  async rightClick(element) {
    const [px, py] = await this.screenPoint(element);
    await x("xdotool", "mousemove", "--sync", px, py);
    await x("xdotool", "click", 3);
  }

  // Waits until every finite animation and transition of the page has ended
  // and a frame has been drawn since, so that a picture shows the resting state.
  async settle() {
    await until("the page's animations to end", () =>
      this.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const moving = document.getAnimations().some((a) => a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity);
        if (moving) done(false);
        else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`),
    );
  }

  // Saves what the page shows, once it is at rest, as build-e2e/e2e/<name>.png.
  async shot(name) {
    await this.settle();
    mkdirSync(screenshotDir, { recursive: true });
    const file = join(screenshotDir, `${name}.png`);
    // Taken from the X server, not through WebDriver: with the page painted on
    // the CPU, WebDriver's screenshot waits for a frame that a page at rest
    // never draws.
    await x("import", "-window", this.window, file);
    return file;
  }

  // Closes the window as a window manager does for the user: WM_DELETE_WINDOW.
  async closeWindow() {
    await x("/usr/bin/python3", new URL("../tools/close_window.py", import.meta.url).pathname, this.window);
  }

  async stop() {
    if (this.driver) {
      try {
        await this.driver.quit();
      } catch {
        // the app may be gone already
      }
    }
    this.driverProcess.kill();
    await until("the app to end", () => !this.running(), 10000).catch(() => process.kill(this.pid, "SIGKILL"));
    // WebKit's helper processes can still be writing in the app's folders for
    // a moment after the app has gone.
    await until("the scenario's folders to be removed", () => {
      rmSync(this.dirs.root, { recursive: true, force: true });
      return true;
    }, 30000);
  }
}

// A process that has ended, even if its parent has not collected it yet, is gone.
function alive(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

// Every process below `pid`, children first, as {pid, name}.
export function descendants(pid) {
  const childrenOf = (parent) => {
    const found = [];
    try {
      for (const task of readdirSync(`/proc/${parent}/task`))
        found.push(...readFileSync(`/proc/${parent}/task/${task}/children`, "utf8").split(" ").filter(Boolean).map(Number));
    } catch {
      // ended meanwhile
    }
    return found;
  };
  const result = [];
  for (const queue = childrenOf(pid); queue.length > 0; ) {
    const child = queue.shift();
    let name = "";
    try {
      name = readFileSync(`/proc/${child}/comm`, "utf8").trim();
    } catch {
      continue;
    }
    result.push({ pid: child, name });
    queue.push(...childrenOf(child));
  }
  return result;
}

export function exists(path) {
  return existsSync(path);
}
