import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { en } from "../lib/i18n/tables/en";
import type { DragDropEvent } from "../lib/host";
import { Explorer, type ExplorerProps } from "../features/vault/explorer/Explorer";
import type { FileView, FolderObj, Listing } from "../features/vault/explorer/model";
import type { ExplorerBackend, ToastOptions } from "../features/vault/explorer/ports";

// The explorer on its own, over an in-memory backend, for the explorer's tests.

export const folder = (id: string, name: string, parent: string | null = null): FolderObj => ({ id, name, parent, created: 1 });
export const file = (id: string, name: string, folderId: string | null = null, size = 2048): FileView => ({
  id,
  name,
  folder: folderId,
  size,
  added: 1_700_000_000,
  modified: 0,
});

// An in-memory backend that keeps a listing and records every call.
export function fakeBackend(initial: Listing) {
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

export function setup(listing: Listing, overrides: Partial<ExplorerProps> = {}) {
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

export const row = (name: string) => screen.getByText(name, { selector: ".name-text" }).closest("[data-key]") as HTMLElement;
