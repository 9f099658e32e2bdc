#include "library/stored_chunks.h"

#include "library/layer.h"
#include "platform/read_at.h"

namespace mv::library {
namespace {

// Reads exactly `stored` from `offset`: fewer bytes mean the file is shorter
// than the stream it should hold.
std::expected<void, ChunkFault> read_exactly(int fd, std::uint64_t offset, std::span<std::uint8_t> stored) {
  const auto got = read_at(fd, offset, stored);
  if (!got) return std::unexpected(ChunkFault::unreadable);
  if (*got != stored.size()) return std::unexpected(ChunkFault::damaged);
  return {};
}

// The chunk's stored bytes in the buffer, or nothing for a length no chunk has.
std::expected<std::span<std::uint8_t>, ChunkFault> stored_part(const StoredChunk& chunk,
                                                               std::span<std::uint8_t> buffer) {
  if (chunk.length < kTagSize || chunk.length > buffer.size()) return std::unexpected(ChunkFault::damaged);
  return buffer.first(chunk.length);
}

}  // namespace

std::expected<std::span<std::uint8_t>, ChunkFault> open_in_place(ChunkOpener& opener, std::span<std::uint8_t> stored,
                                                                 bool last) {
  if (stored.size() < kTagSize) return std::unexpected(ChunkFault::damaged);
  const auto plain = stored.first(stored.size() - kTagSize);
  if (!opener.open(stored, last, plain)) return std::unexpected(ChunkFault::damaged);
  return plain;
}

std::expected<NoncePrefix, ChunkFault> read_stream_header_at(int fd) {
  StreamHeader header{};
  if (auto read = read_exactly(fd, 0, header); !read) return std::unexpected(read.error());
  const auto prefix = parse_stream_header(header);
  if (!prefix) return std::unexpected(ChunkFault::damaged);
  return *prefix;
}

std::expected<std::span<std::uint8_t>, ChunkFault> open_stored_chunk(int fd, const StoredChunk& chunk,
                                                                     ChunkOpener& opener,
                                                                     std::span<std::uint8_t> buffer) {
  const auto stored = stored_part(chunk, buffer);
  if (!stored) return stored;
  if (auto read = read_exactly(fd, chunk.offset, *stored); !read) return std::unexpected(read.error());
  return open_in_place(opener, *stored, chunk.last);
}

std::expected<std::span<std::uint8_t>, ChunkFault> open_stored_chunk_at(int fd, std::uint64_t index,
                                                                        const StoredChunk& chunk,
                                                                        const ChunkOpener& opener,
                                                                        std::span<std::uint8_t> buffer) {
  const auto stored = stored_part(chunk, buffer);
  if (!stored) return stored;
  if (auto read = read_exactly(fd, chunk.offset, *stored); !read) return std::unexpected(read.error());
  const auto plain = stored->first(stored->size() - kTagSize);
  if (!opener.open_at(index, chunk.last, *stored, plain)) return std::unexpected(ChunkFault::damaged);
  return plain;
}

}  // namespace mv::library
