import { Icon } from "../../components/Icon";
import { Logo } from "../../components/Logo";
import { usePrefs } from "../../lib/prefs/Prefs";

// Another window or program has the vault: this window can do nothing with it,
// so it only says where the vault is open.
export function OpenElsewhereScreen() {
  const { t } = usePrefs();
  return (
    <main className="screen auth-screen">
      <div className="auth-column">
        <div className="lock-badge">
          <Icon name="lock" size={28} />
        </div>
        <Logo />
        <p className="auth-lead" role="alert">
          {t.errors.alreadyOpen}
        </p>
      </div>
    </main>
  );
}
