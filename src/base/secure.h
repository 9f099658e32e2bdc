#pragma once
// Holders for secrets that overwrite their memory with zeros before releasing it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/layer.h"

namespace mv::base {

// Overwrites the bytes in a way the compiler may not remove.
void wipe(void* data, std::size_t size) noexcept;

inline void wipe(std::span<std::uint8_t> bytes) noexcept { wipe(bytes.data(), bytes.size()); }

// Overwrites the whole buffer of a string, not only its length, then empties it.
void wipe(std::string& text) noexcept;

// A fixed 32-byte key: master key, key-encryption key or a file's key.
class Key32 {
 public:
  static constexpr std::size_t size = 32;
  Key32() = default;
  explicit Key32(std::span<const std::uint8_t, size> bytes) noexcept;
  Key32(const Key32& other) = default;
  Key32& operator=(const Key32& other) = default;
  ~Key32() { wipe(bytes_.data(), bytes_.size()); }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::span<const std::uint8_t, size> span() const noexcept { return bytes_; }
  std::span<std::uint8_t, size> span() noexcept { return bytes_; }

 private:
  std::array<std::uint8_t, size> bytes_{};
};

// A byte buffer whose contents are wiped whenever its memory is released:
// on destruction, on growth and on clear().
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n) {}
  SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { clear(); }

  void clear() noexcept;
  // Changes the size; when the buffer must grow, the old one is wiped first.
  void resize(std::size_t n);
  // Makes room for `n` bytes up front so that appending does not move the contents.
  void reserve(std::size_t n);
  void append(std::span<const std::uint8_t> more);

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::span<std::uint8_t> span() noexcept { return bytes_; }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A text whose buffer is wiped when it is released or replaced. Used for the
// user's key and for the sensitive texts of index entries.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string&& text) noexcept : text_(std::move(text)) { wipe(text); }
  explicit SecretString(std::string_view text) : text_(text) {}
  SecretString(const SecretString& other) : text_(other.text_) {}
  SecretString& operator=(const SecretString& other);
  SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString() { wipe(text_); }

  const std::string& str() const noexcept { return text_; }
  std::string_view view() const noexcept { return text_; }
  const char* data() const noexcept { return text_.data(); }
  std::size_t size() const noexcept { return text_.size(); }
  bool empty() const noexcept { return text_.empty(); }
  void clear() noexcept { wipe(text_); }
  bool operator==(const SecretString& other) const noexcept { return text_ == other.text_; }

 private:
  std::string text_;
};

// Clears the secret texts it names when its scope ends, on every way out of
// it: `WipeOnExit wipe_keys{old_key, new_key};`.
template <class... Secrets>
class WipeOnExit {
 public:
  explicit WipeOnExit(Secrets&... secrets) noexcept : secrets_(secrets...) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() {
    std::apply([](auto&... secret) { (secret.clear(), ...); }, secrets_);
  }

 private:
  std::tuple<Secrets&...> secrets_;
};

}  // namespace mv::base
