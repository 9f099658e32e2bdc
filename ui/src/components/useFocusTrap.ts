import { useEffect, useRef, type KeyboardEvent } from "react";

const focusable =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

// Keyboard focus for something open over the page: it moves inside on open (unless
// the content already took it), Tab and Shift+Tab go round inside, and on close it
// goes back where it was. The element needs tabIndex -1 to take the focus itself.
export function useFocusTrap<T extends HTMLElement>() {
  const box = useRef<T>(null);
  // Taken while rendering: the content's own effects may move the focus first.
  const focusBefore = useRef(document.activeElement);

  useEffect(() => {
    const before = focusBefore.current;
    if (!box.current?.contains(document.activeElement)) box.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Tab" || !box.current) return;
    const items = [...box.current.querySelectorAll<HTMLElement>(focusable)];
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    if (event.shiftKey && (document.activeElement === first || document.activeElement === box.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return { ref: box, onKeyDown };
}
