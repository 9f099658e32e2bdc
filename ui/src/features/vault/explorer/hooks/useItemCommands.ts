import { useCallback } from "react";
import { useLatest } from "../../../../components/useAlive";
import { errorText, isCancellation } from "../../../../lib/i18n/errorText";
import type { ProgressListener } from "../../../../lib/host";
import { proposedFolderName } from "../folderTree";
import { splitKeys, targetName, type FileView, type FolderId } from "../model";
import { closing, noOverlay } from "../overlay";
import { useExplorer } from "../state/explorerContext";
import { fractionDone, progressNoticeBytes, reportTransfer, secondsLeft, startTransfer, timeLeftText } from "../transfer";

// What can be done to the files and folders: open, restore, create, rename,
// delete and move. Each answer is shown as a notice, or in the dialog that asked.
export function useItemCommands() {
  const { backend, host, toast, t, listing, folders, thumbs, fmt, store, refresh } = useExplorer();
  const { setOverlay, setSelection } = store;
  const sizeText = fmt.formatSize;
  // Only one file is opened or restored at a time.
  const setBusyFile = useCallback((busyFile: string | null) => store.update({ busyFile }), [store]);
  // Texts shown after an answer arrives follow a language changed meanwhile.
  const tLatest = useLatest(t);
  const showError = useCallback(
    // Stopped by the user's Cancel: said plainly, not as a failure.
    (rejection: unknown) => toast.show(errorText(tLatest.current, rejection), { error: !isCancellation(rejection) }),
    [toast, tLatest],
  );

  // A sticky notice for the file under way; for a large one, with its bytes,
  // time left and Cancel. Returns what to hand the command for its progress.
  const workingNotice = useCallback(
    (text: () => string, file: FileView): ProgressListener | undefined => {
      if (file.size < progressNoticeBytes) {
        toast.show(text(), { sticky: true });
        return undefined;
      }
      let transfer = startTransfer(Date.now(), file.size);
      const show = () => {
        const t = tLatest.current;
        const left = secondsLeft(transfer);
        const bytes = t.progress(sizeText(transfer.done), sizeText(transfer.total));
        toast.show(text(), {
          sticky: true,
          progress: { fraction: fractionDone(transfer), detail: left === null ? bytes : `${bytes} · ${timeLeftText(t, left)}` },
          action: { label: t.cancel, run: () => void backend.cancel().catch(() => {}) },
        });
      };
      show();
      return (done, total) => {
        transfer = reportTransfer(transfer, done, total, Date.now());
        show();
      };
    },
    [backend, toast, tLatest, sizeText],
  );

  // ---- opening and restoring ----

  const openDefault = useCallback(
    async (file: FileView) => {
      setBusyFile(file.id);
      const onProgress = workingNotice(() => tLatest.current.opening, file);
      try {
        await backend.open(file.id, onProgress);
        toast.clear();
      } catch (rejection) {
        showError(rejection);
      }
      setBusyFile(null);
    },
    [backend, toast, showError, tLatest, workingNotice, setBusyFile],
  );

  const restore = useCallback(
    async (file: FileView) => {
      let dest: string | null;
      try {
        dest = await host.saveFile(tLatest.current.restoreTitle, file.name);
      } catch {
        return;
      }
      if (!dest) return;
      setBusyFile(file.id);
      const onProgress = workingNotice(() => tLatest.current.restoring, file);
      try {
        await backend.restore(file.id, dest, onProgress);
        thumbs.forget(file.id);
        setOverlay((o) => (o.kind === "viewer" && o.id === file.id ? noOverlay : o));
        await refresh();
        toast.show(tLatest.current.restored);
      } catch (rejection) {
        showError(rejection);
      }
      setBusyFile(null);
    },
    [backend, host, toast, thumbs, refresh, showError, tLatest, setOverlay, workingNotice, setBusyFile],
  );

  // ---- folders and moving ----

  const newFolder = useCallback(() => {
    setOverlay({ kind: "name", dialog: { mode: "create", value: proposedFolderName(listing, store.get().current, t), busy: false, error: "" } });
  }, [listing, store, t, setOverlay]);

  const rename = useCallback(
    (id: string) => {
      const folder = folders.get(id);
      if (folder) setOverlay({ kind: "name", dialog: { mode: "rename", id, value: folder.name, busy: false, error: "" } });
    },
    [folders, setOverlay],
  );

  const submitName = async () => {
    const { overlay, current } = store.get();
    if (overlay.kind !== "name" || overlay.dialog.busy) return;
    const dialog = overlay.dialog;
    const naming = (change: (d: typeof dialog) => typeof dialog) => setOverlay((o) => (o.kind === "name" ? { ...o, dialog: change(o.dialog) } : o));
    naming(() => ({ ...dialog, busy: true, error: "" }));
    try {
      if (dialog.mode === "create") {
        const answer = (await backend.createFolder(dialog.value, current)) as { id?: unknown } | null;
        await refresh();
        if (typeof answer?.id === "string") setSelection([`d:${answer.id}`]);
      } else {
        await backend.renameFolder(dialog.id!, dialog.value);
        await refresh();
      }
      setOverlay(closing("name"));
    } catch (rejection) {
      naming((d) => ({ ...d, busy: false, error: errorText(tLatest.current, rejection) }));
    }
  };

  const deleteFolder = useCallback(
    async (id: string) => {
      try {
        await backend.deleteFolder(id);
        await refresh();
        toast.show(tLatest.current.folderDeleted);
      } catch (rejection) {
        showError(rejection);
      }
    },
    [backend, refresh, toast, showError, tLatest],
  );

  const move = useCallback(
    async (keys: readonly string[], target: FolderId) => {
      const { files, folders: folderIds } = splitKeys(keys);
      const movedFolders = folderIds.filter((id) => id !== target);
      if (files.length === 0 && movedFolders.length === 0) return;
      const name = targetName(folders, target, tLatest.current);
      try {
        await backend.moveItems(files, movedFolders, target);
        await refresh();
        setSelection([]);
        toast.show(tLatest.current.movedTo(name));
      } catch (rejection) {
        showError(rejection);
      }
    },
    [backend, refresh, toast, showError, folders, tLatest, setSelection],
  );

  const openMoveDialog = useCallback(
    (keys: readonly string[]) => {
      if (keys.length > 0) setOverlay({ kind: "move", ...splitKeys(keys), target: store.get().current });
    },
    [store, setOverlay],
  );

  return { openDefault, restore, newFolder, rename, submitName, deleteFolder, move, openMoveDialog };
}
