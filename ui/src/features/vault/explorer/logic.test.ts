// @vitest-environment node
import { en } from "../../../lib/i18n/tables/en";
import { pt } from "../../../lib/i18n/tables/pt";
import { de } from "../../../lib/i18n/tables/de";
import { extensionBadge, isImage, typeLabel } from "./fileTypes";
import { proposedFolderName, moveTreeRows } from "./folderTree";
import { fitFolderName } from "./dialogs/FolderNameDialog";
import { localeFormat } from "./format";
import { keyAction, type KeyContext, type KeyPress } from "./keymap";
import { breadcrumb, folderMap, splitKeys, type FileView, type FolderObj, type Listing } from "./model";
import { initialSort, nextSort, visibleItems, type Sort } from "./order";
import { gridGeometry, scrollToShow } from "./layout";
import { moveSelection } from "./selection";
import { closing, isModal, noOverlay, type Overlay } from "./overlay";

const folder = (id: string, name: string, parent: string | null = null): FolderObj => ({ id, name, parent, created: 1 });
const file = (id: string, name: string, extra: Partial<FileView> = {}): FileView => ({
  id,
  name,
  folder: null,
  size: 10,
  added: 100,
  modified: 0,
  ...extra,
});

describe("typeLabel, isImage and the extension badge", () => {
  test.each([
    ["photo.JPG", "JPEG image", true, "JPG"],
    ["a.jpeg", "JPEG image", true, "JPEG"],
    ["scan.tif", "TIFF image", true, "TIF"],
    ["x.webp", "WebP image", true, "WEBP"],
    ["logo.svg", "SVG image", false, "SVG"],
    ["phone.heic", "HEIC image", false, "HEIC"],
    ["archive.tar.gz", "GZ file", false, "GZ"],
    ["a.7z", "7-Zip archive", false, "7Z"],
    ["b.rar", "RAR archive", false, "RAR"],
    ["movie.mkv", "MKV video", false, "MKV"],
    ["song.m4a", "M4A audio", false, "M4A"],
    ["report.docx", "Word document", false, "DOCX"],
    ["table.csv", "CSV file", false, "CSV"],
    ["setup.exe", "Application", false, "EXE"],
    ["notes.markdown", "MARKDOWN file", false, "MARK"],
    [".profile", "File", false, ""],
    ["README", "File", false, ""],
    ["trailing.", "File", false, ""],
    ["constructor.constructor", "CONSTRUCTOR file", false, "CONS"],
  ])("%s", (name, label, image, badge) => {
    expect(typeLabel(en, name)).toBe(label);
    expect(isImage(name)).toBe(image);
    expect(extensionBadge(name)).toBe(badge);
  });

  test("word order follows the language", () => {
    expect(typeLabel(pt, "a.png")).toBe("Imagem PNG");
    expect(typeLabel(de, "a.png")).toBe("PNG-Bild");
    expect(typeLabel(pt, "a.gz")).toBe("Arquivo GZ");
  });
});

describe("formatting per locale", () => {
  // Built from local time parts so the expectation does not depend on the zone.
  const at = new Date(2026, 11, 14, 7, 40).getTime() / 1000;

  test.each([
    ["pt-BR", "14/12/2026 07:40", "1 KB", "0 B", "2 KB", "1,5 KB", "1.234 KB", "12 MB"],
    ["en-US", "12/14/2026 07:40 AM", "1 KB", "0 B", "2 KB", "1.5 KB", "1,234 KB", "12 MB"],
  ])("%s", (locale, date, list0, grid0, list1536, grid1536, listBig, gridMb) => {
    const f = localeFormat(locale);
    expect(f.formatDate(at)).toBe(date);
    expect(f.formatListSize(0)).toBe(list0);
    expect(f.formatSize(0)).toBe(grid0);
    expect(f.formatListSize(1536)).toBe(list1536);
    expect(f.formatSize(1536)).toBe(grid1536);
    expect(f.formatListSize(1234 * 1024)).toBe(listBig);
    expect(f.formatSize(12.3 * 1024 * 1024)).toBe(gridMb);
  });

  // A byte count is written as it is: the locale's grouping would make 1000 B
  // read as "1.000 B" (one byte, to a German reader).
  test.each([
    ["pt-BR", 1000, "1000 B"],
    ["de-DE", 1023, "1023 B"],
    ["en-US", 1000, "1000 B"],
    ["fr-FR", 1023, "1023 B"],
    ["pt-BR", 1024, "1 KB"],
  ])("%s: %i bytes in the grid show as %s", (locale, bytes, text) => {
    expect(localeFormat(locale).formatSize(bytes)).toBe(text);
  });

  test("dates of zero show a dash; sizes stop at TB; one formatter set per locale", () => {
    const f = localeFormat("en-US");
    expect(f.formatDate(0)).toBe("—");
    expect(f.formatSize(1023)).toBe("1023 B");
    expect(f.formatSize(5 * 1024 ** 5)).toBe("5,120 TB");
    expect(localeFormat("en-US")).toBe(f);
  });
});

describe("visible items and their order", () => {
  const listing: Listing = {
    folders: [folder("z", "zeta"), folder("a", "Alpha"), folder("in", "inner", "a")],
    files: [
      file("10", "Foto 10.jpg", { size: 300, modified: 50 }),
      file("2", "Foto 2.jpg", { size: 100, added: 500 }),
      file("E", "élan.txt", { size: 200, modified: 40 }),
      file("e", "Elan.txt", { size: 200, modified: 40 }),
      file("sub", "sub.txt", { folder: "a" }),
      file("doc", "b.pdf", { size: 50 }),
    ],
  };
  const keys = (sort: Sort, current: string | null = null, t = en) =>
    visibleItems(listing, current, sort, t, localeFormat(t === en ? "en-US" : "pt-BR").nameCollator).map((i) => i.key);

  test.each<[Sort, string[]]>([
    [{ key: "name", dir: 1 }, ["d:a", "d:z", "f:doc", "f:E", "f:e", "f:2", "f:10"]],
    [{ key: "name", dir: -1 }, ["d:z", "d:a", "f:10", "f:2", "f:E", "f:e", "f:doc"]],
    // modified, or added when modified is zero: 40, 40, 50, 100, 500
    [{ key: "date", dir: 1 }, ["d:a", "d:z", "f:E", "f:e", "f:10", "f:doc", "f:2"]],
    [{ key: "size", dir: -1 }, ["d:a", "d:z", "f:10", "f:E", "f:e", "f:2", "f:doc"]],
    // JPEG image < PDF document < Text document; equal labels by name
    [{ key: "type", dir: 1 }, ["d:a", "d:z", "f:2", "f:10", "f:doc", "f:E", "f:e"]],
  ])("%o", (sort, expected) => {
    expect(keys(sort)).toEqual(expected);
  });

  test("a subfolder shows only its own items", () => {
    expect(keys(initialSort, "a")).toEqual(["d:in", "f:sub"]);
    expect(keys(initialSort, "nowhere")).toEqual([]);
  });

  test("header clicks reverse the active column and start others ascending", () => {
    expect(nextSort({ key: "name", dir: 1 }, "name")).toEqual({ key: "name", dir: -1 });
    expect(nextSort({ key: "name", dir: -1 }, "size")).toEqual({ key: "size", dir: 1 });
  });

  test("item keys split back into file and folder ids", () => {
    expect(splitKeys(["f:1", "d:2", "f:3", "x:4"])).toEqual({ files: ["1", "3"], folders: ["2"] });
  });
});

describe("breadcrumb", () => {
  test.each<[string, FolderObj[], string | null, string[]]>([
    ["home", [folder("a", "A")], null, []],
    ["nested", [folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b")], "c", ["A", "B", "C"]],
    ["unknown parent stops", [folder("b", "B", "gone")], "b", ["B"]],
    ["unknown current", [folder("a", "A")], "gone", []],
  ])("%s", (_, folders, current, names) => {
    expect(breadcrumb(folderMap({ folders, files: [] }), current).map((f) => f.name)).toEqual(names);
  });

  test("a loop in the parent links ends after 200 steps", () => {
    const loop = folderMap({ folders: [folder("a", "A", "b"), folder("b", "B", "a")], files: [] });
    expect(breadcrumb(loop, "a")).toHaveLength(200);
  });
});

describe("keyboard selection", () => {
  const visible = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"];
  test.each<[string, string[], Parameters<typeof moveSelection>[2], boolean, "list" | "grid", string[]]>([
    ["list down", ["c"], "ArrowDown", false, "list", ["d"]],
    ["list up at top stays", ["a"], "ArrowUp", false, "list", ["a"]],
    ["list right collapses onto the anchor", ["a", "e", "c"], "ArrowRight", false, "list", ["c"]],
    ["no anchor goes to the first", [], "ArrowDown", false, "list", ["a"]],
    ["anchor not visible goes to the first", ["zz"], "ArrowUp", false, "grid", ["a"]],
    ["grid down from the second", ["b"], "ArrowDown", false, "grid", ["f"]],
    ["grid down from the last row clamps", ["i"], "ArrowDown", false, "grid", ["j"]],
    ["grid left", ["b"], "ArrowLeft", false, "grid", ["a"]],
    ["end", ["b"], "End", false, "list", ["j"]],
    ["home extends", ["c", "d"], "Home", true, "list", ["c", "d", "a"]],
    ["shift moves a present key to the end", ["b", "c"], "ArrowUp", true, "list", ["c", "b"]],
  ])("%s", (_, selection, key, extend, view, expected) => {
    expect(moveSelection(visible, selection, key, extend, view, 4)).toEqual(expected);
  });
});

describe("proposed new-folder name", () => {
  test.each<[string, string[], string]>([
    ["free", ["Other"], "New folder"],
    ["taken in any case", ["NEW FOLDER"], "New folder (2)"],
    ["first free number", ["new folder", "New Folder (2)", "New folder (4)"], "New folder (3)"],
  ])("%s", (_, names, expected) => {
    const listing = { folders: names.map((n, i) => folder(String(i), n)), files: [] };
    expect(proposedFolderName(listing, null, en)).toBe(expected);
  });

  test("only the current folder's children count", () => {
    const listing = { folders: [folder("p", "Parent"), folder("x", "Nova pasta", "p")], files: [] };
    expect(proposedFolderName(listing, null, pt)).toBe("Nova pasta");
    expect(proposedFolderName(listing, "p", pt)).toBe("Nova pasta (2)");
  });
});

describe("folder name length", () => {
  const emoji = "\u{1F4C1}";
  const a = (n: number) => "a".repeat(n);
  const e = (n: number) => emoji.repeat(n);
  // value as the field holds it after an edit, the caret after that edit, and
  // what the field keeps.
  test.each([
    ["120 characters outside the BMP fit", e(120), 240, e(120), 240],
    ["one more typed at the end is dropped", e(120) + "x", 241, e(120), 240],
    ["one typed in the middle is dropped, the caret stays", e(60) + "x" + e(60), 121, e(120), 120],
    ["a paste is cut to what fits", a(100) + e(30), 160, a(100) + e(20), 140],
    ["a paste in the middle keeps the text after it", a(50) + e(80) + a(10), 210, a(50) + e(60) + a(10), 170],
    ["a short name is left alone", "Trips", 2, "Trips", 2],
  ])("%s", (_, value, caret, kept, keptCaret) => {
    expect(fitFolderName(value, caret)).toEqual({ value: kept, caret: keptCaret });
  });
});

describe("move dialog tree", () => {
  const listing: Listing = {
    folders: [
      folder("b", "Beta"),
      folder("a", "alpha"),
      folder("a1", "one", "a"),
      folder("a11", "deep", "a1"),
      folder("a2", "Two", "a"),
      folder("o", "orphan", "gone"),
    ],
    files: [],
  };
  const rows = (moved: string[]) =>
    moveTreeRows(listing, moved, "Home", localeFormat("en-US").nameCollator).map(
      (r) => `${"-".repeat(r.depth)}${r.name}${r.disabled ? " x" : ""}`,
    );

  test("depth first, siblings by name, moved folders and everything inside them disabled", () => {
    expect(rows(["a1"])).toEqual(["Home", "-alpha", "--one x", "---deep x", "--Two", "-Beta"]);
    expect(rows(["a", "b"])).toEqual(["Home", "-alpha x", "--one x", "---deep x", "--Two x", "-Beta x"]);
    expect(rows([])).toEqual(["Home", "-alpha", "--one", "---deep", "--Two", "-Beta"]);
  });
});

describe("keyboard map", () => {
  const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrl: false, alt: false, shift: false, ...mods });
  const ctx = (c: Partial<KeyContext> = {}): KeyContext => ({ single: null, selectionSize: 0, busyFile: false, visibleCount: 3, ...c });
  const file1 = ctx({ single: "file", selectionSize: 1 });
  const folder1 = ctx({ single: "folder", selectionSize: 1 });

  test.each<[string, KeyPress, KeyContext, string | null]>([
    ["Ctrl+, opens preferences", press(",", { ctrl: true }), ctx(), "settings"],
    ["F1", press("F1"), ctx(), "settings"],
    ["Ctrl+L, upper case too", press("L", { ctrl: true, shift: true }), ctx(), "lock"],
    ["Ctrl+O", press("o", { ctrl: true }), ctx(), "pick"],
    ["Ctrl+N alone is not ours", press("n", { ctrl: true }), ctx(), null],
    ["Ctrl+Shift+N", press("N", { ctrl: true, shift: true }), ctx(), "newFolder"],
    ["Ctrl+M with nothing selected is swallowed", press("m", { ctrl: true }), ctx(), "none"],
    ["Ctrl+M", press("m", { ctrl: true }), ctx({ selectionSize: 2 }), "move"],
    ["Ctrl+S on a file", press("s", { ctrl: true }), file1, "restore"],
    ["Ctrl+S while busy is swallowed", press("s", { ctrl: true }), { ...file1, busyFile: true }, "none"],
    ["Ctrl+S on a folder is swallowed", press("s", { ctrl: true }), folder1, "none"],
    ["Ctrl+2", press("2", { ctrl: true }), ctx(), "view"],
    ["Ctrl+Enter on a file", press("Enter", { ctrl: true }), file1, "openDefault"],
    ["Ctrl+Enter on a folder is swallowed", press("Enter", { ctrl: true }), folder1, "none"],
    ["F5", press("F5"), ctx(), "refresh"],
    ["Ctrl+R", press("r", { ctrl: true }), ctx(), "refresh"],
    ["Ctrl+Backspace on a folder", press("Backspace", { ctrl: true }), folder1, "deleteFolder"],
    ["Ctrl+Backspace on a file is swallowed, not up", press("Backspace", { ctrl: true }), file1, "none"],
    ["Ctrl+Up", press("ArrowUp", { ctrl: true }), file1, "up"],
    ["Esc", press("Escape"), file1, "clear"],
    ["Backspace", press("Backspace"), ctx(), "up"],
    ["Alt+Up", press("ArrowUp", { alt: true }), ctx(), "up"],
    ["Enter with one item", press("Enter"), folder1, "activate"],
    ["Enter with two items is not ours", press("Enter"), ctx({ selectionSize: 2 }), null],
    ["F2 on a folder", press("F2"), folder1, "rename"],
    ["F2 on a file is not ours", press("F2"), file1, null],
    ["Delete on a folder", press("Delete"), folder1, "deleteFolder"],
    ["Delete on a file is not ours", press("Delete"), file1, null],
    ["arrows", press("ArrowDown", { shift: true }), ctx(), "nav"],
    ["Alt+Down is not ours", press("ArrowDown", { alt: true }), ctx(), null],
    ["arrows with nothing visible are not ours", press("Home"), ctx({ visibleCount: 0 }), null],
    ["Meta counts as Ctrl (passed as ctrl)", press("a", { ctrl: true }), ctx(), "selectAll"],
  ])("%s", (_, p, c, expected) => {
    expect(keyAction(p, c)?.type ?? null).toBe(expected);
  });
});

describe("item area geometry", () => {
  test.each([
    // width, columns: as many 150 px tiles with 8 px gaps as fit in the width less 32 px padding
    [190, 1],
    [339, 1],
    [340, 2],
    [497, 2],
    [498, 3],
    [1200, 7],
  ])("a grid %i px wide has %i columns", (width, columns) => {
    expect(gridGeometry(100, { top: 0, height: 600, width }).columns).toBe(columns);
  });

  test("grid tiles fill the width, and the grid is as tall as all its rows", () => {
    const g = gridGeometry(1000, { top: 5000, height: 600, width: 498 });
    expect(g.tileWidth).toBe(150);
    expect(g.totalHeight).toBe(32 + Math.ceil(1000 / 3) * g.pitch - 8);
  });

  test("scrolling to an item moves as little as possible", () => {
    const v = { top: 1000, height: 400, width: 800 };
    expect(scrollToShow(v, 1100, 44, 42)).toBe(1000);
    expect(scrollToShow(v, 1010, 44, 42)).toBe(968);
    expect(scrollToShow(v, 1390, 44, 42)).toBe(1034);
  });
});

describe("overlay", () => {
  const hide: Overlay = {
    kind: "hide",
    target: null,
    dialog: { items: [], targetName: "", phase: "done", index: 0, failures: [] },
  };
  const overlays: [Overlay, boolean][] = [
    [noOverlay, false],
    [{ kind: "menu", x: 1, y: 2, key: null }, false],
    [{ kind: "name", dialog: { mode: "create", value: "", busy: false, error: "" } }, true],
    [{ kind: "move", files: [], folders: [], target: null }, true],
    [hide, true],
    [{ kind: "viewer", id: "a" }, true],
  ];

  test.each(overlays)("%o holds the keyboard and new batches: %s", (overlay, modal) => {
    expect(isModal(overlay)).toBe(modal);
  });

  test("closing one kind leaves any other open", () => {
    for (const [overlay] of overlays) {
      expect(closing("hide")(overlay)).toBe(overlay === hide ? noOverlay : overlay);
    }
  });
});
