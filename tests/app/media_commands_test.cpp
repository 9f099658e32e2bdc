// thumbnail and preview as the page sees them, through the headless runner:
// every kind of picture, the sizes, and the cache across a lock.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/layer.h"
#include "base/messages.h"
#include "library/lifecycle.h"
#include "library/media_fixture.h"
#include "library/thumbnail.h"
#include "support/pictures.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Makes pictures of many formats with shell commands, protects them in a vault, and checks the
// size, colour and orientation of what thumbnail and preview return. The vault is created by one
// runner, filled from the test process once that runner has finished, and read by a second. The
// fixtures, their ids and their first thumbnails are matched by index, so each list must gain
// exactly one element per fixture. The second half deletes the blobs to tell which answers come
// from disk and which have to be made again.
constexpr const char* kKey = "chave de teste longa";

struct Fixture {
  const char* name;  // the protected file's name, which decides "is a picture"
  // Shell commands that leave the picture under the name in file. That name may differ from the
  // protected one, which lets a real PNG be stored as photo.dat.
  std::string script;
  std::string file;
  // Sizes of the thumbnail and the preview; 0 × 0 for null.
  std::uint32_t thumb_w, thumb_h, preview_w, preview_h;
  // Expected colour of the middle pixel. It shows which frame or page was used, as in the
  // two-frame GIF whose first frame is red, and what a transparent picture is laid on.
  test::Rgb centre;
};

// Red top-left corner on blue, drawn upright, then stored turned for the tag.
std::string marked(const char* size, const char* corner, const char* turn, const char* out) {
  // size and corner describe the upright picture. The turn undoes what the tag asks for: a
  // 3000x4000 drawing turned by -90 is stored as 4000x3000, and tag 6 tells a reader to turn it
  // back clockwise. out carries two arguments for the script, the output file and the tag number.
  return std::string("convert -size ") + size + " xc:'rgb(0,0,255)' -fill 'rgb(255,0,0)' -draw 'rectangle 0,0 " +
         corner + "' " + turn + " -quality 90 s.jpg && python3 tag_exif.py jpeg s.jpg " + out;
}

TEST(MediaCommands, EveryPictureGetsAnUprightThumbnailAndPreviewOfTheRightSize) {
  test::TempDir home;
  // Sizes follow from fitting the long side into 320 for a thumbnail and 2400 for a preview,
  // without enlarging. So 3000x4000 gives 240x320 and 1800x2400, 100x5000 gives a width of 6.4,
  // cut to 6, and 200x100 stays as it is. The last rows expect null for three reasons: contents
  // that are no picture, a file cut off at 2000 bytes, and a name that is not a picture's.
  const Fixture fixtures[] = {
      {"IMG_6.JPG",
       marked("3000x4000", "599,599", "-rotate -90", "o6.jpg 6"),
       "o6.jpg",
       240,
       320,
       1800,
       2400,
       {0, 0, 255}},
      {"IMG_8.jpeg",
       marked("4000x6000", "799,799", "-rotate 90", "o8.jpg 8"),
       "o8.jpg",
       213,
       320,
       1600,
       2400,
       {0, 0, 255}},
      {"wide.png", "convert -size 200x100 xc:'rgb(30,160,90)' w.png", "w.png", 200, 100, 200, 100, {30, 160, 90}},
      {"strip.png", "convert -size 100x5000 xc:'rgb(30,160,90)' s.png", "s.png", 6, 320, 48, 2400, {30, 160, 90}},
      {"clear.png", "convert -size 640x480 xc:none png32:t.png", "t.png", 320, 240, 640, 480, {244, 244, 244}},
      {"deep.png",
       "convert -size 50x40 xc:'rgb(10%,50%,90%)' -depth 16 png48:d.png",
       "d.png",
       50,
       40,
       50,
       40,
       {26, 128, 230}},
      {"anim.gif", "convert -size 60x60 xc:red xc:blue -loop 0 a.gif", "a.gif", 60, 60, 60, 60, {255, 0, 0}},
      {"anim.webp",
       "convert -size 60x60 xc:red xc:blue -loop 0 -define webp:lossless=true a.webp",
       "a.webp",
       60,
       60,
       60,
       60,
       {255, 0, 0}},
      {"pages.TIFF", "convert -size 60x60 xc:red xc:blue m.tif", "m.tif", 60, 60, 60, 60, {255, 0, 0}},
      {"rle.bmp",
       "convert -size 60x60 xc:'rgb(160,90,30)' -type palette -compress RLE bmp3:r.bmp",
       "r.bmp",
       60,
       60,
       60,
       60,
       {160, 90, 30}},
      {"notes.jpg", "printf 'not a picture' > n.txt", "n.txt", 0, 0, 0, 0, {}},
      {"cut.jpg", "convert -size 300x200 plasma: a.jpg && head -c 2000 a.jpg > c.jpg", "c.jpg", 0, 0, 0, 0, {}},
      {"photo.dat", "convert -size 60x60 xc:red p.png", "p.png", 0, 0, 0, 0, {}},
  };
  std::vector<std::string> ids;
  {
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    // The vault must have no running process before the test unlocks it and writes the index
    // itself.
    ASSERT_EQ(runner.finish(), 0);
    VaultState state{runner.vault_dir(), runner.temp_dir(), std::nullopt};
    SecretString key{std::string_view(kKey)};
    ASSERT_TRUE(unlock_vault(state, key));
    for (const auto& f : fixtures) {
      const auto bytes = test::make_picture(home.path(), f.script, f.file);
      // Stops at the fixture whose script produced nothing, before an empty file could pass for
      // one of the rows that expect null.
      ASSERT_FALSE(bytes.empty()) << f.name;
      ids.push_back(test::add_protected_file(*state.unlocked, state.vault_dir, f.name, bytes));
    }
    ASSERT_TRUE(save_index(*state.unlocked, state.vault_dir));
  }

  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  // Holds an empty string where the answer was null, so that positions still match the fixtures in
  // the second pass.
  std::vector<std::string> thumbnails;
  for (std::size_t i = 0; i < std::size(fixtures); ++i) {
    const auto& f = fixtures[i];
    SCOPED_TRACE(f.name);
    for (const bool is_preview : {false, true}) {
      const auto answer = runner.call(is_preview ? "preview" : "thumbnail", {{"id", ids[i]}});
      ASSERT_TRUE(answer.ok) << answer.message();
      const std::uint32_t w = is_preview ? f.preview_w : f.thumb_w;
      const std::uint32_t h = is_preview ? f.preview_h : f.thumb_h;
      // A width of 0 stands for null: the call itself succeeds, and a file that yields no picture
      // is not an error.
      if (w == 0) {
        EXPECT_TRUE(answer.value.is_null());
        if (!is_preview) thumbnails.emplace_back();
        continue;
      }
      ASSERT_TRUE(answer.value.is_string());
      const auto url = answer.value.get<std::string>();
      if (!is_preview) thumbnails.push_back(url);
      const auto picture = test::picture_of(url);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->width, w) << (is_preview ? "preview" : "thumbnail");
      EXPECT_EQ(picture->height, h) << (is_preview ? "preview" : "thumbnail");
      // Allows a small difference for the colour loss of lossy encoding. In the IMG_ pictures the
      // middle is blue, since the red square reaches just a fifth of the width.
      EXPECT_LE(test::distance(picture->at(w / 2, h / 2), f.centre), 6);
      // On the 240x320 thumbnail the 600-pixel red square shrinks to 48 pixels. The points tested
      // are (12, 8) inside it, (227, 8) at the top right and (12, 311) at the bottom left, so a
      // missing or wrong turn would put red in the wrong place.
      if (std::string(f.name).starts_with("IMG_")) {
        // Upright: the marked corner is at the top left, and only there.
        EXPECT_LE(test::distance(picture->at(w / 20, h / 40), {255, 0, 0}), 30);
        EXPECT_LE(test::distance(picture->at(w - 1 - w / 20, h / 40), {0, 0, 255}), 30);
        EXPECT_LE(test::distance(picture->at(w / 20, h - 1 - h / 40), {0, 0, 255}), 30);
      }
    }
  }

  // After a lock the thumbnails come from their sealed files: the blobs are not needed.
  ASSERT_TRUE(runner.call("lock").ok);
  for (const auto& id : ids) fs::remove(blob_path(runner.vault_dir(), id));
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  for (std::size_t i = 0; i < std::size(fixtures); ++i) {
    SCOPED_TRACE(fixtures[i].name);
    const auto answer = runner.call("thumbnail", {{"id", ids[i]}});
    if (thumbnails[i].empty()) {
      // No picture was made, so nothing was kept on disk: a fresh attempt needs the blob,
      // except for names that are not pictures at all.
      if (std::string(fixtures[i].name) == "photo.dat") {
        EXPECT_TRUE(answer.ok && answer.value.is_null());
      } else {
        EXPECT_EQ(answer.message(), msg::blobMissing);
      }
      continue;
    }
    ASSERT_TRUE(answer.ok) << answer.message();
    // Compares the whole text, so the kept thumbnail must be the same picture byte for byte and
    // not one made again.
    EXPECT_EQ(answer.value.get<std::string>(), thumbnails[i]);
  }
  // A preview was made for this file before the lock, yet it is not available now: previews,
  // unlike thumbnails, are not kept on disk.
  EXPECT_EQ(runner.call("preview", {{"id", ids[0]}}).message(), msg::blobMissing);
  ASSERT_TRUE(runner.call("lock").ok);
  // The blob is still gone, so this also shows that the lock is checked before the file is looked
  // for.
  EXPECT_EQ(runner.call("thumbnail", {{"id", ids[0]}}).message(), msg::locked);
  EXPECT_EQ(runner.call("preview", {{"id", ids[0]}}).message(), msg::locked);
}

}  // namespace
}  // namespace mv::app
