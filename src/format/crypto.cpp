/*
 * Encrypts and authenticates with AES-256-GCM through OpenSSL's EVP calls. The `_into` functions
 * work on a caller's buffer of exactly the right size; aead_encrypt and aead_decrypt allocate that
 * buffer and turn false into nothing. A sealed record carries its random nonce in front and uses
 * the label as associated data, so opening it needs the same key and label. Each operation has its
 * own cipher context; only the cipher object is shared.
 */
#include "format/crypto.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "format/layer.h"
#include "platform/random.h"

namespace mv::format {
namespace {

// One GCM invocation may process at most 2^36 - 32 bytes of plaintext (SP 800-38D).
constexpr std::uint64_t kMaxGcmBytes = (std::uint64_t{1} << 36) - 32;

// Frees the context on every return path, which also clears the key material held in it.
struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// The cipher object is fetched once per process; OpenSSL chooses AES-NI and
// PCLMULQDQ code paths when the processor has them.
const EVP_CIPHER* aes_256_gcm() {
  static const EVP_CIPHER* cipher = EVP_aes_256_gcm();
  return cipher;
}

bool within_limits(std::span<const std::uint8_t> aad, std::size_t text_size) {
  return aad.size() <= kMaxGcmBytes && text_size <= kMaxGcmBytes;
}

// EVP takes int lengths; feed long inputs in pieces.
template <class Update>
bool feed(std::span<const std::uint8_t> in, std::uint8_t* out, Update update) {
  // 2^30 fits in an int, so 2.5 GiB is fed as 1, 1 and 0.5 GiB. GCM puts out as many bytes as it
  // takes in, so one offset serves both sides. Empty input makes no call and succeeds.
  constexpr std::size_t kStep = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < in.size()) {
    const std::size_t n = std::min(kStep, in.size() - done);
    int written = 0;
    // A null output pointer tells EVP that the bytes are associated data, to be authenticated but
    // not encrypted.
    if (!update(out ? out + done : nullptr, &written, in.data() + done, static_cast<int>(n))) return false;
    done += n;
  }
  return true;
}

}  // namespace

// A nonce must never be used twice with the same key: a repeat breaks both the secrecy and the
// authentication of GCM.
bool aead_encrypt_into(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                       std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  if (!within_limits(aad, plaintext.size()) || out.size() != plaintext.size() + kTagSize) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  auto update = [&](std::uint8_t* o, int* w, const std::uint8_t* i, int n) {
    return EVP_EncryptUpdate(ctx.get(), o, w, i, n) == 1;
  };
  int final_len = 0;
  // The order is fixed: key and nonce, associated data, text, final, and only then the tag, which
  // does not exist before the final call. That call writes no bytes in GCM, so it may point at the
  // tag's place. An empty plaintext yields just the 16-byte tag.
  return EVP_EncryptInit_ex2(ctx.get(), aes_256_gcm(), key.data(), nonce.data(), nullptr) == 1 &&
         feed(aad, nullptr, update) && feed(plaintext, out.data(), update) &&
         EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &final_len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                             out.data() + plaintext.size()) == 1;
}

std::optional<SecretBytes> aead_encrypt(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                                        std::span<const std::uint8_t> plaintext) {
  // Tested before the tag size is added, so the sum cannot wrap and an oversized input allocates
  // nothing.
  if (!within_limits(aad, plaintext.size())) return std::nullopt;
  SecretBytes out(plaintext.size() + kTagSize);
  if (!aead_encrypt_into(key, nonce, aad, plaintext, out.span())) return std::nullopt;
  return out;
}

bool aead_decrypt_into(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                       std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) {
  // The length test must come first, because the subtractions after it would wrap for fewer than
  // 16 bytes.
  if (sealed.size() < kTagSize || !within_limits(aad, sealed.size() - kTagSize) ||
      out.size() != sealed.size() - kTagSize)
    return false;
  const auto body = sealed.first(sealed.size() - kTagSize);
  // OpenSSL takes the expected tag through a non-const pointer but only reads it.
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy(sealed.end() - kTagSize, sealed.end(), tag.begin());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  auto update = [&](std::uint8_t* o, int* w, const std::uint8_t* i, int n) {
    return EVP_DecryptUpdate(ctx.get(), o, w, i, n) == 1;
  };
  int final_len = 0;
  // EVP_DecryptFinal_ex compares the tag in constant time.
  const bool ok = EVP_DecryptInit_ex2(ctx.get(), aes_256_gcm(), key.data(), nonce.data(), nullptr) == 1 &&
                  feed(aad, nullptr, update) && feed(body, out.data(), update) &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), out.data() + body.size(), &final_len) == 1;
  // Plaintext is written out before the tag is compared, so after a failed check the buffer holds
  // unauthenticated data that must not be used.
  if (!ok) wipe(out);
  return ok;
}

std::optional<SecretBytes> aead_decrypt(const Key32& key, Nonce nonce, std::span<const std::uint8_t> aad,
                                        std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kTagSize) return std::nullopt;
  SecretBytes out(sealed.size() - kTagSize);
  if (!aead_decrypt_into(key, nonce, aad, sealed, out.span())) return std::nullopt;
  return out;
}

std::optional<SecretBytes> seal_record(const Key32& key, std::string_view label,
                                       std::span<const std::uint8_t> plaintext) {
  if (!within_limits(as_bytes(label), plaintext.size())) return std::nullopt;
  // A 100-byte plaintext makes a 128-byte record: nonce at 0 to 11, ciphertext at 12 to 111, tag
  // at 112 to 127.
  SecretBytes record(kNonceSize + plaintext.size() + kTagSize);
  // This is a view into the record, so the random bytes land in their final place and are then
  // read from there as the nonce.
  auto nonce = record.span().first<kNonceSize>();
  if (!random_bytes(nonce)) return std::nullopt;
  if (!aead_encrypt_into(key, nonce, as_bytes(label), plaintext, record.span().subspan(kNonceSize)))
    return std::nullopt;
  return record;
}

std::optional<SecretBytes> open_record(const Key32& key, std::string_view label, std::span<const std::uint8_t> record) {
  if (record.size() < kMinRecordSize) return std::nullopt;
  return aead_decrypt(key, record.first<kNonceSize>(), as_bytes(label), record.subspan(kNonceSize));
}

}  // namespace mv::format
