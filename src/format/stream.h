#pragma once
// Protected streams: how a blob (and a cached thumbnail) is laid out on disk.
//
//   "VQF1" ‖ nonce prefix (7 random bytes) ‖ chunk 0 ‖ chunk 1 ‖ …
//
// Each chunk is the AES-256-GCM sealing of up to 1 MiB of plaintext (ciphertext
// then 16-byte tag) under the nonce prefix ‖ big-endian 32-bit chunk index ‖
// last-chunk flag. The flag makes a stream cut at a chunk boundary, or extended
// past its real end, fail to authenticate. There is always at least one chunk;
// every chunk but the last holds exactly 1 MiB of plaintext.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "format/crypto.h"
#include "platform/file_io.h"
#include "base/result.h"
#include "base/secure.h"

namespace mv {

inline constexpr std::string_view kStreamMagic = "VQF1";
inline constexpr std::size_t kNoncePrefixSize = 7;
inline constexpr std::size_t kStreamHeaderSize = 4 + kNoncePrefixSize;  // 11
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;         // plaintext per chunk
inline constexpr std::size_t kStoredChunkSize = kChunkSize + kTagSize;   // ciphertext ‖ tag
inline constexpr std::uint64_t kMaxChunkIndex = 0xFFFF'FFFFu;

// How far apart the page-cache hints of CachePolicy::drop_behind are.
inline constexpr std::uint64_t kCacheStep = 8 * 1024 * 1024;

inline constexpr std::string_view kFilesDirName = "files";
inline constexpr std::string_view kBlobExtension = ".vq";

using Sha256 = std::array<std::uint8_t, 32>;

// The folder of blobs, partial blobs and thumbnail files.
std::filesystem::path files_dir(const std::filesystem::path& vault_dir);

// vault_dir/files/<id>.vq. Only for ids that were just made or found in the index.
std::filesystem::path blob_path(const std::filesystem::path& vault_dir, std::string_view id);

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

// Whether a reader hashes what it decrypts. Only a caller that compares the
// digest with another needs it; authentication of every chunk does not depend on it.
enum class Digest { compute, skip };

struct StreamWritten {
  std::uint64_t size = 0;  // bytes actually read from the source
  Sha256 digest{};         // of those bytes
};

// Writes the whole source as a protected stream at `destination` (created 0600 or
// truncated) and forces it to the disk. On failure the partial destination is
// left for the caller to remove. The digest is taken on a second thread while
// the caller's thread seals and writes; the thread ends before this returns.
Result<StreamWritten> write_protected_stream(ByteSource& source, const std::filesystem::path& destination,
                                             const Key32& key, std::string_view associated_data);
Result<StreamWritten> write_protected_stream(std::span<const std::uint8_t> source,
                                             const std::filesystem::path& destination, const Key32& key,
                                             std::string_view associated_data);

// The digest comes first so that the struct ends without padding: libc++ 16's
// std::expected keeps its has-value flag in a value's tail padding, where
// copying the value overwrites it (the fuzzing builds use that library).
struct StreamRead {
  std::optional<Sha256> digest;   // of the plaintext, unless skipped
  std::uint64_t size = 0;         // plaintext bytes handed to the sink
};

// Decrypts and authenticates the stream chunk by chunk, handing each plaintext
// chunk to the sink. What the sink received before a failure is the caller's to
// discard.
Result<StreamRead> read_protected_stream(const std::filesystem::path& stream, const Key32& key,
                                         std::string_view associated_data, StreamSink& sink,
                                         CachePolicy cache = CachePolicy::keep, Digest digest = Digest::compute);

// The whole plaintext of a blob (associated data = the id). `expected_size` only
// sizes the buffer up front; a blob that decrypts to another length is still
// returned whole.
Result<SecretBytes> read_blob_to_memory(const std::filesystem::path& vault_dir, std::string_view id,
                                        const Key32& key, std::uint64_t expected_size);

// Decrypts a whole stream into `out`, each chunk in place where its plaintext
// belongs: the file's length says how large the plaintext is and which chunk is
// the last, so no chunk buffer, copy or look-ahead is needed. After each chunk,
// `arrived` sees the plaintext so far; its storage does not move until this
// returns. Failures are read_protected_stream's; no digest is taken. What `out`
// holds after a failure is the caller's to wipe.
Status read_protected_stream_whole(const std::filesystem::path& stream, const Key32& key,
                                   std::string_view associated_data, SecretBytes& out,
                                   const std::function<void(std::span<const std::uint8_t>)>& arrived);

}  // namespace mv
