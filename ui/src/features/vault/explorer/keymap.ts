import { navKeys, type NavKey } from "./selection";

export interface KeyPress {
  key: string;
  ctrl: boolean; // Ctrl or Meta
  alt: boolean;
  shift: boolean;
}

export interface KeyContext {
  // Kind of the one selected item, when exactly one visible item is selected.
  single: "file" | "folder" | null;
  selectionSize: number;
  busyFile: boolean;
  visibleCount: number;
}

export type KeyAction =
  | { type: "settings"; tab: "general" | "shortcuts" }
  | { type: "lock" | "pick" | "newFolder" | "selectAll" | "move" | "restore" | "openDefault" | "refresh" }
  | { type: "deleteFolder" | "up" | "clear" | "activate" | "rename" | "search" }
  | { type: "view"; view: "list" | "grid" }
  | { type: "nav"; key: NavKey; extend: boolean }
  // A key that is ours but whose condition failed: swallowed, nothing happens.
  | { type: "none" };

// The vault screen's keyboard map, in the order the keys are tried; the first match
// wins. Null means the key is not ours and goes on to the web view.
export function keyAction(p: KeyPress, c: KeyContext): KeyAction | null {
  const k = p.key.length === 1 ? p.key.toLowerCase() : p.key;
  const none: KeyAction = { type: "none" };
  if (p.ctrl && k === ",") return { type: "settings", tab: "general" };
  if (k === "F1") return { type: "settings", tab: "shortcuts" };
  if (p.ctrl && k === "l") return { type: "lock" };
  if (p.ctrl && k === "o") return { type: "pick" };
  if (p.ctrl && p.shift && k === "n") return { type: "newFolder" };
  if (p.ctrl && k === "a") return { type: "selectAll" };
  if (p.ctrl && k === "f") return { type: "search" };
  if (p.ctrl && k === "m") return c.selectionSize > 0 ? { type: "move" } : none;
  if (p.ctrl && k === "s") return c.single === "file" && !c.busyFile ? { type: "restore" } : none;
  if (p.ctrl && (k === "1" || k === "2")) return { type: "view", view: k === "1" ? "list" : "grid" };
  if (p.ctrl && k === "Enter") return c.single === "file" && !c.busyFile ? { type: "openDefault" } : none;
  if (k === "F5" || (p.ctrl && k === "r")) return { type: "refresh" };
  if (p.ctrl && k === "Backspace") return c.single === "folder" ? { type: "deleteFolder" } : none;
  if (p.ctrl && k === "ArrowUp") return { type: "up" };
  if (k === "Escape") return { type: "clear" };
  if (k === "Backspace" || (p.alt && k === "ArrowUp")) return { type: "up" };
  if (k === "Enter" && c.single) return { type: "activate" };
  if (k === "F2" && c.single === "folder") return { type: "rename" };
  if (k === "Delete" && c.single === "folder") return { type: "deleteFolder" };
  if (navKeys.includes(k) && !p.alt && c.visibleCount > 0) return { type: "nav", key: k as NavKey, extend: p.shift };
  return null;
}
