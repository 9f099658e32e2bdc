import { useEffect, useRef } from "react";

// Commands are never cancelled; an answer that arrives after its screen was left
// must change nothing, so handlers check this before touching state.
export function useAlive() {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

// The latest value, for handlers that finish after a re-render (an answer that
// arrives after the language changed is shown in the new language).
export function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
