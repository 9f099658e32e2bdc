import { useCallback, useEffect, useState } from "react";
import { backend } from "./lib/backend/backend";
import { isOpenElsewhere } from "./lib/i18n/errorText";
import { PrefsProvider } from "./lib/prefs/Prefs";
import { OpenElsewhereScreen } from "./features/elsewhere/OpenElsewhereScreen";
import { SetupScreen } from "./features/setup/SetupScreen";
import { UnlockScreen } from "./features/unlock/UnlockScreen";
import { VaultScreen } from "./features/vault/VaultScreen";

type ScreenState = "waiting" | "none" | "locked" | "unlocked" | "elsewhere";

export function AppRoot() {
  return (
    <PrefsProvider>
      <Screens />
    </PrefsProvider>
  );
}

function Screens() {
  const [screen, setScreen] = useState<ScreenState>("waiting");

  useEffect(() => {
    backend.status().then(
      (status) => setScreen(status === "none" || status === "locked" ? status : "unlocked"),
      (rejection) => setScreen(isOpenElsewhere(rejection) ? "elsewhere" : "none"),
    );
  }, []);

  // The only right-click menu is the explorer's own.
  useEffect(() => {
    const suppress = (event: Event) => event.preventDefault();
    document.addEventListener("contextmenu", suppress);
    return () => document.removeEventListener("contextmenu", suppress);
  }, []);

  const toVault = useCallback(() => setScreen("unlocked"), []);
  const toUnlock = useCallback(() => setScreen("locked"), []);

  switch (screen) {
    case "waiting":
      return <main className="screen auth-screen" />;
    case "none":
      return <SetupScreen onCreated={toVault} />;
    case "locked":
      return <UnlockScreen onUnlocked={toVault} />;
    case "unlocked":
      return <VaultScreen onLocked={toUnlock} onListingFailed={toUnlock} />;
    case "elsewhere":
      return <OpenElsewhereScreen />;
  }
}
