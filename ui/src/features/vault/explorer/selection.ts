// The selection is a list of item keys in the order they were added; the last one
// is the anchor that the arrow keys move from.

export type NavKey = "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight" | "Home" | "End";

export const navKeys: readonly string[] = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End"];

export function anchorIndex(visible: readonly string[], selection: readonly string[]): number {
  if (selection.length === 0) return -1;
  return visible.indexOf(selection[selection.length - 1]);
}

// `columns` is the row length as laid out: 1 in the list, the grid's column count.
export function moveSelection(
  visible: readonly string[],
  selection: readonly string[],
  key: NavKey,
  extend: boolean,
  view: "list" | "grid",
  columns: number,
): string[] {
  if (visible.length === 0) return [...selection];
  const step = view === "grid" ? Math.max(1, columns) : 1;
  const anchor = anchorIndex(visible, selection);
  let target: number;
  if (key === "Home") target = 0;
  else if (key === "End") target = visible.length - 1;
  else if (anchor < 0) target = 0;
  else {
    const move = {
      ArrowUp: -step,
      ArrowDown: step,
      ArrowLeft: view === "grid" ? -1 : 0,
      ArrowRight: view === "grid" ? 1 : 0,
    }[key];
    target = Math.min(visible.length - 1, Math.max(0, anchor + move));
  }
  const picked = visible[target];
  return extend ? [...selection.filter((k) => k !== picked), picked] : [picked];
}

export function toggleKey(selection: readonly string[], key: string): string[] {
  return selection.includes(key) ? selection.filter((k) => k !== key) : [...selection, key];
}
