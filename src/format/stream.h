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
// Only the format lives here: the header's bytes and one chunk sealed or opened
// on the caller's buffers. Files, threads and the system's cache are the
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

// Seals one chunk of at most kChunkSize bytes into `stored`, which is exactly
// plain.size() + kTagSize long.
[[nodiscard]] bool seal_chunk(const Key32& key, const NoncePrefix& prefix, std::uint64_t index, bool last,
                              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plain,
                              std::span<std::uint8_t> stored);

// Opens one stored chunk into `plain` (stored.size() - kTagSize long; it may be
// the front of `stored` itself). False when it does not authenticate.
[[nodiscard]] bool open_chunk(const Key32& key, const NoncePrefix& prefix, std::uint64_t index, bool last,
                              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> stored,
                              std::span<std::uint8_t> plain);

// How the bytes after the header of a stream of known length divide into
// chunks: every chunk but the last is stored whole, and the last holds at least
// its tag. Nothing for a length no stream can have.
struct StoredLayout {
  std::uint64_t chunks = 0;
  std::uint64_t last_stored = 0;  // bytes of the last chunk, tag included
  std::uint64_t plain_size = 0;
};
std::optional<StoredLayout> stored_layout(std::uint64_t bytes_after_header);

}  // namespace mv::format
