#include "library/stream_io.h"
#include "library/layer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

namespace mv::library {
namespace fs = std::filesystem;

fs::path files_dir(const fs::path& vault_dir) { return vault_dir / kFilesDirName; }

fs::path blob_path(const fs::path& vault_dir, std::string_view id) {
  std::string name(id);
  name += kBlobExtension;
  return files_dir(vault_dir) / name;
}

std::expected<std::size_t, std::error_code> FdSource::read_some(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    read_ += static_cast<std::uint64_t>(n);
    if (cache_ == CachePolicy::drop_behind && read_ - dropped_ >= kCacheStep) {
      // A hint only: it cannot fail in a way that matters to the read.
      ::posix_fadvise(fd_, static_cast<off_t>(dropped_), static_cast<off_t>(read_ - dropped_), POSIX_FADV_DONTNEED);
      dropped_ = read_;
    }
    return static_cast<std::size_t>(n);
  }
}

std::expected<std::size_t, std::error_code> MemorySource::read_some(std::span<std::uint8_t> buffer) {
  const std::size_t n = std::min(buffer.size(), rest_.size());
  std::copy_n(rest_.begin(), n, buffer.begin());
  rest_ = rest_.subspan(n);
  return n;
}

IoStatus FileSink::write(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= buffer_.size() - used_) {
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
    return {};
  }
  if (auto flushed = flush(); !flushed) return flushed;
  if (bytes.size() >= buffer_.size()) return write_through(bytes);  // no point copying a large run
  std::copy(bytes.begin(), bytes.end(), buffer_.begin());
  used_ = bytes.size();
  return {};
}

IoStatus FileSink::flush() {
  if (used_ == 0) return {};
  auto written = write_through(std::span<const std::uint8_t>(buffer_.data(), used_));
  wipe(buffer_.data(), used_);
  used_ = 0;
  return written;
}

IoStatus FileSink::write_through(std::span<const std::uint8_t> bytes) {
  if (auto written = write_all(fd_, bytes); !written) return written;
  written_ += bytes.size();
#ifdef __linux__
  if (cache_ != CachePolicy::keep && written_ - handed_over_ >= kCacheStep) {
    // Start writing the newest range; when dropping, wait for the one before
    // (usually written by now) and drop it. Errors surface at the closing fsync.
    ::sync_file_range(fd_, static_cast<off_t>(handed_over_), static_cast<off_t>(written_ - handed_over_),
                      SYNC_FILE_RANGE_WRITE);
    if (cache_ == CachePolicy::drop_behind && handed_over_ > dropped_) {
      const auto offset = static_cast<off_t>(dropped_);
      const auto length = static_cast<off_t>(handed_over_ - dropped_);
      ::sync_file_range(fd_, offset, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      ::posix_fadvise(fd_, offset, length, POSIX_FADV_DONTNEED);
      dropped_ = handed_over_;
    }
    handed_over_ = written_;
  }
#endif
  return {};
}

IoStatus MemorySink::write(std::span<const std::uint8_t> bytes) {
  try {
    out_.append(bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  } catch (const std::length_error&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  return {};
}

}  // namespace mv::library
