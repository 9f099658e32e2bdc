import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Messages } from "../../../lib/i18n/messages";
import { EmptyState, ItemView } from "./components/ItemView";
import { Toolbar } from "./components/Toolbar";
import { localeFormat } from "./format";
import { useAreaPointer } from "./hooks/useAreaPointer";
import { useExplorerActions } from "./hooks/useExplorerActions";
import { useHideFlow } from "./hooks/useHideFlow";
import { useItemCommands } from "./hooks/useItemCommands";
import { useItemDrag } from "./hooks/useItemDrag";
import { useListing, useThumbnails } from "./hooks/useListing";
import { useSearch } from "./hooks/useSearch";
import { gridGeometry, type Viewport } from "./layout";
import { breadcrumb, folderMap, targetName } from "./model";
import { itemsIn, nextSort, sortedListing } from "./order";
import { Overlays } from "./Overlays";
import type { ExplorerBackend, ExplorerHost, Toaster } from "./ports";
import { ExplorerContext, useExplorer, type ExplorerParts } from "./state/explorerContext";
import { ExplorerStore, useExplorerState } from "./state/explorerStore";
import { readView } from "./viewChoice";
import { BackupReminder } from "../BackupReminder";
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

// The vault's files and folders. This part holds what the others share (see
// state/): the listing, the thumbnails and the explorer's state.
export function Explorer({ t, locale, backend, host, toast, apple, shellModal, onLock, onSettings, onListingLost }: ExplorerProps) {
  const fmt = localeFormat(locale);
  const { listing, loaded, refresh } = useListing(backend, onListingLost);
  const [store] = useState(() => new ExplorerStore(readView()));
  const thumbs = useThumbnails(backend);
  const folders = useMemo(() => folderMap(listing), [listing]);
  const parts: ExplorerParts = useMemo(
    () => ({ t, fmt, apple, backend, host, toast, listing, folders, refresh, thumbs, store, shellModal }),
    [t, fmt, apple, backend, host, toast, listing, folders, refresh, thumbs, store, shellModal],
  );
  return (
    <ExplorerContext.Provider value={parts}>
      <ExplorerScreen loaded={loaded} onLock={onLock} onSettings={onSettings} />
    </ExplorerContext.Provider>
  );
}

// The size only: the item view follows the scrolling itself, and the keyboard
// reads the scroll position when it needs it.
function useAreaSize() {
  const area = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 0, width: 0 });
  const measure = useCallback(() => {
    const el = area.current;
    if (el) setViewport({ top: 0, height: el.clientHeight, width: el.clientWidth });
  }, []);
  useLayoutEffect(() => {
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(area.current!);
    return () => observer.disconnect();
  }, [measure]);
  return { area, viewport };
}

interface ScreenProps {
  loaded: boolean;
  onLock(): void;
  onSettings(tab: "general" | "shortcuts"): void;
}

function ExplorerScreen({ loaded, onLock, onSettings }: ScreenProps) {
  const { t, fmt, apple, listing, folders, thumbs, store } = useExplorer();
  const { current, view, sort, selection, busyFile } = useExplorerState(store);
  const { area, viewport } = useAreaSize();

  const sorted = useMemo(() => sortedListing(listing, sort, t, fmt.nameCollator), [listing, sort, t, fmt]);
  const search = useSearch(sorted);
  const inFolder = useMemo(() => itemsIn(sorted, current), [sorted, current]);
  const items = search.hits ?? inFolder;
  const selected = useMemo(() => new Set(selection), [selection]);
  const grid = gridGeometry(items.length, viewport);

  // A folder that disappeared from the listing cannot stay open.
  useEffect(() => {
    if (current !== null && !folders.has(current)) store.update({ current: null });
  }, [folders, current, store]);

  const hide = useHideFlow();
  const commands = useItemCommands();
  const actions = useExplorerActions({ items, search, area, viewport, grid, commands, hide, onLock, onSettings });
  const { activate, openLocation, openHit, goUp, setView, closeMenu } = actions;
  const { drag, outside, dropOver, press, takeClick } = useItemDrag({ items, move: commands.move, startBatch: hide.startBatch });
  const pointer = useAreaPointer({ items, activate, restore: commands.restore, press, takeClick });

  const vaultEmpty = listing.files.length === 0 && listing.folders.length === 0;
  const { hits } = search;
  const addFiles = () => void hide.pickFiles();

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
        onNewFolder={commands.newFolder}
        onView={setView}
        onAddFiles={addFiles}
        search={search.query}
        searchField={search.field}
        onSearch={(text) => {
          search.setQuery(text);
          store.setSelection([]);
        }}
        onSearchEnter={() => {
          const one = hits && (hits.find((h) => h.key === selection[selection.length - 1]) ?? hits[0]);
          if (one) openHit(one);
        }}
      />

      <div className="item-frame">
        <div ref={area} className={`item-area${outside ? " outside-drag" : ""}${drag ? " dragging" : ""}`} {...pointer}>
          <ItemView
            {...{ t, fmt, view, items, grid, sort, selected, dropOver, thumbs }}
            places={hits ? folders : null}
            area={area}
            busy={busyFile !== null}
            onSort={(key) => store.update((s) => ({ sort: nextSort(s.sort, key) }))}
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
        <BackupReminder t={t} files={listing.files} />
      </div>

      {drag && (
        <div className="drag-label" style={{ left: drag.x + 14, top: drag.y + 10 }}>
          {drag.label}
          {drag.over !== undefined && ` → ${targetName(folders, drag.over, t)}`}
        </div>
      )}

      <Overlays items={items} commands={commands} hide={hide} activate={activate} closeMenu={closeMenu} />
    </div>
  );
}
