import { useId, useState, type FormEvent } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { useFormCommand } from "../../components/useFormCommand";
import { backend } from "../../lib/backend/backend";
import { usePrefs } from "../../lib/prefs/Prefs";
import { NewKeyFields, useNewKey } from "../setup";
import "./recovery.css";

// The unlock screen's way in for a forgotten key: the recovery code and a new
// key, chosen under the same rules as when the vault was made.
export function RecoverWithCode({ onBack, onUnlocked }: { onBack(): void; onUnlocked(): void }) {
  const { t } = usePrefs();
  const { busy, error, setError, run } = useFormCommand();
  const id = useId();
  const [code, setCode] = useState("");
  const newKey = useNewKey();

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const problem = newKey.problem(t);
    if (problem) return setError(problem);
    await run(() => backend.recoverWithCode(code, newKey.key), {
      leaves: true,
      then: () => {
        setCode("");
        newKey.clear();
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
        <NewKeyFields id={id} name="new" label={t.newKey} newKey={newKey} busy={busy} />
        <ErrorLine text={error} />
        <button
          type="submit"
          className="primary-btn"
          disabled={busy || code.trim() === "" || !newKey.filled}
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
