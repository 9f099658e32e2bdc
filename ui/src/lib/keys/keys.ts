// How key combinations are matched and written. Cmd counts as Ctrl everywhere;
// on Apple systems combinations are written with the usual symbols.

export function isApplePlatform(platform: string = navigator.platform ?? ""): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

// A combination as written in the shortcut table: "Ctrl+Shift+N", "Alt+↑", "F1".
export type Combo = string;

const appleSymbols: Record<string, string> = {
  Ctrl: "⌘",
  Alt: "⌥",
  Shift: "⇧",
  Enter: "↩",
  Backspace: "⌫",
  Delete: "⌫",
  Del: "⌫",
  Esc: "esc",
};

// Apple order of modifiers.
const appleModifierOrder = ["⌥", "⇧", "⌘"];

// The keys of a combination as they are shown, one entry per key cap.
export function comboKeys(combo: Combo, apple: boolean): string[] {
  const keys = combo.split("+");
  if (!apple) return keys;
  const symbols = keys.map((key) => appleSymbols[key] ?? key);
  const modifiers = appleModifierOrder.filter((m) => symbols.slice(0, -1).includes(m));
  return [...modifiers, symbols[symbols.length - 1]];
}

// The label of a combination in running text (tooltips, menus).
export function keyLabel(combo: Combo, apple: boolean = isApplePlatform()): string {
  return comboKeys(combo, apple).join(apple ? "" : "+");
}

export function isCtrl(event: KeyboardEvent): boolean {
  return event.ctrlKey || event.metaKey;
}

// True for Ctrl+, (or Cmd+,) without Alt.
export function isSettingsKey(event: KeyboardEvent): boolean {
  return isCtrl(event) && !event.altKey && event.key === ",";
}

export function isFromTextField(event: Event): boolean {
  const target = event.target;
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement)
    return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["checkbox", "radio", "button", "submit", "reset", "range", "color", "file"].includes(target.type);
}
