// The reading loop itself, at both paces: what reaches the sink and in which
// order, that a sink's failure stops the walk at once, and that a walk stopped
// part-way goes on where it stopped with the same opener.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "library/blob_stream.h"
#include "library/chunk_walk.h"
#include "library/layer.h"
#include "library/stored_chunks.h"
#include "platform/file_syscalls.h"
#include "support/stream_fixtures.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::key_of;
using test::kId;
using test::pattern;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kKeyFill = 3;

// Keeps what it is handed, and fails when handed chunk `fail_at`.
class KeepingSink final : public ChunkSink {
 public:
  explicit KeepingSink(std::uint64_t fail_at = UINT64_MAX) : fail_at_(fail_at) {}
  std::span<std::uint8_t> room_for(const StoredChunk&) override { return rooms_.next(); }
  Status take(const StoredChunk& chunk, std::span<std::uint8_t> plain) override {
    ++offered;
    if (chunks.size() == fail_at_) return fail(msg::cantSave);
    chunks.push_back(chunk);
    kept.insert(kept.end(), plain.begin(), plain.end());
    return {};
  }
  std::vector<StoredChunk> chunks;
  Bytes kept;
  std::size_t offered = 0;  // take() calls, the failed one included

 private:
  std::uint64_t fail_at_;
  ChunkRooms rooms_{Pace::overlapped};
};

// A stream written by this code, open for a walk.
struct Written {
  UniqueFd fd;
  StreamStart start;
};
Written open_written(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const auto start = read_stream_start(fd.get(), fs::file_size(path));
  EXPECT_TRUE(start);
  return {std::move(fd), start.value_or(StreamStart{})};
}
Written write_stream(const fs::path& path, const Bytes& plain) {
  EXPECT_TRUE(write_protected_stream(plain, path, key_of(kKeyFill), kId));
  return open_written(path);
}

constexpr FaultMessages kFaults{msg::io, msg::blobCorrupt};
constexpr Pace kPaces[] = {Pace::one_by_one, Pace::overlapped};

TEST(ChunkWalk, HandsEveryChunkOverInOrderAtEitherPace) {
  const std::size_t sizes[] = {0, 1, kChunkSize - 1, kChunkSize, kChunkSize + 1, 3 * kChunkSize + 100};
  TempDir dir;
  const Key32 key = key_of(kKeyFill);
  for (const std::size_t size : sizes) {
    const Bytes plain = pattern(size);
    const auto stream = write_stream(dir / "s.vq", plain);
    for (const Pace pace : kPaces) {
      SCOPED_TRACE(std::to_string(size) + (pace == Pace::overlapped ? " overlapped" : " one by one"));
      ChunkFile file(stream.fd.get());
      LayoutPlan plan(stream.start.layout);
      ChunkOpener opener(key, stream.start.prefix, as_bytes(kId));
      KeepingSink sink;
      ASSERT_TRUE(walk_chunks(file, plan, opener, sink, kFaults, pace));
      EXPECT_TRUE(sink.kept == plain);
      ASSERT_EQ(sink.chunks.size(), stream.start.layout.chunks);
      for (std::size_t i = 0; i < sink.chunks.size(); ++i) {
        EXPECT_EQ(sink.chunks[i].offset, kStreamHeaderSize + i * kStoredChunkSize);
        EXPECT_EQ(sink.chunks[i].last, i + 1 == sink.chunks.size());
      }
      EXPECT_TRUE(opener.ended());
    }
  }
}

TEST(ChunkWalk, StopsAtTheSinksFailureWithItsMessage) {
  TempDir dir;
  const Key32 key = key_of(kKeyFill);
  const auto stream = write_stream(dir / "s.vq", pattern(3 * kChunkSize + 100));
  for (const Pace pace : kPaces) {
    for (const std::uint64_t fail_at : {0, 1, 3}) {
      SCOPED_TRACE(std::to_string(fail_at) + (pace == Pace::overlapped ? " overlapped" : " one by one"));
      ChunkFile file(stream.fd.get());
      LayoutPlan plan(stream.start.layout);
      ChunkOpener opener(key, stream.start.prefix, as_bytes(kId));
      KeepingSink sink(fail_at);
      const auto walked = walk_chunks(file, plan, opener, sink, kFaults, pace);
      ASSERT_FALSE(walked);
      EXPECT_EQ(walked.error(), msg::cantSave);
      EXPECT_EQ(sink.chunks.size(), fail_at);
      EXPECT_EQ(sink.offered, fail_at + 1) << "nothing is offered after a failure";
    }
  }
}

// A damaged chunk is reported even when the sink would take it, and what the
// sink got before it is only the chunks before it.
TEST(ChunkWalk, ADamagedChunkEndsTheWalkWithTheCallersMessage) {
  TempDir dir;
  const Key32 key = key_of(kKeyFill);
  const auto path = dir / "s.vq";
  ASSERT_TRUE(write_protected_stream(pattern(3 * kChunkSize + 100), path, key, kId));
  Bytes stored = test::read_bytes(path);
  stored[kStreamHeaderSize + 2 * kStoredChunkSize + 99] ^= 0x40;  // in chunk 2
  test::write_bytes(path, stored);
  const auto stream = open_written(path);
  const FaultMessages theirs{msg::io, msg::validate};
  for (const Pace pace : kPaces) {
    ChunkFile file(stream.fd.get());
    LayoutPlan plan(stream.start.layout);
    ChunkOpener opener(key, stream.start.prefix, as_bytes(kId));
    KeepingSink sink;
    const auto walked = walk_chunks(file, plan, opener, sink, theirs, pace);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), msg::validate);
    EXPECT_EQ(sink.chunks.size(), 2u);
  }
}

// The read-back walks what is in the file so far, and later the rest; the
// health check walks one chunk with an opener that starts at it.
TEST(ChunkWalk, GoesOnWhereTheLastWalkStopped) {
  TempDir dir;
  const Key32 key = key_of(kKeyFill);
  const Bytes plain = pattern(3 * kChunkSize + 100);
  const auto stream = write_stream(dir / "s.vq", plain);
  const auto& layout = stream.start.layout;
  const auto aad = as_bytes(kId);

  ChunkFile file(stream.fd.get());
  ChunkOpener opener(key, stream.start.prefix, aad);
  KeepingSink sink;
  LayoutPlan front(layout, 0, 2);
  ASSERT_TRUE(walk_chunks(file, front, opener, sink, kFaults));
  EXPECT_FALSE(opener.ended());
  LayoutPlan rest(layout, 2);
  ASSERT_TRUE(walk_chunks(file, rest, opener, sink, kFaults));
  EXPECT_TRUE(opener.ended());
  EXPECT_TRUE(sink.kept == plain);

  struct Start {
    std::uint64_t opener_at;
    bool opens;
  };
  for (const Start s : {Start{2, true}, Start{0, false}, Start{3, false}}) {
    SCOPED_TRACE(s.opener_at);
    ChunkOpener alone(key, stream.start.prefix, aad, s.opener_at);
    LayoutPlan one(layout, 2, 3);
    DiscardChunks discard;
    EXPECT_EQ(walk_chunks(file, one, alone, discard, kFaults).has_value(), s.opens);
  }
}

}  // namespace
}  // namespace mv::library
