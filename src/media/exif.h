#pragma once
// The orientation (tag 274) of an EXIF block.
#include <cstdint>
#include <span>

#include "media/layer.h"

namespace mv::media {

// `block` is the EXIF data as a JPEG APP1 segment holds it ("Exif\0\0" and a TIFF
// structure) or as PNG and WebP hold it (the TIFF structure alone). Answers 1 to 8,
// or 1 when the block has no valid orientation.
int exif_orientation(std::span<const std::uint8_t> block) noexcept;

}  // namespace mv::media
