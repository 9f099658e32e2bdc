import { useCallback, useEffect, useRef, useState } from "react";
import { backend, openSupport } from "../backend/backend";
import { Icon } from "../components/Icon";
import { Logo } from "../components/Logo";
import { Toast, useToast } from "../components/Toast";
import { isCtrl, isFromTextField, isSettingsKey, keyLabel } from "../keys/keys";
import { usePrefs } from "../prefs/Prefs";
import { settingsTooltip } from "../settings/SettingsCornerButton";
import { SettingsDialog, type SettingsTab } from "../settings/SettingsDialog";
import { ExplorerPlaceholder } from "./ExplorerPlaceholder";

interface VaultScreenProps {
  // After `lock` answered, whatever it answered.
  onLocked(): void;
  // The first listing failed; the vault is left as it is.
  onListingFailed(): void;
}

export function VaultScreen({ onLocked, onListingFailed }: VaultScreenProps) {
  const { t } = usePrefs();
  const [settings, setSettings] = useState<SettingsTab | null>(null);
  const { toast, showToast } = useToast();
  const locking = useRef(false);
  const modal = settings !== null;

  const lock = useCallback(async () => {
    if (locking.current) return;
    locking.current = true;
    await backend.lock().catch(() => {});
    onLocked();
  }, [onLocked]);

  // The screen-wide shortcuts; the explorer adds its own to these.
  useEffect(() => {
    if (modal) return;
    const onKey = (event: KeyboardEvent) => {
      if (isFromTextField(event)) return;
      if (isSettingsKey(event)) setSettings("general");
      else if (event.key === "F1") setSettings("shortcuts");
      else if (isCtrl(event) && event.key.toLowerCase() === "l") void lock();
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [modal, lock]);

  return (
    <div className="screen vault-screen">
      <header className="header-bar">
        <Logo />
        <div className="header-actions">
          <button type="button" className="header-btn" title={settingsTooltip(t.settings)} onClick={() => setSettings("general")}>
            <Icon name="gear" />
            <span>{t.settings}</span>
          </button>
          <button type="button" className="header-btn" onClick={openSupport}>
            <Icon name="help" />
            <span>{t.supportShort}</span>
          </button>
          <button type="button" className="header-btn" title={`${t.lock} (${keyLabel("Ctrl+L")})`} onClick={() => void lock()}>
            <Icon name="lock" />
            <span>{t.lock}</span>
          </button>
        </div>
      </header>
      <ExplorerPlaceholder onListingFailed={onListingFailed} showToast={showToast} />
      <Toast toast={toast} />
      {settings && <SettingsDialog tab={settings} onVaultScreen onClose={() => setSettings(null)} />}
    </div>
  );
}
