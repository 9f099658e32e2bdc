import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { VisibleItem } from "../model";
import type { SortedListing } from "../order";
import { findIn, foundItems, searchIndex, type Found, type SearchIndex } from "../search";

export const searchDrawnMark = "marrowvale:search-drawn";

// Remembers the last search over one index, so that typing on narrows its hits.
// What it finds depends only on the text; the memory only saves time.
class Searcher {
  private last: Found | null = null;
  constructor(private readonly index: SearchIndex) {}
  find(query: string): Found {
    return (this.last = findIn(this.index, query, this.last));
  }
}

// The search field's text and what it finds across every folder, in the same
// render as the key that changed it: with the names' keys made beforehand and
// each key narrowing the last hits, a search over a large vault costs
// milliseconds, less than the extra frame a deferred update would wait for. The
// keys are made once per listing and order, as soon as the field is focused (or
// text arrives): by the first key they are ready.
export function useSearch(sorted: SortedListing) {
  const [query, setQuery] = useState("");
  const [armed, setArmed] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const typed = query;
  const active = typed.trim() !== "";

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    // Not a transition: one that keys typed meanwhile interrupt would throw the
    // keys away and start again, and could keep doing so while typing goes on.
    const arm = () => setArmed(true);
    // Left without text: no search to serve, and no keys to remake at every refresh.
    const disarm = () => setArmed(false);
    el.addEventListener("focus", arm);
    el.addEventListener("blur", disarm);
    return () => {
      el.removeEventListener("focus", arm);
      el.removeEventListener("blur", disarm);
    };
  }, []);

  // Kept (not remade) as long as either holds: leaving the field with text in it changes nothing.
  const needed = armed || active;
  const searcher = useMemo(() => (needed ? new Searcher(searchIndex(sorted)) : null), [needed, sorted]);
  const hits: VisibleItem[] | null = useMemo(() => (searcher && active ? foundItems(searcher.find(typed)) : null), [searcher, active, typed]);
  // Painted once a task queued from the next animation frame runs; the mark
  // carries the text the hits are for, so a measurement can tell how long after
  // the last key the screen showed them.
  useEffect(() => {
    if (!hits) return;
    const frame = requestAnimationFrame(() => setTimeout(() => performance.mark(searchDrawnMark, { detail: typed })));
    return () => cancelAnimationFrame(frame);
  }, [hits, typed]);
  const focus = useCallback(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  return { query, setQuery, hits, field, focus };
}
