// Which thumbnails to ask for, and when. The screen says which pictures are in
// view (with a margin) each time that changes; only those are asked for, in that
// order, and never more than `limit` at once so the backend's workers stay free
// for what the user does. A picture that scrolls away before its turn is never
// asked for; one already asked is let finish, since its answer is on the way.

export type ThumbnailAnswer = string | null;

export class ThumbnailQueue {
  private wanted: string[] = [];
  private readonly inFlight = new Set<string>();
  // Bumped by stop: an answer of an earlier generation lands nowhere.
  private generation = 0;

  constructor(
    private readonly fetch: (id: string) => Promise<unknown>,
    // Whether an id has its answer already (a thumbnail or the lack of one).
    private readonly known: (id: string) => boolean,
    private readonly answered: (id: string, answer: ThumbnailAnswer) => void,
    private readonly limit = 3,
  ) {}

  // `ids`: the pictures in view, in display order; replaces what was wanted before.
  want(ids: readonly string[]): void {
    this.wanted = ids.filter((id) => !this.known(id));
    this.pump();
  }

  get active(): number {
    return this.inFlight.size;
  }

  // The screen is going away: nothing more is asked and no answer on the way
  // lands. A later `want` starts afresh.
  stop(): void {
    this.generation++;
    this.wanted = [];
    this.inFlight.clear();
  }

  private pump(): void {
    while (this.inFlight.size < this.limit) {
      const next = this.wanted.findIndex((id) => !this.inFlight.has(id) && !this.known(id));
      if (next < 0) return;
      const [id] = this.wanted.splice(next, 1);
      void this.ask(id);
    }
  }

  private async ask(id: string): Promise<void> {
    const generation = this.generation;
    this.inFlight.add(id);
    let answer: ThumbnailAnswer;
    try {
      const value = await this.fetch(id);
      answer = typeof value === "string" && value !== "" ? value : null;
    } catch {
      answer = null;
    }
    if (generation !== this.generation) return;
    this.inFlight.delete(id);
    this.answered(id, answer);
    this.pump();
  }
}
