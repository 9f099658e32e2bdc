// GIF through giflib, record by record up to the first image only: an animation's
// later frames are never read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "media/decode.h"
#include "media/layer.h"

namespace mv::media {
namespace {

// `at` never passes file.size(), which keeps the subtraction in read_bytes from wrapping.
struct Reader {
  Bytes file;
  std::size_t at = 0;
};

// giflib's input callback. Near the end it gives fewer bytes than asked, then 0, which giflib
// takes as a failed read.
int read_bytes(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  if (count < 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), reader->file.size() - reader->at);
  std::memcpy(out, reader->file.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const noexcept {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Outside 0 to 255, so no palette index can equal it.
constexpr int kNoTransparency = -1;

// Reads the first frame's palette indices; answers the transparent index seen in
// the graphic control block before it, if any.
bool read_first_frame(GifFileType* gif, PixelBuffer& indices, int& transparent) {
  transparent = kNoTransparency;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
    switch (record) {
      case EXTENSION_RECORD_TYPE: {
        // The last graphic control block before the image decides, and one without the
        // transparency flag clears an earlier index. giflib puts the length in block[0], so 04 01
        // 0A 00 05 makes index 5 transparent.
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        // A graphic control block: length 4, flags, delay (2), transparent index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
          transparent = (block[1] & 0x01) != 0 ? block[4] : kNoTransparency;
        // Every sub-block must be read, up to the terminator that sets `block` to null, before the
        // next record can be found. Comments and other extensions are passed over this way.
        while (block != nullptr)
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        break;
      }
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0) return false;
        const auto w = static_cast<std::uint32_t>(desc.Width);
        const auto h = static_cast<std::uint32_t>(desc.Height);
        // The indices take one byte a pixel; the budget is checked before any memory is taken for
        // them.
        if (!within_budget(w, h, 1) || !indices.allocate(std::size_t{w} * h)) return false;
        // Interlaced rows are stored in four passes but put straight in their final places. With
        // 10 rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9. A pass
        // starting beyond a low picture reads nothing.
        if (desc.Interlace) {
          constexpr std::uint32_t start[] = {0, 4, 2, 1};
          constexpr std::uint32_t step[] = {8, 8, 4, 2};
          for (int pass = 0; pass < 4; ++pass)
            for (std::uint32_t y = start[pass]; y < h; y += step[pass])
              if (DGifGetLine(gif, indices.data() + std::size_t{y} * w, desc.Width) == GIF_ERROR) return false;
        } else {
          for (std::uint32_t y = 0; y < h; ++y)
            if (DGifGetLine(gif, indices.data() + std::size_t{y} * w, desc.Width) == GIF_ERROR) return false;
        }
        return true;
      }
      case TERMINATE_RECORD_TYPE: return false;  // no picture at all
      default: break;
    }
  }
}

}  // namespace

// Reads the first frame as palette indices, then paints it on an RGBA canvas the size of the
// logical screen. The handle stays open throughout, because the frame's description and palettes
// belong to it.
bool decode_gif(Bytes file, Decoded& out) noexcept {
  Reader reader{file};
  int error = 0;
  GifHandle gif(DGifOpen(&reader, read_bytes, &error));
  if (!gif) return false;
  PixelBuffer indices;
  int transparent = kNoTransparency;
  if (!read_first_frame(gif.get(), indices, transparent)) return false;

  const GifImageDesc& desc = gif->Image;
  // A frame's own palette takes precedence over the file's global one; with neither, the indices
  // have no colours and decoding fails.
  const ColorMapObject* palette = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (palette == nullptr || palette->Colors == nullptr || palette->ColorCount <= 0) return false;

  // The frame sits on the logical screen; what it does not cover is transparent.
  // A screen smaller than the frame (some encoders write 0 × 0) grows to hold it.
  const auto left = static_cast<std::uint32_t>(std::max(desc.Left, 0));
  const auto top = static_cast<std::uint32_t>(std::max(desc.Top, 0));
  const auto fw = static_cast<std::uint32_t>(desc.Width);
  const auto fh = static_cast<std::uint32_t>(desc.Height);
  std::uint32_t sw = gif->SWidth > 0 ? static_cast<std::uint32_t>(gif->SWidth) : 0;
  std::uint32_t sh = gif->SHeight > 0 ? static_cast<std::uint32_t>(gif->SHeight) : 0;
  // One zero side is enough to size both from the frame: left 10 and width 100 give a screen 110
  // wide.
  if (sw == 0 || sh == 0) {
    sw = left + fw;
    sh = top + fh;
  }
  Picture& canvas = out.picture;
  if (!canvas.allocate(sw, sh, 4)) return false;
  // Clearing can be skipped when the frame covers the screen, since the loop below then writes
  // every pixel, transparent ones included. A frame 90 wide at left 10 on a screen 100 wide leaves
  // columns 0 to 9 unwritten, so that canvas is cleared.
  const bool covers = left == 0 && top == 0 && fw >= sw && fh >= sh;
  if (!covers) std::memset(canvas.pixels.data(), 0, canvas.pixels.size());
  // Both loops also stop at the screen's edge, so parts of the frame beyond it are dropped.
  for (std::uint32_t y = 0; y < fh && top + y < sh; ++y) {
    const std::uint8_t* src = indices.data() + std::size_t{y} * fw;
    std::uint8_t* dst = canvas.row(top + y) + std::size_t{left} * 4;
    for (std::uint32_t x = 0; x < fw && left + x < sw; ++x, dst += 4) {
      const int index = src[x];
      // An index past the palette would read outside Colors. It becomes transparent instead, as
      // index 7 does with 4 colours.
      if (index == transparent || index >= palette->ColorCount) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      const GifColorType& c = palette->Colors[index];
      dst[0] = c.Red;
      dst[1] = c.Green;
      dst[2] = c.Blue;
      dst[3] = 255;
    }
  }
  // The full size is the screen's, not the frame's, to match the canvas.
  out.full_width = sw;
  out.full_height = sh;
  out.orientation = 1;
  return true;
}

}  // namespace mv::media
