// Fixed texts and fields on the editor canvas: font sizes, turned frames,
// centre-line hits, the widening of zoomed text, the sample value a field
// shows, its box with word breaks, and the picture field's placeholder.
#include <algorithm>
#include <string>

#include "draw_fixture.h"

namespace {

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kSilver = RGB(192, 192, 192);
constexpr TColor kBlue = RGB(0, 0, 255);

TextStatic MakeText(const char* s, int x, int y, int rotation, TCanvas* c) {
  TextStatic t;
  t.SetText(s);
  t.x1 = static_cast<std::int16_t>(x);
  t.y1 = static_cast<std::int16_t>(y);
  t.rotation = static_cast<std::uint16_t>(rotation);
  t.Startup(c);
  return t;
}

// Catalogue index 5 holds field id 4, "Cena detaliczna".
constexpr int kPriceIndex = 5;
constexpr int kPriceField = 4;

Mok MakeField(int field_id, unsigned char max_length, TCanvas* c) {
  Mok m;
  m.field_id = field_id;
  m.max_length = max_length;
  m.x1 = 10;
  m.y1 = 10;
  m.Startup(c);
  return m;
}

struct InkBox {
  TRect r{1 << 20, 1 << 20, -1, -1};
  bool Empty() const { return r.Right < 0; }
};

}  // namespace

class TextDrawTest : public DrawTest {
 protected:
  // The smallest rectangle (right and bottom inclusive) of pixels not of
  // the background colour.
  InkBox Ink(TColor background) {
    InkBox b;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if (Px(x, y) != background) {
          b.r.Left = std::min(b.r.Left, x);
          b.r.Top = std::min(b.r.Top, y);
          b.r.Right = std::max(b.r.Right, x);
          b.r.Bottom = std::max(b.r.Bottom, y);
        }
    return b;
  }
  // Pixels of colour c on one row, from l to r (excluded).
  int RowCount(int y, int l, int r, TColor c) { return Count(l, y, r, y + 1, c); }
};

TEST_F(TextDrawTest, CatalogueStandsInItsOwnOrder) {
  EXPECT_EQ(view.mok_info[3].field_id, 36);
  EXPECT_EQ(view.mok_info[4].field_id, 37);
  EXPECT_EQ(view.mok_info[kPriceIndex].field_id, kPriceField);
  EXPECT_EQ(view.mok_info[338].field_id, 339);
  EXPECT_EQ(view.mok_info[kPriceIndex].caption, " Cena detaliczna");
  EXPECT_EQ(view.moks[kPriceIndex], "99,99");
  EXPECT_EQ(view.mok_info[kPriceIndex].max_length, 10);
  EXPECT_EQ(view.mok_info[kPriceIndex].value_kind, 1);
  EXPECT_EQ(view.mok_info[1].caption, A(" Nazwa skr. towaru"));
  EXPECT_EQ(view.moks[1], A("Nazwa skrócona towaru"));
  EXPECT_EQ(view.mok_info[45].max_length, 255);
  std::vector<int> ids;
  for (const _mok_info& e : view.mok_info) ids.push_back(e.field_id);
  std::sort(ids.begin(), ids.end());
  for (int i = 0; i < kFieldCount; ++i) ASSERT_EQ(ids[static_cast<std::size_t>(i)], i + 1);
  EXPECT_EQ(view.FindField(4), 5);
  EXPECT_EQ(view.FindField(0), -1);
  EXPECT_EQ(view.SampleOf(400), "");
  EXPECT_EQ(view.MaxLengthOf(400), 0);
}

TEST_F(TextDrawTest, FontPixelSizes) {
  struct Case {
    int points, ppi, pixels;
  } const cases[] = {{4, 96, 6}, {8, 96, 11}, {10, 96, 14}, {12, 96, 17}, {36, 96, 51},
                     {72, 96, 102}, {12, 120, 21}, {999, 96, 1409}};
  for (const Case& c : cases) {
    EditorView v(c.ppi);
    SetCurrentView(&v);
    TextStatic t;
    t.height = c.points;
    t.width = c.points;
    t.Startup(C());
    EXPECT_EQ(t.height_px, c.pixels) << c.points << " pt at " << c.ppi;
    EXPECT_EQ(t.width_px, c.pixels);
  }
}

TEST_F(TextDrawTest, TurnedFramesAtEveryZoom) {
  const TextStatic base = MakeText("Label text", 40, 40, 0, C());
  const int cx = base.extent_cx, cy = base.extent_cy;
  ASSERT_GT(cx, 40);
  ASSERT_GT(cy, 10);
  struct Case {
    int rotation;
    TRect frame;  // at zoom 1, anchor pixel (160, 160)
  } const cases[] = {
      {0, TRect(160, 160, 160 + cx, 160 + cy)},
      {90, TRect(160, 160 - cx, 160 + cy, 160)},
      {180, TRect(160 - cx, 160 - cy, 160, 160)},
      {270, TRect(160 - cy, 160, 160, 160 + cx)},
      {450, TRect(160, 160 - cx, 160 + cy, 160)},  // 360 or more turns as its remainder
  };
  for (const Case& c : cases) {
    Zoom(1);
    TextStatic t = MakeText("Label text", 40, 40, c.rotation, C());
    EXPECT_EQ(t.frame, c.frame) << c.rotation;
    EXPECT_EQ(t.x2, t.frame.Right / 4);
    EXPECT_EQ(t.y2, t.frame.Bottom / 4);
    // Other zooms scale the zoom-1 measurement, without measuring again.
    Zoom(2);
    TRect f;
    t.GetFrame(&f);
    EXPECT_EQ(f.Width(), 2 * c.frame.Width()) << c.rotation;
    EXPECT_EQ(f.Height(), 2 * c.frame.Height());
    Zoom(0.25f);
    t.GetFrame(&f);
    EXPECT_EQ(f.Width(), c.frame.Width() / 4) << c.rotation;
    EXPECT_TRUE(f.Left <= 40 && 40 <= f.Right && f.Top <= 40 && 40 <= f.Bottom) << c.rotation;
  }
}

TEST_F(TextDrawTest, DrawnTextStaysInsideItsFrameAtEveryRotationAndZoom) {
  for (float mag : {0.5f, 1.0f, 2.0f}) {
    for (int rotation = 0; rotation < 360; rotation += 45) {
      SCOPED_TRACE(std::to_string(mag) + " x, " + std::to_string(rotation) + " degrees");
      Zoom(1);
      TextStatic t = MakeText("Hagx WW", 0, 0, rotation, C());
      t.x1 = t.y1 = static_cast<std::int16_t>(120 / (4 * mag));  // anchor at pixel 120
      Mok m = MakeField(kPriceField, 8, C());
      m.rotation = static_cast<std::uint16_t>(rotation);
      m.Startup(C());
      m.x1 = m.y1 = t.x1;
      Zoom(mag);
      for (Bazowy* e : {static_cast<Bazowy*>(&t), static_cast<Bazowy*>(&m)}) {
        e->GetFrame(nullptr);
        Clear(clWhite);
        e->Paint(C(), 0, 0, 3, 1);
        const InkBox ink = Ink(clWhite);
        ASSERT_FALSE(ink.Empty());
        const TRect& f = e->frame;
        const int slack = 2 + static_cast<int>(2 * mag);
        EXPECT_GE(ink.r.Left, f.Left - slack);
        EXPECT_GE(ink.r.Top, f.Top - slack);
        EXPECT_LE(ink.r.Right, f.Right + slack);
        EXPECT_LE(ink.r.Bottom, f.Bottom + slack);
        // ... and fills most of it along the longer side.
        EXPECT_GT(std::max(ink.r.Width(), ink.r.Height()), std::max(f.Width(), f.Height()) / 2);
      }
    }
  }
}

TEST_F(TextDrawTest, CentreLineHitTest) {
  // 12 pt at 96 ppi: radius trunc(16 x 0.6) = 9 pixels at zoom 1.
  TextStatic t = MakeText("Label text", 40, 40, 0, C());
  const int yf = 160 + t.line_offset;  // 0.6 x 17 = 10
  EXPECT_EQ(t.line_offset, 10);
  EXPECT_EQ(t.IsClicked(170, yf + 8, 1), 1);
  EXPECT_EQ(t.IsClicked(170, yf - 8, 1), 1);
  EXPECT_EQ(t.IsClicked(170, std::min(yf + 9, static_cast<int>(t.frame.Bottom)), 1), 0);
  EXPECT_EQ(t.IsClicked(170, yf - 9, 1), 0);
  EXPECT_EQ(t.IsClicked(159, yf, 1), 0);  // outside the frame
  EXPECT_EQ(t.IsClicked(t.frame.Right, yf, 1), 1);  // its edge belongs to it
  EXPECT_EQ(t.IsClicked(170, yf, 0), 0);
  Zoom(2);
  t.GetFrame(nullptr);
  const int yf2 = 320 + 2 * t.line_offset;
  EXPECT_EQ(t.IsClicked(340, yf2 + 18, 1), 1);  // radius 19
  EXPECT_EQ(t.IsClicked(340, yf2 - 19, 1), 0);

  Zoom(1);
  TextStatic up = MakeText("Label text", 40, 40, 90, C());
  const int xf = 160 + up.line_offset;
  EXPECT_EQ(up.IsClicked(xf + 8, 130, 1), 1);
  EXPECT_EQ(up.IsClicked(xf - 9, 130, 1), 0);

  TextStatic slant = MakeText("Label text long enough", 40, 40, 45, C());
  const TRect& f = slant.frame;
  EXPECT_EQ(slant.IsClicked(f.Left + 2, f.Top + 2, 1), 0);          // a corner far from the line
  EXPECT_EQ(slant.IsClicked(f.Right - 2, f.Bottom - 2, 1), 0);
  const int mx = (f.Left + f.Right) / 2, my = (f.Top + f.Bottom) / 2;
  EXPECT_EQ(slant.IsClicked(mx, my, 1), 1);                           // the middle, on the line
}

TEST_F(TextDrawTest, BackgroundBoxAndErasing) {
  Clear(kSilver);
  TextStatic t = MakeText("Box", 10, 10, 0, C());
  t.colors = 1;
  t.ink_color = {0, 0, 0};
  t.paper_color = {255, 0, 0};
  t.Paint(C(), 0, 0, 3, 1);
  // The cells are filled with the paper colour, exactly the measured box.
  EXPECT_EQ(Count(40, 40, 40 + t.extent_cx, 40 + t.extent_cy, kSilver), 0);
  EXPECT_EQ(Px(40 + t.extent_cx, 40 + t.extent_cy / 2), kSilver);
  EXPECT_EQ(Px(40 + t.extent_cx - 1, 40 + t.extent_cy - 1), kRed);
  t.Paint(C(), 0, 0, 1, 1);
  EXPECT_EQ(Count(40, 40, 40 + t.extent_cx, 40 + t.extent_cy, clWhite), t.extent_cx * t.extent_cy);
  // Without a background only the glyphs turn white.
  Clear(kSilver);
  t.colors = 0;
  t.Paint(C(), 0, 0, 1, 1);
  const int white = Count(40, 40, 40 + t.extent_cx, 40 + t.extent_cy, clWhite);
  EXPECT_GT(white, 0);
  EXPECT_LT(white, t.extent_cx * t.extent_cy / 2);
  // Empty text: nothing drawn in any mode.
  Clear(kSilver);
  t.SetText("");
  t.Startup(C());
  for (unsigned char mode = 1; mode <= 3; ++mode) t.Paint(C(), 0, 0, mode, 1);
  EXPECT_TRUE(Ink(kSilver).Empty());
}

TEST_F(TextDrawTest, ZoomedTextIsWidenedToItsScaledWidth) {
  TextStatic t = MakeText("iiiiiiiiiiiiiiiiiiii", 10, 10, 0, C());
  t.colors = 1;
  t.paper_color = {255, 0, 0};
  t.ink_color = {255, 0, 0};
  for (float mag : {0.25f, 0.5f}) {
    Zoom(mag);
    Clear(kSilver);
    t.Paint(C(), 0, 0, 3, 1);
    const int drawn = RowCount(view.dpm * 10 + 1, 0, bmp.Width(), kRed);
    EXPECT_GE(drawn, static_cast<int>(mag * t.extent_cx)) << mag;
    EXPECT_LE(drawn, static_cast<int>(mag * t.extent_cx) + 20) << mag;  // one pixel per character at most
  }
}

TEST_F(TextDrawTest, FieldShowsItsSampleCutAndPadded) {
  view.moks[kPriceIndex] = "12,99";
  Mok m = MakeField(kPriceField, 8, C());
  EXPECT_STREQ(m.display.data(), "12,99___");
  EXPECT_STREQ(m.int_part.data(), "");
  TextStatic same = MakeText("12,99___", 10, 10, 0, C());
  EXPECT_EQ(m.extent_cx, same.extent_cx);
  EXPECT_EQ(m.frame, same.frame);
  view.moks[kPriceIndex] = "1234567890";
  m.Startup(C());
  EXPECT_STREQ(m.display.data(), "12345678");
  view.moks[kPriceIndex] = "1234";
  m.cents_index = 1;
  m.Startup(C());
  EXPECT_STREQ(m.int_part.data(), "1234");
  EXPECT_STREQ(m.frac_part.data(), "");
  EXPECT_EQ(m.frac_width, 0);
  view.moks[kPriceIndex] = "3.5";
  m.Startup(C());
  EXPECT_STREQ(m.int_part.data(), "3");
  EXPECT_STREQ(m.frac_part.data(), "5");
}

TEST_F(TextDrawTest, CentsAreDrawnSmallAndRaisedAfterTheWholePart) {
  view.moks[kPriceIndex] = "12,99";
  Mok m = MakeField(kPriceField, 8, C());
  m.cents_index = 1;
  m.colors = 1;
  m.paper_color = {255, 0, 0};
  m.ink_color = {0, 0, 255};
  m.Startup(C());
  ASSERT_GT(m.frac_width, 0);
  const int X = 40, Y = 40, int_end = X + m.int_width;
  const int low = Y + m.extent_cy - 2;  // below the small cells
  auto cell = [&](int x, int y) { TColor c = Px(x, y); return c != kSilver; };
  Clear(kSilver);
  m.Paint(C(), 0, 0, 3, 1);
  EXPECT_TRUE(cell(X, low));
  EXPECT_TRUE(cell(int_end - 1, low));
  EXPECT_FALSE(cell(int_end + 1, low));           // the fraction's cell is shorter ...
  EXPECT_TRUE(cell(int_end + 1, Y + 1));          // ... and starts at the top
  EXPECT_TRUE(cell(int_end + m.frac_width - 1, Y + 1));
  EXPECT_FALSE(cell(int_end + m.frac_width + 1, Y + 1));
  // Right-aligned: the fraction ends where the display text's run ends.
  m.align_right = 1;
  Clear(kSilver);
  m.Paint(C(), 0, 0, 3, 1);
  const int end = X + m.run_cos;
  EXPECT_TRUE(cell(end - 1, Y + 1));
  EXPECT_FALSE(cell(end, Y + 1));
  EXPECT_FALSE(cell(end - 1, low));
  EXPECT_TRUE(cell(end - m.frac_width - 1, low));  // the whole part ends just before it
  EXPECT_FALSE(cell(X + 1, Y + 1));                // nothing at the anchor
}

TEST_F(TextDrawTest, RightAlignedFieldAtNinetyDegreesEndsAboveTheAnchor) {
  view.moks[kPriceIndex] = "12,99";
  Mok m = MakeField(kPriceField, 8, C());
  m.rotation = 90;
  m.align_right = 1;
  m.colors = 1;
  m.paper_color = {255, 0, 0};
  m.x1 = 30;
  m.y1 = 40;  // anchor pixel (120, 160)
  m.Startup(C());
  Clear(kSilver);
  m.Paint(C(), 0, 0, 3, 1);
  const InkBox ink = Ink(kSilver);
  ASSERT_FALSE(ink.Empty());
  // The sample ends at the upper end of the reserved run and reads upward
  // to there; the padding is not drawn, so it stops short of the anchor.
  EXPECT_NEAR(ink.r.Top, 160 - m.run_cos, 1);
  EXPECT_LT(ink.r.Bottom, 160 - 20);
  EXPECT_GE(ink.r.Left, 120);
}

TEST_F(TextDrawTest, BoxFieldWrapsBreaksWordsAndMarksItsEdges) {
  view.moks[0] = "WWWWWWWWWWWWWWWW";  // field id 1, one long word
  Mok m = MakeField(1, 16, C());
  m.rows = 3;
  m.box_width = 15;  // 60 pixels, narrower than the word
  m.ink_color = {255, 0, 0};
  m.Startup(C());
  EXPECT_EQ(m.box_height, m.extent_cy * 3 / 4 + 1);
  EXPECT_EQ(m.frame, TRect(40, 40, 100, 40 + 4 * m.box_height));
  const int line = m.extent_cy;
  Clear(clWhite);
  m.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Count(44, 40 + line, 96, 40 + 2 * line, kRed), 0);  // unbroken: one line
  m.word_break = 4;
  Clear(clWhite);
  m.Paint(C(), 0, 0, 3, 1);
  EXPECT_GT(Count(44, 40 + line, 96, 40 + 2 * line, kRed), 20);  // broken inside the word
  // Dotted left and right edges, no top or bottom edge.
  const int bottom = 40 + 4 * m.box_height;
  const int left_dots = Count(40, 40, 41, bottom, kRed);
  EXPECT_GT(left_dots, (bottom - 40) / 3);
  EXPECT_LT(left_dots, bottom - 40);
  EXPECT_GT(Count(100, 40, 101, bottom, kRed), (bottom - 40) / 3);
  EXPECT_EQ(Count(40, bottom, 101, bottom + 1, kRed), 0);
  // A short sample under a long maximum length: the break loop keeps to the text.
  view.moks[0] = "WW WW";
  m.max_length = 120;
  m.Startup(C());
  Clear(clWhite);
  m.Paint(C(), 0, 0, 3, 1);
  EXPECT_GT(Count(40, 40, 101, bottom, kRed), 0);
  // Grips: the right corners widen the box, also just outside it.
  EXPECT_EQ(m.IsClicked(104, bottom + 4, 1), 6);
  EXPECT_EQ(m.IsClicked(96, 36, 1), 6);
  EXPECT_EQ(m.IsClicked(42, 42, 1), 1);
  EXPECT_EQ(m.IsClicked(38, 42, 1), 0);
  EXPECT_EQ(m.IsClicked(70, 70, 1), 1);
  // The box height is in millimetres at zoom 1, whatever the zoom.
  Zoom(2);
  const auto at_one = m.box_height;
  m.Startup(C());
  EXPECT_EQ(m.box_height, at_one);
}

TEST_F(TextDrawTest, CentredBoxOnlyWhenUpright) {
  view.moks[0] = "AB";
  Mok m = MakeField(1, 2, C());
  m.rows = 2;
  m.box_width = 40;  // 160 pixels
  m.center = 1;
  m.ink_color = {255, 0, 0};
  m.Startup(C());
  Clear(clWhite);
  m.Paint(C(), 0, 0, 3, 1);
  // Ink of the text alone, edges left out.
  int l = 1 << 20, r = -1;
  for (int y = 40; y < 40 + m.extent_cy; ++y)
    for (int x = 42; x < 198; ++x)
      if (Px(x, y) != clWhite) { l = std::min(l, x); r = std::max(r, x); }
  EXPECT_NEAR((l + r) / 2, 120, 3);
  m.rotation = 45;
  m.Startup(C());
  Clear(clWhite);
  m.Paint(C(), 0, 0, 3, 1);
  l = 1 << 20;
  for (int y = 0; y < 40 + m.extent_cy * 2; ++y)
    for (int x = 42; x < 198; ++x)
      if (Px(x, y) != clWhite) l = std::min(l, x);
  EXPECT_LT(l, 60);  // turned text is aligned left
}

TEST_F(TextDrawTest, EmptySampleDrawsNothingButIsStillHit) {
  view.moks[kPriceIndex] = "";
  Mok m = MakeField(kPriceField, 6, C());
  EXPECT_STREQ(m.display.data(), "______");
  Clear(kSilver);
  for (unsigned char mode = 1; mode <= 3; ++mode) m.Paint(C(), 0, 0, mode, 1);
  m.rows = 3;
  m.GetFrame(nullptr);
  for (unsigned char mode = 1; mode <= 3; ++mode) m.Paint(C(), 0, 0, mode, 1);
  EXPECT_TRUE(Ink(kSilver).Empty());
  EXPECT_EQ(m.IsClicked(50, 45, 1), 1);
  m.rows = 1;
  m.GetFrame(nullptr);
  EXPECT_GT(m.frame.Width(), 10);
  EXPECT_EQ(m.IsClicked(m.frame.Left + 5, 40 + m.line_offset, 1), 1);
  Mok unknown = MakeField(0, 6, C());  // a field id no entry holds
  EXPECT_STREQ(unknown.display.data(), "______");
}

TEST_F(TextDrawTest, PictureFieldPlaceholder) {
  Mok m;
  m.kind = labelfile::kFieldPicture;
  m.field_id = 156;
  m.x1 = 10; m.y1 = 10; m.width = 20; m.height = 10;
  m.rows = 3;
  m.GetFrame(nullptr);
  EXPECT_EQ(m.frame, TRect(40, 40, 120, 80));
  EXPECT_EQ(m.IsClicked(80, 60, 1), 1);
  EXPECT_EQ(m.IsClicked(120, 80, 1), 1);  // never the box grip
  EXPECT_EQ(m.IsClicked(123, 80, 1), 0);
  Clear(kSilver);
  m.Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(40, 40), kBlue);
  EXPECT_EQ(Px(119, 79), kBlue);
  EXPECT_EQ(Px(120, 80), kSilver);
  EXPECT_GT(Count(41, 41, 119, 79, kSilver), 78 * 38 / 2);
  EXPECT_GT(Count(41, 41, 119, 79, kBlue), 78 * 38 / 8);
  // Scrolled partly out at the left: drawn from a negative left edge.
  Clear(kSilver);
  m.Paint(C(), 15, 0, 3, 1);
  EXPECT_EQ(Px(0, 40), kBlue);
  EXPECT_EQ(Px(59, 79), kBlue);
  EXPECT_EQ(Px(60, 60), kSilver);
  m.Paint(C(), 15, 0, 1, 1);
  EXPECT_EQ(Count(0, 40, 60, 80, clWhite), 60 * 40);
}
