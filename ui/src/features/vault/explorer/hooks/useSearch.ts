import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import type { FolderObj, Listing } from "../model";
import type { SortedListing } from "../order";
import { nameKeys, searchItems, type SearchItem } from "../search";

export const searchDrawnMark = "marrowvale:search-drawn";

// The search field's text and what it finds across every folder. The hits follow
// the text a step behind (a deferred value), so typing never waits for a search
// over a large vault; the names' keys are made when a search starts.
export function useSearch(listing: Listing, sorted: SortedListing, folders: Map<string, FolderObj>) {
  const [query, setQuery] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const typed = useDeferredValue(query);
  const active = typed.trim() !== "";
  const keys = useMemo(() => (active ? nameKeys(listing) : null), [active, listing]);
  const hits: SearchItem[] | null = useMemo(() => (keys ? searchItems(sorted, keys, folders, typed) : null), [keys, sorted, folders, typed]);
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
