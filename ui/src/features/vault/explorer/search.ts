// Finding items by name across every folder. The typed text and each name go
// through the same key, so what matches never depends on which side an accent or
// a capital is on: lower-cased the way the root locale does it (never the
// user's: a Turkish "I" must not turn into a dotless "ı"), decomposed, and with
// every combining mark dropped, so "é", "e\u0301" and "E" all become "e".

import { breadcrumb, type FolderObj, type Listing, type VisibleItem } from "./model";
import { sortedItems, type SortedListing } from "./order";

const combiningMarks = /\p{M}+/gu;
// Printable ASCII has nothing to decompose and no marks: lower-casing is its whole key.
const plainAscii = /^[\x20-\x7e]*$/;

export function searchKey(text: string): string {
  if (plainAscii.test(text)) return text.toLowerCase();
  return text.toLowerCase().normalize("NFD").replace(combiningMarks, "");
}

// An empty key (nothing typed, or only marks) matches nothing: no search is running.
export function keyMatches(nameKey: string, queryKey: string): boolean {
  return queryKey !== "" && nameKey.includes(queryKey);
}

export type SearchItem = VisibleItem & { place: FolderObj[] };

// Every name's key by the folder or file it names.
export type NameKeys = Map<object, string>;

export function nameKeys(listing: Listing): NameKeys {
  const keys: NameKeys = new Map();
  for (const folder of listing.folders) keys.set(folder, searchKey(folder.name));
  for (const file of listing.files) keys.set(file, searchKey(file.name));
  return keys;
}

// Every item in display order (folders first) beside its name's key, made once
// per listing and order: a keystroke then only compares strings and hands out
// the items the folders show, whatever the number of hits.
export interface SearchIndex {
  items: VisibleItem[];
  keys: string[];
}

export function searchIndex(sorted: SortedListing, keyOf: (item: { name: string }) => string = (item) => searchKey(item.name)): SearchIndex {
  const all = sortedItems(sorted);
  return { items: [...all.folders, ...all.files], keys: [...sorted.folders.map(keyOf), ...sorted.files.map(keyOf)] };
}

// What one search found: the typed text's key and the hits' positions in the index.
export interface Found {
  index: SearchIndex;
  wanted: string;
  at: number[];
}

// The positions in `index` of the names containing `query`'s key, in display
// order. A text that contains the one `before` was found for can only match
// among that one's hits, so typing on narrows them instead of scanning again.
export function findIn(index: SearchIndex, query: string, before?: Found | null): Found {
  const wanted = searchKey(query.trim());
  const at: number[] = [];
  if (wanted === "") return { index, wanted, at };
  const { keys } = index;
  if (before && before.index === index && before.wanted !== "" && wanted.includes(before.wanted)) {
    for (const i of before.at) if (keys[i].includes(wanted)) at.push(i);
  } else {
    for (let i = 0; i < keys.length; i++) if (keys[i].includes(wanted)) at.push(i);
  }
  return { index, wanted, at };
}

// The hits of `found`, in display order.
export const foundItems = (found: Found): VisibleItem[] => found.at.map((i) => found.index.items[i]);

// The path of the folder an item lies in (empty: the top level).
export function placeOf(folders: Map<string, FolderObj>, item: VisibleItem): FolderObj[] {
  return breadcrumb(folders, item.kind === "folder" ? item.folder.parent : item.file.folder);
}

// The hits in display order (`sorted` is the listing in it), folders first; each
// carries the path of the folder it lies in (empty: the top level).
export function searchItems(sorted: SortedListing, keys: NameKeys, folders: Map<string, FolderObj>, query: string): SearchItem[] {
  const index = searchIndex(sorted, (item) => keys.get(item) ?? searchKey(item.name));
  return foundItems(findIn(index, query)).map((item) => ({ ...item, place: placeOf(folders, item) }));
}
