import type { Messages } from "../../lib/i18n/messages";
import type { Combo } from "../../lib/keys/keys";

type LabelKey = { [K in keyof Messages]: Messages[K] extends string ? K : never }[keyof Messages];

// One way to press a shortcut: a combination, or the four arrows shown as one group.
export type Alternative = { combo: Combo } | { arrows: true };

export interface ShortcutRow {
  label: LabelKey;
  keys: Alternative[];
  // Apple systems use other keys for a few actions.
  appleKeys?: Alternative[];
  vaultOnly: boolean;
}

export interface ShortcutSection {
  title: LabelKey;
  vaultOnly: boolean;
  rows: ShortcutRow[];
}

const keys = (...combos: Combo[]): Alternative[] => combos.map((combo) => ({ combo }));
const vault = (label: LabelKey, alternatives: Alternative[], appleKeys?: Alternative[]): ShortcutRow => ({
  label,
  keys: alternatives,
  appleKeys,
  vaultOnly: true,
});

export const shortcutSections: readonly ShortcutSection[] = [
  {
    title: "scGeneral",
    vaultOnly: false,
    rows: [
      { label: "scSettings", keys: keys("Ctrl+,"), vaultOnly: false },
      { label: "scShortcuts", keys: keys("F1"), vaultOnly: false },
      vault("scLock", keys("Ctrl+L")),
    ],
  },
  {
    title: "scFiles",
    vaultOnly: true,
    rows: [
      vault("scAdd", keys("Ctrl+O")),
      vault("scNewFolder", keys("Ctrl+Shift+N")),
      vault("scOpen", keys("Enter")),
      vault("scOpenDefault", keys("Ctrl+Enter")),
      vault("scRestore", keys("Ctrl+S")),
      vault("scRename", keys("F2")),
      vault("scDelete", keys("Delete"), keys("Ctrl+Backspace")),
      vault("scMove", keys("Ctrl+M")),
      vault("scSelectAll", keys("Ctrl+A")),
      vault("scClear", keys("Esc")),
    ],
  },
  {
    title: "scNav",
    vaultOnly: true,
    rows: [
      vault("scArrows", [{ arrows: true }]),
      vault("scHomeEnd", keys("Home", "End")),
      vault("scUp", keys("Backspace", "Alt+↑"), keys("Ctrl+↑", "Backspace")),
      vault("scSearch", keys("Ctrl+F")),
      vault("scViews", keys("Ctrl+1", "Ctrl+2")),
      vault("scRefresh", keys("F5")),
    ],
  },
  {
    title: "scViewer",
    vaultOnly: true,
    rows: [vault("scPrevNext", keys("←", "→")), vault("scCloseViewer", keys("Esc"))],
  },
];

// The sections and rows to show: everything on the vault screen, elsewhere only
// what works there.
export function visibleSections(onVaultScreen: boolean): ShortcutSection[] {
  return shortcutSections
    .filter((section) => onVaultScreen || !section.vaultOnly)
    .map((section) => ({ ...section, rows: section.rows.filter((row) => onVaultScreen || !row.vaultOnly) }))
    .filter((section) => section.rows.length > 0);
}
