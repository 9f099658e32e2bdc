/*
 * Overwrites buffers before they are freed or reused. The two wipe functions do the clearing, and
 * the secret classes call them before old storage is replaced. A growing SecretBytes copies into a
 * new block, wipes the old one and then moves the new one in, so the vector never reallocates by
 * itself.
 */
#include "base/secure.h"
#include "base/layer.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace mv::base {

void wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void wipe(std::string& text) noexcept {
  // capacity() covers the whole heap block or the whole short-string buffer.
  wipe(text.data(), text.capacity());
  text.clear();
}

Key32::Key32(std::span<const std::uint8_t, size> bytes) noexcept {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

void SecretBytes::clear() noexcept {
  // The whole capacity is wiped because a shrinking resize leaves old bytes beyond size().
  wipe(bytes_.data(), bytes_.capacity());
  bytes_.clear();
}

void SecretBytes::resize(std::size_t n) {
  if (n > bytes_.capacity()) {
    std::vector<std::uint8_t> larger;
    // At least doubling keeps repeated appends cheap: from capacity 100, asking for 101 reserves
    // 200 and asking for 500 reserves 500.
    larger.reserve(std::max(n, bytes_.capacity() * 2));
    larger.assign(bytes_.begin(), bytes_.end());
    clear();
    bytes_ = std::move(larger);
  }
  bytes_.resize(n);
}

void SecretBytes::reserve(std::size_t n) {
  if (n <= bytes_.capacity()) return;
  std::vector<std::uint8_t> larger;
  larger.reserve(n);
  larger.assign(bytes_.begin(), bytes_.end());
  clear();
  bytes_ = std::move(larger);
}

// `more` must not point into this buffer, since growing wipes the old block before the copy.
void SecretBytes::append(std::span<const std::uint8_t> more) {
  const std::size_t old = bytes_.size();
  resize(old + more.size());
  std::copy(more.begin(), more.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(old));
}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) {
    wipe(text_);
    text_ = other.text_;
  }
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe(text_);
    text_ = std::move(other.text_);
    // Moving a short string copies it out of the inline buffer, so the source can still hold the
    // text until this wipe.
    wipe(other.text_);
  }
  return *this;
}

}  // namespace mv::base
