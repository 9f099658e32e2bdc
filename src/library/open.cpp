/*
 * Writes an entry's plaintext to a private copy in a folder of its own and hands that path to the
 * launcher. open_file settles the entry and its name before it creates anything on the disk, then
 * write_copy streams the blob through the watch. A failed or cancelled write removes the folder,
 * so only a finished copy is launched.
 */
#include "library/open.h"

#include <algorithm>
#include <string>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "format/ids.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "library/stream_io.h"
#include "library/watch.h"
#include "platform/app_folders.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// The copy at `copy` holds the whole plaintext; it is not synced, since it
// lives only until the temporary folder is removed.
Status write_copy(const fs::path& copy, const fs::path& blob, const Key32& key, std::string_view id, std::uint64_t size,
                  Watch& watch) {
  auto created = create_private_file(copy, Creation::exclusive);
  if (!created) return fail(msg::io, created.error(), "create_private_file");
  UniqueFd fd = std::move(*created);
  FileSink file(fd.get());
  WatchedSink sink(file, watch, {0, size, 1});
  // When the watch was cancelled, the caller hears of that and not of the error the stopped read
  // returned.
  if (auto digest = read_protected_stream(blob, key, id, sink, CachePolicy::keep, Digest::skip); !digest)
    return std::unexpected(watch.cancelled() ? Message(msg::cancelled) : digest.error());
  MV_TRY(or_fail(file.flush(), msg::io, "write"));
  // A failed write may be reported only at close, so the result counts.
  if (!fd.close()) return fail(msg::io, platform::last_error(), "close");
  return {};
}

}  // namespace

Status open_file(const OpenVault& vault, std::string_view id, const FileLauncher& launch, Watch watch) {
  auto found = MV_TRY(entry_and_key(vault.unlocked.index, id));
  const Entry& entry = found.entry;

  const std::string& stored_name = entry.name.str();
  // A stored name "a/b.txt" gives "b.txt", which keeps the copy directly in its folder; "a/" gives
  // an empty name and is refused.
  const fs::path name = fs::path(stored_name).filename();
  if (name.empty() || name == "." || name == ".." || stored_name.find('\0') != std::string::npos)
    return fail(msg::badName);

  const auto files = MV_TRY(hold_files_folder(vault.vault_dir));
  auto folder_id = new_id();
  if (!folder_id) return fail(msg::io);
  MV_TRY(or_fail(ensure_private_dir(vault.temp_dir), msg::io, "ensure_private_dir"));
  // The fresh id keeps two openings of one name apart, where exclusive creation would refuse the
  // second.
  const fs::path folder = vault.temp_dir / *folder_id;
  MV_TRY(or_fail(create_private_dir(folder), msg::io, "create_private_dir"));
  const fs::path copy = folder / name;
  auto written = write_copy(copy, blob_path(files, entry.id), found.key, entry.id, entry.size, watch);
  // The copy is whole: a cancel heard now still leaves nothing behind.
  if (written && watch.cancelled()) written = fail(msg::cancelled);
  if (!written) {
    remove_private_tree(folder);
    return written;
  }
  if (!launch(copy)) return fail(msg::noProgram);
  return {};
}

}  // namespace mv::library
