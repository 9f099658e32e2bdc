// The whole picture pipeline on arbitrary bytes: detection, every decoder,
// orientation, fitting, flattening and encoding. Whatever it produces must be
// a JPEG no larger than asked, and the same whether the bytes are there at once
// or arrive in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/render.h"

namespace {

class Pieces final : public mv::media::ArrivingFile {
 public:
  Pieces(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t await(std::size_t have) noexcept override {
    handed_ = std::max(handed_, std::min(bytes_.size(), have + piece_));
    return handed_;
  }
  const std::uint8_t* data() const noexcept override { return bytes_.data(); }
  bool whole() noexcept override { return handed_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t handed_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto picture = mv::media::render_rgb(file, 64);
  if (picture && (picture->width > 64 || picture->height > 64 || picture->width == 0 || picture->height == 0))
    __builtin_trap();
  const auto jpeg = mv::media::render_jpeg(file, 48, 82);
  if (jpeg && (jpeg->size() < 4 || jpeg->data()[0] != 0xFF || jpeg->data()[1] != 0xD8)) __builtin_trap();
  Pieces arriving(file, 1 + size % 61);
  const auto streamed = mv::media::render_jpeg(arriving, 48, 82);
  if (bool(streamed) != bool(jpeg) || (jpeg && !std::ranges::equal(streamed->span(), jpeg->span()))) __builtin_trap();
  return 0;
}
