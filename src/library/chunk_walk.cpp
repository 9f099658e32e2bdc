#include "library/chunk_walk.h"

#include <expected>

#include "library/companion.h"
#include "library/layer.h"

namespace mv::library {
namespace {

using Opened = std::expected<std::span<std::uint8_t>, ChunkFault>;

// Reads the chunk into the room the sink gives it and opens it there.
Opened read_and_open(ChunkFile& file, const StoredChunk& chunk, ChunkOpener& opener, ChunkSink& sink) {
  const auto stored = MV_TRY(file.read(chunk, sink.room_for(chunk)));
  return open_in_place(opener, stored, chunk.last);
}

Status walk_one_by_one(ChunkFile& file, ChunkPlan& plan, ChunkOpener& opener, ChunkSink& sink,
                       const FaultMessages& faults) {
  while (const auto chunk = plan.next()) {
    const auto plain = read_and_open(file, *chunk, opener, sink);
    if (!plain) return fail(faults.of(plain.error()));
    MV_TRY(sink.take(*chunk, *plain));
    if (chunk->last) return {};
  }
  return {};
}

// Chunk k opens on the companion while this thread hands chunk k-1 to the sink
// and then reads chunk k+1 into the room k-1 had.
Status walk_overlapped(ChunkFile& file, ChunkPlan& plan, ChunkOpener& opener, ChunkSink& sink,
                       const FaultMessages& faults) {
  auto current = plan.next();
  if (!current) return {};
  auto stored = file.read(*current, sink.room_for(*current));
  if (!stored) return fail(faults.of(stored.error()));

  struct Opening {
    std::span<std::uint8_t> stored;
    bool last = kNotLastChunk;
    Opened plain;
  } opening;
  auto open_current = [&] { opening.plain = open_in_place(opener, opening.stored, opening.last); };
  Companion companion;  // after the job and all it touches, which it must not outlive

  std::optional<StoredChunk> behind;
  std::span<std::uint8_t> behind_plain;
  for (;;) {
    opening.stored = *stored;
    opening.last = current->last;
    companion.submit(open_current);
    const Status taken = behind ? sink.take(*behind, behind_plain) : Status{};
    std::optional<StoredChunk> next;
    if (taken && !current->last) next = plan.next();
    if (next) stored = file.read(*next, sink.room_for(*next));
    companion.wait();

    MV_TRY(taken);
    if (!opening.plain) return fail(faults.of(opening.plain.error()));
    if (!next) return sink.take(*current, *opening.plain);
    if (!stored) return fail(faults.of(stored.error()));
    behind = current;
    behind_plain = *opening.plain;
    current = next;
  }
}

}  // namespace

Status walk_chunks(ChunkFile& file, ChunkPlan& plan, ChunkOpener& opener, ChunkSink& sink, const FaultMessages& faults,
                   Pace pace) {
  return pace == Pace::overlapped ? walk_overlapped(file, plan, opener, sink, faults)
                                  : walk_one_by_one(file, plan, opener, sink, faults);
}

}  // namespace mv::library
