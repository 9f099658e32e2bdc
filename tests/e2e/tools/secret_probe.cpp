// Looks for a vault's secrets in the memory of a running app, for the
// end-to-end tests: the key text, the master key it unwraps, and every file
// key of the index, raw and as stored (Base64), and every hidden file's name:
// as UTF-8, as the window escapes it on its way to the page (\u00e7 for a
// "ç"), and in the engine's 16-bit form. Prints one JSON object:
//   {"found": ["key text", "master key", "file key 0", "file key 0 (Base64)", "name 0", ...]}
// Any further texts (other keys, a recovery code) are looked for too, as
// "secret 0", "secret 1", ..., each also in its 16-bit form.
// usage: e2e-secret-probe PID VAULT_DIR KEY_TEXT [SECRET...]
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_writer.h"
#include "format/header.h"
#include "format/index.h"
#include "support/process_memory.h"

namespace {

// The UTF-16LE bytes of a UTF-8 text.
std::string utf16le(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0x7f >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3f);
    i += length;
    const auto unit = [&out](char32_t u) {
      out += static_cast<char>(u & 0xff);
      out += static_cast<char>(u >> 8);
    };
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xd800 + ((c - 0x10000) >> 10));
      unit(0xdc00 + ((c - 0x10000) & 0x3ff));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: e2e-secret-probe PID VAULT_DIR KEY_TEXT [SECRET...]\n";
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::atoi(argv[1]));
  const std::filesystem::path vault_dir = argv[2];
  mv::base::SecretString key{std::string(argv[3])};
  const auto master = mv::format::read_header_and_unwrap(vault_dir, key);
  if (!master) {
    std::cerr << "e2e-secret-probe: cannot unwrap the vault: " << master.error() << '\n';
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> needles = {
      {"key text", std::string(argv[3])},
      {"master key", std::string(reinterpret_cast<const char*>(master->data()), mv::base::Key32::size)},
  };
  for (int i = 4; i < argc; ++i) {
    needles.emplace_back("secret " + std::to_string(i - 4), std::string(argv[i]));
    needles.emplace_back("secret " + std::to_string(i - 4) + " (UTF-16)", utf16le(argv[i]));
  }
  const auto index = mv::format::load_index(vault_dir, *master);
  if (!index) {
    std::cerr << "e2e-secret-probe: cannot read the index: " << index.error() << '\n';
    return 1;
  }
  for (std::size_t i = 0; i < index->entries.size(); ++i) {
    const auto& entry = index->entries[i];
    const auto raw = mv::base::base64_decode(entry.key.view());
    if (!raw) continue;
    needles.emplace_back("file key " + std::to_string(i), std::string(raw->view()));
    needles.emplace_back("file key " + std::to_string(i) + " (Base64)", entry.key.str());
    const std::string name = entry.name.str();
    needles.emplace_back("name " + std::to_string(i), name);
    if (const auto escaped = mv::base::json_out::ascii_only(name); escaped != name)
      needles.emplace_back("name " + std::to_string(i) + " (escaped)", escaped);
    needles.emplace_back("name " + std::to_string(i) + " (UTF-16)", utf16le(name));
  }
  std::vector<std::string> texts;
  for (const auto& needle : needles) texts.push_back(needle.second);
  const auto found = mv::test::needles_in_process(pid, texts);
  nlohmann::json names = nlohmann::json::array();
  for (const auto& needle : needles)
    if (std::find(found.begin(), found.end(), needle.second) != found.end()) names.push_back(needle.first);
  std::cout << nlohmann::json{{"found", names}, {"files", index->entries.size()}}.dump() << '\n';
  return 0;
}
