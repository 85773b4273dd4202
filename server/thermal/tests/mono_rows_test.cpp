// Pictures made black and white at their size in dots, from every form a
// label file may store them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/thermal/mono_rows.h"
#include "server/thermal/tests/picture_bmp.h"

namespace {

using Grid = std::vector<std::vector<int>>;  // colour indices, top row first

thermal::Image Natural(const std::vector<std::uint8_t>& bmp) {
  thermal::Image im;
  im.natural_size = 1;
  im.no_picture = 0;
  im.dib = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
  return im;
}

// Set bits are white; the leftmost dot is a byte's highest bit.
std::vector<std::string> Dots(const thermal::TMonoRows& r) {
  std::vector<std::string> out;
  for (int y = 0; y < r.height; ++y) {
    std::string row;
    for (int x = 0; x < r.width; ++x) row += (r.bits[y * r.stride + x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
    out.push_back(row);
  }
  return out;
}

// Indices 1 (white) and 3 (yellow) print white; 0 (black) and 2 (red) black.
std::vector<std::string> Expected(const Grid& g) {
  std::vector<std::string> out;
  for (const auto& row : g) {
    std::string s;
    for (int i : row) s += (i == 1 || i == 3) ? '.' : '#';
    out.push_back(s);
  }
  return out;
}

const std::uint8_t kRgb[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {255, 255, 0}};

// Uncompressed rows of `bits` bits from the bottom (top-down when asked).
std::vector<std::uint8_t> Rows(const Grid& g, int bits, bool top_down = false) {
  const std::size_t w = g[0].size(), stride = (w * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> rows;
  for (std::size_t n = 0; n < g.size(); ++n) {
    const auto& row = g[top_down ? n : g.size() - 1 - n];
    std::vector<std::uint8_t> r(stride, 0);
    for (std::size_t x = 0; x < w; ++x) {
      const int i = row[x];
      const std::uint8_t* c = kRgb[i];
      switch (bits) {
        case 1:
        case 4:
        case 8: r[x * bits / 8] |= static_cast<std::uint8_t>(i << (8 - bits - x * bits % 8)); break;
        case 16: {  // 5-6-5 bit fields
          const unsigned v = (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3;
          r[2 * x] = static_cast<std::uint8_t>(v);
          r[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default:
          r[x * bits / 8] = c[2];
          r[x * bits / 8 + 1] = c[1];
          r[x * bits / 8 + 2] = c[0];
      }
    }
    rows.insert(rows.end(), r.begin(), r.end());
  }
  return rows;
}

}  // namespace

TEST(MonochromeRows, EveryStoredFormGivesTheSameDots) {
  thermal::screen_dpi = 203;  // one screen pixel a dot
  const Grid two{{0, 1, 0, 1, 1}, {1, 1, 0, 0, 1}};
  const Grid four{{0, 1, 2, 3, 3}, {3, 2, 1, 0, 1}, {1, 1, 1, 2, 0}};
  std::vector<std::uint8_t> masks;
  for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) pictures::Put32(masks, m);
  masks.resize(masks.size() + 4);  // the one colour the header counts
  struct Case {
    const char* name;
    Grid grid;
    std::vector<std::uint8_t> bmp;
  } cases[] = {
      {"1 bit", two, pictures::Bmp(5, 2, 1, 0, 2, pictures::Table(2), Rows(two, 1))},
      {"4 bits", four, pictures::Bmp(5, 3, 4, 0, 16, pictures::Table(16), Rows(four, 4))},
      {"8 bits", four, pictures::Bmp(5, 3, 8, 0, 256, pictures::Table(256), Rows(four, 8))},
      {"8 bits top-down", four, pictures::Bmp(5, -3, 8, 0, 256, pictures::Table(256), Rows(four, 8, true))},
      {"16 bits with bit fields", four, pictures::Bmp(5, 3, 16, 3, 1, masks, Rows(four, 16))},
      {"24 bits", four, pictures::Bmp(5, 3, 24, 0, 0, {}, Rows(four, 24))},
      // Rows from the bottom: runs; a literal block; a literal block and a
      // run (RLE4: a run of two alternating colours).
      {"RLE8", four, pictures::Rle(5, 3, 8, {3, 1, 1, 2, 1, 0, 0, 0,                //
                                             0, 5, 3, 2, 1, 0, 1, 0, 0, 0,       //
                                             0, 3, 0, 1, 2, 0, 2, 3, 0, 1})},
      {"RLE4", four, pictures::Rle(5, 3, 4, {3, 0x11, 1, 0x20, 1, 0x00, 0, 0,        //
                                             0, 5, 0x32, 0x10, 0x10, 0x00, 0, 0,  //
                                             2, 0x01, 1, 0x20, 2, 0x33, 0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = thermal::MonochromeRows(Natural(c.bmp), 8);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->stride, 4u);
    EXPECT_EQ(Dots(*rows), Expected(c.grid));
  }
}

// The nearer of black and white by squared distance, black on a tie: black
// exactly when red + green + blue is at most 382.
TEST(MonochromeRows, ColoursBecomeTheNearerOfBlackAndWhite) {
  thermal::screen_dpi = 203;
  const std::uint8_t colours[][3] = {{127, 127, 127}, {128, 128, 128}, {0, 0, 255}, {0, 255, 255},
                                     {200, 100, 82},  {200, 100, 83},  {255, 0, 0},   {255, 255, 0}};
  const std::string expected = "#.#.#.#.";
  std::vector<std::uint8_t> row;
  for (const auto& c : colours) row.insert(row.end(), {c[2], c[1], c[0]});
  const auto rows = thermal::MonochromeRows(Natural(pictures::Bmp(8, 1, 24, 0, 0, {}, row)), 8);
  ASSERT_TRUE(rows);
  EXPECT_EQ(Dots(*rows), std::vector<std::string>{expected});
}

// Pixels that compressed data skips keep the white of the blank picture;
// data that runs out or past the picture's edge cannot be converted.
TEST(MonochromeRows, CompressedDataIsFollowedOnlyAsFarAsItGoes) {
  thermal::screen_dpi = 203;
  // Bottom row: two black pixels, then a move one right and one up; top
  // row: one black pixel at x 3, then the end.
  const auto skipping = thermal::MonochromeRows(Natural(pictures::Rle(4, 2, 8, {2, 0, 0, 2, 1, 1, 1, 0, 0, 1})), 8);
  ASSERT_TRUE(skipping);
  EXPECT_EQ(Dots(*skipping), (std::vector<std::string>{"...#", "##.."}));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } bad[] = {
      {"cut short", {4, 0, 0, 0}},
      {"a run past the edge", {5, 0, 0, 1}},
      {"a literal block past the edge", {0, 5, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"a move past the top", {0, 2, 0, 3, 0, 1}},
  };
  for (const Case& c : bad) EXPECT_FALSE(thermal::MonochromeRows(Natural(pictures::Rle(4, 2, 8, c.data)), 8)) << c.name;
}

// A frame of 4000 x 4000 mm would be more dots than any picture is
// converted to: refused, as a result, never by an exception.
TEST(MonochromeRows, APictureOfTooManyDotsIsRefused) {
  thermal::Image im = Natural(pictures::Bmp(8, 1, 24, 0, 0, {}, std::vector<std::uint8_t>(24, 0)));
  im.natural_size = 0;
  im.x2 = 4000;
  im.y2 = 4000;
  EXPECT_FALSE(thermal::MonochromeRows(im, 8));
  im.y2 = 1;
  const auto wide = thermal::MonochromeRows(im, 8);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 32000);
  EXPECT_EQ(wide->height, 8);
}
