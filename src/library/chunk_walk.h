#pragma once
// The one loop that reads a protected stream: each chunk where the plan says
// it lies, read from the file into the room the sink gives it, opened there in
// place, and handed to the sink in stream order. Restoring, opening, the
// read-back beside the writer and the health check all read through it, and so
// does any check that only authenticates a copy (DiscardChunks); what differs
// between them is only the plan, the sink, the pace and what a fault means.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secure.h"
#include "format/stream.h"
#include "library/layer.h"
#include "library/stored_chunks.h"
#include "library/stream_io.h"

namespace mv::library {

// Where a stream's chunks lie, in order. A stream of known length knows them
// all at once; the read-back learns them as its writer puts them in the file.
class ChunkPlan {
 public:
  virtual ~ChunkPlan() = default;
  // The next chunk, or nothing when there is none (or none yet: the walk then
  // stops, and a later walk with the same opener goes on from there). Not
  // asked again after the chunk marked last.
  virtual std::optional<StoredChunk> next() = 0;
};

// Chunks [first, end) of a stream whose length gave `layout`.
class LayoutPlan final : public ChunkPlan {
 public:
  explicit LayoutPlan(const StoredLayout& layout, std::uint64_t first = 0,
                      std::uint64_t end = std::numeric_limits<std::uint64_t>::max()) noexcept
      : layout_(layout), next_(first), end_(end < layout.chunks ? end : layout.chunks) {}
  std::optional<StoredChunk> next() override {
    if (next_ >= end_) return std::nullopt;
    return layout_.chunk(next_++);
  }

 private:
  StoredLayout layout_;
  std::uint64_t next_;
  std::uint64_t end_;
};

// One chunk after the other; or the opening of each on a second thread while
// this one hands over the chunk before it and reads the next (for sinks whose
// work weighs as much as the cipher's, such as a file being written).
enum class Pace { one_by_one, overlapped };

// Where the chunks go. The walk asks for a chunk's room just before reading
// it, and hands over its plaintext (the front of that room) once it opened.
// An overlapped walk holds two rooms at once: the chunk being opened, and the
// one before it, which is handed over and then refilled with the next chunk.
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  // At least chunk.length bytes, where the chunk is read and opened.
  virtual std::span<std::uint8_t> room_for(const StoredChunk& chunk) = 0;
  // A failure stops the walk, which returns it.
  virtual Status take(const StoredChunk& chunk, std::span<std::uint8_t> plain) = 0;
};

// One chunk's stored size of room for a walk one chunk at a time; for an
// overlapped one, two that take turns: one chunk is opened in one while the
// chunk before it, in the other, is handed over and then replaced by the next.
// Each held plaintext and is wiped when released.
class ChunkRooms {
 public:
  explicit ChunkRooms(Pace pace) : rooms_(pace == Pace::overlapped ? 2 : 1) {
    for (auto& room : rooms_) room.resize(kStoredChunkSize);
  }
  std::span<std::uint8_t> next() {
    turn_ = (turn_ + 1) % rooms_.size();
    return rooms_[turn_].span();
  }

 private:
  std::vector<SecretBytes> rooms_;
  std::size_t turn_ = 0;
};

// Keeps nothing: for checks that only need every chunk to authenticate.
class DiscardChunks final : public ChunkSink {
 public:
  explicit DiscardChunks(Pace pace = Pace::one_by_one) : rooms_(pace) {}
  std::span<std::uint8_t> room_for(const StoredChunk&) override { return rooms_.next(); }
  Status take(const StoredChunk&, std::span<std::uint8_t>) override { return {}; }

 private:
  ChunkRooms rooms_;
};

// What each fault means to the caller.
struct FaultMessages {
  std::string_view unreadable;
  std::string_view damaged;
  [[nodiscard]] std::string_view of(ChunkFault fault) const {
    return fault == ChunkFault::unreadable ? unreadable : damaged;
  }
};

// Walks the plan over the stream open at `file` with the opener, which counts
// the chunks (and, over several walks, goes on where the last one stopped).
// Faults are the sink's failure first, then the chunk's, in stream order.
Status walk_chunks(ChunkFile& file, ChunkPlan& plan, ChunkOpener& opener, ChunkSink& sink, const FaultMessages& faults,
                   Pace pace = Pace::one_by_one);

}  // namespace mv::library
