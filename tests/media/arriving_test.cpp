// Rendering a file while its bytes are still arriving gives exactly what the
// whole file gives, however the bytes are cut into pieces, and nothing when they
// stop before the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "media/layer.h"
#include "media/render.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace mv::media {
namespace {

// Hands the bytes over `piece` at a time; `complete` says whether they are the whole file.
class Pieces final : public media::ArrivingFile {
 public:
  Pieces(std::span<const std::uint8_t> bytes, std::size_t piece, bool complete)
      : bytes_(bytes), piece_(piece), complete_(complete) {}
  std::size_t await(std::size_t have) noexcept override {
    // What has arrived stays arrived; at most one more piece comes per call.
    handed_ = std::max(handed_, std::min(bytes_.size(), have + piece_));
    return handed_;
  }
  const std::uint8_t* data() const noexcept override { return bytes_.data(); }
  bool whole() noexcept override { return complete_ && handed_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  bool complete_;
  std::size_t handed_ = 0;
};

struct Fixture {
  const char* name;
  std::string script;
  std::string file;
};

// JPEGs with what the decoder reads in other ways: a saved EXIF segment, a long
// comment that it skips, many scans; upright colour and grey pictures decoded at
// a reduced scale, whose rows are fitted and encoded while later ones are still
// being decoded; and a format that is decoded once whole.
const Fixture kFixtures[] = {
    {"turned jpeg with a long comment",
     "convert -size 320x640 plasma:fractal -rotate -90 -set comment \"$(printf '%06000d' 7)\" -quality 90 s.jpg && "
     "python3 tag_exif.py jpeg s.jpg o.jpg 6",
     "o.jpg"},
    {"progressive jpeg", "convert -size 700x300 plasma:fractal -interlace JPEG -quality 85 p.jpg", "p.jpg"},
    {"grey jpeg", "convert -size 50x30 gradient: -colorspace gray g.jpg", "g.jpg"},
    {"reduced colour jpeg", "convert -size 1400x700 plasma:fractal -quality 88 r.jpg", "r.jpg"},
    {"reduced grey jpeg", "convert -size 1300x900 plasma:fractal -colorspace gray -quality 88 rg.jpg", "rg.jpg"},
    {"png", "convert -size 400x200 gradient:red-blue a.png", "a.png"},
};

TEST(RenderArriving, GivesWhatTheWholeFileGivesInAnyPieces) {
  test::TempDir dir;
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const auto file = test::make_picture(dir.path(), f.script, f.file);
    ASSERT_FALSE(file.empty());
    const auto reference = render_jpeg(file, 320, 82);
    ASSERT_TRUE(reference);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}, file.size()}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      Pieces arriving(file, piece, true);
      const auto rendered = render_jpeg(arriving, 320, 82);
      ASSERT_TRUE(rendered);
      EXPECT_TRUE(std::ranges::equal(rendered->span(), reference->span()));
    }
  }
}

TEST(RenderArriving, BytesThatStopBeforeTheEndGiveNothing) {
  test::TempDir dir;
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const auto file = test::make_picture(dir.path(), f.script, f.file);
    ASSERT_FALSE(file.empty());
    for (const std::size_t kept : {std::size_t{0}, std::size_t{2}, file.size() / 2, file.size() - 1}) {
      SCOPED_TRACE("after " + std::to_string(kept) + " bytes");
      Pieces stopped(std::span<const std::uint8_t>(file).first(kept), 777, false);
      EXPECT_FALSE(render_jpeg(stopped, 320, 82));
    }
  }
}

}  // namespace
}  // namespace mv::media
