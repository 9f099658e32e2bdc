#include "media/resize.h"
#include "media/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace mv::media {
namespace {

// Column (or row) bounds of each output pixel, exactly as the float step gives them.
bool box_bounds(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& starts) {
  try {
    starts.resize(std::size_t{to} + 1);
  } catch (...) {
    return false;
  }
  const float step = static_cast<float>(from) / static_cast<float>(to);
  for (std::uint32_t i = 0; i <= to; ++i) {
    const double edge = std::ceil(static_cast<double>(static_cast<float>(i) * step));
    starts[i] = edge >= from ? from : static_cast<std::uint32_t>(edge);
  }
  // A block is never empty: the step is at least one source pixel.
  for (std::uint32_t i = 0; i < to; ++i)
    if (starts[i + 1] <= starts[i]) starts[i + 1] = std::min(from, starts[i] + 1);
  return true;
}

// Rows are read from `src` and written to `dst`, which may be the same buffer:
// output row y is written only after every source row it averages was read, and
// lies at or before source row y since each block holds at least one source row.
template <class Sample>
void shrink_rows(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst, std::size_t dst_stride,
                 std::uint32_t ch, Size to, const std::vector<std::uint32_t>& xs, const std::vector<std::uint32_t>& ys,
                 std::uint64_t* sums) {
  const std::uint32_t ow = to.width;
  for (std::uint32_t y = 0; y < to.height; ++y) {
    std::memset(sums, 0, sizeof(std::uint64_t) * ow * ch);
    for (std::uint32_t r = ys[y]; r < ys[y + 1]; ++r) {
      const auto* row = reinterpret_cast<const Sample*>(src + r * src_stride);
      std::uint64_t* acc = sums;
      for (std::uint32_t x = 0; x < ow; ++x, acc += ch) {
        const Sample* p = row + std::size_t{xs[x]} * ch;
        const Sample* end = row + std::size_t{xs[x + 1]} * ch;
        if (ch == 3) {
          std::uint64_t a0 = 0, a1 = 0, a2 = 0;
          for (; p != end; p += 3) {
            a0 += p[0];
            a1 += p[1];
            a2 += p[2];
          }
          acc[0] += a0;
          acc[1] += a1;
          acc[2] += a2;
        } else {
          for (; p != end; p += ch)
            for (std::uint32_t c = 0; c < ch; ++c) acc[c] += p[c];
        }
      }
    }
    auto* out = reinterpret_cast<Sample*>(dst + y * dst_stride);
    const std::uint64_t rows = ys[y + 1] - ys[y];
    for (std::uint32_t x = 0; x < ow; ++x) {
      const std::uint64_t count = rows * (xs[x + 1] - xs[x]);
      for (std::uint32_t c = 0; c < ch; ++c) {
        // Nearest integer, halves up.
        out[std::size_t{x} * ch + c] = static_cast<Sample>((sums[std::size_t{x} * ch + c] + count / 2) / count);
      }
    }
  }
}

}  // namespace

bool ReducedFit::area_taps(std::uint32_t full, std::uint32_t reduced, double scale, std::uint32_t to, Taps& taps) {
  std::vector<std::uint32_t> bounds;
  if (!box_bounds(full, to, bounds)) return false;
  try {
    taps.first.assign(std::size_t{to} + 1, 0);
    taps.total.assign(to, 0.0);
    for (std::uint32_t o = 0; o < to; ++o) {
      taps.first[o] = static_cast<std::uint32_t>(taps.pixel.size());
      const double a = std::min<double>(bounds[o] * scale, reduced);
      const double b = std::min<double>(bounds[o + 1] * scale, reduced);
      for (auto i = static_cast<std::uint32_t>(a); i < reduced && i < b; ++i) {
        const double w = std::min<double>(b, i + 1.0) - std::max<double>(a, i);
        if (w <= 0) continue;
        taps.pixel.push_back(i);
        taps.weight.push_back(w);
        taps.total[o] += w;
      }
      if (taps.total[o] <= 0) return false;
    }
    taps.first[to] = static_cast<std::uint32_t>(taps.pixel.size());
  } catch (...) {
    return false;
  }
  return true;
}

namespace {

// Filters one row already summed down its column taps, and divides by the whole
// area: 1 / each box's width share, times 1 / the row's height share. Plain
// pointers: a store through `dst` may alias anything, and would make the
// compiler load every vector's data pointer again for each pixel.
template <std::size_t Ch>
void filter_across(const float* column, const std::uint32_t* first, const std::uint32_t* pixel, const float* weight,
                   const float* inverse_width, std::size_t width, float inverse_height, std::uint8_t* dst) {
  for (std::size_t x = 0; x < width; ++x, dst += Ch) {
    float acc[Ch] = {};
    // A box's taps are neighbouring pixels.
    const float* p = column + std::size_t{pixel[first[x]]} * Ch;
    for (std::uint32_t u = first[x], end = first[x + 1]; u < end; ++u, p += Ch) {
      const float w = weight[u];
      for (std::size_t c = 0; c < Ch; ++c) acc[c] += w * p[c];
    }
    const float scale = inverse_width[x] * inverse_height;
    for (std::size_t c = 0; c < Ch; ++c) {
      const float v = acc[c] * scale + 0.5f;
      dst[c] = static_cast<std::uint8_t>(std::min(std::max(v, 0.0f), 255.0f));  // truncation = floor here
    }
  }
}

// The same filter for boxes of at most K taps, each padded to K with zero
// weights, one pixel's channels in one vector: per tap a load, a multiply and
// an add instead of a loop. Adding 0 · p to a sum of non-negative terms leaves it
// as it was, and every lane runs the scalar steps in the scalar order, so the
// samples come out bit for bit as filter_across makes them. `column` holds at
// least 4 floats past the last tap it is given.
using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));

template <std::size_t Ch, std::size_t K>
void filter_across_padded(const float* column, const std::uint32_t* offset, const float* weight,
                          const float* inverse_width, std::size_t width, float inverse_height, std::uint8_t* dst) {
  for (std::size_t x = 0; x < width; ++x, dst += Ch, weight += K) {
    const float* p = column + offset[x];
    Floats acc = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t k = 0; k < K; ++k, p += Ch) {
      Floats v;
      std::memcpy(&v, p, sizeof v);
      acc += weight[k] * v;
    }
    const Floats scaled = acc * (inverse_width[x] * inverse_height) + 0.5f;
    // Truncation after clamping to [0, 255] is clamping after truncation.
    Ints n = __builtin_convertvector(scaled, Ints);
    n = n < 0 ? 0 : n;
    n = n > 255 ? 255 : n;
    for (std::size_t c = 0; c < Ch; ++c) dst[c] = static_cast<std::uint8_t>(n[c]);
  }
}

template <std::size_t Ch>
void filter_padded(std::uint32_t taps, const float* column, const std::uint32_t* offset, const float* weight,
                   const float* inverse_width, std::size_t width, float inverse_height, std::uint8_t* dst) {
  switch (taps) {
    case 1: filter_across_padded<Ch, 1>(column, offset, weight, inverse_width, width, inverse_height, dst); break;
    case 2: filter_across_padded<Ch, 2>(column, offset, weight, inverse_width, width, inverse_height, dst); break;
    case 3: filter_across_padded<Ch, 3>(column, offset, weight, inverse_width, width, inverse_height, dst); break;
    default: filter_across_padded<Ch, 4>(column, offset, weight, inverse_width, width, inverse_height, dst); break;
  }
}

}  // namespace

Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t longest) noexcept {
  if (w <= longest && h <= longest) return {w, h};
  const double ratio = std::min(static_cast<double>(longest) / w, static_cast<double>(longest) / h);
  const auto side = [ratio](std::uint32_t n) {
    const double v = std::round(n * ratio);  // halves away from zero
    return v < 1 ? std::uint32_t{1} : static_cast<std::uint32_t>(v);
  };
  return {side(w), side(h)};
}

Size oriented_size(Size stored, int orientation) noexcept {
  if (orientation >= 5 && orientation <= 8) return {stored.height, stored.width};
  return stored;
}

bool apply_orientation(Picture& picture, int orientation) noexcept {
  if (orientation < 2 || orientation > 8) return true;
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  const Size size = oriented_size({w, h}, orientation);
  Picture turned;
  if (!turned.allocate(size.width, size.height, picture.channels, picture.bytes_per_sample)) return false;
  const std::size_t px = picture.pixel_bytes();
  // For every output pixel (x, y), the stored pixel it shows.
  for (std::uint32_t y = 0; y < size.height; ++y) {
    std::uint8_t* dst = turned.row(y);
    for (std::uint32_t x = 0; x < size.width; ++x, dst += px) {
      std::uint32_t sx = 0, sy = 0;
      // One line per orientation reads as the table it is.
      // clang-format off
      switch (orientation) {
        case 2: sx = w - 1 - x; sy = y; break;          // mirror left–right
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // rotate 180°
        case 4: sx = x; sy = h - 1 - y; break;          // mirror top–bottom
        case 5: sx = y; sy = x; break;                  // 90° clockwise, then mirror
        case 6: sx = y; sy = h - 1 - x; break;          // 90° clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // 270° clockwise, then mirror
        case 8: sx = w - 1 - y; sy = x; break;          // 270° clockwise
      }
      // clang-format on
      std::memcpy(dst, picture.row(sy) + std::size_t{sx} * px, px);
    }
  }
  picture = std::move(turned);
  return true;
}

bool box_shrink(Picture& picture, Size to) noexcept {
  if (to.width == 0 || to.height == 0 || to.width > picture.width || to.height > picture.height) return false;
  std::vector<std::uint32_t> xs, ys;
  if (!box_bounds(picture.width, to.width, xs) || !box_bounds(picture.height, to.height, ys)) return false;
  std::unique_ptr<std::uint64_t[]> sums(new (std::nothrow) std::uint64_t[std::size_t{to.width} * picture.channels]);
  if (!sums) return false;
  const std::size_t src_stride = picture.row_bytes();
  const std::size_t dst_stride = std::size_t{to.width} * picture.pixel_bytes();
  std::uint8_t* data = picture.pixels.data();
  if (picture.bytes_per_sample == 1)
    shrink_rows<std::uint8_t>(data, src_stride, data, dst_stride, picture.channels, to, xs, ys, sums.get());
  else
    shrink_rows<std::uint16_t>(data, src_stride, data, dst_stride, picture.channels, to, xs, ys, sums.get());
  picture.width = to.width;
  picture.height = to.height;
  return true;
}

bool ReducedFit::plan(Size reduced, std::uint8_t channels, Size full, std::uint32_t eighths, Size to) noexcept {
  if (eighths == 0 || eighths > 8 || channels < 1 || channels > 4) return false;
  if (to.width == 0 || to.height == 0 || to.width > reduced.width || to.height > reduced.height) return false;
  const double scale = eighths / 8.0;
  xs_ = {};
  ys_ = {};
  if (!area_taps(full.width, reduced.width, scale, to.width, xs_) ||
      !area_taps(full.height, reduced.height, scale, to.height, ys_))
    return false;
  channels_ = channels;
  src_stride_ = std::size_t{reduced.width} * channels;
  taps_ = 0;
  for (std::uint32_t x = 0; x < to.width; ++x) taps_ = std::max(taps_, xs_.first[x + 1] - xs_.first[x]);
  try {
    weights_.assign(xs_.weight.begin(), xs_.weight.end());
    inverse_widths_.resize(to.width);
    if (taps_ <= kMostPaddedTaps) {
      offsets_.resize(to.width);
      padded_weights_.assign(std::size_t{to.width} * taps_, 0.0f);
      for (std::uint32_t x = 0; x < to.width; ++x) {
        offsets_[x] = xs_.pixel[xs_.first[x]] * channels;
        for (std::uint32_t u = xs_.first[x]; u < xs_.first[x + 1]; ++u)
          padded_weights_[std::size_t{x} * taps_ + (u - xs_.first[x])] = weights_[u];
      }
    }
    // Zeros behind the row for the padded taps and the vector's spare lanes to read.
    column_.resize((src_stride_ + std::size_t{taps_} * channels + 4) * sizeof(float));
  } catch (...) {
    return false;
  }
  for (std::uint32_t x = 0; x < to.width; ++x) inverse_widths_[x] = static_cast<float>(1.0 / xs_.total[x]);
  return true;
}

std::uint32_t ReducedFit::first_row(std::uint32_t y) const noexcept { return ys_.pixel[ys_.first[y]]; }

std::uint32_t ReducedFit::rows_needed(std::uint32_t y) const noexcept { return ys_.pixel[ys_.first[y + 1] - 1] + 1; }

void ReducedFit::fit_row(std::uint32_t y, const std::uint8_t* reduced, std::uint32_t ring_rows,
                         std::uint8_t* dst) noexcept {
  // The row is summed down the columns first, over the whole reduced width (a
  // straight pass that vectorises), then filtered across: the costlier filter
  // runs once per output row, not per reduced row.
  auto* const column = reinterpret_cast<float*>(column_.data());
  const std::size_t stride = src_stride_;
  for (std::uint32_t t = ys_.first[y]; t < ys_.first[y + 1]; ++t) {
    const std::uint8_t* row = reduced + std::size_t{ys_.pixel[t] % ring_rows} * stride;
    const auto w = static_cast<float>(ys_.weight[t]);
    if (t == ys_.first[y])
      for (std::size_t i = 0; i < stride; ++i) column[i] = w * static_cast<float>(row[i]);
    else
      for (std::size_t i = 0; i < stride; ++i) column[i] += w * static_cast<float>(row[i]);
  }
  const auto inverse_height = static_cast<float>(1.0 / ys_.total[y]);
  const float* const inverse_width = inverse_widths_.data();
  const std::size_t width = inverse_widths_.size();
  if (taps_ <= kMostPaddedTaps) {
    const std::uint32_t* const offset = offsets_.data();
    const float* const padded = padded_weights_.data();
    switch (channels_) {
      case 1: filter_padded<1>(taps_, column, offset, padded, inverse_width, width, inverse_height, dst); break;
      case 2: filter_padded<2>(taps_, column, offset, padded, inverse_width, width, inverse_height, dst); break;
      case 3: filter_padded<3>(taps_, column, offset, padded, inverse_width, width, inverse_height, dst); break;
      default: filter_padded<4>(taps_, column, offset, padded, inverse_width, width, inverse_height, dst); break;
    }
    return;
  }
  const std::uint32_t* const first = xs_.first.data();
  const std::uint32_t* const pixel = xs_.pixel.data();
  const float* const weight = weights_.data();
  switch (channels_) {
    case 1: filter_across<1>(column, first, pixel, weight, inverse_width, width, inverse_height, dst); break;
    case 2: filter_across<2>(column, first, pixel, weight, inverse_width, width, inverse_height, dst); break;
    case 3: filter_across<3>(column, first, pixel, weight, inverse_width, width, inverse_height, dst); break;
    default: filter_across<4>(column, first, pixel, weight, inverse_width, width, inverse_height, dst); break;
  }
}

bool box_shrink_reduced(Picture& picture, Size full, std::uint32_t eighths, Size to) noexcept {
  if (picture.bytes_per_sample != 1) return false;
  ReducedFit fit;
  if (!fit.plan({picture.width, picture.height}, picture.channels, full, eighths, to)) return false;
  const std::size_t src_stride = picture.row_bytes();
  const std::size_t dst_stride = std::size_t{to.width} * picture.channels;
  // Output row y may overwrite the input in place when every input row still to
  // be read starts past its end.
  bool in_place = true;
  for (std::uint32_t y = 0; y + 1 < to.height && in_place; ++y)
    in_place = std::uint64_t{fit.first_row(y + 1)} * src_stride >= std::uint64_t{y + 1} * dst_stride;
  Picture separate;
  if (!in_place && !separate.allocate(to.width, to.height, picture.channels, 1)) return false;
  std::uint8_t* const out_base = in_place ? picture.pixels.data() : separate.pixels.data();
  for (std::uint32_t y = 0; y < to.height; ++y)
    fit.fit_row(y, picture.pixels.data(), picture.height, out_base + y * dst_stride);
  if (!in_place) {
    picture = std::move(separate);
  } else {
    picture.width = to.width;
    picture.height = to.height;
  }
  return true;
}

bool flatten_to_rgb(Picture& picture) noexcept {
  if (picture.channels == 3 && picture.bytes_per_sample == 1) return true;
  // Pixels of three bytes or more are rewritten in place, front to back: pixel i
  // is read before any write reaches it. Grey pixels grow, so they need room.
  Picture wider;
  const bool in_place = picture.pixel_bytes() >= 3;
  if (!in_place && !wider.allocate(picture.width, picture.height, 3, 1)) return false;
  const std::uint32_t ch = picture.channels;
  const bool wide = picture.bytes_per_sample == 2;
  const std::size_t count = std::size_t{picture.width} * picture.height;
  const std::size_t step = picture.pixel_bytes();
  const std::uint8_t* src = picture.pixels.data();
  std::uint8_t* dst = in_place ? picture.pixels.data() : wider.pixels.data();
  for (std::size_t i = 0; i < count; ++i, src += step, dst += 3) {
    std::uint32_t s[4] = {0, 0, 0, 0};
    for (std::uint32_t c = 0; c < ch; ++c) {
      if (wide) {
        std::uint16_t v;
        std::memcpy(&v, src + c * 2, 2);
        s[c] = (std::uint32_t{v} * 255 + 32767) / 65535;
      } else {
        s[c] = src[c];
      }
    }
    std::uint32_t r, g, b, a = 255;
    if (ch <= 2) {
      r = g = b = s[0];
      if (ch == 2) a = s[1];
    } else {
      r = s[0];
      g = s[1];
      b = s[2];
      if (ch == 4) a = s[3];
    }
    const std::uint32_t under = (255 - a) * kBackground;
    dst[0] = static_cast<std::uint8_t>((r * a + under) / 255);
    dst[1] = static_cast<std::uint8_t>((g * a + under) / 255);
    dst[2] = static_cast<std::uint8_t>((b * a + under) / 255);
  }
  if (!in_place) {
    picture = std::move(wider);
  } else {
    picture.channels = 3;
    picture.bytes_per_sample = 1;
  }
  return true;
}

}  // namespace mv::media
