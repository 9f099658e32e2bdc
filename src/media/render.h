#pragma once
// Pictures of protected files: which names count as images, and the pipeline
// that turns a file's bytes into a small upright JPEG on the background grey.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "media/decode.h"
#include "media/layer.h"
#include "media/picture.h"

namespace mv::media {

// True when the text after the name's last dot, lower-cased (Unicode default full
// mapping), is jpg, jpeg, png, gif, webp, bmp, tif or tiff. A dot that starts the
// name does not begin an extension.
bool is_image_name(std::string_view name);

// Recognises the format by its leading bytes, decodes one still picture, turns it
// upright, fits it within longest_side × longest_side (never enlarging) by box
// averaging, flattens any transparency onto RGB (244, 244, 244) and encodes a
// baseline JPEG at `quality`. Nothing for anything that is not a decodable
// picture of a supported format or needs more than the decode budget.
std::optional<SecretBytes> render_jpeg(std::span<const std::uint8_t> file, std::uint32_t longest_side,
                                       int quality) noexcept;

// The same for a file that is still arriving: a JPEG is decoded as its bytes
// come, any other format once they are all there. Nothing when the file does not
// arrive whole; a JPEG complete before its bytes stopped may still give a
// picture, which is the caller's to discard.
std::optional<SecretBytes> render_jpeg(media::ArrivingFile& file, std::uint32_t longest_side, int quality) noexcept;

// The same pipeline up to the flattened RGB picture. With `reduced_jpeg_decoding`
// a JPEG may be decoded at a smaller DCT scale before the box average.
std::optional<media::Picture> render_rgb(std::span<const std::uint8_t> file, std::uint32_t longest_side,
                                         bool reduced_jpeg_decoding = true) noexcept;

// "data:image/jpeg;base64," and the Base64 of the bytes, which are wiped and released.
std::string jpeg_data_url(SecretBytes&& jpeg);

}  // namespace mv::media
