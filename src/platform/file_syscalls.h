#pragma once
// The single-file calls the vault's operations make: creating a private file,
// reading what a file is, reading, syncing, renaming and removing, and the
// hints that keep a file read or written once from flooding the page cache.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "base/unique_fd.h"
#include "platform/durable_files.h"
#include "platform/layer.h"

struct stat;

namespace mv::platform {

enum class Creation {
  replace,    // a file left under the name by an earlier failure is removed first
  exclusive,  // an existing name is an error
};

// Creates `path` for writing with mode 0600 as a new file, never through a
// link: what stands under the name when replacing is unlinked, never opened,
// so a hard link planted there keeps its content.
std::expected<UniqueFd, std::error_code> create_private_file(const std::filesystem::path& path, Creation how);

// Creates a file with no name in `folder` (mode 0600). Until it is named it
// vanishes with its descriptor, so a crash while it is written leaves nothing
// behind. A file system that cannot make one (or a system where it could not be
// named later) answers an error for which unnamed_unsupported() is true; the
// caller then writes under a name of its own.
std::expected<UniqueFd, std::error_code> create_unnamed_file(const std::filesystem::path& folder);
bool unnamed_unsupported(const std::error_code& error) noexcept;

// Gives the unnamed file open as `fd` the name `path`, which must not exist yet.
IoStatus name_unnamed_file(int fd, const std::filesystem::path& path);

// Creates one new folder with mode 0700; an existing name is an error.
IoStatus create_private_dir(const std::filesystem::path& path);

enum class FileKind { regular, directory, link, other };

// What the vault needs to know of a file to decide on it and to tell later
// whether it changed: which file it is, its kind, size, links and change time.
struct FileFacts {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;

  bool same_file(const FileFacts& other) const noexcept { return device == other.device && inode == other.inode; }
  bool same_time(const FileFacts& other) const noexcept {
    return modified_seconds == other.modified_seconds && modified_nanoseconds == other.modified_nanoseconds;
  }
};

// What the system's record of a file says, as the facts above.
FileFacts facts_from(const struct stat& st);

std::expected<FileFacts, std::error_code> facts_of_open(int fd);
// The name itself: a link is described as a link.
std::expected<FileFacts, std::error_code> facts_of_name(const std::filesystem::path& path);
// What the name leads to, links followed.
std::expected<FileFacts, std::error_code> facts_of_target(const std::filesystem::path& path);

// Some bytes into `buffer`; 0 at the end. Interrupted reads are retried.
std::expected<std::size_t, std::error_code> read_some(int fd, std::span<std::uint8_t> buffer);

// Forces the file's data and metadata to storage.
IoStatus sync_file(int fd);

IoStatus rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
IoStatus remove_file(const std::filesystem::path& path);
// Removes the name at once and leaves freeing the file's pages to another
// thread. Removing a large file just written makes the caller wait for the
// writes still under way; a cancelled operation answers without that wait,
// with the name already gone.
IoStatus remove_file_freeing_later(const std::filesystem::path& path);
// Closes on a short-lived thread of its own. The last close of a large file
// whose name is gone frees its blocks, which takes a good part of a second for
// a few GiB; the caller need not wait for it.
void close_later(UniqueFd fd) noexcept;

// True for the errors of a file system that cannot sync a folder at all
// (network and FUSE ones among them): there is then nothing more to wait for.
bool sync_unsupported(const std::error_code& error) noexcept;

// Hints to the page cache. They cannot fail in a way that matters to the
// caller, so they answer nothing.
void advise_sequential(int fd) noexcept;
// Drops the cached pages of a range already read or already on the disk.
void drop_cached(int fd, std::uint64_t offset, std::uint64_t length) noexcept;
// Starts writing a range to storage without waiting.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) noexcept;
// Waits until a range is on storage (starting its writeback if needed).
void finish_writeback(int fd, std::uint64_t offset, std::uint64_t length) noexcept;

}  // namespace mv::platform
