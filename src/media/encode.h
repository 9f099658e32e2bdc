#pragma once
// Baseline JPEG encoding of a flattened RGB picture.
#include <cstdint>
#include <memory>
#include <optional>

#include "base/secure.h"
#include "media/layer.h"
#include "media/picture.h"

namespace mv::media {

// JFIF (density 1 × 1, no unit), three components YCbCr with ids 1–3, no chroma
// subsampling, the Annex K tables scaled by the usual quality rule, the standard
// Huffman tables. Every parameter is set here rather than left to library
// defaults or the environment. Nothing for a picture over 65535 pixels a side.
std::optional<SecretBytes> encode_jpeg(const Picture& rgb, int quality) noexcept;

// The same encoding fed one RGB row at a time, top to bottom, so that rows can be
// compressed while later ones are still being made. One thread at a time; it may
// be handed from one to another between calls (with the handing-over ordered, as
// starting or joining a thread orders it). The output buffer is taken from and
// given back to the pool of the threads that call start() and finish(), and
// wiped either way.
class JpegWriter {
 public:
  JpegWriter() noexcept;
  ~JpegWriter();
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  // Writes the headers; false (and the writer unusable) for a size encode_jpeg
  // refuses or when memory is short.
  [[nodiscard]] bool start(std::uint32_t width, std::uint32_t height, int quality) noexcept;
  // `rgb` holds width × 3 bytes; false once anything failed.
  [[nodiscard]] bool write_row(const std::uint8_t* rgb) noexcept;
  // Once every row is written: the JPEG. Nothing after a failure or with rows missing.
  std::optional<SecretBytes> finish() noexcept;

  struct State;  // the compressor and its output, private to the encoder's source

 private:
  std::unique_ptr<State> state_;
};

}  // namespace mv::media
