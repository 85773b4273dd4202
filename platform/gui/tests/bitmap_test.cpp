// Bitmaps: .bmp files checked against netpbm, row access, device-independent
// bitmaps, transparency and pictures of other kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"

namespace {

// Names unique to this process: other checkouts may run the same tests.
std::vector<std::string>& Made() {
  // Built on the first call and shared by TempPath, which adds names, and the exit handler, which
  // removes the files.
  static std::vector<std::string> made;
  return made;
}
std::string TempPath(const std::string& name) {
  // Drawn once per process, so the same name gives the same path on each call. Tests rely on this
  // when they call TempPath again to reach a file they wrote before.
  static const std::string tag = std::to_string(std::random_device{}());
  // A static initialiser runs once, so one exit handler is registered however many paths are
  // handed out.
  static const bool cleanup = [] {
    Made();  // made before the handler is registered, so it outlives it
    std::atexit([] {
      for (const std::string& f : Made()) std::remove(f.c_str());
    });
    return true;
  }();
  (void)cleanup;
  std::string path = ::testing::TempDir() + "qx_gui_" + tag + "_" + name;
  // Only names are noted here, no file is made. Names that never became files, or are listed
  // twice, do no harm: remove just fails on them and its result is ignored.
  Made().push_back(path);
  Made().push_back(path + ".pnm");
  return path;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector. The stream buffer iterators take the bytes
  // as they are, where formatted reading would drop white space.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  // Replaces an existing file. The stream closes on return, so a tool started next sees the whole
  // content.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The parentheses make the redirection cover each command of a pipeline, not just the last. The
// exit status is that of the last command in the pipeline; a tool that is not installed counts as
// a failure too.
bool RunTool(const std::string& cmd) { return std::system(("(" + cmd + ") 2>/dev/null").c_str()) == 0; }

// A decoded netpbm picture as 0xRRGGBB pixels.
struct Pnm {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  // Rows follow each other from the top, so in a picture 13 wide At(2, 1) is px[15]. The caller
  // keeps x and y in range.
  std::uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Reads the binary forms P4, P5 and P6 with a maxval of 255 (or 1 for P4).
bool ReadPnm(const std::vector<std::uint8_t>& d, Pnm* out) {
  // Position in d, shared with the token reader: the header is read word by word, then pos marks
  // the start of the pixel data. A wrong maxval or an unknown magic returns false, while a size
  // that is not a number throws from std::stoi.
  size_t pos = 0;
  auto token = [&]() -> std::string {
    std::string t;
    while (pos < d.size()) {
      char c = static_cast<char>(d[pos]);
      // Skips a comment up to its line end; the line end itself is then treated as white space.
      if (c == '#') { while (pos < d.size() && d[pos] != '\n') ++pos; continue; }
      // White space before a word is skipped, but the one that ends a word is left unread. The
      // step to the pixel data depends on that.
      if (isspace(static_cast<unsigned char>(c))) { if (!t.empty()) break; ++pos; continue; }
      t += c;
      ++pos;
    }
    return t;
  };
  std::string magic = token();
  out->w = std::stoi(token());
  out->h = std::stoi(token());
  // P4 has no maxval in its header, so reading one would eat into the pixels.
  int maxval = magic == "P4" ? 1 : std::stoi(token());
  // Exactly one is skipped, since the first pixel bytes may themselves look like white space.
  ++pos;  // one white-space character before the data
  if (maxval != 255 && magic != "P4") return false;
  out->px.assign(static_cast<size_t>(out->w) * out->h, 0);
  for (int y = 0; y < out->h; ++y)
    for (int x = 0; x < out->w; ++x) {
      std::uint32_t v;
      if (magic == "P4") {
        // P4 rows are padded to whole bytes, with the leftmost pixel in the highest bit and a set
        // bit meaning black. At width 13 a row takes 2 bytes, and x = 9 is bit 6 of the second.
        size_t row = static_cast<size_t>((out->w + 7) / 8);
        bool black = (d.at(pos + y * row + x / 8) >> (7 - x % 8)) & 1;
        v = black ? 0 : 0xFFFFFF;
      } else if (magic == "P5") {
        std::uint8_t g = d.at(pos + static_cast<size_t>(y) * out->w + x);
        v = static_cast<std::uint32_t>(g << 16 | g << 8 | g);
      } else if (magic == "P6") {
        const std::uint8_t* p = &d.at(pos + (static_cast<size_t>(y) * out->w + x) * 3);
        v = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
      } else {
        return false;
      }
      out->px[static_cast<size_t>(y) * out->w + x] = v;
    }
  return true;
}

// TColor keeps red in the lowest byte while Pnm keeps it in the highest, so the order is turned
// round: RGB(12, 34, 56) becomes 0x0C2238.
std::uint32_t Rgb(TColor c) { return static_cast<std::uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); }

TEST(BitmapFiles, WrittenFilesReadByNetpbmToTheSamePixels) {
  struct Case { TPixelFormat format; std::vector<TColor> palette; };
  const Case cases[] = {
      {pf1bit, {clBlack, clWhite}},
      {pf4bit, {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray, clSilver, clRed, clLime,
                clYellow, clBlue, clFuchsia, clAqua, clWhite}},
      {pf8bit, {clRed, clLime, clBlue, RGB(12, 34, 56), clWhite, clBlack, clTeal}},
      {pf24bit, {}},
  };
  for (const Case& c : cases) {
    // Rows are padded to multiples of 4 bytes, so 13 pixels need padding in each format: 2 bytes
    // become 4 at one bit, 7 become 8 at four, 13 become 16 at eight, and 39 become 40 at 24.
    TBitmap b(13, 7);  // odd width: rows are padded
    b.SetPixelFormat(c.format);
    if (!c.palette.empty()) b.SetPalette(c.palette);
    // A pattern of colours the format can hold.
    std::vector<TColor> colours = c.palette.empty()
                                      ? std::vector<TColor>{clRed, clLime, clBlue, RGB(12, 34, 56), clWhite, clBlack, clTeal}
                                      : c.palette;
    // Neighbours differ in both directions, so a shifted row or column shows up. With seven
    // colours, x = 2 and y = 1 give 11 % 7 = 4, the fifth colour. The check further down uses the
    // same formula.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        b.Canvas()->SetPixel(x, y, colours[(x * 3 + y * 5) % colours.size()]);
    std::string bmp = TempPath("out" + std::to_string(c.format) + ".bmp");
    std::string pnm = bmp + ".pnm";
    b.SaveToFile(AnsiString(bmp));
    // An outside reader judges the file, because a mistake shared by our own writer and reader
    // would cancel out in the round trip below.
    ASSERT_TRUE(RunTool("bmptopnm " + bmp + " > " + pnm)) << c.format;
    Pnm p;
    ASSERT_TRUE(ReadPnm(ReadFile(pnm), &p)) << c.format;
    ASSERT_EQ(p.w, 13);
    ASSERT_EQ(p.h, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(p.At(x, y), Rgb(colours[(x * 3 + y * 5) % colours.size()])) << c.format << " " << x << "," << y;
    // And our own reader gives back the same file.
    TBitmap back;
    back.LoadFromFile(AnsiString(bmp));
    EXPECT_EQ(back.PixelFormat(), c.format);
    // Compares whole files, so headers, palette and row padding have to survive loading and
    // saving, not just the colours.
    EXPECT_EQ(back.SaveToMemory(), ReadFile(bmp));
  }
}

TEST(BitmapFiles, NetpbmFilesReadExactly) {
  // A 9 x 5 picture of four colours written as PPM.
  const std::uint32_t colours[4] = {0x000000, 0xFFFFFF, 0x3366CC, 0xF0E010};
  std::vector<std::uint8_t> ppm;
  std::string head = "P6\n9 5\n255\n";
  ppm.assign(head.begin(), head.end());
  // Each row starts two colours further on: (0, 1) takes colours[2] and (3, 1) takes colours[5 %
  // 4], which is white. Four colours fit the palettes of the 4 and 8 bit files.
  auto colour_at = [&](int x, int y) { return colours[(x + 2 * y) % 4]; };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      std::uint32_t c = colour_at(x, y);
      ppm.push_back(static_cast<std::uint8_t>(c >> 16));
      ppm.push_back(static_cast<std::uint8_t>(c >> 8));
      ppm.push_back(static_cast<std::uint8_t>(c));
    }
  std::string in = TempPath("in.ppm");
  WriteFile(in, ppm);
  struct Case { const char* opts; TPixelFormat format; };
  // The -os2 files carry the older, shorter header with palette entries of three bytes, so they
  // take another path through a reader than the Windows ones.
  for (Case c : {Case{"-bpp=24", pf24bit}, Case{"-bpp=8", pf8bit}, Case{"-bpp=4", pf4bit},
                 Case{"-os2 -bpp=24", pf24bit}, Case{"-os2 -bpp=8", pf8bit}}) {
    // The same path in each round; the redirection empties the file before the tool writes it.
    std::string out = TempPath("netpbm.bmp");
    ASSERT_TRUE(RunTool(std::string("ppmtobmp ") + c.opts + " " + in + " > " + out)) << c.opts;
    TBitmap b;
    b.LoadFromFile(AnsiString(out));
    ASSERT_EQ(b.Width(), 9);
    ASSERT_EQ(b.Height(), 5);
    EXPECT_EQ(b.PixelFormat(), c.format) << c.opts;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(Rgb(b.Canvas()->GetPixel(x, y)), colour_at(x, y)) << c.opts << " " << x << "," << y;
  }
  // A two-colour picture as a one-bit file.
  std::vector<std::uint8_t> pbm = {'P', '4', '\n', '1', '0', ' ', '2', '\n', 0xA5, 0x40, 0x0F, 0x80};
  WriteFile(TempPath("in.pbm"), pbm);
  ASSERT_TRUE(RunTool("ppmtobmp -bpp=1 " + TempPath("in.pbm") + " > " + TempPath("mono.bmp")));
  TBitmap m;
  m.LoadFromFile(AnsiString(TempPath("mono.bmp")));
  EXPECT_EQ(m.PixelFormat(), pf1bit);
  // One string per row of in.pbm, '#' for a set bit, which is black in that format. Ten pixels
  // take two bytes, so the last six bits of each row are padding and must not show up as pixels.
  const char* rows[2] = {"#.#..#.#.#", "....#####."};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(m.Canvas()->GetPixel(x, y), rows[y][x] == '#' ? clBlack : clWhite) << x << "," << y;
}

TEST(BitmapFiles, DamagedFilesAreRefused) {
  TBitmap good(4, 3);
  good.SetPixelFormat(pf8bit);
  std::vector<std::uint8_t> ok = good.SaveToMemory();
  // Works on a copy of the good file and overwrites bytes in place without growing it, so the
  // patch has to fit inside the file.
  auto patched = [&](size_t at, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> d = ok;
    for (size_t i = 0; i < bytes.size(); ++i) d[at + i] = bytes[i];
    return d;
  };
  // Each entry breaks one thing, so a case that is accepted points at one missing check. Numbers
  // are little-endian: {1, 1, 0, 0} at 46 reads as 257 colours, one more than eight bits can
  // number.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {'B', 'M'},
      std::vector<std::uint8_t>(ok.begin(), ok.end() - 1),       // pixels cut short
      std::vector<std::uint8_t>(ok.begin(), ok.begin() + 30),    // header cut short
      patched(0, {'X', 'M'}),                                    // signature
      patched(14, {77, 0, 0, 0}),                                // header size
      patched(18, {0xFF, 0xFF, 0x00, 0x00}),                     // width beyond the data
      patched(22, {0x00, 0x00, 0x00, 0x40}),                     // enormous height
      patched(28, {7, 0}),                                       // bit depth
      patched(30, {1, 0, 0, 0}),                                 // compressed
      patched(46, {1, 1, 0, 0}),                                 // too many colours
      patched(10, {0xFF, 0xFF, 0, 0}),                           // pixel offset past the end
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    TBitmap b;
    EXPECT_THROW(b.LoadFromMemory(bad[i].data(), bad[i].size()), EInvalidGraphic) << "case " << i;
  }
  TBitmap b;
  // TempPath only names the file, so opening it fails. That is an error of the system, not of the
  // picture, and has its own exception class.
  EXPECT_THROW(b.LoadFromFile(AnsiString(TempPath("missing.bmp"))), EOSError);
}

TEST(BitmapFiles, ThirtyTwoBitFilesKeepTheirBytes) {
  TBitmap b(3, 2);
  b.SetPixelFormat(pf32bit);
  std::uint8_t* row = b.ScanLine(0);
  // Three pixels of four bytes. Only this row is set by hand.
  const std::uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(row, px, 12);
  std::vector<std::uint8_t> file = b.SaveToMemory();
  TBitmap back;
  back.LoadFromMemory(file.data(), file.size());
  EXPECT_EQ(back.PixelFormat(), pf32bit);
  EXPECT_EQ(std::memcmp(back.ScanLine(0), px, 12), 0);
  // The bytes run blue, green, red, so 1, 2, 3 read back as RGB(3, 2, 1). The fourth byte has no
  // part in the colour but is kept in the row, as the comparison above shows.
  EXPECT_EQ(back.Canvas()->GetPixel(0, 0), RGB(3, 2, 1));
  EXPECT_EQ(back.SaveToMemory(), file);
}

TEST(BitmapFiles, RandomDamageNeverCrashes) {
  // Headers and sizes of small files of each depth, changed at random.
  std::mt19937 rng(1234);
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    TBitmap b(7, 5);
    b.SetPixelFormat(f);
    std::vector<std::uint8_t> ok = b.SaveToMemory();
    for (int round = 0; round < 400; ++round) {
      std::vector<std::uint8_t> d = ok;
      int changes = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < changes; ++i) {
        // Damage stays within the first 70 bytes: the two headers take 54, and the rest falls on
        // the palette or the first pixels.
        size_t at = rng() % std::min<size_t>(d.size(), 70);
        d[at] = static_cast<std::uint8_t>(rng());
      }
      // About one round in three also cuts the file, to a length between 0 and one byte less than
      // it had.
      if (rng() % 3 == 0) d.resize(rng() % d.size());
      TBitmap t;
      // A damaged file may still load, and then saving has to cope with what was loaded.
      // EInvalidGraphic is the one exception accepted; another type would escape and fail the
      // test.
      try {
        t.LoadFromMemory(d.data(), d.size());
        t.SaveToMemory();
      } catch (const EInvalidGraphic&) {
      }
    }
  }
}

TEST(BitmapRows, ScanLinesAreBottomUpAndShareThePixels) {
  TBitmap b(5, 3);
  b.SetPixelFormat(pf24bit);
  // Five pixels of three bytes are 15, padded to 16.
  EXPECT_EQ(b.RowBytes(), 16);
  // The bottom row comes first in memory, so row 0 lies one row length after row 1.
  EXPECT_EQ(b.ScanLine(0) - b.ScanLine(1), 16);
  // Writing through the pointer must show on the canvas: pixel 4 starts at byte 12 and its bytes
  // run blue, green, red.
  std::uint8_t* row = b.ScanLine(2);
  row[3 * 4 + 0] = 0x30;  // blue
  row[3 * 4 + 1] = 0x20;
  row[3 * 4 + 2] = 0x10;
  EXPECT_EQ(b.Canvas()->GetPixel(4, 2), RGB(0x10, 0x20, 0x30));
  // The other way round: what the canvas draws must show in the row, red being the third byte of
  // pixel 0.
  b.Canvas()->SetPixel(0, 0, clRed);
  EXPECT_EQ(b.ScanLine(0)[2], 0xFF);
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphic);
  // One bit per pixel, the leftmost pixel in the highest bit.
  TBitmap m(10, 2);
  m.SetPixelFormat(pf1bit);
  m.Canvas()->Brush()->SetColor(clBlack);
  m.Canvas()->FillRect(Rect(0, 0, 10, 2));
  m.Canvas()->SetPixel(1, 0, clWhite);
  // Pixel 1 is the second highest bit, 0x80 >> 1. White is set because it is the second palette
  // colour.
  EXPECT_EQ(m.ScanLine(0)[0], 0x40);
  // Ten pixels need two bytes, and rows are padded to four.
  EXPECT_EQ(m.RowBytes(), 4);
}

TEST(Dib, StretchDIBitsScalesATwoByTwoPicture) {
  // Bottom-up 2 x 2, 24 bits: rows of 8 bytes (6 + padding).
  struct {
    BITMAPINFOHEADER h;
    std::uint8_t bits[16];
  } dib{};
  dib.h.biWidth = 2;
  // A positive height means that the bottom row is stored first, which is why the array below
  // starts with it.
  dib.h.biHeight = 2;
  dib.h.biBitCount = 24;
  const std::uint8_t rows[16] = {
      0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // bottom row: red, green
      0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0,  // top row: blue, black
  };
  std::copy(rows, rows + 16, dib.bits);
  TBitmap b(30, 30);
  b.SetPixelFormat(pf24bit);
  // Each source pixel becomes a block of 10 x 10 starting at (5, 5), so the first blue pixel
  // covers 5 to 14. The checks below sit on the block edges and just outside, where a scaling
  // error of one pixel would show. The result counts source rows, 2, not the 20 rows drawn.
  int n = StretchDIBits(b.Canvas()->Handle(), 5, 5, 20, 20, 0, 0, 2, 2, dib.bits,
                        reinterpret_cast<const BITMAPINFO*>(&dib.h), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(n, 2);
  TCanvas* c = b.Canvas();
  EXPECT_EQ(c->GetPixel(5, 5), clBlue);
  EXPECT_EQ(c->GetPixel(14, 14), clBlue);
  EXPECT_EQ(c->GetPixel(15, 5), clBlack);
  EXPECT_EQ(c->GetPixel(24, 14), clBlack);
  EXPECT_EQ(c->GetPixel(5, 15), clRed);
  EXPECT_EQ(c->GetPixel(24, 24), clLime);
  EXPECT_EQ(c->GetPixel(25, 25), clWhite);
  EXPECT_EQ(c->GetPixel(4, 4), clWhite);
  // With sizes given, a header asking for more rows than there are is refused.
  dib.h.biHeight = 200;
  // The last two arguments bound the header and the pixels. 200 rows of 8 bytes would need 1600
  // bytes where 16 are given, so nothing is drawn and the result is 0.
  EXPECT_EQ(StretchDIBits(c->Handle(), 0, 0, 20, 20, 0, 0, 2, 2, dib.bits, reinterpret_cast<const BITMAPINFO*>(&dib.h),
                          DIB_RGB_COLORS, SRCCOPY, sizeof dib.h, sizeof dib.bits),
            0);
}

TEST(Dib, EveryBitDepthDrawsItsPixels) {
  // A 3 x 2 picture: top row red, green, blue; bottom row white, black, grey.
  const std::uint32_t want[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};
  const std::uint32_t palette[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  for (int bpp : {1, 4, 8, 24, 32}) {
    std::vector<std::uint8_t> dib(40, 0);
    // Writes a header field in little-endian order, whatever the byte order or struct layout of
    // the machine.
    auto put32 = [&](size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    put32(0, 40);
    put32(4, 3);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = static_cast<std::uint8_t>(bpp);
    // The indexed depths above one bit use the six palette colours in the order of the picture; 24
    // and 32 bits have no colour table.
    int colours = bpp == 1 ? 2 : bpp <= 8 ? 6 : 0;
    put32(32, static_cast<std::uint32_t>(colours));
    for (int i = 0; i < colours; ++i) {
      // Table entries are stored blue, green, red and a zero byte.
      std::uint32_t c = bpp == 1 ? (i ? 0xFFFFFF : 0x000000) : palette[i];
      dib.push_back(static_cast<std::uint8_t>(c));
      dib.push_back(static_cast<std::uint8_t>(c >> 8));
      dib.push_back(static_cast<std::uint8_t>(c >> 16));
      dib.push_back(0);
    }
    size_t bits_at = dib.size();
    // Rounds the bits of a row up to whole groups of 32: at 8 bits, (24 + 31) / 32 = 1 group or 4
    // bytes; at 24 bits, (72 + 31) / 32 = 3 groups or 12 bytes.
    int row = ((3 * bpp + 31) / 32) * 4;
    dib.resize(bits_at + 2 * row, 0);
    for (int y = 0; y < 2; ++y) {
      // Picture row 0 goes into the second stored row. The pointer is taken after the last resize,
      // which could have moved the data.
      std::uint8_t* r = &dib[bits_at + (1 - y) * row];  // bottom-up
      for (int x = 0; x < 3; ++x) {
        std::uint32_t c = want[y][x];
        int index = y * 3 + x;
        if (bpp == 1) {
          // One bit can hold just two colours, so the test picks which pixels are set: the middle
          // one of the top row, the outer two of the bottom row. The check after drawing repeats
          // this choice and has to stay in step with it.
          bool white = c == 0xFFFFFF || c == 0x808080 || c == 0x00FF00;  // nearest of the two
          if (white) r[0] |= static_cast<std::uint8_t>(0x80 >> x);
        } else if (bpp == 4) {
          // Two pixels share a byte, the even one in the high half: pixels 0 and 1 are in the
          // first byte, pixel 2 in the second.
          r[x / 2] |= static_cast<std::uint8_t>(index << ((x & 1) ? 0 : 4));
        } else if (bpp == 8) {
          r[x] = static_cast<std::uint8_t>(index);
        } else {
          // Covers 24 and 32 bits alike; at 32 bits the fourth byte stays 0.
          int n = bpp / 8;
          r[n * x] = static_cast<std::uint8_t>(c);
          r[n * x + 1] = static_cast<std::uint8_t>(c >> 8);
          r[n * x + 2] = static_cast<std::uint8_t>(c >> 16);
        }
      }
    }
    TBitmap b(3, 2);
    b.SetPixelFormat(pf24bit);
    // The header size passed includes the colour table: at 8 bits 40 + 6 * 4 = 64 bytes, followed
    // by two rows of 4.
    EXPECT_EQ(StretchDIBits(b.Canvas()->Handle(), 0, 0, 3, 2, 0, 0, 3, 2, &dib[bits_at],
                            reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY, bits_at,
                            dib.size() - bits_at),
              2)
        << bpp;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        std::uint32_t c = want[y][x];
        if (bpp == 1) c = (c == 0xFFFFFF || c == 0x808080 || c == 0x00FF00) ? 0xFFFFFF : 0;
        EXPECT_EQ(Rgb(b.Canvas()->GetPixel(x, y)), c) << bpp << " " << x << "," << y;
      }
  }
}

TEST(Dib, MonochromeTargetTakesTheNearestOfBlackAndWhite) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[256];
    std::uint8_t bits[4];
  } dib{};
  dib.h.biWidth = 4;
  dib.h.biHeight = 1;
  dib.h.biBitCount = 8;
  dib.h.biClrUsed = 4;
  // RGBQUAD runs blue, green, red, so the third entry is red 0x40, green 0x20, blue 0x30. None of
  // the four is pure black or white, so each has to be mapped.
  dib.pal[0] = {0x10, 0x10, 0x10, 0};
  dib.pal[1] = {0xF0, 0xF0, 0xF0, 0};
  dib.pal[2] = {0x30, 0x20, 0x40, 0};
  dib.pal[3] = {0xE0, 0xD0, 0xC0, 0};
  const std::uint8_t px[4] = {0, 1, 2, 3};
  std::copy(px, px + 4, dib.bits);
  // With biClrUsed 4 the rows follow the four colours.
  auto* bits = reinterpret_cast<const std::uint8_t*>(&dib.pal[4]);
  // The header, four colours and one row without a gap: 40 + 16 + 4 bytes. The struct above cannot
  // be passed as it is, because its pixels come after 256 colours while biClrUsed says 4.
  std::uint8_t packed[sizeof(BITMAPINFOHEADER) + 16 + 4];
  std::memcpy(packed, &dib.h, sizeof dib.h);
  std::memcpy(packed + 40, dib.pal, 16);
  std::memcpy(packed + 56, px, 4);
  (void)bits;
  TBitmap m(8, 1);
  m.SetPixelFormat(pf1bit);
  // Stretches 4 pixels to 8, so each source pixel takes two bits of the target; light ones set
  // their bits, giving 00110011.
  StretchDIBits(m.Canvas()->Handle(), 0, 0, 8, 1, 0, 0, 4, 1, packed + 56,
                reinterpret_cast<const BITMAPINFO*>(packed), DIB_RGB_COLORS, SRCCOPY, 56, 4);
  EXPECT_EQ(m.ScanLine(0)[0], 0x33);  // dark, light, dark, light, each twice
}

// A one-bit bitmap holds its two palette colours at every moment: whatever
// is drawn lands as the nearest palette colour (squared RGB distance, a
// palette colour itself staying what it is), so pixels, rows and drawing the
// bitmap elsewhere agree.
TEST(Monochrome, ColoursMapToTheNearestPaletteColour) {
  // The grey pair marks the border. For 127 the squared distance is 3 * 127 * 127 = 48387 to black
  // and 3 * 128 * 128 = 49152 to white, so black wins; clGray is 128 and goes the other way. Pure
  // red is 65025 from black and 130050 from white, so it turns black.
  const struct {
    TColor in;
    TColor out;
  } cases[] = {
      {clRed, clBlack},     {clBlue, clBlack},    {clLime, clBlack},  {clNavy, clBlack},
      {clYellow, clWhite},  {clAqua, clWhite},    {clSilver, clWhite}, {clGray, clWhite},
      {RGB(127, 127, 127), clBlack}, {clWhite, clWhite}, {clBlack, clBlack},
  };
  for (const auto& c : cases) {
    TBitmap m(4, 2);
    m.SetPixelFormat(pf1bit);
    m.Canvas()->Brush()->SetColor(c.in);
    // Filling and setting a single pixel are both tried, as each has to map the colour. The two
    // places do not overlap.
    m.Canvas()->FillRect(Rect(0, 0, 2, 2));
    m.Canvas()->SetPixel(3, 1, c.in);
    EXPECT_EQ(m.Canvas()->GetPixel(0, 0), c.out) << std::hex << c.in;
    EXPECT_EQ(m.Canvas()->Pixels[3][1], c.out) << std::hex << c.in;
    EXPECT_EQ((m.ScanLine(0)[0] & 0x80) != 0, c.out == clWhite) << std::hex << c.in;
  }
  // Another colour table: red is nearer yellow than navy.
  TBitmap m(2, 1);
  m.SetPixelFormat(pf1bit);
  // Red is 255 * 255 = 65025 from yellow, but 65025 + 128 * 128 = 81409 from navy. Yellow is the
  // second entry, so both pixels have their bit set.
  m.SetPalette({clNavy, clYellow});
  m.Canvas()->Brush()->SetColor(clRed);
  m.Canvas()->FillRect(Rect(0, 0, 2, 1));
  EXPECT_EQ(m.Canvas()->GetPixel(1, 0), clYellow);
  EXPECT_EQ(m.ScanLine(0)[0] & 0xC0, 0xC0);
}

TEST(Monochrome, PixelsRowsAndCopiesAgreeAfterEveryKindOfDrawing) {
  TBitmap m(60, 30);
  m.SetPixelFormat(pf1bit);
  TCanvas* c = m.Canvas();
  c->Brush()->SetColor(clRed);
  c->FillRect(Rect(0, 0, 10, 10));
  c->Brush()->SetColor(clYellow);
  c->Rectangle(10, 0, 20, 10);
  c->Pen()->SetColor(clBlue);
  c->MoveTo(0, 12);
  c->LineTo(60, 12);
  c->Brush()->SetColor(clAqua);
  c->Ellipse(20, 0, 30, 10);
  // Keeps the text from painting a background, so just the glyphs land on the bitmap.
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(clGreen);
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-14);
  c->TextOut(30, 0, "Wg");
  TBitmap picture(10, 10);
  picture.SetPixelFormat(pf24bit);
  picture.Canvas()->Brush()->SetColor(clFuchsia);
  picture.Canvas()->FillRect(Rect(0, 0, 10, 5));
  picture.Canvas()->Brush()->SetColor(clMaroon);
  picture.Canvas()->FillRect(Rect(0, 5, 10, 10));
  // Brings colour pixels in from another bitmap, once at its own size and once stretched. Fuchsia
  // is nearer white and maroon nearer black, so each copy becomes a white half above a black one.
  c->Draw(0, 15, &picture);
  c->StretchDraw(Rect(10, 15, 30, 25), &picture);
  // A line XORed over the red fill works on the black it became.
  c->Pen()->SetColor(clWhite);
  c->Pen()->SetMode(pmXor);
  c->MoveTo(0, 5);
  c->LineTo(10, 5);

  // A third view of the pixels. Each one is compared as the canvas reports it, as the bit in its
  // row, and as it arrives in this colour bitmap.
  TBitmap copy(60, 30);
  copy.SetPixelFormat(pf24bit);
  copy.Canvas()->Draw(0, 0, &m);
  int whites = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      TColor px = c->GetPixel(x, y);
      ASSERT_TRUE(px == clBlack || px == clWhite) << x << "," << y << " " << std::hex << px;
      // The byte is x / 8 and the leftmost pixel is the highest bit: x = 13 is bit 2 of byte 1.
      bool bit = (m.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
      ASSERT_EQ(bit, px == clWhite) << x << "," << y;
      ASSERT_EQ(copy.Canvas()->GetPixel(x, y), px) << x << "," << y;
      whites += px == clWhite;
    }
  EXPECT_EQ(c->GetPixel(5, 2), clBlack);   // red
  EXPECT_EQ(c->GetPixel(5, 5), clWhite);   // white XOR black
  EXPECT_EQ(c->GetPixel(15, 5), clWhite);  // yellow
  EXPECT_EQ(c->GetPixel(5, 17), clWhite);  // fuchsia
  EXPECT_EQ(c->GetPixel(5, 22), clBlack);  // maroon
  EXPECT_GT(whites, 0);
}

TEST(Transparency, TransparentBitmapLeavesItsKeyColourOut) {
  TBitmap sprite(6, 6);
  sprite.SetPixelFormat(pf24bit);
  sprite.Canvas()->Brush()->SetColor(clWhite);
  sprite.Canvas()->FillRect(Rect(0, 0, 6, 6));
  sprite.Canvas()->Brush()->SetColor(clRed);
  sprite.Canvas()->FillRect(Rect(2, 2, 4, 4));
  sprite.SetTransparent(true);
  EXPECT_EQ(sprite.TransparentColor(), clWhite);  // the bottom-left pixel
  TBitmap page(10, 10);
  page.SetPixelFormat(pf24bit);
  page.Canvas()->Brush()->SetColor(clBlue);
  page.Canvas()->FillRect(Rect(0, 0, 10, 10));
  // Page pixel (2, 2) receives sprite pixel (0, 0), the key colour, and stays blue; (4, 4)
  // receives sprite pixel (2, 2), which is red.
  page.Canvas()->Draw(2, 2, &sprite);
  EXPECT_EQ(page.Canvas()->GetPixel(2, 2), clBlue);
  EXPECT_EQ(page.Canvas()->GetPixel(4, 4), clRed);
  // Stretched, and without transparency.
  sprite.SetTransparent(false);
  page.Canvas()->StretchDraw(Rect(0, 0, 10, 10), &sprite);
  EXPECT_EQ(page.Canvas()->GetPixel(0, 0), clWhite);
  // Ten pixels show six, so 5 maps to 5 * 6 / 10 = 3, inside the red square.
  EXPECT_EQ(page.Canvas()->GetPixel(5, 5), clRed);
  // A fixed key colour.
  sprite.SetTransparent(true);
  // From here red is left out and white is drawn, the reverse of the first draw. The page brush is
  // still blue, so the fill below clears what the stretched copy left.
  sprite.SetTransparentColor(clRed);
  page.Canvas()->FillRect(Rect(0, 0, 10, 10));
  page.Canvas()->Draw(0, 0, &sprite);
  EXPECT_EQ(page.Canvas()->GetPixel(3, 3), clBlue);
  EXPECT_EQ(page.Canvas()->GetPixel(0, 0), clWhite);
}

TEST(Pictures, LoadByContentPngJpegAndBmp) {
  TBitmap src(8, 6);
  src.SetPixelFormat(pf24bit);
  src.Canvas()->Brush()->SetColor(clLime);
  src.Canvas()->FillRect(Rect(0, 0, 8, 6));
  src.Canvas()->Brush()->SetColor(clNavy);
  src.Canvas()->FillRect(Rect(0, 0, 4, 6));
  std::string png = TempPath("pic.png"), bmp = TempPath("pic.bmp"), jpg = TempPath("pic.jpg");
  src.SaveToPngFile(AnsiToWide(png));
  src.SaveToFile(AnsiString(bmp));
  ASSERT_TRUE(RunTool("bmptopnm " + bmp + " | pnmtojpeg -quality=100 > " + jpg));
  struct Case { std::string path; const char* cls; int tolerance; };
  // PNG and BMP lose nothing, so their colours have to match exactly; JPEG gets room for its
  // rounding.
  for (const Case& c : {Case{png, "TPngImage", 0}, Case{bmp, "TBitmap", 0}, Case{jpg, "TJPEGImage", 24}}) {
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&](TObject*) { ++changes; };
    pic.LoadFromFile(AnsiString(c.path));
    // Asks for at least one notification, since loading may change the picture in more than one
    // step.
    EXPECT_GE(changes, 1);
    ASSERT_NE(pic.Graphic(), nullptr);
    EXPECT_EQ(std::string(pic.Graphic()->ClassType()->Name()), c.cls);
    EXPECT_EQ(pic.Width(), 8);
    EXPECT_EQ(pic.Height(), 6);
    TBitmap out(8, 6);
    out.SetPixelFormat(pf24bit);
    out.Canvas()->Draw(0, 0, pic.Graphic());
    // One sample from the navy half and one from the lime half, both away from the border between
    // x = 3 and 4, where JPEG blurs most.
    TColor left = out.Canvas()->GetPixel(1, 3), right = out.Canvas()->GetPixel(6, 3);
    EXPECT_NEAR(GetBValue(left), 0x80, c.tolerance) << c.cls;
    EXPECT_NEAR(GetGValue(right), 0xFF, c.tolerance) << c.cls;
    // Assign copies the picture.
    TPicture copy;
    copy.Assign(&pic);
    EXPECT_EQ(std::string(copy.Graphic()->ClassType()->Name()), c.cls);
    EXPECT_EQ(copy.Width(), 8);
  }
  // GIF and ICO files made by netpbm.
  std::string ppm = TempPath("pic.ppm"), gif = TempPath("pic.gif"), ico = TempPath("pic.ico");
  ASSERT_TRUE(RunTool("bmptopnm " + bmp + " > " + ppm));
  ASSERT_TRUE(RunTool("ppmtogif " + ppm + " > " + gif));
  // Either scaling tool will do. If the first pipeline fails, the second empties the file and
  // writes it anew.
  ASSERT_TRUE(RunTool("pnmscale -xsize=16 -ysize=16 " + ppm + " | ppmtowinicon > " + ico) ||
              RunTool("pamscale -xsize=16 -ysize=16 " + ppm + " | ppmtowinicon > " + ico));
  // The GIF keeps the width of 8, while the icon was scaled to 16.
  for (auto [path, cls, w] : {std::tuple{gif, "TGIFImage", 8}, std::tuple{ico, "TIcon", 16}}) {
    TPicture pic;
    pic.LoadFromFile(AnsiString(path));
    ASSERT_NE(pic.Graphic(), nullptr) << cls;
    EXPECT_EQ(std::string(pic.Graphic()->ClassType()->Name()), cls);
    EXPECT_EQ(pic.Width(), w);
    EXPECT_TRUE(pic.Graphic()->InheritsFrom(TGraphic::StaticClass()));
  }
  // Starts with a GIF signature but ends before a picture could follow, so the kind is recognised
  // and decoding has to fail.
  std::vector<std::uint8_t> junk = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  TPicture pic;
  EXPECT_THROW(pic.LoadFromMemory(junk.data(), junk.size()), EInvalidGraphic);
  // Begins like none of the kinds loaded above, so it has to be refused as well.
  std::vector<std::uint8_t> unknown = {1, 2, 3, 4, 5};
  EXPECT_THROW(pic.LoadFromMemory(unknown.data(), unknown.size()), EInvalidGraphic);
}

TEST(Blits, BitBltCopiesAndCombines) {
  TBitmap a(10, 10), b(10, 10);
  a.SetPixelFormat(pf24bit);
  b.SetPixelFormat(pf24bit);
  a.Canvas()->Brush()->SetColor(clRed);
  a.Canvas()->FillRect(Rect(0, 0, 5, 5));
  b.Canvas()->Brush()->SetColor(clBlack);
  b.Canvas()->FillRect(Rect(0, 0, 10, 10));
  BitBlt(b.Canvas()->Handle(), 2, 2, 5, 5, a.Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(b.Canvas()->GetPixel(2, 2), clRed);
  EXPECT_EQ(b.Canvas()->GetPixel(6, 6), clRed);
  EXPECT_EQ(b.Canvas()->GetPixel(7, 7), clBlack);
  // The same copy again with XOR: red over the red from before gives 0, black.
  BitBlt(b.Canvas()->Handle(), 2, 2, 5, 5, a.Canvas()->Handle(), 0, 0, SRCINVERT);
  EXPECT_EQ(b.Canvas()->GetPixel(2, 2), clBlack);
  // Covers 0 to 2 in both directions, so (3, 3) keeps the black of the XOR.
  PatBlt(b.Canvas()->Handle(), 0, 0, 3, 3, WHITENESS);
  EXPECT_EQ(b.Canvas()->GetPixel(2, 2), clWhite);
  EXPECT_EQ(b.Canvas()->GetPixel(3, 3), clBlack);
  // The source rectangle is the red quarter alone; stretched over the whole target it turns the
  // far corner red too.
  b.Canvas()->CopyRect(Rect(0, 0, 10, 10), a.Canvas(), Rect(0, 0, 5, 5));
  EXPECT_EQ(b.Canvas()->GetPixel(9, 9), clRed);
}

TEST(ImageLists, MaskedImagesDrawWithoutTheirMaskColour) {
  TBitmap glyph(4, 4);
  glyph.SetPixelFormat(pf24bit);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(Rect(0, 0, 4, 4));
  glyph.Canvas()->Brush()->SetColor(clGreen);
  glyph.Canvas()->FillRect(Rect(1, 1, 3, 3));
  TImageList list(4, 4);
  EXPECT_EQ(list.AddMasked(&glyph, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 1);
  TBitmap page(6, 6);
  page.SetPixelFormat(pf24bit);
  // Image pixel (0, 0) lands on (1, 1) and has the mask colour, so the page stays white there;
  // image pixel (1, 1) lands on (2, 2) and is green.
  list.Draw(page.Canvas(), 1, 1, 0);
  EXPECT_EQ(page.Canvas()->GetPixel(1, 1), clWhite);
  EXPECT_EQ(page.Canvas()->GetPixel(2, 2), clGreen);
  list.Draw(page.Canvas(), 1, 1, 5);  // no such image: nothing happens
  TBitmap copy;
  EXPECT_TRUE(list.GetBitmap(0, &copy));
  EXPECT_EQ(copy.Width(), 4);
}

}  // namespace
