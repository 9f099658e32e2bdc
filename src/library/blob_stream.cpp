#include "library/blob_stream.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/messages.h"
#include "base/unique_fd.h"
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
    auto n = source.read_some(buffer.subspan(done));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    done += *n;
  }
  return done;
}

// The header at the start of a stream, for its nonce prefix.
Result<NoncePrefix> read_stream_header(ByteSource& in) {
  StreamHeader header{};
  auto got = gather(in, header);
  if (!got || *got != header.size()) return fail(msg::blobCorrupt);
  const auto prefix = parse_stream_header(header);
  if (!prefix) return fail(msg::blobCorrupt);
  return *prefix;
}

// Writes the stream's header: the magic and a fresh nonce prefix, returned for
// the chunks' nonces.
Result<NoncePrefix> write_stream_header(FileSink& out) {
  NoncePrefix prefix{};
  if (!random_bytes(prefix)) return fail(msg::protectFail);
  if (!out.write(make_stream_header(prefix))) return fail(msg::io);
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
  auto created = create_private_file(destination, Creation::replace);
  if (!created) return fail(msg::io, created.error(), "create_private_file");
  UniqueFd fd = std::move(*created);
  FileSink out(fd.get(), CachePolicy::write_early);  // read back right after
  if (follower != nullptr) {
    MV_TRY(follower->begun(destination, fd.get()));
  }

  const auto prefix = write_stream_header(out);
  if (!prefix) return std::unexpected(prefix.error());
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
  auto filled = gather(hashed, current.span());
  if (!filled) return fail(msg::io);
  std::size_t current_size = *filled;

  StreamWritten written;
  ChunkSealer sealer(key, *prefix, aad);
  for (;;) {
    const auto plain = current.span().first(current_size);
    auto next = gather(hashed, ahead.span());
    if (!next) return fail(msg::io);
    const bool last = *next == 0 ? kLastChunk : kNotLastChunk;

    const auto stored = sealed.span().first(current_size + kTagSize);
    if (!sealer.seal(plain, last, stored)) return fail(msg::protectFail);
    if (!out.write(stored)) return fail(msg::io);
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
    current_size = *next;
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
  auto created = create_private_file(destination, Creation::replace);
  if (!created) return fail(msg::io, created.error(), "create_private_file");
  UniqueFd fd = std::move(*created);
  FileSink out(fd.get(), CachePolicy::write_early);

  const auto prefix = write_stream_header(out);
  if (!prefix) return std::unexpected(prefix.error());

  PlaintextDigest digest;
  if (!digest.start()) return fail(msg::protectFail);
  std::vector<std::uint8_t> sealed(std::min(source.size(), kChunkSize) + kTagSize);  // ciphertext only

  // Always one chunk, an empty one for an empty source.
  const std::uint64_t chunks = source.empty() ? 1 : (source.size() + kChunkSize - 1) / kChunkSize;
  if (chunks - 1 > kMaxChunkIndex) return fail(msg::tooBig);
  ChunkSealer sealer(key, *prefix, aad);
  for (std::uint64_t index = 0; index < chunks; ++index) {
    const bool last = index + 1 == chunks ? kLastChunk : kNotLastChunk;
    const std::size_t at = static_cast<std::size_t>(index) * kChunkSize;
    const auto plain = source.subspan(at, std::min(kChunkSize, source.size() - at));
    if (!digest.update(plain)) return fail(msg::protectFail);
    const auto stored = std::span(sealed).first(plain.size() + kTagSize);
    if (!sealer.seal(plain, last, stored)) return fail(msg::protectFail);
    if (!out.write(stored)) return fail(msg::io);
  }

  StreamWritten written;
  written.size = source.size();
  MV_TRY(end_stream(out, fd));
  if (!digest.finish(written.digest)) return fail(msg::protectFail);
  return written;
}

Result<StreamRead> read_protected_stream(const fs::path& stream, const Key32& key, std::string_view associated_data,
                                         StreamSink& sink, CachePolicy cache, Digest wanted) {
  const auto aad = as_bytes(associated_data);
  auto opened = open_regular_for_reading(stream);
  if (!opened) return fail(msg::blobMissing, opened.error(), "open_regular_for_reading");
  UniqueFd fd(*opened);
  advise_sequential(fd.get());
  FdSource in(fd.get(), cache);

  const auto header = read_stream_header(in);
  if (!header) return std::unexpected(header.error());
  ChunkOpener opener(key, *header, aad);

  const bool hashing = wanted == Digest::compute;
  PlaintextDigest digest;
  if (hashing && !digest.start()) return fail(msg::io);

  // Three stored-chunk buffers turn in place: chunk k, being decrypted in place
  // on the companion thread; chunk k+1, read ahead to tell whether k is the
  // last; and chunk k-1's plaintext, handed to the sink meanwhile and then
  // refilled with chunk k+2. All of them held plaintext and are wiped when
  // released. Failures are reported in stream order: the sink's for chunk
  // k-1, then chunk k's authentication, then the read of chunk k+2.
  std::array<SecretBytes, 3> buffers{SecretBytes(kStoredChunkSize), SecretBytes(kStoredChunkSize),
                                     SecretBytes(kStoredChunkSize)};
  std::array<std::size_t, 3> sizes{};
  std::size_t current = 0;
  std::size_t ahead = 1;
  std::size_t behind = 2;  // chunk k-1's plaintext, once there is one

  struct Opening {
    std::span<std::uint8_t> stored;
    bool last = kNotLastChunk;
    std::expected<std::span<std::uint8_t>, ChunkFault> plain;
    bool hashed = true;
  } opening;
  auto open_current = [&] {
    opening.plain = open_in_place(opener, opening.stored, opening.last);
    if (opening.plain && hashing) opening.hashed = digest.update(*opening.plain);
  };
  Companion companion;

  for (const std::size_t slot : {current, ahead}) {
    auto filled = gather(in, buffers[slot].span());
    if (!filled) return fail(msg::io);
    sizes[slot] = *filled;
  }

  StreamRead read;
  std::size_t behind_plain = 0;
  bool have_behind = false;
  for (;;) {
    const bool last = sizes[ahead] == 0 ? kLastChunk : kNotLastChunk;
    opening.stored = buffers[current].span().first(sizes[current]);
    opening.last = last;
    companion.submit(open_current);
    const bool sunk = !have_behind || sink.write(buffers[behind].span().first(behind_plain)).has_value();
    std::expected<std::size_t, std::error_code> refill = 0;
    if (sunk && !last) refill = gather(in, buffers[behind].span());
    companion.wait();

    if (!sunk) return fail(msg::io);
    if (!opening.plain || !opening.hashed) return fail(!opening.plain ? msg::blobCorrupt : msg::io);
    if (!refill) return fail(msg::io);
    const auto plain = *opening.plain;
    read.size += plain.size();

    if (last) {
      if (!sink.write(plain)) return fail(msg::io);
      if (!sink.finish()) return fail(msg::io);
      if (hashing && !digest.finish(read.digest.emplace())) return fail(msg::io);
      return read;
    }
    if (opener.full()) return fail(msg::blobCorrupt);
    behind_plain = plain.size();
    have_behind = true;
    // Chunk k's plaintext goes behind, k+1 becomes current, k+2 the look-ahead.
    sizes[behind] = *refill;
    const std::size_t refilled = behind;
    behind = current;
    current = ahead;
    ahead = refilled;
  }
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
  auto read = read_protected_stream(blob_path(vault_dir, id), key, id, sink, CachePolicy::keep, Digest::skip);
  if (!read) return std::unexpected(read.error());  // `plaintext` wipes itself
  return plaintext;
}

Status read_protected_stream_whole(const fs::path& stream, const Key32& key, std::string_view associated_data,
                                   SecretBytes& out,
                                   const std::function<void(std::span<const std::uint8_t>)>& arrived) {
  out.clear();
  const auto aad = as_bytes(associated_data);
  auto opened = open_regular_for_reading(stream);
  if (!opened) return fail(msg::blobMissing, opened.error(), "open_regular_for_reading");
  UniqueFd fd(*opened);
  const auto facts = facts_of_open(fd.get());
  if (!facts) return fail(msg::io, facts.error(), "facts_of_open");
  advise_sequential(fd.get());

  const auto header = read_stream_header_at(fd.get());
  if (!header) return fail(msg::blobCorrupt);
  ChunkOpener opener(key, *header, aad);

  const auto layout = stored_layout(facts->size - kStreamHeaderSize);
  if (!layout) return fail(msg::blobCorrupt);
  const std::uint64_t plain_size = layout->plain_size;
  try {
    // Room for the last chunk's tag, which is read in behind its plaintext.
    out.reserve(static_cast<std::size_t>(plain_size + kTagSize));
    prefer_big_pages(out.data(), static_cast<std::size_t>(plain_size + kTagSize));
  } catch (const std::bad_alloc&) {
    return fail(msg::io);
  } catch (const std::length_error&) {
    return fail(msg::io);
  }

  for (std::uint64_t index = 0; index < layout->chunks; ++index) {
    const StoredChunk chunk = layout->chunk(index);
    const std::size_t at = out.size();
    out.resize(at + chunk.length);  // within the reserved room: the storage stays put
    // A chunk shorter than when the file was measured is damage.
    const auto plain = open_stored_chunk(fd.get(), chunk, opener, out.span().subspan(at));
    if (!plain) return fail(plain.error() == ChunkFault::unreadable ? msg::io : msg::blobCorrupt);
    out.resize(at + plain->size());
    arrived(out.span());
  }
  return {};
}

}  // namespace mv::library
