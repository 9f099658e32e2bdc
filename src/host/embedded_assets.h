#pragma once
// The built page and the window icons, compiled into the executable by a
// source that the build generates (embed_assets.py).
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/layer.h"

namespace mv::host {

struct PageAsset {
  std::string_view path;                  // as served: "/index.html", "/assets/index-….js"
  std::string_view content_type;          // follows from the extension
  std::span<const unsigned char> packed;  // Brotli
  std::size_t size;                       // once decompressed
};

struct IconImage {
  int size;  // pixels a side
  std::span<const unsigned char> png;
};

std::span<const PageAsset> page_assets();
std::span<const IconImage> icon_images();

const PageAsset* find_page_asset(std::string_view path);

// Nothing when the stored bytes do not decompress to the recorded size.
std::optional<std::vector<unsigned char>> unpack(const PageAsset& asset);

}  // namespace mv::host
