import { useId, useState, type FormEvent } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { ProgressBar } from "../../components/ProgressBar";
import { useFormCommand } from "../../components/useFormCommand";
import { backend, type VaultRestored } from "../../lib/backend/backend";
import { host } from "../../lib/host";
import { usePrefs } from "../../lib/prefs/Prefs";
import "./restoreBackup.css";

interface RestoreBackupFormProps {
  // The vault stands restored and unlocked.
  onRestored(): void;
  // Back to creating a new vault.
  onBack(): void;
}

type Stage = { stage: "form" } | { stage: "copying"; done: number; total: number } | { stage: "done"; restored: VaultRestored };

// A vault made again from a backup's folder, opened with the key it had.
export function RestoreBackupForm({ onRestored, onBack }: RestoreBackupFormProps) {
  const { t } = usePrefs();
  const { busy, error, setError, run, alive } = useFormCommand();
  const id = useId();
  const [folder, setFolder] = useState<string | null>(null);
  const [key, setKey] = useState("");
  const [state, setState] = useState<Stage>({ stage: "form" });

  async function choose() {
    await run(async () => {
      const chosen = await host().chooseFolder(t.restoreFromBackup);
      if (chosen !== null && alive.current) setFolder(chosen);
    });
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (folder === null) return setError(t.errNoBackupFolder);
    const progress = (done: number, total: number) => {
      if (alive.current) setState({ stage: "copying", done, total });
    };
    setState({ stage: "copying", done: 0, total: 0 });
    await run(() => backend.restoreVault(folder, key, progress), {
      then: (restored) => {
        setKey("");
        setState({ stage: "done", restored });
      },
      failed: () => setState({ stage: "form" }),
    });
  }

  if (state.stage === "done") {
    return (
      <div className="auth-form restore-backup">
        <p className="restore-summary" role="status">
          {t.restoredSummary(state.restored.files, state.restored.damaged.length)}
        </p>
        <button type="button" className="primary-btn" autoFocus onClick={onRestored}>
          {t.openRestoredVault}
        </button>
      </div>
    );
  }

  const copying = state.stage === "copying";
  return (
    <form className="auth-form restore-backup" noValidate onSubmit={submit}>
      <p className="auth-lead">{t.restoreLead}</p>
      <span className="field-label" id={`${id}-folder`}>
        {t.backupFolder}
      </span>
      <div className="restore-folder">
        <span className="restore-folder-path" aria-labelledby={`${id}-folder`}>
          {folder ?? t.noFolderChosen}
        </span>
        <button type="button" className="link-btn" disabled={busy} onClick={() => void choose()}>
          {t.chooseFolder}
        </button>
      </div>
      <label className="field-label" htmlFor={`${id}-key`}>
        {t.accessKey}
      </label>
      <input
        id={`${id}-key`}
        className="field"
        type="password"
        autoComplete="current-password"
        disabled={busy}
        value={key}
        onChange={(event) => setKey(event.target.value)}
      />
      <ErrorLine text={error} />
      {copying ? (
        <div className="restore-progress">
          <ProgressBar done={state.done} total={state.total} label={t.restoringVault} />
          <span>{t.restoringVault}</span>
          <button type="button" className="link-btn" onClick={() => void backend.cancel().catch(() => {})}>
            {t.cancel}
          </button>
        </div>
      ) : (
        <button type="submit" className="primary-btn" disabled={busy || key === ""}>
          {t.restoreVaultAction}
        </button>
      )}
      <button type="button" className="link-btn" disabled={busy} onClick={onBack}>
        {t.createInstead}
      </button>
    </form>
  );
}
