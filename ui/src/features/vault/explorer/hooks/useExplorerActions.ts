import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";
import type { View } from "../components/Toolbar";
import { isImage } from "../fileTypes";
import type { KeyAction } from "../keymap";
import { gridPadding, listHeaderHeight, rowHeight, scrollToShow, type GridGeometry, type Viewport } from "../layout";
import type { FolderId, VisibleItem } from "../model";
import { closing } from "../overlay";
import { moveSelection } from "../selection";
import { useExplorer } from "../state/explorerContext";
import { storeView } from "../viewChoice";
import { useExplorerKeys } from "./useExplorerKeys";
import type { useHideFlow } from "./useHideFlow";
import type { useItemCommands } from "./useItemCommands";
import type { useSearch } from "./useSearch";

export type ItemCommands = ReturnType<typeof useItemCommands>;
export type HideFlow = ReturnType<typeof useHideFlow>;

interface ActionsOf {
  // What the item area shows now: the folder's items or the search hits.
  items: VisibleItem[];
  search: ReturnType<typeof useSearch>;
  area: RefObject<HTMLDivElement | null>;
  viewport: Viewport;
  grid: GridGeometry;
  commands: ItemCommands;
  hide: HideFlow;
  onLock(): void;
  onSettings(tab: "general" | "shortcuts"): void;
}

// Going somewhere, opening what was chosen, and what each key asks for.
export function useExplorerActions({ items, search, area, viewport, grid, commands, hide, onLock, onSettings }: ActionsOf) {
  const { store, folders, refresh } = useExplorer();
  const { setSelection, setOverlay } = store;
  const { openDefault, restore, newFolder, rename, deleteFolder, openMoveDialog } = commands;

  const closeMenu = useCallback(() => setOverlay(closing("menu")), [setOverlay]);

  const setView = useCallback(
    (next: View) => {
      store.update({ view: next });
      storeView(next);
    },
    [store],
  );

  const openLocation = useCallback(
    (id: FolderId) => {
      store.update({ current: id, selection: [] });
      closeMenu();
    },
    [store, closeMenu],
  );

  const goUp = useCallback(() => {
    const { current } = store.get();
    if (current !== null) openLocation(folders.get(current)?.parent ?? null);
  }, [store, folders, openLocation]);

  // A search hit opens the folder it lies in, with the hit selected and in view.
  const reveal = useRef<string | null>(null);
  const { hits, setQuery } = search;
  const openHit = useCallback(
    (item: VisibleItem) => {
      openLocation(item.kind === "folder" ? item.folder.parent : item.file.folder);
      setQuery("");
      setSelection([item.key]);
      reveal.current = item.key;
    },
    [openLocation, setQuery, setSelection],
  );

  const activate = useCallback(
    (item: VisibleItem) => {
      if (hits) openHit(item);
      else if (item.kind === "folder") openLocation(item.folder.id);
      else if (isImage(item.file.name)) setOverlay({ kind: "viewer", id: item.file.id });
      else void openDefault(item.file);
    },
    [hits, openHit, openLocation, openDefault, setOverlay],
  );

  // The item may not exist in the page yet: its place follows from its position.
  const scrollToIndex = (index: number) => {
    const el = area.current;
    if (!el || index < 0) return;
    const v = { ...viewport, top: el.scrollTop };
    el.scrollTop =
      store.get().view === "list"
        ? scrollToShow(v, listHeaderHeight + index * rowHeight, rowHeight, listHeaderHeight)
        : scrollToShow(v, gridPadding + Math.floor(index / grid.columns) * grid.pitch, grid.tileHeight);
  };

  useLayoutEffect(() => {
    if (reveal.current === null || hits) return;
    const key = reveal.current;
    reveal.current = null;
    scrollToIndex(items.findIndex((i) => i.key === key));
  });

  const perform = (action: KeyAction, one: VisibleItem | null) => {
    const { view, selection } = store.get();
    switch (action.type) {
      case "settings":
        return onSettings(action.tab);
      case "lock":
        return onLock();
      case "pick":
        return void hide.pickFiles();
      case "newFolder":
        return newFolder();
      case "selectAll":
        return setSelection(items.map((i) => i.key));
      case "move":
        return openMoveDialog(selection);
      case "restore":
        return one?.kind === "file" && void restore(one.file);
      case "view":
        return setView(action.view);
      case "openDefault":
        return one?.kind === "file" && void openDefault(one.file);
      case "refresh":
        return void refresh().catch(() => {});
      case "deleteFolder":
        return one?.kind === "folder" && void deleteFolder(one.folder.id);
      case "up":
        return goUp();
      case "clear":
        return setSelection([]);
      case "activate":
        return one && activate(one);
      case "rename":
        return one?.kind === "folder" && rename(one.folder.id);
      case "search":
        return search.focus();
      case "nav": {
        const keys = items.map((i) => i.key);
        const next = moveSelection(keys, selection, action.key, action.extend, view, grid.columns);
        setSelection(next);
        scrollToIndex(keys.indexOf(next[next.length - 1]));
        return;
      }
      case "none":
        return;
    }
  };
  useExplorerKeys({ items, perform });

  return { closeMenu, setView, openLocation, goUp, openHit, activate };
}
