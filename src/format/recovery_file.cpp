/*
 * Builds, reads and opens the JSON record that holds a master key sealed under a recovery code.
 * wrap_for_recovery fills a RecoveryFile and serialize_recovery_file turns it into text; on the
 * way back parse_recovery_file checks only the JSON members, and unwrap_recovery decodes the
 * Base64 and opens the seal. Salt, nonce and costs travel in the record because opening must
 * repeat the same derivation.
 */
#include "format/recovery_file.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_writer.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/layer.h"
#include "platform/random.h"

namespace mv::format {
namespace {

using nlohmann::json;

constexpr std::size_t kSaltSize = 16;

bool read_u64(const json& root, const char* name, std::uint64_t& out) {
  const auto it = root.find(name);
  // A missing member, a negative number or a fraction gives false and leaves `out` unchanged.
  if (it == root.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

bool read_u32(const json& root, const char* name, std::uint32_t& out) {
  std::uint64_t value = 0;
  // Read at full width first, so 4294967296 is refused rather than cut down to 0.
  if (!read_u64(root, name, value) || value > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool read_text(const json& root, const char* name, std::string& out) {
  const auto it = root.find(name);
  if (it == root.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::string serialize_recovery_file(const RecoveryFile& f) {
  std::string out = "{\n";
  // Number lines end in a comma every time, so a text member has to close the object.
  auto number_line = [&](std::string_view name, std::uint64_t value) {
    out += "  ";
    json_out::string(out, name);
    out += ": ";
    json_out::number(out, value);
    out += ",\n";
  };
  auto text_line = [&](std::string_view name, std::string_view value, bool last) {
    out += "  ";
    json_out::string(out, name);
    out += ": ";
    json_out::string(out, value);
    out += last ? "\n" : ",\n";
  };
  number_line("version", f.version);
  number_line("created", f.created);
  number_line("m_cost", f.kdf.m_cost);
  number_line("t_cost", f.kdf.t_cost);
  number_line("p_cost", f.kdf.p_cost);
  text_line("salt", f.salt, false);
  text_line("nonce", f.nonce, false);
  text_line("wrapped_key", f.wrapped_key, true);
  out += "}";
  return out;
}

std::optional<RecoveryFile> parse_recovery_file(std::string_view json_text) {
  // With exceptions off, malformed text comes back as a discarded value, which the next line turns
  // into nothing.
  const json root = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  RecoveryFile f;
  // The version is tested before the other members are read, so a record of another version is
  // refused whatever else it holds.
  if (!read_u32(root, "version", f.version) || f.version != 1 || !read_u64(root, "created", f.created) ||
      !read_u32(root, "m_cost", f.kdf.m_cost) || !read_u32(root, "t_cost", f.kdf.t_cost) ||
      !read_u32(root, "p_cost", f.kdf.p_cost) || !read_text(root, "salt", f.salt) ||
      !read_text(root, "nonce", f.nonce) || !read_text(root, "wrapped_key", f.wrapped_key))
    return std::nullopt;
  return f;
}

Result<RecoveryFile> wrap_for_recovery(const Key32& master, const SecretString& symbols, std::uint64_t created) {
  std::array<std::uint8_t, kSaltSize> salt{};
  if (!random_bytes(salt)) return fail(msg::deriveFail);
  RecoveryFile file;
  file.created = created;
  // The symbols are hashed byte for byte: "ABCD-EFGH" and "ABCDEFGH" would derive different keys,
  // so wrapping and opening both need the normalized form.
  auto kek = MV_TRY(derive_kek(symbols.view(), salt, file.kdf));

  std::array<std::uint8_t, kNonceSize> nonce{};
  if (!random_bytes(nonce)) return fail(msg::deriveFail);
  auto wrapped = aead_encrypt(kek, nonce, as_bytes(kRecoveryLabel), master.span());
  if (!wrapped) return fail(msg::deriveFail);
  file.salt = base64_encode(salt);
  file.nonce = base64_encode(nonce);
  file.wrapped_key = base64_encode(wrapped->span());
  return file;
}

Result<Key32> unwrap_recovery(const RecoveryFile& file, const SecretString& symbols) {
  const auto salt = base64_decode(file.salt);
  const auto nonce = base64_decode(file.nonce);
  const auto wrapped = base64_decode(file.wrapped_key);
  // Damage visible without the code is reported as corrupt here, before the costly derivation.
  if (!salt || !nonce || !wrapped || nonce->size() != kNonceSize) return fail(msg::corrupt);
  auto kek = MV_TRY(derive_kek(symbols.view(), salt->span(), file.kdf));
  auto master = aead_decrypt(kek, nonce->span().first<kNonceSize>(), as_bytes(kRecoveryLabel), wrapped->span());
  // A mistyped code and altered sealed bytes both fail authentication and cannot be told apart, so
  // both answer wrongCode.
  if (!master) return fail(msg::wrongCode);
  // The sealed text can authenticate and still hold something other than 32 bytes; first() below
  // needs the full length.
  if (master->size() != Key32::size) return fail(msg::corrupt);
  return Key32(master->span().first<Key32::size>());
}

}  // namespace mv::format
