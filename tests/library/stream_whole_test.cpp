// Whole streams in memory: reading one in place agrees with the chunk-by-chunk
// reader on every length (and on every kind of damage, in damaged_stream_test),
// and shows each chunk as soon as it is open; sealing one straight from memory agrees with the writer that
// reads its source chunk by chunk.
#include <gtest/gtest.h>

#include <vector>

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
