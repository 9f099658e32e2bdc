#pragma once
// The SHA-256 of what a source yields, taken as it passes: a layer over any
// source, as WatchedSource is for progress. The writer of a stream reads its
// plaintext through one and so gets the digest of exactly what it sealed,
// while the bytes are still in the cache of the core that read them.
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>

#include "library/companion.h"
#include "library/layer.h"
#include "library/stream_io.h"

namespace mv::library {

class HashingSource final : public ByteSource {
 public:
  explicit HashingSource(ByteSource& inner) : inner_(inner), ok_(digest_.start()) {}

  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override {
    auto n = inner_.read_some(buffer);
    if (n && *n > 0) {
      ok_ = digest_.update(buffer.first(*n)) && ok_;
      read_ += *n;
    }
    return n;
  }

  // False once the digest failed: the bytes still pass, and the caller says
  // why the stream is refused.
  [[nodiscard]] bool ok() const noexcept { return ok_; }
  std::uint64_t bytes_read() const noexcept { return read_; }
  // Ends the digest; only once, after the source's end.
  [[nodiscard]] bool finish(Sha256& out) { return ok_ && digest_.finish(out); }

 private:
  ByteSource& inner_;
  PlaintextDigest digest_;
  bool ok_;
  std::uint64_t read_ = 0;
};

}  // namespace mv::library
