#include "media/encode.h"
#include "media/layer.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace mv::media {
namespace {

struct Destination {
  jpeg_destination_mgr mgr;  // first: libjpeg hands back a pointer to it
  PixelBuffer* out;
  std::size_t used;
  bool short_of_memory;
};

struct ErrorTrap {
  jpeg_error_mgr mgr;  // first, as above
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1); }
void on_message(j_common_ptr, int) {}
void on_output(j_common_ptr) {}

void init_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->mgr.next_output_byte = dest->out->data();
  dest->mgr.free_in_buffer = dest->out->size();
}

boolean empty_output(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // libjpeg calls this with the whole buffer full.
  const std::size_t used = dest->out->size();
  if (!dest->out->grow(used * 2)) {
    dest->short_of_memory = true;
    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }
  dest->mgr.next_output_byte = dest->out->data() + used;
  dest->mgr.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->used = dest->out->size() - dest->mgr.free_in_buffer;
}

// Kept free of objects with destructors: a libjpeg error leaves it by longjmp.
bool compress(jpeg_compress_struct& cinfo, ErrorTrap& trap, Destination& dest, const Picture& rgb, int quality) {
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = on_error;
  trap.mgr.emit_message = on_message;
  trap.mgr.output_message = on_output;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest.mgr;
  dest.mgr.init_destination = init_destination;
  dest.mgr.empty_output_buffer = empty_output;
  dest.mgr.term_destination = term_destination;

  cinfo.image_width = rgb.width;
  cinfo.image_height = rgb.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].component_id = c + 1;
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&cinfo, quality, TRUE);  // TRUE: entries limited to 255, baseline
  cinfo.optimize_coding = FALSE;            // the standard Huffman tables
  cinfo.arith_code = FALSE;
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 1;
  cinfo.density_unit = 0;
  cinfo.X_density = 1;
  cinfo.Y_density = 1;
  cinfo.write_Adobe_marker = FALSE;

  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.row(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::optional<SecretBytes> encode_jpeg(const Picture& rgb, int quality) noexcept {
  if (rgb.channels != 3 || rgb.bytes_per_sample != 1) return std::nullopt;
  if (rgb.width == 0 || rgb.height == 0 || rgb.width > 65535 || rgb.height > 65535) return std::nullopt;
  // Pages are only touched as the encoder writes, so a generous first size is cheap.
  PixelBuffer buffer;
  if (!buffer.allocate(std::size_t{rgb.width} * rgb.height + 4096)) return std::nullopt;
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  Destination dest{};
  dest.out = &buffer;
  if (!compress(cinfo, trap, dest, rgb, quality)) return std::nullopt;
  try {
    return SecretBytes(std::span<const std::uint8_t>(buffer.data(), dest.used));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mv::media
