import { useId, useState, type FormEvent } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { useFormCommand } from "../../components/useFormCommand";
import { backend } from "../../lib/backend/backend";
import { usePrefs } from "../../lib/prefs/Prefs";
import { KeyMeter, keyLength, minKeyLength } from "../setup";
import "./recovery.css";

// The unlock screen's way in for a forgotten key: the recovery code and a new
// key, chosen under the same rules as when the vault was made.
export function RecoverWithCode({ onBack, onUnlocked }: { onBack(): void; onUnlocked(): void }) {
  const { t } = usePrefs();
  const { busy, error, setError, run } = useFormCommand();
  const id = useId();
  const [code, setCode] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (keyLength(next) < minKeyLength) return setError(t.errMin(minKeyLength));
    if (next !== confirmation) return setError(t.errMismatch);
    await run(() => backend.recoverWithCode(code, next), {
      leaves: true,
      then: () => {
        setCode("");
        setNext("");
        setConfirmation("");
        onUnlocked();
      },
    });
  }

  return (
    <>
      <p className="auth-lead">{t.recoverLead}</p>
      <form className="auth-form recover-form" noValidate onSubmit={submit}>
        <label className="field-label" htmlFor={`${id}-code`}>
          {t.recoveryCode}
        </label>
        <input
          id={`${id}-code`}
          className="field recover-code-field"
          autoComplete="off"
          spellCheck={false}
          autoFocus
          disabled={busy}
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
        <label className="field-label" htmlFor={`${id}-new`}>
          {t.newKey}
        </label>
        <input
          id={`${id}-new`}
          className="field"
          type="password"
          autoComplete="new-password"
          disabled={busy}
          value={next}
          onChange={(event) => setNext(event.target.value)}
        />
        <KeyMeter value={next} />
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
        <ErrorLine text={error} />
        <button
          type="submit"
          className="primary-btn"
          disabled={busy || code.trim() === "" || next === "" || confirmation === ""}
        >
          {busy ? t.recovering : t.recoverOpen}
        </button>
      </form>
      <button type="button" className="link-btn" disabled={busy} onClick={onBack}>
        {t.backToKey}
      </button>
    </>
  );
}
