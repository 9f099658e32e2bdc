#include "media/render.h"

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/text.h"
#include "media/decode.h"
#include "media/detect.h"
#include "media/encode.h"
#include "media/layer.h"
#include "media/resize.h"
#include "platform/stack_scrub.h"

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

// Fits a JPEG's rows and encodes them on a second thread while the decoder is
// still writing the rows below, so that decoding, fitting and encoding overlap.
// Taken on for an upright colour or grey picture decoded at a reduced scale and
// shrunk further, which is the work of every large photograph; anything else
// goes the whole-picture way. The rows come out exactly as that way makes them.
// The decoder writes into a ring of rows that the fit still needs, a fraction of
// the picture: less to touch, to wipe and to keep in cache.
//
// The second thread waits for rows the decoder has not written yet; the decoder
// waits for room in the ring, which the second thread makes with each row it
// fits, and the ring always holds every row one output row needs plus the
// decoder's next few, so each can always go on. A failure on either side wakes
// the other. The caller joins the thread before anything it uses goes.
class PipelinedFit final : public media::RowWatcher {
 public:
  PipelinedFit(std::uint32_t longest_side, int quality) : longest_side_(longest_side), quality_(quality) {}
  ~PipelinedFit() override { stop(); }
  PipelinedFit(const PipelinedFit&) = delete;
  PipelinedFit& operator=(const PipelinedFit&) = delete;

  bool begin(const media::Decoded& decoded, std::uint32_t width, std::uint32_t height,
             std::uint8_t channels) noexcept override {
    if (decoded.orientation >= 2 && decoded.orientation <= 8) return false;
    if (channels != 3 && channels != 1) return false;
    const media::Size whole{decoded.full_width, decoded.full_height};
    const media::Size stored{width, height};
    to_ = media::fit_size(whole.width, whole.height, longest_side_);
    if (to_ == stored || whole == stored) return false;
    if (!fit_.plan(stored, channels, whole, decoded.scale_eighths, to_)) return false;
    // Room for the most rows one output row reads, the decoder's next rows (it
    // asks for up to four at a time) and some more to run ahead by.
    std::uint32_t span = 0;
    for (std::uint32_t y = 0; y < to_.height; ++y) span = std::max(span, fit_.rows_needed(y) - fit_.first_row(y));
    ring_rows_ = std::min(height, span + kRunAhead);
    stride_ = std::size_t{width} * channels;
    height_ = height;
    grey_ = channels == 1;
    try {
      fitted_.resize(std::size_t{to_.width} * channels);
      rgb_.resize(std::size_t{to_.width} * 3);
    } catch (...) {
      return false;
    }
    if (!writer_.start(to_.width, to_.height, quality_)) return false;
    if (ring_.allocate(stride_ * ring_rows_)) {
      try {
        worker_ = std::thread([this] { run(); });
        return true;
      } catch (...) {
      }
    }
    // The whole-picture way needs neither; give them back before it allocates its own.
    (void)writer_.finish();
    ring_.release();
    return false;
  }

  std::uint8_t* row(std::uint32_t y) noexcept override {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return std::uint64_t{y} < std::uint64_t{released_} + ring_rows_ || failed_; });
      if (failed_) return nullptr;
    }
    return ring_.data() + std::size_t{y % ring_rows_} * stride_;
  }

  bool rows(std::uint32_t count) noexcept override {
    bool wake = false;
    bool failed = false;
    {
      std::lock_guard lock(mutex_);
      decoded_ = count;
      wake = awaited_ != 0 && count >= awaited_;
      if (wake) awaited_ = 0;
      failed = failed_;
    }
    if (wake) arrived_.notify_one();
    return !failed;
  }

  bool running() const noexcept { return worker_.joinable(); }

  // Once the decoder has written every row: the JPEG, or nothing when encoding failed.
  std::optional<SecretBytes> finish() noexcept {
    worker_.join();
    if (failed_) return std::nullopt;
    return writer_.finish();
  }

  // After the decoder failed: the second thread leaves at its next row.
  void stop() noexcept {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    arrived_.notify_one();
    worker_.join();
  }

 private:
  static constexpr std::uint32_t kRunAhead = 40;
  static constexpr std::uint32_t kWakeAfter = 16;  // well within kRunAhead, less the decoder's four

  void run() noexcept {
    for (std::uint32_t y = 0; y < to_.height; ++y) {
      const std::uint32_t needed = fit_.rows_needed(y);
      {
        std::unique_lock lock(mutex_);
        if (decoded_ < needed && !stopping_) {
          // Woken once a few more rows than needed have come, not for each batch
          // the decoder finishes; the ring has room for them.
          const std::uint32_t awaited = std::min(height_, needed + kWakeAfter);
          awaited_ = awaited;
          arrived_.wait(lock, [&] { return decoded_ >= awaited || stopping_; });
        }
        if (stopping_) break;
      }
      fit_.fit_row(y, ring_.data(), ring_rows_, fitted_.data());
      const std::uint8_t* row = fitted_.data();
      if (grey_) {
        // Flattening grey onto RGB copies the sample into all three.
        std::uint8_t* rgb = rgb_.data();
        for (std::uint32_t x = 0; x < to_.width; ++x, rgb += 3) rgb[0] = rgb[1] = rgb[2] = row[x];
        row = rgb_.data();
      }
      const bool written = writer_.write_row(row);
      {
        // Rows above the next output row's first are no longer read; past the
        // last output row, none is.
        std::lock_guard lock(mutex_);
        released_ = y + 1 < to_.height ? fit_.first_row(y + 1) : height_;
        if (!written) failed_ = true;
      }
      room_.notify_one();
      if (!written) break;
    }
    // The encoder's and the fit's dead frames held pixels.
    scrub_stack_below();
  }

  const std::uint32_t longest_side_;
  const int quality_;
  media::Size to_;
  media::ReducedFit fit_;
  media::PixelBuffer ring_;  // reduced row r at r mod ring_rows_
  std::uint32_t ring_rows_ = 0;
  std::uint32_t height_ = 0;  // of the reduced picture
  std::size_t stride_ = 0;
  SecretBytes fitted_;  // one fitted row as decoded
  SecretBytes rgb_;     // the same row as RGB, for a grey picture
  media::JpegWriter writer_;
  bool grey_ = false;

  std::mutex mutex_;
  std::condition_variable arrived_;  // the decoder finished rows
  std::condition_variable room_;     // the fit released rows, or failed
  std::uint32_t decoded_ = 0;        // rows the decoder has finished
  std::uint32_t awaited_ = 0;        // rows the second thread waits for; 0 when it does not wait
  std::uint32_t released_ = 0;       // rows the fit no longer reads
  bool stopping_ = false;
  bool failed_ = false;
  std::thread worker_;  // last: started once everything it uses exists
};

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
      PipelinedFit pipeline(longest_side, quality);
      const bool decoded_whole = media::decode_jpeg(file, longest_side, decoded, &pipeline);
      if (pipeline.running()) {
        if (!decoded_whole) return std::nullopt;  // the destructor stops the second thread
        return pipeline.finish();
      }
      if (!decoded_whole) return std::nullopt;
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
