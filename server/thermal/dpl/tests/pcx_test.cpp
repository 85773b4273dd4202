// Pictures as monochrome PCX files: the run-length cases byte for byte, and
// whole conversions read back by netpbm's pcxtoppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/pcx.h"
#include "server/thermal/tests/pcx_read.h"

using thermal::PcxEncodeRows;

namespace {

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& row, std::size_t stride, std::size_t line) {
  std::vector<std::uint8_t> out;
  PcxEncodeRows(row.data(), stride, line, 1, out);
  return out;
}

thermal::Image ImageOf(const std::vector<std::uint8_t>& bmp, int x1, int y1, int x2, int y2, bool natural = false) {
  thermal::Image im;
  im.x1 = x1, im.y1 = y1, im.x2 = x2, im.y2 = y2;
  im.natural_size = natural;
  im.no_picture = 0;
  im.dib = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
  return im;
}

}  // namespace

TEST(Pcx, RunLengthCases) {
  using V = std::vector<std::uint8_t>;
  EXPECT_EQ(Encode(V(20, 0xFF), 20, 20), (V{0xD4, 0xFF}));
  EXPECT_EQ(Encode(V(100, 0x11), 100, 100), (V{0xFF, 0x11, 0xE5, 0x11}));
  EXPECT_EQ(Encode(V{0x01, 0xC5, 0x02}, 3, 3), (V{0x01, 0xC1, 0xC5, 0x02}));
  EXPECT_EQ(Encode(V{0x3C}, 1, 1), (V{0x3C}));
  EXPECT_EQ(Encode(V{0x3C, 0x3C}, 2, 2), (V{0xC2, 0x3C}));
  // The padding bytes of a row are skipped, and a run stops at the row end.
  std::vector<std::uint8_t> two(16, 0xAA);
  std::vector<std::uint8_t> out;
  PcxEncodeRows(two.data(), 8, 6, 2, out);
  EXPECT_EQ(out, (V{0xC6, 0xAA, 0xC6, 0xAA}));
}

TEST(Pcx, HeaderAndSizes) {
  auto h = thermal::PcxHeader(40, 10, 8);
  ASSERT_EQ(h.size(), 128u);
  EXPECT_EQ(h[0], 10);
  EXPECT_EQ(h[1], 5);
  EXPECT_EQ(h[2], 1);
  EXPECT_EQ(h[3], 1);
  EXPECT_EQ(h[8], 39);
  EXPECT_EQ(h[10], 9);
  EXPECT_EQ(h[12], 203);
  EXPECT_EQ(h[14], 203);
  EXPECT_EQ(h[65], 1);
  EXPECT_EQ(h[66], 6);  // 40 dots: 6 bytes a line
  EXPECT_EQ(h[68], 1);
  thermal::screen_dpi = 96;
  auto bmp = labels::Bmp(96, 48, 1);
  auto frame = thermal::PictureDots(ImageOf(bmp, 0, 0, 10, 5), 8);
  EXPECT_EQ(frame.width, 80);
  EXPECT_EQ(frame.height, 40);
  auto natural = thermal::PictureDots(ImageOf(bmp, 0, 0, 10, 5, true), 8);
  EXPECT_EQ(natural.width, 203);
  EXPECT_EQ(natural.height, 102);
  // No size: no picture.
  EXPECT_EQ(thermal::PictureDots(ImageOf(bmp, 3, 3, 3, 9), 8).width, 0);
  thermal::screen_dpi = 0;
  EXPECT_EQ(thermal::PictureDots(ImageOf(bmp, 0, 0, 10, 5, true), 8).width, 0);
  EXPECT_FALSE(thermal::PcxDownload(ImageOf(bmp, 0, 0, 10, 5, true), 8, true));
}

class PcxRead : public TempDir {
 protected:
  // The picture through pcxtoppm: true where a pixel is black.
  std::vector<bool> Decode(const std::vector<std::uint8_t>& pcx, int& w, int& h) { return DecodePcx(dir_, pcx, w, h); }
};

TEST_F(PcxRead, BitDepthsByFrameAndNaturalSize) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not installed";
  thermal::screen_dpi = 203;  // one screen pixel a dot: natural size keeps the pixels
  for (int bits : {1, 4, 8, 24}) {
    for (bool natural : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (natural ? " natural" : " frame"));
      // 40 x 24 pixels: 5 x 3 mm at 8 dots a millimetre.
      auto bmp = labels::Bmp(40, 24, bits);
      auto pcx = thermal::PcxDownload(ImageOf(bmp, 1, 1, 6, 4, natural), 8, true);
      ASSERT_TRUE(pcx);
      ASSERT_EQ(pcx->back(), 13);
      pcx->pop_back();
      int w = 0, h = 0;
      auto black = Decode(*pcx, w, h);
      ASSERT_EQ(w, 40);
      ASSERT_EQ(h, 24);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(black[y * w + x], labels::BmpBlack(x, y, 40)) << x << "," << y;
    }
  }
}

TEST_F(PcxRead, A100By100MillimetrePictureGoesWhole) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm not installed";
  auto bmp = labels::Bmp(400, 400, 24);
  auto pcx = thermal::PcxDownload(ImageOf(bmp, 0, 0, 100, 100), 8, false);
  ASSERT_TRUE(pcx);
  int w = 0, h = 0;
  auto black = Decode(*pcx, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 800);
  ASSERT_EQ(black.size(), 640000u);
  // Each source pixel became two dots by two.
  EXPECT_TRUE(black[0]);
  EXPECT_TRUE(black[801]);
  EXPECT_FALSE(black[799 * 800 + 400]);
}
