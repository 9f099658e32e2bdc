// PNG through libpng: palettes, grey, tRNS and low bit depths are expanded; 16-bit
// samples are kept until the picture has been shrunk.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#include "media/decode.h"
#include "media/exif.h"
#include "media/layer.h"

namespace mv::media {
namespace {

struct Reader {
  Bytes file;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (count > reader->file.size() - reader->at) png_error(png, "truncated");
  std::memcpy(out, reader->file.data() + reader->at, count);
  reader->at += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

int orientation_of(png_structp png, png_infop info) {
  png_uint_32 size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &size, &exif) != 0 && exif != nullptr) return exif_orientation(Bytes(exif, size));
  return 0;
}

// Kept free of objects with destructors: a libpng error leaves it by longjmp.
bool read_png(png_structp png, png_infop info, Reader& reader, Decoded& out) {
  // The picture is complete once the last row is in; damage after it only costs
  // chunks that come after the pixels.
  volatile bool pixels_done = false;
  if (setjmp(png_jmpbuf(png))) return pixels_done;
  png_set_read_fn(png, &reader, read_bytes);
  // Width and height are bounded by the decode budget instead.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const auto channels = static_cast<std::uint8_t>(png_get_channels(png, info));
  const std::uint8_t bps = png_get_bit_depth(png, info) == 16 ? 2 : 1;
  if (!out.picture.allocate(width, height, channels, bps)) return false;
  if (png_get_rowbytes(png, info) != out.picture.row_bytes()) return false;
  out.full_width = width;
  out.full_height = height;

  const int passes = interlace == PNG_INTERLACE_NONE ? 1 : 7;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out.picture.row(y), nullptr);

  out.orientation = 1;
  const int before = orientation_of(png, info);
  if (before != 0) out.orientation = before;
  pixels_done = true;
  // An eXIf chunk may also follow the pixels.
  if (before == 0) {
    png_read_end(png, info);
    if (const int after = orientation_of(png, info); after != 0) out.orientation = after;
  }
  return true;
}

}  // namespace

bool decode_png(Bytes file, Decoded& out) noexcept {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Reader reader{file};
  const bool ok = read_png(png, info, reader, out);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace mv::media
