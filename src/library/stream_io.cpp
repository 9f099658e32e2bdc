/*
 * Names the vault's blobs and moves stream bytes between descriptors, memory and the protected
 * format. Sources hand out bytes until they return 0; sinks take them in order. FileSink gathers
 * small writes in its buffer and passes them to write_through, which also paces the cache hints.
 * Its destructor only wipes, so bytes not yet flushed are lost unless flush() or finish() runs
 * first.
 */
#include "library/stream_io.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "base/messages.h"
#include "library/layer.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

fs::path files_dir(const fs::path& vault_dir) { return vault_dir / kFilesDirName; }

fs::path blob_path(const fs::path& vault_dir, std::string_view id) {
  std::string name(id);
  name += kBlobExtension;
  return files_dir(vault_dir) / name;
}

Result<HeldFolder> hold_files_folder(const fs::path& vault_dir) {
  const fs::path name = files_dir(vault_dir);
  auto held = hold_real_folder(name);
  // The link check below runs only once holding has failed: it picks the message and does not
  // guard the folder.
  if (held) return std::move(*held);
  if (held.error() == std::errc::no_such_file_or_directory) return fail(msg::filesMissing);
  // The vault never makes a link there; one is damage, not a failed read.
  if (const auto facts = facts_of_name(name); facts && facts->kind == FileKind::link) return fail(msg::corrupt);
  return fail(msg::io, held.error(), "hold_real_folder");
}

fs::path blob_path(const HeldFolder& files, std::string_view id) {
  std::string name(id);
  name += kBlobExtension;
  return files.path() / name;
}

std::expected<std::size_t, std::error_code> FdSource::read_some(std::span<std::uint8_t> buffer) {
  const auto n = platform::read_some(fd_, buffer);
  if (!n) return n;
  read_ += *n;
  // Both counters start at 0 with the object, so they match file offsets only when the descriptor
  // starts at the beginning. With 3 MiB reads, the third reaches 9 MiB and drops bytes 0 to 9 MiB.
  if (cache_ == CachePolicy::drop_behind && read_ - dropped_ >= kCacheStep) {
    drop_cached(fd_, dropped_, read_ - dropped_);
    dropped_ = read_;
  }
  return n;
}

std::expected<std::size_t, std::error_code> MemorySource::read_some(std::span<std::uint8_t> buffer) {
  const std::size_t n = std::min(buffer.size(), rest_.size());
  std::copy_n(rest_.begin(), n, buffer.begin());
  rest_ = rest_.subspan(n);
  return n;
}

IoStatus FileSink::write(std::span<const std::uint8_t> bytes) {
  // With 8000 of 8192 bytes used, 192 more still fit and wait in the full buffer; 193 force a
  // flush first, which keeps the bytes in order.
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
  // Wiped and reset even when the write failed, so those bytes cannot be retried: the first error
  // is final for the file.
  wipe(buffer_.data(), used_);
  used_ = 0;
  return written;
}

IoStatus FileSink::write_through(std::span<const std::uint8_t> bytes) {
  if (auto written = write_all(fd_, bytes); !written) return written;
  written_ += bytes.size();
  // Keeps dropped_ <= handed_over_ <= written_. Under drop_behind, reaching 8 MiB only starts
  // writeback of 0 to 8; reaching 16 starts 8 to 16, then waits for 0 to 8 and drops it. The
  // newest range stays cached.
  if (cache_ != CachePolicy::keep && written_ - handed_over_ >= kCacheStep) {
    // Start writing the newest range; when dropping, wait for the one before
    // (usually written by now) and drop it. Errors surface at the closing fsync.
    start_writeback(fd_, handed_over_, written_ - handed_over_);
    if (cache_ == CachePolicy::drop_behind && handed_over_ > dropped_) {
      finish_writeback(fd_, dropped_, handed_over_ - dropped_);
      drop_cached(fd_, dropped_, handed_over_ - dropped_);
      dropped_ = handed_over_;
    }
    handed_over_ = written_;
  }
  return {};
}

IoStatus MemorySink::write(std::span<const std::uint8_t> bytes) {
  // Growing the buffer can throw, while callers of a sink look only at the returned status.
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
