// JPEG through libjpeg-turbo's libjpeg interface, which offers what the TurboJPEG
// one does not: the APP1 segment for EXIF, a memory ceiling, a cap on scans and
// the choice of which warnings count as damage.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "media/decode.h"
#include "media/exif.h"
#include "media/layer.h"
#include "media/resize.h"

namespace mv::media {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole
// picture; real encoders stay far below this.
constexpr int kMaxScans = 1000;
constexpr int kMaxScale = 8;  // libjpeg scales by N/8; N = 8 is full size

struct ErrorTrap {
  jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1); }

// Warnings mean damaged data (a cut-off file is padded with grey), except stray
// bytes between segments, which many cameras write and which lose nothing.
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) on_error(cinfo);
}
void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    on_error(cinfo);
}

int orientation_of(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return exif_orientation(Bytes(m->data, m->data_length));
  }
  return 1;
}

// Hands libjpeg the bytes of an arriving file as they come.
struct ArrivingSource {
  jpeg_source_mgr mgr;  // first: libjpeg hands back a pointer to it
  ArrivingFile* file;
  std::size_t handed;  // bytes given to libjpeg so far
};

void arriving_init(j_decompress_ptr) {}
void arriving_term(j_decompress_ptr) {}

boolean arriving_fill(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<ArrivingSource*>(cinfo->src);
  const std::size_t arrived = source->file->await(source->handed);
  if (arrived > source->handed) {
    source->mgr.next_input_byte = source->file->data() + source->handed;
    source->mgr.bytes_in_buffer = arrived - source->handed;
    source->handed = arrived;
    return TRUE;
  }
  // The end, answered as libjpeg's memory source answers it: a warning (which
  // on_message turns into failure) and an end-of-image marker.
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  source->mgr.next_input_byte = kEndOfImage;
  source->mgr.bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

// Skipped segments may run past what has arrived so far.
void arriving_skip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  auto rest = static_cast<std::size_t>(count);
  while (rest > source->bytes_in_buffer) {
    rest -= source->bytes_in_buffer;
    source->bytes_in_buffer = 0;
    (void)source->fill_input_buffer(cinfo);
  }
  source->next_input_byte += rest;
  source->bytes_in_buffer -= rest;
}

// Kept free of objects with destructors: a libjpeg error leaves it by longjmp.
// Reads `source` when given, else `file` from memory.
bool decompress(jpeg_decompress_struct& cinfo, ErrorTrap& trap, jpeg_progress_mgr& progress, Bytes file,
                jpeg_source_mgr* source, std::uint32_t fit_longest, RowWatcher* watcher, Decoded& out) {
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = on_error;
  trap.mgr.emit_message = on_message;
  trap.mgr.output_message = on_output;
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(kDecodeBudget);
  progress.progress_monitor = on_progress;
  cinfo.progress = &progress;
  if (source != nullptr)
    cinfo.src = source;
  else
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);

  std::uint8_t channels = 3;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo.out_color_space = JCS_GRAYSCALE;
      channels = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      channels = 4;
      break;
    default: cinfo.out_color_space = JCS_RGB; break;
  }
  const std::uint32_t full_w = cinfo.image_width;
  const std::uint32_t full_h = cinfo.image_height;
  // The budget counts the whole picture, whatever scale it is decoded at.
  if (!within_budget(full_w, full_h, channels)) on_error(reinterpret_cast<j_common_ptr>(&cinfo));
  out.full_width = full_w;
  out.full_height = full_h;
  out.orientation = orientation_of(&cinfo);

  // The smallest N/8 whose picture still covers the fitted size on both sides.
  cinfo.scale_num = kMaxScale;
  cinfo.scale_denom = kMaxScale;
  if (fit_longest != 0) {
    const Size shown = oriented_size({full_w, full_h}, out.orientation);
    const Size target = oriented_size(fit_size(shown.width, shown.height, fit_longest), out.orientation);
    for (int n = 1; n <= kMaxScale; ++n) {
      cinfo.scale_num = static_cast<unsigned>(n);
      jpeg_calc_output_dimensions(&cinfo);
      if (cinfo.output_width >= target.width && cinfo.output_height >= target.height) break;
    }
  }
  out.scale_eighths = cinfo.scale_num;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  if (static_cast<std::uint8_t>(cinfo.output_components) != (channels == 4 ? 4 : channels))
    on_error(reinterpret_cast<j_common_ptr>(&cinfo));
  const bool watched =
      watcher != nullptr && channels != 4 && watcher->begin(out, cinfo.output_width, cinfo.output_height, channels);
  // CMYK is turned into RGB in place, so it needs four bytes a pixel while decoding.
  if (!watched && !out.picture.allocate(cinfo.output_width, cinfo.output_height, channels))
    on_error(reinterpret_cast<j_common_ptr>(&cinfo));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[4];
    int n = 0;
    for (; n < 4 && cinfo.output_scanline + n < cinfo.output_height; ++n) {
      const std::uint32_t y = cinfo.output_scanline + static_cast<std::uint32_t>(n);
      rows[n] = watched ? watcher->row(y) : out.picture.row(y);
      if (rows[n] == nullptr) on_error(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    if (watched && !watcher->rows(cinfo.output_scanline)) on_error(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  const bool inverted_cmyk = cinfo.saw_Adobe_marker;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);

  if (channels == 4) {
    // Ink to light. Adobe's files store the inks inverted.
    Picture& p = out.picture;
    std::uint8_t* px = p.pixels.data();
    const std::size_t count = std::size_t{p.width} * p.height;
    for (std::size_t i = 0; i < count; ++i, px += 4) {
      std::uint32_t c = px[0], m = px[1], y = px[2], k = px[3];
      if (!inverted_cmyk) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      px[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
      px[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      px[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
      px[3] = 255;
    }
  }
  return true;
}

}  // namespace

bool decode_jpeg(Bytes file, std::optional<std::uint32_t> fit_longest, Decoded& out) noexcept {
  jpeg_decompress_struct cinfo{};
  ErrorTrap trap{};
  jpeg_progress_mgr progress{};
  return decompress(cinfo, trap, progress, file, nullptr, fit_longest.value_or(0), nullptr, out);
}

bool decode_jpeg(ArrivingFile& file, std::optional<std::uint32_t> fit_longest, Decoded& out,
                 RowWatcher* watcher) noexcept {
  jpeg_decompress_struct cinfo{};
  ErrorTrap trap{};
  jpeg_progress_mgr progress{};
  ArrivingSource source{};
  source.mgr.init_source = arriving_init;
  source.mgr.fill_input_buffer = arriving_fill;
  source.mgr.skip_input_data = arriving_skip;
  source.mgr.resync_to_restart = jpeg_resync_to_restart;
  source.mgr.term_source = arriving_term;
  source.file = &file;
  return decompress(cinfo, trap, progress, {}, &source.mgr, fit_longest.value_or(0), watcher, out);
}

}  // namespace mv::media
