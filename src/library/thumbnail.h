#pragma once
// Thumbnails (kept in memory while unlocked and sealed beside the blob) and
// previews (made anew on every request) of protected pictures.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "library/layer.h"
#include "library/stream_io.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

struct RenderLimits {
  std::uint64_t largest_file;  // the entry's recorded size, in bytes
  std::uint32_t longest_side;  // of the rendered picture, in pixels
  int quality;                 // JPEG quality
};
inline constexpr RenderLimits kThumbnailLimits{83'886'080, 320, 82};
inline constexpr RenderLimits kPreviewLimits{167'772'160, 2400, 90};

// Appended to the id as the associated data of a thumbnail file, so that a
// thumbnail never opens as a blob and a blob never as a thumbnail.
inline constexpr std::string_view kThumbnailMarker = "MVthmb";
inline constexpr std::string_view kThumbnailSuffix = ".thumb";
inline constexpr std::string_view kThumbnailPartSuffix = ".thumbpart";

// vault_dir/files/<id>.thumb, for an id found in the index.
std::filesystem::path thumbnail_path(const std::filesystem::path& vault_dir, std::string_view id);
// <id>.thumb in the held files folder.
std::filesystem::path thumbnail_path(const HeldFolder& files, std::string_view id);
std::string thumbnail_associated_data(std::string_view id);

// The data URL of the entry's thumbnail, or nothing when it has none (not a
// picture by name, too large, or not decodable); both answers are remembered
// until the vault is locked. Fails, remembering nothing, when the vault is
// locked, the id is unknown, its key text is damaged or its blob unreadable.
Result<std::optional<std::string>> thumbnail(OpenVault& vault, std::string_view id, const Watch& watch = {});

// The data URL of a large rendering of the entry, or nothing when it cannot be
// previewed. Keeps nothing, in memory or on disk.
// Both check `watch` before and after rendering: a picture's render is short,
// and a cancelled one answers "cancelled" and leaves nothing remembered.
Result<std::optional<std::string>> preview(OpenVault& vault, std::string_view id, const Watch& watch = {});

}  // namespace mv::library
