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

export function useItemWindow(area: RefObject<HTMLDivElement | null>, view: "list" | "grid", count: number, columns: number, pitch: number) {
  const list = view === "list";
  const virtualizer = useVirtualizer<HTMLDivElement, Element>({
    count: list ? count : Math.ceil(count / Math.max(1, columns)),
    getScrollElement: () => area.current,
    estimateSize: () => (list ? rowHeight : pitch),
    // The list's rows start under its header; the grid's under its padding.
    scrollMargin: list ? listHeaderHeight : 0,
    paddingStart: list ? 0 : gridPadding,
    overscan: list ? 8 : 2,
    initialRect: fallbackRect,
    observeElementRect: observeAreaRect,
    // Rows appear in the frame of the scroll that reveals them, without forcing
    // React to render synchronously inside the scroll event.
    useFlushSync: false,
  });
  // Every row has the same size; a new size (another view, a wider window) is
  // taken in at once rather than row by row.
  useEffect(() => virtualizer.measure(), [virtualizer, list, pitch]);
  return virtualizer;
}
