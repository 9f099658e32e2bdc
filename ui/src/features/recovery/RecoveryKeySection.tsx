import { useEffect, useId, useState, type FormEvent } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { Icon } from "../../components/Icon";
import { useFormCommand } from "../../components/useFormCommand";
import { backend, type RecoveryKeyStatus } from "../../lib/backend/backend";
import { host } from "../../lib/host";
import { usePrefs } from "../../lib/prefs/Prefs";
import { matchesGroup, pickGroup } from "./code";
import "./recovery.css";

type Note = "" | "copied" | "saved" | "ready" | "removed";

// A second way into the vault for a forgotten key. The code is shown once,
// right after it is made, and stays on screen until the user has typed one of
// its groups back: the backend keeps only what it opens, never the code.
export function RecoveryKeySection() {
  const { t, locale } = usePrefs();
  const { busy, error, setError, run, alive } = useFormCommand();
  const id = useId();
  const [status, setStatus] = useState<RecoveryKeyStatus | null>(null);
  const [code, setCode] = useState<string | null>(null);
  const [group, setGroup] = useState(1);
  const [typed, setTyped] = useState("");
  const [confirmingRemoval, setConfirmingRemoval] = useState(false);
  const [note, setNote] = useState<Note>("");

  useEffect(() => {
    backend.recoveryKeyStatus().then(
      (answer) => alive.current && setStatus(answer),
      () => {},
    );
  }, [alive]);

  async function create() {
    setNote("");
    await run(() => backend.createRecoveryKey(), {
      then: (answer) => {
        setCode(answer);
        setGroup(pickGroup(answer));
        setTyped("");
        setStatus({ exists: true, created: Math.floor(Date.now() / 1000) });
      },
    });
  }

  async function copy(shown: string) {
    setError("");
    try {
      await navigator.clipboard.writeText(shown);
      if (alive.current) setNote("copied");
    } catch {
      // The code stays on screen, selectable, for copying by hand.
    }
  }

  async function saveAsFile(shown: string) {
    setNote("");
    await run(
      async () => {
        const dest = await host().saveFile(t.saveCodeFile, "marrowvale-recovery-code.txt");
        if (dest === null) return false;
        await backend.saveRecoveryCode(shown, dest);
        return true;
      },
      { then: (saved) => saved && setNote("saved") },
    );
  }

  function confirm(event: FormEvent) {
    event.preventDefault();
    if (code === null) return;
    if (!matchesGroup(code, group, typed)) return setError(t.recoveryCheckWrong);
    setError("");
    setCode(null);
    setTyped("");
    setNote("ready");
  }

  async function remove() {
    setNote("");
    await run(() => backend.removeRecoveryKey(), {
      then: () => {
        setConfirmingRemoval(false);
        setStatus({ exists: false, created: 0 });
        setNote("removed");
      },
    });
  }

  const notes: Record<Exclude<Note, "">, string> = {
    copied: t.codeCopied,
    saved: t.codeSaved,
    ready: t.recoveryReady,
    removed: t.recoveryRemoved,
  };
  const createdOn =
    status?.exists && status.created > 0
      ? t.recoveryCreatedOn(new Intl.DateTimeFormat(locale, { dateStyle: "long" }).format(status.created * 1000))
      : "";

  return (
    <section className="settings-section recovery-section">
      <h3>
        <Icon name="lock" size={16} />
        {t.recoveryKey}
      </h3>
      <p className="setting-note">{t.recoveryNote}</p>
      {code === null ? (
        <>
          {status && <p className="setting-note">{status.exists ? createdOn : t.recoveryNone}</p>}
          {status?.exists && <p className="setting-note">{t.newRecoveryNote}</p>}
          <button type="button" className="primary-btn" disabled={busy} onClick={() => void create()}>
            {busy && !confirmingRemoval ? t.creatingRecovery : status?.exists ? t.newRecovery : t.createRecovery}
          </button>
          {status?.exists && (
            <div className="recovery-actions">
              {confirmingRemoval ? (
                <>
                  <button type="button" className="link-btn" disabled={busy} onClick={() => void remove()}>
                    {t.confirmRemove}
                  </button>
                  <button type="button" className="link-btn" disabled={busy} onClick={() => setConfirmingRemoval(false)}>
                    {t.cancel}
                  </button>
                </>
              ) : (
                <button type="button" className="link-btn" disabled={busy} onClick={() => setConfirmingRemoval(true)}>
                  {t.removeRecovery}
                </button>
              )}
            </div>
          )}
        </>
      ) : (
        <>
          <p className="setting-note">{t.recoveryShownOnce}</p>
          <code className="recovery-code" aria-label={t.recoveryCode}>
            {code}
          </code>
          <div className="recovery-actions">
            <button type="button" className="link-btn" onClick={() => void copy(code)}>
              {t.copyCode}
            </button>
            <button type="button" className="link-btn" disabled={busy} onClick={() => void saveAsFile(code)}>
              {t.saveCodeFile}
            </button>
          </div>
          <form className="recovery-check" noValidate onSubmit={confirm}>
            <label className="field-label" htmlFor={`${id}-check`}>
              {t.recoveryCheck(group)}
            </label>
            <input
              id={`${id}-check`}
              className="field"
              autoComplete="off"
              spellCheck={false}
              maxLength={12}
              value={typed}
              onChange={(event) => {
                setError("");
                setTyped(event.target.value);
              }}
            />
            <button type="submit" className="primary-btn" disabled={typed.trim() === ""}>
              {t.recoveryDone}
            </button>
          </form>
        </>
      )}
      <ErrorLine text={error} />
      {note !== "" && (
        <p className="setting-note" role="status">
          {notes[note]}
        </p>
      )}
    </section>
  );
}
