#include "media/render.h"

#include <array>
#include <climits>

#include "base/base64.h"
#include "base/text.h"
#include "media/decode.h"
#include "media/detect.h"
#include "media/encode.h"
#include "media/layer.h"
#include "media/resize.h"

namespace mv::media {
namespace {

constexpr std::array<std::string_view, 8> kImageExtensions = {"jpg",  "jpeg", "png", "gif",
                                                              "webp", "bmp",  "tif", "tiff"};

bool decode(media::Bytes file, std::uint32_t longest_side, bool reduced_jpeg_decoding, media::Decoded& out) {
  using media::Format;
  switch (media::detect_format(file)) {
    case Format::jpeg:
      return media::decode_jpeg(file, reduced_jpeg_decoding ? std::optional(longest_side) : std::nullopt, out);
    case Format::png: return media::decode_png(file, out);
    case Format::gif: return media::decode_gif(file, out);
    case Format::webp: return media::decode_webp(file, out);
    case Format::tiff: return media::decode_tiff(file, out);
    case Format::bmp: return media::decode_bmp(file, out);
    case Format::none: return false;
  }
  return false;
}

// Turns, fits, shrinks and flattens a decoded picture. The fit is worked out on
// the whole upright picture, even when a JPEG came out of the decoder at a
// reduced scale.
std::optional<media::Picture> finish(media::Decoded decoded, std::uint32_t longest_side) {
  const int orientation = decoded.orientation;
  if (!media::apply_orientation(decoded.picture, orientation)) return std::nullopt;
  const media::Size whole = media::oriented_size({decoded.full_width, decoded.full_height}, orientation);
  const media::Size fitted = media::fit_size(whole.width, whole.height, longest_side);
  media::Picture& picture = decoded.picture;
  const bool shrink = fitted != media::Size{picture.width, picture.height};
  const bool reduced = whole != media::Size{picture.width, picture.height};
  if (shrink && reduced && !media::box_shrink_reduced(picture, whole, decoded.scale_eighths, fitted))
    return std::nullopt;
  if (shrink && !reduced && !media::box_shrink(picture, fitted)) return std::nullopt;
  if (!media::flatten_to_rgb(picture)) return std::nullopt;
  return std::move(picture);
}

}  // namespace

bool is_image_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty()) return false;
  const auto lower = to_lower_case(extension);
  if (!lower) return false;
  for (const auto known : kImageExtensions)
    if (*lower == known) return true;
  return false;
}

std::optional<media::Picture> render_rgb(std::span<const std::uint8_t> file, std::uint32_t longest_side,
                                         bool reduced_jpeg_decoding) noexcept {
  if (longest_side == 0) return std::nullopt;
  try {
    media::Decoded decoded;
    if (!decode(file, longest_side, reduced_jpeg_decoding, decoded)) return std::nullopt;
    return finish(std::move(decoded), longest_side);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<SecretBytes> render_jpeg(std::span<const std::uint8_t> file, std::uint32_t longest_side,
                                       int quality) noexcept {
  const auto rgb = render_rgb(file, longest_side);
  if (!rgb) return std::nullopt;
  return media::encode_jpeg(*rgb, quality);
}

std::optional<SecretBytes> render_jpeg(media::ArrivingFile& file, std::uint32_t longest_side, int quality) noexcept {
  if (longest_side == 0) return std::nullopt;
  try {
    // Every signature lies within the first bytes.
    constexpr std::size_t kSignatureBytes = 12;
    std::size_t arrived = 0;
    for (std::size_t more; arrived < kSignatureBytes && (more = file.await(arrived)) > arrived;) arrived = more;
    const media::Bytes head(file.data(), arrived);
    media::Decoded decoded;
    if (media::detect_format(head) == media::Format::jpeg) {
      if (!media::decode_jpeg(file, longest_side, decoded)) return std::nullopt;
    } else {
      // The other decoders want the whole file at once.
      for (std::size_t more; (more = file.await(arrived)) > arrived;) arrived = more;
      if (!file.whole() || !decode(media::Bytes(file.data(), arrived), longest_side, true, decoded))
        return std::nullopt;
    }
    const auto rgb = finish(std::move(decoded), longest_side);
    if (!rgb) return std::nullopt;
    return media::encode_jpeg(*rgb, quality);
  } catch (...) {
    return std::nullopt;
  }
}

std::string jpeg_data_url(SecretBytes&& jpeg) {
  constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
  SecretBytes owned(std::move(jpeg));
  std::string url;
  url.reserve(kPrefix.size() + (owned.size() + 2) / 3 * 4);
  url.append(kPrefix);
  base64_encode_append(owned.span(), url);
  owned.clear();
  return url;
}

}  // namespace mv::media
