/*
 * Encrypts and decrypts a file as numbered chunks, each with its own authentication tag, and works
 * out chunk counts from a stored size. The stream header carries the nonce prefix, and chunk_nonce
 * joins it with the chunk's number and a last-chunk flag. A chunk that is moved, or a stream cut
 * at a chunk boundary, therefore meets a different nonce and fails to open.
 */
#include "format/stream.h"
#include "format/layer.h"

#include <algorithm>

namespace mv::format {

std::array<std::uint8_t, kNonceSize> chunk_nonce(const NoncePrefix& prefix, std::uint64_t index, bool last) {
  std::array<std::uint8_t, kNonceSize> nonce{};
  std::copy(prefix.begin(), prefix.end(), nonce.begin());
  // The number is stored high byte first: 258 gives 0, 0, 1, 2. Higher bits would be dropped, so
  // seal_one and open_one check the index first.
  nonce[7] = static_cast<std::uint8_t>(index >> 24);
  nonce[8] = static_cast<std::uint8_t>(index >> 16);
  nonce[9] = static_cast<std::uint8_t>(index >> 8);
  nonce[10] = static_cast<std::uint8_t>(index);
  nonce[11] = last ? 1 : 0;
  return nonce;
}

StreamHeader make_stream_header(const NoncePrefix& prefix) {
  StreamHeader header{};
  std::copy(kStreamMagic.begin(), kStreamMagic.end(), header.begin());
  std::copy(prefix.begin(), prefix.end(), header.begin() + kStreamMagic.size());
  return header;
}

std::optional<NoncePrefix> parse_stream_header(std::span<const std::uint8_t, kStreamHeaderSize> header) {
  if (!std::equal(kStreamMagic.begin(), kStreamMagic.end(), header.begin())) return std::nullopt;
  NoncePrefix prefix{};
  std::copy_n(header.begin() + kStreamMagic.size(), prefix.size(), prefix.begin());
  return prefix;
}

namespace {

bool seal_one(const Key32& key, const NoncePrefix& prefix, std::uint64_t index, bool last,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plain, std::span<std::uint8_t> stored) {
  if (index > kMaxChunkIndex || plain.size() > kChunkSize || stored.size() != plain.size() + kTagSize) return false;
  return aead_encrypt_into(key, chunk_nonce(prefix, index, last), aad, plain, stored);
}

bool open_one(const Key32& key, const NoncePrefix& prefix, std::uint64_t index, bool last,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> stored, std::span<std::uint8_t> plain) {
  // The tag-size test comes before the subtraction, which would otherwise wrap for a shorter
  // input.
  if (index > kMaxChunkIndex || stored.size() < kTagSize || stored.size() > kStoredChunkSize ||
      plain.size() != stored.size() - kTagSize)
    return false;
  return aead_decrypt_into(key, chunk_nonce(prefix, index, last), aad, stored, plain);
}

}  // namespace

bool ChunkSealer::seal(std::span<const std::uint8_t> plain, bool last, std::span<std::uint8_t> stored) {
  if (ended_ || !seal_one(key_, prefix_, next_, last, aad_, plain, stored)) return false;
  // Reached only after success, so a refused chunk is not counted.
  took(last);
  return true;
}

bool ChunkOpener::open(std::span<const std::uint8_t> stored, bool last, std::span<std::uint8_t> plain) {
  if (ended_ || !open_one(key_, prefix_, next_, last, aad_, stored, plain)) return false;
  took(last);
  return true;
}

bool ChunkOpener::open_at(std::uint64_t index, bool last, std::span<const std::uint8_t> stored,
                          std::span<std::uint8_t> plain) const {
  // Leaves the sequential position alone; the caller supplies the index and must set `last`
  // exactly as it was when sealing.
  return open_one(key_, prefix_, index, last, aad_, stored, plain);
}

std::optional<StoredLayout> stored_layout(std::uint64_t stored) {
  StoredLayout layout;
  // Rounds up: kStoredChunkSize + 20 bytes make 2 chunks with last_stored 20. Zero bytes make 0
  // chunks and are refused, since even an empty plaintext stores one tag.
  layout.chunks = (stored + kStoredChunkSize - 1) / kStoredChunkSize;
  if (layout.chunks == 0 || layout.chunks - 1 > kMaxChunkIndex) return std::nullopt;
  layout.last_stored = stored - (layout.chunks - 1) * kStoredChunkSize;
  if (layout.last_stored < kTagSize) return std::nullopt;
  layout.plain_size = stored - layout.chunks * kTagSize;
  return layout;
}

}  // namespace mv::format
