import { useState } from "react";
import type { Messages } from "../../lib/i18n/messages";
import { usePrefs } from "../../lib/prefs/Prefs";
import { KeyMeter } from "./KeyMeter";
import { keyLength, minKeyLength } from "./rateKey";

// A key being chosen and its confirmation: what the forms that set a key (a
// new vault, a key change, a recovery) hold, check and clear alike.
export function useNewKey() {
  const [key, setKey] = useState("");
  const [confirmation, setConfirmation] = useState("");
  return {
    key,
    confirmation,
    setKey,
    setConfirmation,
    // Both fields hold something, so the form's button may be pressed.
    filled: key !== "" && confirmation !== "",
    // What keeps the key from being used, in the order a user fixes it; null when nothing does.
    problem: (t: Messages): string | null => {
      if (keyLength(key) < minKeyLength) return t.errMin(minKeyLength);
      if (key !== confirmation) return t.errMismatch;
      return null;
    },
    clear: () => {
      setKey("");
      setConfirmation("");
    },
  };
}

export type NewKey = ReturnType<typeof useNewKey>;

// The key field, its strength meter and the confirming field. `id` prefixes
// the fields' ids (`${id}-${name}` and `${id}-confirm`); `onEdit` hears every
// keystroke in either.
export function NewKeyFields({
  id,
  name,
  label,
  newKey,
  busy,
  autoFocus = false,
  onEdit,
}: {
  id: string;
  name: string;
  label: string;
  newKey: NewKey;
  busy: boolean;
  autoFocus?: boolean;
  onEdit?(): void;
}) {
  const { t } = usePrefs();
  const field = (suffix: string, text: string, value: string, set: (value: string) => void, focus: boolean) => (
    <>
      <label className="field-label" htmlFor={`${id}-${suffix}`}>
        {text}
      </label>
      <input
        id={`${id}-${suffix}`}
        className="field"
        type="password"
        autoComplete="new-password"
        autoFocus={focus}
        disabled={busy}
        value={value}
        onChange={(event) => {
          onEdit?.();
          set(event.target.value);
        }}
      />
    </>
  );
  return (
    <>
      {field(name, label, newKey.key, newKey.setKey, autoFocus)}
      <KeyMeter value={newKey.key} />
      {field("confirm", t.confirmKey, newKey.confirmation, newKey.setConfirmation, false)}
    </>
  );
}
