import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";

import { appBinary, startApp, x } from "../lib/app.js";

test("the window opens at 980 × 660, titled Marrowvale, showing the page", async () => {
  const app = await startApp("window");
  try {
    assert.equal(await x("xdotool", "getwindowname", app.window), "Marrowvale");
    const geometry = await x("xdotool", "getwindowgeometry", "--shell", app.window);
    assert.match(geometry, /^WIDTH=980$/m);
    assert.match(geometry, /^HEIGHT=660$/m);
    assert.equal(await app.driver.getTitle(), "Marrowvale");
    assert.equal(await app.driver.getCurrentUrl(), "marrowvale://app/index.html");
    assert.ok(await app.driver.executeScript("return document.getElementById('root').childElementCount > 0"));
    await app.screenshot();
  } finally {
    await app.stop();
  }
});

test("without a folder for its data the app stops at start-up with the fatal text and no window", () => {
  const env = { ...process.env, XDG_DATA_HOME: "relative/not/allowed" };
  delete env.HOME;
  const result = spawnSync(appBinary, [], { env, encoding: "utf8", timeout: 30000 });
  assert.notEqual(result.status, 0);
  assert.equal(result.signal, null);
  assert.match(result.stderr, /^falha ao iniciar o Marrowvale$/m);
});
