// What the desktop host injects into the page as `window.marrowvale` before the
// page's own script runs. The page reaches the backend and the native dialogs
// only through this object.

export type DragEventType = "enter" | "over" | "drop" | "leave";

export interface DragDropEvent {
  type: DragEventType;
  // Pointer position in physical pixels, relative to the web view.
  position: { x: number; y: number };
  // Absolute file paths; present for "enter" and "drop".
  paths?: string[];
}

// Bytes done of the total; `done` never goes down and ends at `total`.
export type ProgressListener = (done: number, total: number) => void;

export interface MarrowvaleHost {
  // Runs a backend command. Resolves with its JSON value; rejects with the
  // message string (a user-facing text, or the host's own text for an unknown
  // command or arguments it cannot decode).
  // `onProgress`, when given, hears how far a long command (hiding, restoring,
  // opening) has got, about ten times a second, until it answers.
  invoke(cmd: string, args?: Record<string, unknown>, onProgress?: ProgressListener): Promise<unknown>;
  // Native open dialog: several files, no folders, no filter. Null when cancelled.
  openFiles(title: string): Promise<string[] | null>;
  // Native save dialog with a proposed file name. Null when cancelled.
  saveFile(title: string, proposedName: string): Promise<string | null>;
  // Native folder chooser (a new folder may be made in it). Null when cancelled.
  chooseFolder(title: string): Promise<string | null>;
  // Files dragged from the desktop over the window. Returns the unsubscribe function.
  onDragDrop(listener: (event: DragDropEvent) => void): () => void;
  // The window locks the vault by itself; these tell it when (idle minutes,
  // 0 for never; whether with the desktop session and sleep) and answer
  // whether the desktop can tell it of a session lock or of sleep.
  autoLock?(minutes: number, withSession: boolean): Promise<{ session: "available" | "unavailable" }>;
  // Why the window last locked the vault by itself; null after an unlock or
  // when the user locked it.
  lockReason?(): Promise<LockReason>;
}

export type LockReason = { cause: "idle"; minutes: number } | { cause: "session" } | { cause: "sleep" } | null;

declare global {
  interface Window {
    marrowvale?: MarrowvaleHost;
  }
}

export function host(): MarrowvaleHost {
  if (!window.marrowvale) throw new Error("the desktop host is not available");
  return window.marrowvale;
}
