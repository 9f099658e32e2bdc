#pragma once
// What a test of a header replacement reads back from the vault folder.
#include <filesystem>
#include <map>
#include <string>

#include "format/header.h"
#include "support/test_layers.h"

namespace mv::test {

// Every file of the vault but the header, by name, with its content: what a
// key change or a recovery must leave as it was.
std::map<std::string, std::string> all_but_header(const std::filesystem::path& vault_dir);

// The header on the disk, parsed, checking on the way that its bytes are
// exactly what serializing it writes (only values change, never the layout).
Header header_of(const std::filesystem::path& vault_dir);

}  // namespace mv::test
