import type { View } from "./components/Toolbar";

// The list or grid, remembered across sessions in the page's storage.
const viewStorageKey = "vq-view";

export function readView(): View {
  try {
    return localStorage.getItem(viewStorageKey) === "grid" ? "grid" : "list";
  } catch {
    return "list";
  }
}

export function storeView(view: View) {
  try {
    localStorage.setItem(viewStorageKey, view);
  } catch {
    // Not remembered, then; the view still switches.
  }
}
