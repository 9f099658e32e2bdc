import { useId, useLayoutEffect, useRef, type ChangeEvent, type FormEvent } from "react";
import type { Messages } from "../../../../lib/i18n/messages";
import { Modal } from "../../../../components/Modal";

export interface FolderNameState {
  mode: "create" | "rename";
  id?: string;
  value: string;
  busy: boolean;
  error: string;
}

// The backend's limit counts Unicode scalar values; an input's own maxLength
// counts UTF-16 units and would stop a name of emoji at half the length.
export const folderNameMaxLength = 120;

// What was just typed or pasted ends at the caret: the part of it that does not
// fit is dropped, as a field's own limit cuts a paste, and the caret stays after
// what was kept.
export function fitFolderName(value: string, caret: number): { value: string; caret: number } {
  const excess = [...value].length - folderNameMaxLength;
  if (excess <= 0) return { value, caret };
  const before = [...value.slice(0, caret)];
  const after = value.slice(caret);
  if (excess > before.length) {
    const kept = [...after].slice(0, folderNameMaxLength).join("");
    return { value: kept, caret: 0 };
  }
  const kept = before.slice(0, before.length - excess).join("");
  return { value: kept + after, caret: kept.length };
}

export function FolderNameDialog({ t, state, onChange, onCancel, onSubmit }: {
  t: Messages;
  state: FolderNameState;
  onChange(value: string): void;
  onCancel(): void;
  onSubmit(): void;
}) {
  const title = state.mode === "create" ? t.newFolder : t.renameFolder;
  const errorId = useId();
  const blank = state.value.trim() === "";
  const field = useRef<HTMLInputElement>(null);
  const caret = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (caret.current === null || !field.current) return;
    field.current.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });
  const change = (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const fitted = fitFolderName(input.value, input.selectionEnd ?? input.value.length);
    if (fitted.value !== input.value) caret.current = fitted.caret;
    onChange(fitted.value);
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!state.busy && !blank) onSubmit();
  };
  return (
    <Modal look="explorer" width={400} label={title}>
      <form onSubmit={submit} noValidate>
        <h2 className="mv-dialog-title">{title}</h2>
        <input
          className="mv-field"
          type="text"
          ref={field}
          value={state.value}
          disabled={state.busy}
          autoFocus
          spellCheck={false}
          aria-label={title}
          aria-describedby={state.error ? errorId : undefined}
          onFocus={(e) => e.currentTarget.select()}
          onChange={change}
        />
        {state.error && (
          <p className="mv-field-error" id={errorId} role="alert">
            {state.error}
          </p>
        )}
        <div className="mv-dialog-buttons">
          <button type="button" className="mv-btn outline" onClick={onCancel}>
            {t.cancel}
          </button>
          <button type="submit" className="mv-btn filled" disabled={state.busy || blank}>
            {state.mode === "create" ? t.createFolder : t.save}
          </button>
        </div>
      </form>
    </Modal>
  );
}
