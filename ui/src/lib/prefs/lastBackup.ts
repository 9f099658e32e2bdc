import { useEffect, useState } from "react";
import { readPref, writePref } from "./storage";

// The last backup this page made: where to, and when (seconds since 1970, as
// the backend dates files). Kept in local storage, so it belongs to this
// computer's profile, not to the vault.
export interface LastBackup {
  folder: string;
  time: number;
}

export const lastBackupPref = "vq-last-backup";
const recorded = "vq-backup-recorded";

export function readLastBackup(): LastBackup | null {
  const text = readPref(lastBackupPref);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const { folder, time } = value as Record<string, unknown>;
    if (typeof folder !== "string" || folder === "" || typeof time !== "number" || !Number.isFinite(time)) return null;
    return { folder, time };
  } catch {
    return null;
  }
}

export function recordBackup(folder: string, time = Math.floor(Date.now() / 1000)): void {
  writePref(lastBackupPref, JSON.stringify({ folder, time }));
  window.dispatchEvent(new Event(recorded));
}

// The last backup, read again whenever this page records one.
export function useLastBackup(): LastBackup | null {
  const [last, setLast] = useState(readLastBackup);
  useEffect(() => {
    const reread = () => setLast(readLastBackup());
    window.addEventListener(recorded, reread);
    return () => window.removeEventListener(recorded, reread);
  }, []);
  return last;
}

// Whether the vault screen should remind of a backup: files are in the vault
// and none was ever backed up, or some were added after the last backup.
export function backupDue(last: LastBackup | null, added: readonly number[]): "none" | "stale" | null {
  if (added.length === 0) return null;
  if (last === null) return "none";
  return added.some((time) => time > last.time) ? "stale" : null;
}
