import { useCallback, useMemo } from "react";
import { ContextMenu } from "./dialogs/ContextMenu";
import { FolderNameDialog } from "./dialogs/FolderNameDialog";
import { HideDialog } from "./dialogs/HideDialog";
import { ImageViewer } from "./dialogs/ImageViewer";
import { MoveDialog } from "./dialogs/MoveDialog";
import { isImage } from "./fileTypes";
import { moveTreeRows } from "./folderTree";
import type { HideFlow, ItemCommands } from "./hooks/useExplorerActions";
import { menuEntries } from "./menuEntries";
import type { VisibleItem } from "./model";
import { closing, noOverlay } from "./overlay";
import { useExplorer } from "./state/explorerContext";
import { useExplorerState } from "./state/explorerStore";

interface OverlaysProps {
  items: VisibleItem[];
  commands: ItemCommands;
  hide: HideFlow;
  activate(item: VisibleItem): void;
  closeMenu(): void;
}

// What opens over the items: the context menu, the picture viewer and the dialogs.
export function Overlays({ items, commands, hide, activate, closeMenu }: OverlaysProps) {
  const { t, fmt, apple, backend, listing, store } = useExplorer();
  const { overlay, selection } = useExplorerState(store);
  const { setOverlay } = store;
  const { openDefault, restore, newFolder, rename, deleteFolder, submitName, move, openMoveDialog } = commands;
  // The viewer's pictures, gathered only while it is open: a pass over every item
  // of a large folder is not free.
  const viewing = overlay.kind === "viewer";
  const images = useMemo(() => (viewing ? items.flatMap((i) => (i.kind === "file" && isImage(i.file.name) ? [i.file] : [])) : []), [items, viewing]);
  const closeOverlay = useCallback(() => setOverlay(noOverlay), [setOverlay]);
  const closeViewer = useCallback(() => setOverlay(closing("viewer")), [setOverlay]);
  const showImage = useCallback((id: string) => setOverlay({ kind: "viewer", id }), [setOverlay]);
  const preview = useCallback((id: string) => backend.preview(id), [backend]);

  switch (overlay.kind) {
    case "menu":
      return (
        <ContextMenu
          x={overlay.x}
          y={overlay.y}
          entries={menuEntries(overlay.key, items, selection, t, apple, {
            newFolder,
            pickFiles: () => void hide.pickFiles(),
            moveDialog: openMoveDialog,
            activate,
            rename,
            deleteFolder: (id) => void deleteFolder(id),
            openDefault: (f) => void openDefault(f),
            restore: (f) => void restore(f),
          })}
          onClose={closeMenu}
        />
      );
    case "viewer":
      return (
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
      );
    case "hide":
      return (
        <HideDialog
          t={t}
          sizeText={fmt.formatSize}
          state={overlay.dialog}
          onCancel={closeOverlay}
          onConfirm={() => void hide.runHide()}
          onStop={hide.stopHide}
          onClose={closeOverlay}
        />
      );
    case "name":
      return (
        <FolderNameDialog
          t={t}
          state={overlay.dialog}
          onChange={(value) => setOverlay((o) => (o.kind === "name" ? { ...o, dialog: { ...o.dialog, value, error: "" } } : o))}
          onCancel={closeOverlay}
          onSubmit={() => void submitName()}
        />
      );
    case "move":
      return (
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
      );
    case "none":
      return null;
  }
}
