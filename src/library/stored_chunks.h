#pragma once
// Reading a protected stream's pieces: each chunk is opened where it was read,
// in the caller's buffer. The sequential reader, which learns where the stream
// ends by reading ahead, opens what it read; the in-place reader, the read-back
// and the health check read the header at the start and each chunk at the
// offset the stream's length gives it. All go through these steps, so that a
// file cut short, a chunk that does not authenticate and a read that fails are
// told apart the same way everywhere; each caller says what a fault means to it.
#include <cstdint>
#include <expected>
#include <span>

#include "format/stream.h"
#include "library/layer.h"

namespace mv::library {

enum class ChunkFault {
  unreadable,  // the system could not read the file
  damaged,     // the file holds other bytes than a stream of this length would
};

// Opens `stored`, the opener's next chunk as read, in place; `last` when
// nothing follows it. The plaintext, the front of `stored`.
std::expected<std::span<std::uint8_t>, ChunkFault> open_in_place(ChunkOpener& opener, std::span<std::uint8_t> stored,
                                                                 bool last);

// The nonce prefix from the header at the start of the file open at `fd`.
std::expected<NoncePrefix, ChunkFault> read_stream_header_at(int fd);

// Reads `chunk` from `fd` into the front of `buffer` (at least chunk.length
// long) and opens it there as the opener's next chunk; the plaintext, the front
// of the same buffer.
std::expected<std::span<std::uint8_t>, ChunkFault> open_stored_chunk(int fd, const StoredChunk& chunk,
                                                                     ChunkOpener& opener,
                                                                     std::span<std::uint8_t> buffer);

// The same for chunk `index`, opened by its index: for chunks shared among
// threads, where the opener's count cannot follow them.
std::expected<std::span<std::uint8_t>, ChunkFault> open_stored_chunk_at(int fd, std::uint64_t index,
                                                                        const StoredChunk& chunk,
                                                                        const ChunkOpener& opener,
                                                                        std::span<std::uint8_t> buffer);

}  // namespace mv::library
