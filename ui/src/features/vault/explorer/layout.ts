// Geometry of the item area. Only the rows and tiles near the viewport exist in
// the page: a folder can hold thousands of items, and creating (and restyling on
// every selection change) a box per item made the window sluggish. Every row and
// tile has a fixed size, so where each one sits follows from its position.

export const listHeaderHeight = 42; // sticky header and the gap under it
export const rowHeight = 44;
export const listPaddingBottom = 16;
export const gridPadding = 16;
export const gridGap = 8;
export const tileMinWidth = 150;
// Everything in a tile except its square media box (padding, two-line name, meta).
export const tileExtraHeight = 84;

// jsdom and a first render before layout report no size; assume a tall window then.
export const fallbackHeight = 1000;
export const fallbackWidth = 1200;

export interface Viewport {
  top: number;
  height: number;
  width: number;
}

export interface GridGeometry {
  columns: number;
  tileWidth: number;
  tileHeight: number;
  pitch: number; // from one tile row to the next
  totalHeight: number;
}

export function gridGeometry(count: number, v: Viewport): GridGeometry {
  const inner = Math.max(tileMinWidth, (v.width || fallbackWidth) - 2 * gridPadding);
  const columns = Math.max(1, Math.floor((inner + gridGap) / (tileMinWidth + gridGap)));
  const tileWidth = (inner - gridGap * (columns - 1)) / columns;
  const tileHeight = Math.round(tileWidth - 20 + tileExtraHeight);
  const pitch = tileHeight + gridGap;
  const rows = Math.ceil(count / columns);
  const totalHeight = rows === 0 ? 0 : 2 * gridPadding + rows * pitch - gridGap;
  return { columns, tileWidth, tileHeight, pitch, totalHeight };
}

// The scroll position that brings [itemTop, itemTop + itemHeight) into view with
// the least movement; `coveredTop` is how much of the viewport's top is hidden
// (the sticky header).
export function scrollToShow(v: Viewport, itemTop: number, itemHeight: number, coveredTop = 0): number {
  const height = v.height || fallbackHeight;
  if (itemTop - coveredTop < v.top) return Math.max(0, itemTop - coveredTop);
  if (itemTop + itemHeight > v.top + height) return itemTop + itemHeight - height;
  return v.top;
}
