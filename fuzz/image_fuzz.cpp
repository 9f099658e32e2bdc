// The whole picture pipeline on arbitrary bytes: detection, every decoder,
// orientation, fitting, flattening and encoding. Whatever it produces must be
// a JPEG no larger than asked.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vault/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = mv::render_rgb(std::span(data, size), 64);
  if (picture && (picture->width > 64 || picture->height > 64 || picture->width == 0 || picture->height == 0))
    __builtin_trap();
  const auto jpeg = mv::render_jpeg(std::span(data, size), 48, 82);
  if (jpeg && (jpeg->size() < 4 || jpeg->data()[0] != 0xFF || jpeg->data()[1] != 0xD8)) __builtin_trap();
  return 0;
}
