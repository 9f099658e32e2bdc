import { vi } from "vitest";
import type { LockReason, MarrowvaleHost } from "../lib/host";

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

// A desktop host whose commands answer from a table: a value resolves, a
// `reject(...)` rejects, a function computes either from the arguments, and a
// `pending()` answer stays open until the test settles it.
export class Rejection {
  constructor(readonly value: unknown) {}
}
export const reject = (value: unknown) => new Rejection(value);

export interface Pending {
  promise: Promise<unknown>;
  resolve(value: unknown): void;
  reject(value: unknown): void;
}

export function pending(): Pending {
  let resolve!: (value: unknown) => void;
  let rejectIt!: (value: unknown) => void;
  const promise = new Promise<unknown>((res, rej) => {
    resolve = res;
    rejectIt = rej;
  });
  return { promise, resolve, reject: rejectIt };
}

// What the window itself answers, apart from the commands: whether the desktop
// tells of session locks and sleep, and why it last locked the vault.
export interface WindowAnswers {
  session?: "available" | "unavailable";
  lockReason?: LockReason;
}

export function installHost(answers: Record<string, Answer | Answer[]>, fromWindow: WindowAnswers = {}) {
  const queues = new Map(Object.entries(answers).map(([cmd, a]) => [cmd, Array.isArray(a) ? [...a] : [a]]));
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    const queue = queues.get(cmd);
    if (!queue) throw `unknown command ${cmd}`;
    // The last answer repeats once the others are used up.
    let answer = queue.length > 1 ? queue.shift() : queue[0];
    if (typeof answer === "function") answer = answer(args);
    if (answer && typeof answer === "object" && "promise" in answer) return (answer as Pending).promise;
    if (answer instanceof Rejection) throw answer.value;
    return answer;
  });
  const host: MarrowvaleHost = {
    invoke,
    openFiles: vi.fn(async () => null),
    saveFile: vi.fn(async () => null),
    chooseFolder: vi.fn(async () => null),
    onDragDrop: vi.fn(() => () => {}),
    autoLock: vi.fn(async () => ({ session: fromWindow.session ?? "available" })),
    lockReason: vi.fn(async () => fromWindow.lockReason ?? null),
  };
  window.marrowvale = host;
  const calls = (cmd: string) => invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
  return { host, invoke, calls };
}
