// Our own BMP decoder on arbitrary bytes. A decoded picture must have the size
// its header promised and be readable to its last byte.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mv::media::Decoded decoded;
  if (!mv::media::decode_bmp(std::span(data, size), decoded)) return 0;
  const auto& p = decoded.picture;
  if (p.width != decoded.full_width || p.height != decoded.full_height || p.channels != 4) __builtin_trap();
  volatile unsigned sum = 0;
  for (std::size_t i = 0; i < p.pixels.size(); ++i) sum = sum + p.pixels.data()[i];
  return 0;
}
