// Finding items by name across every folder. The typed text and each name go
// through the same key, so what matches never depends on which side an accent or
// a capital is on: lower-cased the way the root locale does it (never the
// user's: a Turkish "I" must not turn into a dotless "ı"), decomposed, and with
// every combining mark dropped, so "é", "e\u0301" and "E" all become "e".

import { breadcrumb, fileKey, folderKey, type FolderObj, type Listing, type VisibleItem } from "./model";
import type { SortedListing } from "./order";

const combiningMarks = /\p{M}+/gu;

export function searchKey(text: string): string {
  return text.toLowerCase().normalize("NFD").replace(combiningMarks, "");
}

// An empty key (nothing typed, or only marks) matches nothing: no search is running.
export function keyMatches(nameKey: string, queryKey: string): boolean {
  return queryKey !== "" && nameKey.includes(queryKey);
}

export type SearchItem = VisibleItem & { place: FolderObj[] };

// Every name's key, made once per listing (not per sort order) so that each
// keystroke only compares.
export type NameKeys = Map<object, string>;

export function nameKeys(listing: Listing): NameKeys {
  const keys: NameKeys = new Map();
  for (const folder of listing.folders) keys.set(folder, searchKey(folder.name));
  for (const file of listing.files) keys.set(file, searchKey(file.name));
  return keys;
}

// The hits in display order (`sorted` is the listing in it), folders first; each
// carries the path of the folder it lies in (empty: the top level).
export function searchItems(sorted: SortedListing, keys: NameKeys, folders: Map<string, FolderObj>, query: string): SearchItem[] {
  const wanted = searchKey(query.trim());
  if (wanted === "") return [];
  const places = new Map<string | null, FolderObj[]>();
  const place = (id: string | null) => {
    let path = places.get(id);
    if (!path) places.set(id, (path = breadcrumb(folders, id)));
    return path;
  };
  const hit = (item: object) => keyMatches(keys.get(item) ?? searchKey((item as { name: string }).name), wanted);
  const hits: SearchItem[] = [];
  for (const folder of sorted.folders)
    if (hit(folder)) hits.push({ kind: "folder", key: folderKey(folder.id), folder, place: place(folder.parent) });
  for (const file of sorted.files) if (hit(file)) hits.push({ kind: "file", key: fileKey(file.id), file, place: place(file.folder) });
  return hits;
}
