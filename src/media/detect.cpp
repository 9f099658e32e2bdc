/*
 * Names a picture's format from at most its first twelve bytes, decoding nothing. Signatures are
 * tried in turn and the first match wins; an empty or unknown file is Format::none.
 */
#include "media/detect.h"
#include "media/layer.h"

#include <cstring>
#include <string_view>

namespace mv::media {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  // The size test comes first, so memcmp never reads past a short file.
  return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

}  // namespace

Format detect_format(std::span<const std::uint8_t> bytes) noexcept {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return Format::jpeg;
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n"sv)) return Format::png;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return Format::gif;
  // RIFF also holds WAV and others, so the form type at offset 8, past the length field, must
  // match too.
  if (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) return Format::webp;
  // Classic and BigTIFF, either byte order.
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv) || starts_with(bytes, "II+\0"sv) ||
      starts_with(bytes, "MM\0+"sv))
    return Format::tiff;
  if (starts_with(bytes, "BM"sv)) return Format::bmp;
  return Format::none;
}

}  // namespace mv::media
