import type { Messages } from "../../../lib/i18n/messages";
import { maxDepth, type FolderId, type FolderObj, type Listing } from "./model";

// The first of "New folder", "New folder (2)", (3)… that no folder beside it uses,
// ignoring case as the backend does when it checks names.
export function proposedFolderName(listing: Listing, current: FolderId, t: Messages): string {
  const taken = new Set(listing.folders.filter((f) => f.parent === current).map((f) => f.name.toLowerCase()));
  if (!taken.has(t.newFolder.toLowerCase())) return t.newFolder;
  for (let n = 2; ; n++) {
    const name = t.newFolderN(n);
    if (!taken.has(name.toLowerCase())) return name;
  }
}

export interface TreeRow {
  id: FolderId;
  name: string;
  depth: number;
  disabled: boolean;
}

// True when `id` is one of `moved` or lies anywhere inside one of them.
function insideMoved(folders: Map<string, FolderObj>, moved: ReadonlySet<string>, id: string): boolean {
  let cursor: string | null = id;
  for (let step = 0; cursor !== null && step <= maxDepth; step++) {
    if (moved.has(cursor)) return true;
    cursor = folders.get(cursor)?.parent ?? null;
  }
  return false;
}

// Home first, then every folder depth first with siblings by name. A folder cannot
// go into itself or into anything below it, so those rows are disabled.
export function moveTreeRows(listing: Listing, moved: readonly string[], homeName: string, collator: Intl.Collator): TreeRow[] {
  const folders = new Map(listing.folders.map((f) => [f.id, f]));
  const children = new Map<FolderId, FolderObj[]>();
  for (const f of listing.folders) {
    const siblings = children.get(f.parent) ?? [];
    siblings.push(f);
    children.set(f.parent, siblings);
  }
  for (const list of children.values()) list.sort((a, b) => collator.compare(a.name, b.name));
  const movedSet = new Set(moved);
  const rows: TreeRow[] = [{ id: null, name: homeName, depth: 0, disabled: false }];
  const seen = new Set<string>();
  const walk = (parent: FolderId, depth: number) => {
    for (const f of children.get(parent) ?? []) {
      if (seen.has(f.id)) continue;
      seen.add(f.id);
      rows.push({ id: f.id, name: f.name, depth, disabled: insideMoved(folders, movedSet, f.id) });
      walk(f.id, depth + 1);
    }
  };
  walk(null, 1);
  return rows;
}
