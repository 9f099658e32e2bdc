import type { ReactNode } from "react";
import { useFocusTrap } from "./useFocusTrap";

interface ModalProps {
  // The dialog's name: the id of its title, or the text itself.
  labelledBy?: string;
  label?: string;
  // The vault screen's dialogs wear the explorer's look (its mv-* classes).
  look?: "screen" | "explorer";
  className?: string;
  width?: number;
  // Without it a press on the backdrop does nothing: such a dialog closes only
  // through its own buttons.
  onClose?(): void;
  children: ReactNode;
}

// A dialog above a dimmed, blurred page, holding the keyboard focus while it is
// open (see useFocusTrap). A press on the backdrop itself (not one that started
// inside the dialog) closes it when the dialog allows; Esc and Enter belong to
// the content, each dialog decides what they do.
export function Modal({ labelledBy, label, look = "screen", className, width, onClose, children }: ModalProps) {
  const trap = useFocusTrap<HTMLDivElement>();

  const prefix = look === "explorer" ? "mv-" : "";
  return (
    <div
      className={`${prefix}backdrop`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose?.();
      }}
    >
      <div
        ref={trap.ref}
        className={`${prefix}dialog${className ? ` ${className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        style={width === undefined ? undefined : { width }}
        tabIndex={-1}
        onKeyDown={trap.onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
