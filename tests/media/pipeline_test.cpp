// Properties of the whole pipeline: reduced-scale JPEG decoding stays close to the
// exact average, the encoder writes the agreed JPEG form, hostile files give
// nothing, and the decode budget holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "media/layer.h"
#include "media/render.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace mv::media {
namespace {

TEST(ReducedJpegDecoding, StaysWithinOneAndAHalfOfTheExactBoxAverage) {
  test::TempDir dir;
  // Fractal clouds with a little sensor-like grain stand in for a photograph.
  const auto photo = test::make_picture(dir.path(),
                                        "convert -seed 11 -size 1600x1200 plasma:fractal "
                                        "-attenuate 0.1 +noise Gaussian -quality 90 photo.jpg",
                                        "photo.jpg");
  ASSERT_FALSE(photo.empty());
  // Scales 2/8, 4/8 and 6/8.
  for (const std::uint32_t side : {320u, 700u, 1100u}) {
    SCOPED_TRACE("longest side " + std::to_string(side));
    const auto fast = render_rgb(photo, side, true);
    const auto exact = render_rgb(photo, side, false);
    ASSERT_TRUE(fast && exact);
    ASSERT_EQ(fast->width, exact->width);
    ASSERT_EQ(fast->height, exact->height);
    double sums[3] = {0, 0, 0};
    const std::size_t pixels = std::size_t{fast->width} * fast->height;
    for (std::size_t i = 0; i < pixels; ++i)
      for (int c = 0; c < 3; ++c)
        sums[c] += std::abs(int{fast->pixels.data()[i * 3 + c]} - int{exact->pixels.data()[i * 3 + c]});
    for (int c = 0; c < 3; ++c) {
      const double mean = sums[c] / static_cast<double>(pixels);
      RecordProperty("mad_" + std::to_string(side) + "_" + std::to_string(c), std::to_string(mean));
      EXPECT_LE(mean, 1.5) << "channel " << c;
    }
  }
}

// Walks the JPEG segments and checks the encoder's fixed choices.
TEST(JpegEncoding, IsBaselineJfif444WithScaledAnnexKTablesAndStandardHuffman) {
  test::TempDir dir;
  const auto grey = test::make_picture(dir.path(), "convert -size 40x30 xc:'gray(90)' -colorspace gray g.png", "g.png");
  ASSERT_FALSE(grey.empty());
  // Table K.1 in row order, and the zig-zag order in which DQT stores it.
  constexpr int kLumaAnnexK[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  constexpr int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                               41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                               30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  for (const int quality : {82, 90}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    const auto jpeg = render_jpeg(grey, 320, quality);
    ASSERT_TRUE(jpeg);
    const auto& b = *jpeg;
    ASSERT_GT(b.size(), 4u);
    ASSERT_EQ(b.data()[0], 0xFF);
    ASSERT_EQ(b.data()[1], 0xD8);
    bool jfif = false, sof0 = false, luma_table = false;
    int huffman_tables = 0;
    std::size_t at = 2;
    while (at + 4 <= b.size() && b.data()[at] == 0xFF) {
      const int marker = b.data()[at + 1];
      const std::size_t length = (std::size_t{b.data()[at + 2]} << 8) | b.data()[at + 3];
      const std::uint8_t* seg = b.data() + at + 4;
      if (marker == 0xDA) break;  // start of scan
      if (marker == 0xE0) {
        // "JFIF\0", version, units, x density, y density
        jfif = std::string(reinterpret_cast<const char*>(seg), 5) == std::string("JFIF\0", 5) && seg[7] == 0 &&
               seg[8] == 0 && seg[9] == 1 && seg[10] == 0 && seg[11] == 1;
      }
      EXPECT_NE(marker, 0xC2) << "progressive";
      EXPECT_NE(marker, 0xC1) << "extended";
      EXPECT_NE(marker, 0xE1) << "no EXIF of its own";
      if (marker == 0xC0) {
        sof0 = seg[0] == 8 && seg[5] == 3;
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(seg[6 + 3 * c], c + 1) << "component id";
          EXPECT_EQ(seg[7 + 3 * c], 0x11) << "sampling factors";
        }
      }
      if (marker == 0xDB && (seg[0] & 0x0F) == 0) {
        luma_table = true;
        const int factor = 200 - 2 * quality;
        for (int i = 0; i < 64; ++i) {
          const int expected = std::clamp((kLumaAnnexK[kZigZag[i]] * factor + 50) / 100, 1, 255);
          ASSERT_EQ(seg[1 + i], expected) << "entry " << i;
        }
      }
      if (marker == 0xC4) {
        ++huffman_tables;
        // The standard DC luminance table: counts of codes of lengths 1..16.
        if (seg[0] == 0x00) {
          const std::uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
          EXPECT_EQ(std::memcmp(seg + 1, counts, 16), 0);
        }
      }
      at += 2 + length;
    }
    EXPECT_TRUE(jfif);
    EXPECT_TRUE(sof0);
    EXPECT_TRUE(luma_table);
    EXPECT_EQ(huffman_tables, 4);
  }
}

// Cut and scribbled-over copies of a small file of every format: whatever comes
// out, the pipeline returns and never reads or writes out of bounds (run under
// the sanitizers to see the latter).
TEST(RenderJpeg, SurvivesDamagedFilesOfEveryFormat) {
  test::TempDir dir;
  const char* formats[] = {"jpg", "png", "gif", "webp", "tif", "bmp"};
  std::mt19937 random(20261215);
  for (const char* ext : formats) {
    SCOPED_TRACE(ext);
    const std::string name = std::string("p.") + ext;
    const auto file = test::make_picture(
        dir.path(), "convert -size 48x32 plasma: -fill none -stroke black -draw 'circle 20,16 30,16' " + name, name);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(render_jpeg(file, 320, 82));
    for (std::size_t cut = 1; cut < file.size(); cut += std::max<std::size_t>(1, file.size() / 40))
      (void)render_jpeg(std::span(file.data(), cut), 320, 82);
    for (int round = 0; round < 150; ++round) {
      auto damaged = file;
      const int changes = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      (void)render_jpeg(damaged, 320, 82);
    }
  }
}

TEST(RenderJpeg, PicturesOverTheDecodeBudgetGiveNothingAtOnce) {
  test::TempDir dir;
  // The headers claim 30000 × 30000 pixels (2.5 GiB as RGB); the data is tiny.
  const auto jpeg = test::make_picture(
      dir.path(),
      "convert -size 16x16 xc:red -quality 90 s.jpg && python3 -c \"\nimport "
      "sys\nd=bytearray(open('s.jpg','rb').read())\n"
      "i=d.index(b'\\xff\\xc0')\nd[i+5:i+9]=(30000).to_bytes(2,'big')*2\nopen('big.jpg','wb').write(d)\"",
      "big.jpg");
  const auto png = test::make_picture(
      dir.path(),
      "convert -size 16x16 xc:red s.png && python3 -c \"\nimport struct,zlib\nd=bytearray(open('s.png','rb').read())\n"
      "d[16:24]=struct.pack('>II',30000,30000)\nd[29:33]=struct.pack('>I',zlib.crc32(bytes(d[12:29])))\n"
      "open('big.png','wb').write(d)\"",
      "big.png");
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(png.empty());
  for (const auto* file : {&jpeg, &png}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(render_jpeg(*file, 320, 82));
    // Not a timing assertion: refusing must not mean decoding 2.5 GiB first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(RenderJpeg, GifFrameSmallerThanItsScreenSitsOnTheBackground) {
  test::TempDir dir;
  const auto gif = test::make_picture(dir.path(), "convert -size 16x16 xc:red -repage 40x40+16+16 g.gif", "g.gif");
  ASSERT_FALSE(gif.empty());
  const auto jpeg = render_jpeg(gif, 320, 82);
  ASSERT_TRUE(jpeg);
  const auto image = test::decode_jpeg_rgb(jpeg->span());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 40u);
  EXPECT_EQ(image->height, 40u);
  // Away from the block edges the frame and the screen keep their colours.
  EXPECT_LE(test::distance(image->at(4, 4), {244, 244, 244}), 3);
  EXPECT_LE(test::distance(image->at(20, 20), {255, 0, 0}), 4);
}

}  // namespace
}  // namespace mv::media
