#include "library/blob_stream.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "library/layer.h"
#include "support/hex.h"
#include "support/small_tmpfs.h"
#include "support/stream_fixtures.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::to_hex;
using Bytes = std::vector<std::uint8_t>;
using test::key_of;
using test::kId;
using test::pattern;
using test::read_bytes;
using test::write_bytes;

constexpr std::string_view kOtherId = "fedcba9876543210fedcba9876543210";

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> out{};
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr);
  return to_hex(out);
}

Result<StreamRead> read_into(const fs::path& stream, const Key32& key, std::string_view aad, SecretBytes& out,
                             Digest digest = Digest::compute) {
  MemorySink sink(out);
  return read_protected_stream(stream, key, aad, sink, CachePolicy::keep, digest);
}

TEST(ProtectedStream, LengthsAndRoundTripsAtChunkEdges) {
  struct Case {
    std::size_t plaintext;
    std::size_t stored;
  };
  const Case cases[] = {
      {0, 27},
      {1, 28},
      {kChunkSize - 1, 11 + kChunkSize - 1 + 16},
      {kChunkSize, 1'048'603},
      {kChunkSize + 1, 11 + kChunkSize + 1 + 32},
      {2 * kChunkSize, 11 + 2 * kChunkSize + 32},
      {2'621'440, 2'621'499},
  };
  TempDir dir;
  const Key32 key = key_of(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plaintext);
    const Bytes plain = pattern(c.plaintext);
    const auto path = dir / "s.vq";
    auto written = write_protected_stream(plain, path, key, kId);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->size, c.plaintext);
    EXPECT_EQ(to_hex(written->digest), sha256_hex(plain));
    EXPECT_EQ(fs::file_size(path), c.stored);
    EXPECT_EQ((fs::status(path).permissions() & fs::perms::all), fs::perms(0600));

    // Skipping the digest changes nothing else about the read.
    for (const Digest wanted : {Digest::compute, Digest::skip}) {
      SecretBytes back;
      auto read = read_into(path, key, kId, back, wanted);
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->size, c.plaintext);
      EXPECT_EQ(read->digest.has_value(), wanted == Digest::compute);
      if (read->digest) {
        EXPECT_EQ(*read->digest, written->digest);
      }
      ASSERT_EQ(back.size(), plain.size());
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.data()));
    }
  }
  // The empty input's digest, as published for SHA-256.
  auto empty = write_protected_stream(Bytes{}, dir / "e.vq", key, kId);
  ASSERT_TRUE(empty);
  EXPECT_EQ(to_hex(empty->digest), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Opens each stored chunk by hand, so the layout is checked independently of the
// reader: magic, prefix, big-endian index and a flag set only on the last chunk.
TEST(ProtectedStream, ChunksAreSealedUnderPrefixIndexAndLastFlag) {
  TempDir dir;
  const Key32 key = key_of(9);
  const Bytes plain = pattern(2 * kChunkSize + 17);
  ASSERT_TRUE(write_protected_stream(plain, dir / "s.vq", key, kId));
  const Bytes stored = read_bytes(dir / "s.vq");
  ASSERT_EQ(std::string(stored.begin(), stored.begin() + 4), "VQF1");

  const std::size_t sizes[] = {kChunkSize, kChunkSize, 17};
  std::size_t offset = kStreamHeaderSize;
  for (std::uint8_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(int{i});
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::copy_n(stored.begin() + 4, 7, nonce.begin());
    nonce[10] = i;
    nonce[11] = i == 2 ? 1 : 0;
    const auto chunk = std::span(stored).subspan(offset, sizes[i] + kTagSize);
    auto opened = aead_decrypt(key, nonce, as_bytes(kId), chunk);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::equal(opened->span().begin(), opened->span().end(), plain.begin() + i * kChunkSize));
    nonce[11] ^= 1;
    EXPECT_FALSE(aead_decrypt(key, nonce, as_bytes(kId), chunk));
    offset += chunk.size();
  }
  EXPECT_EQ(offset, stored.size());
}

TEST(ProtectedStream, SameInputGivesNewStreamsThatReadTheSame) {
  TempDir dir;
  const Key32 key = key_of(3);
  const Bytes plain = pattern(kChunkSize + 5);
  ASSERT_TRUE(write_protected_stream(plain, dir / "a.vq", key, kId));
  ASSERT_TRUE(write_protected_stream(plain, dir / "b.vq", key, kId));
  const Bytes a = read_bytes(dir / "a.vq");
  const Bytes b = read_bytes(dir / "b.vq");
  EXPECT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
  DiscardSink discard;
  auto first = read_protected_stream(dir / "a.vq", key, kId, discard);
  auto second = read_protected_stream(dir / "a.vq", key, kId, discard);
  auto third = read_protected_stream(dir / "b.vq", key, kId, discard);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->digest, second->digest);
  EXPECT_EQ(first->digest, third->digest);
}

class FailingSink final : public StreamSink {
 public:
  explicit FailingSink(bool fail_finish) : fail_finish_(fail_finish) {}
  IoStatus write(std::span<const std::uint8_t>) override {
    if (fail_finish_) return {};
    return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
  }
  IoStatus finish() override { return std::unexpected(std::make_error_code(std::errc::io_error)); }

 private:
  bool fail_finish_;
};

// Yields its bytes in small odd pieces, then fails instead of ending.
class FailingAfterSource final : public ByteSource {
 public:
  explicit FailingAfterSource(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override {
    if (rest_.empty()) return std::unexpected(std::make_error_code(std::errc::io_error));
    const std::size_t n = std::min({buffer.size(), rest_.size(), std::size_t{300'001}});
    std::copy_n(rest_.begin(), n, buffer.begin());
    rest_ = rest_.subspan(n);
    return n;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

TEST(ProtectedStream, WriterAndReaderFailuresGiveTheirMessages) {
  TempDir dir;
  const Key32 key = key_of(4);
  const Bytes plain = pattern(100);

  // A folder standing where the stream must be created.
  fs::create_directory(dir / "taken.vq");
  auto blocked = write_protected_stream(plain, dir / "taken.vq", key, kId);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), msg::io);

  // A source whose reads fail: a folder opened for reading.
  const int folder_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder_fd, 0);
  FdSource unreadable(folder_fd);
  auto unread = write_protected_stream(unreadable, dir / "x.vq", key, kId);
  ::close(folder_fd);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error(), msg::io);

  // Reads failing further in, while the digest of the chunks before is still
  // being taken beside the writer: the failure is reported and the digest's
  // work on buffers that are about to be released has ended.
  for (const std::size_t good_bytes : {kChunkSize, kChunkSize + 1, 2 * kChunkSize + 5}) {
    SCOPED_TRACE(good_bytes);
    const Bytes head = pattern(good_bytes);
    FailingAfterSource failing(head);
    auto result = write_protected_stream(failing, dir / "cut.vq", key, kId);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), msg::io);
  }

  ASSERT_TRUE(write_protected_stream(plain, dir / "ok.vq", key, kId));
  for (bool fail_finish : {false, true}) {
    FailingSink sink(fail_finish);
    auto result = read_protected_stream(dir / "ok.vq", key, kId, sink);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), msg::io);
  }
}

// Keeps what it is handed; its write number `fail_at` (from 0) fails.
class RecordingSink final : public StreamSink {
 public:
  explicit RecordingSink(std::optional<std::size_t> fail_at) : fail_at_(fail_at) {}
  IoStatus write(std::span<const std::uint8_t> bytes) override {
    if (fail_at_ && writes_++ == *fail_at_) return std::unexpected(std::make_error_code(std::errc::io_error));
    received.insert(received.end(), bytes.begin(), bytes.end());
    return {};
  }
  IoStatus finish() override { return {}; }
  Bytes received;

 private:
  std::optional<std::size_t> fail_at_;
  std::size_t writes_ = 0;
};

// The reader works on up to three chunks at once; the sink must still see only
// chunks that authenticated, in order, and failures must come in stream order:
// a sink failure on one chunk before a damaged chunk after it.
TEST(ProtectedStream, SinkGetsOnlyAuthenticatedChunksInOrder) {
  TempDir dir;
  const Key32 key = key_of(2);
  const Bytes plain = pattern(3 * kChunkSize + 100);
  const auto good = dir / "good.vq";
  ASSERT_TRUE(write_protected_stream(plain, good, key, kId));
  const Bytes stored = read_bytes(good);
  auto chunk_byte = [](std::size_t chunk) { return kStreamHeaderSize + chunk * kStoredChunkSize + 7; };

  struct Case {
    const char* name;
    std::optional<std::size_t> damaged_chunk;
    std::optional<std::size_t> sink_fails_at;
    std::string_view message;
    std::size_t chunks_received;
  };
  const Case cases[] = {
      {"first chunk damaged", 0, std::nullopt, msg::blobCorrupt, 0},
      {"second chunk damaged", 1, std::nullopt, msg::blobCorrupt, 1},
      {"last chunk damaged", 3, std::nullopt, msg::blobCorrupt, 3},
      {"sink fails on the second chunk", std::nullopt, 1, msg::io, 1},
      {"sink fails on the last chunk", std::nullopt, 3, msg::io, 3},
      {"sink fails on the second chunk, third damaged", 2, 1, msg::io, 1},
      {"sink fails on the third chunk, second damaged", 1, 2, msg::blobCorrupt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes edited = stored;
    if (c.damaged_chunk) edited[chunk_byte(*c.damaged_chunk)] ^= 0x40;
    const auto path = dir / "edited.vq";
    write_bytes(path, edited);
    RecordingSink sink(c.sink_fails_at);
    auto result = read_protected_stream(path, key, kId, sink);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
    const std::size_t expected = std::min(c.chunks_received * kChunkSize, plain.size());
    ASSERT_EQ(sink.received.size(), expected);
    EXPECT_TRUE(std::equal(sink.received.begin(), sink.received.end(), plain.begin()));
  }
}

TEST(ProtectedStream, FullDiskFailsTheWriter) {
  test::SmallTmpfs disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  disk.fill();
  const Key32 key = key_of(5);
  // A stream small enough to sit in the write buffer fails on the final flush;
  // a larger one fails on its first chunk.
  auto small = write_protected_stream(Bytes{}, disk.path() / "small.vq", key, kId);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), msg::writeFail);
  auto large = write_protected_stream(pattern(2 * kChunkSize), disk.path() / "large.vq", key, kId);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), msg::io);
}

TEST(ProtectedStream, FileSourceIsReadToItsEndDespiteInterruptions) {
  // The source arrives in pieces, and a signal without SA_RESTART
  // interrupts the blocked read; both must be absorbed.
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  // A socket rather than a pipe: if the reader gives up early, the feeder's
  // sends fail instead of blocking or raising SIGPIPE.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const Bytes plain = pattern(kChunkSize + 4096 * 3);
  const pthread_t reader = ::pthread_self();
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < plain.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::size_t n = std::min<std::size_t>(300'000, plain.size() - done);
      const ssize_t sent = ::send(fds[1], plain.data() + done, n, MSG_NOSIGNAL);
      if (sent <= 0) break;
      done += static_cast<std::size_t>(sent);
    }
    ::shutdown(fds[1], SHUT_WR);
  });
  TempDir dir;
  FdSource source(fds[0]);
  auto written = write_protected_stream(source, dir / "p.vq", key_of(6), kId);
  ::shutdown(fds[0], SHUT_RDWR);
  feeder.join();
  ::close(fds[0]);
  ::close(fds[1]);
  ::sigaction(SIGUSR1, &previous, nullptr);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->size, plain.size());
  EXPECT_EQ(to_hex(written->digest), sha256_hex(plain));
}

TEST(BlobToMemory, ReturnsTheWholePlaintextWhateverTheRecordedSize) {
  TempDir dir;
  fs::create_directories(files_dir(dir.path()));
  EXPECT_EQ(blob_path(dir.path(), kId), dir.path() / "files" / (std::string(kId) + ".vq"));
  const Key32 key = key_of(8);
  const Bytes plain = pattern(kChunkSize + 3);
  ASSERT_TRUE(write_protected_stream(plain, blob_path(dir.path(), kId), key, kId));
  for (std::uint64_t recorded : {std::uint64_t{0}, std::uint64_t{plain.size()}, std::uint64_t{64} << 20}) {
    SCOPED_TRACE(recorded);
    auto back = read_blob_to_memory(dir.path(), kId, key, recorded);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back->data()));
  }
  auto wrong = read_blob_to_memory(dir.path(), kId, key_of(9), plain.size());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), msg::blobCorrupt);
  auto missing = read_blob_to_memory(dir.path(), kOtherId, key, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), msg::blobMissing);
}

}  // namespace
}  // namespace mv::library
