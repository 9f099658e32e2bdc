// TIFF through libtiff: the first directory (page), read through its RGBA
// interface, which covers the photometric kinds, bit depths and compressions the
// library knows. The pixels are taken in their stored layout and turned by the
// file's own orientation tag like every other format.
#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <utility>

#include "media/decode.h"
#include "media/layer.h"

namespace mv::media {
namespace {

struct Reader {
  Bytes file;
  toff_t at = 0;
};

tmsize_t read_bytes(thandle_t handle, void* out, tmsize_t count) {
  auto* r = static_cast<Reader*>(handle);
  if (count <= 0 || r->at >= r->file.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), r->file.size() - r->at);
  std::memcpy(out, r->file.data() + r->at, n);
  r->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t write_bytes(thandle_t, void*, tmsize_t) { return -1; }
toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
  auto* r = static_cast<Reader*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = r->at;
  else if (whence == SEEK_END)
    base = r->file.size();
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  r->at = base + offset;
  return r->at;
}
int close_file(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return static_cast<Reader*>(handle)->file.size(); }
int map_file(thandle_t handle, void** base, toff_t* size) {
  auto* r = static_cast<Reader*>(handle);
  *base = const_cast<std::uint8_t*>(r->file.data());
  *size = r->file.size();
  return 1;
}
void unmap_file(thandle_t, void*, toff_t) {}

// libtiff reports through these instead of printing.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const noexcept { TIFFOpenOptionsFree(o); }
};
struct TiffCloser {
  void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};

}  // namespace

bool decode_tiff(Bytes file, Decoded& out) noexcept {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kDecodeBudget));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
  Reader reader{file};
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "rm", &reader, read_bytes, write_bytes, seek_to,
                                                          close_file, size_of, map_file, unmap_file, options.get()));
  if (!tif) return false;

  char message[1024] = {};
  if (TIFFRGBAImageOK(tif.get(), message) == 0) return false;
  TIFFRGBAImage img{};
  if (TIFFRGBAImageBegin(&img, tif.get(), /*stop on error*/ 1, message) == 0) return false;
  // Asking for the file's own orientation makes the library flip nothing.
  img.req_orientation = img.orientation;
  const std::uint32_t w = img.width;
  const std::uint32_t h = img.height;
  bool ok = out.picture.allocate(w, h, 4);
  if (ok) {
    static_assert(sizeof(std::uint32_t) == 4);
    // Each pixel is a 32-bit word with red in its lowest byte: R, G, B, A in memory
    // on a little-endian machine.
    ok = TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(out.picture.pixels.data()), w, h) != 0;
  }
  const int orientation = img.orientation;
  TIFFRGBAImageEnd(&img);
  if (!ok) return false;
  if constexpr (std::endian::native == std::endian::big) {
    std::uint8_t* p = out.picture.pixels.data();
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i, p += 4) {
      std::swap(p[0], p[3]);
      std::swap(p[1], p[2]);
    }
  }
  out.full_width = w;
  out.full_height = h;
  out.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  return true;
}

}  // namespace mv::media
