// Stream files written by tests/data/stream/make_goldens.py from the format's
// description, not by this code: one table of good and damaged streams that
// every reader of the format runs. Each must open the good ones to the known
// plaintext and refuse each damaged or misused one.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <numeric>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "library/blob_stream.h"
#include "library/blob_verify.h"
#include "library/layer.h"
#include "library/read_back.h"
#include "support/stream_fixtures.h"
#include "support/temp_dir.h"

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

Key32 other_key() {
  Key32 key = golden_key();
  key.data()[31] ^= 1;
  return key;
}

std::string golden_plaintext(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t n = 0; n < size; ++n) text[n] = static_cast<char>(n % 251);
  return text;
}

Sha256 sha256_of(std::string_view bytes) {
  Sha256 out{};
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr);
  return out;
}

struct GoldenCase {
  const char* file;
  bool right_key;
  std::string_view id;
  std::optional<std::string> plaintext;  // nothing: refused as corrupt
};

// What every reader runs.
const std::vector<GoldenCase>& golden_cases() {
  static const std::vector<GoldenCase> cases = {
      {"empty.vq", true, kId, std::string()},
      {"hello.vq", true, kId, std::string("hello")},
      {"two_chunks.vq", true, kId, golden_plaintext(kChunkSize + 5)},
      {"truncated.vq", true, kId, std::nullopt},    // cut where a chunk ends
      {"extended.vq", true, kId, std::nullopt},     // a chunk appended after the last
      {"swapped.vq", true, kId, std::nullopt},      // chunks in the wrong order
      {"flipped.vq", true, kId, std::nullopt},      // one bit of a ciphertext
      {"header_only.vq", true, kId, std::nullopt},  // no chunk at all
      {"lone_last.vq", true, kId, std::nullopt},    // the last chunk without the one before
      {"two_chunks.vq", false, kId, std::nullopt},
      {"hello.vq", false, kId, std::nullopt},
      {"two_chunks.vq", true, "0123456789abcdef0123456789abcdee", std::nullopt},
      {"hello.vq", true, "0123456789abcdef0123456789abcdef.thumb", std::nullopt},
  };
  return cases;
}

// Runs `check` on every case, with the case's file and key.
template <typename Check>
void for_each_golden(Check check) {
  const Key32 right = golden_key();
  const Key32 wrong = other_key();
  for (const auto& c : golden_cases()) {
    SCOPED_TRACE(testing::Message() << c.file << (c.right_key ? "" : " with another key") << " with id " << c.id);
    const fs::path file = kGoldens / c.file;
    ASSERT_TRUE(fs::exists(file));
    check(c, file, c.right_key ? right : wrong);
  }
}

TEST(StreamGoldens, TheChunkReaderAgreesWithFilesWrittenElsewhere) {
  for_each_golden([](const GoldenCase& c, const fs::path& file, const Key32& key) {
    SecretBytes chunked;
    MemorySink sink(chunked);
    auto read = read_protected_stream(file, key, c.id, sink, CachePolicy::keep, Digest::compute);
    if (c.plaintext) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(chunked.view(), *c.plaintext);
      EXPECT_EQ(read->size, c.plaintext->size());
      EXPECT_EQ(read->digest, sha256_of(*c.plaintext));
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), msg::blobCorrupt);
    }
  });
}

TEST(StreamGoldens, TheInPlaceReaderAgreesWithFilesWrittenElsewhere) {
  for_each_golden([](const GoldenCase& c, const fs::path& file, const Key32& key) {
    SecretBytes whole;
    auto in_place = read_protected_stream_whole(file, key, c.id, whole, [](std::span<const std::uint8_t>) {});
    if (c.plaintext) {
      ASSERT_TRUE(in_place) << in_place.error();
      EXPECT_EQ(whole.view(), *c.plaintext);
    } else {
      ASSERT_FALSE(in_place);
      EXPECT_EQ(in_place.error(), msg::blobCorrupt);
    }
  });
}

// The check beside the writer, fed a copy of the file as if it had just been
// written whole.
TEST(StreamGoldens, TheReadBackAgreesWithFilesWrittenElsewhere) {
  test::TempDir dir;
  for_each_golden([&](const GoldenCase& c, const fs::path& file, const Key32& key) {
    const fs::path copy = dir.path() / "copy.vq";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const UniqueFd written(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(written.get(), 0);
    ReadBack check(key, c.id);
    ASSERT_TRUE(check.begun(copy, written.get()));
    const auto reached = check.reached(fs::file_size(copy), true);
    const auto read = reached ? check.finish() : Result<StreamRead>(std::unexpected(reached.error()));
    if (c.plaintext) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->size, c.plaintext->size());
      EXPECT_EQ(read->digest, sha256_of(*c.plaintext));
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), msg::blobCorrupt);
    }
  });
}

TEST(StreamGoldens, TheHealthCheckAgreesWithFilesWrittenElsewhere) {
  for_each_golden([](const GoldenCase& c, const fs::path& file, const Key32& key) {
    std::vector<StreamToVerify> streams{{file, key, std::string(c.id)}};
    Watch watch;
    ASSERT_TRUE(verify_streams(streams, watch));
    EXPECT_EQ(streams[0].damaged, !c.plaintext.has_value());
    EXPECT_EQ(streams[0].stored_bytes, fs::file_size(file));
    if (c.plaintext) {
      EXPECT_EQ(streams[0].plain_size, c.plaintext->size());
    }
  });
}

}  // namespace
}  // namespace mv::library
