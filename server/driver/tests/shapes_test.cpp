// Lines, shapes and pictures by pixels at 203 and 300 dpi, and the records
// of the four element kinds of this build read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "labeldoc/label_records.h"
#include "platform/gui/canvas.h"
#include "server/driver/elements.h"
#include "platform/gui/tests/child_cost.h"
#include "server/driver/tests/render_test_util.h"

namespace driver {
namespace {

using testing::TInk;
using testing::TPage;

void SetResolution(int d) {
  dpi = static_cast<std::uint16_t>(d);
  dpm = static_cast<float>(d / 25.4);
}

bool IsRed(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
bool IsGreen(int r, int g, int b) { return g > 200 && r < 60 && b < 60; }

// A whole BMP file: `bits` per pixel, the colour table given (its length
// becomes the colours-used field unless `clr_used_zero`), rows all `fill`.
std::vector<std::uint8_t> Bmp(int w, int h, int bits, std::vector<std::uint32_t> palette, std::uint8_t fill,
                              bool clr_used_zero = false) {
  const int stride = (w * bits + 31) / 32 * 4;
  const std::size_t table = palette.size() * 4;
  const std::size_t size = 14 + 40 + table + static_cast<std::size_t>(stride) * h;
  std::vector<std::uint8_t> f(size, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(size));
  put32(10, static_cast<std::uint32_t>(14 + 40 + table));
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<std::uint8_t>(bits);
  put32(46, clr_used_zero ? 0 : static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) put32(54 + 4 * i, palette[i]);
  std::fill(f.begin() + static_cast<std::ptrdiff_t>(54 + table), f.end(), fill);
  return f;
}

// A run-length compressed 8-bit picture of w x h pixels whose colour 0 is
// black and the rest white: its first `black_rows` rows from the bottom all
// black, the rest skipped by the end of the picture.
std::vector<std::uint8_t> RleBmp(std::int32_t w, std::int32_t h, int black_rows) {
  std::vector<std::uint32_t> palette(256, 0xFFFFFF);
  palette[0] = 0;
  std::vector<std::uint8_t> f = Bmp(4, 1, 8, palette, 0);
  f.resize(f.size() - 4);  // its one uncompressed row
  const std::size_t head = f.size();
  for (int y = 0; y < black_rows; ++y) {
    for (std::int32_t x = 0; x < w; x += 255) f.insert(f.end(), {static_cast<std::uint8_t>(std::min(255, w - x)), 0});
    f.insert(f.end(), {0, 0});
  }
  f.insert(f.end(), {0, 1});
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  put32(30, 1);  // RLE8
  put32(34, static_cast<std::uint32_t>(f.size() - head));
  return f;
}

// An element loaded from its record as a label file holds it.
template <class E, class R>
std::unique_ptr<E> Loaded(const R& record) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  EXPECT_TRUE(record.Write(f));
  std::rewind(f);
  auto e = std::make_unique<E>();
  const bool ok = e->Load(f);
  std::fclose(f);
  return ok ? std::move(e) : nullptr;
}

std::unique_ptr<Image> PictureElement(const std::vector<std::uint8_t>& bmp, std::uint8_t flags, int x1, int y1,
                                      int x2, int y2) {
  labelfile::ImageRecord r;
  r.x1 = static_cast<std::int16_t>(x1);
  r.y1 = static_cast<std::int16_t>(y1);
  r.x2 = static_cast<std::int16_t>(x2);
  r.y2 = static_cast<std::int16_t>(y2);
  r.flags = flags;
  r.layer = 1;
  if (!bmp.empty()) r.picture = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
  return Loaded<Image>(r);
}

class Shapes : public ::testing::Test {
 protected:
  void TearDown() override {
    SetResolution(300);
    screen_dpi = 0;
    file_ver = 0;
  }
};

TEST_F(Shapes, SolidLineWidthsAndEnds) {
  struct Case {
    int dpi;
    std::uint8_t width;
    int dots;
  };
  // 0.1 mm at 300 dpi is 1.18 dots, cut to 1; 0.5 mm 5.9, cut to 5; at 203
  // dpi 0.1 mm cuts to 0, the thinnest line: one dot.
  for (const Case c : {Case{300, 1, 1}, Case{300, 5, 5}, Case{203, 1, 1}, Case{203, 10, 7}}) {
    TPage page(400, 300);
    SetResolution(c.dpi);
    Line l;
    l.x1 = 5, l.y1 = 10, l.x2 = 25, l.y2 = 10;
    l.pen_width = c.width;
    l.Paint(page.dc(), 1);
    TInk ink = page.Ink();
    EXPECT_EQ(ink.Height(), c.dots) << c.dpi << " " << int(c.width);
    if (c.dots == 1) {
      // A one-dot line covers its start and stops before its end.
      EXPECT_EQ(ink.left, round_(5 * dpm));
      EXPECT_EQ(ink.right, round_(25 * dpm) - 1);
      EXPECT_EQ(ink.top, round_(10 * dpm));
    }
  }
}

TEST_F(Shapes, DashedAndDottedLinesAreOneDotWide) {
  for (int resolution : {203, 300})
    for (std::uint8_t style : {1, 2}) {
      TPage page(400, 300);
      SetResolution(resolution);
      Line l;
      l.x1 = 5, l.y1 = 10, l.x2 = 30, l.y2 = 10;
      l.pen_width = 10;
      l.pen_style = style;
      l.foreColor = {255, 0, 0};
      l.Paint(page.dc(), 1);
      TInk ink = page.Ink(0, 0, 400, 300, IsRed);
      EXPECT_EQ(ink.Height(), 1) << resolution << " " << int(style);
      // Broken: fewer dots than the line is long.
      EXPECT_LT(ink.count, ink.Width() * 9 / 10) << resolution << " " << int(style);
      EXPECT_GT(ink.count, 0);
    }
}

TEST_F(Shapes, FilledAndHollowShapes) {
  for (int resolution : {203, 300}) {
    TPage page(400, 300);
    SetResolution(resolution);
    const int L = round_(5 * dpm), T = L, R = round_(25 * dpm), B = round_(20 * dpm);
    const int w = static_cast<int>(5 * dpm / 10);
    // Something already inside: a hollow rectangle leaves it alone.
    HBRUSH green = CreateSolidBrush(0x00FF00);
    TRect inside(L + 10, T + 10, R - 10, B - 10);
    FillRect(page.dc(), &inside, green);
    DeleteObject(green);
    Shape s;
    s.x1 = 5, s.y1 = 5, s.x2 = 25, s.y2 = 20;
    s.pen_width = 5;
    s.foreColor = {255, 0, 0};
    s.backColor = {0, 0, 255};
    s.Paint(page.dc(), 1);
    TInk red = page.Ink(0, 0, 400, 300, IsRed);
    EXPECT_EQ(red.left, L - w / 2);  // a wide pen straddles the outline
    EXPECT_EQ(page.Ink(0, 0, 400, 300, IsGreen).count, inside.Width() * inside.Height()) << resolution;

    // Filled: the inside takes the paper colour, the outline the ink.
    page.Clear();
    s.filled = 1;
    s.Paint(page.dc(), 1);
    int r, g, b;
    page.Rgb((L + R) / 2, (T + B) / 2, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 255);
    page.Rgb(L, (T + B) / 2, r, g, b);
    EXPECT_EQ(r, 255);

    // Rounded rectangle and ellipse leave the corners clear; kind 3 draws
    // nothing.
    for (std::uint8_t type : {1, 2, 3}) {
      page.Clear();
      s.shape_type = type;
      s.corner_x = 6, s.corner_y = 6;
      s.Paint(page.dc(), 1);
      page.Rgb(L + 1, T + 1, r, g, b);
      EXPECT_EQ(r + g + b, 3 * 255) << int(type);
      if (type == 3) {
        EXPECT_TRUE(page.Ink().Empty());
      } else {
        EXPECT_FALSE(page.Ink().Empty());
      }
    }
  }
}

TEST_F(Shapes, MissingPictureIsAHatchedBox) {
  for (int resolution : {203, 300}) {
    TPage page(400, 300);
    SetResolution(resolution);
    auto img = PictureElement({}, 2, 5, 5, 25, 20);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->no_picture, 1);
    img->Paint(page.dc(), 1);
    TInk ink = page.Ink();
    EXPECT_EQ(ink.left, round_(5 * dpm));
    EXPECT_EQ(ink.top, round_(5 * dpm));
    EXPECT_EQ(ink.right, round_(25 * dpm) - 1);
    EXPECT_EQ(ink.bottom, round_(20 * dpm) - 1);
    // Hatched, not filled.
    EXPECT_LT(ink.count, ink.Width() * ink.Height() / 2);
    EXPECT_GT(ink.count, ink.Width() * ink.Height() / 20);
  }
}

TEST_F(Shapes, PictureSizes) {
  // A black 24-bit picture of 100 x 50 pixels.
  const auto bmp = Bmp(100, 50, 24, {}, 0);
  for (int resolution : {203, 300}) {
    {
      // Own size: the size it had on a 96-dpi screen, 313 x 156 dots at 300 dpi.
      TPage page(600, 400);
      SetResolution(resolution);
      screen_dpi = 96;
      auto img = PictureElement(bmp, 1, 2, 3, 0, 0);
      ASSERT_TRUE(img);
      img->Paint(page.dc(), 1);
      TInk ink = page.Ink();
      EXPECT_EQ(ink.left, static_cast<int>(dpm * 2));
      EXPECT_EQ(ink.top, static_cast<int>(dpm * 3));
      EXPECT_EQ(ink.Width(), round_(resolution * 100.0f / 96));
      EXPECT_EQ(ink.Height(), round_(resolution * 50.0f / 96));
      if (resolution == 300) {
        EXPECT_EQ(ink.Width(), 313);
        EXPECT_EQ(ink.Height(), 156);
      }
      // Without the screen's resolution: one dot per pixel.
      page.Clear();
      screen_dpi = 0;
      img->Paint(page.dc(), 1);
      EXPECT_EQ(page.Ink().Width(), 100);
      EXPECT_EQ(page.Ink().Height(), 50);
    }
    {
      // Stretched to its box.
      TPage page(600, 400);
      SetResolution(resolution);
      auto img = PictureElement(bmp, 0, 2, 3, 32, 13);
      ASSERT_TRUE(img);
      img->Paint(page.dc(), 1);
      TInk ink = page.Ink();
      EXPECT_EQ(ink.Width(), round_(dpm * 30));
      EXPECT_EQ(ink.Height(), round_(dpm * 10));
    }
  }
}

TEST_F(Shapes, PictureDepthsAndTables) {
  // An 8-bit picture without a colours-used count: 256 table entries, its
  // rows 40 + 1024 bytes into the block; entry 7 red.
  std::vector<std::uint32_t> table(256, 0xFFFFFF);
  table[7] = 0xFF0000;
  auto img = PictureElement(Bmp(8, 8, 8, table, 7, true), 0, 1, 1, 5, 5);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->bits_offset, 40u + 1024u);
  TPage page(200, 200);
  img->Paint(page.dc(), 1);
  EXPECT_EQ(page.Ink(0, 0, 200, 200, IsRed).Width(), round_(dpm * 4));

  // A 32-bit picture makes the record unreadable; so does a cut one.
  auto raw = [](const std::vector<std::uint8_t>& bmp, std::size_t cut) {
    std::vector<std::uint8_t> rec = {1, 0, 1, 0, 5, 0, 5, 0, 0};
    rec.insert(rec.end(), bmp.begin(), bmp.end());
    rec.resize(rec.size() + 11, 0);
    rec.resize(rec.size() - cut);
    std::FILE* f = std::tmpfile();
    std::fwrite(rec.data(), 1, rec.size(), f);
    std::rewind(f);
    Image e;
    const bool ok = e.Load(f);
    std::fclose(f);
    EXPECT_TRUE(ok || !e.dib);  // nothing kept of a refused picture
    return ok;
  };
  EXPECT_TRUE(raw(Bmp(4, 4, 24, {}, 0), 0));
  EXPECT_FALSE(raw(Bmp(4, 4, 32, {}, 0, true), 0));
  EXPECT_FALSE(raw(Bmp(4, 4, 24, {}, 0), 15));
  EXPECT_FALSE(raw(Bmp(4, 4, 24, {}, 0), 5));
}

// Handed a compressed picture no label may hold, past the label reader,
// the drawing refuses it unread: nothing is drawn, in little time and
// memory. One of as many pixels as a label may hold still draws.
TEST_F(Shapes, CompressedPictureNoLabelMayHoldDrawsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::int32_t width, height;
    int black_rows;
  } cases[] = {
      {"8 x 201,326,591", 8, 201326591, 0},
      {"11,500 x 11,500", 11500, 11500, 1},
      {"4,096 x 4,097", 4096, 4097, 4097},
  };
  SetResolution(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPage page(400, 400);
    auto img = PictureElement(RleBmp(c.width, c.height, c.black_rows), 0, 2, 2, 22, 22);
    ASSERT_TRUE(img);
    ASSERT_TRUE(img->dib);
    EXPECT_EXIT(cost::ExitWithCost(
                    [&] {
                      img->Paint(page.dc(), 1);
                      const TInk ink = page.Ink();
                      return ink.Empty() ? std::string() : " drew " + std::to_string(ink.count) + " dots;";
                    },
                    1.0, 64),
                ::testing::ExitedWithCode(0), "");
  }
  TPage page(400, 400);
  auto img = PictureElement(RleBmp(4096, 4096, 4096), 0, 2, 2, 22, 22);
  ASSERT_TRUE(img);
  img->Paint(page.dc(), 1);
  const TInk ink = page.Ink();
  EXPECT_EQ(ink.left, static_cast<int>(2 * dpm));
  EXPECT_EQ(ink.Width(), round_(20 * dpm));
  EXPECT_EQ(ink.count, ink.Width() * ink.Height());
}

TEST_F(Shapes, LayersDrawInTheirOwnPassOnly) {
  TPage page(300, 300);
  Line l;
  l.x1 = 1, l.y1 = 1, l.x2 = 10, l.y2 = 10;
  for (std::uint8_t layer : {0, 2, 3}) {
    l.layer = layer;
    l.Paint(page.dc(), 1);
  }
  EXPECT_TRUE(page.Ink().Empty());
  l.layer = 0;
  l.Paint(page.dc(), 0);
  EXPECT_FALSE(page.Ink().Empty());
}

TEST_F(Shapes, RecordsReadIntoTheElements) {
  file_ver = 61;
  labelfile::LineRecord lr;
  lr.x1 = 1, lr.y1 = 2, lr.x2 = 3, lr.y2 = -4;
  lr.style = 2, lr.width = 7, lr.layer = 0xFD, lr.ink = {1, 2, 3};
  auto l = Loaded<Line>(lr);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->y2, -4);
  EXPECT_EQ(l->pen_style, 2);
  EXPECT_EQ(l->pen_width, 7);
  EXPECT_EQ(l->layer, 1);
  EXPECT_EQ(l->foreColor, (TRgb{1, 2, 3}));

  labelfile::ShapeRecord sr;
  sr.x1 = 1, sr.y1 = 2, sr.x2 = 30, sr.y2 = 40, sr.radius_x = 5, sr.radius_y = 6;
  sr.style = 1, sr.width = 3, sr.shape_kind = 2, sr.fill = 1, sr.layer = 2, sr.ink = {9, 9, 9}, sr.paper = {7, 7, 7};
  auto s = Loaded<Shape>(sr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->corner_x, 5);
  EXPECT_EQ(s->corner_y, 6);
  EXPECT_EQ(s->shape_type, 2);
  EXPECT_EQ(s->filled, 1);
  EXPECT_EQ(s->layer, 2);
  EXPECT_EQ(s->backColor, (TRgb{7, 7, 7}));

  labelfile::BarcodeRecord br;
  br.x1 = 10, br.y1 = 20, br.height = 30, br.orientation = 3, br.module = 15, br.ratio = 4, br.size = 7;
  br.ean_text = 1, br.code_text = 1, br.layer = 4, br.id_lo = 206 % 256, br.id_hi = 0;
  br.ink = {0, 0, 1}, br.paper = {2, 2, 2};
  auto b = Loaded<Barcode>(br);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->field_id, 206);
  EXPECT_EQ(b->rotation, 3);
  EXPECT_EQ(b->module_mils, 15);
  EXPECT_EQ(b->ratio, 4);
  EXPECT_EQ(b->size, 7);
  EXPECT_EQ(b->description, 1);
  EXPECT_EQ(b->description_39, 1);
  EXPECT_EQ(b->layer, 0);
  EXPECT_TRUE(b->Usable());
  br.id_hi = 2;  // 512 + 206: beyond the variable table
  b = Loaded<Barcode>(br);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->Usable());

  // Defaults of the constructors.
  Barcode fresh;
  EXPECT_EQ(fresh.height, 26);
  EXPECT_EQ(fresh.size, 2);
  EXPECT_EQ(fresh.description_39, 2);
  EXPECT_EQ(fresh.module_mils, 20);
  EXPECT_EQ(fresh.quiet_left[8], 246);
  Shape shape;
  EXPECT_EQ(shape.corner_x, 20);
  Image image;
  EXPECT_EQ(image.no_picture, 1);
  EXPECT_EQ(image.kind, 6);
}

}  // namespace
}  // namespace driver
