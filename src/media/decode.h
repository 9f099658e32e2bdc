#pragma once
// One decoder per picture format. Each gives one still picture as stored (the
// first frame or page), its EXIF orientation, or false for anything it cannot
// decode within the budget. None of them writes anywhere or prints anything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "media/layer.h"
#include "media/picture.h"

namespace mv::media {

using Bytes = std::span<const std::uint8_t>;

// A file whose bytes are still arriving, for instance while another thread
// decrypts it. Bytes that have arrived stay where they are, unchanged.
class ArrivingFile {
 public:
  virtual ~ArrivingFile() = default;
  // Blocks until more than `have` bytes have arrived or no more will come, and
  // answers how many have arrived; `have` itself means the end.
  virtual std::size_t await(std::size_t have) noexcept = 0;
  // The first byte, once await() has answered more than 0.
  virtual const std::uint8_t* data() const noexcept = 0;
  // Once await() has answered the end: true when every byte of the file came,
  // false when what came is only its start.
  virtual bool whole() noexcept = 0;
};

// Takes a JPEG's rows as the decoder writes them, so that work on them can start
// before the last one is decoded; the picture then stays empty. Called on the
// decoding thread from within the decoder.
class RowWatcher {
 public:
  virtual ~RowWatcher() = default;
  // Once the stored size, scale and orientation are set in `decoded` and the
  // decoder knows the size it decodes at, before any row is written: true to take
  // the rows. Never asked for a CMYK picture, whose pixels are converted only once
  // all have come.
  virtual bool begin(const Decoded& decoded, std::uint32_t width, std::uint32_t height,
                     std::uint8_t channels) noexcept = 0;
  // Where row y goes (width × channels bytes), asked for in order; it may wait for
  // room. Nothing stops the decoding, which then fails.
  virtual std::uint8_t* row(std::uint32_t y) noexcept = 0;
  // Rows [0, count) hold their final pixels and are no longer written. False
  // stops the decoding, which then fails.
  virtual bool rows(std::uint32_t count) noexcept = 0;
};

// `fit_longest`: the longest side the caller will fit the oriented picture into.
// With it the JPEG decoder may decode at the smallest DCT scale whose picture is
// still at least the fitted size; without it the picture comes at full size.
bool decode_jpeg(Bytes file, std::optional<std::uint32_t> fit_longest, Decoded& out) noexcept;
// The same, decoding the bytes as they arrive. A file that ends early, or whose
// bytes stop coming, decodes as a cut-off file does.
// `watcher`, when given, may take the rows as they come.
bool decode_jpeg(ArrivingFile& file, std::optional<std::uint32_t> fit_longest, Decoded& out,
                 RowWatcher* watcher = nullptr) noexcept;
bool decode_png(Bytes file, Decoded& out) noexcept;
bool decode_gif(Bytes file, Decoded& out) noexcept;
bool decode_webp(Bytes file, Decoded& out) noexcept;
bool decode_tiff(Bytes file, Decoded& out) noexcept;
bool decode_bmp(Bytes file, Decoded& out) noexcept;

}  // namespace mv::media
