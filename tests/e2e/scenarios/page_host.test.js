import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { test } from "node:test";

import { startApp } from "../lib/app.js";

const png = readFileSync(new URL("../../../icons/marrowvale-16.png", import.meta.url));

test("commands answer the page: values resolve, failures reject with the message text", async () => {
  const app = await startApp("commands");
  try {
    assert.deepEqual(await app.invoke("status"), { ok: "none" });
    const cases = [
      // [command, args, expected answer]
      ["create_vault", { key: "short" }, { err: "A chave precisa ter pelo menos 10 caracteres." }],
      ["unlock", { key: "uma chave longa o bastante" }, { err: "Nenhum cofre encontrado." }],
      ["no_such_command", {}, { err: "command no_such_command not found" }],
      ["create_vault", { key: "uma chave longa o bastante" }, { ok: null }],
      ["status", undefined, { ok: "unlocked" }],
      ["lock", {}, { ok: null }],
      ["unlock", { key: "uma chave longa o bastante" }, { ok: null }],
    ];
    for (const [cmd, args, expected] of cases) {
      // A lock also replaces the page (and its web process): the next call goes to the new one.
      const call = () => app.invoke(cmd, args);
      assert.deepEqual(await (cmd === "lock" ? app.replacingPage(call) : call()), expected, `${cmd} ${JSON.stringify(args)}`);
    }
    // Undecodable arguments reject with a text of the host's own (a string).
    const bad = await app.invoke("hide_file", { path: "/x", folder: 5 });
    assert.equal(typeof bad.err, "string");
    assert.ok(bad.err.length > 0);

    // Calls in flight together all come back, each with its own answer: the
    // page is replaced after a lock only once nothing is owed to it.
    // The answers are also kept in local storage, which the new page shares:
    // the view may be dropped before WebDriver has carried the script's result,
    // and the old process may end before its storage write was carried either.
    // Either copy tells what the page was answered.
    const returned = await app.replacingPage(() =>
      app.driver
        .executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.allSettled([
        window.marrowvale.invoke("status"),
        window.marrowvale.invoke("lock"),
        window.marrowvale.invoke("nope"),
        window.marrowvale.invoke("status"),
      ]).then((settled) => {
        localStorage.setItem("e2e-answers", JSON.stringify(settled));
        done(settled);
      });`)
        .catch(() => null),
    );
    const answers = returned ?? JSON.parse(await app.driver.executeScript('return localStorage.getItem("e2e-answers")'));
    assert.deepEqual(
      answers.map((a) => (a.status === "fulfilled" ? a.value : a.reason)),
      ["unlocked", null, "command nope not found", "locked"],
    );
    await app.screenshot();
  } finally {
    await app.stop();
  }
});

test("the page's policy refuses other origins and inline scripts but shows data: images", async () => {
  let requests = 0;
  const server = createServer((req, res) => {
    requests += 1;
    res.writeHead(200, { "Content-Type": "image/png", "Access-Control-Allow-Origin": "*" });
    res.end(png);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const remote = `http://127.0.0.1:${server.address().port}/mark.png`;
  const app = await startApp("policy");
  try {
    const result = await app.driver.executeAsyncScript(
      `const [remote, dataUrl, done] = arguments;
       const load = (src) => new Promise((resolve) => {
         const img = document.createElement("img");
         img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
         img.onerror = () => resolve({ loaded: false, width: 0 });
         img.src = src;
         img.alt = src.slice(0, 5);
         document.body.appendChild(img);
       });
       const script = document.createElement("script");
       script.textContent = "window.inlineRan = true;";
       document.body.appendChild(script);
       const fetched = fetch(remote).then(() => "fetched", () => "refused");
       Promise.all([load(remote), load(dataUrl), fetched]).then(([other, data, fetchResult]) =>
         done({ other, data, fetchResult, inlineRan: window.inlineRan === true }));`,
      remote,
      `data:image/png;base64,${png.toString("base64")}`,
    );
    assert.deepEqual(result, {
      other: { loaded: false, width: 0 },
      data: { loaded: true, width: 16 },
      fetchResult: "refused",
      inlineRan: false,
    });
    assert.equal(requests, 0, "nothing may reach another origin");
    await app.screenshot();
  } finally {
    await app.stop();
    server.close();
  }
});
