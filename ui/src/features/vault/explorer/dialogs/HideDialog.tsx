import type { Messages } from "../../../../lib/i18n/messages";
import { CheckIcon } from "../components/icons";
import { Spinner } from "../../../../components/Spinner";
import { Modal } from "../../../../components/Modal";
import { ProgressBar } from "../../../../components/ProgressBar";
import { secondsLeft, timeLeftText, type Transfer } from "../transfer";

export interface HideState {
  items: { path: string; name: string }[];
  targetName: string;
  phase: "confirm" | "working" | "done";
  // Position of the file being protected; the number of items once done.
  index: number;
  failures: { name: string; error: string }[];
  // The current file's bytes, once the backend has reported them.
  transfer?: Transfer;
  // Cancel was pressed: the current file is being stopped.
  stopping?: boolean;
  // The batch ended by Cancel, with this many files protected; the rest were
  // left where they were.
  stopped?: { protectedCount: number };
}

const shownNames = 4;

export function HideDialog({ t, sizeText, state, onCancel, onConfirm, onStop, onClose }: {
  t: Messages;
  sizeText(bytes: number): string;
  state: HideState;
  onCancel(): void;
  onConfirm(): void;
  // Stops the file being protected and skips the rest of the batch.
  onStop(): void;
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
    const transfer = state.transfer;
    const left = transfer ? secondsLeft(transfer) : null;
    const title = state.stopping ? t.stopping : t.protecting;
    return (
      <Modal look="explorer" width={400} label={title}>
        <div className="hide-working">
          <Spinner />
          <h2 className="mv-dialog-title">{title}</h2>
          {n > 1 && <p className="hide-progress-label">{t.progress(state.index + 1, n)}</p>}
          {transfer && transfer.total > 0 && (
            <>
              <ProgressBar done={transfer.done} total={transfer.total} />
              <p className="hide-progress-label hide-bytes">
                {t.progress(sizeText(transfer.done), sizeText(transfer.total))}
                {left !== null && <span className="hide-time-left"> · {timeLeftText(t, left)}</span>}
              </p>
            </>
          )}
        </div>
        <div className="mv-dialog-buttons">
          <button type="button" className="mv-btn outline" onClick={onStop} disabled={state.stopping}>
            {t.cancel}
          </button>
        </div>
      </Modal>
    );
  }
  if (state.stopped) {
    const { protectedCount } = state.stopped;
    return (
      <Modal look="explorer" width={400} label={t.hideStopped}>
        <h2 className="mv-dialog-title">{t.hideStopped}</h2>
        <p className="hide-note">
          {t.protectedN(protectedCount)} {t.leftInPlaceN(n - protectedCount)}
        </p>
        {state.failures.length > 0 && <Failures failures={state.failures} />}
        <div className="mv-dialog-buttons">
          <button type="button" className="mv-btn filled" onClick={onClose} autoFocus>
            {t.close}
          </button>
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
      <Failures failures={state.failures} />
      <p className="hide-note">{t.originalsKept}</p>
      <div className="mv-dialog-buttons">
        <button type="button" className="mv-btn filled" onClick={onClose} autoFocus>
          {t.close}
        </button>
      </div>
    </Modal>
  );
}

function Failures({ failures }: { failures: HideState["failures"] }) {
  return (
    <ul className="hide-failures">
      {failures.map((f, i) => (
        <li key={i}>
          <b>{f.name}</b>
          <span>{f.error}</span>
        </li>
      ))}
    </ul>
  );
}
