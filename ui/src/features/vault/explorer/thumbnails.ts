// Thumbnails of the pictures on screen, fetched one at a time in display order.
// Each id is asked at most once while the vault screen lives: an id with no
// thumbnail (null answer or failure) is remembered as such.

export type ThumbnailFetch = (id: string) => Promise<string | null>;

export class ThumbnailLoader {
  private readonly cache = new Map<string, string | null>();
  private run = 0;

  constructor(
    private readonly fetch: ThumbnailFetch,
    private readonly changed: () => void,
  ) {}

  // undefined: not asked yet; null: no thumbnail; otherwise a data URL.
  get(id: string): string | null | undefined {
    return this.cache.get(id);
  }

  forget(id: string): void {
    this.cache.delete(id);
  }

  // Starts a run over `ids` (the visible pictures in display order) and abandons the
  // one before it: that run sends nothing more and its answer on the way is dropped.
  async load(ids: readonly string[]): Promise<void> {
    const run = ++this.run;
    for (const id of ids) {
      if (this.cache.has(id)) continue;
      let answer: string | null;
      try {
        const value = await this.fetch(id);
        answer = typeof value === "string" && value !== "" ? value : null;
      } catch {
        answer = null;
      }
      if (run !== this.run) return;
      this.cache.set(id, answer);
      this.changed();
    }
  }

  // The screen is going away: whatever is in flight must not land anywhere.
  stop(): void {
    this.run++;
  }
}
