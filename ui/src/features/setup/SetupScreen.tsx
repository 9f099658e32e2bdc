import { useId, useState, type FormEvent } from "react";
import { backend, openSupport } from "../../lib/backend/backend";
import { ErrorLine } from "../../components/ErrorLine";
import { Logo } from "../../components/Logo";
import { useFormCommand } from "../../components/useFormCommand";
import { usePrefs } from "../../lib/prefs/Prefs";
import { SettingsCornerButton } from "../settings";
import { KeyMeter } from "./KeyMeter";
import { RestoreBackupForm } from "./RestoreBackupForm";
import { keyLength, minKeyLength } from "./rateKey";

export function SetupScreen({ onCreated }: { onCreated(): void }) {
  const { t } = usePrefs();
  const { busy, error, setError, run } = useFormCommand();
  const id = useId();
  const [key, setKey] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [acknowledged, setAcknowledged] = useState(false);
  const [fromBackup, setFromBackup] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (keyLength(key) < minKeyLength) return setError(t.errMin(minKeyLength));
    if (key !== confirmation) return setError(t.errMismatch);
    if (!acknowledged) return setError(t.errAck);
    await run(() => backend.create(key), {
      leaves: true,
      then: () => {
        setKey("");
        setConfirmation("");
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
              <label className="field-label" htmlFor={`${id}-key`}>
                {t.createKey}
              </label>
              <input
                id={`${id}-key`}
                className="field"
                type="password"
                autoComplete="new-password"
                autoFocus
                disabled={busy}
                value={key}
                onChange={(event) => setKey(event.target.value)}
              />
              <KeyMeter value={key} />
              <label className="field-label" htmlFor={`${id}-confirm`}>
                {t.confirmKey}
              </label>
              <input
                id={`${id}-confirm`}
                className="field"
                type="password"
                autoComplete="new-password"
                disabled={busy}
                value={confirmation}
                onChange={(event) => setConfirmation(event.target.value)}
              />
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
              <button type="submit" className="primary-btn" disabled={busy || key === "" || confirmation === ""}>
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
