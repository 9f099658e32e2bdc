import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { en } from "../../../lib/i18n/tables/en";
import { Explorer } from "./Explorer";
import type { FileView, FolderObj, Listing } from "./model";
import type { ExplorerBackend } from "./ports";
import { gridGeometry, gridPadding, listHeaderHeight, rowHeight } from "./layout";

// Large folders and search across folders. The item area of jsdom has no size,
// so the view takes it to be a tall window (1000 px: about twenty list rows);
// scrolling is the area's scrollTop and a scroll event, as in a browser.

const pad = (n: number) => String(n).padStart(5, "0");
const file = (id: string, name: string, folder: string | null = null): FileView => ({ id, name, folder, size: 2048, added: 1_700_000_000, modified: 0 });
const folder = (id: string, name: string, parent: string | null = null): FolderObj => ({ id, name, parent, created: 1 });

function setup(listing: Listing) {
  // Thumbnails are answered by the test, so what is in flight can be seen.
  const asked: { id: string; answer: (v: string | null) => void }[] = [];
  const unused = () => Promise.reject("not used here");
  const backend: ExplorerBackend = {
    list: async () => structuredClone(listing),
    thumbnail: (id) => new Promise((resolve) => asked.push({ id, answer: resolve })),
    inspect: unused,
    hide: unused,
    open: unused,
    restore: unused,
    createFolder: unused,
    renameFolder: unused,
    deleteFolder: unused,
    moveItems: unused,
    preview: unused,
    cancel: unused,
  };
  render(
    <Explorer
      t={en}
      locale="en-US"
      backend={backend}
      host={{ openFiles: async () => null, saveFile: async () => null, onDragDrop: () => () => {} }}
      toast={{ show: () => {}, clear: () => {} }}
      apple={false}
      shellModal={false}
      onLock={() => {}}
      onSettings={() => {}}
      onListingLost={() => {}}
    />,
  );
  const area = () => document.querySelector(".item-area") as HTMLElement;
  const scrollTo = (top: number) => {
    area().scrollTop = top;
    fireEvent.scroll(area());
  };
  const rowNames = () => [...document.querySelectorAll(".row .name-text")].map((e) => e.textContent);
  return { asked, area, scrollTo, rowNames, user: userEvent.setup() };
}

describe("a folder of thousands of files", () => {
  const listing: Listing = { folders: [], files: Array.from({ length: 5000 }, (_, i) => file(`p${i}`, `IMG_${pad(i)}.jpg`)) };

  test("only the rows in view and a margin are in the page, and they follow the scrolling", async () => {
    const { scrollTo, rowNames } = setup(listing);
    await screen.findByText("IMG_00000.jpg");
    expect(screen.getByText("5000 items")).toBeInTheDocument();
    const first = rowNames();
    expect(first.length).toBeGreaterThan(15);
    expect(first.length).toBeLessThan(60);
    expect(first[0]).toBe("IMG_00000.jpg");

    scrollTo(42 + 44 * 2500);
    await screen.findByText("IMG_02500.jpg");
    const middle = rowNames();
    expect(middle.length).toBeLessThan(60);
    expect(middle).not.toContain("IMG_00000.jpg");
    expect((screen.getByText("IMG_02500.jpg").closest(".row") as HTMLElement).style.top).toBe(`${44 * 2500}px`);
  });

  // Which items are drawn, by their place in the folder.
  const drawnPlaces = (selector: string) => [...document.querySelectorAll(selector)].map((box) => Number(box.getAttribute("data-key")?.slice(3))).sort((a, b) => a - b);

  test("the list draws the rows in view and a few around them, with none missing between", async () => {
    const { scrollTo } = setup(listing);
    await screen.findByText("IMG_00000.jpg");
    scrollTo(listHeaderHeight + rowHeight * 1000);
    await screen.findByText("IMG_01000.jpg");
    const places = drawnPlaces(".row");
    // The view is taken to be 1000 px tall: rows 1000 to 1022 are in it.
    expect(places[0]).toBeLessThan(1000);
    expect(places[places.length - 1]).toBeGreaterThan(1022);
    expect(places.length).toBeLessThan(60);
    expect(places).toEqual(Array.from({ length: places.length }, (_, i) => places[0] + i));
  });

  test("the grid draws whole rows of tiles around the view", async () => {
    localStorage.setItem("vq-view", "grid");
    const { scrollTo } = setup(listing);
    await screen.findByText("IMG_00000.jpg");
    const grid = gridGeometry(listing.files.length, { top: 0, height: 0, width: 0 });
    scrollTo(gridPadding + grid.pitch * 300);
    await screen.findByText(`IMG_${pad(300 * grid.columns)}.jpg`);
    const places = drawnPlaces(".tile");
    expect(places[0]).toBeGreaterThan(0);
    expect(places[0] % grid.columns).toBe(0);
    expect(places.length % grid.columns).toBe(0);
    expect(places).toEqual(Array.from({ length: places.length }, (_, i) => places[0] + i));
  });

  test("a short folder draws every one of its items", async () => {
    setup({ folders: [], files: listing.files.slice(0, 3) });
    await screen.findByText("IMG_00002.jpg");
    expect(drawnPlaces(".row")).toEqual([0, 1, 2]);
  });

  // From one item at the top of the view to another, in either view: a short
  // scroll, half a window, and jumps of any length.
  test.each([
    ["list", 0, 3000],
    ["list", 0, 2500],
    ["list", 0, 4321],
    ["list", 3000, 3001],
    ["list", 3000, 3020],
    ["list", 3000, 4777],
    ["grid", 0, 3003],
    ["grid", 3003, 3010],
    ["grid", 3003, 4445],
  ] as const)("%s: scrolling from item %i to item %i hands the boxes that left the view to the items that came in, rather than making or moving boxes", async (view, from, to) => {
    localStorage.setItem("vq-view", view);
    const { scrollTo } = setup(listing);
    await screen.findByText("IMG_00000.jpg");
    // jsdom has no layout: the view takes the window to be the fallback size.
    const grid = gridGeometry(listing.files.length, { top: 0, height: 0, width: 0 });
    const offset = (index: number) => (view === "list" ? listHeaderHeight + rowHeight * index : gridPadding + grid.pitch * Math.floor(index / grid.columns));
    const boxes = () => [...document.querySelectorAll(view === "list" ? ".row" : ".tile")];
    const inItemOrder = (found: Element[]) => {
      const places = found.map((box) => Number(box.getAttribute("data-key")?.slice(3)));
      return places.every((place, i) => i === 0 || place > places[i - 1]);
    };
    const boxOf = (index: number) => screen.getByText(`IMG_${pad(index)}.jpg`).closest(view === "list" ? ".row" : ".tile");
    // Both scrolls are read before the view rests: while it scrolls, no box
    // moves in the page.
    if (from > 0) {
      scrollTo(offset(from));
      expect(boxOf(from)?.getAttribute("data-key")).toBe(`f:p${from}`);
    }
    const before = boxes();
    scrollTo(offset(to));
    const after = boxes();
    await screen.findByText(`IMG_${pad(to)}.jpg`);
    // Boxes go by their place modulo the most the window holds: every box drawn
    // before shows an item again, where a box per item would leave none of them.
    expect(after.length).toBeLessThan(view === "list" ? 60 : 120);
    expect(after.length).toBeGreaterThanOrEqual(before.length);
    expect(before.filter((box) => !after.includes(box))).toEqual([]);
    expect(after.filter((box) => before.includes(box))).toEqual(before);
    expect(boxOf(to)?.getAttribute("data-key")).toBe(`f:p${to}`);
    // At rest the page holds them in the items' order again, for Tab and screen readers.
    await waitFor(() => expect(inItemOrder(boxes())).toBe(true));
  });

  test("thumbnails are asked only for rows in view, a few at a time; rows scrolled away before their turn are never asked", async () => {
    const { asked, scrollTo } = setup(listing);
    await screen.findByText("IMG_00000.jpg");
    await waitFor(() => expect(asked.map((a) => a.id)).toEqual(["p0", "p1", "p2"]));

    scrollTo(42 + 44 * 3000);
    await screen.findByText("IMG_03000.jpg");
    await act(async () => asked.splice(0).forEach((a) => a.answer(null)));
    // The three answered were let finish; what comes next is from the new view.
    await waitFor(() => expect(asked).toHaveLength(3));
    for (const { id } of asked) expect(Number(id.slice(1))).toBeGreaterThanOrEqual(2990);
  });

  test("End selects the last file and scrolls it into the page; Shift+arrows extend the selection from there", async () => {
    const { area, user } = setup(listing);
    await screen.findByText("IMG_00000.jpg");
    await user.keyboard("{End}");
    // A browser tells of a scroll made by the page with a scroll event; jsdom does not.
    fireEvent.scroll(area());
    const last = await screen.findByText("IMG_04999.jpg");
    expect(last.closest(".row")).toHaveClass("selected");
    expect(area().scrollTop).toBeGreaterThan(44 * 4900);
    await user.keyboard("{Shift>}{ArrowUp}{ArrowUp}{/Shift}");
    expect(screen.getByText("3 items selected")).toBeInTheDocument();
    expect(document.querySelectorAll(".row.selected")).toHaveLength(3);
  });
});

describe("search across folders", () => {
  const listing: Listing = {
    folders: [folder("trip", "Viagem"), folder("beach", "Praia", "trip"), folder("work", "Work")],
    files: [file("a", "praia-01.jpg", "beach"), file("b", "Notes.txt", "work"), file("c", "PRÁIA.png"), file("d", "other.txt", "work")],
  };

  test("Ctrl+F focuses the field; typing finds names in every folder, accents and case aside, each with its folder", async () => {
    const { user, rowNames } = setup(listing);
    await screen.findByText("Viagem");
    await user.keyboard("{Control>}f{/Control}");
    const field = screen.getByRole("searchbox", { name: "Search all folders" });
    expect(field).toHaveFocus();
    await user.keyboard("praia");
    await waitFor(() => expect(rowNames()).toEqual(["Praia", "praia-01.jpg", "PRÁIA.png"]));
    const place = (name: string) => screen.getByText(name, { selector: ".name-text" }).parentElement!.querySelector(".name-place")?.textContent;
    expect([place("Praia"), place("praia-01.jpg"), place("PRÁIA.png")]).toEqual(["Home / Viagem", "Home / Viagem / Praia", "Home"]);
    expect(screen.getByText("3 items")).toBeInTheDocument();

    await user.keyboard("{Escape}");
    expect(field).toHaveValue("");
    await waitFor(() => expect(rowNames()).toEqual(["Viagem", "Work", "PRÁIA.png"]));

    await user.type(field, "zzz");
    expect(await screen.findByText("Nothing matches this search.")).toBeInTheDocument();
    expect(screen.queryByText("Nothing hidden yet.")).toBeNull();
  });

  test("Enter opens the folder of the chosen hit with the hit selected; Enter on a selected hit does the same", async () => {
    const { user, rowNames } = setup(listing);
    await screen.findByText("Viagem");
    const field = screen.getByRole("searchbox", { name: "Search all folders" });
    await user.type(field, "NOTES");
    await waitFor(() => expect(rowNames()).toEqual(["Notes.txt"]));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(rowNames()).toEqual(["Notes.txt", "other.txt"]));
    expect(field).toHaveValue("");
    expect(within(screen.getByRole("navigation", { name: "Path" })).getByRole("button", { name: "Work" })).toHaveClass("current");
    expect(screen.getByText("Notes.txt").closest(".row")).toHaveClass("selected");

    await user.type(field, "01");
    await waitFor(() => expect(rowNames()).toEqual(["praia-01.jpg"]));
    await user.click(screen.getByText("praia-01.jpg"));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(rowNames()).toEqual(["praia-01.jpg"]));
    expect(screen.getByRole("button", { name: "Praia" })).toHaveClass("current");
    expect(screen.getByText("praia-01.jpg").closest(".row")).toHaveClass("selected");
  });
});
