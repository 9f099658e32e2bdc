// @vitest-environment node
import { ThumbnailQueue, type ThumbnailAnswer } from "./thumbnailQueue";

// A thumbnail backend the test answers by hand, and a cache like the screen's.
function setup(limit = 2) {
  const calls: { id: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const cache = new Map<string, ThumbnailAnswer>();
  const queue = new ThumbnailQueue(
    (id) => new Promise((resolve, reject) => calls.push({ id, resolve, reject })),
    (id) => cache.has(id),
    (id, answer) => cache.set(id, answer),
    limit,
  );
  const asked = () => calls.map((c) => c.id);
  const answer = async (id: string, value: unknown, fail = false) => {
    const call = calls.find((c) => c.id === id)!;
    if (fail) call.reject(value);
    else call.resolve(value);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { queue, cache, asked, answer };
}

describe("thumbnail queue", () => {
  test("asks for what is in view in display order, never more than the limit at once", async () => {
    const { queue, cache, asked, answer } = setup(2);
    queue.want(["a", "b", "c", "d"]);
    expect(asked()).toEqual(["a", "b"]);
    expect(queue.active).toBe(2);
    await answer("b", "data:b");
    expect(asked()).toEqual(["a", "b", "c"]);
    await answer("a", "", true);
    await answer("c", null);
    expect(asked()).toEqual(["a", "b", "c", "d"]);
    await answer("d", "");
    expect([...cache]).toEqual([
      ["b", "data:b"],
      ["a", null],
      ["c", null],
      ["d", null],
    ]);
    expect(queue.active).toBe(0);
  });

  test("what scrolls away before its turn is never asked; what was asked finishes and is kept", async () => {
    const { queue, cache, asked, answer } = setup(1);
    queue.want(["a", "b", "c"]);
    queue.want(["x", "y"]);
    expect(asked()).toEqual(["a"]);
    await answer("a", "data:a");
    expect(cache.get("a")).toBe("data:a");
    await answer("x", "data:x");
    await answer("y", "data:y");
    expect(asked()).toEqual(["a", "x", "y"]);
  });

  test("an id answered or on its way is not asked again when it comes back into view", async () => {
    const { queue, asked, answer } = setup(2);
    queue.want(["a", "b"]);
    queue.want(["b", "a", "c"]);
    expect(asked()).toEqual(["a", "b"]);
    await answer("a", "data:a");
    expect(asked()).toEqual(["a", "b", "c"]);
    queue.want(["a"]);
    await answer("b", "data:b");
    expect(asked()).toEqual(["a", "b", "c"]);
  });

  test("after stop nothing more is asked and no answer on the way lands; a later want starts afresh", async () => {
    const { queue, cache, asked, answer } = setup(1);
    queue.want(["a", "b"]);
    queue.stop();
    await answer("a", "data:a");
    expect(asked()).toEqual(["a"]);
    expect(cache.size).toBe(0);
    queue.want(["c"]);
    expect(asked()).toEqual(["a", "c"]);
  });
});
