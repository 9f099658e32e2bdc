#pragma once
// Vaults with known files, backed up and restored through the runner, for the
// tests that check what a backup holds after whatever happened to it.
#include <filesystem>
#include <map>
#include <string>

#include "support/runner.h"
#include "support/temp_dir.h"
#include "support/test_layers.h"

namespace mv::test {

// File name -> content.
using FileSet = std::map<std::string, std::string>;

// Hides each file of `files` (written below `home/in`) through `runner`;
// answers name -> id.
std::map<std::string, std::string> hide_files(Runner& runner, const TempDir& home, const FileSet& files);

struct RestoredBackup {
  Answer answer;  // of restore_vault
  FileSet files;  // every file of the restored vault, restored out of it
};

// Restores a vault from `backup` in a fresh home with `key`, then takes every
// file out of it. The backup itself is only read.
RestoredBackup restore_backup(const std::filesystem::path& backup, const std::string& key);

// Every file below `folder`, relative path -> content: to tell that nothing changed.
FileSet tree_of(const std::filesystem::path& folder);

}  // namespace mv::test
