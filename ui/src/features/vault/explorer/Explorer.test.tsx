import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { en } from "../../../lib/i18n/tables/en";
import type { DragDropEvent } from "../../../lib/host";
import { Explorer } from "./Explorer";
import type { Listing } from "./model";
import type { ExplorerBackend } from "./ports";
import { fakeBackend, file, folder, row, setup } from "../../../test/explorer";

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
