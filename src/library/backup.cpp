#include "library/backup.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "base/json_writer.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/header.h"
#include "format/ids.h"
#include "format/index.h"
#include "format/recovery_file.h"
#include "library/blob_copy.h"
#include "library/blob_verify.h"
#include "library/hide.h"
#include "library/layer.h"
#include "library/path_inside.h"
#include "library/stream_io.h"
#include "library/thumbnail.h"
#include "library/vault_restore.h"
#include "platform/file_syscalls.h"
#include "platform/folder_entries.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// The names of a folder; one that cannot be listed is reported as such.
Result<std::vector<std::string>> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return fail(msg::backupWrite, error, "opendir");
  return names;
}

// What a name in a files folder is, by the vault's own patterns; `id` is the
// name without its ending, and only a well-formed id counts.
enum class FileRole { blob, thumbnail, partial, other };
FileRole role_of(std::string_view name, std::string& id) {
  for (const auto& [tail, role] :
       {std::pair{kBlobExtension, FileRole::blob}, std::pair{kThumbnailSuffix, FileRole::thumbnail},
        std::pair{kPartialExtension, FileRole::partial}, std::pair{kThumbnailPartSuffix, FileRole::partial}}) {
    if (name.size() > tail.size() && name.ends_with(tail)) {
      id = std::string(name.substr(0, name.size() - tail.size()));
      if (is_well_formed_id(id)) return role;
    }
  }
  return FileRole::other;
}

std::set<std::string, std::less<>> ids_of(const Index& index) {
  std::set<std::string, std::less<>> ids;
  for (const Entry& entry : index.entries) ids.insert(entry.id);
  return ids;
}

// A backup killed before its first index was written holds only blobs of
// this vault (and their transient files) in its files folder.
bool only_our_blobs(const fs::path& files, const std::set<std::string, std::less<>>& ids) {
  const auto facts = facts_of_name(files);
  if (!facts || facts->kind != FileKind::directory) return false;
  auto names = names_in(files);
  if (!names) return false;
  return std::ranges::all_of(*names, [&](const std::string& name) {
    std::string id;
    const FileRole role = role_of(name, id);
    return (role == FileRole::blob || role == FileRole::partial) && ids.contains(id);
  });
}

// Whether writing into `dest` may go on: it is empty, or a backup of this
// vault, or the start of one. Anything else is the user's and stays as it is.
// A backup's index opens only under this vault's master key; its plaintext is
// kept, so that an index that has not changed is not written again.
Result<std::optional<SecretBytes>> recognise_destination(const fs::path& dest, const OpenVault& vault) {
  auto names = MV_TRY(names_in(dest));
  if (names.empty()) return std::nullopt;
  if (std::ranges::find(names, std::string(kIndexFileName)) != names.end()) {
    auto sealed = read_whole_file(dest / kIndexFileName, kIndexMaxBytes);
    if (!sealed) return fail(msg::notBackup, sealed.error(), "read_whole_file");
    auto plaintext = open_record(vault.unlocked.master_key, kIndexLabel, sealed->span());
    if (!plaintext) return fail(msg::notBackup);
    return plaintext;
  }
  const auto ids = ids_of(vault.unlocked.index);
  const bool started = std::ranges::all_of(names, [&](const std::string& name) {
    if (name == kFilesDirName) return only_our_blobs(dest / name, ids);
    return name == transient_path(kIndexFileName).string();
  });
  if (!started) return fail(msg::notBackup);
  return std::nullopt;
}

// The folder the backup is written to, created when missing, held for the
// whole run with its files folder.
struct HeldBackup {
  HeldFolder root;
  HeldFolder files;
  std::optional<SecretBytes> index_text;  // what its index holds now, if it has one
};

Result<HeldBackup> hold_backup(const fs::path& dest, const OpenVault& vault) {
  if (auto made = create_private_dirs(dest); !made) return fail(msg::backupWrite, made.error(), "create_private_dirs");
  std::error_code error;
  const fs::path real = fs::canonical(dest, error);
  if (error) return fail(msg::backupWrite, error, "canonical");
  // Resolved again: a link planted on the way must not lead where the
  // destination itself may not be.
  MV_TRY(check_backup_destination(real, vault.vault_dir, vault.temp_dir));
  auto root = hold_real_folder(real);
  if (!root) return fail(msg::backupWrite, root.error(), "open");
  auto index_text = MV_TRY(recognise_destination(root->path(), vault));
  const fs::path files_name = root->path() / std::string(kFilesDirName);
  if (auto made = create_private_dir(files_name); !made && made.error() != std::errc::file_exists)
    return fail(msg::backupWrite, made.error(), "mkdir");
  auto files = hold_real_folder(files_name);
  if (!files) return fail(msg::backupWrite, files.error(), "open");
  return HeldBackup{std::move(*root), std::move(*files), std::move(index_text)};
}

// A file of the vault's own folder, copied whole through the transient-name
// path, unless the backup holds the same bytes already.
Status copy_small_file(const fs::path& from, const fs::path& to, std::uint64_t max_bytes) {
  auto bytes = read_whole_file(from, max_bytes);
  if (!bytes) return fail(msg::io, bytes.error(), "read_whole_file");
  if (auto held = read_whole_file(to, max_bytes); held && held->view() == bytes->view()) return {};
  return or_fail(write_atomic(to, bytes->span()), msg::backupWrite, "write_atomic");
}

// The vault's index as it is in memory, sealed under its master key, unless
// the backup's index holds the same already.
Status write_backup_index(const HeldBackup& backup, const OpenVault& vault) {
  const SecretString text = serialize_index(vault.unlocked.index);
  if (backup.index_text && backup.index_text->view() == text.view()) return {};
  auto sealed = seal_record(vault.unlocked.master_key, kIndexLabel, as_bytes(text.view()));
  if (!sealed) return fail(msg::backupWrite);
  return or_fail(write_atomic(backup.root.path() / kIndexFileName, sealed->span()), msg::backupWrite, "write_atomic");
}

Status remove_durably(const fs::path& file) {
  if (auto removed = remove_file(file); !removed && removed.error() != std::errc::no_such_file_or_directory)
    return fail(msg::backupWrite, removed.error(), "remove_file");
  if (auto synced = sync_directory(file.parent_path()); !synced && !sync_unsupported(synced.error()))
    return fail(msg::backupWrite, synced.error(), "sync_directory");
  return {};
}

// The blobs and thumbnails the index no longer names, and transient files
// left by an interrupted run. Names of other patterns are not ours to remove.
Result<std::uint64_t> remove_stale(const HeldFolder& files, const Index& index) {
  const auto ids = ids_of(index);
  auto names = MV_TRY(names_in(files.path()));
  std::uint64_t removed_blobs = 0;
  bool removed_any = false;
  for (const std::string& name : names) {
    std::string id;
    const FileRole role = role_of(name, id);
    const bool stale =
        role == FileRole::partial || ((role == FileRole::blob || role == FileRole::thumbnail) && !ids.contains(id));
    if (!stale) continue;
    const fs::path path = files.path() / name;
    const auto facts = facts_of_name(path);
    if (!facts || facts->kind == FileKind::directory) continue;
    if (auto removed = remove_file(path); !removed) return fail(msg::backupWrite, removed.error(), "remove_file");
    removed_any = true;
    if (role == FileRole::blob) ++removed_blobs;
  }
  if (removed_any) {
    if (auto synced = sync_directory(files.path()); !synced && !sync_unsupported(synced.error()))
      return fail(msg::backupWrite, synced.error(), "sync_directory");
  }
  return removed_blobs;
}

}  // namespace

Status check_backup_destination(const fs::path& dest, const fs::path& vault_dir, const fs::path& temp_dir) {
  if (dest.native().find('\0') != std::string::npos) return fail(msg::backupWrite);
  if (!dest.is_absolute() || dest.relative_path().empty()) return fail(msg::badDest);
  // Written there, the backup's blobs and index would replace the vault's own,
  // or be deleted with the opened copies at the next lock.
  if (path_inside(dest, vault_dir) || path_inside(dest, temp_dir)) return fail(msg::backupInside);
  // Where a restore builds a vault: cleared at every start.
  if (path_inside(dest, restoring_dir(vault_dir))) return fail(msg::backupInside);
  return {};
}

Result<BackupSummary> backup_vault(const OpenVault& vault, const fs::path& dest, bool verify, Watch watch) {
  MV_TRY(check_backup_destination(dest, vault.vault_dir, vault.temp_dir));
  const auto vault_files = MV_TRY(hold_files_folder(vault.vault_dir));
  auto backup = MV_TRY(hold_backup(dest, vault));
  const Index& index = vault.unlocked.index;
  BackupSummary summary;
  summary.files = index.entries.size();

  // Which blobs to copy: those the backup lacks or holds at another length,
  // and with `verify` those of its copies that do not authenticate.
  std::vector<BlobToCopy> to_copy;
  std::vector<StreamToVerify> to_verify;
  std::vector<std::size_t> verified_entry;
  std::uint64_t copy_bytes = 0;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const Entry& entry = index.entries[i];
    const std::string name = entry.id + std::string(kBlobExtension);
    const auto source = facts_in(vault_files, name);
    auto key = decode_file_key(entry.key);
    if (!source || source->kind != FileKind::regular || !key) {
      summary.damaged.push_back(entry.id);
      continue;
    }
    const auto held = facts_in(backup.files, name);
    if (held && held->kind == FileKind::regular && held->size == source->size) {
      if (verify) {
        to_verify.push_back({blob_path(backup.files, entry.id), *key, entry.id});
        verified_entry.push_back(i);
      }
      continue;
    }
    to_copy.push_back({blob_path(vault_files, entry.id), entry.id, *key});
    copy_bytes += source->size;
  }
  std::uint64_t verify_bytes = 0;
  if (!to_verify.empty()) {
    if (!verify_streams(to_verify, watch)) return fail(msg::cancelled);
    for (std::size_t k = 0; k < to_verify.size(); ++k) {
      verify_bytes += to_verify[k].stored_bytes;
      if (!to_verify[k].damaged) continue;
      const Entry& entry = index.entries[verified_entry[k]];
      to_copy.push_back({blob_path(vault_files, entry.id), entry.id, to_verify[k].key});
      copy_bytes += to_verify[k].stored_bytes;
    }
  }

  MV_TRY(copy_blobs(to_copy, backup.files, watch, {verify_bytes, verify_bytes + copy_bytes, 1}, msg::backupWrite));
  for (const BlobToCopy& blob : to_copy) {
    if (blob.damaged) summary.damaged.push_back(blob.id);
    if (!blob.copied) continue;
    ++summary.copied;
    summary.bytes += blob.bytes;
  }

  // Every blob the index names is in place: the index, then the files beside it.
  MV_TRY(write_backup_index(backup, vault));
  MV_TRY(copy_small_file(vault.vault_dir / kHeaderFileName, backup.root.path() / kHeaderFileName, kHeaderMaxBytes));
  const fs::path recovery = vault.vault_dir / kRecoveryFileName;
  const fs::path backup_recovery = backup.root.path() / kRecoveryFileName;
  if (path_exists(recovery)) {
    MV_TRY(copy_small_file(recovery, backup_recovery, kHeaderMaxBytes));
  } else if (facts_of_name(backup_recovery)) {
    // A recovery key the vault no longer has must not go on opening its copy.
    MV_TRY(remove_durably(backup_recovery));
  }
  summary.removed = MV_TRY(remove_stale(backup.files, index));
  return summary;
}

std::string backup_summary_json(const BackupSummary& summary) {
  std::string out;
  json_out::Object(out)
      .number("files", summary.files)
      .number("copied", summary.copied)
      .number("bytes", summary.bytes)
      .number("removed", summary.removed)
      .array("damaged", summary.damaged, [](std::string& o, const std::string& id) { json_out::string(o, id); })
      .close();
  return out;
}

}  // namespace mv::library
