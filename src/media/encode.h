#pragma once
// Baseline JPEG encoding of a flattened RGB picture.
#include <optional>

#include "base/secure.h"
#include "media/layer.h"
#include "media/picture.h"

namespace mv::media {

// JFIF (density 1 × 1, no unit), three components YCbCr with ids 1–3, no chroma
// subsampling, the Annex K tables scaled by the usual quality rule, the standard
// Huffman tables. Every parameter is set here rather than left to library
// defaults or the environment. Nothing for a picture over 65535 pixels a side.
std::optional<SecretBytes> encode_jpeg(const Picture& rgb, int quality) noexcept;

}  // namespace mv::media
