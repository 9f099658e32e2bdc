import type { Messages } from "../../../lib/i18n/messages";
import { typeLabel } from "./fileTypes";
import { fileKey, fileTime, folderKey, type FileView, type FolderId, type Listing, type VisibleItem } from "./model";

export type SortKey = "name" | "date" | "type" | "size";

export interface Sort {
  key: SortKey;
  dir: 1 | -1;
}

export const initialSort: Sort = { key: "name", dir: 1 };

// A click on the active column reverses it; any other column starts ascending.
export function nextSort(sort: Sort, key: SortKey): Sort {
  return sort.key === key ? { key, dir: sort.dir === 1 ? -1 : 1 } : { key, dir: 1 };
}

function fileComparator(sort: SortKey, t: Messages, collator: Intl.Collator) {
  switch (sort) {
    case "name":
      return (a: FileView, b: FileView) => collator.compare(a.name, b.name);
    case "date":
      return (a: FileView, b: FileView) => fileTime(a) - fileTime(b);
    case "size":
      return (a: FileView, b: FileView) => a.size - b.size;
    case "type": {
      // One label per file rather than two per comparison.
      const labels = new Map<FileView, string>();
      const label = (f: FileView) => {
        let text = labels.get(f);
        if (text === undefined) labels.set(f, (text = typeLabel(t, f.name)));
        return text;
      };
      return (a: FileView, b: FileView) => collator.compare(label(a), label(b)) || collator.compare(a.name, b.name);
    }
  }
}

// Folders first, always by name (reversed only when sorting by name), then files.
// Array sort is stable, so items that compare equal keep the listing's order.
export function visibleItems(
  listing: Listing,
  current: FolderId,
  sort: Sort,
  t: Messages,
  collator: Intl.Collator,
): VisibleItem[] {
  const folderDir = sort.key === "name" ? sort.dir : 1;
  const folders = listing.folders
    .filter((f) => f.parent === current)
    .sort((a, b) => folderDir * collator.compare(a.name, b.name));
  const compare = fileComparator(sort.key, t, collator);
  const files = listing.files.filter((f) => f.folder === current).sort((a, b) => sort.dir * compare(a, b));
  return [
    ...folders.map((folder): VisibleItem => ({ kind: "folder", key: folderKey(folder.id), folder })),
    ...files.map((file): VisibleItem => ({ kind: "file", key: fileKey(file.id), file })),
  ];
}
