// A desktop's session services on buses of the scenario's own: two private
// dbus-daemons standing in for the system and the session bus, and a fake
// logind and screensaver on them (tools/fake_desktop.py). The app finds the
// buses through the standard environment variables.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { until } from "./app.js";

const tools = new URL("../tools/", import.meta.url).pathname;

function startBus(path) {
  const daemon = spawn("dbus-daemon", [`--config-file=${tools}private_bus.conf`, `--address=unix:path=${path}`, "--nofork"], {
    stdio: "ignore",
  });
  return { daemon, path, address: `unix:path=${path}` };
}

export async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), "mv-e2e-bus-"));
  const buses = [startBus(join(dir, "system")), startBus(join(dir, "session"))];
  const lines = [];
  const desktop = {
    env: { DBUS_SYSTEM_BUS_ADDRESS: buses[0].address, DBUS_SESSION_BUS_ADDRESS: buses[1].address },
    // Everything the fake services have written, one entry a line.
    lines,
    // Makes the services emit: sleep, wake, lock, locked-hint, screensaver-fdo, screensaver-gnome.
    send: (command) => fake.stdin.write(`${command}\n`),
    // Waits for the `count`th line equal to `line`.
    saw: (line, count = 1, timeoutMs = 20000) =>
      until(`“${line}” from the fake desktop (${count})`, () => lines.filter((l) => l === line).length >= count, timeoutMs),
    count: (line) => lines.filter((l) => l === line).length,
    async stop() {
      fake.stdin.end();
      fake.kill();
      for (const { daemon } of buses) daemon.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  await until("the private buses", () => buses.every((bus) => existsSync(bus.path)));
  const fake = spawn("/usr/bin/python3", [`${tools}fake_desktop.py`, buses[0].address, buses[1].address], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  let text = "";
  fake.stdout.on("data", (chunk) => {
    text += chunk;
    const parts = text.split("\n");
    text = parts.pop();
    lines.push(...parts);
  });
  await desktop.saw("ready");
  return desktop;
}
