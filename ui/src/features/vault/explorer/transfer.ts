import type { Messages } from "../../../lib/i18n/messages";

// How far the hiding, restoring or opening of one file has got: bytes done of
// the total, when it started and when the last report came (milliseconds).
export interface Transfer {
  done: number;
  total: number;
  startedAt: number;
  at: number;
}

// A guess made from the first moments swings too much to be shown.
export const timeLeftAfterMs = 2000;

// Restoring or opening a smaller file is over before a progress notice helps.
export const progressNoticeBytes = 64 * 1024 * 1024;

export function startTransfer(now: number, total = 0): Transfer {
  return { done: 0, total, startedAt: now, at: now };
}

export function reportTransfer(transfer: Transfer, done: number, total: number, now: number): Transfer {
  return { ...transfer, done: Math.max(transfer.done, Math.min(done, total)), total, at: now };
}

// Between 0 and 1.
export function fractionDone({ done, total }: Transfer): number {
  return total > 0 ? Math.min(1, done / total) : 0;
}

// Seconds left at the pace so far, or null while it is too early to tell.
export function secondsLeft({ done, total, startedAt, at }: Transfer): number | null {
  const elapsed = at - startedAt;
  if (elapsed < timeLeftAfterMs || done <= 0 || total <= done) return null;
  return ((total - done) * elapsed) / done / 1000;
}

export function timeLeftText(t: Messages, seconds: number): string {
  if (seconds < 60) return t.secondsLeft(Math.max(1, Math.ceil(seconds)));
  return t.minutesLeft(Math.ceil(seconds / 60));
}
