/*
 * Wraps single POSIX file calls so that a failure comes back as an error code in a std::expected
 * instead of through errno. Functions given a path turn away an embedded NUL before the kernel
 * sees it. A new file starts either under its name or without one; in the second case the caller
 * writes through the descriptor and then has name_unnamed_file link it into place. The three stat
 * variants all end in facts_from, so facts taken by descriptor and by name can be compared.
 */
#include "platform/file_syscalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace mv::platform {
namespace fs = std::filesystem;

namespace {

// c_str() ends at the first NUL for the kernel: "a\0b" would act on "a", a different file.
bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

std::error_code invalid() { return std::make_error_code(std::errc::invalid_argument); }

}  // namespace

FileFacts facts_from(const struct stat& st) {
  FileFacts facts;
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.inode = static_cast<std::uint64_t>(st.st_ino);
  // A link shows up here only if the stat did not follow it; FIFOs, sockets and devices become
  // `other`.
  facts.kind = S_ISREG(st.st_mode)   ? FileKind::regular
               : S_ISDIR(st.st_mode) ? FileKind::directory
               : S_ISLNK(st.st_mode) ? FileKind::link
                                     : FileKind::other;
  // A negative st_size would turn into a huge unsigned number, so it counts as 0.
  facts.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
  facts.modified_seconds = st.st_mtim.tv_sec;
  facts.modified_nanoseconds = st.st_mtim.tv_nsec;
  return facts;
}

std::expected<UniqueFd, std::error_code> create_private_file(const fs::path& path, Creation how) {
  if (has_nul(path)) return std::unexpected(invalid());
  // Truncating an existing file would write through any other name it has: a
  // hard link to a user's file planted here would receive the vault's bytes.
  if (how == Creation::replace && ::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  // O_EXCL refuses any name that exists, a dangling link included. If something takes the name
  // again after the unlink above, even `replace` ends in EEXIST rather than opening it.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (!fd.valid()) return std::unexpected(last_error());
  return fd;
}

std::expected<UniqueFd, std::error_code> create_unnamed_file(const fs::path& folder) {
  if (has_nul(folder)) return std::unexpected(invalid());
#ifdef O_TMPFILE
  // Naming it later goes through its /proc entry (AT_EMPTY_PATH needs a
  // privilege the user rarely has); without /proc the named path is the sure one.
  if (::access("/proc/self/fd", X_OK) != 0) return std::unexpected(std::make_error_code(std::errc::not_supported));
  // Without O_EXCL, so that it can be linked once complete.
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivateFileMode));
  if (!fd.valid()) {
    // Saved at once, since later calls may overwrite errno.
    const int code = errno;
    // What kernels and file systems without unnamed files answer.
    if (code == EOPNOTSUPP || code == EISDIR || code == EINVAL)
      return std::unexpected(std::make_error_code(std::errc::not_supported));
    // Other failures, such as ENOSPC or EACCES, keep their own code, so the caller does not
    // mistake them for a missing feature.
    return std::unexpected(std::error_code(code, std::generic_category()));
  }
  return fd;
#else
  return std::unexpected(std::make_error_code(std::errc::not_supported));
#endif
}

// Compares category and value, so it matches the generic-category code that create_unnamed_file
// builds.
bool unnamed_unsupported(const std::error_code& error) noexcept {
  return error == std::make_error_code(std::errc::not_supported);
}

IoStatus name_unnamed_file(int fd, const fs::path& path) {
  if (has_nul(path)) return std::unexpected(invalid());
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link that
  // entry instead of the open file.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  const std::error_code through_proc = last_error();
  // linkat never replaces a name, so the second attempt would meet the same obstacle.
  if (through_proc.value() == EEXIST) return std::unexpected(through_proc);
  // A process with the privilege for it can name the descriptor directly.
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
  // The first error is the one reported; the fallback's own failure may say no more than that the
  // privilege is lacking.
  return std::unexpected(through_proc);
}

IoStatus create_private_dir(const fs::path& path) {
  if (has_nul(path)) return std::unexpected(invalid());
  // Makes one level only: a missing parent gives ENOENT.
  if (::mkdir(path.c_str(), kPrivateDirMode) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<FileFacts, std::error_code> facts_of_open(int fd) {
  struct stat st {};
  // Describes the open file itself, even after its name was changed or removed.
  if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
  return facts_from(st);
}

std::expected<FileFacts, std::error_code> facts_of_name(const fs::path& path) {
  if (has_nul(path)) return std::unexpected(invalid());
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(last_error());
  return facts_from(st);
}

std::expected<FileFacts, std::error_code> facts_of_target(const fs::path& path) {
  if (has_nul(path)) return std::unexpected(invalid());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_error());
  return facts_from(st);
}

// One call may fill less than the buffer, so a caller wanting everything repeats it until 0. An
// empty buffer also yields 0, which then does not mean the end.
std::expected<std::size_t, std::error_code> read_some(int fd, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

IoStatus sync_file(int fd) {
  // Covers the file, not the folder entry that names it; sync_directory does that.
  if (::fsync(fd) != 0) return std::unexpected(last_error());
  return {};
}

IoStatus rename_file(const fs::path& from, const fs::path& to) {
  if (has_nul(from) || has_nul(to)) return std::unexpected(invalid());
  // Replaces an existing file at `to` in one step, but works only within one file system (EXDEV
  // otherwise).
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

IoStatus remove_file(const fs::path& path) {
  if (has_nul(path)) return std::unexpected(invalid());
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

IoStatus remove_file_freeing_later(const fs::path& path) {
  if (has_nul(path)) return std::unexpected(invalid());
  // While a descriptor is open, unlinking only drops the name; the last close
  // is what frees the pages, and waits for their writes.
  UniqueFd held(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // The open above may have failed, for instance on a link; the name is removed all the same, and
  // close_later ignores the invalid descriptor. If the unlink fails, `held` closes on return.
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_error());
  close_later(std::move(held));
  return {};
}

void close_later(UniqueFd fd) noexcept {
  if (!fd.valid()) return;
  try {
    // The lambda owns the descriptor and is mutable because close() changes it. Detached, so
    // nobody learns the result of the close.
    std::thread([held = std::move(fd)]() mutable { (void)held.close(); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the descriptor closed with the failed start, here.
  }
}

bool sync_unsupported(const std::error_code& error) noexcept {
  // The numbers below are errno values only in these two categories.
  if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
  const int code = error.value();
  return code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP;
}

// Offset 0 with length 0 means the whole file.
void advise_sequential(int fd) noexcept { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

// The kernel keeps pages that are still dirty, so a range just written has to go through
// finish_writeback first for this to free it.
void drop_cached(int fd, std::uint64_t offset, std::uint64_t length) noexcept {
  ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) noexcept {
#ifdef __linux__
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

// Waits for writes already under way, writes what was dirtied since, then waits for that too. File
// metadata is not covered, so sync_file is still needed for durability.
void finish_writeback(int fd, std::uint64_t offset, std::uint64_t length) noexcept {
#ifdef __linux__
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

}  // namespace mv::platform
