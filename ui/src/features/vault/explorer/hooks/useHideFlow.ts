import { useCallback, useEffect, useMemo, useRef } from "react";
import { useLatest } from "../../../../components/useAlive";
import { errorText, isCancellation } from "../../../../lib/i18n/errorText";
import type { HideState } from "../dialogs/HideDialog";
import { HideQueue, type InspectedBatch } from "../hideQueue";
import { targetName, type FolderId } from "../model";
import { closing, isModal } from "../overlay";
import { useExplorer, useExplorerModal } from "../state/explorerContext";
import { reportTransfer, startTransfer } from "../transfer";

const hideDoneDelay = 1400;

// Files picked or dropped are inspected batch by batch; each batch is confirmed in
// the hide dialog, then hidden one file at a time with its progress shown.
export function useHideFlow() {
  const { backend, host, toast, t, folders, store, shellModal, refresh } = useExplorer();
  const { setOverlay } = store;
  const modal = useExplorerModal();
  const latest = useLatest({ t, folders, shellModal });
  // Read from the state, not the screen: the dialog a batch opens holds the next
  // batch back from the moment it is asked for, before it is drawn.
  const blocked = useCallback(() => latest.current.shellModal || isModal(store.get().overlay), [latest, store]);

  const inspected = useCallback(
    (batch: InspectedBatch) => {
      const { t, folders } = latest.current;
      if (batch.refusal !== null) {
        toast.show(batch.items.length > 0 ? `${t.someIgnored} ${batch.refusal}` : batch.refusal, { error: true });
      }
      if (batch.items.length === 0) return;
      setOverlay({
        kind: "hide",
        target: batch.target,
        dialog: { items: batch.items, targetName: targetName(folders, batch.target, t), phase: "confirm", index: 0, failures: [] },
      });
    },
    [toast, latest, setOverlay],
  );

  const queue = useMemo(
    () => new HideQueue((path) => backend.inspect(path), (rejection) => errorText(latest.current.t, rejection), () => !blocked(), (b) => inspected(b)),
    [backend, inspected, latest, blocked],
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
      if (blocked() || paths.length === 0) return;
      queue.submit({ paths, target });
    },
    [queue, blocked],
  );

  const pickFiles = useCallback(async () => {
    let answer: string[] | string | null;
    try {
      answer = await host.openFiles(latest.current.t.chooseFiles);
    } catch {
      return;
    }
    const paths = answer === null ? [] : Array.isArray(answer) ? answer : [answer];
    startBatch(paths, store.get().current);
  }, [host, startBatch, latest, store]);

  const doneTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(doneTimer.current), []);

  // Set by Cancel in the dialog; the batch under way reads it between files.
  const stopAsked = useRef(false);

  const runHide = useCallback(async () => {
    const open = store.get().overlay;
    if (open.kind !== "hide" || open.dialog.phase !== "confirm") return;
    const { dialog, target } = open;
    const failures: HideState["failures"] = [];
    let protectedCount = 0;
    stopAsked.current = false;
    const working = (index: number, change: (d: HideState) => HideState) =>
      setOverlay((o) => (o.kind === "hide" && o.dialog.phase === "working" && o.dialog.index === index ? { ...o, dialog: change(o.dialog) } : o));
    for (let index = 0; index < dialog.items.length && !stopAsked.current; index++) {
      setOverlay({ kind: "hide", target, dialog: { ...dialog, phase: "working", index, failures: [], stopping: false, transfer: startTransfer(Date.now()) } });
      const item = dialog.items[index];
      try {
        await backend.hide(item.path, target, (done, total) =>
          working(index, (d) => ({ ...d, transfer: reportTransfer(d.transfer ?? startTransfer(Date.now()), done, total, Date.now()) })),
        );
        protectedCount++;
      } catch (rejection) {
        // A file stopped by Cancel is no failure: it stays where it was, as the rest do.
        if (!(stopAsked.current && isCancellation(rejection))) failures.push({ name: item.name, error: errorText(latest.current.t, rejection) });
      }
    }
    try {
      await refresh();
    } catch {
      // The listing on screen stays as it was.
    }
    const stopped = stopAsked.current ? { protectedCount } : undefined;
    setOverlay({ kind: "hide", target, dialog: { ...dialog, phase: "done", index: dialog.items.length, failures, stopped } });
    if (failures.length === 0 && !stopped) doneTimer.current = setTimeout(() => setOverlay(closing("hide")), hideDoneDelay);
  }, [backend, refresh, setOverlay, latest, store]);

  const stopHide = useCallback(() => {
    const open = store.get().overlay;
    if (open.kind !== "hide" || open.dialog.phase !== "working" || stopAsked.current) return;
    stopAsked.current = true;
    setOverlay({ ...open, dialog: { ...open.dialog, stopping: true } });
    // A hide past its point of no return finishes all the same, and counts as protected.
    backend.cancel().catch(() => {});
  }, [backend, setOverlay, store]);

  return { startBatch, pickFiles, runHide, stopHide };
}
