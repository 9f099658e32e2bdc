// @vitest-environment node
import { readFileSync } from "node:fs";
import type { MarrowvaleHost } from "../host";
import { backend, openSupport } from "./backend";

// The command table as the C++ compiler sees it: each command's name and its
// argument names, in order.
function backendCommands(): Map<string, string[]> {
  const source = readFileSync(new URL("../../../../src/app/command_table.cpp", import.meta.url), "utf8");
  const table = source.slice(source.indexOf("kCommands{{"), source.indexOf("}};"));
  const commands = new Map<string, string[]>();
  for (const [, name, args] of table.matchAll(/\{"(\w+)",\s*(\{\}|\{\{(.*?)\}\}),\s*\d+,/gs)) {
    commands.set(name, [...args.matchAll(/\{"(\w+)",\s*k\w+\}/g)].map(([, arg]) => arg));
  }
  return commands;
}

// Calls every method of the page's backend wrapper with placeholder arguments
// and records what reaches the host.
async function pageCalls(): Promise<Map<string, string[]>> {
  const sent = new Map<string, string[]>();
  // No page here: the host object is all the wrapper reaches.
  (globalThis as { window?: unknown }).window = { marrowvale: {
    invoke: async (cmd, args) => {
      sent.set(cmd, Object.keys(args ?? {}));
      return null;
    },
    openFiles: async () => null,
    saveFile: async () => null,
    onDragDrop: () => () => {},
  } satisfies MarrowvaleHost };
  const placeholder = (arity: number) => Array.from({ length: arity }, () => "x");
  for (const method of Object.values(backend) as ((...args: unknown[]) => Promise<unknown>)[]) {
    await method(...placeholder(method.length));
  }
  openSupport();
  await Promise.resolve();
  return sent;
}

describe("the bridge between the page and the backend", () => {
  test("the command table is read whole", () => {
    expect(backendCommands().size).toBe(23);
  });

  test("every command the page sends exists, with exactly its arguments in order, and every command is sent", async () => {
    const commands = backendCommands();
    const sent = await pageCalls();
    for (const [cmd, args] of sent) expect(args, cmd).toEqual(commands.get(cmd));
    expect([...sent.keys()].sort()).toEqual([...commands.keys()].sort());
  });
});
