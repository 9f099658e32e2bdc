import type { DragDropEvent } from "../../../lib/host";
import type { ToastOptions } from "../../../components/Toast";

export type { ToastOptions };
import type { backend } from "../../../lib/backend/backend";

// What the explorer needs from the page's backend wrapper: the wrapper's own
// methods and types, so that a test's stand-in cannot answer what the real
// command never would.
export type ExplorerBackend = Pick<
  typeof backend,
  | "list"
  | "inspect"
  | "hide"
  | "open"
  | "restore"
  | "createFolder"
  | "renameFolder"
  | "deleteFolder"
  | "moveItems"
  | "thumbnail"
  | "preview"
  | "cancel"
>;

// The native dialogs and the drag events of the desktop host.
export interface ExplorerHost {
  openFiles(title: string): Promise<string[] | string | null>;
  saveFile(title: string, proposedName: string): Promise<string | null>;
  onDragDrop(listener: (event: DragDropEvent) => void): () => void;
}

export interface Toaster {
  show(text: string, options?: ToastOptions): void;
  clear(): void;
}
