#pragma once
// Which picture format a file holds, by its leading bytes alone.
#include <cstdint>
#include <span>

#include "media/layer.h"

namespace mv::media {

enum class Format { none, jpeg, png, gif, webp, tiff, bmp };

Format detect_format(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace mv::media
