#include "format/header.h"

#include <argon2.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_writer.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/layer.h"
#include "platform/durable_files.h"
#include "platform/random.h"
#include "platform/scratch_memory.h"

namespace mv::format {
namespace {

using nlohmann::json;

constexpr std::size_t kSaltSize = 16;
constexpr std::uint32_t kMaxMemoryKiB = 1u << 20;  // 1 GiB
constexpr std::uint32_t kMaxPasses = 64;
constexpr std::uint32_t kMaxLanes = 64;

bool read_u32(const json& root, const char* name, std::uint32_t& out) {
  const auto it = root.find(name);
  if (it == root.end() || !it->is_number_unsigned()) return false;
  const auto value = it->get<std::uint64_t>();
  if (value > std::numeric_limits<std::uint32_t>::max()) return false;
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

std::string serialize_header(const Header& h) {
  std::string out = "{\n";
  auto number_line = [&](std::string_view name, std::uint32_t value) {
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
  number_line("version", h.version);
  number_line("m_cost", h.kdf.m_cost);
  number_line("t_cost", h.kdf.t_cost);
  number_line("p_cost", h.kdf.p_cost);
  text_line("salt", h.salt, false);
  text_line("nonce", h.nonce, false);
  text_line("wrapped_key", h.wrapped_key, true);
  out += "}";
  return out;
}

std::optional<Header> parse_header(std::string_view json_text) {
  const json root = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  Header h;
  if (!read_u32(root, "version", h.version) || !read_u32(root, "m_cost", h.kdf.m_cost) ||
      !read_u32(root, "t_cost", h.kdf.t_cost) || !read_u32(root, "p_cost", h.kdf.p_cost) ||
      !read_text(root, "salt", h.salt) || !read_text(root, "nonce", h.nonce) ||
      !read_text(root, "wrapped_key", h.wrapped_key))
    return std::nullopt;
  return h;
}

bool kdf_params_acceptable(const KdfParams& p) noexcept {
  return p.m_cost >= 8 && p.m_cost <= kMaxMemoryKiB && std::uint64_t{p.m_cost} >= 8ull * p.p_cost && p.t_cost >= 1 &&
         p.t_cost <= kMaxPasses && p.p_cost >= 1 && p.p_cost <= kMaxLanes;
}

Result<Key32> derive_kek(std::string_view key, std::span<const std::uint8_t> salt, const KdfParams& params) {
  if (!kdf_params_acceptable(params)) return fail(msg::corrupt);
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
  context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(key.data()));
  context.pwdlen = static_cast<std::uint32_t>(key.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = params.t_cost;
  context.m_cost = params.m_cost;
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

Result<Header> wrap_master_key(const Key32& master, SecretString& key, std::string_view wrap_failure) {
  struct WipeOnExit {
    SecretString& key;
    ~WipeOnExit() { key.clear(); }
  } wipe_key{key};

  std::array<std::uint8_t, kSaltSize> salt{};
  if (!random_bytes(salt)) return fail(msg::deriveFail);
  const KdfParams params;
  auto kek = derive_kek(key.view(), salt, params);
  key.clear();
  if (!kek) return std::unexpected(kek.error());

  std::array<std::uint8_t, kNonceSize> nonce{};
  if (!random_bytes(nonce)) return fail(wrap_failure);
  auto wrapped = aead_encrypt(*kek, nonce, as_bytes(kKeyLabel), master.span());
  if (!wrapped) return fail(wrap_failure);

  Header header;
  header.kdf = params;
  header.salt = base64_encode(salt);
  header.nonce = base64_encode(nonce);
  header.wrapped_key = base64_encode(wrapped->span());
  return header;
}

Result<NewVaultKeys> create_header(SecretString& key) {
  NewVaultKeys keys;
  if (!random_bytes(keys.master_key.span())) {
    key.clear();
    return fail(msg::createFail);
  }
  auto header = MV_TRY(wrap_master_key(keys.master_key, key, msg::createFail));
  keys.header = std::move(header);
  return keys;
}

Status write_header(const std::filesystem::path& vault_dir, const Header& header) {
  const std::string text = serialize_header(header);
  MV_TRY(or_fail(write_atomic(vault_dir / kHeaderFileName, as_bytes(text)), msg::io, "write_atomic"));
  return {};
}

Result<Key32> read_header_and_unwrap(const std::filesystem::path& vault_dir, SecretString& key) {
  auto file = read_whole_file(vault_dir / kHeaderFileName, kHeaderMaxBytes);
  if (!file) {
    key.clear();
    return fail(msg::noVault);
  }
  return unwrap_header_text(file->view(), key);
}

Result<Key32> unwrap_header_text(std::string_view text, SecretString& key) {
  // The key text is wiped on every way out of this function.
  struct WipeOnExit {
    SecretString& key;
    ~WipeOnExit() { key.clear(); }
  } wipe_key{key};

  const auto header = parse_header(text);
  if (!header) return fail(msg::corrupt);
  const auto salt = base64_decode(header->salt);
  const auto nonce = base64_decode(header->nonce);
  const auto wrapped = base64_decode(header->wrapped_key);
  if (!salt || !nonce || !wrapped || nonce->size() != kNonceSize) return fail(msg::corrupt);

  auto kek = derive_kek(key.view(), salt->span(), header->kdf);
  key.clear();
  if (!kek) return std::unexpected(kek.error());

  auto master = aead_decrypt(*kek, nonce->span().first<kNonceSize>(), as_bytes(kKeyLabel), wrapped->span());
  if (!master) return fail(msg::wrongKey);
  if (master->size() != Key32::size) return fail(msg::corrupt);
  return Key32(master->span().first<Key32::size>());
}

}  // namespace mv::format
