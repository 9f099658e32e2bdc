// Looks for a vault's secrets in the memory of a running app, for the
// end-to-end tests: the key text, the master key it unwraps, and every file
// key of the index, raw and as stored (Base64), and every hidden file's name.
// Prints one JSON object:
//   {"found": ["key text", "master key", "file key 0", "file key 0 (Base64)", "name 0", ...]}
// usage: e2e-secret-probe PID VAULT_DIR KEY_TEXT
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "format/header.h"
#include "format/index.h"
#include "support/process_memory.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: e2e-secret-probe PID VAULT_DIR KEY_TEXT\n";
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
    needles.emplace_back("name " + std::to_string(i), entry.name.str());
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
