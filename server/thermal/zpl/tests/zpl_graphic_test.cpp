// Pictures as hexadecimal ZPL graphics: rows byte for byte, and whole
// conversions read back by the reference reader to our pixels.
#include <gtest/gtest.h>

#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/zpl/tests/zpl_reference_reader.h"
#include "server/thermal/zpl/zpl_graphic.h"
#include "server/thermal/zpl/zpl_job.h"

namespace {

thermal::Image ImageOf(const std::vector<std::uint8_t>& bmp, int x1, int y1, int x2, int y2, bool natural = false) {
  thermal::Image im;
  im.x1 = x1, im.y1 = y1, im.x2 = x2, im.y2 = y2;
  im.natural_size = natural;
  im.no_picture = 0;
  im.dib = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
  return im;
}

// The graphic as the printer stores it, through the reference reader.
zplref::Command Stored(const zpl::THexGraphic& g, int number) {
  const std::string stream =
      zpl::PictureHead(number) + zpl::GraphicHead(g.total_bytes, g.row_bytes) + g.rows;
  const auto parsed = zplref::Read(stream);
  EXPECT_EQ(parsed.error, "");
  if (parsed.commands.size() != 1) return {};
  return parsed.commands[0];
}

bool Black(const std::vector<std::uint8_t>& graphic, std::size_t rowBytes, int x, int y) {
  return (graphic[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

TEST(ZplGraphic, RowsByteForByte) {
  using V = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    V read;  // rows as read back: a set bit white, rows filled to 32 bits
    std::size_t stride;
    int width, height;
    std::string rows;
    std::uint32_t B, T;
  } cases[] = {
      {"white row", V{0xFF, 0xFF, 0xFF, 0xFF}, 4, 16, 1, "0000\r\n", 2, 2},
      {"black row", V{0x00, 0x00, 0x00, 0x00}, 4, 16, 1, "FFFF\r\n", 2, 2},
      {"every byte inverted", V{0x5A, 0xC3, 0x01, 0x80}, 4, 32, 1, "A53CFE7F\r\n", 4, 4},
      // 12 dots: B = 2 of S = 4, the two filling bytes skipped; the dots past
      // the width in the last byte print white, whatever was read there.
      {"12 dots", V{0x00, 0x00, 0xAA, 0xAA}, 4, 12, 1, "FFF0\r\n", 2, 2},
      {"12 dots mixed", V{0xF0, 0x0F, 0x00, 0x00}, 4, 12, 1, "0FF0\r\n", 2, 2},
      {"one dot", V{0x00, 0, 0, 0}, 4, 1, 1, "80\r\n", 1, 1},
      {"33 dots two rows", V{0, 0, 0, 0, 0x7F, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 8, 33, 2,
       "FFFFFFFF80\r\n0000000000\r\n", 5, 10},
  };
  for (const auto& c : cases) {
    const zpl::THexGraphic g = zpl::HexRows(c.read.data(), c.stride, c.width, c.height);
    EXPECT_EQ(g.rows, c.rows) << c.name;
    EXPECT_EQ(g.row_bytes, c.B) << c.name;
    EXPECT_EQ(g.total_bytes, c.T) << c.name;
  }
}

TEST(ZplGraphic, PicturesReadBackToTheirPixels) {
  struct Case {
    const char* name;
    int bmpW, bmpH, bits;
    int x1, y1, x2, y2;
    bool natural;
    int dotsW, dotsH;
  } cases[] = {
      {"20 x 10 mm", 160, 80, 1, 0, 0, 20, 10, false, 160, 80},
      {"20 x 10 mm, 24 bits", 160, 80, 24, 5, 5, 25, 15, false, 160, 80},
      {"12 dots wide", 12, 16, 4, 0, 0, 0, 2, true, 0, 0},  // natural at 96: 25 x 34 dots
      {"natural size", 96, 48, 8, 0, 0, 1, 1, true, 203, 102},
      // 100 x 100 mm at 8 dots: 800 rows of 100 bytes, 80,000 bytes, more
      // than 16 bits count.
      {"100 x 100 mm", 800, 800, 24, 0, 0, 100, 100, false, 800, 800},
  };
  thermal::screen_dpi = 96;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bmp = labels::Bmp(c.bmpW, c.bmpH, c.bits);
    const thermal::Image im = ImageOf(bmp, c.x1, c.y1, c.x2, c.y2, c.natural);
    const auto g = zpl::HexGraphic(im, 8);
    ASSERT_TRUE(g);
    const int w = c.dotsW ? c.dotsW : 25, h = c.dotsH ? c.dotsH : 34;
    const std::uint32_t B = static_cast<std::uint32_t>((w + 7) / 8);
    EXPECT_EQ(g->row_bytes, B);
    EXPECT_EQ(g->total_bytes, B * static_cast<std::uint32_t>(h));
    EXPECT_EQ(g->rows.size(), static_cast<std::size_t>(h) * (2 * B + 2));
    const zplref::Command stored = Stored(*g, 3);
    EXPECT_EQ(stored.params[0], "R:PICT3.GRF");
    ASSERT_EQ(stored.graphic.size(), g->total_bytes);
    // Dots past the width print white.
    for (int y = 0; y < h; ++y)
      for (int x = w; x < static_cast<int>(B) * 8; ++x) ASSERT_FALSE(Black(stored.graphic, B, x, y)) << x << "," << y;
    if (w == c.bmpW && h == c.bmpH) {
      // Drawn one to one: every dot is the picture's.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(Black(stored.graphic, B, x, y), labels::BmpBlack(x, y, c.bmpW)) << x << "," << y;
    }
  }
}

TEST(ZplGraphic, PicturesWithoutSizeAreNotConverted) {
  thermal::screen_dpi = 96;
  const auto bmp = labels::Bmp(16, 8, 1);
  EXPECT_FALSE(zpl::HexGraphic(ImageOf(bmp, 5, 5, 5, 9), 8));   // no width
  EXPECT_FALSE(zpl::HexGraphic(ImageOf(bmp, 5, 9, 9, 5), 8));   // upside down
  thermal::screen_dpi = 0;
  EXPECT_FALSE(zpl::HexGraphic(ImageOf(bmp, 0, 0, 2, 1, true), 8));
  thermal::screen_dpi = 96;
  thermal::Image none;
  EXPECT_FALSE(zpl::HexGraphic(none, 8));
}
