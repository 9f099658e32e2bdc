// The stream format on its own: the header, chunks sealed and opened on the
// caller's buffers, and how a stored length divides into chunks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "format/layer.h"
#include "format/stream.h"

namespace mv::format {
namespace {

std::vector<std::uint8_t> golden(const char* name) {
  std::ifstream in(std::string(MV_TEST_DATA_DIR "/stream/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Key32 golden_key() {
  std::array<std::uint8_t, 32> bytes{};
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return Key32(bytes);
}

TEST(StreamFormat, OneChunkOfAFileWrittenElsewhereOpensInPlaceAndSealsBackTheSame) {
  const auto file = golden("hello.vq");
  ASSERT_EQ(file.size(), kStreamHeaderSize + 5 + kTagSize);
  const auto prefix = parse_stream_header(std::span(file).first<kStreamHeaderSize>());
  ASSERT_TRUE(prefix);
  EXPECT_EQ(make_stream_header(*prefix), (StreamHeader{'V', 'Q', 'F', '1', 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
  const auto aad = as_bytes("0123456789abcdef0123456789abcdef");

  const Key32 key = golden_key();
  std::vector<std::uint8_t> chunk(file.begin() + kStreamHeaderSize, file.end());
  // The same bytes do not open as another index or without the last flag; a
  // refused chunk leaves the opener where it was.
  ChunkOpener opener(key, *prefix, aad);
  auto scratch = chunk;
  EXPECT_FALSE(opener.open_at(1, kLastChunk, scratch, std::span(scratch).first(5)));
  scratch = chunk;
  EXPECT_FALSE(opener.open(scratch, kNotLastChunk, std::span(scratch).first(5)));
  scratch = chunk;
  ASSERT_TRUE(opener.open_at(0, kLastChunk, scratch, std::span(scratch).first(5)));
  EXPECT_FALSE(opener.ended());
  ASSERT_TRUE(opener.open(chunk, kLastChunk, std::span(chunk).first(5)));
  EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 5), "hello");
  EXPECT_TRUE(opener.ended());

  std::vector<std::uint8_t> sealed(5 + kTagSize);
  ChunkSealer sealer(key, *prefix, aad);
  ASSERT_TRUE(sealer.seal(std::span(chunk).first(5), kLastChunk, sealed));
  EXPECT_TRUE(std::equal(sealed.begin(), sealed.end(), file.begin() + kStreamHeaderSize));

  auto bad_magic = file;
  bad_magic[0] = 'W';
  EXPECT_FALSE(parse_stream_header(std::span(bad_magic).first<kStreamHeaderSize>()));
}

// Both ends count the chunks: a second chunk is sealed under the next index,
// and nothing is sealed or opened after the one marked last.
TEST(StreamFormat, SealerAndOpenerKeepTheChunksInOrderAndStopAtTheLast) {
  const auto file = golden("two_chunks.vq");
  ASSERT_EQ(file.size(), kStreamHeaderSize + kStoredChunkSize + 5 + kTagSize);
  const auto prefix = parse_stream_header(std::span(file).first<kStreamHeaderSize>());
  ASSERT_TRUE(prefix);
  const auto aad = as_bytes("0123456789abcdef0123456789abcdef");
  const Key32 key = golden_key();
  const auto first = std::span(file).subspan(kStreamHeaderSize, kStoredChunkSize);
  const auto second = std::span(file).subspan(kStreamHeaderSize + kStoredChunkSize);

  std::vector<std::uint8_t> plain(kChunkSize);
  ChunkOpener opener(key, *prefix, aad);
  EXPECT_FALSE(opener.open(second, kLastChunk, std::span(plain).first(5)));  // not chunk 0
  ASSERT_TRUE(opener.open(first, kNotLastChunk, plain));
  std::vector<std::uint8_t> tail(5);
  ASSERT_TRUE(opener.open(second, kLastChunk, tail));
  EXPECT_FALSE(opener.open(second, kLastChunk, tail));  // nothing after the last
  EXPECT_FALSE(opener.full());

  ChunkSealer sealer(key, *prefix, aad);
  std::vector<std::uint8_t> sealed(kStoredChunkSize);
  ASSERT_TRUE(sealer.seal(plain, kNotLastChunk, sealed));
  EXPECT_TRUE(std::equal(sealed.begin(), sealed.end(), first.begin()));
  sealed.resize(5 + kTagSize);
  ASSERT_TRUE(sealer.seal(tail, kLastChunk, sealed));
  EXPECT_TRUE(std::equal(sealed.begin(), sealed.end(), second.begin()));
  EXPECT_TRUE(sealer.ended());
  EXPECT_FALSE(sealer.seal(tail, kLastChunk, sealed));
}

// A stream that ended stays ended: the next chunk of a longer stream under the
// same key and prefix, which authenticates as itself, is not accepted after it.
TEST(StreamFormat, AnOpenerTakesNothingAfterTheLastChunk) {
  const Key32 key = golden_key();
  const NoncePrefix prefix{1, 2, 3, 4, 5, 6, 7};
  const auto aad = as_bytes("id");
  const std::vector<std::uint8_t> plain(3, 0x5A);
  std::vector<std::uint8_t> short_end(3 + kTagSize), long_first(3 + kTagSize), long_second(3 + kTagSize);
  ChunkSealer short_stream(key, prefix, aad);
  ASSERT_TRUE(short_stream.seal(plain, kLastChunk, short_end));
  ChunkSealer long_stream(key, prefix, aad);
  ASSERT_TRUE(long_stream.seal(plain, kNotLastChunk, long_first));
  ASSERT_TRUE(long_stream.seal(plain, kLastChunk, long_second));

  std::vector<std::uint8_t> out(3);
  ChunkOpener opener(key, prefix, aad);
  ASSERT_TRUE(opener.open(short_end, kLastChunk, out));
  EXPECT_FALSE(opener.open(long_second, kLastChunk, out));
  EXPECT_TRUE(opener.open_at(1, kLastChunk, long_second, out));  // it is chunk 1 of the longer stream
}

TEST(StreamFormat, StoredLengthsDivideIntoChunks) {
  struct Case {
    std::uint64_t stored;
    std::optional<StoredLayout> layout;
  };
  const Case cases[] = {
      {0, std::nullopt},
      {kTagSize - 1, std::nullopt},
      {kTagSize, StoredLayout{1, kTagSize, 0}},
      {kStoredChunkSize, StoredLayout{1, kStoredChunkSize, kChunkSize}},
      {kStoredChunkSize + kTagSize - 1, std::nullopt},  // a second chunk too short for its tag
      {kStoredChunkSize + kTagSize + 5, StoredLayout{2, kTagSize + 5, kChunkSize + 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto layout = stored_layout(c.stored);
    ASSERT_EQ(layout.has_value(), c.layout.has_value());
    if (!layout) continue;
    EXPECT_EQ(layout->chunks, c.layout->chunks);
    EXPECT_EQ(layout->last_stored, c.layout->last_stored);
    EXPECT_EQ(layout->plain_size, c.layout->plain_size);
  }
}

}  // namespace
}  // namespace mv::format
