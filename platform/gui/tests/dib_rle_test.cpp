// Device-independent bitmaps with larger information headers and with
// run-length compressed rows: drawn exactly when sound, refused without
// reading or writing outside memory when damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/rle.h"
#include "platform/gui/tests/child_cost.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Colours of the small tables below: black, red, lime, blue.
const TColor kTable[4] = {clBlack, clRed, clLime, clBlue};

// An information header of `size` bytes and a colour table of `colours`
// entries from kTable.
Bytes Info(std::uint32_t size, int w, int h, int bpp, std::uint32_t compression, int colours,
           std::uint32_t size_image) {
  Bytes b(size, 0);
  Put32(b, 0, size);
  Put32(b, 4, static_cast<std::uint32_t>(w));
  Put32(b, 8, static_cast<std::uint32_t>(h));
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bpp);
  Put32(b, 16, compression);
  Put32(b, 20, size_image);
  Put32(b, 32, static_cast<std::uint32_t>(colours));
  if (size >= 108) Put32(b, 56, 0x73524742);  // 'sRGB' colour space
  for (int i = 0; i < colours; ++i) {
    TColor c = kTable[i % 4];
    b.push_back(GetBValue(c));
    b.push_back(GetGValue(c));
    b.push_back(GetRValue(c));
    b.push_back(0);
  }
  return b;
}

// A 24-bit page filled with yellow.
struct Page {
  Page(int w, int h) : bmp(w, h) {
    bmp.SetPixelFormat(pf24bit);
    bmp.Canvas()->Brush()->SetColor(clYellow);
    bmp.Canvas()->FillRect(Rect(0, 0, w, h));
  }
  int Draw(const Bytes& info, const Bytes& bits, int w, int h) {
    return StretchDIBits(bmp.Canvas()->Handle(), 0, 0, w, h, 0, 0, w, h, bits.data(),
                         reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY, info.size(),
                         bits.size());
  }
  bool AllYellow() {
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (bmp.Canvas()->GetPixel(x, y) != clYellow) return false;
    return true;
  }
  TBitmap bmp;
};

// 6 x 3, RLE8. Bottom row: three red, then lime, blue, lime given as they
// are; middle row: two blue, a move of two, two lime; top row: one red,
// then the end of the picture (the rest is skipped).
const Bytes kRle8 = {0x03, 0x01, 0x00, 0x03, 0x02, 0x03, 0x02, 0x00, 0x00, 0x00,  // bottom
                     0x02, 0x03, 0x00, 0x02, 0x02, 0x00, 0x02, 0x02, 0x00, 0x00,  // middle
                     0x01, 0x01, 0x00, 0x01};                                    // top
const TColor Y = clYellow;  // left as it was
const TColor kRle8Want[3][6] = {{clRed, Y, Y, Y, Y, Y},
                                {clBlue, clBlue, Y, Y, clLime, clLime},
                                {clRed, clRed, clRed, clLime, clBlue, clLime}};

// 5 x 2, RLE4. Bottom row: a run of five alternating red and lime; top
// row: five indices as they are (blue, red, lime, blue, red), padded.
const Bytes kRle4 = {0x05, 0x12, 0x00, 0x00, 0x00, 0x05, 0x31, 0x23, 0x10, 0x00, 0x00, 0x01};
const TColor kRle4Want[2][5] = {{clBlue, clRed, clLime, clBlue, clRed}, {clRed, clLime, clRed, clLime, clRed}};

TEST(DibHeaders, LargerInformationHeadersDrawTheirPixels) {
  for (std::uint32_t size : {40u, 52u, 56u, 108u, 124u}) {
    // 4 x 2, 4 bits: top row red, lime, blue, black; bottom row reversed.
    Bytes info = Info(size, 4, 2, 4, BI_RGB, 4, 0);
    Bytes bits = {0x03, 0x21, 0, 0, 0x12, 0x30, 0, 0};  // bottom row first
    Page p(4, 2);
    EXPECT_EQ(p.Draw(info, bits, 4, 2), 2) << size;
    const TColor want[2][4] = {{clRed, clLime, clBlue, clBlack}, {clBlack, clBlue, clLime, clRed}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(p.bmp.Canvas()->GetPixel(x, y), want[y][x]) << size << " " << x << "," << y;

    // The same as a .bmp file.
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), info.begin(), info.end());
    Put32(file, 10, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), bits.begin(), bits.end());
    Put32(file, 2, static_cast<std::uint32_t>(file.size()));
    TBitmap b;
    b.LoadFromMemory(file.data(), file.size());
    EXPECT_EQ(b.PixelFormat(), pf4bit);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Canvas()->GetPixel(x, y), want[y][x]) << size << " " << x << "," << y;
  }
}

TEST(DibRle, CompressedRowsDrawAndSkippedPixelsStay) {
  {
    Page p(6, 3);
    EXPECT_EQ(p.Draw(Info(40, 6, 3, 8, BI_RLE8, 4, 0), kRle8, 6, 3), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(p.bmp.Canvas()->GetPixel(x, y), kRle8Want[y][x]) << x << "," << y;
  }
  {
    Page p(5, 2);
    EXPECT_EQ(p.Draw(Info(124, 5, 2, 4, BI_RLE4, 4, static_cast<std::uint32_t>(kRle4.size())), kRle4, 5, 2), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(p.bmp.Canvas()->GetPixel(x, y), kRle4Want[y][x]) << x << "," << y;
  }
  // A compressed .bmp file reads into its indices; skipped pixels take the
  // first colour.
  Bytes info = Info(40, 6, 3, 8, BI_RLE8, 4, static_cast<std::uint32_t>(kRle8.size()));
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), info.begin(), info.end());
  Put32(file, 10, static_cast<std::uint32_t>(file.size()));
  file.insert(file.end(), kRle8.begin(), kRle8.end());
  TBitmap b;
  b.LoadFromMemory(file.data(), file.size());
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.ScanLine(2)[3], 2);  // lime
  EXPECT_EQ(b.ScanLine(1)[3], 0);  // skipped
  EXPECT_EQ(b.Canvas()->GetPixel(0, 2), clRed);
  EXPECT_EQ(b.Canvas()->GetPixel(5, 0), clBlack);
  // Damaged data in a file is a damaged picture.
  Bytes cut(file.begin(), file.end() - 6);
  EXPECT_THROW(b.LoadFromMemory(cut.data(), cut.size()), EInvalidGraphic);
}

TEST(DibRle, DamagedDataIsRefusedAndDrawsNothing) {
  const Bytes info8 = Info(40, 6, 3, 8, BI_RLE8, 4, 0);
  // Every cut before the end of the picture.
  for (size_t n = 0; n < kRle8.size(); ++n) {
    Page p(6, 3);
    Bytes cut(kRle8.begin(), kRle8.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(p.Draw(info8, cut, 6, 3), 0) << n;
    EXPECT_TRUE(p.AllYellow()) << n;
  }
  const struct {
    const char* name;
    Bytes info;
    Bytes bits;
  } cases[] = {
      {"run past the row", info8, {0x07, 0x01, 0x00, 0x01}},
      {"second run past the row", info8, {0x04, 0x01, 0x03, 0x02, 0x00, 0x01}},
      {"literal block past the row", info8, {0x00, 0x07, 1, 2, 3, 1, 2, 3, 1, 0, 0x00, 0x01}},
      {"literal block cut short", info8, {0x00, 0x05, 0x01, 0x02}},
      {"move past the right edge", info8, {0x00, 0x02, 0x07, 0x00, 0x00, 0x01}},
      {"move past the top", info8, {0x00, 0x02, 0x00, 0x04, 0x00, 0x01}},
      {"move cut short", info8, {0x00, 0x02, 0x01}},
      {"RLE8 with 4 bits", Info(40, 6, 3, 4, BI_RLE8, 4, 0), kRle8},
      {"RLE4 with 8 bits", Info(40, 5, 2, 8, BI_RLE4, 4, 0), kRle4},
      {"RLE4 run past the row", Info(40, 5, 2, 4, BI_RLE4, 4, 0), {0x06, 0x12, 0x00, 0x01}},
      {"RLE4 literal past the row", Info(40, 5, 2, 4, BI_RLE4, 4, 0), {0x00, 0x07, 0x12, 0x31, 0x23, 0x10, 0x00, 0x01}},
      {"top-down compressed rows", Info(40, 6, -3, 8, BI_RLE8, 4, 0), kRle8},
      {"stated data size shorter than the data", Info(40, 6, 3, 8, BI_RLE8, 4, 10), kRle8},
  };
  for (const auto& c : cases) {
    Page p(6, 3);
    EXPECT_EQ(p.Draw(c.info, c.bits, 6, 3), 0) << c.name;
    EXPECT_TRUE(p.AllYellow()) << c.name;
  }
  // Once every row has ended the picture is complete: what follows is not
  // read, and no run lands above the top.
  {
    Page p(6, 3);
    EXPECT_EQ(p.Draw(info8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01}, 6, 3), 3);
    EXPECT_TRUE(p.AllYellow());
  }
  // Without sizes, compressed data needs its length in the header.
  Page p(6, 3);
  EXPECT_EQ(StretchDIBits(p.bmp.Canvas()->Handle(), 0, 0, 6, 3, 0, 0, 6, 3, kRle8.data(),
                          reinterpret_cast<const BITMAPINFO*>(info8.data()), DIB_RGB_COLORS, SRCCOPY),
            0);
  Bytes sized = Info(40, 6, 3, 8, BI_RLE8, 4, static_cast<std::uint32_t>(kRle8.size()));
  EXPECT_EQ(StretchDIBits(p.bmp.Canvas()->Handle(), 0, 0, 6, 3, 0, 0, 6, 3, kRle8.data(),
                          reinterpret_cast<const BITMAPINFO*>(sized.data()), DIB_RGB_COLORS, SRCCOPY),
            3);
}

TEST(DibRle, RandomDataNeverReadsOrWritesOutsideMemory) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    const bool four = rng() & 1;
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 20);
    Bytes info = Info(40, w, h, four ? 4 : 8, four ? BI_RLE4 : BI_RLE8, 4, 0);
    Bytes bits(rng() % 96);
    for (auto& b : bits) {
      // Mostly small values, so runs, escapes and moves all occur.
      std::uint32_t r = rng();
      b = static_cast<std::uint8_t>((r & 3) == 0 ? r >> 8 : (r >> 8) % 8);
    }
    Bytes exact(bits);  // the decoder gets precisely these bytes
    TBitmap page(w, h);
    page.SetPixelFormat(pf24bit);
    StretchDIBits(page.Canvas()->Handle(), 0, 0, w, h, 0, 0, w, h, exact.empty() ? nullptr : exact.data(),
                  reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY, info.size(),
                  exact.size());
  }
}

// A few bytes of compressed data may claim any size. Past the bound the
// callers share the picture is refused before anything is unpacked; within
// it, a file's picture is unpacked straight into its rows (no whole-size
// index, mask or image beside them). Measured in a child process.
TEST(DibRle, ClaimedSizesPastTheBoundAreRefusedUnpacked) {
  const struct {
    int w, h, bpp;
    bool refused;
  } cases[] = {
      {16384, 8192, 8, true},  // 128 Mi pixels in about a hundred bytes
      {16384, 8192, 4, true},
      {8001, 8000, 8, true},   // just past the bound
      {8000, 8000, 4, false},  // at the bound: 32 MB of rows
  };
  // Rows of long runs, then the end of the picture.
  Bytes runs;
  for (int i = 0; i < 18; ++i) runs.insert(runs.end(), {0xFF, 0x01});
  runs.insert(runs.end(), {0x00, 0x01});
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(cost::ExitWithCost(
                  [&] {
                    std::string fault;
                    for (const auto& c : cases) {
                      const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + "/" +
                                               std::to_string(c.bpp) + ": ";
                      const std::uint32_t compression = c.bpp == 8 ? BI_RLE8 : BI_RLE4;
                      Bytes info = Info(40, c.w, c.h, c.bpp, compression, 2, static_cast<std::uint32_t>(runs.size()));
                      Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                      file.insert(file.end(), info.begin(), info.end());
                      Put32(file, 10, static_cast<std::uint32_t>(file.size()));
                      file.insert(file.end(), runs.begin(), runs.end());
                      Put32(file, 2, static_cast<std::uint32_t>(file.size()));
                      TBitmap b;
                      bool loaded = true;
                      try {
                        b.LoadFromMemory(file.data(), file.size());
                      } catch (const EInvalidGraphic&) {
                        loaded = false;
                      }
                      if (loaded == c.refused) fault += name + (loaded ? "loaded;" : "refused;");
                      if (loaded && (b.Width() != c.w || b.Height() != c.h || b.ScanLine(c.h - 1)[0] != 0x01))
                        fault += name + "rows differ;";
                      if (!c.refused) continue;
                      Page p(4, 4);
                      if (p.Draw(info, runs, 4, 4) != 0 || !p.AllYellow()) fault += name + "drawn;";
                      Bytes index, drawn;
                      const char* why = nullptr;
                      if (qx::gdi::DecodeRle(runs.data(), runs.size(), c.w, c.h, c.bpp, index, drawn, &why) ||
                          !index.empty())
                        fault += name + "unpacked;";
                    }
                    return fault;
                  },
                  1.0, 64),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
