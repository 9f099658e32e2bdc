#pragma once
// Turning, fitting and shrinking decoded pictures, and flattening them to RGB.
#include <cstdint>
#include <vector>

#include "base/secure.h"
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

// box_shrink_reduced one output row at a time, for rows that are still being
// decoded: output row y needs only the reduced rows below rows_needed(y), and
// comes out exactly as box_shrink_reduced makes it.
class ReducedFit {
 public:
  // For a reduced picture of `reduced` pixels of `channels` 8-bit samples; false
  // where box_shrink_reduced would refuse, or when memory is short.
  [[nodiscard]] bool plan(Size reduced, std::uint8_t channels, Size full, std::uint32_t eighths, Size to) noexcept;
  // The first reduced row that output row y reads.
  std::uint32_t first_row(std::uint32_t y) const noexcept;
  // How many reduced rows, from the top, output row y needs.
  std::uint32_t rows_needed(std::uint32_t y) const noexcept;
  // Writes output row y (to.width × channels bytes) from the reduced pixels,
  // rows without padding, reduced row r at (r mod ring_rows) from `reduced`: a
  // ring of the latest rows, or the whole picture when ring_rows is its height.
  // `dst` may lie inside them where no row still to be read is overwritten.
  void fit_row(std::uint32_t y, const std::uint8_t* reduced, std::uint32_t ring_rows, std::uint8_t* dst) noexcept;

 private:
  // For one axis: which reduced pixels each output pixel takes, and how much of each.
  struct Taps {
    std::vector<std::uint32_t> first;  // per output pixel, index of its first weight
    std::vector<std::uint32_t> pixel;  // per weight, the reduced pixel
    std::vector<double> weight;        // per weight, the share of that pixel inside the block
    std::vector<double> total;         // per output pixel, the sum of its weights
  };
  static bool area_taps(std::uint32_t full, std::uint32_t reduced, double scale, std::uint32_t to, Taps& taps);

  // Boxes of up to this many taps across are filtered with their taps padded to the widest.
  static constexpr std::uint32_t kMostPaddedTaps = 4;

  Taps xs_, ys_;
  std::uint32_t taps_ = 0;              // the most taps of any box across
  std::vector<float> weights_;          // xs_.weight as floats
  std::vector<std::uint32_t> offsets_;  // per output column, its first tap's float in the row
  std::vector<float> padded_weights_;   // per output column, taps_ weights, zeros after its own
  std::vector<float> inverse_widths_;   // per output column
  SecretBytes column_;                  // one row summed down its taps, as floats
  std::size_t src_stride_ = 0;
  std::uint8_t channels_ = 0;
};

// 8-bit RGB with alpha flattened onto the background grey:
// c' = floor((c·a + (255 − a)·244) / 255).
inline constexpr std::uint8_t kBackground = 244;
// Rewrites the picture as 8-bit RGB, in place where its pixels are wide enough.
[[nodiscard]] bool flatten_to_rgb(Picture& picture) noexcept;

}  // namespace mv::media
