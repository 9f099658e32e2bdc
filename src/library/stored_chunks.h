#pragma once
// The steps of reading a protected stream's pieces from its file: the header
// and the layout its length gives, and each chunk read into the caller's buffer
// and opened there in place. The reading loop (library/chunk_walk.h) goes
// through these steps, so that a file cut short, a chunk that does not
// authenticate and a read that fails are told apart the same way for every
// reader; each reader says what a fault means to it.
#include <cstdint>
#include <expected>
#include <span>

#include "format/stream.h"
#include "library/layer.h"
#include "library/stream_io.h"

namespace mv::library {

enum class ChunkFault {
  unreadable,  // the system could not read the file
  damaged,     // the file holds other bytes than a stream of this length would
};

// The file a stream is read from, a chunk at a time at the offsets its layout
// gives. With CachePolicy::drop_behind, what was read leaves the system's cache
// every few MiB, as FdSource does for a file read from start to end.
class ChunkFile {
 public:
  explicit ChunkFile(int fd, CachePolicy cache = CachePolicy::keep) noexcept : fd_(fd), cache_(cache) {}
  [[nodiscard]] int fd() const noexcept { return fd_; }

  // Reads `chunk` into the front of `room`: damaged when no chunk has its
  // length, when the room cannot hold it, or when the file ends before it does.
  std::expected<std::span<std::uint8_t>, ChunkFault> read(const StoredChunk& chunk, std::span<std::uint8_t> room);

 private:
  int fd_;
  CachePolicy cache_;
  std::uint64_t dropped_ = 0;
};

// Opens `stored`, the opener's next chunk as read, in place; `last` when
// nothing follows it. The plaintext, the front of `stored`.
std::expected<std::span<std::uint8_t>, ChunkFault> open_in_place(ChunkOpener& opener, std::span<std::uint8_t> stored,
                                                                 bool last);

// The nonce prefix from the header at the start of the file open at `fd`.
std::expected<NoncePrefix, ChunkFault> read_stream_header_at(int fd);

// What a stream file `length` bytes long starts with, and how its chunks lie.
struct StreamStart {
  NoncePrefix prefix{};
  StoredLayout layout;
};
std::expected<StreamStart, ChunkFault> read_stream_start(int fd, std::uint64_t length);

}  // namespace mv::library
