// The picture pipeline on files made by ImageMagick: every format, orientation,
// transparency, bit depth and size rule, and what must give nothing.
#include <gtest/gtest.h>

#include <string>

#include "media/layer.h"
#include "media/render.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace mv::media {
namespace {

using test::Rgb;

// Bound on the longest side of a rendering, in pixels: a 1280 x 960 picture comes out at 320 x
// 240, while one already within the bound, such as 200 x 100, keeps its size.
constexpr std::uint32_t kThumbSide = 320;
constexpr int kThumbQuality = 82;

// When made is false, image is only default-built, so a test has to assert made before it looks at
// size or pixels.
struct Rendered {
  bool made = false;
  test::RgbImage image;
};

// Renders to JPEG and decodes that JPEG again, so the tests judge the pixels a viewer would get. A
// refusal by render_jpeg and an undecodable result both come back as made == false. The colours
// have passed through a lossy encoder, hence the tolerances in the callers.
Rendered render(std::span<const std::uint8_t> file, std::uint32_t side = kThumbSide) {
  auto jpeg = render_jpeg(file, side, kThumbQuality);
  if (!jpeg) return {};
  auto image = test::decode_jpeg_rgb(jpeg->span());
  if (!image) return {};
  return {true, std::move(*image)};
}

// One picture of a single colour and what its rendering must look like. Because the colour is
// uniform, a few sampled pixels can speak for the whole area.
struct PictureCase {
  const char* name;
  std::string script;
  std::string file;
  std::uint32_t width, height;  // of the rendering
  Rgb colour;                   // everywhere in it
  // Largest accepted test::distance from colour. Cases whose source is itself lossy, such as JPEG
  // and lossy WebP, get more room because their colour is rounded twice.
  int tolerance;
};

TEST(RenderJpeg, EachFormatAndPixelKindGivesTheRightSizeAndColour) {
  test::TempDir dir;
  // Transparent pixels are expected over a 244 grey: half-transparent black keeps about half of
  // it, 244 * 127 / 255 = 121.5, hence 121. The 16-bit colour is scaled to 8 bits: 10%, 50% and
  // 90% of 255 give 26, 128 and 230. The strip shrinks by 320 / 5000, so its width of 100 becomes
  // 6.4 and is kept as 6.
  const PictureCase cases[] = {
      {"jpeg", "convert -size 64x48 xc:'rgb(200,40,40)' -quality 95 a.jpg", "a.jpg", 64, 48, {200, 40, 40}, 6},
      {"grey jpeg", "convert -size 20x10 xc:'gray(100)' -colorspace gray g.jpg", "g.jpg", 20, 10, {100, 100, 100}, 4},
      {"png", "convert -size 64x48 xc:'rgb(30,160,90)' a.png", "a.png", 64, 48, {30, 160, 90}, 3},
      {"palette png", "convert -size 20x10 xc:'rgb(30,60,200)' png8:p.png", "p.png", 20, 10, {30, 60, 200}, 3},
      {"grey png",
       "convert -size 20x10 xc:'gray(100)' -define png:color-type=0 -depth 8 g.png",
       "g.png",
       20,
       10,
       {100, 100, 100},
       3},
      {"16-bit png",
       "convert -size 20x10 xc:'rgb(10%,50%,90%)' -depth 16 png48:d.png",
       "d.png",
       20,
       10,
       {26, 128, 230},
       3},
      {"transparent png", "convert -size 30x20 xc:none png32:t.png", "t.png", 30, 20, {244, 244, 244}, 2},
      {"half-transparent black png",
       "convert -size 30x20 xc:'rgba(0,0,0,0.5)' png32:h.png",
       "h.png",
       30,
       20,
       {121, 121, 121},
       3},
      {"gif", "convert -size 64x48 xc:'rgb(30,60,200)' a.gif", "a.gif", 64, 48, {30, 60, 200}, 3},
      {"animated gif: first frame",
       "convert -size 20x20 xc:red xc:blue -loop 0 anim.gif",
       "anim.gif",
       20,
       20,
       {255, 0, 0},
       4},
      {"lossless webp",
       "convert -size 64x48 xc:'rgb(200,200,40)' -define webp:lossless=true a.webp",
       "a.webp",
       64,
       48,
       {200, 200, 40},
       3},
      {"lossy webp",
       "convert -size 64x48 xc:'rgb(200,200,40)' -quality 95 a.webp",
       "a.webp",
       64,
       48,
       {200, 200, 40},
       8},
      {"transparent webp",
       "convert -size 30x20 xc:none -define webp:lossless=true t.webp",
       "t.webp",
       30,
       20,
       {244, 244, 244},
       2},
      {"animated webp: first frame",
       "convert -size 20x20 xc:red xc:blue -loop 0 -define webp:lossless=true anim.webp",
       "anim.webp",
       20,
       20,
       {255, 0, 0},
       4},
      {"tiff", "convert -size 64x48 xc:'rgb(90,30,160)' -compress lzw a.tif", "a.tif", 64, 48, {90, 30, 160}, 3},
      {"multi-page tiff: first page", "convert -size 20x20 xc:red xc:blue m.tif", "m.tif", 20, 20, {255, 0, 0}, 4},
      {"bmp", "convert -size 64x48 xc:'rgb(160,90,30)' a.bmp", "a.bmp", 64, 48, {160, 90, 30}, 3},
      {"rle bmp",
       "convert -size 20x20 xc:'rgb(160,90,30)' -type palette -compress RLE bmp3:r.bmp",
       "r.bmp",
       20,
       20,
       {160, 90, 30},
       3},
      {"200 x 100 is not enlarged",
       "convert -size 200x100 xc:'rgb(30,160,90)' w.png",
       "w.png",
       200,
       100,
       {30, 160, 90},
       3},
      {"100 x 5000 strip", "convert -size 100x5000 xc:'rgb(30,160,90)' s.png", "s.png", 6, 320, {30, 160, 90}, 3},
      {"1280 x 960 photo",
       "convert -size 1280x960 xc:'rgb(200,40,40)' -quality 95 p.jpg",
       "p.jpg",
       320,
       240,
       {200, 40, 40},
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = test::make_picture(dir.path(), c.script, c.file);
    // An empty result means the fixture could not be made. ASSERT leaves the whole test body, so
    // the remaining cases do not run after such a failure.
    ASSERT_FALSE(file.empty());
    const auto out = render(file);
    ASSERT_TRUE(out.made);
    EXPECT_EQ(out.image.width, c.width);
    EXPECT_EQ(out.image.height, c.height);
    // First, middle and last pixel. For the 6 x 320 strip these are (0,0), (3,160) and (5,319).
    // The size checks above do not stop the test, so a wrong size is reported together with the
    // colours.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {c.width / 2, c.height / 2}, {c.width - 1, c.height - 1}})
      EXPECT_LE(test::distance(out.image.at(x, y), c.colour), c.tolerance) << "at " << x << "," << y;
  }
}

// Guards the table of formats: if ImageMagick picked another encoding for these commands, the
// matching cases could still pass on colour without ever reaching the decoder path they are named
// for.
TEST(RenderJpeg, FixturesAreWhatTheirCasesClaim) {
  test::TempDir dir;
  const auto deep = test::make_picture(dir.path(), "convert -size 4x4 xc:gray -depth 16 png48:d.png", "d.png");
  // A PNG starts with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type. Width
  // and height fill bytes 16 to 23, which puts the bit depth at 24 and the colour type at 25.
  ASSERT_GT(deep.size(), 25u);
  EXPECT_EQ(deep[24], 16);  // IHDR bit depth
  const auto palette = test::make_picture(dir.path(), "convert -size 4x4 xc:'rgb(30,60,200)' png8:p.png", "p.png");
  ASSERT_GT(palette.size(), 25u);
  EXPECT_EQ(palette[25], 3);  // IHDR colour type: palette
  const auto rle = test::make_picture(
      dir.path(), "convert -size 20x20 xc:'rgb(160,90,30)' -type palette -compress RLE bmp3:r.bmp", "r.bmp");
  // The 14-byte BMP file header is followed by the info header, whose 32-bit little-endian
  // compression field sits 16 bytes in, at 30 to 33. Its low byte is enough to tell RLE8.
  ASSERT_GT(rle.size(), 34u);
  EXPECT_EQ(rle[30], 1);  // compression: RLE8
  const auto anim = test::make_picture(
      dir.path(), "convert -size 20x20 xc:red xc:blue -loop 0 -define webp:lossless=true anim.webp", "anim.webp");
  // ANMF is the chunk that holds one animation frame. The string is built from the iterator range,
  // so zero bytes in the file do not cut the search short.
  EXPECT_NE(std::string(anim.begin(), anim.end()).find("ANMF"), std::string::npos);
}

TEST(RenderJpeg, GivesNothingForWhatIsNotADecodablePicture) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string script;
    std::string file;
  };
  // The truncated files keep their opening 3000 bytes, so the headers may look valid while pixel
  // data is missing: the BMP alone needs 300 * 200 * 3 = 180000 bytes. The PPM is complete, with 2
  // * 2 * 3 = 12 zero bytes of pixels, so it must be refused for its format and not for damage.
  const Case cases[] = {
      {"text named like a picture", "printf 'just some notes' > notes.jpg", "notes.jpg"},
      {"empty", ": > empty.png", "empty.png"},
      {"truncated jpeg", "convert -size 300x200 plasma: -quality 90 a.jpg && head -c 3000 a.jpg > cut.jpg", "cut.jpg"},
      {"truncated png", "convert -size 300x200 plasma: a.png && head -c 3000 a.png > cut.png", "cut.png"},
      {"truncated gif", "convert -size 300x200 plasma: a.gif && head -c 3000 a.gif > cut.gif", "cut.gif"},
      {"truncated webp", "convert -size 300x200 plasma: a.webp && head -c 3000 a.webp > cut.webp", "cut.webp"},
      {"truncated tiff", "convert -size 300x200 plasma: a.tif && head -c 3000 a.tif > cut.tif", "cut.tif"},
      {"truncated bmp", "convert -size 300x200 plasma: a.bmp && head -c 3000 a.bmp > cut.bmp", "cut.bmp"},
      {"a format outside the list (PPM)", "printf 'P6\\n2 2\\n255\\n' > a.ppm && head -c 12 /dev/zero >> a.ppm",
       "a.ppm"},
      {"png signature only", "printf '\\211PNG\\r\\n\\032\\n' > sig.png", "sig.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = test::make_picture(dir.path(), c.script, c.file);
    // For any other case an empty file would mean its script failed, and the check below would
    // then pass without testing anything.
    if (std::string(c.name) != "empty") {
      ASSERT_FALSE(file.empty());
    }
    EXPECT_FALSE(render_jpeg(file, kThumbSide, kThumbQuality).has_value());
  }
}

// A 40 × 20 picture, red in its top-left corner and blue elsewhere, stored turned
// the other way and tagged so that it is shown upright.
TEST(RenderJpeg, EveryExifOrientationStandsUpright) {
  test::TempDir dir;
  // The upright original stays in the folder, and each script in the loop starts from it.
  ASSERT_FALSE(test::make_picture(dir.path(),
                                  "convert -size 40x20 xc:'rgb(0,0,255)' -fill 'rgb(255,0,0)' "
                                  "-draw 'rectangle 0,0 9,9' up.png",
                                  "up.png")
                   .empty());
  // Indexed by orientation value, with slot 0 as filler. Each entry is the inverse of the turn its
  // tag asks for: value 6 is shown by turning 90 degrees clockwise, so the pixels are stored
  // turned 90 degrees the other way.
  const char* stored_turn[9] = {
      "", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate -90", "-transverse", "-rotate 90"};
  const char* tiff_names[9] = {"",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
                               "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int k = 1; k <= 8; ++k) {
    const std::string turn = std::string("convert up.png ") + stored_turn[k];
    // Odd values use big-endian EXIF (MM) and even ones little-endian (II), so both byte orders
    // are covered without doubling the runs.
    const std::string tag = " " + std::to_string(k) + (k % 2 ? " MM" : " II");
    // TIFF has an orientation tag of its own, which -orient sets; the other three formats need an
    // EXIF block added by the script.
    const std::pair<std::string, std::string> files[] = {
        {turn + " -quality 95 s.jpg && python3 tag_exif.py jpeg s.jpg o.jpg" + tag, "o.jpg"},
        {turn + " s.png && python3 tag_exif.py png s.png o.png" + tag, "o.png"},
        {turn + " -define webp:lossless=true s.webp && python3 tag_exif.py webp s.webp o.webp" + tag, "o.webp"},
        {turn + " -orient " + tiff_names[k] + " o.tif", "o.tif"},
    };
    for (const auto& [script, name] : files) {
      SCOPED_TRACE("orientation " + std::to_string(k) + " in " + name);
      const auto file = test::make_picture(dir.path(), script, name);
      ASSERT_FALSE(file.empty());
      const auto out = render(file);
      ASSERT_TRUE(out.made);
      // Values 5 to 8 are stored as 20 x 40, so this size also shows that width and height were
      // swapped.
      ASSERT_EQ(out.image.width, 40u);
      ASSERT_EQ(out.image.height, 20u);
      // Each wrong flip that keeps the 40 x 20 size moves the red square to another corner, so the
      // four samples tell them apart. The tolerance is wide because the 8 x 8 block around (4,15)
      // also contains red rows 8 and 9, whose edge blurs in JPEG.
      EXPECT_LE(test::distance(out.image.at(4, 4), {255, 0, 0}), 40);
      for (const auto& [x, y] : {std::pair{35u, 4u}, {4u, 15u}, {35u, 15u}})
        EXPECT_LE(test::distance(out.image.at(x, y), {0, 0, 255}), 40) << "at " << x << "," << y;
    }
  }
}

// The orientation counts for the fit, also when the JPEG is decoded at a reduced scale.
TEST(RenderJpeg, TurnedJpegIsFittedUpright) {
  test::TempDir dir;
  // The upright 320 x 640 picture is stored as 640 x 320 with orientation 6. Fitted to 320 it is
  // halved to 160 x 320, and its 100-pixel red square to 50. Ignoring the tag would give 320 x
  // 160.
  const auto file = test::make_picture(dir.path(),
                                       "convert -size 320x640 xc:'rgb(0,0,255)' -fill 'rgb(255,0,0)' "
                                       "-draw 'rectangle 0,0 99,99' -rotate -90 -quality 95 s.jpg && "
                                       "python3 tag_exif.py jpeg s.jpg o.jpg 6",
                                       "o.jpg");
  ASSERT_FALSE(file.empty());
  const auto out = render(file);
  ASSERT_TRUE(out.made);
  EXPECT_EQ(out.image.width, 160u);
  EXPECT_EQ(out.image.height, 320u);
  EXPECT_LE(test::distance(out.image.at(20, 20), {255, 0, 0}), 20);
  EXPECT_LE(test::distance(out.image.at(140, 20), {0, 0, 255}), 20);
  EXPECT_LE(test::distance(out.image.at(20, 300), {0, 0, 255}), 20);
}

TEST(IsImageName, DecidesByTheLowerCasedLastExtension) {
  struct Case {
    std::string name;
    bool image;
  };
  // A dot that opens the name starts no extension, so ".png" is refused, but in "..png" the second
  // dot does. A trailing space belongs to the extension and spoils the match.
  const Case cases[] = {
      {"IMG_1.JPG", true},      {"scan.TIFF", true}, {"a.b.webp", true},     {"x.jpeg", true}, {"x.png", true},
      {"x.gif", true},          {"x.bmp", true},     {"x.tif", true},        {"x.Jpg", true},  {".png", false},
      {"png", false},           {"photo.", false},   {"photo.jpeg ", false}, {"..", false},    {"photo.dat", false},
      {"photo.jpg.txt", false}, {"x.jp", false},     {"x.jpgg", false},      {"", false},      {"x.\xC4\xB0MG", false},
      {"..png", true},          {"a.PnG", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_image_name(c.name), c.image) << c.name;
}

TEST(JpegDataUrl, IsTheBase64OfTheBytesBehindTheJpegPrefix) {
  // Five bytes cover both base64 cases: FF D8 FF fills a whole group, "/9j/", and the remaining E0
  // 00 gives "4AA=" with one padding sign.
  const std::uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
  EXPECT_EQ(jpeg_data_url(SecretBytes(bytes)), "data:image/jpeg;base64,/9j/4AA=");
  EXPECT_EQ(jpeg_data_url(SecretBytes()), "data:image/jpeg;base64,");
}

}  // namespace
}  // namespace mv::media
