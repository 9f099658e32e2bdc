#include "format/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "base/messages.h"
#include "base/unique_fd.h"

namespace mv {
namespace fs = std::filesystem;

namespace {

constexpr bool kLastChunk = true;
constexpr bool kNotLastChunk = false;


struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

// SHA-256 over the plaintext, fed chunk by chunk in stream order.
class PlaintextDigest {
 public:
  bool start() {
    ctx_.reset(EVP_MD_CTX_new());
    return ctx_ && EVP_DigestInit_ex2(ctx_.get(), EVP_sha256(), nullptr) == 1;
  }
  bool update(std::span<const std::uint8_t> bytes) {
    return EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
  }
  bool finish(Sha256& out) {
    unsigned int n = 0;
    return EVP_DigestFinal_ex(ctx_.get(), out.data(), &n) == 1 && n == out.size();
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx_;
};

// Runs one job at a time on a second thread, so that the slowest step of a
// chunk (the digest while writing, the cipher while reading) runs while the
// caller's thread moves the chunks beside it. A job, and all it touches, is
// declared before the companion and so outlives it; the caller leaves the
// job's bytes alone until wait() returns. If no thread can be started, submit()
// runs the job at once on the caller's thread: slower, same result.
class Companion {
 public:
  Companion() {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;
  // Never leaves the thread on a buffer that the caller is about to release.
  ~Companion() {
    wait();
    if (worker_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
      worker_.join();
    }
  }

  // Jobs do not throw.
  template <class Job>
  void submit(Job& job) {
    if (!worker_.joinable()) {
      job();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      call_ = [](void* j) { (*static_cast<Job*>(j))(); };
      job_ = &job;
      pending_ = true;
    }
    changed_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_) return;
      auto* const call = call_;
      void* const job = job_;
      lock.unlock();
      call(job);
      lock.lock();
      pending_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  void (*call_)(void*) = nullptr;
  void* job_ = nullptr;
  bool pending_ = false;
  bool stopping_ = false;
  // A plain thread: the fuzzing builds' libc++ 16 has no std::jthread.
  std::thread worker_;  // last: started once everything it uses exists
};

using NoncePrefix = std::array<std::uint8_t, kNoncePrefixSize>;

std::array<std::uint8_t, kNonceSize> chunk_nonce(const NoncePrefix& prefix, std::uint64_t index, bool last) {
  std::array<std::uint8_t, kNonceSize> nonce{};
  std::copy(prefix.begin(), prefix.end(), nonce.begin());
  nonce[7] = static_cast<std::uint8_t>(index >> 24);
  nonce[8] = static_cast<std::uint8_t>(index >> 16);
  nonce[9] = static_cast<std::uint8_t>(index >> 8);
  nonce[10] = static_cast<std::uint8_t>(index);
  nonce[11] = last ? 1 : 0;
  return nonce;
}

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

}  // namespace

fs::path files_dir(const fs::path& vault_dir) { return vault_dir / kFilesDirName; }

fs::path blob_path(const fs::path& vault_dir, std::string_view id) {
  std::string name(id);
  name += kBlobExtension;
  return files_dir(vault_dir) / name;
}

std::expected<std::size_t, std::error_code> FdSource::read_some(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    read_ += static_cast<std::uint64_t>(n);
    if (cache_ == CachePolicy::drop_behind && read_ - dropped_ >= kCacheStep) {
      // A hint only: it cannot fail in a way that matters to the read.
      ::posix_fadvise(fd_, static_cast<off_t>(dropped_), static_cast<off_t>(read_ - dropped_), POSIX_FADV_DONTNEED);
      dropped_ = read_;
    }
    return static_cast<std::size_t>(n);
  }
}

std::expected<std::size_t, std::error_code> MemorySource::read_some(std::span<std::uint8_t> buffer) {
  const std::size_t n = std::min(buffer.size(), rest_.size());
  std::copy_n(rest_.begin(), n, buffer.begin());
  rest_ = rest_.subspan(n);
  return n;
}

IoStatus FileSink::write(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= buffer_.size() - used_) {
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
    return {};
  }
  if (auto flushed = flush(); !flushed) return flushed;
  if (bytes.size() >= buffer_.size()) return write_through(bytes);  // no point copying a large run
  std::copy(bytes.begin(), bytes.end(), buffer_.begin());
  used_ = bytes.size();
  return {};
}

IoStatus FileSink::flush() {
  if (used_ == 0) return {};
  auto written = write_through(std::span<const std::uint8_t>(buffer_.data(), used_));
  wipe(buffer_.data(), used_);
  used_ = 0;
  return written;
}

IoStatus FileSink::write_through(std::span<const std::uint8_t> bytes) {
  if (auto written = write_all(fd_, bytes); !written) return written;
  written_ += bytes.size();
#ifdef __linux__
  if (cache_ != CachePolicy::keep && written_ - handed_over_ >= kCacheStep) {
    // Start writing the newest range; when dropping, wait for the one before
    // (usually written by now) and drop it. Errors surface at the closing fsync.
    ::sync_file_range(fd_, static_cast<off_t>(handed_over_), static_cast<off_t>(written_ - handed_over_),
                      SYNC_FILE_RANGE_WRITE);
    if (cache_ == CachePolicy::drop_behind && handed_over_ > dropped_) {
      const auto offset = static_cast<off_t>(dropped_);
      const auto length = static_cast<off_t>(handed_over_ - dropped_);
      ::sync_file_range(fd_, offset, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      ::posix_fadvise(fd_, offset, length, POSIX_FADV_DONTNEED);
      dropped_ = handed_over_;
    }
    handed_over_ = written_;
  }
#endif
  return {};
}

IoStatus MemorySink::write(std::span<const std::uint8_t> bytes) {
  try {
    out_.append(bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  } catch (const std::length_error&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  return {};
}

namespace {

// Writes the stream's header: the magic and a fresh nonce prefix, returned for
// the chunks' nonces.
Result<NoncePrefix> write_stream_header(FileSink& out) {
  NoncePrefix prefix{};
  if (!random_bytes(prefix)) return fail(msg::protectFail);
  std::array<std::uint8_t, kStreamHeaderSize> header{};
  std::copy(kStreamMagic.begin(), kStreamMagic.end(), header.begin());
  std::copy(prefix.begin(), prefix.end(), header.begin() + kStreamMagic.size());
  if (!out.write(header)) return fail(msg::io);
  return prefix;
}

// Forces the written stream to the disk, closes it and finishes its digest.
Status end_stream(FileSink& out, UniqueFd& fd, PlaintextDigest& digest, StreamWritten& written) {
  if (!out.flush()) return fail(msg::writeFail);
  if (::fsync(fd.get()) != 0) return fail(msg::io);
  if (!fd.close()) return fail(msg::io);
  if (!digest.finish(written.digest)) return fail(msg::protectFail);
  return {};
}

}  // namespace

Result<StreamWritten> write_protected_stream(ByteSource& source, const fs::path& destination, const Key32& key,
                                             std::string_view associated_data) {
  const auto aad = as_bytes(associated_data);
  UniqueFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (fd.get() < 0) return fail(msg::io);
  FileSink out(fd.get(), CachePolicy::write_early);  // read back right after

  const auto prefix = write_stream_header(out);
  if (!prefix) return std::unexpected(prefix.error());

  PlaintextDigest digest;
  if (!digest.start()) return fail(msg::protectFail);

  // Three buffers for the whole stream, reused: the current chunk, the
  // look-ahead that tells whether it is the last, and the current chunk sealed.
  // The plaintext ones are wiped when released.
  SecretBytes current(kChunkSize);
  SecretBytes ahead(kChunkSize);
  SecretBytes sealed(kStoredChunkSize);
  // The digest of each chunk is taken beside the cipher; both only read it.
  std::span<const std::uint8_t> to_hash;
  bool hashed = true;
  auto hash_chunk = [&] { hashed = digest.update(to_hash) && hashed; };
  Companion companion;
  auto filled = gather(source, current.span());
  if (!filled) return fail(msg::io);
  std::size_t current_size = *filled;

  StreamWritten written;
  for (std::uint64_t index = 0;; ++index) {
    const auto plain = current.span().first(current_size);
    to_hash = plain;
    companion.submit(hash_chunk);
    auto next = gather(source, ahead.span());
    if (!next) return fail(msg::io);
    const bool last = *next == 0 ? kLastChunk : kNotLastChunk;

    const auto nonce = chunk_nonce(*prefix, index, last);
    const auto stored = sealed.span().first(current_size + kTagSize);
    if (!aead_encrypt_into(key, nonce, aad, plain, stored)) return fail(msg::protectFail);
    if (!out.write(stored)) return fail(msg::io);
    companion.wait();
    if (!hashed) return fail(msg::protectFail);
    written.size += current_size;

    if (last) break;
    if (index == kMaxChunkIndex) return fail(msg::tooBig);
    std::swap(current, ahead);
    current_size = *next;
  }

  if (auto done = end_stream(out, fd, digest, written); !done) return std::unexpected(done.error());
  return written;
}

// The source is in memory already, and is usually small (a thumbnail): each
// chunk is sealed straight from it into one buffer no larger than the largest
// chunk, with no look-ahead and no second thread.
Result<StreamWritten> write_protected_stream(std::span<const std::uint8_t> source, const fs::path& destination,
                                             const Key32& key, std::string_view associated_data) {
  const auto aad = as_bytes(associated_data);
  UniqueFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (fd.get() < 0) return fail(msg::io);
  FileSink out(fd.get(), CachePolicy::write_early);

  const auto prefix = write_stream_header(out);
  if (!prefix) return std::unexpected(prefix.error());

  PlaintextDigest digest;
  if (!digest.start()) return fail(msg::protectFail);
  std::vector<std::uint8_t> sealed(std::min(source.size(), kChunkSize) + kTagSize);  // ciphertext only

  // Always one chunk, an empty one for an empty source.
  const std::uint64_t chunks = source.empty() ? 1 : (source.size() + kChunkSize - 1) / kChunkSize;
  if (chunks - 1 > kMaxChunkIndex) return fail(msg::tooBig);
  for (std::uint64_t index = 0; index < chunks; ++index) {
    const bool last = index + 1 == chunks ? kLastChunk : kNotLastChunk;
    const std::size_t at = static_cast<std::size_t>(index) * kChunkSize;
    const auto plain = source.subspan(at, std::min(kChunkSize, source.size() - at));
    if (!digest.update(plain)) return fail(msg::protectFail);
    const auto stored = std::span(sealed).first(plain.size() + kTagSize);
    if (!aead_encrypt_into(key, chunk_nonce(*prefix, index, last), aad, plain, stored)) return fail(msg::protectFail);
    if (!out.write(stored)) return fail(msg::io);
  }

  StreamWritten written;
  written.size = source.size();
  if (auto done = end_stream(out, fd, digest, written); !done) return std::unexpected(done.error());
  return written;
}

Result<StreamRead> read_protected_stream(const fs::path& stream, const Key32& key, std::string_view associated_data,
                                         StreamSink& sink, CachePolicy cache, Digest wanted) {
  const auto aad = as_bytes(associated_data);
  auto opened = open_regular_for_reading(stream);
  if (!opened) return fail(msg::blobMissing);
  UniqueFd fd(*opened);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  FdSource in(fd.get(), cache);

  std::array<std::uint8_t, kStreamHeaderSize> header{};
  auto got = gather(in, header);
  if (!got || *got != header.size()) return fail(msg::blobCorrupt);
  if (!std::equal(kStreamMagic.begin(), kStreamMagic.end(), header.begin())) return fail(msg::blobCorrupt);
  NoncePrefix prefix{};
  std::copy_n(header.begin() + kStreamMagic.size(), prefix.size(), prefix.begin());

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
    std::span<const std::uint8_t> sealed;
    std::span<std::uint8_t> plain;
    std::array<std::uint8_t, kNonceSize> nonce{};
    bool opened = false;
    bool hashed = true;
  } opening;
  auto open_chunk = [&] {
    opening.opened = aead_decrypt_into(key, opening.nonce, aad, opening.sealed, opening.plain);
    if (opening.opened && hashing) opening.hashed = digest.update(opening.plain);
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
  for (std::uint64_t index = 0;; ++index) {
    const bool last = sizes[ahead] == 0 ? kLastChunk : kNotLastChunk;
    const bool too_short = sizes[current] < kTagSize;
    if (!too_short) {
      opening.sealed = buffers[current].span().first(sizes[current]);
      opening.plain = buffers[current].span().first(sizes[current] - kTagSize);
      opening.nonce = chunk_nonce(prefix, index, last);
      companion.submit(open_chunk);
    }
    const bool sunk = !have_behind || sink.write(buffers[behind].span().first(behind_plain)).has_value();
    std::expected<std::size_t, std::error_code> refill = 0;
    if (sunk && !last) refill = gather(in, buffers[behind].span());
    companion.wait();

    if (!sunk) return fail(msg::io);
    if (too_short || !opening.opened || !opening.hashed)
      return fail(too_short || !opening.opened ? msg::blobCorrupt : msg::io);
    if (!refill) return fail(msg::io);
    read.size += opening.plain.size();

    if (last) {
      if (!sink.write(opening.plain)) return fail(msg::io);
      if (!sink.finish()) return fail(msg::io);
      if (hashing && !digest.finish(read.digest.emplace())) return fail(msg::io);
      return read;
    }
    if (index == kMaxChunkIndex) return fail(msg::blobCorrupt);
    behind_plain = opening.plain.size();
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
                                   SecretBytes& out, const std::function<void(std::span<const std::uint8_t>)>& arrived) {
  out.clear();
  const auto aad = as_bytes(associated_data);
  auto opened = open_regular_for_reading(stream);
  if (!opened) return fail(msg::blobMissing);
  UniqueFd fd(*opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(msg::io);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  FdSource in(fd.get());

  std::array<std::uint8_t, kStreamHeaderSize> header{};
  auto got = gather(in, header);
  if (!got || *got != header.size()) return fail(msg::blobCorrupt);
  if (!std::equal(kStreamMagic.begin(), kStreamMagic.end(), header.begin())) return fail(msg::blobCorrupt);
  NoncePrefix prefix{};
  std::copy_n(header.begin() + kStreamMagic.size(), prefix.size(), prefix.begin());

  // Every chunk but the last is stored whole; the last holds at least its tag.
  const auto stored = static_cast<std::uint64_t>(st.st_size) - kStreamHeaderSize;
  const std::uint64_t chunks = (stored + kStoredChunkSize - 1) / kStoredChunkSize;
  const std::uint64_t last_stored = stored - (chunks == 0 ? 0 : (chunks - 1) * kStoredChunkSize);
  if (chunks == 0 || last_stored < kTagSize || chunks - 1 > kMaxChunkIndex) return fail(msg::blobCorrupt);
  const std::uint64_t plain_size = stored - chunks * kTagSize;
  try {
    // Room for the last chunk's tag, which is read in behind its plaintext.
    out.reserve(static_cast<std::size_t>(plain_size + kTagSize));
  } catch (const std::bad_alloc&) {
    return fail(msg::io);
  } catch (const std::length_error&) {
    return fail(msg::io);
  }

  for (std::uint64_t index = 0; index < chunks; ++index) {
    const bool last = index + 1 == chunks ? kLastChunk : kNotLastChunk;
    const std::size_t length = last ? static_cast<std::size_t>(last_stored) : kStoredChunkSize;
    const std::size_t at = out.size();
    out.resize(at + length);  // within the reserved room: the storage stays put
    const auto sealed = out.span().subspan(at, length);
    auto filled = gather(in, sealed);
    if (!filled) return fail(msg::io);
    if (*filled != length) return fail(msg::blobCorrupt);  // shorter than when it was measured
    const auto plain = sealed.first(length - kTagSize);
    if (!aead_decrypt_into(key, chunk_nonce(prefix, index, last), aad, sealed, plain)) return fail(msg::blobCorrupt);
    out.resize(at + plain.size());
    arrived(out.span());
  }
  return {};
}

}  // namespace mv
