// @vitest-environment node
import { HideQueue, type InspectedBatch } from "./hideQueue";
import { ThumbnailLoader } from "./thumbnails";

// A backend call the test answers by hand.
function deferredCalls<T>() {
  const calls: { arg: string; resolve: (v: T) => void; reject: (e: unknown) => void }[] = [];
  const fn = (arg: string) => new Promise<T>((resolve, reject) => calls.push({ arg, resolve, reject }));
  return { calls, fn };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("thumbnail loader", () => {
  test("asks one id at a time in order, and never asks again for a cached one, failures included", async () => {
    const { calls, fn } = deferredCalls<string | null>();
    const loader = new ThumbnailLoader(fn, () => {});
    const run = loader.load(["a", "b", "c"]);
    await tick();
    expect(calls.map((c) => c.arg)).toEqual(["a"]);
    calls[0].resolve("data:image/jpeg;base64,AA");
    await tick();
    expect(calls.map((c) => c.arg)).toEqual(["a", "b"]);
    calls[1].reject("Arquivo protegido não encontrado.");
    await tick();
    calls[2].resolve(null);
    await run;
    expect([loader.get("a"), loader.get("b"), loader.get("c")]).toEqual(["data:image/jpeg;base64,AA", null, null]);

    await loader.load(["c", "b", "a"]);
    expect(calls).toHaveLength(3);
    loader.forget("a");
    void loader.load(["a"]);
    await tick();
    expect(calls.map((c) => c.arg)).toEqual(["a", "b", "c", "a"]);
  });

  test("a new run abandons the old one: its answer on the way is dropped and that id is asked again", async () => {
    const { calls, fn } = deferredCalls<string | null>();
    let changes = 0;
    const loader = new ThumbnailLoader(fn, () => changes++);
    const first = loader.load(["a", "b"]);
    await tick();
    const second = loader.load(["a", "c"]);
    await tick();
    // The new run starts at once; the old request is still outstanding.
    expect(calls.map((c) => c.arg)).toEqual(["a", "a"]);
    calls[0].resolve("old");
    await first;
    expect(loader.get("a")).toBeUndefined();
    calls[1].resolve("new");
    await tick();
    calls[2].resolve("c!");
    await second;
    expect(calls.map((c) => c.arg)).toEqual(["a", "a", "c"]);
    expect([loader.get("a"), loader.get("b"), loader.get("c")]).toEqual(["new", undefined, "c!"]);
    expect(changes).toBe(2);
  });
});

describe("hide queue", () => {
  function setup() {
    const { calls, fn } = deferredCalls<unknown>();
    const results: InspectedBatch[] = [];
    let dialogOpen = false;
    const queue = new HideQueue(
      fn,
      (e) => `mapped ${String(e)}`,
      () => !dialogOpen,
      (b) => {
        results.push(b);
        if (b.items.length) dialogOpen = true;
      },
    );
    const closeDialog = () => {
      dialogOpen = false;
      void queue.pump();
    };
    return { calls, results, queue, closeDialog };
  }

  test("inspects every path in order and keeps only the last refusal", async () => {
    const { calls, results, queue } = setup();
    queue.submit({ paths: ["/a", "/dir", "/b", "/dir2"], target: "f1" });
    await tick();
    calls[0].resolve({ name: "a", size: 1 });
    await tick();
    calls[1].reject("first");
    await tick();
    calls[2].resolve({ name: "b" });
    await tick();
    calls[3].reject("second");
    await tick();
    expect(calls.map((c) => c.arg)).toEqual(["/a", "/dir", "/b", "/dir2"]);
    expect(results).toEqual([
      { items: [{ path: "/a", name: "a" }, { path: "/b", name: "b" }], target: "f1", refusal: "mapped second" },
    ]);
  });

  test("a batch arriving during an inspection waits for the dialog to close, and is not lost", async () => {
    const { calls, results, queue, closeDialog } = setup();
    queue.submit({ paths: ["/a"], target: null });
    await tick();
    queue.submit({ paths: ["/b", "/c"], target: "x" });
    await tick();
    expect(calls).toHaveLength(1);
    calls[0].resolve({ name: "a" });
    await tick();
    expect(results).toHaveLength(1);
    // The first dialog is open: nothing of the second batch is asked yet.
    expect(calls).toHaveLength(1);
    closeDialog();
    await tick();
    calls[1].resolve({ name: "b" });
    await tick();
    calls[2].resolve({ name: "c" });
    await tick();
    expect(results[1]).toEqual({ items: [{ path: "/b", name: "b" }, { path: "/c", name: "c" }], target: "x", refusal: null });
  });

  test("a batch with every path refused opens nothing and lets the next one through", async () => {
    const { calls, results, queue } = setup();
    queue.submit({ paths: ["/dir"], target: null });
    queue.submit({ paths: ["/a"], target: null });
    queue.submit({ paths: [], target: null });
    await tick();
    calls[0].reject("folder");
    await tick();
    calls[1].resolve({ name: "a" });
    await tick();
    expect(results.map((r) => [r.items.length, r.refusal])).toEqual([
      [0, "mapped folder"],
      [1, null],
    ]);
    expect(calls).toHaveLength(2);
  });
});
