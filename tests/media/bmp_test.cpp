// Our own BMP decoder: every layout it accepts, exactly, and the malformed files
// it must refuse without reading outside the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/layer.h"
#include "media/render.h"

namespace mv::media {
namespace {

// Members are in the order in which BMP stores a colour, so red is {0, 0, 255} here but 255, 0, 0
// in the decoded rows.
struct Bgr {
  std::uint8_t b, g, r;
};

// Describes a BMP file for build(), which writes the values without checking them, so a test can
// ask for a broken file. The defaults give a 1 × 1 picture of 24 bits with a 40-byte header, but
// no pixel bytes. A negative height means that the top row is stored first.
struct BmpFile {
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t header_size = 40;
  std::vector<std::uint32_t> masks;  // after a 40-byte header, or inside a larger one
  std::vector<Bgr> palette;
  // The padding that brings each uncompressed row to a multiple of 4 bytes must be included by the
  // caller.
  std::vector<std::uint8_t> pixels;  // exactly as stored
  std::uint16_t planes = 1;
};

// Writes the low byte first and drops everything above 16 bits.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x00FF0000 is written as 00 00 FF 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Puts the info header, masks and palette together first, because the file header in front has to
// state where the pixels begin, which depends on their total size.
std::vector<std::uint8_t> build(const BmpFile& f) {
  std::vector<std::uint8_t> info;
  put32(info, f.header_size);
  // The 12-byte core header has 16-bit dimensions and no fields for compression, sizes or palette
  // length, so those values are ignored here.
  if (f.header_size == 12) {
    put16(info, static_cast<std::uint32_t>(f.width));
    put16(info, static_cast<std::uint32_t>(f.height));
    put16(info, f.planes);
    put16(info, f.bits);
  } else {
    put32(info, static_cast<std::uint32_t>(f.width));
    put32(info, static_cast<std::uint32_t>(f.height));
    put16(info, f.planes);
    put16(info, f.bits);
    put32(info, f.compression);
    put32(info, static_cast<std::uint32_t>(f.pixels.size()));
    put32(info, 2835);
    put32(info, 2835);
    put32(info, static_cast<std::uint32_t>(f.palette.size()));
    put32(info, 0);
    // Larger headers hold the masks inside, straight after the first 40 bytes. Masks that the case
    // does not give are written as zero.
    if (f.header_size > 40)
      for (std::size_t i = 0; i < 4; ++i) put32(info, i < f.masks.size() ? f.masks[i] : 0);
    // Fills a larger header up to its declared size, for example from 56 to 124 bytes. It must run
    // before masks are added after a 40-byte header, or it would cut them off again.
    info.resize(f.header_size, 0);
    if (f.header_size == 40)
      for (auto m : f.masks) put32(info, m);
  }
  for (const auto& c : f.palette) {
    info.push_back(c.b);
    info.push_back(c.g);
    info.push_back(c.r);
    // Palette entries take 3 bytes after a core header and 4 after the others.
    if (f.header_size != 12) info.push_back(0);
  }
  std::vector<std::uint8_t> out = {'B', 'M'};
  // The file header takes 14 bytes: the two letters and three 32-bit values. With a 40-byte header
  // and no masks or palette, the pixels start at 54.
  const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
  put32(out, offset + static_cast<std::uint32_t>(f.pixels.size()));
  put32(out, 0);
  put32(out, offset);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  return out;
}

using Rows = std::vector<std::vector<std::uint8_t>>;  // RGB triples, top row first

// Returns no rows when the file is refused, which is how the tests below recognise a refusal. The
// default side is larger than any picture in the layout table, so those are not scaled down.
Rows decode(const std::vector<std::uint8_t>& file, std::uint32_t side = 1000) {
  const auto rgb = render_rgb(file, side);
  if (!rgb) return {};
  Rows rows;
  for (std::uint32_t y = 0; y < rgb->height; ++y) rows.emplace_back(rgb->row(y), rgb->row(y) + rgb->row_bytes());
  return rows;
}

constexpr Bgr kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

// Expected rows run from the top, while most files store the bottom row first. In the 1-bit case
// 0x80 is white then black and forms the lower row, and 0x40 is black then white and forms the
// upper one.
TEST(BmpDecoder, DecodesEveryAcceptedLayoutExactly) {
  struct Case {
    const char* name;
    BmpFile file;
    Rows expected;
  };
  // Some expected values need working out. In 5-6-5, the word 0x0400 has green 32 of 63, which
  // scales to 129.5 and gives 130. Grey 100 with alpha 128 over 244 is (100 × 128 + 244 × 127) /
  // 255 = 171.7, stored as 171. In the delta case, 0, 2, 1, 1 moves one column right and one row
  // up from the bottom left, so the single green pixel lands in the centre. In RLE4, the run 4,
  // 0x12 alternates indices 1, 2, 1, 2.
  const Case cases[] = {
      {"1 bit, bottom-up",
       {.width = 2, .height = 2, .bits = 1, .palette = {kBlack, kWhite}, .pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0}},
       {{0, 0, 0, 255, 255, 255}, {255, 255, 255, 0, 0, 0}}},
      {"4 bit",
       {.width = 3, .height = 1, .bits = 4, .palette = {kRed, kGreen, kBlue}, .pixels = {0x01, 0x20, 0, 0}},
       {{255, 0, 0, 0, 255, 0, 0, 0, 255}}},
      {"8 bit, top-down",
       {.width = 2, .height = -2, .bits = 8, .palette = {kRed, kGreen}, .pixels = {1, 0, 0, 0, 0, 1, 0, 0}},
       {{0, 255, 0, 255, 0, 0}, {255, 0, 0, 0, 255, 0}}},
      {"8 bit, index beyond the palette is black",
       {.width = 1, .height = 1, .bits = 8, .palette = {kRed}, .pixels = {7, 0, 0, 0}},
       {{0, 0, 0}}},
      {"16 bit, 5-5-5 by default",
       {.width = 2, .height = 1, .bits = 16, .pixels = {0x00, 0x7C, 0xE0, 0x03}},
       {{255, 0, 0, 0, 255, 0}}},
      {"16 bit, 5-6-5 bit fields",
       {.width = 2,
        .height = 1,
        .bits = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x00, 0xF8, 0x00, 0x04}},
       {{255, 0, 0, 0, 130, 0}}},
      {"24 bit, rows padded",
       {.width = 1, .height = 2, .bits = 24, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
       {{6, 5, 4}, {3, 2, 1}}},
      {"32 bit plain: the fourth byte is not alpha",
       {.width = 1, .height = 1, .bits = 32, .pixels = {10, 20, 30, 0}},
       {{30, 20, 10}}},
      {"32 bit, alpha bit fields in a V5 header, flattened onto 244",
       {.width = 3,
        .height = 1,
        .bits = 32,
        .compression = 3,
        .header_size = 124,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        .pixels = {0, 0, 255, 255, 9, 9, 9, 0, 100, 100, 100, 128}},
       {{255, 0, 0, 244, 244, 244, 171, 171, 171}}},
      {"32 bit, alpha bit fields after a 40-byte header",
       {.width = 1,
        .height = 1,
        .bits = 32,
        .compression = 6,
        .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        .pixels = {0, 0, 0, 0}},
       {{244, 244, 244}}},
      {"RLE8: run, end of line, literal run, end; skipped pixels transparent",
       {.width = 4,
        .height = 2,
        .bits = 8,
        .compression = 1,
        .palette = {kRed, kGreen},
        .pixels = {2, 1, 0, 0, 0, 4, 1, 0, 1, 0, 0, 1}},
       {{0, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0}, {0, 255, 0, 0, 255, 0, 244, 244, 244, 244, 244, 244}}},
      {"RLE8: delta",
       {.width = 3,
        .height = 3,
        .bits = 8,
        .compression = 1,
        .palette = {kRed, kGreen},
        .pixels = {0, 2, 1, 1, 1, 1, 0, 1}},
       {{244, 244, 244, 244, 244, 244, 244, 244, 244},
        {244, 244, 244, 0, 255, 0, 244, 244, 244},
        {244, 244, 244, 244, 244, 244, 244, 244, 244}}},
      {"RLE4: alternating run and odd literal run",
       {.width = 7,
        .height = 1,
        .bits = 4,
        .compression = 2,
        .palette = {kRed, kGreen, kBlue},
        .pixels = {4, 0x12, 0, 3, 0x20, 0x10, 0, 1}},
       {{0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 0}}},
      {"OS/2 core header",
       {.width = 1, .height = 1, .bits = 24, .header_size = 12, .pixels = {7, 8, 9, 0}},
       {{9, 8, 7}}},
      {"OS/2 core header with a 3-byte palette",
       {.width = 1, .height = 1, .bits = 8, .header_size = 12, .palette = {kBlue, kGreen}, .pixels = {1, 0, 0, 0}},
       {{0, 255, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(build(c.file)), c.expected);
  }
}

TEST(BmpDecoder, RefusesMalformedFiles) {
  // Two pixels take 6 bytes, padded to 8, so two rows need exactly 16.
  const BmpFile good{.width = 2, .height = 2, .bits = 24, .pixels = std::vector<std::uint8_t>(16, 0x55)};
  // The unchanged file must decode, or the refusals below would prove nothing about the changes
  // made to it.
  ASSERT_FALSE(decode(build(good)).empty());
  struct Case {
    const char* name;
    BmpFile file;
  };
  // Each call changes its own copy, so no case carries over the damage of another.
  auto with = [&](auto change) {
    BmpFile f = good;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"zero width", with([](BmpFile& f) { f.width = 0; })},
      {"negative width", with([](BmpFile& f) { f.width = -2; })},
      {"zero height", with([](BmpFile& f) { f.height = 0; })},
      {"height INT32_MIN", with([](BmpFile& f) { f.height = INT32_MIN; })},
      {"two planes", with([](BmpFile& f) { f.planes = 2; })},
      {"7 bits", with([](BmpFile& f) { f.bits = 7; })},
      {"embedded JPEG", with([](BmpFile& f) { f.compression = 4; })},
      {"RLE8 with 24 bits", with([](BmpFile& f) { f.compression = 1; })},
      {"pixels one byte short", with([](BmpFile& f) { f.pixels.pop_back(); })},
      {"over the decode budget", with([](BmpFile& f) { f.width = f.height = 100000; })},
      {"wider than the file could hold", with([](BmpFile& f) {
         // At 3 bytes a pixel this row would need 6442450941 bytes, more than 32 bits can hold, so
         // the size must not be worked out in 32-bit arithmetic.
         f.width = 0x7FFFFFFF;
         f.height = 1;
       })},
      {"unknown header size", with([](BmpFile& f) { f.header_size = 64; })},
      {"split bit field", with([](BmpFile& f) {
         // The bits of 0x0F0F form two separate groups. The three masks do not overlap, so the
         // split is the only thing wrong with them.
         f.bits = 16;
         f.compression = 3;
         f.masks = {0x0F0F, 0x00F0, 0xF000};
       })},
      {"8 bit without a palette", with([](BmpFile& f) { f.bits = 8; })},
      {"top-down RLE", with([](BmpFile& f) {
         // The stream itself is well formed, a run of two and the end mark, which leaves the
         // negative height as the reason to refuse.
         f.bits = 8;
         f.compression = 1;
         f.height = -2;
         f.palette = {kRed};
         f.pixels = {2, 0, 0, 1};
       })},
      {"RLE cut before its end mark", with([](BmpFile& f) {
         // The two runs cover all four pixels, yet the file must be refused because the closing 0,
         // 1 never comes.
         f.bits = 8;
         f.compression = 1;
         f.palette = {kRed};
         f.pixels = {2, 0, 0, 0, 2, 0};
       })},
      {"RLE literal run past the end", with([](BmpFile& f) {
         // Announces 200 literal indices, but only two bytes follow.
         f.bits = 8;
         f.compression = 1;
         f.palette = {kRed};
         f.pixels = {0, 200, 0, 0};
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(decode(build(c.file)).empty());
  }
  auto bad_offset = build(good);
  // Bytes 10 to 13 hold the pixel offset, low byte first. This turns 54 into 65535, far beyond the
  // 70 bytes of the file.
  bad_offset[10] = 0xFF;
  bad_offset[11] = 0xFF;
  EXPECT_TRUE(decode(bad_offset).empty());
  // The signature alone, with no header behind it to read.
  EXPECT_TRUE(decode(std::vector<std::uint8_t>{'B', 'M'}).empty());
}

// Box averaging: the float step, the ceiling bounds and rounding halves up, with
// the channels (alpha included) averaged separately before flattening.
TEST(BoxAverage, GivesExactValuesOnASmallPicture) {
  // 5 × 1 to 3 × 1: the step is 5/3, so the blocks are columns {0,1}, {2,3}, {4}.
  const BmpFile row{
      .width = 5, .height = 1, .bits = 24, .pixels = {0, 0, 10, 0, 1, 11, 0, 2, 20, 0, 3, 21, 0, 4, 200, 0, 0, 0}};
  // Red 10 and 11 average to 10.5 and give 11, and green 2 and 3 give 3. The last block is a
  // single column, so its values stay as they are.
  EXPECT_EQ(decode(build(row), 3), (Rows{{11, 1, 0, 21, 3, 0, 200, 4, 0}}));

  // 4 × 4 to 2 × 2: 2 × 2 blocks with means 0.25, 0.75, 1 and 2.5.
  std::vector<std::uint8_t> square;
  const std::uint8_t blue[4][4] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 3, 2, 3}, {1, 0, 3, 2}};  // top row first
  // Goes from the last row to the first because the file stores the bottom row first. Four pixels
  // make 12 bytes, so no padding is needed.
  for (int y = 3; y >= 0; --y) {
    for (int x = 0; x < 4; ++x) square.insert(square.end(), {blue[y][x], 50, 60});
  }
  const BmpFile grid{.width = 4, .height = 4, .bits = 24, .pixels = square};
  // Only blue, the last value of each triple, varies: the means 0.25, 0.75, 1 and 2.5 become 0, 1,
  // 1 and 3.
  EXPECT_EQ(decode(build(grid), 2), (Rows{{60, 50, 0, 60, 50, 1}, {60, 50, 1, 60, 50, 3}}));

  // Opaque red beside transparent black: red and alpha average to 128, then flatten.
  const BmpFile alpha{.width = 2,
                      .height = 1,
                      .bits = 32,
                      .compression = 3,
                      .header_size = 124,
                      .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                      .pixels = {0, 0, 255, 255, 0, 0, 0, 0}};
  // Red is (128 × 128 + 244 × 127) / 255 = 185.8, stored as 185. Green and blue are 0 in both
  // pixels, so only the background adds to them: 244 × 127 / 255 = 121.5, stored as 121.
  EXPECT_EQ(decode(build(alpha), 1), (Rows{{185, 121, 121}}));
}

}  // namespace
}  // namespace mv::media
