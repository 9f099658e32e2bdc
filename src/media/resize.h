#pragma once
// Turning, fitting and shrinking decoded pictures, and flattening them to RGB.
#include <cstdint>

#include "media/layer.h"
#include "media/picture.h"

namespace mv::media {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The size a w × h picture gets when its longer side may be at most `longest`;
// never larger than it was.
Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t longest) noexcept;

// The size after an EXIF orientation is applied: 5 to 8 swap the sides.
Size oriented_size(Size stored, int orientation) noexcept;

// Makes the stored pixels stand as EXIF orientation 1–8 says they are displayed.
[[nodiscard]] bool apply_orientation(Picture& picture, int orientation) noexcept;

// Box average to `to` (each side at most the picture's), in place: every output
// pixel is the rounded mean, per channel, of the source block that the float
// steps W/w and H/h map onto it.
[[nodiscard]] bool box_shrink(Picture& picture, Size to) noexcept;

// The same box average for a picture that was decoded at a reduced scale of
// `eighths`/8 (a JPEG's DCT scaling): each output pixel covers the source block it
// would cover in the whole `full`-sized picture, taken from the reduced pixels by
// the share of each that falls inside it. Keeps the result close to the exact
// average where the plain box over reduced pixels would shift block edges.
[[nodiscard]] bool box_shrink_reduced(Picture& picture, Size full, std::uint32_t eighths, Size to) noexcept;

// 8-bit RGB with alpha flattened onto the background grey:
// c' = floor((c·a + (255 − a)·244) / 255).
inline constexpr std::uint8_t kBackground = 244;
// Rewrites the picture as 8-bit RGB, in place where its pixels are wide enough.
[[nodiscard]] bool flatten_to_rgb(Picture& picture) noexcept;

}  // namespace mv::media
