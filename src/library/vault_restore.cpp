#include "library/vault_restore.h"

#include <utility>

#include "base/json_writer.h"
#include "base/messages.h"
#include "format/header.h"
#include "format/index.h"
#include "format/recovery_file.h"
#include "library/backup.h"
#include "library/blob_copy.h"
#include "library/layer.h"
#include "library/path_inside.h"
#include "library/stream_io.h"
#include "platform/app_folders.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// A file of the backup copied whole into the folder being built. A missing
// optional file is nothing to copy.
Status copy_whole(const fs::path& from, const fs::path& to, std::uint64_t max_bytes, bool optional) {
  auto bytes = read_whole_file(from, max_bytes);
  if (!bytes) {
    if (optional && bytes.error() == std::errc::no_such_file_or_directory) return {};
    return fail(msg::io, bytes.error(), "read_whole_file");
  }
  return or_fail(write_atomic(to, bytes->span()), msg::writeFail, "write_atomic");
}

Status sync_folder(const fs::path& folder) {
  if (auto synced = sync_directory(folder); !synced && !sync_unsupported(synced.error()))
    return fail(msg::writeFail, synced.error(), "sync_directory");
  return {};
}

struct Built {
  Index index;
  VaultRestored restored;
};

// Fills `building` with the backup's vault; the caller removes it on failure.
Result<Built> build(const fs::path& source, const fs::path& building, const Key32& master_key, Watch& watch) {
  auto index = MV_TRY(load_index(source, master_key));
  MV_TRY(or_fail(create_private_dirs(files_dir(building)), msg::writeFail, "create_private_dirs"));
  auto files = hold_real_folder(files_dir(building));
  if (!files) return fail(msg::writeFail, files.error(), "open");

  Built built;
  built.restored.files = index.entries.size();
  std::vector<BlobToCopy> blobs;
  std::uint64_t total = 0;
  for (const Entry& entry : index.entries) {
    auto key = decode_file_key(entry.key);
    const fs::path from = blob_path(source, entry.id);
    const auto facts = facts_of_name(from);
    if (!key || !facts || facts->kind != FileKind::regular) {
      built.restored.damaged.push_back(entry.id);
      continue;
    }
    total += facts->size;
    blobs.push_back({from, entry.id, *key});
  }
  MV_TRY(copy_blobs(blobs, *files, watch, {0, total, 1}, msg::writeFail));
  for (const BlobToCopy& blob : blobs)
    if (blob.damaged) built.restored.damaged.push_back(blob.id);

  // The index as the backup holds it, byte for byte, then the header, then
  // the recovery file: the order a vault is written in.
  MV_TRY(copy_whole(source / kIndexFileName, building / kIndexFileName, kIndexMaxBytes, true));
  MV_TRY(copy_whole(source / kHeaderFileName, building / kHeaderFileName, kHeaderMaxBytes, false));
  MV_TRY(copy_whole(source / kRecoveryFileName, building / kRecoveryFileName, kHeaderMaxBytes, true));
  MV_TRY(sync_folder(building));
  if (watch.cancelled()) return fail(msg::cancelled);
  built.index = std::move(index);
  return built;
}

}  // namespace

fs::path restoring_dir(const fs::path& vault_dir) {
  return vault_dir.parent_path() / (vault_dir.filename().string() + ".restoring");
}

Result<VaultRestored> restore_vault(VaultState& state, const fs::path& source, SecretString& key, Watch watch) {
  if (state.unlocked || path_exists(state.vault_dir / kHeaderFileName)) {
    key.clear();
    return fail(msg::restoreExists);
  }
  // The folder built below is cleared first; a source there or in the
  // vault's place would be deleted with it.
  if (has_nul(source) || path_inside(source, restoring_dir(state.vault_dir)) || path_inside(source, state.vault_dir)) {
    key.clear();
    return fail(msg::noBackup);
  }
  auto header = read_whole_file(source / kHeaderFileName, kHeaderMaxBytes);
  if (!header) {
    key.clear();
    return fail(msg::noBackup, header.error(), "read_whole_file");
  }
  const Key32 master_key = MV_TRY(unwrap_header_text(header->view(), key));

  const fs::path building = restoring_dir(state.vault_dir);
  remove_private_tree(building);
  auto built = build(source, building, master_key, watch);
  if (!built) {
    remove_private_tree(building);
    return std::unexpected(built.error());
  }
  // Onto nothing, or onto an empty folder; a folder with anything in it is
  // not replaced (it may hold blobs of a vault whose header was lost).
  if (auto renamed = rename_file(building, state.vault_dir); !renamed) {
    remove_private_tree(building);
    if (renamed.error() == std::errc::directory_not_empty || renamed.error() == std::errc::file_exists)
      return fail(msg::restoreExists);
    return fail(msg::writeFail, renamed.error(), "rename");
  }
  if (auto synced = sync_directory(state.vault_dir.parent_path()); !synced && !sync_unsupported(synced.error())) {
    // The answer says no vault was restored, so none may stand there: what is
    // under the name is what this call just put there, and no vault existed before.
    if (rename_file(state.vault_dir, building)) {
      remove_private_tree(building);
    } else {
      remove_private_tree(state.vault_dir);
    }
    return fail(msg::writeFail, synced.error(), "sync_directory");
  }

  state.unlocked.emplace();
  state.unlocked->index = std::move(built->index);
  state.unlocked->master_key = master_key;
  return std::move(built->restored);
}

std::string vault_restored_json(const VaultRestored& restored) {
  std::string out;
  json_out::Object(out)
      .number("files", restored.files)
      .array("damaged", restored.damaged, [](std::string& o, const std::string& id) { json_out::string(o, id); })
      .close();
  return out;
}

}  // namespace mv::library
