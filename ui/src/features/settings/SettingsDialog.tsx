import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { Icon, type IconName } from "../../components/Icon";
import { Modal } from "../../components/Modal";
import { languages } from "../../lib/i18n/languages";
import { comboKeys, isApplePlatform, isSettingsKey } from "../../lib/keys/keys";
import { idleChoices } from "../../lib/prefs/autoLock";
import { usePrefs } from "../../lib/prefs/Prefs";
import type { Theme } from "../../lib/prefs/theme";
import { visibleSections, type Alternative } from "./shortcuts";
import { VaultCareTab } from "./VaultCareTab";

export type SettingsTab = "general" | "shortcuts" | "vault";

interface SettingsDialogProps {
  tab: SettingsTab;
  onVaultScreen: boolean;
  onClose(): void;
}

export function SettingsDialog({ tab: initialTab, onVaultScreen, onClose }: SettingsDialogProps) {
  const { t } = usePrefs();
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  const id = useId();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Registered in the capture phase on the window, so the dialog sees these keys
  // before any screen's own shortcuts do, and they go no further.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      let act: (() => void) | null = null;
      if (event.key === "Escape") act = () => closeRef.current();
      else if (event.key === "F1") act = () => setTab("shortcuts");
      else if (isSettingsKey(event)) act = () => setTab("general");
      if (!act) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      act();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const tabs: { key: SettingsTab; icon: IconName; label: string }[] = [
    { key: "general", icon: "gear", label: t.general },
    { key: "shortcuts", icon: "keyboard", label: t.shortcuts },
    // Only an open vault can be looked after.
    ...(onVaultScreen ? [{ key: "vault" as const, icon: "lock" as const, label: t.vaultCare }] : []),
  ];

  return (
    <Modal labelledBy={`${id}-title`} className="settings-dialog" onClose={onClose}>
      <div className="dialog-head">
        <h2 id={`${id}-title`}>{t.settings}</h2>
        <button type="button" className="icon-btn" aria-label={t.close} title={`${t.close} (Esc)`} onClick={onClose}>
          <Icon name="close" />
        </button>
      </div>
      <div className="tabs" role="tablist">
        {tabs.map(({ key, icon, label }) => (
          <button
            key={key}
            type="button"
            role="tab"
            id={`${id}-tab-${key}`}
            aria-selected={tab === key}
            aria-controls={`${id}-panel`}
            tabIndex={tab === key ? 0 : -1}
            className="tab"
            onClick={() => setTab(key)}
          >
            <Icon name={icon} size={16} />
            {label}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel" id={`${id}-panel`} aria-labelledby={`${id}-tab-${tab}`}>
        {tab === "general" ? (
          <GeneralTab />
        ) : tab === "vault" && onVaultScreen ? (
          <VaultCareTab />
        ) : (
          <ShortcutsTab onVaultScreen={onVaultScreen} />
        )}
      </div>
    </Modal>
  );
}

// Arrow keys move the choice within a radio group, as in a native one.
function moveInGroup(event: ReactKeyboardEvent<HTMLElement>) {
  const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
  if (!step) return;
  const radios = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]')];
  const at = radios.indexOf(document.activeElement as HTMLElement);
  if (at < 0) return;
  event.preventDefault();
  const next = radios[(at + step + radios.length) % radios.length];
  next.focus();
  next.click();
}

function GeneralTab() {
  const { t, theme, setTheme, lang, setLang } = usePrefs();
  const id = useId();
  const current = useRef<HTMLButtonElement>(null);
  useEffect(() => current.current?.focus(), []);

  const themeOptions: { key: Theme; icon: IconName; label: string }[] = [
    { key: "light", icon: "sun", label: t.themeLight },
    { key: "dark", icon: "moon", label: t.themeDark },
    { key: "system", icon: "monitor", label: t.themeSystem },
  ];

  return (
    <>
      <section className="settings-section">
        <h3 id={`${id}-theme`}>{t.theme}</h3>
        <div className="theme-options" role="radiogroup" aria-labelledby={`${id}-theme`} onKeyDown={moveInGroup}>
          {themeOptions.map(({ key, icon, label }) => (
            <button
              key={key}
              ref={theme === key ? current : undefined}
              type="button"
              role="radio"
              aria-checked={theme === key}
              tabIndex={theme === key ? 0 : -1}
              className="theme-option"
              onClick={() => setTheme(key)}
            >
              <span className={`swatch swatch-${key}`}>
                <Icon name={icon} size={20} />
              </span>
              <span className="caption">{label}</span>
            </button>
          ))}
        </div>
      </section>
      <section className="settings-section">
        <h3 id={`${id}-lang`}>
          <Icon name="globe" size={16} />
          {t.language}
        </h3>
        <div className="lang-options" role="radiogroup" aria-labelledby={`${id}-lang`} onKeyDown={moveInGroup}>
          {languages.map((language) => (
            <button
              key={language.code}
              type="button"
              role="radio"
              aria-checked={lang === language.code}
              tabIndex={lang === language.code ? 0 : -1}
              lang={language.locale}
              className="lang-option"
              onClick={() => setLang(language.code)}
            >
              <span>{language.nativeName}</span>
              {lang === language.code && <Icon name="check" size={16} />}
            </button>
          ))}
        </div>
      </section>
      <AutoLockSection />
    </>
  );
}

function AutoLockSection() {
  const { t, idleMinutes, setIdleMinutes, withSession, setWithSession, sessionLock } = usePrefs();
  const id = useId();
  const unavailable = sessionLock === "unavailable";
  return (
    <section className="settings-section">
      <h3 id={`${id}-idle`}>
        <Icon name="lock" size={16} />
        {t.autoLock}
      </h3>
      <div className="lang-options idle-options" role="radiogroup" aria-labelledby={`${id}-idle`} onKeyDown={moveInGroup}>
        {idleChoices.map((minutes) => (
          <button
            key={minutes}
            type="button"
            role="radio"
            aria-checked={idleMinutes === minutes}
            tabIndex={idleMinutes === minutes ? 0 : -1}
            className="lang-option"
            onClick={() => setIdleMinutes(minutes)}
          >
            <span>{minutes === 0 ? t.autoLockNever : t.minutesN(minutes)}</span>
            {idleMinutes === minutes && <Icon name="check" size={16} />}
          </button>
        ))}
      </div>
      <label className="ack session-lock">
        <input
          type="checkbox"
          disabled={unavailable}
          checked={withSession && !unavailable}
          aria-describedby={unavailable ? `${id}-unavailable` : undefined}
          onChange={(event) => setWithSession(event.target.checked)}
        />
        <span>
          {t.lockWithSession}
          {unavailable && (
            <span id={`${id}-unavailable`} className="setting-note">
              {t.unavailableHere}
            </span>
          )}
        </span>
      </label>
    </section>
  );
}

function ShortcutsTab({ onVaultScreen }: { onVaultScreen: boolean }) {
  const { t } = usePrefs();
  const apple = isApplePlatform();
  return (
    <div className="shortcuts">
      {visibleSections(onVaultScreen).map((section) => (
        <section key={section.title} className="settings-section">
          <h3>{t[section.title]}</h3>
          <ul className="sc-rows">
            {section.rows.map((row) => (
              <li key={row.label} className="sc-row">
                <span>{t[row.label]}</span>
                <Keys alternatives={(apple && row.appleKeys) || row.keys} apple={apple} />
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

function Keys({ alternatives, apple }: { alternatives: Alternative[]; apple: boolean }) {
  return (
    <span className="sc-keys">
      {alternatives.map((alternative, i) => (
        <span key={i} className="sc-alt">
          {i > 0 && <span className="sc-sep">/</span>}
          {"arrows" in alternative ? (
            ["↑", "↓", "←", "→"].map((arrow) => <kbd key={arrow}>{arrow}</kbd>)
          ) : (
            <Combination keys={comboKeys(alternative.combo, apple)} joined={!apple} />
          )}
        </span>
      ))}
    </span>
  );
}

function Combination({ keys, joined }: { keys: string[]; joined: boolean }) {
  return (
    <>
      {keys.map((key, i) => (
        <span key={i} className="sc-key">
          {joined && i > 0 && <span className="sc-plus">+</span>}
          <kbd>{key}</kbd>
        </span>
      ))}
    </>
  );
}
