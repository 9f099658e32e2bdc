#pragma once
// Where the bytes of a protected stream come from and go to: files read or
// written once from start to end (with hints to the system's cache), memory,
// or nowhere. The blobs' and thumbnails' folder and names live here too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "platform/durable_files.h"
#include "platform/held_folder.h"

namespace mv::library {

// How far apart the page-cache hints of CachePolicy::drop_behind are.
inline constexpr std::uint64_t kCacheStep = 8 * 1024 * 1024;

inline constexpr std::string_view kFilesDirName = "files";
inline constexpr std::string_view kBlobExtension = ".vq";

// The folder of blobs, partial blobs and thumbnail files.
std::filesystem::path files_dir(const std::filesystem::path& vault_dir);

// vault_dir/files/<id>.vq. Only for ids that were just made or found in the index.
std::filesystem::path blob_path(const std::filesystem::path& vault_dir, std::string_view id);

// The files folder of the vault in `vault_dir`, held for one operation; every
// blob and thumbnail an operation reads, writes or removes is named through it.
// "filesMissing" when the folder is not there, "corrupt" when the name is a
// link (it would take the vault's reads and removals into a folder of the
// user's), "io" for anything else in its place.
Result<HeldFolder> hold_files_folder(const std::filesystem::path& vault_dir);

// <id>.vq in the held files folder.
std::filesystem::path blob_path(const HeldFolder& files, std::string_view id);

// Anything that yields bytes in order until its end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills some of `buffer`; 0 means the end. Interrupted reads are the source's to retry.
  virtual std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) = 0;
};

// How a file read or written once from start to end treats the system's cache.
// Hiding and restoring move whole files that are deleted or not read again
// soon; dropping the pages behind them keeps a large file from flooding the
// cache and lets the pages be reused for the next chunks.
enum class CachePolicy {
  keep,
  write_early,  // writing: start the writeback every few MiB, keep the pages (read back soon)
  drop_behind,  // reading: drop what was read; writing: write early, then drop what is on the disk
};

// An open file descriptor, read from its current position; not closed here.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd, CachePolicy cache = CachePolicy::keep) noexcept : fd_(fd), cache_(cache) {}
  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override;

 private:
  int fd_;
  CachePolicy cache_;
  std::uint64_t read_ = 0;
  std::uint64_t dropped_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) noexcept : rest_(bytes) {}
  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override;

 private:
  std::span<const std::uint8_t> rest_;
};

// Where decrypted chunks go, in order. finish() is called once, after the last chunk.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual IoStatus write(std::span<const std::uint8_t> bytes) = 0;
  virtual IoStatus finish() = 0;
};

// Verification after hiding: what matters is that every chunk authenticates.
class DiscardSink final : public StreamSink {
 public:
  IoStatus write(std::span<const std::uint8_t>) override { return {}; }
  IoStatus finish() override { return {}; }
};

// Appends to an open file descriptor (not closed here) through a small buffer;
// runs at least as large as the buffer go straight to the file. finish() flushes.
// The buffer is wiped when the sink is destroyed, since it held plaintext.
//
// With write_early or drop_behind, the data written so far is handed to the
// disk every few MiB instead of all at the closing fsync, so that the disk works
// while the caller is still encrypting or decrypting. For files that will be synced.
class FileSink final : public StreamSink {
 public:
  static constexpr std::size_t kBufferSize = 8 * 1024;
  explicit FileSink(int fd, CachePolicy cache = CachePolicy::keep) noexcept : fd_(fd), cache_(cache) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override { wipe(buffer_.data(), buffer_.size()); }
  IoStatus write(std::span<const std::uint8_t> bytes) override;
  IoStatus finish() override { return flush(); }
  IoStatus flush();

 private:
  IoStatus write_through(std::span<const std::uint8_t> bytes);

  int fd_;
  CachePolicy cache_;
  std::uint64_t written_ = 0;      // bytes handed to the file
  std::uint64_t handed_over_ = 0;  // bytes whose writeback has been started
  std::uint64_t dropped_ = 0;      // bytes on the disk and out of the cache
  std::size_t used_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_{};
};

// Appends to a wiping memory buffer.
class MemorySink final : public StreamSink {
 public:
  explicit MemorySink(SecretBytes& out) noexcept : out_(out) {}
  IoStatus write(std::span<const std::uint8_t> bytes) override;
  IoStatus finish() override { return {}; }

 private:
  SecretBytes& out_;
};

}  // namespace mv::library
