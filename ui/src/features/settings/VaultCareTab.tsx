import { useState } from "react";
import { ErrorLine } from "../../components/ErrorLine";
import { Icon } from "../../components/Icon";
import { useFormCommand } from "../../components/useFormCommand";
import { backend } from "../../lib/backend/backend";
import { host } from "../../lib/host";
import { usePrefs } from "../../lib/prefs/Prefs";
import { RecoveryKeySection } from "../recovery";
import { BackupSection } from "./BackupSection";
import { ChangeKeySection } from "./ChangeKeySection";
import { CheckVaultSection } from "./CheckVaultSection";
import "./care.css";

// Looking after the open vault: its key, a recovery key, a check of every file, a copy of its header.
export function VaultCareTab() {
  return (
    <>
      <ChangeKeySection />
      <RecoveryKeySection />
      <CheckVaultSection />
      <ExportHeaderSection />
      <BackupSection />
    </>
  );
}

function ExportHeaderSection() {
  const { t } = usePrefs();
  const { busy, error, run } = useFormCommand();
  const [saved, setSaved] = useState(false);

  async function exportCopy() {
    setSaved(false);
    await run(
      async () => {
        const dest = await host().saveFile(t.exportHeader, "vault.json");
        if (dest === null) return false;
        await backend.exportHeader(dest);
        return true;
      },
      { then: setSaved },
    );
  }

  return (
    <section className="settings-section">
      <h3>
        <Icon name="help" size={16} />
        {t.exportHeader}
      </h3>
      <p className="setting-note">{t.exportHeaderNote}</p>
      <button type="button" className="primary-btn" disabled={busy} onClick={() => void exportCopy()}>
        {t.exportHeader}
      </button>
      <ErrorLine text={error} />
      {saved && (
        <p className="setting-note" role="status">
          {t.headerSaved}
        </p>
      )}
    </section>
  );
}
