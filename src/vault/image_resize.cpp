/*
 * Works out target sizes, turns pictures upright, shrinks them and flattens them to 8-bit RGB.
 * Both shrinkers average over blocks whose edges come from box_bounds: box_shrink reads the
 * full-size picture with integer sums, box_shrink_reduced reads one already decoded at a smaller
 * scale and uses fractional weights. The public functions are noexcept, so what the vectors throw
 * is caught and comes back as false. After a false result the output picture may already be
 * allocated, but it holds no finished image.
 */
#include "vault/image_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace mv::image {
namespace {

// Column (or row) bounds of each output pixel, exactly as the float step gives them.
bool box_bounds(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& starts) {
  try {
    starts.resize(std::size_t{to} + 1);
  } catch (...) {
    return false;
  }
  const float step = static_cast<float>(from) / static_cast<float>(to);
  // Edge i is i steps, rounded up and capped at the source size. Shrinking 10 to 4 has a step of
  // 2.5, so the edges are 0, 3, 5, 8, 10 and the blocks hold 3, 2, 3 and 2 pixels.
  for (std::uint32_t i = 0; i <= to; ++i) {
    const double edge = std::ceil(static_cast<double>(static_cast<float>(i) * step));
    starts[i] = edge >= from ? from : static_cast<std::uint32_t>(edge);
  }
  // A block is never empty: the step is at least one source pixel.
  for (std::uint32_t i = 0; i < to; ++i)
    if (starts[i + 1] <= starts[i]) starts[i + 1] = std::min(from, starts[i] + 1);
  return true;
}

// Builds one output row at a time: adds up the samples of all source rows in the block, then
// divides by the block's pixel count. Sample must match the stored sample width, and sums needs
// room for out.width times channels values.
template <class Sample>
void shrink_rows(const Picture& source, Picture& out, const std::vector<std::uint32_t>& xs,
                 const std::vector<std::uint32_t>& ys, std::uint64_t* sums) {
  const std::uint32_t ch = source.channels;
  const std::uint32_t ow = out.width;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // The caller passes sums uninitialised and the same buffer serves every output row, so it has
    // to be cleared here.
    std::memset(sums, 0, sizeof(std::uint64_t) * ow * ch);
    for (std::uint32_t r = ys[y]; r < ys[y + 1]; ++r) {
      const auto* row = reinterpret_cast<const Sample*>(source.row(r));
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
    auto* dst = reinterpret_cast<Sample*>(out.row(y));
    const std::uint64_t rows = ys[y + 1] - ys[y];
    for (std::uint32_t x = 0; x < ow; ++x) {
      // Neighbouring blocks can differ in size, so each has its own divisor. A sum of 7 over 2
      // pixels gives (7 + 1) / 2 = 4.
      const std::uint64_t count = rows * (xs[x + 1] - xs[x]);
      for (std::uint32_t c = 0; c < ch; ++c) {
        // Nearest integer, halves up.
        dst[std::size_t{x} * ch + c] = static_cast<Sample>((sums[std::size_t{x} * ch + c] + count / 2) / count);
      }
    }
  }
}

// For one axis: which reduced pixels each output pixel takes, and how much of each.
struct Taps {
  std::vector<std::uint32_t> first;   // per output pixel, index of its first weight
  std::vector<std::uint32_t> pixel;   // per weight, the reduced pixel
  std::vector<double> weight;         // per weight, the share of that pixel inside the block
  std::vector<double> total;          // per output pixel, the sum of its weights
};

// Scales the block edges of the full-size axis down to the reduced one. With full 16, reduced 8,
// scale 0.5 and to 3, the edges 0, 6, 11, 16 become 0, 3, 5.5, 8: the second output pixel takes
// pixels 3 and 4 whole and half of 5, a total of 2.5. Weights are appended, so taps must come in
// empty.
bool area_taps(std::uint32_t full, std::uint32_t reduced, double scale, std::uint32_t to, Taps& taps) {
  std::vector<std::uint32_t> bounds;
  if (!box_bounds(full, to, bounds)) return false;
  try {
    taps.first.assign(std::size_t{to} + 1, 0);
    taps.total.assign(to, 0.0);
    for (std::uint32_t o = 0; o < to; ++o) {
      taps.first[o] = static_cast<std::uint32_t>(taps.pixel.size());
      // The cap keeps the weights inside the reduced picture when it is shorter than full times
      // scale.
      const double a = std::min<double>(bounds[o] * scale, reduced);
      const double b = std::min<double>(bounds[o + 1] * scale, reduced);
      for (auto i = static_cast<std::uint32_t>(a); i < reduced && i < b; ++i) {
        const double w = std::min<double>(b, i + 1.0) - std::max<double>(a, i);
        if (w <= 0) continue;
        taps.pixel.push_back(i);
        taps.weight.push_back(w);
        taps.total[o] += w;
      }
      // A block with no weight would later mean a division by zero.
      if (taps.total[o] <= 0) return false;
    }
    // The extra entry lets the weights of the last pixel, too, be read as first[o] up to first[o +
    // 1].
    taps.first[to] = static_cast<std::uint32_t>(taps.pixel.size());
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t longest) noexcept {
  if (w <= longest && h <= longest) return {w, h};
  // The tighter side decides, which keeps the proportions: 4000 by 3000 into 1000 has a ratio of
  // 0.25 and gives 1000 by 750.
  const double ratio = std::min(static_cast<double>(longest) / w, static_cast<double>(longest) / h);
  const auto side = [ratio](std::uint32_t n) {
    const double v = std::round(n * ratio);  // halves away from zero
    // A very thin picture keeps one pixel: 5000 by 2 into 100 has a height of 0.04, which would
    // round to 0.
    return v < 1 ? std::uint32_t{1} : static_cast<std::uint32_t>(v);
  };
  return {side(w), side(h)};
}

Size oriented_size(Size stored, int orientation) noexcept {
  // Orientations 5 to 8 include a quarter turn, so the sides change places.
  if (orientation >= 5 && orientation <= 8) return {stored.height, stored.width};
  return stored;
}

// Builds the turned picture beside the old one, so both are in memory for a while and a failed
// allocation leaves the original as it was. Orientation 1 and values outside 1 to 8 change nothing
// and count as success.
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
      // With orientation 6 and a stored picture 3 wide and 2 high, output (0, 0) shows stored (0,
      // 1): the bottom left corner moves to the top left.
      switch (orientation) {
        case 2: sx = w - 1 - x; sy = y; break;          // mirror left–right
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // rotate 180°
        case 4: sx = x; sy = h - 1 - y; break;          // mirror top–bottom
        case 5: sx = y; sy = x; break;                  // 90° clockwise, then mirror
        case 6: sx = y; sy = h - 1 - x; break;          // 90° clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // 270° clockwise, then mirror
        case 8: sx = w - 1 - y; sy = x; break;          // 270° clockwise
      }
      std::memcpy(dst, picture.row(sy) + std::size_t{sx} * px, px);
    }
  }
  picture = std::move(turned);
  return true;
}

bool box_shrink(const Picture& source, Size to, Picture& out) noexcept {
  // Refusing to enlarge keeps the step in box_bounds at one or more, which its non-empty blocks
  // depend on.
  if (to.width == 0 || to.height == 0 || to.width > source.width || to.height > source.height) return false;
  std::vector<std::uint32_t> xs, ys;
  if (!box_bounds(source.width, to.width, xs) || !box_bounds(source.height, to.height, ys)) return false;
  if (!out.allocate(to.width, to.height, source.channels, source.bytes_per_sample)) return false;
  // The sums are 64 bits wide because 65,538 samples of 65,535 would already overflow 32 bits.
  std::unique_ptr<std::uint64_t[]> sums(new (std::nothrow) std::uint64_t[std::size_t{to.width} * source.channels]);
  if (!sums) return false;
  if (source.bytes_per_sample == 1)
    shrink_rows<std::uint8_t>(source, out, xs, ys, sums.get());
  else
    shrink_rows<std::uint16_t>(source, out, xs, ys, sums.get());
  return true;
}

// Uses the block edges of the full-size picture although only a copy at eighths/8 of its size is
// read. Each pixel counts with the product of its column and row weights, so the weighted row sums
// in acc can be built first and then scaled by the row's weight. Takes 8-bit samples only.
bool box_shrink_reduced(const Picture& reduced, Size full, std::uint32_t eighths, Size to, Picture& out) noexcept {
  if (reduced.bytes_per_sample != 1 || eighths == 0 || eighths > 8) return false;
  if (to.width == 0 || to.height == 0 || to.width > reduced.width || to.height > reduced.height) return false;
  const double scale = eighths / 8.0;
  Taps xs, ys;
  if (!area_taps(full.width, reduced.width, scale, to.width, xs) ||
      !area_taps(full.height, reduced.height, scale, to.height, ys))
    return false;
  if (!out.allocate(to.width, to.height, reduced.channels, 1)) return false;
  const std::size_t ch = reduced.channels;
  std::vector<double> sums;
  try {
    sums.resize(to.width * ch);
  } catch (...) {
    return false;
  }
  for (std::uint32_t y = 0; y < to.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::uint32_t t = ys.first[y]; t < ys.first[y + 1]; ++t) {
      const std::uint8_t* row = reduced.row(ys.pixel[t]);
      for (std::uint32_t x = 0; x < to.width; ++x) {
        double acc[4] = {0, 0, 0, 0};
        for (std::uint32_t u = xs.first[x]; u < xs.first[x + 1]; ++u) {
          const std::uint8_t* p = row + xs.pixel[u] * ch;
          for (std::size_t c = 0; c < ch; ++c) acc[c] += xs.weight[u] * p[c];
        }
        for (std::size_t c = 0; c < ch; ++c) sums[x * ch + c] += ys.weight[t] * acc[c];
      }
    }
    std::uint8_t* dst = out.row(y);
    for (std::uint32_t x = 0; x < to.width; ++x) {
      // The total weight of a block is the product of its axis totals, for example 2.5 times 2 is
      // 5.
      const double area = xs.total[x] * ys.total[y];
      for (std::size_t c = 0; c < ch; ++c) {
        const double v = std::floor(sums[x * ch + c] / area + 0.5);
        dst[x * ch + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return true;
}

bool flatten_to_rgb(const Picture& source, Picture& out) noexcept {
  if (!out.allocate(source.width, source.height, 3, 1)) return false;
  const std::uint32_t ch = source.channels;
  const bool wide = source.bytes_per_sample == 2;
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* src = source.row(y);
    std::uint8_t* dst = out.row(y);
    if (!wide && ch == 3) {
      std::memcpy(dst, src, source.row_bytes());
      continue;
    }
    for (std::uint32_t x = 0; x < source.width; ++x, dst += 3) {
      std::uint32_t s[4] = {0, 0, 0, 0};
      for (std::uint32_t c = 0; c < ch; ++c) {
        if (wide) {
          std::uint16_t v;
          std::memcpy(&v, src + (std::size_t{x} * ch + c) * 2, 2);
          // Rounds to the nearest of 256 levels: 128 gives 0, 129 gives 1 and 65535 gives 255.
          s[c] = (std::uint32_t{v} * 255 + 32767) / 65535;
        } else {
          s[c] = src[std::size_t{x} * ch + c];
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
      // Colours are blended over the background by their alpha. At 255 the colour comes through
      // unchanged, at 0 only kBackground is left.
      const std::uint32_t under = (255 - a) * kBackground;
      dst[0] = static_cast<std::uint8_t>((r * a + under) / 255);
      dst[1] = static_cast<std::uint8_t>((g * a + under) / 255);
      dst[2] = static_cast<std::uint8_t>((b * a + under) / 255);
    }
  }
  return true;
}

}  // namespace mv::image
