import type { DragDropEvent } from "../platform/host";
import type { FolderId } from "./model";

// What the explorer needs from the page's backend wrapper (one method per command).
export interface ExplorerBackend {
  list(): Promise<unknown>;
  inspect(path: string): Promise<unknown>;
  hide(path: string, folder: FolderId): Promise<unknown>;
  open(id: string): Promise<unknown>;
  restore(id: string, dest: string): Promise<unknown>;
  createFolder(name: string, parent: FolderId): Promise<unknown>;
  renameFolder(id: string, name: string): Promise<unknown>;
  deleteFolder(id: string): Promise<unknown>;
  moveItems(files: string[], folders: string[], target: FolderId): Promise<unknown>;
  thumbnail(id: string): Promise<unknown>;
  preview(id: string): Promise<unknown>;
}

// The native dialogs and the drag events of the desktop host.
export interface ExplorerHost {
  openFiles(title: string): Promise<string[] | string | null>;
  saveFile(title: string, proposedName: string): Promise<string | null>;
  onDragDrop(listener: (event: DragDropEvent) => void): () => void;
}

export interface ToastOptions {
  error?: boolean;
  sticky?: boolean;
}

export interface Toaster {
  show(text: string, options?: ToastOptions): void;
  clear(): void;
}
