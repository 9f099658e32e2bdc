import { useState } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { Icon } from "../../components/Icon";
import { ProgressBar } from "../../components/ProgressBar";
import { useFormCommand } from "../../components/useFormCommand";
import { backend, type BackupSummary } from "../../lib/backend/backend";
import { host } from "../../lib/host";
import { recordBackup, useLastBackup } from "../../lib/prefs/lastBackup";
import { usePrefs } from "../../lib/prefs/Prefs";
import "./backup.css";

type Run =
  | { stage: "idle" }
  | { stage: "copying"; done: number; total: number }
  | { stage: "done"; summary: BackupSummary };

// A second copy of the vault in a folder the user chooses; later runs to the
// same folder copy only what changed.
export function BackupSection() {
  const { t, locale } = usePrefs();
  const { busy, error, run, alive } = useFormCommand();
  const last = useLastBackup();
  const [state, setState] = useState<Run>({ stage: "idle" });
  const [verify, setVerify] = useState(false);

  async function backUp(choose: boolean) {
    setState({ stage: "idle" });
    const progress = (done: number, total: number) => {
      if (alive.current) setState({ stage: "copying", done, total });
    };
    await run(
      async () => {
        const folder = choose || !last ? await host().chooseFolder(t.chooseBackupFolder) : last.folder;
        if (folder === null) return null;
        setState({ stage: "copying", done: 0, total: 0 });
        const summary = await backend.backupVault(folder, verify, progress);
        recordBackup(folder);
        return summary;
      },
      {
        then: (summary) => setState(summary ? { stage: "done", summary } : { stage: "idle" }),
        failed: () => setState({ stage: "idle" }),
      },
    );
  }

  const when = last ? new Date(last.time * 1000).toLocaleString(locale) : "";
  return (
    <section className="settings-section backup-section">
      <h3>
        <Icon name="lock" size={16} />
        {t.backupVault}
      </h3>
      <p className="setting-note">{t.backupNote}</p>
      {last && <p className="setting-note backup-last">{t.lastBackup(last.folder, when)}</p>}
      {state.stage === "copying" ? (
        <div className="care-progress">
          <ProgressBar done={state.done} total={state.total} label={t.backingUp} />
          <span>{t.backingUp}</span>
          <button type="button" className="link-btn" onClick={() => void backend.cancel().catch(() => {})}>
            {t.cancel}
          </button>
        </div>
      ) : (
        <>
          <label className="ack backup-verify">
            <input type="checkbox" checked={verify} onChange={(event) => setVerify(event.target.checked)} />
            <span>{t.backupVerify}</span>
          </label>
          <div className="backup-actions">
            {last && (
              <button type="button" className="primary-btn" disabled={busy} onClick={() => void backUp(false)}>
                {t.backupAgain}
              </button>
            )}
            <button type="button" className={last ? "link-btn" : "primary-btn"} disabled={busy} onClick={() => void backUp(true)}>
              {t.chooseBackupFolder}
            </button>
          </div>
        </>
      )}
      <ErrorLine text={error} />
      {state.stage === "done" && (
        <div role="status">
          <p className="care-summary">{t.backupSummary(state.summary.files, state.summary.copied, state.summary.removed)}</p>
          {state.summary.damaged.length > 0 && <p className="setting-note">{t.backupDamaged(state.summary.damaged.length)}</p>}
        </div>
      )}
    </section>
  );
}
