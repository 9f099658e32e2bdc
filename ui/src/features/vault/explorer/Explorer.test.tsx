import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { en } from "../../../lib/i18n/tables/en";
import { pt } from "../../../lib/i18n/tables/pt";
import type { DragDropEvent } from "../../../lib/host";
import { Explorer, type ExplorerProps } from "./Explorer";
import type { FileView, FolderObj, Listing } from "./model";
import type { ExplorerBackend, ToastOptions } from "./ports";
import { expectAlert } from "../../../test/alert";

const folder = (id: string, name: string, parent: string | null = null): FolderObj => ({ id, name, parent, created: 1 });
const file = (id: string, name: string, folderId: string | null = null, size = 2048): FileView => ({
  id,
  name,
  folder: folderId,
  size,
  added: 1_700_000_000,
  modified: 0,
});

// An in-memory backend that keeps a listing and records every call.
function fakeBackend(initial: Listing) {
  const listing = structuredClone(initial);
  const calls: [string, ...unknown[]][] = [];
  const failures = new Map<string, unknown>();
  const answer = async <T,>(name: string, args: unknown[], run: () => T): Promise<T> => {
    calls.push([name, ...args]);
    if (failures.has(name)) throw failures.get(name);
    return run();
  };
  // A path or id with "big" in it reports half its bytes, then runs until
  // `cancel` stops it, as a large file would.
  let stopRunning: (() => void) | null = null;
  const runsUntilCancelled = (name: string, args: unknown[], onProgress?: (done: number, total: number) => void) => {
    calls.push([name, ...args]);
    onProgress?.(64 << 20, 128 << 20);
    return new Promise<never>((_, reject) => {
      stopRunning = () => reject("A operação foi cancelada. Nada foi alterado.");
    });
  };
  const backend: ExplorerBackend = {
    list: () => answer("list", [], () => structuredClone(listing)),
    inspect: (path) =>
      answer("inspect", [path], () => {
        if (path.endsWith("/")) throw "Pastas não podem ser adicionadas, apenas arquivos. Escolha os arquivos de dentro da pasta.";
        return { name: path.split("/").pop()!, size: 1 };
      }),
    hide: (path, target, onProgress) =>
      path.includes("big") ? runsUntilCancelled("hide", [path, target], onProgress) : answer("hide", [path, target], () => {
        if (path.includes("bad")) throw "Não foi possível ler o arquivo.";
        const hidden = file(path, path.split("/").pop()!, target);
        listing.files.push(hidden);
        return structuredClone(hidden);
      }),
    open: (id, onProgress) => (id.includes("big") ? runsUntilCancelled("open", [id], onProgress) : answer("open", [id], () => null)),
    restore: (id, dest, onProgress) =>
      id.includes("big") ? runsUntilCancelled("restore", [id, dest], onProgress) : answer("restore", [id, dest], () => {
        listing.files = listing.files.filter((f) => f.id !== id);
        return null;
      }),
    createFolder: (name, parent) =>
      answer("createFolder", [name, parent], () => {
        if (listing.folders.some((f) => f.parent === parent && f.name.toLowerCase() === name.toLowerCase()))
          throw "Já existe uma pasta com esse nome aqui.";
        const created = folder(`new${listing.folders.length}`, name, parent);
        listing.folders.push(created);
        return created;
      }),
    renameFolder: (id, name) => answer("renameFolder", [id, name], () => null),
    deleteFolder: (id) =>
      answer("deleteFolder", [id], () => {
        if (listing.files.some((f) => f.folder === id) || listing.folders.some((f) => f.parent === id))
          throw "A pasta não está vazia. Mova ou restaure o conteúdo antes de excluir.";
        listing.folders = listing.folders.filter((f) => f.id !== id);
        return null;
      }),
    moveItems: (files, folders, target) =>
      answer("moveItems", [files, folders, target], () => {
        for (const f of listing.files) if (files.includes(f.id)) f.folder = target;
        for (const f of listing.folders) if (folders.includes(f.id)) f.parent = target;
        return null;
      }),
    thumbnail: (id) => answer("thumbnail", [id], () => (id.startsWith("bad") ? null : `data:image/jpeg;base64,${id}`)),
    preview: (id) => answer("preview", [id], () => (id.startsWith("bad") ? null : `data:image/jpeg;base64,big${id}`)),
    cancel: () =>
      answer("cancel", [], () => {
        stopRunning?.();
        return null;
      }),
  };
  return { backend, calls, failures, names: (name: string) => calls.filter((c) => c[0] === name) };
}

function setup(listing: Listing, overrides: Partial<ExplorerProps> = {}) {
  const fake = fakeBackend(listing);
  const toasts: ({ text: string } & ToastOptions)[] = [];
  let dragListener: ((e: DragDropEvent) => void) | null = null;
  const host = {
    openFiles: vi.fn(async (): Promise<string[] | null> => null),
    saveFile: vi.fn(async (): Promise<string | null> => null),
    onDragDrop: (l: (e: DragDropEvent) => void) => {
      dragListener = l;
      return () => (dragListener = null);
    },
  };
  const props: ExplorerProps = {
    t: en,
    locale: "en-US",
    backend: fake.backend,
    host,
    toast: { show: (text, o) => toasts.push({ text, ...o }), clear: () => toasts.push({ text: "" }) },
    apple: false,
    shellModal: false,
    onLock: vi.fn(),
    onSettings: vi.fn(),
    onListingLost: vi.fn(),
    ...overrides,
  };
  const view = render(<Explorer {...props} />);
  const drop = (e: DragDropEvent) => act(() => dragListener!(e));
  // Outside act: for a drop that must land before the screen draws what came before it.
  const dropUndrawn = (e: DragDropEvent) => dragListener!(e);
  return { ...fake, toasts, host, props, view, drop, dropUndrawn, user: userEvent.setup() };
}

const row = (name: string) => screen.getByText(name, { selector: ".name-text" }).closest("[data-key]") as HTMLElement;

beforeEach(() => localStorage.clear());

describe("browsing", () => {
  const listing: Listing = {
    folders: [folder("a", "Albums"), folder("b", "Inner", "a")],
    files: [file("p1", "Foto 10.jpg"), file("p2", "Foto 2.jpg"), file("bad", "broken.png"), file("d", "notes.txt", null, 0)],
  };

  test("lists folders then files, fetches thumbnails one at a time, and navigates by double-click and crumbs", async () => {
    const { names, user } = setup(listing);
    await screen.findByText("Albums");
    const rows = [...document.querySelectorAll(".row .name-text")].map((e) => e.textContent);
    expect(rows).toEqual(["Albums", "broken.png", "Foto 2.jpg", "Foto 10.jpg", "notes.txt"]);
    expect(screen.getByText("5 items")).toBeInTheDocument();
    await waitFor(() => expect(names("thumbnail").map((c) => c[1])).toEqual(["bad", "p2", "p1"]));
    await waitFor(() => expect(row("Foto 2.jpg").querySelector("img")).toHaveAttribute("src", "data:image/jpeg;base64,p2"));
    expect(row("broken.png").querySelector("img")).toBeNull();
    expect(within(row("notes.txt")).getByText("TXT")).toBeInTheDocument();
    expect(within(row("notes.txt")).getByText("1 KB")).toBeInTheDocument();

    await user.dblClick(row("Albums"));
    expect(await screen.findByText("Inner")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Albums" })).toHaveClass("current");
    expect(screen.queryByText("This folder is empty.")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Home" }));
    await screen.findByText("notes.txt");
    // Coming back asks for no thumbnail again, failures included.
    expect(names("thumbnail")).toHaveLength(3);
  });

  test("empty vault and empty folder states", async () => {
    const { user } = setup({ folders: [folder("a", "Empty")], files: [] });
    await user.dblClick(await screen.findByText("Empty"));
    expect(await screen.findByText("This folder is empty.")).toBeInTheDocument();
    expect(screen.queryByText("Nothing hidden yet.")).toBeNull();
    cleanup();
    setup({ folders: [], files: [] });
    expect(await screen.findByText("Nothing hidden yet.")).toBeInTheDocument();
  });

  test("the first failed listing leaves the screen", async () => {
    const fake = fakeBackend({ folders: [], files: [] });
    fake.failures.set("list", "O Marrowvale está bloqueado.");
    const onListingLost = vi.fn();
    render(
      <Explorer
        t={en}
        locale="en-US"
        backend={fake.backend}
        host={{ openFiles: async () => null, saveFile: async () => null, onDragDrop: () => () => {} }}
        toast={{ show: () => {}, clear: () => {} }}
        apple={false}
        shellModal={false}
        onLock={() => {}}
        onSettings={() => {}}
        onListingLost={onListingLost}
      />,
    );
    await waitFor(() => expect(onListingLost).toHaveBeenCalled());
  });

  test("header sort, view switch remembered, keyboard selection and Ctrl+A", async () => {
    const { user } = setup(listing);
    await screen.findByText("Albums");
    await user.click(screen.getByRole("button", { name: /^Size/ }));
    await user.click(screen.getByRole("button", { name: /^Size/ }));
    expect(screen.getByRole("button", { name: /^Size\s*↓$/ })).toBeInTheDocument();
    await user.keyboard("{ArrowDown}{ArrowDown}{Shift>}{ArrowDown}{/Shift}");
    expect(document.querySelectorAll(".row.selected")).toHaveLength(2);
    expect(screen.getByText("2 items selected")).toBeInTheDocument();
    await user.keyboard("{Control>}a{/Control}");
    expect(screen.getByText("5 items selected")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByText(/selected/)).toBeNull();
    await user.keyboard("{Control>}2{/Control}");
    expect(localStorage.getItem("vq-view")).toBe("grid");
    expect(document.querySelectorAll(".tile")).toHaveLength(5);
  });
});

describe("hiding", () => {
  test("picker, inspection, confirmation naming the target, progress and refresh", async () => {
    const { host, names, user } = setup({ folders: [folder("a", "Albums")], files: [] });
    host.openFiles.mockResolvedValueOnce(["/home/u/one.jpg", "/home/u/dir/", "/home/u/two.txt"]);
    await user.dblClick(await screen.findByText("Albums"));
    await user.click(screen.getByRole("button", { name: /Add files/ }));
    const dialog = await screen.findByRole("dialog");
    expect(host.openFiles).toHaveBeenCalledWith("Choose files to hide");
    expect(within(dialog).getByText("Hide 2 files?", { selector: "h2" })).toBeInTheDocument();
    expect(dialog).toHaveTextContent("They will be protected in Albums.");
    await user.click(within(dialog).getByRole("button", { name: "Hide files" }));
    expect(await screen.findByText("Files protected.")).toBeInTheDocument();
    expect(names("hide")).toEqual([
      ["hide", "/home/u/one.jpg", "a"],
      ["hide", "/home/u/two.txt", "a"],
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), { timeout: 3000 });
    expect(row("two.txt")).toBeInTheDocument();
  });

  test("a refused path shows a toast; a failing file is listed in the summary while the others are hidden", async () => {
    const { host, toasts, user } = setup({ folders: [], files: [] });
    host.openFiles.mockResolvedValueOnce(["/x/dir/", "/x/a.txt", "/x/bad.txt", "/x/c.txt"]);
    await user.click(await screen.findByRole("button", { name: /Add files/ }));
    await user.click(await screen.findByRole("button", { name: "Hide files" }));
    expect(await screen.findByText("Some files weren't protected.")).toBeInTheDocument();
    expect(toasts[0]).toMatchObject({ error: true, text: "Some items were skipped. Folders can't be added, only files. Choose the files inside the folder." });
    expect(screen.getByText("bad.txt", { selector: "b" }).nextSibling).toHaveTextContent("Couldn't read the file.");
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(row("a.txt")).toBeInTheDocument();
    expect(row("c.txt")).toBeInTheDocument();
  });

  test("a drop on a subfolder row hides into it; drops while a dialog is open are ignored", async () => {
    const { drop, names, user } = setup({ folders: [folder("a", "Albums")], files: [] });
    await screen.findByText("Albums");
    const target = row("Albums");
    document.elementFromPoint = vi.fn(() => target.querySelector(".name-text"));
    drop({ type: "enter", position: { x: 10, y: 10 }, paths: ["/x/1.jpg"] });
    expect(target).toHaveClass("drop-target");
    expect(screen.getByText("Drop to hide in").parentElement).toHaveTextContent("Drop to hide in Albums");
    drop({ type: "leave", position: { x: 0, y: 0 } });
    drop({ type: "drop", position: { x: 10, y: 10 }, paths: ["/x/1.jpg", "/x/2.jpg", "/x/3.jpg"] });
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("They will be protected in Albums.");
    drop({ type: "drop", position: { x: 10, y: 10 }, paths: ["/x/4.jpg"] });
    await user.click(within(dialog).getByRole("button", { name: "Hide files" }));
    await screen.findByText("Files protected.");
    expect(names("hide").map((c) => c[2])).toEqual(["a", "a", "a"]);
    expect(names("inspect")).toHaveLength(3);
  });

  test("a drop landing after a batch's dialog was asked for, before it is drawn, is ignored as well", async () => {
    // The second drop arrives in the task that asks for the first batch's dialog,
    // right after the queue has its inspection's answer and before React draws.
    const fake = fakeBackend({ folders: [], files: [] });
    let dropNow: ((e: DragDropEvent) => void) | null = null;
    const inspect: ExplorerBackend["inspect"] = (path) => {
      const answer = fake.backend.inspect(path);
      if (path === "/x/1.jpg") void answer.then(() => {}).then(() => dropNow?.({ type: "drop", position: { x: 10, y: 10 }, paths: ["/x/2.jpg"] }));
      return answer;
    };
    const { drop, dropUndrawn } = setup({ folders: [], files: [] }, { backend: { ...fake.backend, inspect } });
    await screen.findByText("Nothing hidden yet.");
    document.elementFromPoint = vi.fn(() => null);
    dropNow = dropUndrawn;
    drop({ type: "drop", position: { x: 10, y: 10 }, paths: ["/x/1.jpg"] });
    const dialog = await screen.findByRole("dialog");
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(fake.names("inspect")).toEqual([["inspect", "/x/1.jpg"]]);
    expect(screen.getByRole("dialog")).toBe(dialog);
    expect(dialog).toHaveTextContent("1.jpg");
  });

  test("Cancel stops the file under way, skips the rest, and says what was protected and what stayed", async () => {
    const { host, names, user } = setup({ folders: [], files: [] });
    host.openFiles.mockResolvedValueOnce(["/x/a.txt", "/x/big.mov", "/x/c.txt"]);
    await user.click(await screen.findByRole("button", { name: /Add files/ }));
    await user.click(await screen.findByRole("button", { name: "Hide files" }));
    const bar = await screen.findByRole("progressbar");
    expect(bar).toHaveAttribute("aria-valuenow", String(64 << 20));
    expect(screen.getByRole("dialog")).toHaveTextContent("2 of 3");
    expect(screen.getByRole("dialog")).toHaveTextContent("64 MB of 128 MB");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await screen.findByText("Protecting stopped.")).toBeInTheDocument();
    expect(screen.getByRole("dialog")).toHaveTextContent("1 file was protected. 2 files were left in place.");
    expect(names("hide").map((c) => c[1])).toEqual(["/x/a.txt", "/x/big.mov"]);
    expect(names("cancel")).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(row("a.txt")).toBeInTheDocument();
    expect(screen.queryByText("big.mov")).toBeNull();
  });

  test("German puts the verb after the folder name", async () => {
    const { host, user } = setup({ folders: [], files: [] }, { t: (await import("../../../lib/i18n/tables/de")).de, locale: "de-DE" });
    host.openFiles.mockResolvedValueOnce(["/x/a.txt"]);
    await user.click(await screen.findByRole("button", { name: /Dateien hinzufügen|Add/ }));
    expect(await screen.findByRole("dialog")).toHaveTextContent("Sie wird in Start geschützt.");
  });
});

describe("item actions", () => {
  const listing: Listing = {
    folders: [folder("a", "Albums"), folder("a1", "Deep", "a"), folder("e", "Empty")],
    files: [file("p1", "one.jpg"), file("p2", "two.png"), file("bad", "three.gif"), file("doc", "notes.txt")],
  };

  test("new folder proposes a free name, shows a refusal in the dialog and selects the created folder", async () => {
    const { names, user } = setup({ ...listing, folders: [...listing.folders, folder("n", "new folder")] });
    await screen.findByText("Albums");
    await user.keyboard("{Control>}{Shift>}n{/Shift}{/Control}");
    const field = await screen.findByRole("textbox");
    expect(field).toHaveValue("New folder (2)");
    await user.clear(field);
    await user.type(field, "   ");
    expect(screen.getByRole("button", { name: "Create folder" })).toBeDisabled();
    await user.clear(field);
    await user.type(field, "albums{Enter}");
    await expectAlert("A folder with that name already exists here.");
    await user.type(field, "2");
    expect(screen.queryByRole("alert")).toBeNull();
    await user.type(field, " {Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(names("createFolder").at(-1)).toEqual(["createFolder", "albums2 ", null]);
    expect(row("albums2")).toHaveClass("selected");
  });

  test("the folder name holds 120 characters even when each takes two UTF-16 units", async () => {
    const { names, user } = setup(listing);
    await screen.findByText("Albums");
    await user.keyboard("{Control>}{Shift>}n{/Shift}{/Control}");
    const field = screen.getByRole("textbox");
    await user.clear(field);
    await user.paste("\u{1F4C1}".repeat(121));
    expect([...(field as HTMLInputElement).value]).toHaveLength(120);
    await user.type(field, "x{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(names("createFolder").at(-1)).toEqual(["createFolder", "\u{1F4C1}".repeat(120), null]);
  });

  test("Delete removes a selected folder without asking and reports a refusal; Delete on a file does nothing", async () => {
    const { names, toasts, user } = setup(listing);
    await user.click(await screen.findByText("notes.txt"));
    await user.keyboard("{Delete}");
    await user.click(row("Albums"));
    await user.keyboard("{Delete}");
    await waitFor(() => expect(toasts.at(-1)).toMatchObject({ error: true, text: expect.stringContaining("isn't empty") }));
    await user.click(row("Empty"));
    await user.keyboard("{Delete}");
    await waitFor(() => expect(toasts.at(-1)).toEqual({ text: "Folder deleted." }));
    expect(names("deleteFolder").map((c) => c[1])).toEqual(["a", "e"]);
  });

  test("context menu entries for an image, a folder, several items and the background", async () => {
    const { user } = setup(listing);
    await screen.findByText("Albums");
    const entries = () => within(screen.getByRole("menu")).getAllByRole("menuitem").map((b) => b.textContent);
    fireEvent.contextMenu(row("one.jpg"), { clientX: 50, clientY: 50 });
    expect(entries()).toEqual(["PreviewEnter", "Open in default appCtrl+Enter", "Restore...Ctrl+S", "Move to...Ctrl+M"]);
    fireEvent.contextMenu(row("Albums"));
    expect(entries()).toEqual(["OpenEnter", "RenameF2", "Move to...Ctrl+M", "Delete folderDel"]);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    await user.click(row("one.jpg"));
    fireEvent.click(row("two.png"), { ctrlKey: true });
    fireEvent.contextMenu(row("one.jpg"));
    expect(entries()).toEqual(["Move 2 items to...Ctrl+M"]);
    fireEvent.contextMenu(row("notes.txt"));
    expect(entries()).toEqual(["Open in default appEnter", "Restore...Ctrl+S", "Move to...Ctrl+M"]);
    expect(document.querySelectorAll(".row.selected")).toHaveLength(1);
    fireEvent.contextMenu(document.querySelector(".item-area")!);
    expect(entries()).toEqual(["New folderCtrl+Shift+N", "Add filesCtrl+O"]);
  });

  test("restoring a large file shows its bytes with Cancel; Cancel leaves it in the vault and says so plainly", async () => {
    const { host, names, toasts, user } = setup({ folders: [], files: [file("big1", "film.mkv", null, 128 << 20)] });
    host.saveFile.mockResolvedValueOnce("/home/u/film.mkv");
    await screen.findByText("film.mkv");
    fireEvent.contextMenu(row("film.mkv"));
    await user.click(within(screen.getByRole("menu")).getByRole("menuitem", { name: /Restore/ }));
    await waitFor(() => expect(toasts.at(-1)?.progress?.detail).toBe("64 MB of 128 MB"));
    expect(toasts.at(-1)).toMatchObject({ text: "Restoring...", sticky: true, action: { label: "Cancel" } });
    act(() => toasts.at(-1)!.action!.run());
    await waitFor(() => expect(toasts.at(-1)).toMatchObject({ text: "The operation was cancelled. Nothing was changed.", error: false }));
    expect(names("cancel")).toHaveLength(1);
    expect(row("film.mkv")).toBeInTheDocument();
  });

  test("the viewer steps with wrap-around, shows failures in place, and closes when its image is restored", async () => {
    const { host, names, toasts, user } = setup(listing);
    await user.click(await screen.findByText("two.png"));
    await user.keyboard("{Enter}");
    const viewer = await screen.findByRole("dialog");
    expect(viewer).toHaveTextContent("3 of 3");
    await waitFor(() => expect(within(viewer).getByRole("img")).toHaveAttribute("src", "data:image/jpeg;base64,bigp2"));
    // It holds the keyboard focus: Tab goes round its own buttons.
    expect(viewer).toHaveFocus();
    const buttons = within(viewer).getAllByRole("button");
    await user.tab({ shift: true });
    expect(buttons[buttons.length - 1]).toHaveFocus();
    await user.tab();
    expect(buttons[0]).toHaveFocus();
    // Viewer keys do not reach the explorer's own map.
    await user.keyboard("{ArrowRight}");
    expect(viewer).toHaveTextContent("one.jpg");
    expect(viewer).toHaveTextContent("1 of 3");
    await user.keyboard("{ArrowLeft}{ArrowLeft}");
    expect(await within(viewer).findByText(/can't be displayed/)).toBeInTheDocument();
    expect(names("preview").map((c) => c[1])).toEqual(["p2", "p1", "p2", "bad"]);

    host.saveFile.mockResolvedValueOnce("/home/u/three.gif");
    await user.click(within(viewer).getByRole("button", { name: "Restore" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(host.saveFile).toHaveBeenCalledWith("Restore file", "three.gif");
    expect(names("restore")).toEqual([["restore", "bad", "/home/u/three.gif"]]);
    expect(toasts.map((t) => t.text)).toEqual(["Restoring...", "File restored."]);
    expect(screen.queryByText("three.gif")).toBeNull();
  });

  test("Ctrl+Enter opens an image with the default program; Enter on another file does too", async () => {
    const { names, toasts, failures, user } = setup(listing);
    await user.click(await screen.findByText("one.jpg"));
    await user.keyboard("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(names("open")).toEqual([["open", "p1"]]));
    failures.set("open", "Nenhum programa disponível para abrir este arquivo.");
    await user.click(row("notes.txt"));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(toasts.at(-1)).toEqual({ text: "No program available to open this file.", error: true }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("move dialog disables the moved folder and everything inside it, and moves to the chosen row", async () => {
    const { names, toasts, user } = setup(listing);
    await user.click(await screen.findByText("Albums"));
    fireEvent.click(row("notes.txt"), { ctrlKey: true });
    await user.keyboard("{Control>}m{/Control}");
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Move 2 items to...", { selector: "h2" })).toBeInTheDocument();
    const option = (name: string) => within(dialog).getByRole("option", { name });
    expect(option("Albums")).toBeDisabled();
    expect(option("Deep")).toBeDisabled();
    expect(option("Empty")).toBeEnabled();
    expect(option("Home")).toHaveAttribute("aria-selected", "true");
    await user.click(option("Empty"));
    await user.click(within(dialog).getByRole("button", { name: "Move" }));
    await waitFor(() => expect(toasts.at(-1)).toEqual({ text: "Moved to Empty." }));
    expect(names("moveItems")).toEqual([["moveItems", ["doc"], ["a"], "e"]]);
    expect(screen.queryByText(/selected/)).toBeNull();
  });

  test("dragging beyond 6 px onto a folder moves; 5 px is a click", async () => {
    const { names, toasts } = setup(listing);
    await screen.findByText("Albums");
    const source = row("notes.txt");
    const target = row("Empty");
    document.elementFromPoint = vi.fn(() => target.querySelector(".name-text"));
    fireEvent.pointerDown(source, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 103, clientY: 104 });
    fireEvent.pointerUp(window);
    fireEvent.click(source);
    expect(source).toHaveClass("selected");
    expect(names("moveItems")).toHaveLength(0);

    fireEvent.pointerDown(source, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 110, clientY: 100 });
    expect(document.querySelector(".drag-label")).toHaveTextContent("notes.txt → Empty");
    expect(target).toHaveClass("drop-target");
    fireEvent.pointerUp(window);
    fireEvent.click(source);
    await waitFor(() => expect(toasts.at(-1)).toEqual({ text: "Moved to Empty." }));
    expect(names("moveItems")).toEqual([["moveItems", ["doc"], [], "e"]]);
  });

  test("a folder dragged onto itself has no target", async () => {
    const { names } = setup(listing);
    await screen.findByText("Albums");
    const albums = row("Albums");
    document.elementFromPoint = vi.fn(() => albums.querySelector(".name-text"));
    fireEvent.pointerDown(albums, { button: 0, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: 20, clientY: 0 });
    expect(albums).not.toHaveClass("drop-target");
    fireEvent.pointerUp(window);
    await act(async () => {});
    expect(names("moveItems")).toHaveLength(0);
  });

  test("texts follow the language: Portuguese sizes and status", async () => {
    setup({ folders: [], files: [file("x", "a.bin", null, 1536)] }, { t: pt, locale: "pt-BR" });
    expect(await screen.findByText("2 KB")).toBeInTheDocument();
    expect(screen.getByText("1 item")).toBeInTheDocument();
    expect(screen.getByText("Arquivo BIN")).toBeInTheDocument();
  });
});
