import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { sleep, startApp, x } from "../lib/app.js";

// Where GTK keeps the desktop's list of recently used files.
function recentFilesStores(app) {
  return [join(app.dirs.data, "recently-used.xbel"), join(app.dirs.home, ".local", "share", "recently-used.xbel")];
}

// Drives a real GTK file chooser: type a path into its location field.
async function answerChooser(title, keys) {
  const dialog = (await x("xdotool", "search", "--sync", "--onlyvisible", "--name", `^${title}$`)).split("\n")[0];
  await x("xdotool", "windowfocus", "--sync", dialog);
  for (const step of keys) {
    await x("xdotool", ...step);
    // The location field completes what was typed; let it settle before Return.
    await sleep(300);
  }
}

test("native dialogs: the real GTK chooser, and answers queued by the test", async () => {
  const queue = join(process.env.TMPDIR ?? "/tmp", `mv-e2e-dialog-answers-${process.pid}`);
  const app = await startApp("dialogs", { env: { MARROWVALE_DIALOG_ANSWERS: queue } });
  try {
    const first = join(app.dirs.files, "um.txt");
    writeFileSync(first, "1");

    let answer = app.call("openFiles", "Escolher arquivos");
    await answerChooser("Escolher arquivos", [["key", "ctrl+l"], ["type", "--delay", "20", first], ["key", "Return"]]);
    assert.deepEqual(await answer, { ok: [first] });

    answer = app.call("openFiles", "Escolher arquivos");
    await answerChooser("Escolher arquivos", [["key", "Escape"]]);
    assert.deepEqual(await answer, { ok: null });

    answer = app.call("saveFile", "Restaurar", "foto.jpg");
    await answerChooser("Restaurar", [["key", "Return"]]);
    const saved = await answer;
    assert.match(saved.ok, /^\/.*\/foto\.jpg$/);

    // The chooser would list both in the desktop's recent files, under our
    // name; it writes that list a moment after the choice.
    await sleep(1500);
    for (const store of recentFilesStores(app)) {
      if (!existsSync(store)) continue;
      const text = readFileSync(store, "utf8");
      for (const path of [first, saved.ok]) {
        const name = path.split("/").at(-1);
        assert.ok(!text.includes(name), `${store} mentions ${path}`);
      }
    }

    writeFileSync(queue, `["/a/b.png","/a/c d.txt"]\nnull\n"/dest/foto.jpg"\n`);
    assert.deepEqual(await app.call("openFiles", "t"), { ok: ["/a/b.png", "/a/c d.txt"] });
    assert.deepEqual(await app.call("openFiles", "t"), { ok: null });
    assert.deepEqual(await app.call("saveFile", "t", "foto.jpg"), { ok: "/dest/foto.jpg" });
    await app.screenshot();
  } finally {
    await app.stop();
  }
});
