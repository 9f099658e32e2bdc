#include "format/recovery_file.h"

#include <nlohmann/json.hpp>

#include "base/json_writer.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/layer.h"

namespace mv::format {

std::string serialize_recovery_file(const RecoveryFile& f) {
  std::string out;
  json_out::PrettyObject object(out);
  object.number("version", f.version).number("created", f.created);
  write_wrapping(object, f);
  object.close();
  return out;
}

std::optional<RecoveryFile> parse_recovery_file(std::string_view json_text) {
  const auto root = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  RecoveryFile f;
  if (!read_u32(root, "version", f.version) || f.version != 1 || !read_u64(root, "created", f.created) ||
      !read_wrapping(root, f))
    return std::nullopt;
  return f;
}

Result<RecoveryFile> wrap_for_recovery(const Key32& master, const SecretString& symbols, std::uint64_t created) {
  RecoveryFile file;
  static_cast<KeyWrapping&>(file) = MV_TRY(wrap_key(master, symbols.view(), kRecoveryLabel, msg::deriveFail));
  file.created = created;
  return file;
}

Result<Key32> unwrap_recovery(const RecoveryFile& file, const SecretString& symbols) {
  return unwrap_key(file, symbols.view(), kRecoveryLabel, msg::wrongCode);
}

}  // namespace mv::format
