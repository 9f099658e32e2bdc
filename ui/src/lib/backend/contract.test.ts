// @vitest-environment node
import { readFileSync } from "node:fs";
import type { MarrowvaleHost } from "../host";
import { backend, openSupport } from "./backend";

// The command table as the C++ compiler sees it: each command's name and its
// argument names, in order. The table names each argument by its constant in
// command_arguments.h, which gives the name the page sends.
function backendCommands(): Map<string, string[]> {
  const read = (file: string) => readFileSync(new URL(`../../../../src/app/${file}`, import.meta.url), "utf8");
  const argNames = new Map<string, string>();
  for (const [, constant, name] of read("command_arguments.h").matchAll(/ArgSpec (\w+)\{"(\w+)"/g)) {
    argNames.set(constant, name);
  }
  const source = read("command_table.cpp");
  const table = source.slice(source.indexOf("kCommands{{"), source.indexOf("}};"));
  const commands = new Map<string, string[]>();
  for (const [, name, args] of table.matchAll(/\{"(\w+)",\s*takes\(([^)]*)\),/g)) {
    commands.set(
      name,
      [...args.matchAll(/arg::(\w+)/g)].map(([, constant]) => argNames.get(constant) ?? `unknown ${constant}`),
    );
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
    chooseFolder: async () => null,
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
    expect(backendCommands().size).toBe(30);
  });

  test("every command the page sends exists, with exactly its arguments in order, and every command is sent", async () => {
    const commands = backendCommands();
    const sent = await pageCalls();
    for (const [cmd, args] of sent) expect(args, cmd).toEqual(commands.get(cmd));
    expect([...sent.keys()].sort()).toEqual([...commands.keys()].sort());
  });
});
