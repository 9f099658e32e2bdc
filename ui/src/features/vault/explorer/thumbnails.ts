import { ThumbnailQueue } from "./thumbnailQueue";

// Thumbnails of the pictures on screen, in display order. Each id is asked at
// most once while the vault screen lives: an id with no thumbnail (null answer or
// failure) is remembered as such. The screen asks through `show` (a few at a
// time, see thumbnailQueue.ts).

export type ThumbnailFetch = (id: string) => Promise<string | null>;

export class ThumbnailLoader {
  private readonly cache = new Map<string, string | null>();
  private readonly queue: ThumbnailQueue;
  // Who draws thumbnails: told of each answer, so that only they draw again.
  private readonly listeners = new Set<() => void>();
  private answers = 0;

  constructor(fetch: ThumbnailFetch) {
    this.queue = new ThumbnailQueue(
      fetch,
      (id) => this.cache.has(id),
      (id, answer) => {
        this.cache.set(id, answer);
        this.answered();
      },
    );
  }

  private answered(): void {
    this.answers++;
    for (const listener of this.listeners) listener();
  }

  // For useSyncExternalStore: `version` changes with every answer.
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get version(): number {
    return this.answers;
  }

  // The pictures in view (with a margin) changed.
  show(ids: readonly string[]): void {
    this.queue.want(ids);
  }

  // undefined: not asked yet; null: no thumbnail; otherwise a data URL.
  get(id: string): string | null | undefined {
    return this.cache.get(id);
  }

  forget(id: string): void {
    this.cache.delete(id);
  }

  // The screen is going away: whatever is in flight must not land anywhere.
  stop(): void {
    this.queue.stop();
  }
}
