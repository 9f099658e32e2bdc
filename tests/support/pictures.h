#pragma once
// Pictures made at test time with ImageMagick and small scripts, and a way to look
// at the JPEGs the vault renders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include "support/temp_dir.h"  // read_bytes, write_bytes
#include "support/test_layers.h"

namespace mv::test {

using ByteVector = std::vector<std::uint8_t>;

// Runs `script` with sh inside `dir` (where tag_exif.py is available to it) and
// returns the bytes of `dir/output`. Empty when the script fails.
ByteVector make_picture(const std::filesystem::path& dir, const std::string& script, const std::string& output);

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A JPEG decoded to 8-bit RGB at full size.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};
std::optional<RgbImage> decode_jpeg_rgb(std::span<const std::uint8_t> jpeg);

// Largest per-channel distance between two colours.
int distance(Rgb a, Rgb b);

}  // namespace mv::test
