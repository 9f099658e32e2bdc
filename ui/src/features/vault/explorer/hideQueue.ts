import type { FolderId } from "./model";

export interface Batch {
  paths: string[];
  target: FolderId;
}

export interface InspectedBatch {
  items: { path: string; name: string }[];
  target: FolderId;
  // The last refusal's text, if any path was refused.
  refusal: string | null;
}

// Inspects batches one after another. A batch that arrives while another is being
// inspected, or while its dialog is still open, waits its turn instead of being
// dropped: every path the user handed over reaches a dialog or a message.
export class HideQueue {
  private readonly waiting: Batch[] = [];
  private inspecting = false;
  private stopped = false;

  constructor(
    private readonly inspect: (path: string) => Promise<unknown>,
    private readonly describeRefusal: (rejection: unknown) => string,
    // Whether a dialog may be opened now (nothing modal on screen).
    private readonly ready: () => boolean,
    private readonly inspected: (batch: InspectedBatch) => void,
  ) {}

  submit(batch: Batch): void {
    if (batch.paths.length === 0 || this.stopped) return;
    this.waiting.push(batch);
    void this.pump();
  }

  get busy(): boolean {
    return this.inspecting;
  }

  get pending(): number {
    return this.waiting.length;
  }

  // Called whenever the screen may have stopped being modal.
  async pump(): Promise<void> {
    if (this.inspecting || this.stopped || this.waiting.length === 0 || !this.ready()) return;
    const batch = this.waiting.shift()!;
    this.inspecting = true;
    const items: InspectedBatch["items"] = [];
    let refusal: string | null = null;
    for (const path of batch.paths) {
      try {
        const answer = await this.inspect(path);
        const name = (answer as { name?: unknown } | null)?.name;
        items.push({ path, name: typeof name === "string" ? name : path });
      } catch (rejection) {
        refusal = this.describeRefusal(rejection);
      }
      if (this.stopped) return;
    }
    this.inspecting = false;
    this.inspected({ items, target: batch.target, refusal });
    // With a dialog open the next batch waits until it closes (the screen calls
    // pump again then); a batch that opened none leaves the way free at once.
    if (items.length === 0) void this.pump();
  }

  stop(): void {
    this.stopped = true;
    this.waiting.length = 0;
  }

  // The screen came back (React may unmount and mount an effect again).
  resume(): void {
    this.stopped = false;
  }
}
