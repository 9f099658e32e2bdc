export type Theme = "light" | "dark" | "system";

export const themes: readonly Theme[] = ["light", "dark", "system"];

export function pickTheme(stored: string | null): Theme {
  return themes.includes(stored as Theme) ? (stored as Theme) : "system";
}

export function isDark(theme: Theme, systemPrefersDark: boolean): boolean {
  return theme === "dark" || (theme === "system" && systemPrefersDark);
}

const darkQuery = "(prefers-color-scheme: dark)";

export function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(darkQuery).matches;
}

// Calls back whenever the system switches between light and dark.
export function watchSystemScheme(onChange: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(darkQuery);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

export function applyToDocument(dark: boolean, locale: string): void {
  const root = document.documentElement;
  const scheme = dark ? "dark" : "light";
  root.dataset.theme = scheme;
  root.style.colorScheme = scheme;
  root.lang = locale;
}
