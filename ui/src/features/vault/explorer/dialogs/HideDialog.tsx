import type { Messages } from "../../../../lib/i18n/messages";
import { CheckIcon } from "../components/icons";
import { Spinner } from "../../../../components/Spinner";
import { Modal } from "../../../../components/Modal";

export interface HideState {
  items: { path: string; name: string }[];
  targetName: string;
  phase: "confirm" | "working" | "done";
  // Position of the file being protected; the number of items once done.
  index: number;
  failures: { name: string; error: string }[];
}

const shownNames = 4;

export function HideDialog({ t, state, onCancel, onConfirm, onClose }: {
  t: Messages;
  state: HideState;
  onCancel(): void;
  onConfirm(): void;
  onClose(): void;
}) {
  const n = state.items.length;
  if (state.phase === "confirm") {
    const around = t.protectedIn(n);
    return (
      <Modal look="explorer" width={400} label={t.hideQ(n)}>
        <h2 className="mv-dialog-title">{t.hideQ(n)}</h2>
        <ul className="hide-names">
          {state.items.slice(0, shownNames).map((item, i) => (
            <li key={i} className="hide-name" title={item.name}>
              {item.name}
            </li>
          ))}
        </ul>
        {n > shownNames && <p className="hide-more">{t.andMore(n - shownNames)}</p>}
        <p className="hide-where">
          {around.before} <b>{state.targetName}</b>
          {around.after ? ` ${around.after}` : ""}.
        </p>
        <div className="mv-dialog-buttons">
          <button type="button" className="mv-btn outline" onClick={onCancel}>
            {t.cancel}
          </button>
          <button type="button" className="mv-btn filled" onClick={onConfirm} autoFocus>
            {t.hideBtn(n)}
          </button>
        </div>
      </Modal>
    );
  }
  if (state.phase === "working") {
    return (
      <Modal look="explorer" width={400} label={t.protecting}>
        <div className="hide-working">
          <Spinner />
          <h2 className="mv-dialog-title">{t.protecting}</h2>
          {n > 1 && (
            <>
              <p className="hide-progress-label">{t.progress(state.index + 1, n)}</p>
              <div className="hide-progress" role="progressbar" aria-valuemin={0} aria-valuemax={n} aria-valuenow={state.index}>
                <div className="hide-progress-fill" style={{ width: `${(state.index / n) * 100}%` }} />
              </div>
            </>
          )}
        </div>
      </Modal>
    );
  }
  if (state.failures.length === 0) {
    return (
      <Modal look="explorer" width={400} label={t.doneTitle(n)}>
        <div className="hide-done">
          <span className="hide-check">
            <CheckIcon size={26} />
          </span>
          <h2 className="mv-dialog-title">{t.doneTitle(n)}</h2>
        </div>
      </Modal>
    );
  }
  const title = state.failures.length === n ? t.failAll : t.failSome;
  return (
    <Modal look="explorer" width={400} label={title}>
      <h2 className="mv-dialog-title">{title}</h2>
      <ul className="hide-failures">
        {state.failures.map((f, i) => (
          <li key={i}>
            <b>{f.name}</b>
            <span>{f.error}</span>
          </li>
        ))}
      </ul>
      <p className="hide-note">{t.originalsKept}</p>
      <div className="mv-dialog-buttons">
        <button type="button" className="mv-btn filled" onClick={onClose} autoFocus>
          {t.close}
        </button>
      </div>
    </Modal>
  );
}
