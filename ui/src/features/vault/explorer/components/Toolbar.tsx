import type { Messages } from "../../../../lib/i18n/messages";
import { keyLabel } from "../../../../lib/keys/keys";
import { homeDropId } from "../dropTarget";
import type { FolderId, FolderObj } from "../model";
import { ChevronRight, FolderPlusIcon, GridIcon, ListIcon, PlusIcon, UpIcon } from "./icons";

export type View = "list" | "grid";

// The path to the open folder (each step also a place to drop items on), and the
// tools: new folder, the two views, adding files.
export function Toolbar({ t, apple, path, current, dropOver, view, onOpen, onUp, onNewFolder, onView, onAddFiles }: {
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
