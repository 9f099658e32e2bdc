// One table of damaged and misused streams, made from one good stream this
// code wrote, that every reader of the format runs: the chunk reader (with and
// without its digest), the in-place reader, the read-back beside the writer,
// the health check, and the bare reading loop that only authenticates. Each must refuse every case, the readers with
// the same message.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "library/blob_stream.h"
#include "library/blob_verify.h"
#include "library/chunk_walk.h"
#include "library/layer.h"
#include "library/read_back.h"
#include "library/stored_chunks.h"
#include "support/stream_fixtures.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::key_of;
using test::kId;
using test::pattern;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kOtherId = "fedcba9876543210fedcba9876543210";
constexpr std::uint8_t kKeyFill = 1;

struct Damaged {
  std::string name;
  Bytes stored;
  std::string_view aad = kId;
  std::uint8_t key_fill = kKeyFill;
  // The read-back only ever hears of a file that holds at least the header its
  // writer wrote first.
  bool header_whole = true;
};

// Every case, from a good stream of three whole chunks and a short fourth.
std::vector<Damaged> damaged_streams(const fs::path& dir) {
  const auto good = dir / "good.vq";
  EXPECT_TRUE(write_protected_stream(pattern(3 * kChunkSize + 100), good, key_of(kKeyFill), kId));
  const Bytes stored = read_bytes(good);
  const std::size_t c0 = kStreamHeaderSize;  // start of chunk 0
  const std::size_t c1 = c0 + kStoredChunkSize;
  const std::size_t c2 = c1 + kStoredChunkSize;

  using Edit = std::function<void(Bytes&)>;
  auto cut = [](std::size_t n) { return Edit([n](Bytes& b) { b.resize(n); }); };
  auto flip = [](std::size_t at) { return Edit([at](Bytes& b) { b[at] ^= 0x01; }); };
  auto add = [](std::size_t n) { return Edit([n](Bytes& b) { b.resize(b.size() + n, 0x5A); }); };
  auto same = Edit([](Bytes&) {});
  struct Case {
    const char* name;
    Edit edit;
    std::string_view aad = kId;
    std::uint8_t key_fill = kKeyFill;
  };
  const Case cases[] = {
      {"cut after the first chunk", cut(c1)},
      {"cut after the third chunk", cut(c2 + kStoredChunkSize)},
      {"cut inside a chunk", cut(c1 + 1000)},
      {"last chunk shorter than a tag", cut(c2 + kStoredChunkSize + 9)},
      {"cut to the header", cut(kStreamHeaderSize)},
      {"short header", cut(5)},
      {"empty file", cut(0)},
      {"chunks swapped", Edit([&](Bytes& b) { std::swap_ranges(b.begin() + c0, b.begin() + c1, b.begin() + c1); })},
      {"chunk appended after the last",
       Edit([&](Bytes& b) { b.insert(b.end(), stored.begin() + c0, stored.begin() + c1); })},
      {"bytes after the last chunk", add(40)},
      {"a whole chunk after the last", add(kStoredChunkSize)},
      {"byte of the prefix changed", flip(6)},
      {"byte of the first chunk changed", flip(500)},
      {"byte of a ciphertext changed", flip(c1 + 12345)},
      {"byte of a tag changed", flip(c1 - 1)},
      {"byte of the last chunk changed", flip(stored.size() - 20)},
      {"wrong magic", Edit([](Bytes& b) { b[3] = '2'; })},
      {"another magic", Edit([](Bytes& b) { b[0] = 'X'; })},
      {"another id", same, kOtherId},
      {"thumbnail marker instead of the id", same, "0123456789abcdef0123456789abcdefTHUMB1"},
      {"another key", same, kId, 2},
  };
  std::vector<Damaged> out;
  for (const auto& c : cases) {
    Bytes bytes = stored;
    c.edit(bytes);
    const bool header_whole = bytes.size() >= kStreamHeaderSize;
    out.push_back({c.name, std::move(bytes), c.aad, c.key_fill, header_whole});
  }
  return out;
}

// Runs `check` on each case written to a file of its own.
template <typename Check>
void for_each_damaged(Check check) {
  TempDir dir;
  for (const auto& c : damaged_streams(dir.path())) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "damaged.vq";
    write_bytes(path, c.stored);
    check(c, path, key_of(c.key_fill));
  }
}

TEST(DamagedStreams, TheChunkReaderRefusesEach) {
  for_each_damaged([](const Damaged& c, const fs::path& path, const Key32& key) {
    // Authentication alone must refuse them: verification after hiding reads without a digest.
    for (const Digest wanted : {Digest::compute, Digest::skip}) {
      SecretBytes out;
      MemorySink sink(out);
      auto result = read_protected_stream(path, key, c.aad, sink, CachePolicy::keep, wanted);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), msg::blobCorrupt);
    }
  });
  TempDir dir;
  SecretBytes out;
  MemorySink sink(out);
  auto missing = read_protected_stream(dir / "missing.vq", key_of(kKeyFill), kId, sink);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), msg::blobMissing);
}

TEST(DamagedStreams, TheInPlaceReaderRefusesEachWithTheChunkReadersMessage) {
  for_each_damaged([](const Damaged& c, const fs::path& path, const Key32& key) {
    DiscardSink discard;
    const auto by_chunks = read_protected_stream(path, key, c.aad, discard);
    ASSERT_FALSE(by_chunks);
    SecretBytes out;
    const auto whole = read_protected_stream_whole(path, key, c.aad, out, [](std::span<const std::uint8_t>) {});
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), by_chunks.error());
  });
  TempDir dir;
  SecretBytes out;
  std::size_t arrivals = 0;
  const auto missing = read_protected_stream_whole(dir / "missing.vq", key_of(kKeyFill), kId, out,
                                                   [&](std::span<const std::uint8_t>) { ++arrivals; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), msg::blobMissing);
  EXPECT_EQ(arrivals, 0u);
}

// The check beside the writer, told the damaged file is the whole stream.
TEST(DamagedStreams, TheReadBackRefusesEach) {
  for_each_damaged([](const Damaged& c, const fs::path& path, const Key32& key) {
    if (!c.header_whole) return;
    const UniqueFd written(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(written.get(), 0);
    ReadBack check(key, c.aad);
    ASSERT_TRUE(check.begun(path, written.get()));
    const auto reached = check.reached(c.stored.size(), true);
    const auto read = reached ? check.finish() : Result<StreamRead>(std::unexpected(reached.error()));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), msg::blobCorrupt);
  });
}

TEST(DamagedStreams, TheHealthCheckFindsEach) {
  for_each_damaged([](const Damaged& c, const fs::path& path, const Key32& key) {
    std::vector<StreamToVerify> streams{{path, key, std::string(c.aad)}};
    Watch watch;
    ASSERT_TRUE(verify_streams(streams, watch));
    EXPECT_TRUE(streams[0].damaged);
    EXPECT_EQ(streams[0].stored_bytes, c.stored.size());
  });
}

// What a copy's check needs: the start read, then every chunk walked into a
// sink that keeps nothing.
TEST(DamagedStreams, TheAuthenticatingWalkRefusesEach) {
  for_each_damaged([](const Damaged& c, const fs::path& path, const Key32& key) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    const auto start = read_stream_start(fd.get(), c.stored.size());
    if (!start) return;  // refused before any chunk
    for (const Pace pace : {Pace::one_by_one, Pace::overlapped}) {
      ChunkFile file(fd.get());
      LayoutPlan plan(start->layout);
      ChunkOpener opener(key, start->prefix, as_bytes(c.aad));
      DiscardChunks discard(pace);
      const auto walked = walk_chunks(file, plan, opener, discard, {msg::io, msg::blobCorrupt}, pace);
      // Bytes after the last chunk are in no chunk: the length makes them part of one.
      ASSERT_FALSE(walked);
      EXPECT_EQ(walked.error(), msg::blobCorrupt);
    }
  });
}

}  // namespace
}  // namespace mv::library
