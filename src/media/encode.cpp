/*
 * Compresses RGB rows into a JPEG held in memory, through libjpeg. start() sets up the compressor,
 * write_row() feeds it one row at a time and finish() closes the stream and hands over the bytes;
 * encode_jpeg() runs the three over a whole picture. libjpeg writes through the Destination
 * callbacks into a buffer that grows when full. Its errors come back by longjmp to the helper that
 * made the call, which destroys the compressor and returns false.
 */
#include "media/encode.h"
#include "media/layer.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <new>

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

// Replaces libjpeg's default handler, which would end the process. The jump is valid only while
// the function that last called setjmp is still running, so each helper that calls libjpeg arms
// the trap afresh.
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
  // Growing may move the buffer, so the write pointer is worked out again from data(). With 10000
  // bytes full and a new size of 20000, writing goes on at offset 10000 with 10000 free.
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
  // libjpeg calls this from jpeg_finish_compress; until then `used` stays 0. A 20000-byte buffer
  // with 6000 free holds a 14000-byte JPEG.
  dest->used = dest->out->size() - dest->mgr.free_in_buffer;
}

void set_parameters(jpeg_compress_struct& cinfo, std::uint32_t width, std::uint32_t height, int quality) {
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and overwrites most other parameters, so the explicit
  // choices come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  // jpeg_set_colorspace gives the luma component 2 × 2 sampling, which would halve the chroma both
  // ways; equal factors of 1 keep it at full resolution.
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
}

}  // namespace

// The members point at one another: cinfo at trap and dest, dest at buffer. A State must therefore
// stay at one address, and only the unique_ptr to it is moved.
struct JpegWriter::State {
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  Destination dest{};
  PixelBuffer buffer;
  bool live = false;  // between jpeg_create_compress and jpeg_destroy_compress

  ~State() {
    if (live) jpeg_destroy_compress(&cinfo);
  }
};

namespace {

// Each of these is kept free of objects with destructors: a libjpeg error
// leaves it by longjmp, and the compressor is gone afterwards.
bool start_compress(JpegWriter::State& s, std::uint32_t width, std::uint32_t height, int quality) {
  jpeg_compress_struct& cinfo = s.cinfo;
  // Set before the compressor is created, because creating it can already fail and report through
  // err.
  cinfo.err = jpeg_std_error(&s.trap.mgr);
  s.trap.mgr.error_exit = on_error;
  s.trap.mgr.emit_message = on_message;
  s.trap.mgr.output_message = on_output;
  if (setjmp(s.trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    s.live = false;
    return false;
  }
  jpeg_create_compress(&cinfo);
  s.live = true;
  // The destination is attached only now, since jpeg_create_compress clears the struct apart from
  // err and client_data.
  s.dest.out = &s.buffer;
  cinfo.dest = &s.dest.mgr;
  s.dest.mgr.init_destination = init_destination;
  s.dest.mgr.empty_output_buffer = empty_output;
  s.dest.mgr.term_destination = term_destination;
  set_parameters(cinfo, width, height, quality);
  jpeg_start_compress(&cinfo, TRUE);
  return true;
}

bool write_scanline(JpegWriter::State& s, const std::uint8_t* rgb) {
  if (setjmp(s.trap.jump)) {
    jpeg_destroy_compress(&s.cinfo);
    // Keeps ~State from destroying the compressor again and makes later write_row and finish calls
    // fail.
    s.live = false;
    return false;
  }
  JSAMPROW row = const_cast<JSAMPROW>(rgb);
  // One call takes the whole row, because empty_output never asks libjpeg to suspend.
  jpeg_write_scanlines(&s.cinfo, &row, 1);
  return true;
}

bool finish_compress(JpegWriter::State& s) {
  if (setjmp(s.trap.jump)) {
    jpeg_destroy_compress(&s.cinfo);
    s.live = false;
    return false;
  }
  jpeg_finish_compress(&s.cinfo);
  jpeg_destroy_compress(&s.cinfo);
  s.live = false;
  return true;
}

}  // namespace

// Defined here, where State is complete, as the unique_ptr needs that to delete it.
JpegWriter::JpegWriter() noexcept = default;
JpegWriter::~JpegWriter() = default;

bool JpegWriter::start(std::uint32_t width, std::uint32_t height, int quality) noexcept {
  // Drops any unfinished picture first, so a failed start leaves no old state behind.
  state_.reset();
  if (width == 0 || height == 0 || width > 65535 || height > 65535) return false;
  std::unique_ptr<State> s(new (std::nothrow) State);
  if (!s) return false;
  // Pages are only touched as the encoder writes, so a generous first size is cheap.
  if (!s->buffer.allocate(std::size_t{width} * height + 4096)) return false;
  if (!start_compress(*s, width, height, quality)) return false;
  state_ = std::move(s);
  return true;
}

bool JpegWriter::write_row(const std::uint8_t* rgb) noexcept {
  // libjpeg answers a surplus row with a mere warning, which on_message swallows, so it is refused
  // here.
  if (!state_ || !state_->live || state_->cinfo.next_scanline >= state_->cinfo.image_height) return false;
  return write_scanline(*state_, rgb);
}

std::optional<SecretBytes> JpegWriter::finish() noexcept {
  // Taking the state out leaves the writer empty whatever the outcome; a second finish() gives
  // nothing.
  std::unique_ptr<State> s = std::move(state_);
  if (!s || !s->live || s->cinfo.next_scanline != s->cinfo.image_height) return std::nullopt;
  if (!finish_compress(*s)) return std::nullopt;
  // The compressor wrote the buffer front to back and no further than this.
  s->buffer.written_up_to(s->dest.used);
  try {
    return SecretBytes(std::span<const std::uint8_t>(s->buffer.data(), s->dest.used));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<SecretBytes> encode_jpeg(const Picture& rgb, int quality) noexcept {
  if (rgb.channels != 3 || rgb.bytes_per_sample != 1) return std::nullopt;
  JpegWriter writer;
  if (!writer.start(rgb.width, rgb.height, quality)) return std::nullopt;
  for (std::uint32_t y = 0; y < rgb.height; ++y)
    if (!writer.write_row(rgb.row(y))) return std::nullopt;
  return writer.finish();
}

}  // namespace mv::media
