import { useCallback, useEffect, useRef, useState } from "react";

export interface ToastState {
  text: string;
  error: boolean;
  sticky: boolean;
}

export interface ToastOptions {
  error?: boolean;
  sticky?: boolean;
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
    const next = { text, error: options.error ?? false, sticky: options.sticky ?? false };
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
      {toast && <div className={toast.error ? "toast error" : "toast"}>{toast.text}</div>}
    </div>
  );
}
