import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "../../../../components/useAlive";
import type { DragDropEvent } from "../../../../lib/host";
import { dropTargetAt } from "../dropTarget";
import type { FolderId, VisibleItem } from "../model";
import { closing } from "../overlay";
import { useExplorer, useExplorerModal } from "../state/explorerContext";

const dragThreshold = 6;

export interface DragState {
  keys: string[];
  x: number;
  y: number;
  over: FolderId | undefined;
  label: string;
}

interface ItemDrag {
  items: VisibleItem[];
  move(keys: readonly string[], target: FolderId): Promise<void>;
  startBatch(paths: string[], target: FolderId): void;
}

// Items dragged onto a folder inside the window, and files dragged in from the
// desktop. `over` is the folder under the pointer that would take them;
// undefined where nothing would.
export function useItemDrag(deps: ItemDrag) {
  const [drag, setDrag] = useState<DragState | null>(null);
  const [outside, setOutside] = useState<{ over: FolderId | undefined } | null>(null);
  const { host, t, store } = useExplorer();
  const modal = useExplorerModal();
  const latest = useLatest({ ...deps, t, modal, drag });

  const pending = useRef<{ key: string; x: number; y: number; started: boolean } | null>(null);
  const swallowClick = useRef(false);

  // A press on an item may become a drag once the pointer has moved far enough.
  const press = useCallback((key: string, x: number, y: number) => {
    pending.current = { key, x, y, started: false };
  }, []);

  // The click a drag's release produces belongs to the drag.
  const takeClick = useCallback(() => {
    const swallow = swallowClick.current;
    swallowClick.current = false;
    return swallow;
  }, []);

  useEffect(() => {
    return host.onDragDrop((event: DragDropEvent) => {
      if (latest.current.modal) {
        setOutside(null);
        return;
      }
      const ratio = window.devicePixelRatio || 1;
      const over = dropTargetAt(event.position.x / ratio, event.position.y / ratio);
      if (event.type === "enter" || event.type === "over") setOutside({ over });
      else if (event.type === "leave") setOutside(null);
      else {
        setOutside(null);
        latest.current.startBatch(event.paths ?? [], over === undefined ? store.get().current : over);
      }
    });
  }, [host, latest, store]);

  useEffect(() => {
    const dragTarget = (x: number, y: number, keys: readonly string[]): FolderId | undefined => {
      const over = dropTargetAt(x, y);
      if (over === undefined || over === store.get().current) return undefined;
      if (over !== null && keys.includes(`d:${over}`)) return undefined;
      return over;
    };
    const onMove = (e: PointerEvent) => {
      const press = pending.current;
      if (!press) return;
      if (!press.started) {
        if (Math.hypot(e.clientX - press.x, e.clientY - press.y) < dragThreshold) return;
        press.started = true;
        const { items, t } = latest.current;
        const { selection } = store.get();
        const keys = selection.includes(press.key) ? [...selection] : [press.key];
        if (!selection.includes(press.key)) store.setSelection([press.key]);
        const item = items.find((i) => i.key === press.key);
        const name = item ? (item.kind === "folder" ? item.folder.name : item.file.name) : null;
        const label = keys.length === 1 ? (name ?? t.items(1)) : t.items(keys.length);
        store.setOverlay(closing("menu"));
        setDrag({ keys, x: e.clientX, y: e.clientY, over: dragTarget(e.clientX, e.clientY, keys), label });
        return;
      }
      setDrag((d) => d && { ...d, x: e.clientX, y: e.clientY, over: dragTarget(e.clientX, e.clientY, d.keys) });
    };
    const onUp = () => {
      const press = pending.current;
      pending.current = null;
      if (!press?.started) return;
      // If the release produces no click, nothing is left to swallow.
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      const d = latest.current.drag;
      setDrag(null);
      if (d && d.over !== undefined) void latest.current.move(d.keys, d.over);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  }, [latest, store]);

  const dropOver: FolderId | undefined = drag ? drag.over : outside ? outside.over : undefined;
  return { drag, outside, dropOver, press, takeClick };
}
