#pragma once
// A master key wrapped under a key derived from a secret text: the Argon2id
// parameters, the salt, the nonce and the sealed key. "vault.json" holds one
// under the user's key and "recovery.json" one under the recovery code; both
// store these fields with the same names and read and write them here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json_writer.h"
#include "base/result.h"
#include "base/secure.h"
#include "format/layer.h"

namespace mv::format {

struct KdfParams {
  std::uint32_t m_cost = 65536;  // KiB
  std::uint32_t t_cost = 3;      // passes
  std::uint32_t p_cost = 4;      // lanes
};

struct KeyWrapping {
  KdfParams kdf;
  std::string salt;         // Base64 of 16 bytes
  std::string nonce;        // Base64 of 12 bytes
  std::string wrapped_key;  // Base64 of 48 bytes: master key ‖ tag
};

// True when the parameters are within the bounds this program accepts.
bool kdf_params_acceptable(const KdfParams& params) noexcept;

// Argon2id, version 0x13, 32-byte output, threads = lanes. Bounds are checked
// before any work.
Result<Key32> derive_kek(std::string_view key, std::span<const std::uint8_t> salt, const KdfParams& params);

// Seals `master` under the key derived from `secret` with a fresh salt, a fresh
// nonce and the default parameters; `label` binds the wrapping to its file. A
// failure to draw the salt or to derive answers deriveFail, one to draw the
// nonce or to seal answers `seal_failure`.
Result<KeyWrapping> wrap_key(const Key32& master, std::string_view secret, std::string_view label,
                             std::string_view seal_failure);

// The master key, `wrong_secret` when the secret does not open the wrapping,
// corrupt when the fields are not a wrapping.
Result<Key32> unwrap_key(const KeyWrapping& wrapping, std::string_view secret, std::string_view label,
                         std::string_view wrong_secret);

// Reads the six members into `out`; false when one is missing, of another
// type, or a number past 32 bits.
bool read_wrapping(const nlohmann::json& root, KeyWrapping& out);
// One member of the stored forms: an unsigned number (within 32 bits for
// read_u32) or a text; false when missing or of another type.
bool read_u64(const nlohmann::json& root, const char* name, std::uint64_t& out);
bool read_u32(const nlohmann::json& root, const char* name, std::uint32_t& out);
bool read_text(const nlohmann::json& root, const char* name, std::string& out);

// The six members, in their stored order, after those the caller wrote.
void write_wrapping(json_out::PrettyObject& object, const KeyWrapping& wrapping);

}  // namespace mv::format
