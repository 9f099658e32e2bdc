import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { dragSourceBinary, sleep, startApp, until, x } from "../lib/app.js";

async function dragSource(xPos, yPos, paths) {
  const child = spawn(dragSourceBinary, [xPos, yPos, ...paths], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => chunk.toString().includes("ready") && resolve());
    child.on("exit", () => reject(new Error("the drag source ended early")));
  });
  return child;
}

async function moveThrough(points) {
  for (const [px, py] of points) {
    await x("xdotool", "mousemove", px, py);
    await sleep(60);
  }
}

test("a file dragged from another program reaches the page with its path, and nothing navigates", async () => {
  const app = await startApp("drag-drop");
  let source;
  try {
    const file = join(app.dirs.files, "foto de férias.jpg");
    writeFileSync(file, "not really a picture");
    await app.driver.executeScript(
      "window.dragEvents = []; window.marrowvale.onDragDrop((e) => window.dragEvents.push(e));",
    );
    const geometry = await x("xdotool", "getwindowgeometry", "--shell", app.window);
    const left = Number(/^X=(\d+)$/m.exec(geometry)[1]);
    const top = Number(/^Y=(\d+)$/m.exec(geometry)[1]);

    source = await dragSource(20, 20, [file]);
    await x("xdotool", "mousemove", 60, 40);
    await x("xdotool", "mousedown", 1);
    // Into the window, out again, back in, and drop.
    await moveThrough([[80, 60], [120, 90], [200, 150], [left + 100, top + 100], [left + 150, top + 140]]);
    await moveThrough([[left - 60, top + 140], [left - 100, top + 160]]);
    await moveThrough([[left + 120, top + 200], [left + 190, top + 230]]);
    await x("xdotool", "mouseup", 1);

    const events = await until("the drop", async () => {
      const list = await app.driver.executeScript("return window.dragEvents");
      return list.some((e) => e.type === "drop") && list;
    });
    const kinds = events.map((e) => e.type).filter((t, i, all) => t !== "over" || all[i - 1] !== "over");
    assert.deepEqual(kinds, ["enter", "over", "leave", "enter", "over", "drop"]);
    for (const e of events.filter((e) => e.type === "enter" || e.type === "drop")) {
      assert.deepEqual(e.paths, [file]);
    }
    for (const e of events.filter((e) => e.type === "over" || e.type === "leave")) assert.equal(e.paths, undefined);
    assert.deepEqual(events.at(-1).position, { x: 190, y: 230 }, "physical pixels within the web view");

    await sleep(300);
    assert.equal(await app.driver.getCurrentUrl(), "marrowvale://app/index.html");
    assert.equal((await app.driver.executeScript("return window.dragEvents")).at(-1).type, "drop");
    await app.screenshot();
  } finally {
    source?.kill();
    await app.stop();
  }
});

// A name that is not UTF-8 cannot reach the page as it is. Rewriting its bad
// bytes would name another file, here one that really has the rewritten name:
// the page must get something that the backend refuses as an invalid name.
test("a dropped file whose name is not UTF-8 is refused as an invalid name, not taken for another", async () => {
  const app = await startApp("drag-drop-bad-name");
  let source;
  try {
    assert.deepEqual(await app.invoke("create_vault", { key: "uma chave longa o bastante" }), { ok: null });
    const folder = app.dirs.files;
    const badName = Buffer.concat([Buffer.from(`${folder}/f`), Buffer.from([0xe9]), Buffer.from("rias.txt")]);
    writeFileSync(badName, "latin-1 name");
    writeFileSync(join(folder, "f\uFFFDrias.txt"), "a different file");
    await app.driver.executeScript("window.dragEvents = []; window.marrowvale.onDragDrop((e) => window.dragEvents.push(e));");
    const geometry = await x("xdotool", "getwindowgeometry", "--shell", app.window);
    const left = Number(/^X=(\d+)$/m.exec(geometry)[1]);
    const top = Number(/^Y=(\d+)$/m.exec(geometry)[1]);

    source = await dragSource(20, 20, [`file://${encodeURI(folder)}/f%E9rias.txt`]);
    await x("xdotool", "mousemove", 60, 40);
    await x("xdotool", "mousedown", 1);
    await moveThrough([[80, 60], [120, 90], [left + 100, top + 100], [left + 150, top + 140]]);
    await x("xdotool", "mouseup", 1);
    const drop = await until("the drop", async () =>
      (await app.driver.executeScript("return window.dragEvents")).find((e) => e.type === "drop"),
    );
    assert.equal(drop.paths.length, 1);
    assert.deepEqual(await app.invoke("inspect_path", { path: drop.paths[0] }), { err: "Nome de arquivo inválido." });
    assert.deepEqual(await app.invoke("hide_file", { path: drop.paths[0] }), { err: "Nome de arquivo inválido." });
    await app.screenshot();
  } finally {
    source?.kill();
    await app.stop();
  }
});
