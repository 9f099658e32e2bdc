import { useRef, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { FileView, VisibleItem } from "../model";
import { closing } from "../overlay";
import { toggleKey } from "../selection";
import { useExplorer } from "../state/explorerContext";

interface AreaPointer {
  items: VisibleItem[];
  activate(item: VisibleItem): void;
  restore(file: FileView): Promise<void>;
  // A press that may become a drag, and the click a drag's release produces.
  press(key: string, x: number, y: number): void;
  takeClick(): boolean;
}

// Clicks, double clicks and the context menu of the item area, handled in one
// place for every row and tile (each carries its key in `data-key`).
export function useAreaPointer({ items, activate, restore, press, takeClick }: AreaPointer) {
  const { store } = useExplorer();
  const { setSelection, setOverlay } = store;
  const lastPressButton = useRef(0);

  const itemOf = (target: EventTarget | null): VisibleItem | null => {
    const key = (target as Element | null)?.closest?.("[data-key]")?.getAttribute("data-key");
    return key ? (items.find((i) => i.key === key) ?? null) : null;
  };

  const onClick = (e: ReactMouseEvent) => {
    // WebKitGTK also sends a click (reported as the primary button) when a right
    // button is released; that click must not close the menu it just opened.
    if (e.button !== 0 || lastPressButton.current !== 0) return;
    if (takeClick()) return;
    const item = itemOf(e.target);
    const action = (e.target as Element).closest?.("[data-action]")?.getAttribute("data-action");
    setOverlay(closing("menu"));
    if (item && action) {
      if (item.kind !== "file" || store.get().busyFile !== null) return;
      if (action === "activate") activate(item);
      else if (action === "restore") void restore(item.file);
      return;
    }
    if (!item) return setSelection([]);
    if (e.ctrlKey || e.metaKey) setSelection((s) => toggleKey(s, item.key));
    else setSelection([item.key]);
  };

  const onDoubleClick = (e: ReactMouseEvent) => {
    if ((e.target as Element).closest?.("[data-action]")) return;
    const item = itemOf(e.target);
    if (item) activate(item);
  };

  const onContextMenu = (e: ReactMouseEvent) => {
    e.preventDefault();
    const item = itemOf(e.target);
    if (!item) setSelection([]);
    else if (!store.get().selection.includes(item.key)) setSelection([item.key]);
    setOverlay({ kind: "menu", x: e.clientX, y: e.clientY, key: item?.key ?? null });
  };

  const onPointerDown = (e: ReactPointerEvent) => {
    lastPressButton.current = e.button;
    if (e.button !== 0 || (e.target as Element).closest?.("button")) return;
    const item = itemOf(e.target);
    if (item) press(item.key, e.clientX, e.clientY);
  };

  return { onClick, onDoubleClick, onContextMenu, onPointerDown };
}
