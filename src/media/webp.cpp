// WebP through libwebp. The demuxer finds the first frame and the EXIF chunk; the
// frame is decoded straight into our own buffer and placed on a transparent canvas,
// which is how an animation's first frame is shown.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "media/decode.h"
#include "media/exif.h"
#include "media/layer.h"

namespace mv::media {
namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const noexcept { WebPDemuxDelete(d); }
};

struct FrameIterator {
  WebPIterator it{};
  // Set only after the library has filled the iterator, so a failed lookup releases nothing. The
  // iterator is declared after the demuxer in decode_webp and is therefore released before the
  // demuxer is deleted.
  bool held = false;
  ~FrameIterator() {
    if (held) WebPDemuxReleaseIterator(&it);
  }
};

struct ChunkIterator {
  WebPChunkIterator it{};
  bool held = false;
  ~ChunkIterator() {
    if (held) WebPDemuxReleaseChunkIterator(&it);
  }
};

// Needs `into` already allocated at the frame's size with `channels` bytes per pixel; the library
// writes straight into that memory.
bool decode_frame(const WebPIterator& frame, std::uint8_t channels, Picture& into) {
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return false;
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input) != VP8_STATUS_OK) return false;
  // The buffer was sized from the container's frame header, so a bitstream that declares other
  // dimensions is refused before anything is written.
  if (config.input.width != frame.width || config.input.height != frame.height) return false;
  config.options.use_threads = 0;
  config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = into.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(into.row_bytes());
  config.output.u.RGBA.size = into.pixels.size();
  const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  return status == VP8_STATUS_OK;
}

}  // namespace

bool decode_webp(Bytes file, Decoded& out) noexcept {
  // The demuxer keeps pointing into these bytes instead of copying them, so `file` must stay alive
  // until the last iterator is done.
  WebPData data{file.data(), file.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux) return false;
  const auto canvas_w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const auto canvas_h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  FrameIterator frame;
  if (WebPDemuxGetFrame(demux.get(), 1, &frame.it) == 0) return false;
  frame.held = true;
  const WebPIterator& f = frame.it;
  if (f.width <= 0 || f.height <= 0 || f.x_offset < 0 || f.y_offset < 0) return false;
  const auto fw = static_cast<std::uint32_t>(f.width);
  const auto fh = static_cast<std::uint32_t>(f.height);
  const auto fx = static_cast<std::uint32_t>(f.x_offset);
  const auto fy = static_cast<std::uint32_t>(f.y_offset);
  // The sums are taken in 64 bits so that a large offset plus a size cannot wrap and pass the
  // check.
  if (std::uint64_t{fx} + fw > canvas_w || std::uint64_t{fy} + fh > canvas_h) return false;

  // Equal sizes are enough here: the bounds check above already forces both offsets to 0 for a
  // frame as large as the canvas.
  const bool covers = fw == canvas_w && fh == canvas_h;
  // A frame smaller than the canvas needs alpha even if it has none itself, because the area
  // around it must be transparent.
  const std::uint8_t channels = (f.has_alpha != 0 || !covers) ? 4 : 3;
  if (!out.picture.allocate(canvas_w, canvas_h, channels)) return false;
  if (covers) {
    if (!decode_frame(f, channels, out.picture)) return false;
  } else {
    Picture part;
    if (!part.allocate(fw, fh, 4) || !decode_frame(f, 4, part)) return false;
    std::memset(out.picture.pixels.data(), 0, out.picture.pixels.size());
    // A frame at offset (10, 5) has its row 0 copied to canvas row 5, starting at byte 10 × 4 =
    // 40.
    for (std::uint32_t y = 0; y < fh; ++y)
      std::memcpy(out.picture.row(fy + y) + std::size_t{fx} * 4, part.row(y), part.row_bytes());
  }
  out.full_width = canvas_w;
  out.full_height = canvas_h;

  // Stands when there is no EXIF chunk.
  out.orientation = 1;
  ChunkIterator exif;
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &exif.it) != 0) {
    exif.held = true;
    out.orientation = exif_orientation(Bytes(exif.it.chunk.bytes, exif.it.chunk.size));
  }
  return true;
}

}  // namespace mv::media
