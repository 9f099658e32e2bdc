import { useEffect, useRef, type ReactNode } from "react";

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

const focusable =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

// A dialog above a dimmed, blurred page. Keyboard focus stays inside while it is
// open and goes back where it was when it closes; a press on the backdrop itself
// (not one that started inside the dialog) closes it when the dialog allows.
// Esc and Enter belong to the content: each dialog decides what they do.
export function Modal({ labelledBy, label, look = "screen", className, width, onClose, children }: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  // Taken while rendering: the content's own effects may move the focus first.
  const focusBefore = useRef(document.activeElement);

  useEffect(() => {
    const before = focusBefore.current;
    if (!dialog.current?.contains(document.activeElement)) dialog.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  const keepFocusInside = (event: React.KeyboardEvent) => {
    if (event.key !== "Tab" || !dialog.current) return;
    const items = [...dialog.current.querySelectorAll<HTMLElement>(focusable)];
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    if (event.shiftKey && (document.activeElement === first || document.activeElement === dialog.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const prefix = look === "explorer" ? "mv-" : "";
  return (
    <div
      className={`${prefix}backdrop`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose?.();
      }}
    >
      <div
        ref={dialog}
        className={`${prefix}dialog${className ? ` ${className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        style={width === undefined ? undefined : { width }}
        tabIndex={-1}
        onKeyDown={keepFocusInside}
      >
        {children}
      </div>
    </div>
  );
}
