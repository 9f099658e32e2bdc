#include "library/blob_stream.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "library/chunk_walk.h"
#include "library/companion.h"
#include "library/hashing_source.h"
#include "library/layer.h"
#include "library/stored_chunks.h"
#include "platform/file_syscalls.h"
#include "platform/random.h"
#include "platform/scratch_memory.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// Reads until `buffer` is full or the source ends; the count gathered.
std::expected<std::size_t, std::error_code> gather(ByteSource& source, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t n = MV_TRY(source.read_some(buffer.subspan(done)));
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Writes the stream's header: the magic and a fresh nonce prefix, returned for
// the chunks' nonces.
Result<NoncePrefix> write_stream_header(FileSink& out) {
  NoncePrefix prefix{};
  if (!random_bytes(prefix)) return fail(msg::protectFail);
  MV_TRY(or_fail(out.write(make_stream_header(prefix)), msg::io, "write"));
  return prefix;
}

// Forces the written stream to the disk and closes it.
Status end_stream(FileSink& out, UniqueFd& fd) {
  MV_TRY(or_fail(out.flush(), msg::writeFail, "write"));
  MV_TRY(or_fail(sync_file(fd.get()), msg::io, "sync_file"));
  if (!fd.close()) return fail(msg::io, platform::last_error(), "close");
  return {};
}

}  // namespace

Result<StreamWritten> write_protected_stream(ByteSource& source, const fs::path& destination, const Key32& key,
                                             std::string_view associated_data, StreamFollower* follower) {
  const auto aad = as_bytes(associated_data);
  UniqueFd fd = MV_TRY(or_fail(create_private_file(destination, Creation::replace), msg::io, "create_private_file"));
  FileSink out(fd.get(), CachePolicy::write_early);  // read back right after
  if (follower != nullptr) {
    MV_TRY(follower->begun(destination, fd.get()));
  }

  const auto prefix = MV_TRY(write_stream_header(out));
  std::uint64_t in_file = kStreamHeaderSize;  // once the sink's buffer is flushed

  HashingSource hashed(source);  // the digest of exactly what is read
  if (!hashed.ok()) return fail(msg::protectFail);

  // Three buffers for the whole stream, reused: the current chunk, the
  // look-ahead that tells whether it is the last, and the current chunk sealed.
  // The plaintext ones are wiped when released.
  SecretBytes current(kChunkSize);
  SecretBytes ahead(kChunkSize);
  SecretBytes sealed(kStoredChunkSize);
  // A follower checks the file on a thread of its own, and its work (read,
  // open, digest) weighs about as much as this thread's with the digest in it:
  // two even threads keep two cores busy, where a third, lighter one here made
  // the three take turns.
  std::size_t current_size = MV_TRY(or_fail(gather(hashed, current.span()), msg::io, "read"));

  StreamWritten written;
  ChunkSealer sealer(key, prefix, aad);
  for (;;) {
    const auto plain = current.span().first(current_size);
    const std::size_t next = MV_TRY(or_fail(gather(hashed, ahead.span()), msg::io, "read"));
    const bool last = next == 0 ? kLastChunk : kNotLastChunk;

    const auto stored = sealed.span().first(current_size + kTagSize);
    if (!sealer.seal(plain, last, stored)) return fail(msg::protectFail);
    MV_TRY(or_fail(out.write(stored), msg::io, "write"));
    if (follower != nullptr) {
      // A chunk smaller than the sink's buffer waits in it: the follower reads the file.
      MV_TRY(or_fail(out.flush(), msg::writeFail, "write"));
      in_file += stored.size();
      MV_TRY(follower->reached(in_file, last));
    }
    if (!hashed.ok()) return fail(msg::protectFail);
    written.size += current_size;

    if (last) break;
    if (sealer.full()) return fail(msg::tooBig);
    std::swap(current, ahead);
    current_size = next;
  }

  MV_TRY(end_stream(out, fd));
  if (!hashed.finish(written.digest)) return fail(msg::protectFail);
  return written;
}

// The source is in memory already, and is usually small (a thumbnail): each
// chunk is sealed straight from it into one buffer no larger than the largest
// chunk, with no look-ahead and no second thread.
Result<StreamWritten> write_protected_stream(std::span<const std::uint8_t> source, const fs::path& destination,
                                             const Key32& key, std::string_view associated_data) {
  const auto aad = as_bytes(associated_data);
  UniqueFd fd = MV_TRY(or_fail(create_private_file(destination, Creation::replace), msg::io, "create_private_file"));
  FileSink out(fd.get(), CachePolicy::write_early);

  const auto prefix = MV_TRY(write_stream_header(out));

  PlaintextDigest digest;
  if (!digest.start()) return fail(msg::protectFail);
  std::vector<std::uint8_t> sealed(std::min(source.size(), kChunkSize) + kTagSize);  // ciphertext only

  // Always one chunk, an empty one for an empty source.
  const std::uint64_t chunks = source.empty() ? 1 : (source.size() + kChunkSize - 1) / kChunkSize;
  if (chunks - 1 > kMaxChunkIndex) return fail(msg::tooBig);
  ChunkSealer sealer(key, prefix, aad);
  for (std::uint64_t index = 0; index < chunks; ++index) {
    const bool last = index + 1 == chunks ? kLastChunk : kNotLastChunk;
    const std::size_t at = static_cast<std::size_t>(index) * kChunkSize;
    const auto plain = source.subspan(at, std::min(kChunkSize, source.size() - at));
    if (!digest.update(plain)) return fail(msg::protectFail);
    const auto stored = std::span(sealed).first(plain.size() + kTagSize);
    if (!sealer.seal(plain, last, stored)) return fail(msg::protectFail);
    MV_TRY(or_fail(out.write(stored), msg::io, "write"));
  }

  StreamWritten written;
  written.size = source.size();
  MV_TRY(end_stream(out, fd));
  if (!digest.finish(written.digest)) return fail(msg::protectFail);
  return written;
}

namespace {

// What a fault in a stream read for its plaintext means.
constexpr FaultMessages kReadFaults{msg::io, msg::blobCorrupt};

// A stream file open for reading from start to end, with where its chunks lie.
struct StreamFile {
  UniqueFd fd;
  StreamStart start;
};

Result<StreamFile> open_stream_file(const fs::path& stream) {
  auto opened = open_regular_for_reading(stream);
  if (!opened) return fail(msg::blobMissing, opened.error(), "open_regular_for_reading");
  UniqueFd fd(*opened);
  const auto facts = MV_TRY(or_fail(facts_of_open(fd.get()), msg::io, "facts_of_open"));
  advise_sequential(fd.get());
  const auto start = read_stream_start(fd.get(), facts.size);
  if (!start) return fail(msg::blobCorrupt);
  return StreamFile{std::move(fd), *start};
}

// Hands each chunk's plaintext to a StreamSink, hashing it first if asked.
class ChunksToSink final : public ChunkSink {
 public:
  ChunksToSink(StreamSink& sink, PlaintextDigest* digest) : sink_(sink), digest_(digest) {}

  std::span<std::uint8_t> room_for(const StoredChunk&) override { return rooms_.next(); }
  Status take(const StoredChunk&, std::span<std::uint8_t> plain) override {
    if (digest_ != nullptr && !digest_->update(plain)) return fail(msg::io);
    MV_TRY(or_fail(sink_.write(plain), msg::io, "write"));
    taken_ += plain.size();
    return {};
  }
  [[nodiscard]] std::uint64_t taken() const { return taken_; }

 private:
  StreamSink& sink_;
  PlaintextDigest* digest_;
  ChunkRooms rooms_{Pace::overlapped};
  std::uint64_t taken_ = 0;
};

// Each chunk's plaintext where it belongs in `out`, the stored chunk read in
// right behind what came before: the tag read with it is overwritten by the
// next chunk, which is why this walk goes one chunk at a time.
class ChunksInPlace final : public ChunkSink {
 public:
  ChunksInPlace(SecretBytes& out, const std::function<void(std::span<const std::uint8_t>)>& arrived)
      : out_(out), arrived_(arrived) {}

  std::span<std::uint8_t> room_for(const StoredChunk& chunk) override {
    const std::size_t at = out_.size();
    out_.resize(at + chunk.length);  // within the reserved room: the storage stays put
    return out_.span().subspan(at);
  }
  Status take(const StoredChunk&, std::span<std::uint8_t> plain) override {
    out_.resize(static_cast<std::size_t>(plain.data() + plain.size() - out_.data()));
    arrived_(out_.span());
    return {};
  }

 private:
  SecretBytes& out_;
  const std::function<void(std::span<const std::uint8_t>)>& arrived_;
};

}  // namespace

Result<StreamRead> read_protected_stream(const fs::path& stream, const Key32& key, std::string_view associated_data,
                                         StreamSink& sink, CachePolicy cache, Digest wanted) {
  const auto file = MV_TRY(open_stream_file(stream));
  ChunkOpener opener(key, file.start.prefix, as_bytes(associated_data));

  PlaintextDigest digest;
  const bool hashing = wanted == Digest::compute;
  if (hashing && !digest.start()) return fail(msg::io);
  ChunksToSink chunks(sink, hashing ? &digest : nullptr);
  ChunkFile in(file.fd.get(), cache);
  LayoutPlan plan(file.start.layout);
  // The sink is usually a file being written, whose work weighs as much as the cipher's.
  MV_TRY(walk_chunks(in, plan, opener, chunks, kReadFaults, Pace::overlapped));
  MV_TRY(or_fail(sink.finish(), msg::io, "finish"));

  StreamRead read;
  read.size = chunks.taken();
  if (hashing && !digest.finish(read.digest.emplace())) return fail(msg::io);
  return read;
}

Result<SecretBytes> read_blob_to_memory(const fs::path& vault_dir, std::string_view id, const Key32& key,
                                        std::uint64_t expected_size) {
  SecretBytes plaintext;
  try {
    plaintext.reserve(static_cast<std::size_t>(expected_size));
  } catch (const std::bad_alloc&) {
    // A recorded size the process cannot reserve: let the buffer grow as chunks arrive.
  } catch (const std::length_error&) {
  }
  MemorySink sink(plaintext);
  // On failure `plaintext` wipes itself.
  MV_TRY(read_protected_stream(blob_path(vault_dir, id), key, id, sink, CachePolicy::keep, Digest::skip));
  return plaintext;
}

Status read_protected_stream_whole(const fs::path& stream, const Key32& key, std::string_view associated_data,
                                   SecretBytes& out,
                                   const std::function<void(std::span<const std::uint8_t>)>& arrived) {
  out.clear();
  const auto file = MV_TRY(open_stream_file(stream));
  const std::uint64_t room = file.start.layout.plain_size + kTagSize;  // the last tag is read in behind its plaintext
  try {
    out.reserve(static_cast<std::size_t>(room));
    prefer_big_pages(out.data(), static_cast<std::size_t>(room));
  } catch (const std::bad_alloc&) {
    return fail(msg::io, std::make_error_code(std::errc::not_enough_memory), "reserve");
  } catch (const std::length_error&) {
    return fail(msg::io, std::make_error_code(std::errc::value_too_large), "reserve");
  }

  ChunkOpener opener(key, file.start.prefix, as_bytes(associated_data));
  ChunksInPlace chunks(out, arrived);
  ChunkFile in(file.fd.get());
  LayoutPlan plan(file.start.layout);
  // A chunk shorter than when the file was measured is damage.
  return walk_chunks(in, plan, opener, chunks, kReadFaults);
}

}  // namespace mv::library
