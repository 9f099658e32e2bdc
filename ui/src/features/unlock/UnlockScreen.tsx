import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { backend, openSupport } from "../../lib/backend/backend";
import { ErrorLine } from "../../components/ErrorLine";
import { Icon } from "../../components/Icon";
import { Logo } from "../../components/Logo";
import { useFormCommand } from "../../components/useFormCommand";
import type { Messages } from "../../lib/i18n/messages";
import type { LockReason } from "../../lib/host";
import { usePrefs } from "../../lib/prefs/Prefs";
import { RecoverWithCode } from "../recovery";
import { SettingsCornerButton } from "../settings";

function reasonText(t: Messages, reason: LockReason): string {
  if (reason?.cause === "idle") return t.lockedIdle(reason.minutes);
  if (reason?.cause === "session") return t.lockedSession;
  if (reason?.cause === "sleep") return t.lockedSleep;
  return "";
}

export function UnlockScreen({ onUnlocked }: { onUnlocked(): void }) {
  const { t } = usePrefs();
  const { busy, error, run, alive } = useFormCommand();
  const id = useId();
  const field = useRef<HTMLInputElement>(null);
  const [key, setKey] = useState("");
  const [shown, setShown] = useState(false);
  const [failures, setFailures] = useState(0);
  const [reason, setReason] = useState<LockReason>(null);
  const [forgot, setForgot] = useState(false);

  // The window may have locked the vault by itself; it says why.
  useEffect(() => {
    window.marrowvale?.lockReason?.().then(
      (answer) => alive.current && setReason(answer),
      () => {},
    );
  }, [alive]);

  // Runs once the field is enabled again: every failure replays the shake and
  // puts the focus back so the user can correct the key at once.
  useEffect(() => {
    const input = field.current;
    if (failures === 0 || !input) return;
    input.classList.remove("shake");
    void input.offsetWidth; // restart the animation
    input.classList.add("shake");
    input.addEventListener("animationend", () => input.classList.remove("shake"), { once: true });
    input.focus();
  }, [failures]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || key === "") return;
    await run(() => backend.unlock(key), {
      leaves: true,
      then: () => {
        setKey("");
        onUnlocked();
      },
      failed: () => setFailures((n) => n + 1),
    });
  }

  return (
    <main className="screen auth-screen">
      <SettingsCornerButton />
      <div className="auth-column">
        <div className="lock-badge">
          <Icon name="lock" size={28} />
        </div>
        <Logo />
        {forgot ? (
          <RecoverWithCode onBack={() => setForgot(false)} onUnlocked={onUnlocked} />
        ) : (
          <>
            <p className="auth-lead">{t.lockedLead}</p>
            {reason && <p className="lock-reason">{reasonText(t, reason)}</p>}
            <form className="auth-form" noValidate onSubmit={submit}>
              <label className="visually-hidden" htmlFor={`${id}-key`}>
                {t.accessKey}
              </label>
              <input
                ref={field}
                id={`${id}-key`}
                className="field"
                type={shown ? "text" : "password"}
                placeholder={t.accessKey}
                autoComplete="current-password"
                autoFocus
                disabled={busy}
                value={key}
                onChange={(event) => setKey(event.target.value)}
              />
              <ErrorLine text={error} />
              <button type="submit" className="primary-btn" disabled={busy || key === ""}>
                {busy ? t.unlocking : t.unlock}
              </button>
            </form>
            <button type="button" className="link-btn" onClick={() => setShown((s) => !s)}>
              {shown ? t.hideKey : t.showKey}
            </button>
            <button type="button" className="link-btn" disabled={busy} onClick={() => setForgot(true)}>
              {t.forgotKey}
            </button>
          </>
        )}
        <button type="button" className="link-btn faint" onClick={openSupport}>
          {t.support}
        </button>
      </div>
    </main>
  );
}
