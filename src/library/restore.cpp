#include "library/restore.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "format/ids.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "library/path_inside.h"
#include "library/thumbnail.h"
#include "platform/file_ops.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// Steps 6 to 8: the transient file holds the whole plaintext on the disk.
Status write_transient(const fs::path& transient, const fs::path& blob, const Key32& key, std::string_view id) {
  // The restored file holds what the user protected: private until they change it.
  auto created = create_private_file(transient, Creation::replace);
  if (!created) return fail(msg::cantSave);
  UniqueFd fd = std::move(*created);
  FileSink sink(fd.get(), CachePolicy::drop_behind);
  if (auto digest = read_protected_stream(blob, key, id, sink, CachePolicy::drop_behind, Digest::skip); !digest)
    return std::unexpected(digest.error());
  if (!sink.flush()) return fail(msg::cantSave);
  if (!sync_file(fd.get())) return fail(msg::io);
  if (!fd.close()) return fail(msg::io);
  return {};
}

// Some file systems (network and FUSE ones among them) cannot sync a folder;
// there is then nothing more to wait for.
bool folder_durable(const fs::path& folder) {
  auto synced = sync_directory(folder);
  return synced || sync_unsupported(synced.error());
}

}  // namespace

Status restore_file(VaultState& state, std::string_view id, const fs::path& dest) {
  // A NUL would end the name early in every system call, and the file written
  // would be another than the one named.
  if (dest.native().find('\0') != std::string::npos) return fail(msg::cantSave);
  const fs::path folder = dest.parent_path();
  if (folder.empty() || dest.relative_path().empty()) return fail(msg::badDest);
  // Written there, the restored file would replace a blob, the index or the
  // header, or be deleted with the opened copies at the next lock.
  if (path_inside(dest, state.vault_dir) || path_inside(dest, state.temp_dir)) return fail(msg::badDest);
  auto transient_id = new_id();
  if (!transient_id) return fail(msg::cantSave);
  const fs::path transient = folder / ("." + *transient_id + std::string(kRestoreTransientExtension));

  if (!state.unlocked) return fail(msg::locked);
  auto& entries = state.unlocked->index.entries;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
  if (found == entries.end()) return fail(msg::notFound);
  auto key = decode_file_key(found->key);
  if (!key) return std::unexpected(key.error());
  const std::string file_id = found->id;
  // "/a/sub/", "/a/sub/." and "/a/.." name a folder, never a file: the rename
  // could only fail, so nothing is decrypted for it.
  const fs::path name = dest.filename();
  if (name.empty() || name == "." || name == "..") return fail(msg::cantSave);

  if (auto written = write_transient(transient, blob_path(state.vault_dir, file_id), *key, file_id); !written) {
    (void)remove_file(transient);
    return written;
  }
  if (!rename_file(transient, dest)) {
    (void)remove_file(transient);
    return fail(msg::cantSave);
  }
  // Until the rename is durable the vault's copy is the only sure one: keep it,
  // as when the index cannot be saved below.
  if (!folder_durable(folder)) return {};

  const auto position = found - entries.begin();
  Entry removed = std::move(*found);
  entries.erase(found);
  state.unlocked->thumbnails.erase(file_id);
  if (!save_index(state.unlocked, state.vault_dir)) {
    entries.insert(entries.begin() + position, std::move(removed));
    // The failed save may have replaced the index before failing to sync its
    // folder; saving again keeps the disk listing the blob that is kept.
    (void)save_index(state.unlocked, state.vault_dir);
    return {};
  }

  (void)remove_file(blob_path(state.vault_dir, file_id));
  (void)remove_file(thumbnail_path(state.vault_dir, file_id));
  return {};
}

}  // namespace mv::library
