#include "library/hide.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/base64.h"
#include "base/messages.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "format/ids.h"
#include "library/blob_stream.h"
#include "library/folders.h"
#include "library/layer.h"
#include "library/listing.h"
#include "library/path_inside.h"
#include "platform/random.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

std::uint64_t seconds_or_zero(const struct timespec& t) { return t.tv_sec > 0 ? std::uint64_t(t.tv_sec) : 0; }

// The source as it was when hiding began: what must still stand at its path,
// unchanged, before that path is deleted.
struct SourceSnapshot {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  struct timespec modified {};
};

// Opens the validated source for reading. The checks ran on the path; opening
// without following a link and refusing anything but a regular file keeps a
// swap in between from making us block on a FIFO or read through a link.
Result<int> open_source(const fs::path& path, SourceSnapshot& snapshot) {
  const auto opened = open_regular_for_reading(path);
  if (!opened) return fail(msg::cantRead);
  const int fd = *opened;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return fail(msg::cantRead);
  }
  // A second name for the same content would keep it readable after hiding.
  if (st.st_nlink > 1) {
    ::close(fd);
    return fail(msg::cantProtect);
  }
  snapshot = {st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), st.st_mtim};
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when `path` still names the open file, which still has the size and
// modification time it had when reading began, and all of it was read. An
// editor that saved a new version by renaming over the path, or a writer that
// appended while we read, makes this false: deleting the path would then lose
// what the vault does not hold.
bool source_unchanged(const fs::path& path, int fd, const SourceSnapshot& at_start, std::uint64_t bytes_read) {
  struct stat now {};
  struct stat named {};
  if (::fstat(fd, &now) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return named.st_dev == now.st_dev && named.st_ino == now.st_ino && now.st_dev == at_start.device &&
         now.st_ino == at_start.inode && S_ISREG(named.st_mode) && now.st_nlink == 1 &&
         static_cast<std::uint64_t>(now.st_size) == at_start.size && at_start.size == bytes_read &&
         same_time(now.st_mtim, at_start.modified);
}

void remove_quietly(const fs::path& file) noexcept { ::unlink(file.c_str()); }

// Steps 6 to 9: the blob exists under its final name, verified and durable, or
// nothing is left in "files". The source stays open for the caller's last check.
Status write_verified_blob(int source, const fs::path& partial, const fs::path& blob, const Key32& key,
                           std::string_view id, std::uint64_t& size) {
  FdSource reader(source, CachePolicy::drop_behind);  // deleted once hidden

  auto written = write_protected_stream(reader, partial, key, id);
  if (!written) return std::unexpected(written.error());

  // What decrypts from the vault's copy must be exactly what was read, even if
  // another program changed the file meanwhile. Every chunk authenticates under
  // this file's new key, and the digest of what decrypts must equal the digest
  // of what was read: the second check also catches a fault of our own that
  // sealed other bytes than it read (the digest is taken on its own thread).
  DiscardSink discard;
  auto read_back = read_protected_stream(partial, key, id, discard, CachePolicy::keep, Digest::compute);
  if (!read_back) return std::unexpected(read_back.error());
  if (read_back->size != written->size || !read_back->digest || *read_back->digest != written->digest)
    return fail(msg::validate);

  if (::rename(partial.c_str(), blob.c_str()) != 0) return fail(msg::io);
  // The source is deleted later on the strength of this rename.
  if (!sync_directory(blob.parent_path())) {
    remove_quietly(blob);
    return fail(msg::io);
  }
  size = written->size;
  return {};
}

}  // namespace

Result<SourceInfo> validate_source(const VaultState& state, const fs::path& path) {
  if (!state.unlocked) return fail(msg::locked);

  // A NUL would end the name early in every system call: the file read and
  // deleted would not be the one named.
  if (path.native().find('\0') != std::string::npos) return fail(msg::notFound);
  struct stat target {};
  if (path.empty() || ::stat(path.c_str(), &target) != 0) return fail(msg::notFound);
  struct stat item {};
  if (::lstat(path.c_str(), &item) != 0) return fail(msg::notFound);

  // A link to a folder is treated as the folder. Hiding a link to a file would
  // delete the link and leave the content where it was.
  if (S_ISLNK(item.st_mode) && !S_ISDIR(target.st_mode)) return fail(msg::cantProtect);
  if (S_ISDIR(target.st_mode)) return fail(msg::winFolder);
  // FIFOs, sockets and devices: reading one could block forever under the lock.
  if (!S_ISREG(target.st_mode)) return fail(msg::cantProtect);
  // Another hard link would keep the content in the clear after hiding.
  if (target.st_nlink > 1) return fail(msg::cantProtect);

  if (path_inside(path, state.vault_dir) || path_inside(path, state.temp_dir)) return fail(msg::already);

  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return fail(msg::badName);
  if (!is_valid_utf8(name.native())) return fail(msg::badName);
  return SourceInfo{name.native(), static_cast<std::uint64_t>(target.st_size)};
}

Result<std::string> hide_file(VaultState& state, const fs::path& path, const std::optional<std::string>& folder) {
  auto source = validate_source(state, path);
  if (!source) return std::unexpected(source.error());
  auto& index = state.unlocked->index;
  if (folder && find_folder(index.folders, *folder) == nullptr) return fail(msg::targetGone);

  struct stat st {};
  const std::uint64_t modified = ::stat(path.c_str(), &st) == 0 ? seconds_or_zero(st.st_mtim) : 0;

  const fs::path files = files_dir(state.vault_dir);
  const bool files_existed = path_exists(files);
  if (!create_private_dirs(files)) return fail(msg::io);
  if (!files_existed && !sync_directory(state.vault_dir)) return fail(msg::io);

  // Without random bytes there is neither an id nor a key; nothing is written yet.
  auto id = new_id();
  if (!id) return fail(msg::protectFail);
  Key32 key;
  if (!random_bytes(key.span())) return fail(msg::protectFail);
  const fs::path blob = blob_path(state.vault_dir, *id);
  const fs::path partial = files / (*id + std::string(kPartialExtension));

  SourceSnapshot at_start;
  auto source_fd = open_source(path, at_start);
  if (!source_fd) return std::unexpected(source_fd.error());
  UniqueFd source_file(*source_fd);

  std::uint64_t size = 0;
  if (auto stored = write_verified_blob(source_file.get(), partial, blob, key, *id, size); !stored) {
    remove_quietly(partial);
    return std::unexpected(stored.error());
  }

  Entry entry;
  entry.id = *id;
  entry.name = SecretString(std::move(source->name));
  entry.size = size;
  std::string key_text;
  base64_encode_append(key.span(), key_text);
  entry.key = SecretString(std::move(key_text));
  entry.added = now_secs();
  entry.modified = modified;
  entry.folder = folder;
  index.entries.push_back(std::move(entry));

  if (auto saved = save_index(state.unlocked, state.vault_dir); !saved) {
    index.entries.pop_back();
    // A save can fail after its rename (when the folder cannot be synced), with
    // the new index already in place; saving the old one again keeps the disk
    // from listing a blob that is about to be deleted.
    (void)save_index(state.unlocked, state.vault_dir);
    remove_quietly(blob);
    return std::unexpected(saved.error());
  }

  // The last moment before the source is gone: it must still be exactly the
  // file whose bytes the vault now holds.
  const bool unchanged = source_unchanged(path, source_file.get(), at_start, size);
  if (!unchanged || ::unlink(path.c_str()) != 0) {
    index.entries.pop_back();
    (void)save_index(state.unlocked, state.vault_dir);
    remove_quietly(blob);
    return fail(unchanged ? msg::cantRemove : msg::sourceChanged);
  }

  std::string view;
  append_file_view(view, index.entries.back());
  return view;
}

}  // namespace mv::library
