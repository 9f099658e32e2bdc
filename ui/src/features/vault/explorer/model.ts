// The listing as the page reads `list_files`, and the item keys the explorer's
// selection, drag and menus are made of.

import type { FileView, FolderObject, Listing } from "../../../lib/backend/backend";

export type { FileView, Listing };
export type FolderObj = FolderObject;

export const emptyListing: Listing = { folders: [], files: [] };

// A folder id, or null for Home (the top level).
export type FolderId = string | null;

export type VisibleItem =
  | { kind: "folder"; key: string; folder: FolderObj }
  | { kind: "file"; key: string; file: FileView };

export const fileKey = (id: string) => `f:${id}`;
export const folderKey = (id: string) => `d:${id}`;

export function splitKeys(keys: Iterable<string>): { files: string[]; folders: string[] } {
  const files: string[] = [];
  const folders: string[] = [];
  for (const key of keys) {
    if (key.startsWith("f:")) files.push(key.slice(2));
    else if (key.startsWith("d:")) folders.push(key.slice(2));
  }
  return { files, folders };
}

// A zero modification time means the source file had none we could read.
export const fileTime = (file: FileView) => file.modified || file.added;

// Parent links come from the backend, but a damaged index could still hold a loop;
// every walk up the tree gives up after this many steps.
export const maxDepth = 200;

export function folderMap(listing: Listing): Map<string, FolderObj> {
  return new Map(listing.folders.map((f) => [f.id, f]));
}

// From the top down to `current`, without Home; stops at an id that is not in the
// listing.
export function breadcrumb(folders: Map<string, FolderObj>, current: FolderId): FolderObj[] {
  const path: FolderObj[] = [];
  let id = current;
  for (let step = 0; id !== null && step < maxDepth; step++) {
    const folder = folders.get(id);
    if (!folder) break;
    path.unshift(folder);
    id = folder.parent;
  }
  return path;
}

// The name shown for a move or drop target.
export function targetName(
  folders: Map<string, FolderObj>,
  target: FolderId,
  text: { home: string; folderFallback: string },
): string {
  if (target === null) return text.home;
  return folders.get(target)?.name ?? text.folderFallback;
}
