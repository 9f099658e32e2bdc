/*
 * Reads a protected stream by offset from an open descriptor and decrypts each chunk where it
 * lies. read_stream_start yields the nonce prefix and the chunk layout, ChunkFile::read fetches
 * one laid-out chunk, and open_in_place turns it into plaintext. The buffer stays the caller's:
 * the spans returned point into it, so the next read into the same room overwrites them.
 */
#include "library/stored_chunks.h"

#include "library/layer.h"
#include "platform/file_syscalls.h"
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

}  // namespace

std::expected<std::span<std::uint8_t>, ChunkFault> ChunkFile::read(const StoredChunk& chunk,
                                                                   std::span<std::uint8_t> room) {
  // Checked before room.first(), whose count must not exceed the span. A chunk of exactly kTagSize
  // passes and leaves an empty plaintext.
  if (chunk.length < kTagSize || chunk.length > room.size()) return std::unexpected(ChunkFault::damaged);
  const auto stored = room.first(chunk.length);
  MV_TRY(read_exactly(fd_, chunk.offset, stored));
  const std::uint64_t end = chunk.offset + chunk.length;
  // Compared as a sum because end can lie below dropped_ when an earlier chunk is read again, and
  // the unsigned difference would then wrap. From dropped_ = 0, the first chunk ending at or past
  // 8 MiB drops everything from the file's start, header included.
  if (cache_ == CachePolicy::drop_behind && end >= dropped_ + kCacheStep) {
    drop_cached(fd_, dropped_, end - dropped_);
    dropped_ = end;
  }
  return stored;
}

std::expected<std::span<std::uint8_t>, ChunkFault> open_in_place(ChunkOpener& opener, std::span<std::uint8_t> stored,
                                                                 bool last) {
  if (stored.size() < kTagSize) return std::unexpected(ChunkFault::damaged);
  const auto plain = stored.first(stored.size() - kTagSize);
  if (!opener.open(stored, last, plain)) return std::unexpected(ChunkFault::damaged);
  return plain;
}

std::expected<NoncePrefix, ChunkFault> read_stream_header_at(int fd) {
  StreamHeader header{};
  MV_TRY(read_exactly(fd, 0, header));
  const auto prefix = parse_stream_header(header);
  if (!prefix) return std::unexpected(ChunkFault::damaged);
  return *prefix;
}

std::expected<StreamStart, ChunkFault> read_stream_start(int fd, std::uint64_t length) {
  StreamStart start;
  start.prefix = MV_TRY(read_stream_header_at(fd));
  // A length shorter than the header wraps to one no layout has.
  const auto layout = stored_layout(length - kStreamHeaderSize);
  if (!layout) return std::unexpected(ChunkFault::damaged);
  start.layout = *layout;
  return start;
}

}  // namespace mv::library
