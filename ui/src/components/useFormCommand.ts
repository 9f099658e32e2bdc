import { useCallback, useState } from "react";
import { errorText } from "../lib/i18n/errorText";
import { usePrefs } from "../lib/prefs/Prefs";
import { useAlive, useLatest } from "./useAlive";

export interface RunOptions<T> {
  // With the answer, while the form is still on screen.
  then?(answer: T): void;
  // After a failure became the form's error, while the form is still on screen.
  failed?(): void;
  // The form leaves the screen once the work succeeds: it stays busy until it goes.
  leaves?: boolean;
}

// The busy flag and the error line of a form that sends one command at a time.
// Commands are never cancelled: an answer that arrives after the form was left
// changes nothing, and a failure is told in the language on screen when it arrives.
export function useFormCommand() {
  const { t } = usePrefs();
  const latestT = useLatest(t);
  const alive = useAlive();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const run = useCallback(
    async <T>(work: () => Promise<T>, { then, failed, leaves = false }: RunOptions<T> = {}): Promise<void> => {
      setError("");
      setBusy(true);
      let answer: T;
      try {
        answer = await work();
      } catch (rejection) {
        if (!alive.current) return;
        setError(errorText(latestT.current, rejection));
        setBusy(false);
        failed?.();
        return;
      }
      if (!alive.current) return;
      if (!leaves) setBusy(false);
      then?.(answer);
    },
    [alive, latestT],
  );

  return { busy, error, setError, run, alive };
}
