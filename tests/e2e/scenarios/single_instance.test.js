// One vault, one process: a second start of the window hands over to the first;
// a window or a runner beside the process that holds the vault refuses every
// command and leaves the holder's opened copies alone.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import { makeDirs, startApp, until, waitFor, x } from "../lib/app.js";
import { quietDesktop, startDesktop } from "../lib/desktop.js";
import { startRunner } from "../lib/runner.js";
import { dragSource, openACopy } from "../lib/vault.js";

const key = "uma chave longa o bastante";
const refusal = "O Marrowvale já está aberto em outra janela ou programa.";
// The refusal as each language of the page shows it.
const refusalShown = {
  pt: refusal,
  en: "Marrowvale is already open in another window or program.",
  de: "Marrowvale ist bereits in einem anderen Fenster oder Programm geöffnet.",
  es: "Marrowvale ya está abierto en otra ventana o programa.",
  fr: "Marrowvale est déjà ouvert dans une autre fenêtre ou un autre programme.",
  it: "Marrowvale è già aperto in un'altra finestra o in un altro programma.",
};

// The visible top-level windows, bottom first.
async function stacking() {
  return (await x("/usr/bin/python3", new URL("../tools/stacking.py", import.meta.url).pathname)).split("\n").map(Number);
}

const above = async (upper, lower) => {
  const order = await stacking();
  return order.indexOf(Number(upper)) > order.indexOf(Number(lower));
};

test("a second start brings the first window to the front, opens no window of its own and leaves the opened copy", async () => {
  const desktop = await startDesktop();
  const opener = quietDesktop();
  const app = await startApp("second-start", { env: { ...desktop.env, ...opener.env } });
  let cover;
  try {
    assert.deepEqual(await app.invoke("create_vault", { key }), { ok: null });
    const copy = await openACopy(app);

    // Another program's window over ours, as the user left the desktop.
    const geometry = await x("xdotool", "getwindowgeometry", "--shell", app.window);
    const left = Number(/^X=(\d+)$/m.exec(geometry)[1]);
    const top = Number(/^Y=(\d+)$/m.exec(geometry)[1]);
    cover = await dragSource(left + 40, top + 40, [join(app.dirs.files, "nothing.txt")]);
    const covering = (await x("xdotool", "search", "--onlyvisible", "--pid", cover.pid)).split("\n")[0];
    await x("xdotool", "windowraise", covering);
    await until("the other window above ours", () => above(covering, app.window));

    assert.deepEqual(await app.startAgain(), { code: 0, signal: null }, "the second start ends by itself, at once");
    await until("the first window to come to the front", () => above(app.window, covering), 10000);

    const windows = (await x("xdotool", "search", "--onlyvisible", "--name", "^Marrowvale$")).split("\n");
    assert.deepEqual(windows, [String(app.window)], "no second window");
    assert.equal(readFileSync(copy, "utf8"), "private words\n", "the opened copy stays");
    assert.deepEqual(await app.invoke("status"), { ok: "unlocked" });
    await app.screenshot();
  } finally {
    cover?.kill();
    await app.stop();
    await desktop.stop();
    rmSync(opener.root, { recursive: true, force: true });
  }
});

test("a runner started while the window holds the vault refuses every command and leaves the window's copy", async () => {
  const opener = quietDesktop();
  const app = await startApp("runner-beside-window", { env: opener.env });
  let runner;
  try {
    assert.deepEqual(await app.invoke("create_vault", { key }), { ok: null });
    const copy = await openACopy(app);
    runner = startRunner(app.dirs, opener.env);
    const calls = [
      ["status", {}],
      ["unlock", { key }],
      ["list_files", {}],
      ["create_folder", { name: "Pasta", parent: null }],
      ["lock", {}],
    ];
    for (const [cmd, args] of calls) assert.deepEqual(await runner.call(cmd, args), { err: refusal }, cmd);
    assert.deepEqual(await runner.finish(), { code: 0, signal: null });
    assert.equal(readFileSync(copy, "utf8"), "private words\n", "the opened copy stays");
    assert.deepEqual(await app.invoke("status"), { ok: "unlocked" });
    assert.deepEqual(await app.invoke("create_folder", { name: "Pasta", parent: null }).then((a) => Object.keys(a)), ["ok"]);
  } finally {
    await runner?.finish();
    await app.stop();
    rmSync(opener.root, { recursive: true, force: true });
  }
});

// With no session bus nothing joins the windows: the vault's lock alone keeps
// the later one from working on the vault. A runner holds it the same way.
test("a window started while a runner or another window holds the vault shows why and changes nothing", async () => {
  for (const holderKind of ["runner", "window"]) {
    const dirs = makeDirs(`refused-beside-${holderKind}`);
    let holder;
    let app;
    try {
      if (holderKind === "runner") {
        holder = startRunner(dirs);
        assert.deepEqual(await holder.call("create_vault", { key }), { ok: null });
      } else {
        holder = await startApp(`holder-${holderKind}`, { dirs });
        assert.deepEqual(await holder.invoke("create_vault", { key }), { ok: null });
      }
      // A copy the holder has open.
      const copy = join(dirs.runtime, "Marrowvale", "copy", "photo.jpg");
      mkdirSync(join(dirs.runtime, "Marrowvale", "copy"), { recursive: true, mode: 0o700 });
      writeFileSync(copy, "decrypted bytes");

      app = await startApp(`refused-beside-${holderKind}`, { dirs });
      const lang = (await app.driver.executeScript("return document.documentElement.lang")).slice(0, 2);
      const shown = await waitFor(app.driver, async (d) => {
        const alert = await d.findElement(By.css("[role=alert]"));
        return (await alert.getText()) || false;
      });
      assert.equal(shown, refusalShown[lang], holderKind);
      assert.equal((await app.driver.findElements(By.css("input"))).length, 0, "no key field to type into");
      for (const cmd of ["status", "create_vault", "unlock"])
        assert.deepEqual(await app.invoke(cmd, cmd === "status" ? undefined : { key }), { err: refusal }, cmd);
      await app.screenshot();

      // Closing the refused window leaves the holder's copy and vault alone.
      await app.closeWindow();
      await until("the refused window to end", () => !app.running(), 15000);
      assert.equal(readFileSync(copy, "utf8"), "decrypted bytes", holderKind);
      const status = holderKind === "runner" ? await holder.call("status") : await holder.invoke("status");
      assert.deepEqual(status, { ok: "unlocked" }, holderKind);
    } finally {
      await app?.stop();
      if (holderKind === "runner") await holder?.finish();
      else await holder?.stop();
      rmSync(dirs.root, { recursive: true, force: true });
    }
  }
});
