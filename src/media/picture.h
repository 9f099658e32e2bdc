#pragma once
// Decoded pictures. Their pixels come out of protected files, so every buffer is
// wiped before its memory is released, and large buffers are kept for the next
// picture: first-touch page faults cost more than decoding a small JPEG.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/layer.h"

namespace mv::media {

// The most a decoded picture may take. A picture that would need more gives nothing.
inline constexpr std::uint64_t kDecodeBudget = std::uint64_t{512} << 20;

// An uninitialised byte buffer that is wiped on release and recycled per thread.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  ~PixelBuffer() { release(); }

  // Room for `size` bytes with unspecified contents; false when memory is short.
  [[nodiscard]] bool allocate(std::size_t size) noexcept;
  // Keeps the first `size` bytes and makes room for more; false when memory is short.
  [[nodiscard]] bool grow(std::size_t size) noexcept;
  void release() noexcept;
  // Says that no byte past the first `bytes` was written since allocate(), as
  // when a writer fills the buffer from the front: release() then wipes only
  // those, not pages that were never touched.
  void written_up_to(std::size_t bytes) noexcept {
    if (bytes < size_) size_ = bytes;
    if (bytes < high_water_) high_water_ = bytes;
  }

  std::uint8_t* data() noexcept { return bytes_.get(); }
  const std::uint8_t* data() const noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t high_water_ = 0;  // bytes that may hold pixels, wiped on release
};

// Interleaved samples, rows top to bottom without padding.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;          // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  std::uint8_t bytes_per_sample = 1;  // 1, or 2 for 16-bit samples in host order

  PixelBuffer pixels;

  std::size_t pixel_bytes() const noexcept { return std::size_t{channels} * bytes_per_sample; }
  std::size_t row_bytes() const noexcept { return std::size_t{width} * pixel_bytes(); }
  std::uint8_t* row(std::uint32_t y) noexcept { return pixels.data() + y * row_bytes(); }
  const std::uint8_t* row(std::uint32_t y) const noexcept { return pixels.data() + y * row_bytes(); }

  // Sets the layout and makes room for it; false for an empty picture, one over
  // the decode budget, or when memory is short.
  [[nodiscard]] bool allocate(std::uint32_t w, std::uint32_t h, std::uint8_t ch, std::uint8_t bps = 1) noexcept;
};

// True when w × h pixels of `pixel_bytes` each fit the decode budget.
bool within_budget(std::uint64_t w, std::uint64_t h, std::uint64_t pixel_bytes) noexcept;

// What a decoder hands on: the picture as stored, the size of the whole stored
// picture (larger than `picture` when a JPEG was decoded at a reduced scale) and
// the EXIF orientation, 1 when there is none.
struct Decoded {
  Picture picture;
  std::uint32_t full_width = 0;
  std::uint32_t full_height = 0;
  int orientation = 1;
  std::uint32_t scale_eighths = 8;  // the JPEG DCT scale the picture was decoded at
};

}  // namespace mv::media
