import { useId, useState, type FormEvent } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { Icon } from "../../components/Icon";
import { useFormCommand } from "../../components/useFormCommand";
import { backend } from "../../lib/backend/backend";
import { usePrefs } from "../../lib/prefs/Prefs";
import { NewKeyFields, useNewKey } from "../setup";

// The key is changed in place: the vault stays open, and only its header is rewritten.
export function ChangeKeySection() {
  const { t } = usePrefs();
  const { busy, error, setError, run } = useFormCommand();
  const id = useId();
  const [current, setCurrent] = useState("");
  const newKey = useNewKey();
  const [done, setDone] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setDone(false);
    const problem = newKey.problem(t);
    if (problem) return setError(problem);
    await run(() => backend.changeKey(current, newKey.key), {
      then: () => {
        setCurrent("");
        newKey.clear();
        setDone(true);
      },
    });
  }

  const field = (key: string, label: string, value: string, set: (v: string) => void, auto: string) => (
    <>
      <label className="field-label" htmlFor={`${id}-${key}`}>
        {label}
      </label>
      <input
        id={`${id}-${key}`}
        className="field"
        type="password"
        autoComplete={auto}
        disabled={busy}
        value={value}
        onChange={(event) => {
          setDone(false);
          set(event.target.value);
        }}
      />
    </>
  );

  return (
    <section className="settings-section">
      <h3>
        <Icon name="lock" size={16} />
        {t.changeKey}
      </h3>
      <p className="setting-note">{t.changeKeyNote}</p>
      <form className="auth-form care-form" noValidate onSubmit={submit}>
        {field("current", t.currentKey, current, setCurrent, "current-password")}
        <NewKeyFields id={id} name="new" label={t.newKey} newKey={newKey} busy={busy} onEdit={() => setDone(false)} />
        <ErrorLine text={error} />
        {done && (
          <p className="setting-note" role="status">
            {t.keyChanged}
          </p>
        )}
        <button
          type="submit"
          className="primary-btn"
          disabled={busy || current === "" || !newKey.filled}
        >
          {busy ? t.changingKey : t.changeKey}
        </button>
      </form>
    </section>
  );
}
