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
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// Where the plaintext is written until it is complete: a file with no name
// where the file system can make one, so that a process killed mid-way leaves
// nothing behind; else a file under the transient name.
struct TransientFile {
  UniqueFd fd;
  bool named = false;
};

Result<TransientFile> create_transient(const fs::path& folder, const fs::path& transient) {
  // The restored file holds what the user protected: private until they change it.
  auto unnamed = create_unnamed_file(folder);
  if (unnamed) return TransientFile{std::move(*unnamed), false};
  if (!unnamed_unsupported(unnamed.error())) return fail(msg::cantSave);
  auto created = create_private_file(transient, Creation::replace);
  if (!created) return fail(msg::cantSave, created.error(), "create_private_file");
  return TransientFile{std::move(*created), true};
}

// Drops a transient file that will not be renamed. Its pages may still be on
// their way to the disk: the answer waits only for the name to go.
void discard_transient(TransientFile& file, const fs::path& transient) {
  if (file.named) (void)remove_file(transient);
  close_later(std::move(file.fd));
}

// Steps 6 to 8: the transient file holds the whole plaintext on the disk.
Status write_plaintext(int fd, const fs::path& blob, const Key32& key, std::string_view id, std::uint64_t size,
                       Watch& watch) {
  FileSink file(fd, CachePolicy::drop_behind);
  WatchedSink sink(file, watch, {0, size, 1});
  if (auto digest = read_protected_stream(blob, key, id, sink, CachePolicy::drop_behind, Digest::skip); !digest)
    return std::unexpected(watch.cancelled() ? Message(msg::cancelled) : digest.error());
  MV_TRY(or_fail(file.flush(), msg::cantSave, "write"));
  MV_TRY(or_fail(sync_file(fd), msg::io, "sync_file"));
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
  const auto found = MV_TRY(entry_and_key(vault.unlocked.index, id));
  const std::string file_id = found.entry.id;
  const auto files = MV_TRY(hold_files_folder(vault.vault_dir));
  // "/a/sub/", "/a/sub/." and "/a/.." name a folder, never a file: the rename
  // could only fail, so nothing is decrypted for it.
  const fs::path name = dest.filename();
  if (name.empty() || name == "." || name == "..") return fail(msg::cantSave);

  auto created = MV_TRY(create_transient(folder, transient));
  TransientFile file = std::move(created);
  if (auto written =
          write_plaintext(file.fd.get(), blob_path(files, file_id), found.key, file_id, found.entry.size, watch);
      !written) {
    discard_transient(file, transient);
    return written;
  }
  // The last moment a cancel is heard: once the file is in place, restoring completes.
  if (watch.cancelled()) {
    discard_transient(file, transient);
    return fail(msg::cancelled);
  }
  // Only now, complete and on the disk, does the plaintext get a name: the
  // destination's own where no file has it yet, so that there is no moment at
  // which a kill leaves the plaintext under another name; otherwise a
  // transient one, which the rename puts in the old file's place.
  bool in_place = false;
  if (!file.named) {
    auto linked = name_unnamed_file(file.fd.get(), dest);
    in_place = linked.has_value();
    if (!in_place && linked.error() == std::errc::file_exists) linked = name_unnamed_file(file.fd.get(), transient);
    if (!linked) {
      discard_transient(file, transient);
      return fail(msg::cantSave, linked.error(), "linkat");
    }
    file.named = true;
  }
  if (!file.fd.close()) {
    const auto cause = platform::last_error();
    (void)remove_file(in_place ? dest : transient);  // the file just named, and only it
    return fail(msg::io, cause, "close");
  }
  if (!in_place && !rename_file(transient, dest)) {
    (void)remove_file(transient);
    return fail(msg::cantSave);
  }
  // Until the rename is durable the vault's copy is the only sure one: keep it,
  // as when the index cannot be saved below.
  if (!folder_durable(folder)) return {};

  const auto position = &found.entry - entries.data();
  Entry removed = std::move(found.entry);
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
  (void)remove_file_freeing_later(blob_path(files, file_id));
  (void)remove_file(thumbnail_path(files, file_id));
  return {};
}

}  // namespace mv::library
