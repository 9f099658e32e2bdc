import { useCallback, useEffect, useMemo, useState } from "react";
import { emptyListing, type Listing } from "../model";
import type { ExplorerBackend } from "../ports";
import { ThumbnailLoader } from "../thumbnails";

export const listingMark = "marrowvale:listing";
export const listingDrawnMark = "marrowvale:listing-drawn";

// Anything but the listing's shape is a failure of the command.
function asListing(value: unknown): Listing {
  const v = value as Partial<Listing> | null;
  if (!v || !Array.isArray(v.folders) || !Array.isArray(v.files)) throw null;
  return { folders: v.folders, files: v.files };
}

// The vault's listing: asked for as the screen appears and again after every change.
export function useListing(backend: ExplorerBackend, onListingLost: () => void) {
  const [listing, setListing] = useState<Listing>(emptyListing);
  const [loaded, setLoaded] = useState(false);

  const refresh = useCallback(async () => {
    const next = asListing(await backend.list());
    performance.mark(listingMark);
    setListing(next);
    setLoaded(true);
  }, [backend]);

  // The frame after a new listing was committed has been painted once a task
  // queued from its animation frame runs; the pair of marks lets a measurement
  // see how long a listing takes to reach the screen.
  useEffect(() => {
    if (!loaded) return;
    const frame = requestAnimationFrame(() => setTimeout(() => performance.mark(listingDrawnMark)));
    return () => cancelAnimationFrame(frame);
  }, [listing, loaded]);

  useEffect(() => {
    refresh().catch(() => onListingLost());
    // Only the first listing decides whether the screen can stay.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { listing, loaded, refresh };
}

// Thumbnails of the pictures in view. The item view tells the loader what is in
// view (`show`) and draws again as each one arrives (`subscribe`); the rest of
// the screen does not.
export function useThumbnails(backend: ExplorerBackend) {
  const thumbs = useMemo(() => new ThumbnailLoader((id) => backend.thumbnail(id) as Promise<string | null>), [backend]);
  useEffect(() => () => thumbs.stop(), [thumbs]);
  return thumbs;
}
