import { useId, type FormEvent } from "react";
import type { Messages } from "../i18n/messages";
import { Modal } from "./Modal";

export interface FolderNameState {
  mode: "create" | "rename";
  id?: string;
  value: string;
  busy: boolean;
  error: string;
}

export const folderNameMaxLength = 120;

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
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!state.busy && !blank) onSubmit();
  };
  return (
    <Modal width={400} label={title}>
      <form onSubmit={submit} noValidate>
        <h2 className="mv-dialog-title">{title}</h2>
        <input
          className="mv-field"
          type="text"
          value={state.value}
          maxLength={folderNameMaxLength}
          disabled={state.busy}
          autoFocus
          spellCheck={false}
          aria-label={title}
          aria-describedby={state.error ? errorId : undefined}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => onChange(e.currentTarget.value)}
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
