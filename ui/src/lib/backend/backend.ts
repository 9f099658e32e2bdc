// The page's one way to the backend's commands. Each method sends exactly the
// arguments its command takes and hands back the command's answer or rejection
// untouched: showing a failure is the caller's business (see errorText).
import { host, type ProgressListener } from "../host";

export type VaultStatus = "none" | "locked" | "unlocked";

export interface FolderObject {
  id: string;
  name: string;
  parent: string | null;
  created: number;
}

export interface FileView {
  id: string;
  name: string;
  size: number;
  added: number;
  modified: number;
  folder: string | null;
}

export interface Listing {
  folders: FolderObject[];
  files: FileView[];
}

// What the health check found; "id" and "name" come with the problems of an entry.
// "files_missing" (the folder of the protected files is gone) comes alone.
export type ProblemKind = "damaged" | "missing" | "size" | "thumb" | "orphan" | "partial" | "files_missing";

export interface VaultProblem {
  kind: ProblemKind;
  id?: string;
  name?: string;
  // The file's name as the backend takes it back; "display" shows a name that
  // is not valid text (its "file" then holds %XX escapes).
  file: string;
  display?: string;
}

export interface HealthReport {
  checked: number;
  bytes: number;
  problems: VaultProblem[];
}

// What a backup run did: entries in the backup, blobs copied this time and
// their bytes, stale blobs removed, and the entries whose blob in the vault
// could not be copied (damaged there).
export interface BackupSummary {
  files: number;
  copied: number;
  bytes: number;
  removed: number;
  damaged: string[];
}

// A vault made again from a backup: its entries, and those whose blob in the
// backup was missing or damaged and was left out.
export interface VaultRestored {
  files: number;
  damaged: string[];
}

// Whether the vault has a recovery key, and when it was made (seconds; 0 when unknown).
export interface RecoveryKeyStatus {
  exists: boolean;
  created: number;
}

export interface InspectedFile {
  name: string;
  size: number;
}

// async, so that a missing host turns into a rejection like any other failure.
async function call<T>(cmd: string, args?: Record<string, unknown>, onProgress?: ProgressListener): Promise<T> {
  return (await (onProgress ? host().invoke(cmd, args, onProgress) : host().invoke(cmd, args))) as T;
}

// The page leaves the vault screen without waiting for `lock`, so the user can
// type the key again while the lock is still queued behind a long command. The
// backend's workers take the vault in no fixed order: an unlock sent meanwhile
// could run first and be undone by the lock. It waits for the lock's answer.
let lockSettled: Promise<unknown> = Promise.resolve();

function lock(): Promise<null> {
  const answer = call<null>("lock");
  lockSettled = answer.catch(() => {});
  return answer;
}

async function unlock(key: string): Promise<null> {
  await lockSettled;
  return call<null>("unlock", { key });
}

// Opens the vault as unlock does, so it waits for a lock still queued in the same way.
async function recoverWithCode(code: string, newKey: string): Promise<null> {
  await lockSettled;
  return call<null>("recover_with_code", { code, new: newKey });
}

export const backend = {
  status: () => call<VaultStatus | string>("status"),
  create: (key: string) => call<null>("create_vault", { key }),
  unlock,
  lock,
  list: () => call<Listing>("list_files"),
  inspect: (path: string) => call<InspectedFile>("inspect_path", { path }),
  hide: (path: string, folder: string | null, onProgress?: ProgressListener) =>
    call<FileView>("hide_file", { path, folder }, onProgress),
  open: (id: string, onProgress?: ProgressListener) => call<null>("open_file", { id }, onProgress),
  restore: (id: string, dest: string, onProgress?: ProgressListener) =>
    call<null>("restore_file", { id, dest }, onProgress),
  createFolder: (name: string, parent: string | null) => call<FolderObject>("create_folder", { name, parent }),
  renameFolder: (id: string, name: string) => call<null>("rename_folder", { id, name }),
  deleteFolder: (id: string) => call<null>("delete_folder", { id }),
  moveItems: (files: string[], folders: string[], target: string | null) =>
    call<null>("move_items", { files, folders, target }),
  thumbnail: (id: string) => call<string | null>("thumbnail", { id }),
  preview: (id: string) => call<string | null>("preview", { id }),
  changeKey: (oldKey: string, newKey: string) => call<null>("change_key", { old: oldKey, new: newKey }),
  checkVault: (onProgress?: ProgressListener) => call<HealthReport>("check_vault", {}, onProgress),
  removeStrayFile: (file: string) => call<null>("remove_stray_file", { file }),
  removeThumbnail: (id: string) => call<null>("remove_thumbnail", { id }),
  forgetEntry: (id: string) => call<null>("forget_entry", { id }),
  exportHeader: (dest: string) => call<null>("export_header", { dest }),
  // Answers the new code, shown once: the backend keeps only what it opens.
  createRecoveryKey: () => call<string>("create_recovery_key"),
  saveRecoveryCode: (code: string, dest: string) => call<null>("save_recovery_code", { code, dest }),
  removeRecoveryKey: () => call<null>("remove_recovery_key"),
  recoveryKeyStatus: () => call<RecoveryKeyStatus>("recovery_key_status"),
  recoverWithCode,
  backupVault: (dest: string, verify: boolean, onProgress?: ProgressListener) =>
    call<BackupSummary>("backup_vault", { dest, verify }, onProgress),
  restoreVault: (source: string, key: string, onProgress?: ProgressListener) =>
    call<VaultRestored>("restore_vault", { source, key }, onProgress),
  // Asks the hides, restores, opens, checks, backups and pictures under way to stop; they answer "cancelled".
  cancel: () => call<null>("cancel"),
};

// The support buttons fire and forget: neither the answer nor a failure is shown.
export function openSupport(): void {
  call<null>("open_support").catch(() => {});
}
