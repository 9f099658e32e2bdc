/*
 * Finds the orientation in an EXIF block with libexif, putting the APP1 header in front when the
 * block lacks it. Every failure, from a short block to a value out of range, answers 1, the
 * upright orientation.
 */
#include "media/exif.h"
#include "media/layer.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mv::media {
namespace {

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

int exif_orientation(std::span<const std::uint8_t> block) noexcept {
  // A TIFF header alone takes 8 bytes; the test also keeps the 6-byte memcmp below inside the
  // block.
  if (block.size() < 8) return 1;
  // libexif finds the TIFF structure only behind the APP1 header.
  std::vector<std::uint8_t> framed;
  const std::uint8_t* data = block.data();
  std::size_t size = block.size();
  if (std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0) {
    try {
      framed.reserve(size + sizeof kExifHeader);
      framed.insert(framed.end(), std::begin(kExifHeader), std::end(kExifHeader));
      framed.insert(framed.end(), block.begin(), block.end());
    } catch (...) {
      return 1;
    }
    data = framed.data();
    size = framed.size();
  }
  ExifData* exif = exif_data_new();
  if (exif == nullptr) return 1;
  // Read what is there; never add the entries the standard calls mandatory.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data, static_cast<unsigned int>(std::min<std::size_t>(size, 0xFFFFFFFFu)));
  int orientation = 1;
  if (ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2 &&
      entry->data != nullptr) {
    // Byte order matters: 00 06 is 6 in big-endian data but would read as 1536 in little-endian.
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = value;
  }
  // The entry belongs to `exif`, so its value is copied out before this releases both.
  exif_data_unref(exif);
  return orientation;
}

}  // namespace mv::media
