/*
 * Replaces files so that a crash leaves the old or the new contents under the target name, and
 * reads them back under a size cap. A replacement runs in a fixed order: write a sibling under a
 * transient name, sync it, close it, rename it over the target, then sync the folder. Reading
 * checks the opened descriptor, not the name, so the file examined is the file read. Failures are
 * returned as error codes taken from errno.
 */
#include "platform/durable_files.h"
#include "platform/layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/result.h"

namespace mv::platform {
namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // Closes now and reports the error close() may carry for delayed writes.
  bool close() noexcept {
    const int fd = fd_;
    // Cleared before the call, so the destructor does not close the number again even when close()
    // fails.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

// Call it straight after the failing call, before another one can change errno.
std::error_code last_error() noexcept { return {errno, std::generic_category()}; }

// Stays in the target's folder, so the later rename does not cross file systems: a/b.dat gives
// a/b.tmp.
fs::path transient_path(const fs::path& target) {
  fs::path tmp = target;
  tmp.replace_extension("tmp");
  return tmp;
}

IoStatus write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // write() may take only part: if 6 of 10 bytes go out, the next pass sends the remaining 4 from
  // offset 6.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

IoStatus sync_directory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  return {};
}

IoStatus write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const fs::path tmp = transient_path(target);
  // A file left under the transient name is unlinked, never truncated: if it
  // were a hard link to a user's file, truncating would overwrite that file.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  // O_EXCL makes the open fail if the name has reappeared since the unlink, instead of writing
  // into another file.
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (fd.get() < 0) return std::unexpected(last_error());
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // Must come before the rename; otherwise a crash could leave the target name on a file whose
  // data never reached the disk.
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  if (!fd.close()) return std::unexpected(last_error());
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
  // A bare file name has an empty parent path, which open() would reject.
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  return sync_directory(parent);
}

IoStatus create_private_dirs(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  // Parents are made first; the recursion ends at an existing folder, or at the root, which is its
  // own parent.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto parent = create_private_dirs(dir.parent_path()); !parent) return parent;
  }
  if (::mkdir(dir.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return std::unexpected(last_error());
  // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked
  // again.
  if (!fs::is_directory(dir, ec)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  return {};
}

std::expected<int, std::error_code> open_regular_for_reading(const fs::path& path) {
  // c_str() would end at an embedded NUL and open a different, shorter path.
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the type check below then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(last_error());
  struct stat st {};
  std::error_code error;
  if (::fstat(fd, &st) != 0)
    error = last_error();
  else if (!S_ISREG(st.st_mode))
    error = std::make_error_code(std::errc::invalid_argument);
  // The error was saved above because close() may overwrite errno. On success the caller owns the
  // descriptor.
  if (error) {
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

std::expected<SecretBytes, std::error_code> read_whole_file(const fs::path& path, std::uint64_t max_bytes) {
  Fd fd(MV_TRY(open_regular_for_reading(path)));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
    return std::unexpected(std::make_error_code(std::errc::file_too_large));
  SecretBytes data(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    // With a cap of 5000 and a size of 3000, the full buffer grows to min(5000, 7096) = 5000 and
    // reading goes on until end of file.
    if (done == data.size()) {
      // The file grew since fstat; it may grow only up to the cap.
      if (data.size() >= max_bytes) {
        // At the cap, one extra byte tells a file that ends exactly there from one that is too
        // long.
        char probe = 0;
        const ssize_t more = ::read(fd.get(), &probe, 1);
        if (more == 0) break;
        return std::unexpected(std::make_error_code(more < 0 ? std::errc::io_error : std::errc::file_too_large));
      }
      data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, data.size() + 4096)));
    }
    const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Drops the unused tail left by growing the buffer or by a file that shrank while being read.
  data.resize(done);
  return data;
}

// Follows links, so a dangling link counts as absent, as does a path that stat() cannot reach.
bool path_exists(const fs::path& path) noexcept {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace mv::platform
