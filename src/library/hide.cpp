#include "library/hide.h"

#include <utility>

#include "base/base64.h"
#include "base/messages.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "format/ids.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "library/listing.h"
#include "library/path_inside.h"
#include "library/read_back.h"
#include "library/stream_io.h"
#include "library/virtual_folders.h"
#include "library/watch.h"
#include "platform/file_syscalls.h"
#include "platform/random.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

std::uint64_t seconds_or_zero(std::int64_t seconds) { return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0; }

// Opens the validated source for reading and notes what it is: what must still
// stand at its path, unchanged, before that path is deleted. The checks ran on
// the path; opening without following a link and refusing anything but a
// regular file keeps a swap in between from making us block on a FIFO or read
// through a link.
Result<UniqueFd> open_source(const fs::path& path, FileFacts& at_start) {
  const auto opened = open_regular_for_reading(path);
  if (!opened) return fail(msg::cantRead, opened.error(), "open_regular_for_reading");
  UniqueFd fd(*opened);
  const auto facts = facts_of_open(fd.get());
  if (!facts) return fail(msg::cantRead, facts.error(), "facts_of_open");
  // A second name for the same content would keep it readable after hiding.
  if (facts->links > 1) return fail(msg::cantProtect);
  at_start = *facts;
  advise_sequential(fd.get());
  return fd;
}

// True when `path` still names the open file, which still has the size and
// modification time it had when reading began, and all of it was read. An
// editor that saved a new version by renaming over the path, or a writer that
// appended while we read, makes this false: deleting the path would then lose
// what the vault does not hold.
bool source_unchanged(const fs::path& path, int fd, const FileFacts& at_start, std::uint64_t bytes_read) {
  const auto now = facts_of_open(fd);
  const auto named = facts_of_name(path);
  if (!now || !named) return false;
  return named->same_file(*now) && now->same_file(at_start) && named->kind == FileKind::regular && now->links == 1 &&
         now->size == at_start.size && at_start.size == bytes_read && now->same_time(at_start);
}

// A partial file or a blob given up may hold gigabytes: the answer need not
// wait for their blocks to be freed (on a file system that trims them as they
// go, about 0.3 s per GiB here), only for the name to be gone.
void remove_quietly(const fs::path& file) noexcept { (void)remove_file_freeing_later(file); }

// Steps 6 to 9: the blob exists under its final name, verified and durable, or
// nothing is left in "files". The source stays open for the caller's last check.
Status write_verified_blob(int source, std::uint64_t expected_size, const fs::path& partial, const fs::path& blob,
                           const Key32& key, std::string_view id, Watch& watch, std::uint64_t& size) {
  FdSource reader(source, CachePolicy::drop_behind);  // deleted once hidden
  // The check keeps pace with the reading, so the bytes read are the progress.
  WatchedSource watched(reader, watch, {0, expected_size, 1});

  // What decrypts from the vault's copy must be exactly what was read, even if
  // another program changed the file meanwhile. Each chunk is read back from
  // the file while later ones are written, and must authenticate under this
  // file's new key; the digest of what decrypts must equal the digest of what
  // was read. The second check also catches a fault of our own that sealed
  // other bytes than it read.
  ReadBack read_back(key, id);
  auto written = write_protected_stream(watched, partial, key, id, &read_back);
  if (!written) return std::unexpected(watch.cancelled() ? Message(msg::cancelled) : written.error());
  auto checked = read_back.finish();
  if (!checked) return std::unexpected(watch.cancelled() ? Message(msg::cancelled) : checked.error());
  if (checked->size != written->size || !checked->digest || *checked->digest != written->digest)
    return fail(msg::validate);
  // The last moment a cancel is heard: from the rename on, hiding completes.
  if (watch.cancelled()) return fail(msg::cancelled);

  MV_TRY(or_fail(rename_file(partial, blob), msg::io, "rename_file"));
  // The source is deleted later on the strength of this rename.
  if (auto synced = sync_directory(blob.parent_path()); !synced) {
    remove_quietly(blob);
    return fail(msg::io, synced.error(), "sync_directory");
  }
  size = written->size;
  return {};
}

}  // namespace

Result<SourceInfo> validate_source(const OpenVault& vault, const fs::path& path) {
  // A NUL would end the name early in every system call: the file read and
  // deleted would not be the one named.
  if (path.native().find('\0') != std::string::npos) return fail(msg::notFound);
  if (path.empty()) return fail(msg::notFound);
  const auto target = facts_of_target(path);
  if (!target) return fail(msg::notFound, target.error(), "facts_of_target");
  const auto item = facts_of_name(path);
  if (!item) return fail(msg::notFound, item.error(), "facts_of_name");

  // A link to a folder is treated as the folder. Hiding a link to a file would
  // delete the link and leave the content where it was.
  if (item->kind == FileKind::link && target->kind != FileKind::directory) return fail(msg::cantProtect);
  if (target->kind == FileKind::directory) return fail(msg::winFolder);
  // FIFOs, sockets and devices: reading one could block forever under the lock.
  if (target->kind != FileKind::regular) return fail(msg::cantProtect);
  // Another hard link would keep the content in the clear after hiding.
  if (target->links > 1) return fail(msg::cantProtect);

  if (path_inside(path, vault.vault_dir) || path_inside(path, vault.temp_dir)) return fail(msg::already);

  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return fail(msg::badName);
  if (!is_valid_utf8(name.native())) return fail(msg::badName);
  return SourceInfo{name.native(), target->size};
}

Result<std::string> hide_file(OpenVault& vault, const fs::path& path, const std::optional<std::string>& folder,
                              Watch watch) {
  auto source = MV_TRY(validate_source(vault, path));
  auto& index = vault.unlocked.index;
  if (folder && find_folder(index.folders, *folder) == nullptr) return fail(msg::targetGone);

  const auto facts = facts_of_target(path);
  const std::uint64_t modified = facts ? seconds_or_zero(facts->modified_seconds) : 0;

  // The first hide makes the files folder. Once entries exist, a missing one
  // was moved away: making an empty one would hide that until its blobs were
  // orphans in the folder that comes back.
  const fs::path files_name = files_dir(vault.vault_dir);
  if (const auto there = facts_of_name(files_name);
      !there && there.error() == std::errc::no_such_file_or_directory && index.entries.empty()) {
    MV_TRY(or_fail(create_private_dirs(files_name), msg::io, "create_private_dirs"));
    MV_TRY(or_fail(sync_directory(vault.vault_dir), msg::io, "sync_directory"));
  }
  auto files = MV_TRY(hold_files_folder(vault.vault_dir));

  // Without random bytes there is neither an id nor a key; nothing is written yet.
  auto id = new_id();
  if (!id) return fail(msg::protectFail);
  Key32 key;
  if (!random_bytes(key.span())) return fail(msg::protectFail);
  const fs::path blob = blob_path(files, *id);
  const fs::path partial = files.path() / (*id + std::string(kPartialExtension));

  FileFacts at_start;
  auto opened = MV_TRY(open_source(path, at_start));
  UniqueFd source_file = std::move(opened);

  std::uint64_t size = 0;
  if (auto stored = write_verified_blob(source_file.get(), at_start.size, partial, blob, key, *id, watch, size);
      !stored) {
    remove_quietly(partial);
    return std::unexpected(stored.error());
  }

  Entry entry;
  entry.id = *id;
  entry.name = SecretString(std::move(source.name));
  entry.size = size;
  std::string key_text;
  base64_encode_append(key.span(), key_text);
  entry.key = SecretString(std::move(key_text));
  entry.added = now_secs();
  entry.modified = modified;
  entry.folder = folder;
  index.entries.push_back(std::move(entry));

  if (auto saved = save_index(vault); !saved) {
    index.entries.pop_back();
    // A save can fail after its rename (when the folder cannot be synced), with
    // the new index already in place; saving the old one again keeps the disk
    // from listing a blob that is about to be deleted.
    (void)save_index(vault);
    remove_quietly(blob);
    return std::unexpected(saved.error());
  }

  // The last moment before the source is gone: it must still be exactly the
  // file whose bytes the vault now holds.
  const bool unchanged = source_unchanged(path, source_file.get(), at_start, size);
  if (!unchanged || !remove_file(path)) {
    index.entries.pop_back();
    (void)save_index(vault);
    remove_quietly(blob);
    return fail(unchanged ? msg::cantRemove : msg::sourceChanged);
  }

  // The name is gone; freeing the blocks of a large source need not hold the answer.
  close_later(std::move(source_file));
  watch.progress(size, size);
  std::string view;
  append_file_view(view, index.entries.back());
  return view;
}

}  // namespace mv::library
