// BMP: no maintained library exists on our platforms, so this is our own, written
// for hostile input. Every offset and size is checked against the file before it
// is used; run-length data can only move forward, so decoding always ends.
//
// Supported: the 12-byte OS/2 core header and the 40/52/56/108/124-byte Windows
// headers; 1, 4 and 8 bits with a palette; 16 and 32 bits plain or with bit
// fields; 24 bits; RLE8 and RLE4; bottom-up and top-down rows.
#include <bit>
#include <cstring>

#include "media/decode.h"
#include "media/layer.h"

namespace mv::media {
namespace {

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

class Cursor {
 public:
  explicit Cursor(Bytes bytes) : bytes_(bytes) {}
  bool has(std::size_t at, std::size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  std::uint32_t u8(std::size_t at) const { return bytes_[at]; }
  std::uint32_t u16(std::size_t at) const { return bytes_[at] | (std::uint32_t{bytes_[at + 1]} << 8); }
  std::uint32_t u32(std::size_t at) const { return u16(at) | (u16(at + 2) << 16); }
  std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
  std::size_t size() const { return bytes_.size(); }
  const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }

 private:
  Bytes bytes_;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
};

// One channel described by a bit mask: where it sits and how to widen it to 8 bits.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // mask >> shift

  static bool make(std::uint32_t mask, Field& out) {
    out = {};
    if (mask == 0) return true;
    out.mask = mask;
    out.shift = std::countr_zero(mask);
    out.max = mask >> out.shift;
    return (out.max & (out.max + 1)) == 0;  // one contiguous run of bits
  }
  std::uint8_t take(std::uint32_t pixel, std::uint8_t absent) const {
    if (mask == 0) return absent;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Header {
  std::uint32_t data_offset = 0;
  std::uint32_t header_size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colors_used = 0;
  Field red, green, blue, alpha;
  bool has_alpha = false;
  Color palette[256];
  std::uint32_t palette_size = 0;
};

bool read_header(const Cursor& in, Header& h) {
  if (!in.has(0, 18)) return false;
  h.data_offset = in.u32(10);
  h.header_size = in.u32(14);
  const std::size_t info = 14;
  std::int64_t width = 0, height = 0;
  std::uint32_t planes = 0;
  if (h.header_size == 12) {
    if (!in.has(info, 12)) return false;
    width = in.u16(info + 4);
    height = in.u16(info + 6);
    planes = in.u16(info + 8);
    h.bits = in.u16(info + 10);
  } else if (h.header_size == 40 || h.header_size == 52 || h.header_size == 56 || h.header_size == 108 ||
             h.header_size == 124) {
    if (!in.has(info, h.header_size)) return false;
    width = in.i32(info + 4);
    height = in.i32(info + 8);
    planes = in.u16(info + 12);
    h.bits = in.u16(info + 14);
    h.compression = in.u32(info + 16);
    h.colors_used = in.u32(info + 32);
  } else {
    return false;
  }
  if (planes != 1 || width <= 0 || height == 0 || width > 0xFFFFFFFFll) return false;
  h.top_down = height < 0;
  if (h.top_down) height = -height;  // an int64 holds the negation of INT32_MIN
  if (height > 0xFFFFFFFFll) return false;
  h.width = static_cast<std::uint32_t>(width);
  h.height = static_cast<std::uint32_t>(height);

  switch (h.compression) {
    case kRgb:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
      break;
    case kRle8:
      if (h.bits != 8 || h.top_down) return false;
      break;
    case kRle4:
      if (h.bits != 4 || h.top_down) return false;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (h.bits != 16 && h.bits != 32) return false;
      break;
    default: return false;  // embedded JPEG or PNG, Huffman, or unknown
  }

  // Masks: defaults for plain 16 and 32 bits; after the 40-byte header when it
  // asks for bit fields; inside the larger headers otherwise.
  std::size_t after = info + h.header_size;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    const std::size_t count = h.compression == kAlphaBitFields ? 4 : 3;
    if (h.header_size >= 52) {
      const std::size_t stored = h.header_size >= 56 ? 4 : 3;
      for (std::size_t i = 0; i < stored; ++i) masks[i] = in.u32(info + 40 + 4 * i);
    } else {
      if (!in.has(after, 4 * count)) return false;
      for (std::size_t i = 0; i < count; ++i) masks[i] = in.u32(after + 4 * i);
      after += 4 * count;
    }
  } else if (h.bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (h.bits == 32) {
    // The fourth byte is reserved in plain 32-bit files, not alpha.
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  if (h.bits == 16 || h.bits == 32) {
    if (h.bits == 16)
      for (auto& m : masks) m &= 0xFFFF;
    if (!Field::make(masks[0], h.red) || !Field::make(masks[1], h.green) || !Field::make(masks[2], h.blue) ||
        !Field::make(masks[3], h.alpha))
      return false;
    h.has_alpha = masks[3] != 0;
  }

  if (h.bits <= 8) {
    const std::uint32_t most = 1u << h.bits;
    std::uint32_t count = h.colors_used == 0 ? most : h.colors_used;
    if (count > most) count = most;
    const std::size_t entry = h.header_size == 12 ? 3 : 4;
    // The palette may not reach into the pixels; a shorter one leaves black entries.
    std::size_t room = h.data_offset > after ? (h.data_offset - after) / entry : 0;
    if (!in.has(after, 0))
      room = 0;
    else
      room = std::min(room, (in.size() - after) / entry);
    h.palette_size = static_cast<std::uint32_t>(std::min<std::size_t>(count, room));
    if (h.palette_size == 0) return false;
    for (std::uint32_t i = 0; i < h.palette_size; ++i) {
      const std::size_t at = after + i * entry;
      h.palette[i] = {static_cast<std::uint8_t>(in.u8(at + 2)), static_cast<std::uint8_t>(in.u8(at + 1)),
                      static_cast<std::uint8_t>(in.u8(at))};
    }
  }
  return h.data_offset < in.size();
}

void put_index(const Header& h, std::uint8_t* px, std::uint32_t index) {
  const Color c = index < h.palette_size ? h.palette[index] : Color{};
  px[0] = c.r;
  px[1] = c.g;
  px[2] = c.b;
  px[3] = 255;
}

bool decode_plain(const Cursor& in, const Header& h, Picture& pic) {
  const std::uint64_t stride = ((std::uint64_t{h.bits} * h.width + 31) / 32) * 4;
  if (stride > in.size() || !in.has(h.data_offset, 0)) return false;
  if (std::uint64_t{h.height} > (in.size() - h.data_offset) / stride) return false;
  for (std::uint32_t row = 0; row < h.height; ++row) {
    const std::uint8_t* src = in.at(h.data_offset + row * stride);
    std::uint8_t* dst = pic.row(h.top_down ? row : h.height - 1 - row);
    for (std::uint32_t x = 0; x < h.width; ++x, dst += 4) {
      switch (h.bits) {
        case 1: put_index(h, dst, (src[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: put_index(h, dst, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF); break;
        case 8: put_index(h, dst, src[x]); break;
        case 24:
          dst[0] = src[3 * x + 2];
          dst[1] = src[3 * x + 1];
          dst[2] = src[3 * x];
          dst[3] = 255;
          break;
        default: {
          std::uint32_t v = src[x * (h.bits / 8)] | (std::uint32_t{src[x * (h.bits / 8) + 1]} << 8);
          if (h.bits == 32) v |= (std::uint32_t{src[4 * x + 2]} << 16) | (std::uint32_t{src[4 * x + 3]} << 24);
          dst[0] = h.red.take(v, 0);
          dst[1] = h.green.take(v, 0);
          dst[2] = h.blue.take(v, 0);
          dst[3] = h.alpha.take(v, 255);
        }
      }
    }
  }
  return true;
}

// Run-length data. Pixels the data skips (by a delta or an early end of line or
// picture) stay transparent.
bool decode_rle(const Cursor& in, const Header& h, Picture& pic) {
  std::memset(pic.pixels.data(), 0, pic.pixels.size());
  const bool four = h.compression == kRle4;
  std::size_t at = h.data_offset;
  std::uint64_t x = 0, y = 0;  // y counts rows from the bottom
  const auto put = [&](std::uint32_t index) {
    if (x < h.width && y < h.height) put_index(h, pic.row(h.height - 1 - static_cast<std::uint32_t>(y)) + x * 4, index);
    ++x;
  };
  while (y < h.height) {
    if (!in.has(at, 2)) return false;  // cut off before the end-of-picture mark
    const std::uint32_t count = in.u8(at);
    const std::uint32_t value = in.u8(at + 1);
    at += 2;
    if (count > 0) {
      for (std::uint32_t i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0xF : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return true;
      case 2:  // move right and up
        if (!in.has(at, 2)) return false;
        x += in.u8(at);
        y += in.u8(at + 1);
        at += 2;
        break;
      default: {  // `value` literal pixels, padded to a 16-bit boundary
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        if (!in.has(at, bytes)) return false;
        for (std::uint32_t i = 0; i < value; ++i) {
          const std::uint32_t b = in.u8(at + (four ? i / 2 : i));
          put(four ? ((i & 1) ? b & 0xF : b >> 4) : b);
        }
        at += bytes + (bytes & 1);
      }
    }
  }
  return true;
}

}  // namespace

bool decode_bmp(Bytes file, Decoded& out) noexcept {
  const Cursor in(file);
  Header h;
  if (!read_header(in, h)) return false;
  if (!out.picture.allocate(h.width, h.height, 4)) return false;
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  if (!(rle ? decode_rle(in, h, out.picture) : decode_plain(in, h, out.picture))) return false;
  out.full_width = h.width;
  out.full_height = h.height;
  out.orientation = 1;
  return true;
}

}  // namespace mv::media
