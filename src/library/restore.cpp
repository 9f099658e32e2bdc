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
#include "library/stream_io.h"
#include "library/thumbnail.h"
#include "library/watch.h"
#include "platform/file_ops.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// Steps 6 to 8: the transient file holds the whole plaintext on the disk.
Status write_transient(const fs::path& transient, const fs::path& blob, const Key32& key, std::string_view id,
                       std::uint64_t size, Watch& watch) {
  // The restored file holds what the user protected: private until they change it.
  auto created = create_private_file(transient, Creation::replace);
  if (!created) return fail(msg::cantSave);
  UniqueFd fd = std::move(*created);
  FileSink file(fd.get(), CachePolicy::drop_behind);
  WatchedSink sink(file, watch, {0, size, 1});
  if (auto digest = read_protected_stream(blob, key, id, sink, CachePolicy::drop_behind, Digest::skip); !digest)
    return std::unexpected(watch.cancelled() ? Message(msg::cancelled) : digest.error());
  if (!file.flush()) return fail(msg::cantSave);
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

Status check_restore_destination(const fs::path& dest, const fs::path& vault_dir, const fs::path& temp_dir) {
  // A NUL would end the name early in every system call, and the file written
  // would be another than the one named.
  if (dest.native().find('\0') != std::string::npos) return fail(msg::cantSave);
  if (dest.parent_path().empty() || dest.relative_path().empty()) return fail(msg::badDest);
  // Written there, the restored file would replace a blob, the index or the
  // header, or be deleted with the opened copies at the next lock.
  if (path_inside(dest, vault_dir) || path_inside(dest, temp_dir)) return fail(msg::badDest);
  return {};
}

Status restore_file(OpenVault& vault, std::string_view id, const fs::path& dest, Watch watch) {
  if (auto refused = check_restore_destination(dest, vault.vault_dir, vault.temp_dir); !refused) return refused;
  const fs::path folder = dest.parent_path();
  auto transient_id = new_id();
  if (!transient_id) return fail(msg::cantSave);
  const fs::path transient = folder / ("." + *transient_id + std::string(kRestoreTransientExtension));

  auto& entries = vault.unlocked.index.entries;
  const auto found = entry_and_key(vault.unlocked.index, id);
  if (!found) return std::unexpected(found.error());
  const std::string file_id = found->entry.id;
  const auto files = hold_files_folder(vault.vault_dir);
  if (!files) return std::unexpected(files.error());
  // "/a/sub/", "/a/sub/." and "/a/.." name a folder, never a file: the rename
  // could only fail, so nothing is decrypted for it.
  const fs::path name = dest.filename();
  if (name.empty() || name == "." || name == "..") return fail(msg::cantSave);

  if (auto written =
          write_transient(transient, blob_path(*files, file_id), found->key, file_id, found->entry.size, watch);
      !written) {
    // Its pages may still be on their way to the disk: the answer waits only
    // for the name to go.
    (void)remove_file_freeing_later(transient);
    return written;
  }
  // The last moment a cancel is heard: once the file is in place, restoring completes.
  if (watch.cancelled()) {
    (void)remove_file_freeing_later(transient);
    return fail(msg::cancelled);
  }
  if (!rename_file(transient, dest)) {
    (void)remove_file(transient);
    return fail(msg::cantSave);
  }
  // Until the rename is durable the vault's copy is the only sure one: keep it,
  // as when the index cannot be saved below.
  if (!folder_durable(folder)) return {};

  const auto position = &found->entry - entries.data();
  Entry removed = std::move(found->entry);
  entries.erase(entries.begin() + position);
  vault.unlocked.thumbnails.erase(file_id);
  if (!save_index(vault)) {
    entries.insert(entries.begin() + position, std::move(removed));
    // The failed save may have replaced the index before failing to sync its
    // folder; saving again keeps the disk listing the blob that is kept.
    (void)save_index(vault);
    return {};
  }

  // Freeing a large blob's blocks can take seconds (a file system that trims
  // them as they are freed waits for the disk): the answer waits only for the
  // name to go.
  (void)remove_file_freeing_later(blob_path(*files, file_id));
  (void)remove_file(thumbnail_path(*files, file_id));
  return {};
}

}  // namespace mv::library
