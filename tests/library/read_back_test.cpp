#include "library/read_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <vector>

#include "base/messages.h"
#include "library/layer.h"
#include "support/stream_fixtures.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;
using test::key_of;
using test::kId;
using test::pattern;

Sha256 sha256_of(std::span<const std::uint8_t> bytes) {
  Sha256 out{};
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr);
  return out;
}

// Stands between the writer and the check, and does something to the file
// once the writer has put at least `at` bytes in it, before the check hears
// of them: what another program, or a failing disk, could do in between.
class Tampering final : public StreamFollower {
 public:
  using Act = std::function<void(int fd, std::uint64_t in_file)>;
  Tampering(ReadBack& check, std::uint64_t at, Act act) : check_(check), at_(at), act_(std::move(act)) {}
  ~Tampering() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Status begun(const fs::path& file, int fd) override {
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    return check_.begun(file, fd);
  }
  Status reached(std::uint64_t bytes, bool complete) override {
    if (!acted_ && bytes >= at_) {
      acted_ = true;
      act_(fd_, bytes);
    }
    return check_.reached(bytes, complete);
  }

 private:
  ReadBack& check_;
  std::uint64_t at_;
  Act act_;
  int fd_ = -1;
  bool acted_ = false;
};

void flip(int fd, std::uint64_t offset) {
  std::uint8_t byte = 0;
  ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(offset)), 1);
  byte ^= 0x01;
  ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1);
}

// Writing with the check beside it gives the digest of what decrypts from the
// file, which is the digest of what was read, at every length around a chunk.
TEST(ReadBack, ChecksEveryLengthAndGivesTheDigestOfWhatDecrypts) {
  TempDir dir;
  const Key32 key = key_of(3);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize, kChunkSize + 1, 3 * kChunkSize + 5}) {
    SCOPED_TRACE(size);
    const Bytes plain = pattern(size);
    MemorySource source(plain);
    ReadBack check(key, kId);
    auto written = write_protected_stream(source, dir / "s.part", key, kId, &check);
    ASSERT_TRUE(written) << written.error();
    auto read = check.finish();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size, size);
    ASSERT_TRUE(read->digest);
    EXPECT_EQ(*read->digest, sha256_of(plain));
    EXPECT_EQ(*read->digest, written->digest);
  }
}

// Whatever changes the bytes in the file between their writing and their
// check is found, wherever it lands: the check reads the file, not the writer's
// buffers, and the file's length decides which chunk is the last.
TEST(ReadBack, FindsTheFileChangedUnderIt) {
  const std::uint64_t header = kStreamHeaderSize;
  const std::uint64_t chunk = kStoredChunkSize;
  const std::uint64_t whole = header + 3 * chunk + 5 + kTagSize;  // four chunks
  struct Case {
    const char* name;
    std::uint64_t at;
    Tampering::Act act;
  };
  const Case cases[] = {
      {"the magic", header + chunk, [](int fd, std::uint64_t) { flip(fd, 1); }},
      {"the nonce prefix", header + chunk, [](int fd, std::uint64_t) { flip(fd, 8); }},
      {"the first chunk's ciphertext", header + chunk, [](int fd, std::uint64_t) { flip(fd, header + 100); }},
      {"a middle chunk's tag", header + 2 * chunk, [](int fd, std::uint64_t in) { flip(fd, in - 1); }},
      {"the last chunk", whole, [](int fd, std::uint64_t in) { flip(fd, in - 10); }},
      {"bytes after the last chunk", whole,
       [](int fd, std::uint64_t in) { ASSERT_EQ(::pwrite(fd, "more", 4, static_cast<off_t>(in)), 4); }},
      {"the last chunk cut short", whole,
       [](int fd, std::uint64_t in) { ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(in - 1)), 0); }},
      {"the last chunk cut off", whole,
       [](int fd, std::uint64_t) { ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(header + 3 * chunk)), 0); }},
  };
  TempDir dir;
  const Key32 key = key_of(5);
  const Bytes plain = pattern(3 * kChunkSize + 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(plain);
    ReadBack check(key, kId);
    Tampering tampering(check, c.at, c.act);
    auto written = write_protected_stream(source, dir / "s.part", key, kId, &tampering);
    // The check may fail while the writer still writes, or after it ended.
    Message failure;
    if (!written) {
      failure = written.error();
    } else if (auto read = check.finish(); !read) {
      failure = read.error();
    }
    EXPECT_EQ(failure, msg::blobCorrupt);
  }
}

// A copy found bad early stops the writer within the distance it may run
// ahead: no need to write the rest of a large file first.
TEST(ReadBack, AFailedCheckStopsTheWriter) {
  TempDir dir;
  const Key32 key = key_of(6);
  const Bytes plain = pattern(96 * kChunkSize);
  MemorySource source(plain);
  ReadBack check(key, kId);
  Tampering tampering(check, kStreamHeaderSize + kStoredChunkSize,
                      [](int fd, std::uint64_t) { flip(fd, kStreamHeaderSize + 1); });
  auto written = write_protected_stream(source, dir / "s.part", key, kId, &tampering);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), msg::blobCorrupt);
  EXPECT_LE(fs::file_size(dir / "s.part"), kStreamHeaderSize + ReadBack::kMostAhead + 2 * kStoredChunkSize);
}

// A stream said to be complete before its header is whole is cut short, and
// the check says so rather than waiting for the rest: whether the file holds
// fewer bytes than a header or a whole one the writer did not count.
TEST(ReadBack, AStreamEndedBeforeItsHeaderIsCutShort) {
  TempDir dir;
  const Key32 key = key_of(2);
  const Bytes header = [] {
    const StreamHeader made = make_stream_header(NoncePrefix{});
    return Bytes(made.begin(), made.end());
  }();
  struct Case {
    const char* name;
    std::size_t in_file;  // bytes in the file
    std::uint64_t said;   // what the writer says is there
  };
  const Case cases[] = {
      {"an empty file", 0, 0},
      {"part of the magic", 2, 2},
      {"all but the header's last byte", kStreamHeaderSize - 1, kStreamHeaderSize - 1},
      {"a whole header, counted short", kStreamHeaderSize, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "s.part";
    test::write_bytes(file, Bytes(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(c.in_file)));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      ReadBack check(key, kId);
      ASSERT_TRUE(check.begun(file, fd));
      Message failure;
      if (auto reached = check.reached(c.said, true); !reached) {
        failure = reached.error();
      } else if (auto read = check.finish(); !read) {
        failure = read.error();
      }
      EXPECT_EQ(failure, msg::blobCorrupt);
    }
    ::close(fd);
  }
}

// The check reads the file the writer writes: one put in its place under the
// same name between creating and opening it is refused.
TEST(ReadBack, RefusesAFileThatIsNotTheWritersOwn) {
  TempDir dir;
  test::write_text(dir / "other", "another file");
  const int fd = ::open((dir / "mine").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const Key32 key = key_of(1);
  ReadBack check(key, kId);
  EXPECT_EQ(check.begun(dir / "other", fd), std::unexpected(Message(msg::io)));
  ::close(fd);
}

}  // namespace
}  // namespace mv::library
