// A large file in the real window: the hide dialog shows how far the file has
// got, and its Cancel stops the file, which stays where it was and is not
// listed, with nothing of it left in the vault.
import assert from "node:assert/strict";
import { closeSync, openSync, readdirSync, statSync, ftruncateSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import { waitFor } from "../lib/app.js";
import { answerDialogs, rowNames, startVault, textOf, waitText, xpathText } from "../lib/vault.js";

// Every file below `dir`, by path.
function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

test("Cancel in the hide dialog stops a large file: it stays in place, unlisted, with nothing left in the vault", async () => {
  const app = await startVault("progress");
  const d = app.driver;
  try {
    // Sparse: reading it costs nothing, so the time goes where a real file's does.
    const big = join(app.dirs.files, "film.mkv");
    const fd = openSync(big, "w");
    ftruncateSync(fd, 4 * 1024 ** 3);
    closeSync(fd);
    const before = statSync(big);
    const vaultFilesBefore = filesUnder(app.dirs.data).sort();

    answerDialogs(app, [big]);
    await (await d.findElement(xpathText("Add files"))).click();
    await waitText(d, "Hide this file?");
    await (await d.findElement(xpathText("Hide file"))).click();

    // Bytes reported, short of the whole.
    const bar = await waitFor(
      d,
      async () => {
        const found = await d.findElements(By.css("[role=dialog] [role=progressbar]"));
        if (found.length === 0) return false;
        const done = Number(await found[0].getAttribute("aria-valuenow"));
        return done > 0 && done < before.size && found[0];
      },
      20000,
      "bytes reported in the dialog",
    );
    assert.equal(await bar.getAttribute("aria-valuemax"), String(before.size));
    assert.match(await textOf(d, await d.findElement(By.css("[role=dialog]"))), / of 4 GB/);

    await (await d.findElement(By.xpath("//*[@role='dialog']//button[normalize-space(text())='Cancel']"))).click();
    await waitText(d, "Protecting stopped.", 20000);
    const summary = await textOf(d, await d.findElement(By.css("[role=dialog]")));
    assert.match(summary, /No file was protected\. 1 file was left in place\./);
    await app.shot("progress-hide-stopped");
    await (await d.findElement(xpathText("Close"))).click();

    const after = statSync(big);
    assert.equal(after.size, before.size);
    assert.equal(after.mtimeMs, before.mtimeMs);
    assert.equal(after.ino, before.ino);
    assert.deepEqual(await rowNames(d), []);
    await waitText(d, "Nothing hidden yet.");
    assert.deepEqual(filesUnder(app.dirs.data).sort(), vaultFilesBefore, "the vault holds what it held before");
  } finally {
    await app.stop();
  }
});
