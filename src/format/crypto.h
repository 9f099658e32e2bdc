#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag appended to the ciphertext,
// and the sealed record built on it: nonce ‖ ciphertext ‖ tag.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/secure.h"
#include "format/layer.h"

namespace mv::format {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kMinRecordSize = kNonceSize + kTagSize;

// Associated data that binds a ciphertext to its role. Part of the vault format:
// a vault written with other labels cannot be opened.
inline constexpr std::string_view kKeyLabel = "marrowvale.key.wrap";      // 19 bytes
inline constexpr std::string_view kIndexLabel = "marrowvale.index.seal";  // 21 bytes
static_assert(kKeyLabel.size() == 19 && kIndexLabel.size() == 21);

using Nonce = std::span<const std::uint8_t, kNonceSize>;

inline std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Ciphertext followed by the tag; nothing when the input exceeds the limits of
// one GCM call (2^36 bytes).
[[nodiscard]] std::optional<SecretBytes> aead_encrypt(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                                                      std::span<const std::uint8_t> plaintext);

// Writes ciphertext ‖ tag into `out`, which must hold plaintext.size() + 16 bytes.
// For callers that reuse one buffer for many chunks.
[[nodiscard]] bool aead_encrypt_into(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                                     std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out);

// The plaintext, or nothing for every kind of failure: too short, too long, or a
// tag that does not verify.
[[nodiscard]] std::optional<SecretBytes> aead_decrypt(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                                                      std::span<const std::uint8_t> sealed);

// Writes the plaintext into `out`, which must hold sealed.size() - 16 bytes. On
// failure `out` is wiped.
[[nodiscard]] bool aead_decrypt_into(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                                     std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out);

// nonce ‖ ciphertext ‖ tag with a fresh random nonce; nothing if the random
// generator or the cipher fails.
[[nodiscard]] std::optional<SecretBytes> seal_record(const Key32& key, std::string_view label,
                                                     std::span<const std::uint8_t> plaintext);

// Records shorter than 28 bytes are refused without running the cipher.
[[nodiscard]] std::optional<SecretBytes> open_record(const Key32& key, std::string_view label,
                                                     std::span<const std::uint8_t> record);

}  // namespace mv::format
