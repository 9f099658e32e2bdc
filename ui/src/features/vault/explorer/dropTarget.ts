import type { FolderId } from "./model";

// Rows, tiles and crumbs that accept a drop carry `data-drop` with their folder id;
// the Home crumb carries this instead of an id.
export const homeDropId = "__root__";

// The folder under a window point: an id, null for Home, undefined for no target.
export function dropTargetAt(x: number, y: number, doc: Document = document): FolderId | undefined {
  const element = doc.elementFromPoint(x, y);
  const holder = element?.closest("[data-drop]");
  if (!holder) return undefined;
  const id = holder.getAttribute("data-drop")!;
  return id === homeDropId ? null : id;
}
