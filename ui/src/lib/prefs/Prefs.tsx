import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState, type ReactNode } from "react";
import { localeOf, pickLanguage, tables, type Lang } from "../i18n/languages";
import type { Messages } from "../i18n/messages";
import { pickIdleMinutes, pickWithSession, tellWindow, type IdleMinutes, type SessionLockSupport } from "./autoLock";
import { idleMinutesPref, langPref, readPref, themePref, withSessionPref, writePref } from "./storage";
import { applyToDocument, isDark, pickTheme, systemPrefersDark, watchSystemScheme, type Theme } from "./theme";

export interface Prefs {
  lang: Lang;
  locale: string;
  theme: Theme;
  t: Messages;
  setLang(lang: Lang): void;
  setTheme(theme: Theme): void;
  idleMinutes: IdleMinutes;
  withSession: boolean;
  sessionLock: SessionLockSupport;
  setIdleMinutes(minutes: IdleMinutes): void;
  setWithSession(on: boolean): void;
}

const PrefsContext = createContext<Prefs | null>(null);

function preferredLanguages(): readonly string[] {
  if (navigator.languages?.length) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

export function PrefsProvider({ children }: { children: ReactNode }) {
  // The language found at start-up is not stored: only an explicit choice is.
  const [lang, setLangState] = useState<Lang>(() => pickLanguage(readPref(langPref), preferredLanguages()));
  const [theme, setThemeState] = useState<Theme>(() => pickTheme(readPref(themePref)));
  const [systemDark, setSystemDark] = useState(systemPrefersDark);
  const [idleMinutes, setIdleState] = useState<IdleMinutes>(() => pickIdleMinutes(readPref(idleMinutesPref)));
  const [withSession, setWithSessionState] = useState(() => pickWithSession(readPref(withSessionPref)));
  const [sessionLock, setSessionLock] = useState<SessionLockSupport>("unknown");

  // The window keeps no preferences of its own: it is told at every start of
  // the page (a lock loads the page again) and at every change.
  useEffect(() => {
    let current = true;
    tellWindow(idleMinutes, withSession).then((support) => current && setSessionLock(support));
    return () => {
      current = false;
    };
  }, [idleMinutes, withSession]);

  useEffect(() => {
    if (theme !== "system") return;
    setSystemDark(systemPrefersDark());
    return watchSystemScheme(() => setSystemDark(systemPrefersDark()));
  }, [theme]);

  const locale = localeOf(lang);
  useLayoutEffect(() => applyToDocument(isDark(theme, systemDark), locale), [theme, systemDark, locale]);

  const setLang = useCallback((next: Lang) => {
    writePref(langPref, next);
    setLangState(next);
  }, []);
  const setTheme = useCallback((next: Theme) => {
    writePref(themePref, next);
    setThemeState(next);
  }, []);

  const setIdleMinutes = useCallback((next: IdleMinutes) => {
    writePref(idleMinutesPref, String(next));
    setIdleState(next);
  }, []);
  const setWithSession = useCallback((on: boolean) => {
    writePref(withSessionPref, on ? "on" : "off");
    setWithSessionState(on);
  }, []);

  const value = useMemo<Prefs>(
    () => ({
      lang,
      locale,
      theme,
      t: tables[lang],
      setLang,
      setTheme,
      idleMinutes,
      withSession,
      sessionLock,
      setIdleMinutes,
      setWithSession,
    }),
    [lang, locale, theme, setLang, setTheme, idleMinutes, withSession, sessionLock, setIdleMinutes, setWithSession],
  );
  return <PrefsContext.Provider value={value}>{children}</PrefsContext.Provider>;
}

export function usePrefs(): Prefs {
  const prefs = useContext(PrefsContext);
  if (!prefs) throw new Error("usePrefs outside PrefsProvider");
  return prefs;
}
