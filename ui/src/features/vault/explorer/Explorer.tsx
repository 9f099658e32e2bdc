import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { Messages } from "../../../lib/i18n/messages";
import { EmptyState, ItemView } from "./components/ItemView";
import { Toolbar, type View } from "./components/Toolbar";
import { readView, storeView } from "./viewChoice";
import { ContextMenu } from "./dialogs/ContextMenu";
import { FolderNameDialog } from "./dialogs/FolderNameDialog";
import { HideDialog } from "./dialogs/HideDialog";
import { ImageViewer } from "./dialogs/ImageViewer";
import { MoveDialog } from "./dialogs/MoveDialog";
import { isImage } from "./fileTypes";
import { moveTreeRows } from "./folderTree";
import { localeFormat } from "./format";
import { useExplorerKeys } from "./hooks/useExplorerKeys";
import { useHideFlow } from "./hooks/useHideFlow";
import { useItemDrag } from "./hooks/useItemDrag";
import { useItemCommands } from "./hooks/useItemCommands";
import { useListing, useThumbnails } from "./hooks/useListing";
import { useSearch } from "./hooks/useSearch";
import type { KeyAction } from "./keymap";
import { gridGeometry, gridPadding, listHeaderHeight, rowHeight, scrollToShow, type Viewport } from "./layout";
import { menuEntries } from "./menuEntries";
import { breadcrumb, folderMap, targetName, type FolderId, type VisibleItem } from "./model";
import { initialSort, itemsIn, nextSort, sortedListing, type Sort } from "./order";
import { closing, isModal, noOverlay, type Overlay } from "./overlay";
import type { ExplorerBackend, ExplorerHost, Toaster } from "./ports";
import { moveSelection, toggleKey } from "./selection";
import "./explorer.css";

export { listingDrawnMark, listingMark } from "./hooks/useListing";
export { searchDrawnMark } from "./hooks/useSearch";

export interface ExplorerProps {
  t: Messages;
  locale: string;
  backend: ExplorerBackend;
  host: ExplorerHost;
  toast: Toaster;
  apple: boolean;
  // The shell has something open over the screen (the preferences).
  shellModal: boolean;
  onLock(): void;
  onSettings(tab: "general" | "shortcuts"): void;
  // The first listing failed: the vault is not really open.
  onListingLost(): void;
}

export function Explorer({ t, locale, backend, host, toast, apple, shellModal, onLock, onSettings, onListingLost }: ExplorerProps) {
  const fmt = localeFormat(locale);
  const { listing, loaded, refresh } = useListing(backend, onListingLost);
  const [current, setCurrent] = useState<FolderId>(null);
  const [view, setViewState] = useState<View>(readView);
  const [sort, setSort] = useState<Sort>(initialSort);
  const [selection, setSelection] = useState<string[]>([]);
  const [overlay, setOverlay] = useState<Overlay>(noOverlay);

  const areaRef = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 0, width: 0 });
  // The size only: the item view follows the scrolling itself, and the keyboard
  // reads the scroll position when it needs it.
  const measure = useCallback(() => {
    const el = areaRef.current;
    if (el) setViewport({ top: 0, height: el.clientHeight, width: el.clientWidth });
  }, []);
  useLayoutEffect(() => {
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(areaRef.current!);
    return () => observer.disconnect();
  }, [measure]);

  const folders = useMemo(() => folderMap(listing), [listing]);
  const sorted = useMemo(() => sortedListing(listing, sort, t, fmt.nameCollator), [listing, sort, t, fmt]);
  const search = useSearch(sorted);
  const inFolder = useMemo(() => itemsIn(sorted, current), [sorted, current]);
  const items = search.hits ?? inFolder;
  const selected = useMemo(() => new Set(selection), [selection]);
  // The viewer's pictures, gathered only while it is open: a pass over every item
  // of a large folder is not free.
  const viewing = overlay.kind === "viewer";
  const images = useMemo(() => (viewing ? items.flatMap((i) => (i.kind === "file" && isImage(i.file.name) ? [i.file] : [])) : []), [items, viewing]);
  const thumbs = useThumbnails(backend);
  const grid = gridGeometry(items.length, viewport);
  const modal = shellModal || isModal(overlay);

  // A folder that disappeared from the listing cannot stay open.
  useEffect(() => {
    if (current !== null && !folders.has(current)) setCurrent(null);
  }, [folders, current]);

  const closeMenu = useCallback(() => setOverlay(closing("menu")), []);

  const { startBatch, pickFiles, runHide, stopHide } = useHideFlow({ backend, host, toast, t, folders, current, modal, overlay, setOverlay, refresh });

  const setView = useCallback((next: View) => {
    setViewState(next);
    storeView(next);
  }, []);

  const openLocation = useCallback((id: FolderId) => {
    setCurrent(id);
    setSelection([]);
    closeMenu();
  }, [closeMenu]);

  const goUp = useCallback(() => {
    if (current !== null) openLocation(folders.get(current)?.parent ?? null);
  }, [current, folders, openLocation]);

  const { busyFile, openDefault, restore, newFolder, rename, submitName, deleteFolder, move, openMoveDialog } = useItemCommands({
    backend,
    host,
    toast,
    t,
    listing,
    folders,
    current,
    thumbs,
    sizeText: fmt.formatSize,
    overlay,
    setOverlay,
    setSelection,
    refresh,
  });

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
    [openLocation, setQuery],
  );

  const activate = useCallback(
    (item: VisibleItem) => {
      if (hits) openHit(item);
      else if (item.kind === "folder") openLocation(item.folder.id);
      else if (isImage(item.file.name)) setOverlay({ kind: "viewer", id: item.file.id });
      else void openDefault(item.file);
    },
    [hits, openHit, openLocation, openDefault],
  );

  const { drag, outside, dropOver, press, takeClick } = useItemDrag({ host, t, items, selection, current, modal, setSelection, closeMenu, move, startBatch });

  // ---- keyboard ----

  // The item may not exist in the page yet: its place follows from its position.
  const scrollToIndex = (index: number) => {
    const el = areaRef.current;
    if (!el || index < 0) return;
    const v = { ...viewport, top: el.scrollTop };
    el.scrollTop =
      view === "list"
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
    switch (action.type) {
      case "settings":
        return onSettings(action.tab);
      case "lock":
        return onLock();
      case "pick":
        return void pickFiles();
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
  useExplorerKeys({ modal, selection, items, busyFile: busyFile !== null, perform, closeMenu });

  // ---- pointer: clicks and the menu ----

  const lastPressButton = useRef(0);

  const itemOf = (target: EventTarget | null): VisibleItem | null => {
    const key = (target as Element | null)?.closest?.("[data-key]")?.getAttribute("data-key");
    return key ? (items.find((i) => i.key === key) ?? null) : null;
  };

  const onAreaClick = (e: ReactMouseEvent) => {
    // WebKitGTK also sends a click (reported as the primary button) when a right
    // button is released; that click must not close the menu it just opened.
    if (e.button !== 0 || lastPressButton.current !== 0) return;
    if (takeClick()) return;
    const item = itemOf(e.target);
    const action = (e.target as Element).closest?.("[data-action]")?.getAttribute("data-action");
    closeMenu();
    if (item && action) {
      if (item.kind !== "file" || busyFile !== null) return;
      if (action === "activate") activate(item);
      else if (action === "restore") void restore(item.file);
      return;
    }
    if (!item) return setSelection([]);
    if (e.ctrlKey || e.metaKey) setSelection((s) => toggleKey(s, item.key));
    else setSelection([item.key]);
  };

  const onAreaDoubleClick = (e: ReactMouseEvent) => {
    if ((e.target as Element).closest?.("[data-action]")) return;
    const item = itemOf(e.target);
    if (item) activate(item);
  };

  const onAreaContextMenu = (e: ReactMouseEvent) => {
    e.preventDefault();
    const item = itemOf(e.target);
    if (!item) setSelection([]);
    else if (!selected.has(item.key)) setSelection([item.key]);
    setOverlay({ kind: "menu", x: e.clientX, y: e.clientY, key: item?.key ?? null });
  };

  const onAreaPointerDown = (e: ReactPointerEvent) => {
    lastPressButton.current = e.button;
    if (e.button !== 0 || (e.target as Element).closest?.("button")) return;
    const item = itemOf(e.target);
    if (item) press(item.key, e.clientX, e.clientY);
  };

  // ---- drawing ----

  const vaultEmpty = listing.files.length === 0 && listing.folders.length === 0;
  const closeOverlay = useCallback(() => setOverlay(noOverlay), []);
  const closeViewer = useCallback(() => setOverlay(closing("viewer")), []);
  const showImage = useCallback((id: string) => setOverlay({ kind: "viewer", id }), []);
  const preview = useCallback((id: string) => backend.preview(id), [backend]);
  const addFiles = () => void pickFiles();

  return (
    <div className="explorer">
      <Toolbar
        t={t}
        apple={apple}
        path={breadcrumb(folders, current)}
        current={current}
        dropOver={dropOver}
        view={view}
        onOpen={openLocation}
        onUp={goUp}
        onNewFolder={newFolder}
        onView={setView}
        onAddFiles={addFiles}
        search={search.query}
        searchField={search.field}
        onSearch={(text) => {
          search.setQuery(text);
          setSelection([]);
        }}
        onSearchEnter={() => {
          const one = hits && (hits.find((h) => h.key === selection[selection.length - 1]) ?? hits[0]);
          if (one) openHit(one);
        }}
      />

      <div className="item-frame">
        <div
          ref={areaRef}
          className={`item-area${outside ? " outside-drag" : ""}${drag ? " dragging" : ""}`}
          onClick={onAreaClick}
          onDoubleClick={onAreaDoubleClick}
          onContextMenu={onAreaContextMenu}
          onPointerDown={onAreaPointerDown}
        >
          <ItemView
            {...{ t, fmt, view, items, grid, sort, selected, dropOver, thumbs }}
            places={hits ? folders : null}
            area={areaRef}
            busy={busyFile !== null}
            onSort={(key) => setSort((s) => nextSort(s, key))}
          />
          {loaded && items.length === 0 && (hits ? <p className="no-hits">{t.noMatches}</p> : <EmptyState t={t} vaultEmpty={vaultEmpty} onAddFiles={addFiles} />)}
        </div>
        {outside && (
          <div className="drop-banner">
            {t.dropInto} <b>{targetName(folders, outside.over === undefined ? current : outside.over, t)}</b>
          </div>
        )}
      </div>

      <div className="status-bar">
        <span>{t.items(items.length)}</span>
        {selection.length > 0 && <span>{t.selectedN(selection.length)}</span>}
        <span className="status-hint">{t.statusHint}</span>
      </div>

      {drag && (
        <div className="drag-label" style={{ left: drag.x + 14, top: drag.y + 10 }}>
          {drag.label}
          {drag.over !== undefined && ` → ${targetName(folders, drag.over, t)}`}
        </div>
      )}

      {overlay.kind === "menu" && (
        <ContextMenu
          x={overlay.x}
          y={overlay.y}
          entries={menuEntries(overlay.key, items, selection, t, apple, {
            newFolder,
            pickFiles: addFiles,
            moveDialog: openMoveDialog,
            activate,
            rename,
            deleteFolder: (id) => void deleteFolder(id),
            openDefault: (f) => void openDefault(f),
            restore: (f) => void restore(f),
          })}
          onClose={closeMenu}
        />
      )}

      {overlay.kind === "viewer" && (
        <ImageViewer
          t={t}
          images={images}
          id={overlay.id}
          sizeText={fmt.formatSize}
          preview={preview}
          onShow={showImage}
          onClose={closeViewer}
          onOpenDefault={(f) => void openDefault(f)}
          onRestore={(f) => void restore(f)}
        />
      )}

      {overlay.kind === "hide" && (
        <HideDialog
          t={t}
          sizeText={fmt.formatSize}
          state={overlay.dialog}
          onCancel={closeOverlay}
          onConfirm={() => void runHide()}
          onStop={stopHide}
          onClose={closeOverlay}
        />
      )}

      {overlay.kind === "name" && (
        <FolderNameDialog
          t={t}
          state={overlay.dialog}
          onChange={(value) => setOverlay((o) => (o.kind === "name" ? { ...o, dialog: { ...o.dialog, value, error: "" } } : o))}
          onCancel={closeOverlay}
          onSubmit={() => void submitName()}
        />
      )}

      {overlay.kind === "move" && (
        <MoveDialog
          t={t}
          count={overlay.files.length + overlay.folders.length}
          rows={moveTreeRows(listing, overlay.folders, t.home, fmt.nameCollator)}
          target={overlay.target}
          onChoose={(target) => setOverlay((o) => (o.kind === "move" ? { ...o, target } : o))}
          onCancel={closeOverlay}
          onMove={() => {
            setOverlay(noOverlay);
            void move([...overlay.files.map((id) => `f:${id}`), ...overlay.folders.map((id) => `d:${id}`)], overlay.target);
          }}
        />
      )}
    </div>
  );
}
