import { useCallback, useMemo, useRef, useState } from "react";
import { backend, openSupport } from "../../lib/backend/backend";
import { Icon } from "../../components/Icon";
import { Logo } from "../../components/Logo";
import { Toast, useToast } from "../../components/Toast";
import { Explorer } from "./explorer/Explorer";
import type { ExplorerHost } from "./explorer/ports";
import { isApplePlatform, keyLabel } from "../../lib/keys/keys";
import { host } from "../../lib/host";
import { usePrefs } from "../../lib/prefs/Prefs";
import { SettingsDialog, settingsTooltip, type SettingsTab } from "../settings";

// The native dialogs and outside drags, asked for only when used.
const desktop: ExplorerHost = {
  openFiles: (title) => host().openFiles(title),
  saveFile: (title, name) => host().saveFile(title, name),
  onDragDrop: (listener) => host().onDragDrop(listener),
};

interface VaultScreenProps {
  // The user locked; `lock` has been sent, its answer does not matter.
  onLocked(): void;
  // The first listing failed; the vault is left as it is.
  onListingFailed(): void;
}

export function VaultScreen({ onLocked, onListingFailed }: VaultScreenProps) {
  const { t, locale } = usePrefs();
  const [settings, setSettings] = useState<SettingsTab | null>(null);
  const { toast, showToast, clearToast } = useToast();
  const locking = useRef(false);
  const modal = settings !== null;

  // The screen goes at once, with the listing and thumbnails it holds: `lock`
  // waits for whatever command holds the vault (a large preview, a restore),
  // and the files must not stay in view, clickable, until then.
  const lock = useCallback(() => {
    if (locking.current) return;
    locking.current = true;
    onLocked();
    backend.lock().catch(() => {});
  }, [onLocked]);

  const toaster = useMemo(() => ({ show: showToast, clear: clearToast }), [showToast, clearToast]);
  const apple = useMemo(() => isApplePlatform(), []);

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
          <button type="button" className="header-btn" title={`${t.lock} (${keyLabel("Ctrl+L")})`} onClick={lock}>
            <Icon name="lock" />
            <span>{t.lock}</span>
          </button>
        </div>
      </header>
      <Explorer
        t={t}
        locale={locale}
        backend={backend}
        host={desktop}
        toast={toaster}
        apple={apple}
        shellModal={modal}
        onLock={lock}
        onSettings={setSettings}
        onListingLost={onListingFailed}
      />
      <Toast toast={toast} />
      {settings && <SettingsDialog tab={settings} onVaultScreen onClose={() => setSettings(null)} />}
    </div>
  );
}
