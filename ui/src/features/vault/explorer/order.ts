import type { Messages } from "../../../lib/i18n/messages";
import { typeLabel } from "./fileTypes";
import { sortByName } from "./nameOrder";
import { fileKey, fileTime, folderKey, type FileView, type FolderId, type FolderObj, type Listing, type VisibleItem } from "./model";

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

export interface SortedListing {
  folders: FolderObj[];
  files: FileView[];
}

// The whole listing in display order, sorted once so that opening a folder or
// typing a search only filters it. Folders always go by name (reversed only when
// sorting by name). Array sort is stable, so items that compare equal keep the
// listing's order, and filtering the sorted whole gives what sorting the part would.
export function sortedListing(listing: Listing, sort: Sort, t: Messages, collator: Intl.Collator): SortedListing {
  const byName = (item: { name: string }) => item.name;
  const folders = sortByName(listing.folders, byName, collator, sort.key === "name" ? sort.dir : 1);
  if (sort.key === "name") return { folders, files: sortByName(listing.files, byName, collator, sort.dir) };
  const compare = fileComparator(sort.key, t, collator);
  return { folders, files: [...listing.files].sort((a, b) => sort.dir * compare(a, b)) };
}

// The items of a sorted listing, in its order, made once per listing and order:
// every folder opened and every search over it hands out these same objects
// rather than wrapping a hundred thousand files anew.
export interface SortedItems {
  folders: VisibleItem[];
  files: VisibleItem[];
}

const itemsOfSorted = new WeakMap<SortedListing, SortedItems>();

export function sortedItems(sorted: SortedListing): SortedItems {
  let items = itemsOfSorted.get(sorted);
  if (!items) {
    items = {
      folders: sorted.folders.map((folder): VisibleItem => ({ kind: "folder", key: folderKey(folder.id), folder })),
      files: sorted.files.map((file): VisibleItem => ({ kind: "file", key: fileKey(file.id), file })),
    };
    itemsOfSorted.set(sorted, items);
  }
  return items;
}

// A folder's items: folders first, then files.
export function itemsIn(sorted: SortedListing, current: FolderId): VisibleItem[] {
  const all = sortedItems(sorted);
  const items: VisibleItem[] = [];
  sorted.folders.forEach((folder, i) => folder.parent === current && items.push(all.folders[i]));
  sorted.files.forEach((file, i) => file.folder === current && items.push(all.files[i]));
  return items;
}

export function visibleItems(
  listing: Listing,
  current: FolderId,
  sort: Sort,
  t: Messages,
  collator: Intl.Collator,
): VisibleItem[] {
  return itemsIn(sortedListing(listing, sort, t, collator), current);
}
