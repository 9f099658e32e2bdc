import type { RefObject } from "react";
import type { Messages } from "../../../../lib/i18n/messages";
import { keyLabel } from "../../../../lib/keys/keys";
import { homeDropId } from "../dropTarget";
import type { FolderId, FolderObj } from "../model";
import { ChevronRight, FolderPlusIcon, GridIcon, ListIcon, PlusIcon, SearchIcon, UpIcon } from "./icons";

export type View = "list" | "grid";

// The path to the open folder (each step also a place to drop items on), and the
// tools: search, new folder, the two views, adding files.
export function Toolbar({ t, apple, path, current, dropOver, view, onOpen, onUp, onNewFolder, onView, onAddFiles, search, searchField, onSearch, onSearchEnter }: {
  t: Messages;
  apple: boolean;
  path: FolderObj[];
  current: FolderId;
  dropOver: FolderId | undefined;
  view: View;
  onOpen(id: FolderId): void;
  onUp(): void;
  onNewFolder(): void;
  onView(view: View): void;
  onAddFiles(): void;
  search: string;
  searchField: RefObject<HTMLInputElement | null>;
  onSearch(text: string): void;
  // Enter in the field: open the folder of the chosen hit.
  onSearchEnter(): void;
}) {
  return (
    <div className="toolbar">
      <nav className="crumbs" aria-label={t.path}>
        <button type="button" className="icon-btn" title={`${t.goUp} (Backspace)`} aria-label={t.goUp} disabled={current === null} onClick={onUp}>
          <UpIcon />
        </button>
        <button
          type="button"
          className={`crumb${current === null ? " current" : ""}${dropOver === null ? " drop-target" : ""}`}
          data-drop={homeDropId}
          onClick={() => onOpen(null)}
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
              onClick={() => onOpen(f.id)}
            >
              {f.name}
            </button>
          </span>
        ))}
      </nav>
      <div className="tools">
        <label className="search-box" title={`${t.search} (${keyLabel("Ctrl+F", apple)})`}>
          <SearchIcon />
          <input
            ref={searchField}
            type="search"
            className="search-input"
            placeholder={t.search}
            aria-label={t.search}
            value={search}
            onChange={(e) => onSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.preventDefault();
                onSearch("");
              } else if (e.key === "Enter") {
                e.preventDefault();
                onSearchEnter();
              }
            }}
          />
        </label>
        <button type="button" className="tool-btn" title={`${t.newFolder} (${keyLabel("Ctrl+Shift+N", apple)})`} onClick={onNewFolder}>
          <FolderPlusIcon />
          <span className="tool-text">{t.newFolder}</span>
        </button>
        <div className="segmented" role="group" aria-label={t.viewMode}>
          <button type="button" className="seg-btn" aria-pressed={view === "list"} title={`${t.details} (${keyLabel("Ctrl+1", apple)})`} aria-label={t.details} onClick={() => onView("list")}>
            <ListIcon />
          </button>
          <button type="button" className="seg-btn" aria-pressed={view === "grid"} title={`${t.thumbnails} (${keyLabel("Ctrl+2", apple)})`} aria-label={t.thumbnails} onClick={() => onView("grid")}>
            <GridIcon />
          </button>
        </div>
        <button type="button" className="mv-btn filled add-btn" title={`${t.addFiles} (${keyLabel("Ctrl+O", apple)})`} onClick={onAddFiles}>
          <PlusIcon />
          {t.addFiles}
        </button>
      </div>
    </div>
  );
}
