import { observeElementRect, useVirtualizer, type Rect, type Virtualizer } from "@tanstack/react-virtual";
import { useEffect, type RefObject } from "react";
import { fallbackHeight, fallbackWidth, gridPadding, listHeaderHeight, rowHeight } from "../layout";

// Which rows of the list, or rows of tiles of the grid, are in view (plus a
// margin): only those exist in the page. A folder can hold a hundred thousand
// items; a box per item would take seconds and hundreds of megabytes.

const fallbackRect: Rect = { width: fallbackWidth, height: fallbackHeight };

// Before layout, and where there is none (jsdom), the item area reports no size;
// it is then taken to be a tall window, the same assumption the grid's geometry
// makes, so the first frame already holds the rows the user will see.
function observeAreaRect(instance: Virtualizer<HTMLDivElement, Element>, cb: (rect: Rect) => void) {
  return observeElementRect(instance, (rect) => cb(rect.width > 0 && rect.height > 0 ? rect : fallbackRect));
}

// How many items the view draws: the most its window can hold at this height
// (the rows in view, one cut at each edge, and the margins), or all of them.
// Scrolling changes which items are drawn, never how many, and the view keeps
// an item's box by its place modulo that count: a row that comes into view
// takes the box of the row leaving it, and a jump that replaces the whole
// window hands every box to a new item. (With more boxes than items drawn, the
// newcomers would take boxes no drawn item holds, which React makes anew while
// it throws the old ones away: most of the work and garbage of a scroll.)
function windowSize(windowHeight: number, pitch: number, overscan: number, perRow: number, wanted: number): number {
  return Math.max(wanted, (Math.ceil(windowHeight / pitch) + 1 + 2 * overscan) * perRow);
}

// The items to draw, [first, end), always `size` of them unless the folder
// holds fewer: the virtualizer's window, widened below it or, at the end of
// the list, above it.
export interface DrawnItems {
  first: number;
  end: number;
  size: number;
}

// The drawn items' boxes, given in the items' order from `first`, put in the
// order of their boxes: the item at `first + i` goes to place `(first + i) % size`.
export function inBoxOrder<T>(boxes: T[], first: number, size: number): T[] {
  const ordered = new Array<T>(boxes.length);
  for (let i = 0; i < boxes.length; i++) ordered[(first + i) % size] = boxes[i];
  return ordered;
}

export function useItemWindow(area: RefObject<HTMLDivElement | null>, view: "list" | "grid", count: number, columns: number, pitch: number) {
  const list = view === "list";
  const perRow = list ? 1 : Math.max(1, columns);
  const rowPitch = list ? rowHeight : pitch;
  const virtualizer = useVirtualizer<HTMLDivElement, Element>({
    count: Math.ceil(count / perRow),
    getScrollElement: () => area.current,
    estimateSize: () => rowPitch,
    // The list's rows start under its header; the grid's under its padding.
    scrollMargin: list ? listHeaderHeight : 0,
    paddingStart: list ? 0 : gridPadding,
    // A wheel's notch of rows beyond each edge of the list; every row drawn is
    // drawn again at each frame of a fast scroll, so more would only slow it.
    overscan: list ? 3 : 2,
    initialRect: fallbackRect,
    observeElementRect: observeAreaRect,
    // Rows appear in the frame of the scroll that reveals them, without forcing
    // React to render synchronously inside the scroll event.
    useFlushSync: false,
  });
  // Every row has the same size; a new size (another view, a wider window) is
  // taken in at once rather than row by row.
  useEffect(() => virtualizer.measure(), [virtualizer, list, pitch]);

  const rows = virtualizer.getVirtualItems();
  const wantedFirst = rows.length === 0 ? 0 : rows[0].index * perRow;
  const wantedEnd = rows.length === 0 ? 0 : Math.min(count, (rows[rows.length - 1].index + 1) * perRow);
  const size = windowSize(virtualizer.scrollRect?.height || fallbackHeight, rowPitch, virtualizer.options.overscan, perRow, wantedEnd - wantedFirst);
  const first = Math.max(0, Math.min(wantedFirst, count - size));
  const drawn: DrawnItems = { first, end: Math.min(count, first + size), size };
  return { virtualizer, drawn };
}
