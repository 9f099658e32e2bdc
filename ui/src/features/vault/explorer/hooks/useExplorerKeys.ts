import { useLayoutEffect } from "react";
import { useLatest } from "../../../../components/useAlive";
import { isFromTextField } from "../../../../lib/keys/keys";
import { keyAction, type KeyAction } from "../keymap";
import type { VisibleItem } from "../model";
import { closing } from "../overlay";
import { useExplorer, useExplorerModal } from "../state/explorerContext";

interface ExplorerKeys {
  items: VisibleItem[];
  // Runs what a key asks for; `one` is the selected item when exactly one is.
  perform(action: KeyAction, one: VisibleItem | null): void;
}

export function singleSelected(selection: readonly string[], items: readonly VisibleItem[]): VisibleItem | null {
  if (selection.length !== 1) return null;
  return items.find((i) => i.key === selection[0]) ?? null;
}

// The vault screen's keyboard, on the window: the map in keymap.ts decides.
export function useExplorerKeys(keys: ExplorerKeys) {
  const { store } = useExplorer();
  // Something is open over the screen: the keys are its own.
  const modal = useExplorerModal();
  const latest = useLatest({ ...keys, modal });
  // Attached during the commit, so no key pressed as the screen appears is lost.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { modal, items, perform } = latest.current;
      if (modal || isFromTextField(e)) return;
      const { selection, busyFile } = store.get();
      const one = singleSelected(selection, items);
      const action = keyAction(
        { key: e.key, ctrl: e.ctrlKey || e.metaKey, alt: e.altKey, shift: e.shiftKey },
        { single: one ? one.kind : null, selectionSize: selection.length, busyFile: busyFile !== null, visibleCount: items.length },
      );
      if (!action) return;
      if (e.key !== "Escape") e.preventDefault();
      store.setOverlay(closing("menu"));
      perform(action, one);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [latest, store]);
}
