// Whole streams in memory: reading one in place agrees with the chunk-by-chunk
// reader on every length and every kind of damage, and shows each chunk as soon
// as it is open; sealing one straight from memory agrees with the writer that
// reads its source chunk by chunk.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/messages.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "support/stream_fixtures.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::key_of;
using test::kId;
using test::pattern;
using test::read_bytes;
using test::write_bytes;

struct Arrivals {
  std::vector<std::size_t> sizes;
  std::vector<const std::uint8_t*> places;
};

Status read_whole(const fs::path& stream, const Key32& key, SecretBytes& out, Arrivals& seen,
                  std::string_view aad = kId) {
  return read_protected_stream_whole(stream, key, aad, out, [&](std::span<const std::uint8_t> so_far) {
    seen.sizes.push_back(so_far.size());
    seen.places.push_back(so_far.data());
  });
}

TEST(WholeStream, ReadsEveryLengthInPlaceChunkByChunk) {
  test::TempDir dir;
  const Key32 key = key_of(3);
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize, kChunkSize + 1, 2 * kChunkSize + 17}) {
    SCOPED_TRACE(length);
    const Bytes plain = pattern(length);
    ASSERT_TRUE(write_protected_stream(plain, dir / "s.vq", key, kId));
    SecretBytes out(5);  // what it held before is replaced
    Arrivals seen;
    ASSERT_TRUE(read_whole(dir / "s.vq", key, out, seen));
    ASSERT_EQ(out.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.data()));

    const std::size_t chunks = length == 0 ? 1 : (length + kChunkSize - 1) / kChunkSize;
    ASSERT_EQ(seen.sizes.size(), chunks);
    for (std::size_t i = 0; i < chunks; ++i) {
      EXPECT_EQ(seen.sizes[i], std::min(length, (i + 1) * kChunkSize));
      if (length != 0) {
        EXPECT_EQ(seen.places[i], out.data()) << "the storage moved after chunk " << i;
      }
    }
  }
}

TEST(WholeStream, RefusesWhatTheChunkReaderRefusesWithTheSameMessage) {
  test::TempDir dir;
  const Key32 key = key_of(1);
  const auto good = dir / "good.vq";
  ASSERT_TRUE(write_protected_stream(pattern(2 * kChunkSize + 100), good, key, kId));
  const Bytes stored = read_bytes(good);
  const std::size_t c1 = kStreamHeaderSize + kStoredChunkSize;  // start of chunk 1

  using Edit = std::function<Bytes(Bytes)>;
  auto cut = [](std::size_t n) {
    return Edit([n](Bytes b) {
      b.resize(n);
      return b;
    });
  };
  auto flip = [](std::size_t at) {
    return Edit([at](Bytes b) {
      b[at] ^= 0x01;
      return b;
    });
  };
  auto add = [](std::size_t n) {
    return Edit([n](Bytes b) {
      b.resize(b.size() + n, 0x5A);
      return b;
    });
  };
  struct Case {
    const char* name;
    Edit edit;
    std::string_view aad = kId;
  };
  const Case cases[] = {
      {"cut after the first chunk", cut(c1)},
      {"cut inside a chunk", cut(c1 + 1000)},
      {"last chunk shorter than a tag", cut(c1 + kStoredChunkSize + 9)},
      {"cut to the header", cut(kStreamHeaderSize)},
      {"short header", cut(5)},
      {"empty file", cut(0)},
      {"bytes after the last chunk", add(40)},
      {"a whole chunk after the last", add(kStoredChunkSize)},
      {"byte of the prefix changed", flip(6)},
      {"byte of the first chunk changed", flip(500)},
      {"byte of the last chunk changed", flip(stored.size() - 20)},
      {"wrong magic", Edit([](Bytes b) {
         b[0] = 'X';
         return b;
       })},
      {"another id", Edit([](Bytes b) { return b; }), "fedcba9876543210fedcba9876543210"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "damaged.vq";
    write_bytes(path, c.edit(stored));
    DiscardSink discard;
    const auto by_chunks = read_protected_stream(path, key, c.aad, discard);
    ASSERT_FALSE(by_chunks);
    SecretBytes out;
    Arrivals seen;
    const auto whole = read_whole(path, key, out, seen, c.aad);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), by_chunks.error());
  }

  SecretBytes out;
  Arrivals seen;
  const auto missing = read_whole(dir / "missing.vq", key, out, seen);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), msg::blobMissing);
  EXPECT_TRUE(seen.sizes.empty());
}

TEST(WholeStream, SealingFromMemoryMatchesSealingFromASource) {
  test::TempDir dir;
  const Key32 key = key_of(5);
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize, kChunkSize + 1, 2 * kChunkSize + 17}) {
    SCOPED_TRACE(length);
    const Bytes plain = pattern(length);
    const auto from_memory = write_protected_stream(plain, dir / "m.vq", key, kId);
    MemorySource source(plain);
    const auto from_source = write_protected_stream(source, dir / "s.vq", key, kId);
    ASSERT_TRUE(from_memory && from_source);
    EXPECT_EQ(from_memory->size, length);
    EXPECT_EQ(from_memory->digest, from_source->digest);
    EXPECT_EQ(fs::file_size(dir / "m.vq"), fs::file_size(dir / "s.vq"));
    SecretBytes back;
    MemorySink sink(back);
    const auto read = read_protected_stream(dir / "m.vq", key, kId, sink);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(back.size(), length);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.data()));
  }
}

}  // namespace
}  // namespace mv::library
