#pragma once
// One decoder per picture format. Each gives one still picture as stored (the
// first frame or page), its EXIF orientation, or false for anything it cannot
// decode within the budget. None of them writes anywhere or prints anything.
#include <cstdint>
#include <optional>
#include <span>

#include "vault/image_picture.h"

namespace mv::image {

using Bytes = std::span<const std::uint8_t>;

// `fit_longest`: the longest side the caller will fit the oriented picture into.
// With it the JPEG decoder may decode at the smallest DCT scale whose picture is
// still at least the fitted size; without it the picture comes at full size.
bool decode_jpeg(Bytes file, std::optional<std::uint32_t> fit_longest, Decoded& out) noexcept;
bool decode_png(Bytes file, Decoded& out) noexcept;
bool decode_gif(Bytes file, Decoded& out) noexcept;
bool decode_webp(Bytes file, Decoded& out) noexcept;
bool decode_tiff(Bytes file, Decoded& out) noexcept;
bool decode_bmp(Bytes file, Decoded& out) noexcept;

}  // namespace mv::image
