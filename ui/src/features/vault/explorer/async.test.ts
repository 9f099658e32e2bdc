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
  test("keeps every answer, failures included, tells its listeners, and asks again only for a forgotten id", async () => {
    const { calls, fn } = deferredCalls<string | null>();
    const loader = new ThumbnailLoader(fn);
    let told = 0;
    loader.subscribe(() => told++);
    loader.show(["a", "b", "c"]);
    expect(calls.map((c) => c.arg)).toEqual(["a", "b", "c"]);
    calls[0].resolve("data:image/jpeg;base64,AA");
    calls[1].reject("Arquivo protegido não encontrado.");
    calls[2].resolve(null);
    await tick();
    expect([loader.get("a"), loader.get("b"), loader.get("c")]).toEqual(["data:image/jpeg;base64,AA", null, null]);
    expect([told, loader.version]).toEqual([3, 3]);

    loader.show(["c", "b", "a"]);
    expect(calls).toHaveLength(3);
    loader.forget("a");
    loader.show(["c", "b", "a"]);
    expect(calls.map((c) => c.arg)).toEqual(["a", "b", "c", "a"]);
  });

  test("once stopped, the answer on the way is dropped and no one is told; shown again, that id is asked again", async () => {
    const { calls, fn } = deferredCalls<string | null>();
    const loader = new ThumbnailLoader(fn);
    let told = 0;
    loader.subscribe(() => told++);
    loader.show(["a", "b"]);
    loader.stop();
    calls[0].resolve("old");
    await tick();
    expect([loader.get("a"), told]).toEqual([undefined, 0]);
    loader.show(["a", "c"]);
    calls[2].resolve("new");
    calls[3].resolve("c!");
    await tick();
    expect(calls.map((c) => c.arg)).toEqual(["a", "b", "a", "c"]);
    expect([loader.get("a"), loader.get("b"), loader.get("c")]).toEqual(["new", undefined, "c!"]);
    expect(told).toBe(2);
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
