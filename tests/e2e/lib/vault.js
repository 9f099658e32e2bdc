// What the scenarios that work inside an unlocked vault share: real pictures
// to hide, answers for the native dialogs, another program to drag files from,
// and ways to find and wait for what the page shows.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

import { By, until as seleniumUntil } from "selenium-webdriver";

import { dragSourceBinary, sleep, startApp, waitFor, x } from "./app.js";

export const vaultKey = "Correct Horse battery";

// A file hidden and opened from the vault: its decrypted copy's path.
export async function openACopy(app) {
  const note = join(app.dirs.files, "note.txt");
  writeFileSync(note, "private words\n");
  const hidden = await app.invoke("hide_file", { path: note });
  assert.ok(hidden.ok, JSON.stringify(hidden));
  assert.deepEqual(await app.invoke("open_file", { id: hidden.ok.id }), { ok: null });
  const temp = join(app.dirs.runtime, "Marrowvale");
  const copies = readdirSync(temp, { recursive: true }).filter((p) => p.endsWith("note.txt"));
  assert.equal(copies.length, 1, "open_file left its copy in the temporary folder");
  return join(temp, copies[0]);
}

// A solid-colour PNG, so that the backend has a real picture to decode.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
export function png(width, height, [r, g, b]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let i = 0; i < width; i++) row.set([r, g, b], 1 + i * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Answers for the native dialogs, read by the host one line per dialog.
export function answerDialogs(app, ...answers) {
  writeFileSync(app.dialogAnswers, answers.map((a) => JSON.stringify(a)).join("\n") + "\n");
}

// The app with a new, empty vault open, in English.
export async function startVault(name, env = {}) {
  const dialogAnswers = join(process.env.TMPDIR ?? "/tmp", `mv-e2e-${name}-answers-${process.pid}`);
  const app = await startApp(name, { env: { MARROWVALE_DIALOG_ANSWERS: dialogAnswers, ...env } });
  app.dialogAnswers = dialogAnswers;
  const d = app.driver;
  await d.executeScript("localStorage.setItem('vq-lang', 'en')");
  assert.deepEqual(await app.invoke("create_vault", { key: vaultKey }), { ok: null });
  await d.navigate().refresh();
  await waitText(d, "Nothing hidden yet.");
  return app;
}

export const xpathText = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);

export async function waitText(d, text, timeout = 20000) {
  return waitFor(d, seleniumUntil.elementLocated(xpathText(text)), timeout, `waiting for “${text}”`);
}

export const rowOf = (d, name) => d.findElement(By.xpath(`//*[@data-key][.//*[normalize-space(text())=${JSON.stringify(name)}]]`));

export async function rowNames(d) {
  return d.executeScript("return [...document.querySelectorAll('.row .name-text, .tile .tile-name')].map((e) => e.textContent)");
}

export async function press(d, ...keys) {
  const modifiers = keys.slice(0, -1);
  let chain = d.actions();
  for (const m of modifiers) chain = chain.keyDown(m);
  chain = chain.sendKeys(keys.at(-1));
  for (const m of modifiers.reverse()) chain = chain.keyUp(m);
  await chain.perform();
}

// Text as in the page, even while a dialog is still fading in (WebDriver's own
// text of a transparent element is empty).
export const textOf = (d, element) => d.executeScript("return arguments[0].textContent", element);

export const noDialog = (d) => waitFor(d, async () => (await d.findElements(By.css("[role=dialog]"))).length === 0, 5000, "the dialog to close");

// Another X client offering `paths` for dragging from a button at (xPos, yPos);
// it ends when its drag ends.
export async function dragSource(xPos, yPos, paths) {
  const child = spawn(dragSourceBinary, [xPos, yPos, ...paths], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (c) => c.toString().includes("ready") && resolve());
    child.on("exit", () => reject(new Error("the drag source ended early")));
  });
  return child;
}

// The X pointer through these screen points, pausing so that each motion is seen.
export async function moveThrough(points, pauseMs = 80) {
  for (const [px, py] of points) {
    await x("xdotool", "mousemove", px, py);
    await sleep(pauseMs);
  }
}
