#pragma once
// Reading a protected stream where its length puts each piece: the header at
// the start, then each chunk at its offset, read into the caller's buffer and
// opened there in place. The in-place reader, the read-back and the health
// check all read through these two steps, so that a file cut short, a chunk
// that does not authenticate and a read that fails are told apart the same way
// everywhere; each caller says what a fault means to it.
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
