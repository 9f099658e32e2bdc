import { useLayoutEffect, useState } from "react";
import { Icon } from "../../components/Icon";
import { isSettingsKey, keyLabel } from "../../lib/keys/keys";
import { usePrefs } from "../../lib/prefs/Prefs";
import { SettingsDialog, type SettingsTab } from "./SettingsDialog";

// The preferences on the setup and unlock screens, where the vault's own
// shortcuts do not exist.
export function SettingsCornerButton() {
  const { t } = usePrefs();
  const [open, setOpen] = useState<SettingsTab | null>(null);

  // A layout effect: the key works from the moment the screen is on view.
  useLayoutEffect(() => {
    if (open) return;
    const onKey = (event: KeyboardEvent) => {
      const tab: SettingsTab | null = event.key === "F1" ? "shortcuts" : isSettingsKey(event) ? "general" : null;
      if (!tab) return;
      event.preventDefault();
      setOpen(tab);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  return (
    <>
      <button
        type="button"
        className="corner-btn icon-btn"
        aria-label={t.settings}
        title={settingsTooltip(t.settings)}
        onClick={() => setOpen("general")}
      >
        <Icon name="gear" />
      </button>
      {open && <SettingsDialog tab={open} onVaultScreen={false} onClose={() => setOpen(null)} />}
    </>
  );
}

export function settingsTooltip(settings: string): string {
  return `${settings} (${keyLabel("Ctrl+,")})`;
}
