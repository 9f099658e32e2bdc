import type { FolderNameState } from "./dialogs/FolderNameDialog";
import type { HideState } from "./dialogs/HideDialog";
import type { FolderId } from "./model";

// What is open over the items; never two things at once.
export type Overlay =
  | { kind: "none" }
  | { kind: "menu"; x: number; y: number; key: string | null }
  | { kind: "name"; dialog: FolderNameState }
  | { kind: "move"; files: string[]; folders: string[]; target: FolderId }
  | { kind: "hide"; dialog: HideState; target: FolderId }
  | { kind: "viewer"; id: string };

export const noOverlay: Overlay = { kind: "none" };

// The menu leaves the keyboard and new batches of files alone; everything else
// holds them until it closes.
export function isModal(overlay: Overlay): boolean {
  return overlay.kind !== "none" && overlay.kind !== "menu";
}

// Closes the overlay only while it is still one of that kind: a step that ends late
// must not close what was opened since.
export function closing(kind: Overlay["kind"]) {
  return (overlay: Overlay): Overlay => (overlay.kind === kind ? noOverlay : overlay);
}
