import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { pt } from "../../../lib/i18n/tables/pt";
import type { Listing } from "./model";
import { expectAlert } from "../../../test/alert";
import { file, folder, row, setup } from "../../../test/explorer";

beforeEach(() => localStorage.clear());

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
