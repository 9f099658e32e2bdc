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
//
// Only the format lives here: the header's bytes and the chunks sealed or
// opened on the caller's buffers. Files, threads and the system's cache are the
// library's (library/blob_stream.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "format/crypto.h"
#include "format/layer.h"

namespace mv::format {

inline constexpr std::string_view kStreamMagic = "VQF1";
inline constexpr std::size_t kNoncePrefixSize = 7;
inline constexpr std::size_t kStreamHeaderSize = 4 + kNoncePrefixSize;  // 11
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;         // plaintext per chunk
inline constexpr std::size_t kStoredChunkSize = kChunkSize + kTagSize;  // ciphertext ‖ tag
inline constexpr std::uint64_t kMaxChunkIndex = 0xFFFF'FFFFu;

inline constexpr bool kLastChunk = true;
inline constexpr bool kNotLastChunk = false;

using NoncePrefix = std::array<std::uint8_t, kNoncePrefixSize>;
using StreamHeader = std::array<std::uint8_t, kStreamHeaderSize>;
using Sha256 = std::array<std::uint8_t, 32>;

// The nonce of chunk `index`: the prefix, the index big-endian, the last flag.
std::array<std::uint8_t, kNonceSize> chunk_nonce(const NoncePrefix& prefix, std::uint64_t index, bool last);

StreamHeader make_stream_header(const NoncePrefix& prefix);

// The nonce prefix, or nothing when the magic is wrong.
std::optional<NoncePrefix> parse_stream_header(std::span<const std::uint8_t, kStreamHeaderSize> header);

// The two ends of one stream. Each holds what every chunk's nonce and tag
// depend on (the key, the nonce prefix, the associated data) and counts the
// chunks itself, so that a caller cannot give a chunk the wrong index, seal or
// accept a chunk after the last one, or run past the index limit. Both refer
// to the caller's key and associated data, which must outlive them. A check
// that shares one stream's chunks among threads starts each one's count at
// the chunk it took (`first`).
class ChunkStream {
 public:
  ChunkStream(const Key32& key, const NoncePrefix& prefix, std::span<const std::uint8_t> aad, std::uint64_t first = 0)
      : key_(key), prefix_(prefix), aad_(aad), next_(first) {}

  // No chunk can follow the one just taken: the index limit is reached (for
  // an opener, a stream still not ended is then damaged).
  [[nodiscard]] bool full() const { return next_ > kMaxChunkIndex; }
  [[nodiscard]] bool ended() const { return ended_; }

 protected:
  // Counts a chunk taken; the one marked last ends the stream.
  void took(bool last) {
    ++next_;
    ended_ = last;
  }

  const Key32& key_;
  NoncePrefix prefix_;
  std::span<const std::uint8_t> aad_;
  std::uint64_t next_ = 0;
  bool ended_ = false;
};

// Seals a stream's chunks in order into the caller's buffers.
class ChunkSealer : public ChunkStream {
 public:
  using ChunkStream::ChunkStream;

  // Seals the next chunk, of at most kChunkSize bytes, into `stored`, which is
  // exactly plain.size() + kTagSize long; `last` ends the stream. False when
  // the buffers do not fit, the stream has ended or is full, or the cipher fails.
  [[nodiscard]] bool seal(std::span<const std::uint8_t> plain, bool last, std::span<std::uint8_t> stored);
};

// Opens a stream's chunks, in order or (for checks that share one stream's
// chunks among threads) each by its index.
class ChunkOpener : public ChunkStream {
 public:
  using ChunkStream::ChunkStream;

  // Opens the next stored chunk into `plain` (stored.size() - kTagSize long; it
  // may be the front of `stored` itself); `last` when the reader saw nothing
  // after it. False when it does not authenticate as the next chunk, or when
  // the stream has already ended or is full; the count moves on only on success.
  [[nodiscard]] bool open(std::span<const std::uint8_t> stored, bool last, std::span<std::uint8_t> plain);

  // Opens chunk `index` without moving the count: the caller knows from the
  // stream's length which chunk is the last.
  [[nodiscard]] bool open_at(std::uint64_t index, bool last, std::span<const std::uint8_t> stored,
                             std::span<std::uint8_t> plain) const;
};

// How the bytes after the header of a stream of known length divide into
// chunks: every chunk but the last is stored whole, and the last holds at least
// its tag. Nothing for a length no stream can have.
struct StoredChunk {
  std::uint64_t offset = 0;  // from the start of the stream, header included
  std::size_t length = 0;    // tag included
  bool last = kNotLastChunk;
};
struct StoredLayout {
  std::uint64_t chunks = 0;
  std::uint64_t last_stored = 0;  // bytes of the last chunk, tag included
  std::uint64_t plain_size = 0;

  // Where chunk `index` (below `chunks`) lies and whether it is the last.
  [[nodiscard]] StoredChunk chunk(std::uint64_t index) const {
    const bool last = index + 1 == chunks;
    return {kStreamHeaderSize + index * kStoredChunkSize,
            last ? static_cast<std::size_t>(last_stored) : kStoredChunkSize, last ? kLastChunk : kNotLastChunk};
  }
};
std::optional<StoredLayout> stored_layout(std::uint64_t bytes_after_header);

}  // namespace mv::format
