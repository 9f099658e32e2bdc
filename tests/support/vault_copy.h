#pragma once
// A vault made once by a test and copied afresh for every run that spoils it.
#include <filesystem>

#include "support/temp_dir.h"

namespace mv::test {

// The runner's data folder of `templ` (vault, settings) copied below `home`.
inline void copy_vault_data(const TempDir& templ, const TempDir& home) {
  std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
}

}  // namespace mv::test
