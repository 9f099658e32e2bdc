import type { FileView } from "../../lib/backend/backend";
import type { Messages } from "../../lib/i18n/messages";
import { backupDue, useLastBackup } from "../../lib/prefs/lastBackup";
import "./backupReminder.css";

// A quiet line in the status bar when the vault holds files that no backup
// made from this computer has: none was ever made, or files came in since.
export function BackupReminder({ t, files }: { t: Messages; files: readonly FileView[] }) {
  const last = useLastBackup();
  const due = backupDue(last, files.map((file) => file.added));
  if (due === null) return null;
  return (
    <span className="backup-reminder" title={t.backupReminderHint}>
      {due === "none" ? t.backupReminderNone : t.backupReminderStale}
    </span>
  );
}
