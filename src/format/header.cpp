/*
 * Turns the vault header into JSON and back, and wraps or unwraps the master key under the user's
 * key. create_header draws a new master key and has wrap_master_key build the header; storing it
 * takes a separate call to write_header. Reading loads the file, parses it and unwraps the key.
 * Functions that take `key` as a SecretString use it up: it is empty when they return, so a caller
 * that needs it again must keep its own copy.
 */
#include "format/header.h"

#include <nlohmann/json.hpp>

#include "base/json_writer.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/layer.h"
#include "platform/durable_files.h"
#include "platform/random.h"

namespace mv::format {

std::string serialize_header(const Header& h) {
  std::string out;
  json_out::PrettyObject object(out);
  object.number("version", h.version);
  write_wrapping(object, h);
  object.close();
  return out;
}

std::optional<Header> parse_header(std::string_view json_text) {
  // With exceptions off, malformed JSON comes back as a discarded value, which the next line
  // tests.
  const auto root = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  Header h;
  if (!read_u32(root, "version", h.version) || !read_wrapping(root, h)) return std::nullopt;
  return h;
}

Result<Header> wrap_master_key(const Key32& master, SecretString& key, std::string_view wrap_failure) {
  const WipeOnExit wipe_key{key};

  auto wrapping = wrap_key(master, key.view(), kKeyLabel, wrap_failure);
  if (!wrapping) return std::unexpected(wrapping.error());
  Header header;
  // Only the base part is assigned, so version keeps its default of 1.
  static_cast<KeyWrapping&>(header) = std::move(*wrapping);
  return header;
}

Result<NewVaultKeys> create_header(SecretString& key) {
  NewVaultKeys keys;
  if (!random_bytes(keys.master_key.span())) {
    // wrap_master_key, which clears the key on the normal path, is not reached from here.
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
  const WipeOnExit wipe_key{key};

  const auto header = parse_header(text);
  if (!header) return fail(msg::corrupt);
  // The result is built before wipe_key's destructor runs, so the view still sees the key text.
  return unwrap_key(*header, key.view(), kKeyLabel, msg::wrongKey);
}

}  // namespace mv::format
