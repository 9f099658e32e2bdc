import { useCallback, useEffect, useRef, useState } from "react";
import { ProgressBar } from "./ProgressBar";

// A bar under the text, for work that reports how far it got.
export interface ToastProgress {
  // Between 0 and 1.
  fraction: number;
  detail: string;
}

// A button in the notice, such as Cancel for the work it reports on.
export interface ToastAction {
  label: string;
  run(): void;
}

export interface ToastState {
  text: string;
  error: boolean;
  sticky: boolean;
  progress?: ToastProgress;
  action?: ToastAction;
}

export interface ToastOptions {
  error?: boolean;
  sticky?: boolean;
  progress?: ToastProgress;
  action?: ToastAction;
}

export type ShowToast = (text: string, options?: ToastOptions) => void;

export const toastDuration = 2800;

// One notice at a time: a new one replaces the old and restarts the count; a
// sticky one stays until it is replaced or cleared.
export function useToast() {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<number | undefined>(undefined);

  const clearToast = useCallback(() => {
    window.clearTimeout(timer.current);
    setToast(null);
  }, []);

  const showToast = useCallback<ShowToast>((text, options = {}) => {
    window.clearTimeout(timer.current);
    const next = { text, error: options.error ?? false, sticky: options.sticky ?? false, progress: options.progress, action: options.action };
    setToast(next);
    if (!next.sticky) timer.current = window.setTimeout(() => setToast(null), toastDuration);
  }, []);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  return { toast, showToast, clearToast };
}

// The status region stays in the page so that assistive technology announces
// each notice as it appears.
export function Toast({ toast }: { toast: ToastState | null }) {
  return (
    <div className="toast-region" role="status">
      {toast && !toast.progress && !toast.action && <div className={toast.error ? "toast error" : "toast"}>{toast.text}</div>}
      {toast && (toast.progress || toast.action) && (
        <div className={`toast toast-working${toast.error ? " error" : ""}`}>
          <div className="toast-lines">
            <span>{toast.text}</span>
            {toast.progress && (
              <>
                <ProgressBar done={Math.round(toast.progress.fraction * 100)} total={100} look="inverse" />
                <span className="toast-detail">{toast.progress.detail}</span>
              </>
            )}
          </div>
          {toast.action && (
            <button type="button" className="toast-action" onClick={toast.action.run}>
              {toast.action.label}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
