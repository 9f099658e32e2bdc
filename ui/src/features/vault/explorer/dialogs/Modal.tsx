import type { ReactNode } from "react";

// A dialog over the dimmed screen. These dialogs close only through their own
// buttons: a press on the backdrop and Esc do nothing.
export function Modal({ width, label, className, children }: { width: number; label?: string; className?: string; children: ReactNode }) {
  return (
    <div className="mv-backdrop">
      <div
        className={`mv-dialog${className ? ` ${className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={{ width }}
      >
        {children}
      </div>
    </div>
  );
}
