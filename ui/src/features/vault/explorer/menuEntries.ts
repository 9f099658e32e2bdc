import type { Messages } from "../../../lib/i18n/messages";
import { keyLabel } from "../../../lib/keys/keys";
import type { MenuEntry } from "./dialogs/ContextMenu";
import { isImage } from "./fileTypes";
import type { FileView, VisibleItem } from "./model";

export interface MenuCommands {
  newFolder(): void;
  pickFiles(): void;
  moveDialog(keys: readonly string[]): void;
  activate(item: VisibleItem): void;
  rename(id: string): void;
  deleteFolder(id: string): void;
  openDefault(file: FileView): void;
  restore(file: FileView): void;
}

// The context menu: on empty space (key null), on a selection of several items, on
// one folder or on one file; each entry shows the key that does the same.
export function menuEntries(
  key: string | null,
  items: readonly VisibleItem[],
  selection: readonly string[],
  t: Messages,
  apple: boolean,
  run: MenuCommands,
): MenuEntry[] {
  const k = (combo: string) => keyLabel(combo, apple);
  if (key === null) {
    return [
      { label: t.newFolder, keys: k("Ctrl+Shift+N"), run: run.newFolder },
      { label: t.addFiles, keys: k("Ctrl+O"), run: run.pickFiles },
    ];
  }
  const item = items.find((i) => i.key === key);
  if (!item) return [];
  const keys = selection.includes(item.key) ? selection : [item.key];
  if (keys.length > 1) return [{ label: t.moveN(keys.length), keys: k("Ctrl+M"), run: () => run.moveDialog(keys) }];
  if (item.kind === "folder") {
    return [
      { label: t.open, keys: k("Enter"), run: () => run.activate(item) },
      { label: t.rename, keys: k("F2"), run: () => run.rename(item.folder.id) },
      { label: t.moveTo, keys: k("Ctrl+M"), run: () => run.moveDialog([item.key]) },
      "separator",
      { label: t.deleteFolder, keys: apple ? k("Ctrl+Backspace") : "Del", run: () => run.deleteFolder(item.folder.id) },
    ];
  }
  const image = isImage(item.file.name);
  return [
    ...(image ? [{ label: t.preview, keys: k("Enter"), run: () => run.activate(item) }] : []),
    { label: t.openDefault, keys: k(image ? "Ctrl+Enter" : "Enter"), run: () => run.openDefault(item.file) },
    { label: t.restoreDots, keys: k("Ctrl+S"), run: () => run.restore(item.file) },
    "separator",
    { label: t.moveTo, keys: k("Ctrl+M"), run: () => run.moveDialog([item.key]) },
  ];
}
