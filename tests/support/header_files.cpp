/*
 * Reads a vault folder back in two halves, the header and everything else, so that a test can show
 * that one changed and the other did not.
 */
#include "support/header_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mv::test {

namespace fs = std::filesystem;

std::map<std::string, std::string> all_but_header(const fs::path& vault_dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(vault_dir)) {
    // The name is compared at any depth, so a file called like the header in a subfolder is left
    // out too.
    if (!item.is_regular_file() || item.path().filename() == kHeaderFileName) continue;
    files[fs::relative(item.path(), vault_dir).string()] = read_text(item.path());
  }
  return files;
}

Header header_of(const fs::path& vault_dir) {
  const auto text = read_text(vault_dir / kHeaderFileName);
  const auto header = parse_header(text);
  EXPECT_TRUE(header) << "the header parses";
  EXPECT_EQ(serialize_header(header.value_or(Header{})), text) << "the header keeps its layout";
  // An unreadable header yields a default one, so the test goes on with the failure recorded.
  return header.value_or(Header{});
}

}  // namespace mv::test
