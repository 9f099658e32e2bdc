import { useId, useState, type FormEvent } from "react";
import { backend, openSupport } from "../../lib/backend/backend";
import { ErrorLine } from "../../components/ErrorLine";
import { Logo } from "../../components/Logo";
import { useFormCommand } from "../../components/useFormCommand";
import { usePrefs } from "../../lib/prefs/Prefs";
import { SettingsCornerButton } from "../settings";
import { NewKeyFields, useNewKey } from "./NewKeyFields";
import { RestoreBackupForm } from "./RestoreBackupForm";

export function SetupScreen({ onCreated }: { onCreated(): void }) {
  const { t } = usePrefs();
  const { busy, error, setError, run } = useFormCommand();
  const id = useId();
  const newKey = useNewKey();
  const [acknowledged, setAcknowledged] = useState(false);
  const [fromBackup, setFromBackup] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const problem = newKey.problem(t);
    if (problem) return setError(problem);
    if (!acknowledged) return setError(t.errAck);
    await run(() => backend.create(newKey.key), {
      leaves: true,
      then: () => {
        newKey.clear();
        onCreated();
      },
    });
  }

  return (
    <main className="screen auth-screen">
      <SettingsCornerButton />
      <div className="auth-column">
        <Logo />
        <h1 className="auth-title">{fromBackup ? t.restoreFromBackup : t.setupTitle}</h1>
        {fromBackup ? (
          <RestoreBackupForm onRestored={onCreated} onBack={() => setFromBackup(false)} />
        ) : (
          <>
            <p className="auth-lead">{t.setupLead}</p>
            <form className="auth-form" noValidate onSubmit={submit}>
              <NewKeyFields id={id} name="key" label={t.createKey} newKey={newKey} busy={busy} autoFocus />
              <label className="ack">
                <input
                  type="checkbox"
                  disabled={busy}
                  checked={acknowledged}
                  onChange={(event) => setAcknowledged(event.target.checked)}
                />
                <span>{t.ack}</span>
              </label>
              <ErrorLine text={error} />
              <button type="submit" className="primary-btn" disabled={busy || !newKey.filled}>
                {busy ? t.creating : t.create}
              </button>
            </form>
            <button type="button" className="link-btn" disabled={busy} onClick={() => setFromBackup(true)}>
              {t.restoreFromBackup}
            </button>
          </>
        )}
        <button type="button" className="link-btn" onClick={openSupport}>
          {t.support}
        </button>
      </div>
    </main>
  );
}
