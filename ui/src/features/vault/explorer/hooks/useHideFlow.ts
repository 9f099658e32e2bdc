import { useCallback, useEffect, useMemo, useRef, type Dispatch, type SetStateAction } from "react";
import { useLatest } from "../../../../components/useAlive";
import { errorText } from "../../../../lib/i18n/errorText";
import type { Messages } from "../../../../lib/i18n/messages";
import type { HideState } from "../dialogs/HideDialog";
import { HideQueue, type InspectedBatch } from "../hideQueue";
import { targetName, type FolderId, type FolderObj } from "../model";
import { closing, type Overlay } from "../overlay";
import type { ExplorerBackend, ExplorerHost, Toaster } from "../ports";

const hideDoneDelay = 1400;

interface HideFlow {
  backend: ExplorerBackend;
  host: ExplorerHost;
  toast: Toaster;
  t: Messages;
  folders: Map<string, FolderObj>;
  current: FolderId;
  // Something is open over the screen: a new batch waits until it closes.
  modal: boolean;
  overlay: Overlay;
  setOverlay: Dispatch<SetStateAction<Overlay>>;
  refresh(): Promise<void>;
}

// Files picked or dropped are inspected batch by batch; each batch is confirmed in
// the hide dialog, then hidden one file at a time with its progress shown.
export function useHideFlow({ backend, host, toast, t, folders, current, modal, overlay, setOverlay, refresh }: HideFlow) {
  const latest = useLatest({ t, folders, current, modal, overlay });

  const inspected = useCallback(
    (batch: InspectedBatch) => {
      const { t, folders } = latest.current;
      if (batch.refusal !== null) {
        toast.show(batch.items.length > 0 ? `${t.someIgnored} ${batch.refusal}` : batch.refusal, { error: true });
      }
      if (batch.items.length === 0) return;
      // The dialog appears with the next render; no other batch may start before.
      latest.current.modal = true;
      setOverlay({
        kind: "hide",
        target: batch.target,
        dialog: { items: batch.items, targetName: targetName(folders, batch.target, t), phase: "confirm", index: 0, failures: [] },
      });
    },
    [toast, latest, setOverlay],
  );

  const queue = useMemo(
    () => new HideQueue((path) => backend.inspect(path), (rejection) => errorText(latest.current.t, rejection), () => !latest.current.modal, (b) => inspected(b)),
    [backend, inspected, latest],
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
      if (latest.current.modal || paths.length === 0) return;
      queue.submit({ paths, target });
    },
    [queue, latest],
  );

  const pickFiles = useCallback(async () => {
    let answer: string[] | string | null;
    try {
      answer = await host.openFiles(latest.current.t.chooseFiles);
    } catch {
      return;
    }
    const paths = answer === null ? [] : Array.isArray(answer) ? answer : [answer];
    startBatch(paths, latest.current.current);
  }, [host, startBatch, latest]);

  const doneTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(doneTimer.current), []);

  const runHide = useCallback(async () => {
    const open = latest.current.overlay;
    if (open.kind !== "hide" || open.dialog.phase !== "confirm") return;
    const { dialog, target } = open;
    const failures: HideState["failures"] = [];
    for (let index = 0; index < dialog.items.length; index++) {
      setOverlay({ kind: "hide", target, dialog: { ...dialog, phase: "working", index, failures: [] } });
      const item = dialog.items[index];
      try {
        await backend.hide(item.path, target);
      } catch (rejection) {
        failures.push({ name: item.name, error: errorText(latest.current.t, rejection) });
      }
    }
    try {
      await refresh();
    } catch {
      // The listing on screen stays as it was.
    }
    setOverlay({ kind: "hide", target, dialog: { ...dialog, phase: "done", index: dialog.items.length, failures } });
    if (failures.length === 0) doneTimer.current = setTimeout(() => setOverlay(closing("hide")), hideDoneDelay);
  }, [backend, refresh, setOverlay, latest]);

  return { startBatch, pickFiles, runHide };
}
