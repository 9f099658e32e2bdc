#pragma once
// Moving a file from the user's disk into the vault: checked, encrypted into a
// partial blob, read back and compared, renamed, indexed, and only then deleted
// from its place. Any failure leaves the disk and the vault as they were.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

inline constexpr std::string_view kPartialExtension = ".part";

struct SourceInfo {
  std::string name;        // the path's last component
  std::uint64_t size = 0;  // as the file system reports it
};

// The checks shared by inspect_path and hide_file, in order: locked vault, no
// metadata, a link or special file, a folder (or a link to one), a path inside
// the vault or temporary folder (as given or resolved), an unusable name.
Result<SourceInfo> validate_source(const OpenVault& vault, const std::filesystem::path& path);

// The FileView JSON of the new entry.
// `watch` hears of the bytes written and read back, and may stop the hiding
// until the blob takes its final name ("cancelled", with nothing changed).
Result<std::string> hide_file(OpenVault& vault, const std::filesystem::path& path,
                              const std::optional<std::string>& folder, Watch watch = {});

}  // namespace mv::library
