// Stream files written by tests/data/stream/make_goldens.py from the format's
// description, not by this code: both readers must open the good ones to the
// known plaintext and refuse each damaged or misused one with the same message.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "base/messages.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "support/stream_fixtures.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldens = MV_TEST_DATA_DIR "/stream";
using test::kId;

Key32 golden_key() {
  std::array<std::uint8_t, 32> bytes{};
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return Key32(bytes);
}

std::string golden_plaintext(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t n = 0; n < size; ++n) text[n] = static_cast<char>(n % 251);
  return text;
}

TEST(StreamGoldens, BothReadersAgreeWithFilesWrittenElsewhere) {
  Key32 other_key = golden_key();
  other_key.data()[31] ^= 1;
  struct Case {
    const char* file;
    const Key32& key;
    std::string_view id;
    std::optional<std::string> plaintext;  // nothing: refused as corrupt
  };
  const Key32 key = golden_key();
  const Case cases[] = {
      {"empty.vq", key, kId, std::string()},
      {"hello.vq", key, kId, std::string("hello")},
      {"two_chunks.vq", key, kId, golden_plaintext(kChunkSize + 5)},
      {"truncated.vq", key, kId, std::nullopt},
      {"swapped.vq", key, kId, std::nullopt},
      {"extended.vq", key, kId, std::nullopt},
      {"two_chunks.vq", other_key, kId, std::nullopt},
      {"hello.vq", other_key, kId, std::nullopt},
      {"two_chunks.vq", key, "0123456789abcdef0123456789abcdee", std::nullopt},
      {"hello.vq", key, "0123456789abcdef0123456789abcdef.thumb", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " with id " << c.id);
    const fs::path file = kGoldens / c.file;
    ASSERT_TRUE(fs::exists(file));

    SecretBytes chunked;
    MemorySink sink(chunked);
    auto read = read_protected_stream(file, c.key, c.id, sink, CachePolicy::keep, Digest::compute);
    SecretBytes whole;
    auto in_place = read_protected_stream_whole(file, c.key, c.id, whole, [](std::span<const std::uint8_t>) {});
    if (c.plaintext) {
      ASSERT_TRUE(read) << read.error();
      ASSERT_TRUE(in_place) << in_place.error();
      EXPECT_EQ(chunked.view(), *c.plaintext);
      EXPECT_EQ(whole.view(), *c.plaintext);
      EXPECT_EQ(read->size, c.plaintext->size());
    } else {
      ASSERT_FALSE(read);
      ASSERT_FALSE(in_place);
      EXPECT_EQ(read.error(), msg::blobCorrupt);
      EXPECT_EQ(in_place.error(), msg::blobCorrupt);
    }
  }
}

}  // namespace
}  // namespace mv::library
