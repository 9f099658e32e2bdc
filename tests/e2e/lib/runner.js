// The headless runner (marrowvale-cmd) beside a window, on folders made by
// makeDirs: one request a line in, one answer a line out.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

import { isolatedEnv, runnerBinary } from "./app.js";

export function startRunner(dirs, env = {}) {
  if (!runnerBinary) throw new Error("E2E_RUNNER is not set: run the end-to-end tests through scripts/e2e");
  const child = spawn(runnerBinary, [], { env: isolatedEnv(dirs, env), stdio: ["pipe", "pipe", "inherit"] });
  const waiting = [];
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(JSON.parse(line)));
  const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    // Answers {ok} or {err}, as window.marrowvale's invoke does.
    call(cmd, args = {}) {
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
      });
    },
    // Ends the input; answers how the runner ended.
    finish() {
      child.stdin.end();
      return ended;
    },
  };
}
