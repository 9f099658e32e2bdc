/*
 * Turns a secret text into an Argon2id key and uses it to seal or open a master key, with JSON
 * helpers for the stored fields. wrap_key draws a salt, derives, draws a nonce, seals and keeps
 * the results as Base64; unwrap_key runs the same derivation from the stored salt and parameters.
 * Both pass through derive_kek, so the parameter bounds hold on either path.
 */
#include "format/key_wrapping.h"

#include <argon2.h>

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "platform/random.h"
#include "platform/scratch_memory.h"

namespace mv::format {
namespace {

constexpr std::size_t kSaltSize = 16;
constexpr std::uint32_t kMaxMemoryKiB = 1u << 20;  // 1 GiB
constexpr std::uint32_t kMaxPasses = 64;
constexpr std::uint32_t kMaxLanes = 64;

}  // namespace

bool kdf_params_acceptable(const KdfParams& p) noexcept {
  // Argon2 needs 8 KiB per lane: 4 lanes need 32, 64 lanes need 512. The product is taken in 64
  // bits because p_cost is not yet bounded at that point and could wrap a 32-bit one.
  return p.m_cost >= 8 && p.m_cost <= kMaxMemoryKiB && std::uint64_t{p.m_cost} >= 8ull * p.p_cost && p.t_cost >= 1 &&
         p.t_cost <= kMaxPasses && p.p_cost >= 1 && p.p_cost <= kMaxLanes;
}

Result<Key32> derive_kek(std::string_view key, std::span<const std::uint8_t> salt, const KdfParams& params) {
  if (!kdf_params_acceptable(params)) return fail(msg::corrupt);
  // These limits also keep the casts to 32-bit lengths below from losing bits.
  if (salt.size() < ARGON2_MIN_SALT_LENGTH || salt.size() > ARGON2_MAX_SALT_LENGTH ||
      key.size() > ARGON2_MAX_PWD_LENGTH)
    return fail(msg::deriveFail);
  Key32 kek;
  // What argon2id_hash_raw (and the reference `argon2` tool) sets up, with lanes
  // = threads, except where the working memory comes from. libargon2 wipes it
  // before handing it to free_cbk.
  argon2_context context{};
  context.out = kek.data();
  context.outlen = Key32::size;
  // The context wants mutable pointers. The default flags do not ask for the password to be
  // cleared, so the caller's text stays as it was.
  context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(key.data()));
  context.pwdlen = static_cast<std::uint32_t>(key.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = params.t_cost;
  context.m_cost = params.m_cost;
  // The lane count shapes the derived key; the thread count affects only speed.
  context.lanes = params.p_cost;
  context.threads = params.p_cost;
  context.version = ARGON2_VERSION_NUMBER;
  context.allocate_cbk = [](std::uint8_t** memory, std::size_t size) {
    *memory = map_scratch(size);
    return *memory != nullptr ? static_cast<int>(ARGON2_OK) : static_cast<int>(ARGON2_MEMORY_ALLOCATION_ERROR);
  };
  context.free_cbk = [](std::uint8_t* memory, std::size_t size) { unmap_scratch(memory, size); };
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&context, Argon2_id);
  if (rc != ARGON2_OK) {
    wipe(kek.span());
    return fail(msg::deriveFail);
  }
  return kek;
}

Result<KeyWrapping> wrap_key(const Key32& master, std::string_view secret, std::string_view label,
                             std::string_view seal_failure) {
  std::array<std::uint8_t, kSaltSize> salt{};
  if (!random_bytes(salt)) return fail(msg::deriveFail);
  KeyWrapping wrapping;
  // The default parameters used here travel in the wrapping, so a later change of defaults leaves
  // older wrappings readable.
  auto kek = MV_TRY(derive_kek(secret, salt, wrapping.kdf));

  std::array<std::uint8_t, kNonceSize> nonce{};
  if (!random_bytes(nonce)) return fail(seal_failure);
  auto wrapped = aead_encrypt(kek, nonce, as_bytes(label), master.span());
  if (!wrapped) return fail(seal_failure);
  wrapping.salt = base64_encode(salt);
  wrapping.nonce = base64_encode(nonce);
  wrapping.wrapped_key = base64_encode(wrapped->span());
  return wrapping;
}

Result<Key32> unwrap_key(const KeyWrapping& wrapping, std::string_view secret, std::string_view label,
                         std::string_view wrong_secret) {
  const auto salt = base64_decode(wrapping.salt);
  const auto nonce = base64_decode(wrapping.nonce);
  const auto wrapped = base64_decode(wrapping.wrapped_key);
  // Undecodable fields answer corrupt before the slow derivation starts. The length check must
  // also come before first<kNonceSize>(), which requires that many bytes.
  if (!salt || !nonce || !wrapped || nonce->size() != kNonceSize) return fail(msg::corrupt);
  auto kek = MV_TRY(derive_kek(secret, salt->span(), wrapping.kdf));
  auto master = aead_decrypt(kek, nonce->span().first<kNonceSize>(), as_bytes(label), wrapped->span());
  // Authentication fails alike for a wrong secret, a different label or altered sealed bytes, so
  // each of them answers wrong_secret.
  if (!master) return fail(wrong_secret);
  if (master->size() != Key32::size) return fail(msg::corrupt);
  return Key32(master->span().first<Key32::size>());
}

bool read_u64(const nlohmann::json& root, const char* name, std::uint64_t& out) {
  const auto it = root.find(name);
  // The parser types -1 as signed and 3.0 as floating, so both are refused, and `out` keeps its
  // old value.
  if (it == root.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

bool read_u32(const nlohmann::json& root, const char* name, std::uint32_t& out) {
  std::uint64_t value = 0;
  if (!read_u64(root, name, value) || value > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool read_text(const nlohmann::json& root, const char* name, std::string& out) {
  const auto it = root.find(name);
  if (it == root.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_wrapping(const nlohmann::json& root, KeyWrapping& out) {
  // Reading stops at the first bad member and can leave `out` partly filled, so use it only after
  // true. Cost bounds are left to derive_kek.
  return read_u32(root, "m_cost", out.kdf.m_cost) && read_u32(root, "t_cost", out.kdf.t_cost) &&
         read_u32(root, "p_cost", out.kdf.p_cost) && read_text(root, "salt", out.salt) &&
         read_text(root, "nonce", out.nonce) && read_text(root, "wrapped_key", out.wrapped_key);
}

void write_wrapping(json_out::PrettyObject& object, const KeyWrapping& w) {
  object.number("m_cost", w.kdf.m_cost)
      .number("t_cost", w.kdf.t_cost)
      .number("p_cost", w.kdf.p_cost)
      .string("salt", w.salt)
      .string("nonce", w.nonce)
      .string("wrapped_key", w.wrapped_key);
}

}  // namespace mv::format
