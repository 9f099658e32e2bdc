// @vitest-environment node
import { folderMap, type FileView, type Listing } from "./model";
import { en } from "../../../lib/i18n/tables/en";
import { initialSort, sortedListing } from "./order";
import { findIn, foundItems, keyMatches, nameKeys, searchIndex, searchItems, searchKey } from "./search";

describe("search key", () => {
  test.each([
    ["accents on the name", "Férias na praia.jpg", "ferias", true],
    ["accents in the typed text", "ferias.jpg", "FÉRIAS", true],
    ["capitals on either side", "IMG_0042.JPG", "img_0042.jpg", true],
    ["combining mark typed, precomposed stored", "café.txt", "cafe\u0301", true],
    ["precomposed typed, combining mark stored", "cafe\u0301.txt", "café", true],
    ["Turkish dotted capital I under the root locale", "İSTANBUL.png", "istanbul", true],
    ["Turkish dotless i stays its own letter", "ılık.txt", "ilik", false],
    ["plain capital I is i, not dotless", "IRMAK.txt", "irmak", true],
    ["sharp s matches itself", "Straße.pdf", "straße", true],
    ["capital sharp s lower-cases to ß", "STRAẞE.pdf", "straße", true],
    ["sharp s is not folded to ss", "Straße.pdf", "strasse", false],
    ["different letters", "notes.txt", "notas", false],
    ["nothing typed matches nothing", "notes.txt", "", false],
    ["only a mark typed matches nothing", "notes.txt", "\u0301", false],
  ])("%s", (_, name, typed, expected) => {
    expect(keyMatches(searchKey(name), searchKey(typed))).toBe(expected);
  });
});

describe("search across folders", () => {
  const file = (id: string, name: string, folder: string | null): FileView => ({ id, name, folder, size: 1, added: 1, modified: 0 });
  const listing: Listing = {
    folders: [
      { id: "a", name: "Viagens", parent: null, created: 1 },
      { id: "b", name: "Praia", parent: "a", created: 1 },
    ],
    files: [file("3", "PRAIA.png", null), file("1", "praia-01.jpg", "b"), file("2", "notes.txt", null)],
  };
  const search = (query: string) =>
    searchItems(sortedListing(listing, initialSort, en, new Intl.Collator("en", { numeric: true, sensitivity: "base" })), nameKeys(listing), folderMap(listing), query);

  test("finds folders then files wherever they are, in name order, each with the path of its folder", () => {
    expect(search("  práia ").map((h) => [h.key, h.place.map((f) => f.name)])).toEqual([
      ["d:b", ["Viagens"]],
      ["f:1", ["Viagens", "Praia"]],
      ["f:3", []],
    ]);
  });

  test("blank text finds nothing", () => {
    expect(search("   ")).toEqual([]);
  });
});

describe("typing on narrows the last hits", () => {
  const names = ["Férias 01.jpg", "ferias 02.png", "FÉRIAS 10.jpg", "notes.txt", "Praia 01.jpg", "praia-férias.jpg"];
  const listing: Listing = { folders: [], files: names.map((name, i) => ({ id: String(i), name, folder: null, size: 1, added: 1, modified: 0 })) };
  const index = searchIndex(sortedListing(listing, initialSort, en, new Intl.Collator("en", { numeric: true, sensitivity: "base" })));
  const namesOf = (found: ReturnType<typeof findIn>) => foundItems(found).map((i) => (i.kind === "file" ? i.file.name : i.folder.name));

  test.each([
    // before, after: the second search starts from the first one's hits
    ["fér", "féri"],
    ["ferias", "ferias 0"],
    ["f", "rias 1"],
    ["01", "praia 01"],
    ["praia", "notes"],
    ["praia", ""],
    ["", "praia"],
  ])("%s then %s finds what a search from scratch finds", (before, after) => {
    const narrowed = findIn(index, after, findIn(index, before));
    expect(namesOf(narrowed)).toEqual(namesOf(findIn(index, after)));
  });

  test("hits of another listing's index are never narrowed", () => {
    const other = searchIndex(sortedListing({ folders: [], files: [] }, initialSort, en, new Intl.Collator("en")));
    expect(namesOf(findIn(index, "férias", findIn(other, "f")))).toEqual(["Férias 01.jpg", "ferias 02.png", "FÉRIAS 10.jpg", "praia-férias.jpg"]);
  });
});
