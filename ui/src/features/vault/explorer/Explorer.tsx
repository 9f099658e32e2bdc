import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { ContextMenu, type MenuEntry } from "./dialogs/ContextMenu";
import { FolderNameDialog, type FolderNameState } from "./dialogs/FolderNameDialog";
import { HideDialog, type HideState } from "./dialogs/HideDialog";
import { ImageViewer } from "./dialogs/ImageViewer";
import { MoveDialog } from "./dialogs/MoveDialog";
import { errorText } from "../../../lib/i18n/errorText";
import type { Messages } from "../../../lib/i18n/messages";
import type { DragDropEvent } from "../../../lib/host";
import { dropTargetAt, homeDropId } from "./dropTarget";
import { isImage } from "./fileTypes";
import { moveTreeRows, proposedFolderName } from "./folderTree";
import { localeFormat } from "./format";
import { HideQueue, type InspectedBatch } from "./hideQueue";
import { ChevronRight, FolderIcon, FolderPlusIcon, GridIcon, ListIcon, PageIcon, PlusIcon, UpIcon } from "./components/icons";
import { ListHeader, ListRow, Tile } from "./components/Items";
import { gridGap, gridGeometry, gridPadding, listHeaderHeight, listSpan, rowHeight, scrollToShow, type Viewport } from "./layout";
import { isFromTextField, keyLabel } from "../../../lib/keys/keys";
import { keyAction, type KeyAction } from "./keymap";
import { breadcrumb, emptyListing, folderMap, splitKeys, targetName, type FileView, type FolderId, type Listing, type VisibleItem } from "./model";
import { initialSort, nextSort, visibleItems, type Sort, type SortKey } from "./order";
import type { ExplorerBackend, ExplorerHost, Toaster } from "./ports";
import { moveSelection, toggleKey } from "./selection";
import { ThumbnailLoader } from "./thumbnails";
import "./explorer.css";

export type View = "list" | "grid";

const viewStorageKey = "vq-view";
export const listingMark = "marrowvale:listing";
export const listingDrawnMark = "marrowvale:listing-drawn";
const dragThreshold = 6;
const hideDoneDelay = 1400;

function readView(): View {
  try {
    return localStorage.getItem(viewStorageKey) === "grid" ? "grid" : "list";
  } catch {
    return "list";
  }
}

function storeView(view: View) {
  try {
    localStorage.setItem(viewStorageKey, view);
  } catch {
    // Not remembered, then; the view still switches.
  }
}

// Anything but the listing's shape is a failure of the command.
function asListing(value: unknown): Listing {
  const v = value as Partial<Listing> | null;
  if (!v || !Array.isArray(v.folders) || !Array.isArray(v.files)) throw null;
  return { folders: v.folders, files: v.files };
}

interface MenuState {
  x: number;
  y: number;
  key: string | null;
}

interface DragState {
  keys: string[];
  x: number;
  y: number;
  over: FolderId | undefined;
  label: string;
}

interface MoveState {
  files: string[];
  folders: string[];
  target: FolderId;
}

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
  const [listing, setListing] = useState<Listing>(emptyListing);
  const [loaded, setLoaded] = useState(false);
  const [current, setCurrent] = useState<FolderId>(null);
  const [view, setViewState] = useState<View>(readView);
  const [sort, setSort] = useState<Sort>(initialSort);
  const [selection, setSelection] = useState<string[]>([]);
  const [, setThumbsChanged] = useState(0);
  const [viewerId, setViewerId] = useState<string | null>(null);
  const [busyFile, setBusyFile] = useState<string | null>(null);
  const [hide, setHide] = useState<HideState | null>(null);
  const [nameDialog, setNameDialog] = useState<FolderNameState | null>(null);
  const [moveDialog, setMoveDialog] = useState<MoveState | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [outside, setOutside] = useState<{ over: FolderId | undefined } | null>(null);
  const [drag, setDrag] = useState<DragState | null>(null);

  const areaRef = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 0, width: 0 });
  const measure = useCallback(() => {
    const el = areaRef.current;
    if (el) setViewport({ top: el.scrollTop, height: el.clientHeight, width: el.clientWidth });
  }, []);
  useLayoutEffect(() => {
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(areaRef.current!);
    return () => observer.disconnect();
  }, [measure]);

  const folders = useMemo(() => folderMap(listing), [listing]);
  const items = useMemo(() => visibleItems(listing, current, sort, t, fmt.nameCollator), [listing, current, sort, t, fmt]);
  const selected = useMemo(() => new Set(selection), [selection]);
  const images = useMemo(
    () => items.flatMap((i) => (i.kind === "file" && isImage(i.file.name) ? [i.file] : [])),
    [items],
  );
  const span = listSpan(items.length, viewport);
  const grid = gridGeometry(items.length, viewport);
  const modal = shellModal || viewerId !== null || hide !== null || nameDialog !== null || moveDialog !== null;

  // Window listeners and async steps read the latest state through this.
  const live = useRef({ listing, current, selection, items, folders, modal, busyFile, view, viewerId, t, drag, viewport, grid });
  live.current = { listing, current, selection, items, folders, modal, busyFile, view, viewerId, t, drag, viewport, grid };

  const thumbs = useMemo(() => new ThumbnailLoader((id) => backend.thumbnail(id) as Promise<string | null>, () => setThumbsChanged((n) => n + 1)), [backend]);

  const showError = useCallback((rejection: unknown) => toast.show(errorText(live.current.t, rejection), { error: true }), [toast]);

  const refresh = useCallback(async () => {
    const next = asListing(await backend.list());
    performance.mark(listingMark);
    setListing(next);
    setLoaded(true);
  }, [backend]);

  // The frame after a new listing was committed has been painted once a task
  // queued from its animation frame runs; the pair of marks lets a measurement
  // see how long a listing takes to reach the screen.
  useEffect(() => {
    if (!loaded) return;
    const frame = requestAnimationFrame(() => setTimeout(() => performance.mark(listingDrawnMark)));
    return () => cancelAnimationFrame(frame);
  }, [listing, loaded]);

  // A folder that disappeared from the listing cannot stay open.
  useEffect(() => {
    if (current !== null && !folders.has(current)) setCurrent(null);
  }, [folders, current]);

  useEffect(() => {
    refresh().catch(() => onListingLost());
    // Only the first listing decides whether the screen can stay.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => () => thumbs.stop(), [thumbs]);

  const imageIds = images.map((f) => f.id).join(",");
  useEffect(() => {
    void thumbs.load(imageIds ? imageIds.split(",") : []);
  }, [imageIds, thumbs]);

  const setView = useCallback((next: View) => {
    setViewState(next);
    storeView(next);
  }, []);

  const openLocation = useCallback((id: FolderId) => {
    setCurrent(id);
    setSelection([]);
    setMenu(null);
  }, []);

  const goUp = useCallback(() => {
    const { current, folders } = live.current;
    if (current === null) return;
    openLocation(folders.get(current)?.parent ?? null);
  }, [openLocation]);

  // ---- opening and restoring ----

  const openDefault = useCallback(
    async (file: FileView) => {
      setBusyFile(file.id);
      toast.show(live.current.t.opening, { sticky: true });
      try {
        await backend.open(file.id);
        toast.clear();
      } catch (rejection) {
        showError(rejection);
      }
      setBusyFile(null);
    },
    [backend, toast, showError],
  );

  const restore = useCallback(
    async (file: FileView) => {
      let dest: string | null;
      try {
        dest = await host.saveFile(live.current.t.restoreTitle, file.name);
      } catch {
        return;
      }
      if (!dest) return;
      setBusyFile(file.id);
      toast.show(live.current.t.restoring, { sticky: true });
      try {
        await backend.restore(file.id, dest);
        thumbs.forget(file.id);
        setViewerId((shown) => (shown === file.id ? null : shown));
        await refresh();
        toast.show(live.current.t.restored);
      } catch (rejection) {
        showError(rejection);
      }
      setBusyFile(null);
    },
    [backend, host, toast, thumbs, refresh, showError],
  );

  const activate = useCallback(
    (item: VisibleItem) => {
      if (item.kind === "folder") openLocation(item.folder.id);
      else if (isImage(item.file.name)) setViewerId(item.file.id);
      else void openDefault(item.file);
    },
    [openLocation, openDefault],
  );

  // ---- folders and moving ----

  const newFolder = useCallback(() => {
    const { listing, current, t } = live.current;
    setNameDialog({ mode: "create", value: proposedFolderName(listing, current, t), busy: false, error: "" });
  }, []);

  const rename = useCallback((id: string) => {
    const folder = live.current.folders.get(id);
    if (folder) setNameDialog({ mode: "rename", id, value: folder.name, busy: false, error: "" });
  }, []);

  const submitName = useCallback(async () => {
    const dialog = nameDialogRef.current;
    if (!dialog || dialog.busy) return;
    setNameDialog({ ...dialog, busy: true, error: "" });
    try {
      if (dialog.mode === "create") {
        const answer = (await backend.createFolder(dialog.value, live.current.current)) as { id?: unknown } | null;
        await refresh();
        if (typeof answer?.id === "string") setSelection([`d:${answer.id}`]);
      } else {
        await backend.renameFolder(dialog.id!, dialog.value);
        await refresh();
      }
      setNameDialog(null);
    } catch (rejection) {
      setNameDialog((d) => d && { ...d, busy: false, error: errorText(live.current.t, rejection) });
    }
  }, [backend, refresh]);
  const nameDialogRef = useRef(nameDialog);
  nameDialogRef.current = nameDialog;

  const deleteFolder = useCallback(
    async (id: string) => {
      try {
        await backend.deleteFolder(id);
        await refresh();
        toast.show(live.current.t.folderDeleted);
      } catch (rejection) {
        showError(rejection);
      }
    },
    [backend, refresh, toast, showError],
  );

  const move = useCallback(
    async (keys: readonly string[], target: FolderId) => {
      const { files, folders: folderIds } = splitKeys(keys);
      const movedFolders = folderIds.filter((id) => id !== target);
      if (files.length === 0 && movedFolders.length === 0) return;
      const name = targetName(live.current.folders, target, live.current.t);
      try {
        await backend.moveItems(files, movedFolders, target);
        await refresh();
        setSelection([]);
        toast.show(live.current.t.movedTo(name));
      } catch (rejection) {
        showError(rejection);
      }
    },
    [backend, refresh, toast, showError],
  );

  const openMoveDialog = useCallback((keys: readonly string[]) => {
    if (keys.length === 0) return;
    setMoveDialog({ ...splitKeys(keys), target: live.current.current });
  }, []);

  // ---- hiding ----

  const inspected = useCallback((batch: InspectedBatch) => {
    const { t, folders } = live.current;
    if (batch.refusal !== null) {
      toast.show(batch.items.length > 0 ? `${t.someIgnored} ${batch.refusal}` : batch.refusal, { error: true });
    }
    if (batch.items.length === 0) return;
    hideTarget.current = batch.target;
    live.current.modal = true;
    setHide({ items: batch.items, targetName: targetName(folders, batch.target, t), phase: "confirm", index: 0, failures: [] });
  }, [toast]);
  const hideTarget = useRef<FolderId>(null);

  const queue = useMemo(
    () => new HideQueue((path) => backend.inspect(path), (rejection) => errorText(live.current.t, rejection), () => !live.current.modal, (b) => inspected(b)),
    [backend, inspected],
  );
  useEffect(() => {
    queue.resume();
    return () => queue.stop();
  }, [queue]);
  // A batch that waited behind a dialog goes on once nothing is open.
  useEffect(() => {
    if (!modal) void queue.pump();
  }, [modal, queue]);

  const startBatch = useCallback(
    (paths: string[], target: FolderId) => {
      if (live.current.modal || paths.length === 0) return;
      queue.submit({ paths, target });
    },
    [queue],
  );

  const pickFiles = useCallback(async () => {
    let answer: string[] | string | null;
    try {
      answer = await host.openFiles(live.current.t.chooseFiles);
    } catch {
      return;
    }
    const paths = answer === null ? [] : Array.isArray(answer) ? answer : [answer];
    startBatch(paths, live.current.current);
  }, [host, startBatch]);

  const hideTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(hideTimer.current), []);

  const runHide = useCallback(async () => {
    const dialog = hideRef.current;
    if (!dialog || dialog.phase !== "confirm") return;
    const target = hideTarget.current;
    const failures: HideState["failures"] = [];
    for (let index = 0; index < dialog.items.length; index++) {
      setHide({ ...dialog, phase: "working", index, failures: [] });
      const item = dialog.items[index];
      try {
        await backend.hide(item.path, target);
      } catch (rejection) {
        failures.push({ name: item.name, error: errorText(live.current.t, rejection) });
      }
    }
    try {
      await refresh();
    } catch {
      // The listing on screen stays as it was.
    }
    setHide({ ...dialog, phase: "done", index: dialog.items.length, failures });
    if (failures.length === 0) hideTimer.current = setTimeout(() => setHide(null), hideDoneDelay);
  }, [backend, refresh]);
  const hideRef = useRef(hide);
  hideRef.current = hide;

  // Files dragged in from the desktop.
  useEffect(() => {
    return host.onDragDrop((event: DragDropEvent) => {
      if (live.current.modal) {
        setOutside(null);
        return;
      }
      const ratio = window.devicePixelRatio || 1;
      const over = dropTargetAt(event.position.x / ratio, event.position.y / ratio);
      if (event.type === "enter" || event.type === "over") setOutside({ over });
      else if (event.type === "leave") setOutside(null);
      else {
        setOutside(null);
        startBatch(event.paths ?? [], over === undefined ? live.current.current : over);
      }
    });
  }, [host, startBatch]);

  // ---- keyboard ----

  // The item may not exist in the page yet: its place follows from its position.
  const scrollToIndex = useCallback((index: number) => {
    const el = areaRef.current;
    const { view, viewport, grid } = live.current;
    if (!el || index < 0) return;
    const v = { ...viewport, top: el.scrollTop };
    el.scrollTop =
      view === "list"
        ? scrollToShow(v, listHeaderHeight + index * rowHeight, rowHeight, listHeaderHeight)
        : scrollToShow(v, gridPadding + Math.floor(index / grid.columns) * grid.pitch, grid.tileHeight);
  }, []);

  const singleSelected = useCallback((): VisibleItem | null => {
    const { selection, items } = live.current;
    if (selection.length !== 1) return null;
    return items.find((i) => i.key === selection[0]) ?? null;
  }, []);

  const perform = useCallback(
    (action: KeyAction) => {
      const { selection, items } = live.current;
      const one = singleSelected();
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
          setMenu(null);
          return setSelection([]);
        case "activate":
          return one && activate(one);
        case "rename":
          return one?.kind === "folder" && rename(one.folder.id);
        case "nav": {
          const keys = items.map((i) => i.key);
          const next = moveSelection(keys, selection, action.key, action.extend, live.current.view, live.current.grid.columns);
          setSelection(next);
          scrollToIndex(keys.indexOf(next[next.length - 1]));
          return;
        }
        case "none":
          return;
      }
    },
    [onSettings, onLock, pickFiles, newFolder, openMoveDialog, restore, setView, openDefault, refresh, deleteFolder, goUp, activate, rename, scrollToIndex, singleSelected],
  );

  // Attached during the commit, so no key pressed as the screen appears is lost.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (live.current.modal || isFromTextField(e)) return;
      const one = singleSelected();
      const action = keyAction(
        { key: e.key, ctrl: e.ctrlKey || e.metaKey, alt: e.altKey, shift: e.shiftKey },
        {
          single: one ? one.kind : null,
          selectionSize: live.current.selection.length,
          busyFile: live.current.busyFile !== null,
          visibleCount: live.current.items.length,
        },
      );
      if (!action) return;
      if (e.key !== "Escape") e.preventDefault();
      setMenu(null);
      perform(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [perform, singleSelected]);

  // ---- pointer: clicks, menu and dragging inside the window ----

  const pending = useRef<{ key: string; x: number; y: number; started: boolean } | null>(null);
  const swallowClick = useRef(false);
  const lastPressButton = useRef(0);

  const itemOf = (target: EventTarget | null): VisibleItem | null => {
    const el = (target as Element | null)?.closest?.("[data-key]");
    const key = el?.getAttribute("data-key");
    return key ? (live.current.items.find((i) => i.key === key) ?? null) : null;
  };

  const onAreaClick = (e: ReactMouseEvent) => {
    // WebKitGTK also sends a click (reported as the primary button) when a right
    // button is released; that click must not close the menu it just opened.
    if (e.button !== 0 || lastPressButton.current !== 0) return;
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    const item = itemOf(e.target);
    const action = (e.target as Element).closest?.("[data-action]")?.getAttribute("data-action");
    setMenu(null);
    if (item && action) {
      if (item.kind !== "file" || live.current.busyFile !== null) return;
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
    setMenu({ x: e.clientX, y: e.clientY, key: item?.key ?? null });
  };

  const onAreaPointerDown = (e: ReactPointerEvent) => {
    lastPressButton.current = e.button;
    if (e.button !== 0 || (e.target as Element).closest?.("button")) return;
    const item = itemOf(e.target);
    if (item) pending.current = { key: item.key, x: e.clientX, y: e.clientY, started: false };
  };

  useEffect(() => {
    const dragTarget = (x: number, y: number, keys: readonly string[]): FolderId | undefined => {
      const over = dropTargetAt(x, y);
      if (over === undefined || over === live.current.current) return undefined;
      if (over !== null && keys.includes(`d:${over}`)) return undefined;
      return over;
    };
    const onMove = (e: PointerEvent) => {
      const press = pending.current;
      if (!press) return;
      if (!press.started) {
        if (Math.hypot(e.clientX - press.x, e.clientY - press.y) < dragThreshold) return;
        press.started = true;
        const { selection, items, t } = live.current;
        const keys = selection.includes(press.key) ? [...selection] : [press.key];
        if (!selection.includes(press.key)) setSelection([press.key]);
        const item = items.find((i) => i.key === press.key);
        const name = item ? (item.kind === "folder" ? item.folder.name : item.file.name) : null;
        const label = keys.length === 1 ? (name ?? t.items(1)) : t.items(keys.length);
        setMenu(null);
        setDrag({ keys, x: e.clientX, y: e.clientY, over: dragTarget(e.clientX, e.clientY, keys), label });
        return;
      }
      setDrag((d) => d && { ...d, x: e.clientX, y: e.clientY, over: dragTarget(e.clientX, e.clientY, d.keys) });
    };
    const onUp = () => {
      const press = pending.current;
      pending.current = null;
      if (!press?.started) return;
      // The click this release produces belongs to the drag; if none comes, forget it.
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      const d = live.current.drag;
      setDrag(null);
      if (d && d.over !== undefined) void move(d.keys, d.over);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  }, [move]);

  // ---- context menu entries ----

  const menuEntries = (state: MenuState): MenuEntry[] => {
    const k = (combo: string) => keyLabel(combo, apple);
    if (state.key === null) {
      return [
        { label: t.newFolder, keys: k("Ctrl+Shift+N"), run: newFolder },
        { label: t.addFiles, keys: k("Ctrl+O"), run: () => void pickFiles() },
      ];
    }
    const item = items.find((i) => i.key === state.key);
    if (!item) return [];
    const keys = selected.has(item.key) ? selection : [item.key];
    if (keys.length > 1) return [{ label: t.moveN(keys.length), keys: k("Ctrl+M"), run: () => openMoveDialog(keys) }];
    if (item.kind === "folder") {
      return [
        { label: t.open, keys: k("Enter"), run: () => activate(item) },
        { label: t.rename, keys: k("F2"), run: () => rename(item.folder.id) },
        { label: t.moveTo, keys: k("Ctrl+M"), run: () => openMoveDialog([item.key]) },
        "separator",
        { label: t.deleteFolder, keys: apple ? k("Ctrl+Backspace") : "Del", run: () => void deleteFolder(item.folder.id) },
      ];
    }
    const image = isImage(item.file.name);
    return [
      ...(image ? [{ label: t.preview, keys: k("Enter"), run: () => activate(item) }] : []),
      { label: t.openDefault, keys: k(image ? "Ctrl+Enter" : "Enter"), run: () => void openDefault(item.file) },
      { label: t.restoreDots, keys: k("Ctrl+S"), run: () => void restore(item.file) },
      "separator",
      { label: t.moveTo, keys: k("Ctrl+M"), run: () => openMoveDialog([item.key]) },
    ];
  };

  // ---- drawing ----

  const dropOver: FolderId | undefined = drag ? drag.over : outside ? outside.over : undefined;
  const path = breadcrumb(folders, current);
  const vaultEmpty = listing.files.length === 0 && listing.folders.length === 0;
  const busy = busyFile !== null;
  const closeMenu = useCallback(() => setMenu(null), []);
  const showImage = useCallback((id: string) => setViewerId(id), []);
  const closeViewer = useCallback(() => setViewerId(null), []);
  const preview = useCallback((id: string) => backend.preview(id), [backend]);

  const bannerName = outside
    ? outside.over === undefined
      ? targetName(folders, current, t)
      : targetName(folders, outside.over, t)
    : "";

  return (
    <div className="explorer">
      <div className="toolbar">
        <nav className="crumbs" aria-label={t.path}>
          <button type="button" className="icon-btn" title={`${t.goUp} (Backspace)`} aria-label={t.goUp} disabled={current === null} onClick={goUp}>
            <UpIcon />
          </button>
          <button
            type="button"
            className={`crumb${current === null ? " current" : ""}${dropOver === null ? " drop-target" : ""}`}
            data-drop={homeDropId}
            onClick={() => openLocation(null)}
          >
            {t.home}
          </button>
          {path.map((f) => (
            <span key={f.id} className="crumb-step">
              <ChevronRight size={14} />
              <button
                type="button"
                className={`crumb${f.id === current ? " current" : ""}${dropOver === f.id ? " drop-target" : ""}`}
                data-drop={f.id}
                title={f.name}
                onClick={() => openLocation(f.id)}
              >
                {f.name}
              </button>
            </span>
          ))}
        </nav>
        <div className="tools">
          <button type="button" className="tool-btn" title={`${t.newFolder} (${keyLabel("Ctrl+Shift+N", apple)})`} onClick={newFolder}>
            <FolderPlusIcon />
            <span className="tool-text">{t.newFolder}</span>
          </button>
          <div className="segmented" role="group" aria-label={t.viewMode}>
            <button type="button" className="seg-btn" aria-pressed={view === "list"} title={`${t.details} (${keyLabel("Ctrl+1", apple)})`} aria-label={t.details} onClick={() => setView("list")}>
              <ListIcon />
            </button>
            <button type="button" className="seg-btn" aria-pressed={view === "grid"} title={`${t.thumbnails} (${keyLabel("Ctrl+2", apple)})`} aria-label={t.thumbnails} onClick={() => setView("grid")}>
              <GridIcon />
            </button>
          </div>
          <button type="button" className="mv-btn filled add-btn" title={`${t.addFiles} (${keyLabel("Ctrl+O", apple)})`} onClick={() => void pickFiles()}>
            <PlusIcon />
            {t.addFiles}
          </button>
        </div>
      </div>

      <div className="item-frame">
        <div
          ref={areaRef}
          className={`item-area${outside ? " outside-drag" : ""}${drag ? " dragging" : ""}`}
          onClick={onAreaClick}
          onDoubleClick={onAreaDoubleClick}
          onContextMenu={onAreaContextMenu}
          onPointerDown={onAreaPointerDown}
          onScroll={measure}
        >
          {view === "list" ? (
            <div role="grid" className="list" aria-rowcount={items.length + 1}>
              <ListHeader t={t} sort={sort} onSort={(key: SortKey) => setSort((s) => nextSort(s, key))} />
              <div className="list-body" style={{ height: items.length * rowHeight }}>
                {items.slice(span.first, span.end).map((item, i) => (
                  <ListRow
                    key={item.key}
                    item={item}
                    top={(span.first + i) * rowHeight}
                    selected={selected.has(item.key)}
                    target={item.kind === "folder" && dropOver === item.folder.id}
                    thumb={item.kind === "file" ? thumbs.get(item.file.id) : undefined}
                    busy={busy}
                    t={t}
                    fmt={fmt}
                  />
                ))}
              </div>
            </div>
          ) : (
            <div role="grid" className="grid" style={{ height: grid.totalHeight }}>
              {items.slice(grid.span.first, grid.span.end).map((item, i) => {
                const at = grid.span.first + i;
                return (
                  <Tile
                    key={item.key}
                    item={item}
                    top={gridPadding + Math.floor(at / grid.columns) * grid.pitch}
                    left={gridPadding + (at % grid.columns) * (grid.tileWidth + gridGap)}
                    width={grid.tileWidth}
                    height={grid.tileHeight}
                    selected={selected.has(item.key)}
                    target={item.kind === "folder" && dropOver === item.folder.id}
                    thumb={item.kind === "file" ? thumbs.get(item.file.id) : undefined}
                    busy={busy}
                    t={t}
                    fmt={fmt}
                  />
                );
              })}
            </div>
          )}
          {loaded && items.length === 0 && (
            <div className="empty-state">
              <span className="empty-ring">{vaultEmpty ? <PageIcon size={30} /> : <FolderIcon size={30} />}</span>
              <h2 className="empty-title">{vaultEmpty ? t.emptyTitle : t.emptyFolderTitle}</h2>
              <p className="empty-text">{vaultEmpty ? t.emptyText : t.emptyFolderText}</p>
              {vaultEmpty && (
                <button type="button" className="mv-btn filled" onClick={() => void pickFiles()}>
                  <PlusIcon />
                  {t.addFiles}
                </button>
              )}
            </div>
          )}
        </div>
        {outside && (
          <div className="drop-banner">
            {t.dropInto} <b>{bannerName}</b>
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

      {menu && <ContextMenu x={menu.x} y={menu.y} entries={menuEntries(menu)} onClose={closeMenu} />}

      {viewerId !== null && (
        <ImageViewer
          t={t}
          images={images}
          id={viewerId}
          sizeText={fmt.formatSize}
          preview={preview}
          onShow={showImage}
          onClose={closeViewer}
          onOpenDefault={(f) => void openDefault(f)}
          onRestore={(f) => void restore(f)}
        />
      )}

      {hide && (
        <HideDialog
          t={t}
          state={hide}
          onCancel={() => setHide(null)}
          onConfirm={() => void runHide()}
          onClose={() => setHide(null)}
        />
      )}

      {nameDialog && (
        <FolderNameDialog
          t={t}
          state={nameDialog}
          onChange={(value) => setNameDialog((d) => d && { ...d, value, error: "" })}
          onCancel={() => setNameDialog(null)}
          onSubmit={() => void submitName()}
        />
      )}

      {moveDialog && (
        <MoveDialog
          t={t}
          count={moveDialog.files.length + moveDialog.folders.length}
          rows={moveTreeRows(listing, moveDialog.folders, t.home, fmt.nameCollator)}
          target={moveDialog.target}
          onChoose={(target) => setMoveDialog((d) => d && { ...d, target })}
          onCancel={() => setMoveDialog(null)}
          onMove={() => {
            const d = moveDialog;
            setMoveDialog(null);
            void move([...d.files.map((id) => `f:${id}`), ...d.folders.map((id) => `d:${id}`)], d.target);
          }}
        />
      )}
    </div>
  );
}
