import type { Messages } from "./messages";
import { de } from "./tables/de";
import { en } from "./tables/en";
import { es } from "./tables/es";
import { fr } from "./tables/fr";
import { it } from "./tables/it";
import { pt } from "./tables/pt";

export type Lang = "pt" | "en" | "es" | "fr" | "de" | "it";

export interface Language {
  code: Lang;
  // Shown in its own language, whatever the current one is.
  nativeName: string;
  // Document language, dates, numbers and collation.
  locale: string;
}

// In the order of the language list in the preferences.
export const languages: readonly Language[] = [
  { code: "pt", nativeName: "Português", locale: "pt-BR" },
  { code: "en", nativeName: "English", locale: "en-US" },
  { code: "es", nativeName: "Español", locale: "es-ES" },
  { code: "fr", nativeName: "Français", locale: "fr-FR" },
  { code: "de", nativeName: "Deutsch", locale: "de-DE" },
  { code: "it", nativeName: "Italiano", locale: "it-IT" },
];

export const defaultLang: Lang = "pt";

export const tables: Record<Lang, Messages> = { pt, en, es, fr, de, it };

export function isLang(value: unknown): value is Lang {
  return typeof value === "string" && languages.some((l) => l.code === value);
}

export function localeOf(lang: Lang): string {
  return languages.find((l) => l.code === lang)!.locale;
}

// The first preferred language whose two-letter prefix we speak wins
// (pt-PT counts as "pt", en-GB as "en"); otherwise Portuguese.
export function pickLanguage(stored: string | null, preferred: readonly string[]): Lang {
  if (isLang(stored)) return stored;
  for (const tag of preferred) {
    const code = tag.slice(0, 2).toLowerCase();
    if (isLang(code)) return code;
  }
  return defaultLang;
}
