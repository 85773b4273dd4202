// The wallpaper: recolouring, tiles, anchoring at the form, the cache of
// blended bitmaps, registration and streaming.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "lib/controls/wallpaper.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/std_controls.h"
#include "surface.h"

namespace {

// Every pixel of the picture has a colour of its own.
TColor PicAt(int x, int y) { return RGB(x * 2, y * 4, 100); }
// These sizes keep the colours of PicAt distinct: the largest parts are 99 * 2 = 198 and 49 * 4 =
// 196. Beyond 128 columns or 64 rows a part would no longer fit in a byte and colours would
// repeat.
constexpr int kPicW = 100, kPicH = 50;

// Writes the pixels straight into the scan lines, three bytes each in the order blue, green, red.
// The bitmap is local, so the wallpaper depends on SetGraphic taking a copy of it.
void FillPicture(TMWallpaper& wp) {
  TBitmap b(kPicW, kPicH);
  b.SetPixelFormat(pf24bit);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      std::uint8_t* px = b.ScanLine(y) + 3 * x;
      px[0] = GetBValue(PicAt(x, y));
      px[1] = GetGValue(PicAt(x, y));
      px[2] = GetRValue(PicAt(x, y));
    }
  wp.Picture()->SetGraphic(&b);
}

// A control that counts its invalidations.
class Counted : public TCustomControl {
 public:
  explicit Counted(TComponent* owner) : TCustomControl(owner) {}
  // Counts first and then passes the call on, so the control still behaves as usual.
  void Invalidate() override {
    ++invalidated;
    TCustomControl::Invalidate();
  }
  int invalidated = 0;
  // Only counts and does not unregister the control; the destructor test depends on that.
  void Detach(TMWallpaper*) { ++detached; }
  int detached = 0;
};

// Holds a form, one counting control on it and a wallpaper with the test picture. Members are
// destroyed in reverse order, so the wallpaper goes before the form and its controls, and a detach
// handler called at that moment still finds its control alive.
class Wallpaper : public ::testing::Test {
 protected:
  Wallpaper() : form(new TForm(nullptr)), wp(nullptr) {
    form->SetBounds(100, 100, 400, 300);
    ctl = new Counted(form.get());
    ctl->SetParent(form.get());
    ctl->SetBounds(10, 20, 200, 100);
    FillPicture(wp);
  }
  // r is the area to paint on the canvas, and origin is the point of the control that falls on its
  // top left corner. With r starting at (20, 10) and origin (5, 5), canvas pixel (20, 10) shows
  // picture pixel (5, 5).
  void Paint(Surface& s, TRect r, TPoint origin, TColor back = RGB(0, 0, 0), TControl* on = nullptr) {
    wp.PaintControlBackground(on ? on : ctl, s.c(), r, origin, back);
  }
  std::unique_ptr<TForm> form;
  Counted* ctl;
  TMWallpaper wp;
};

TEST_F(Wallpaper, ModifyOneColorCases) {
  struct Case {
    int intensity, treshold, b, s, want;
  };
  // With treshold 0 the result is b + (s - b) * intensity / 100, clamped to a byte: 100 + (200 -
  // 100) * 50 / 100 = 150. A treshold mirrors a source value lying too near the end of its side of
  // the background to 2 * b - s.
  const Case cases[] = {
      {100, 50, 40, 10, 70},     // 10 < 40 * 50 / 100: mirrored to 80 - 10
      {100, 50, 40, 30, 30},     // not below 20: kept
      {100, 0, 40, 10, 10},      // the picture as it is
      {0, 0, 40, 200, 40},       // the background
      {50, 0, 100, 200, 150},    // halfway
      {-100, 0, 100, 150, 50},   // contrast inverted around the background
      {-100, 0, 200, 0, 255},    // clamped
      {100, 50, 200, 240, 160},  // 255 - 240 < 55 * 50 / 100: mirrored to 400 - 240
      {100, 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    wp.SetIntensity(c.intensity);
    wp.SetTreshold(c.treshold);
    EXPECT_EQ(wp.ModifyOneColor(c.b, c.s), c.want) << c.intensity << " " << c.treshold << " " << c.b << " " << c.s;
  }
  wp.SetIntensity(50);
  wp.SetTreshold(0);
  // Each channel is blended by itself: red goes from 0 halfway to 200, green stays at 100, blue
  // goes from 200 halfway to 0.
  EXPECT_EQ(wp.ModifyColor(RGB(0, 100, 200), RGB(200, 100, 0)), RGB(100, 100, 100));
  // Values out of range are clamped by the setters, not refused: 150 becomes 100, -5 becomes 0,
  // and a buffer size of 0 becomes 1.
  wp.SetIntensity(150);
  EXPECT_EQ(wp.Intensity(), 100);
  wp.SetTreshold(-5);
  EXPECT_EQ(wp.Treshold(), 0);
  wp.SetBmpBufferSize(0);
  EXPECT_EQ(wp.GetBmpBufferSize(), 1);
}

TEST_F(Wallpaper, MixAtFullIntensityIsTheCopyAndAtZeroTheBackground) {
  const TColor back = RGB(30, 60, 90);
  Surface copy(100, 50), mix(100, 50);
  // Painted before the method is changed, so this is the plain copy that the mix is compared with.
  Paint(copy, Rect(0, 0, 100, 50), TPoint(0, 0), back);
  wp.SetMethod(wpMix);
  Paint(mix, Rect(0, 0, 100, 50), TPoint(0, 0), back);
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 100; x += 9) {
      EXPECT_EQ(copy.At(x, y), PicAt(x, y));
      EXPECT_EQ(mix.At(x, y), PicAt(x, y));
    }
  // At intensity 0 nothing of the picture is left, so all 5000 pixels must have the background
  // colour.
  wp.SetIntensity(0);
  Surface none(100, 50);
  Paint(none, Rect(0, 0, 100, 50), TPoint(0, 0), back);
  EXPECT_EQ(none.Count(back), 100 * 50);
}

TEST_F(Wallpaper, TilesAndTheSinglePicture) {
  wp.SetTile(true);
  Surface s(40, 10);
  // Starting at picture column 90, ten columns remain before the edge, and canvas column 10 begins
  // again at picture column 0.
  Paint(s, Rect(0, 0, 40, 10), TPoint(90, 0));
  for (int x = 0; x < 40; ++x) EXPECT_EQ(s.At(x, 3), PicAt(x < 10 ? 90 + x : x - 10, 3)) << x;
  // Rows wrap the same way.
  Surface t(10, 20);
  Paint(t, Rect(0, 0, 10, 20), TPoint(0, 40));
  for (int y = 0; y < 20; ++y) EXPECT_EQ(t.At(2, y), PicAt(2, (40 + y) % kPicH)) << y;

  wp.SetTile(false);
  const TColor back = RGB(1, 2, 3);
  Surface right(40, 10);
  // Column 120 lies beyond the 100 columns of the picture, so without tiles only the background is
  // left.
  Paint(right, Rect(0, 0, 40, 10), TPoint(120, 0), back);
  EXPECT_EQ(right.Count(back), 40 * 10);
  Surface edge(40, 10);
  Paint(edge, Rect(0, 0, 40, 10), TPoint(90, 0), back);
  EXPECT_EQ(edge.At(9, 0), PicAt(99, 0));
  EXPECT_EQ(edge.At(10, 0), back);
  // Partly left of the picture: the overlap is the picture, the rest filled.
  Surface left(40, 10);
  Paint(left, Rect(0, 0, 40, 10), TPoint(-10, 0), back, nullptr);
  EXPECT_EQ(left.At(9, 0), back);
  EXPECT_EQ(left.At(10, 0), PicAt(0, 0));
  // Only the rectangle is painted, at its place on the canvas.
  Surface part(60, 30);
  Paint(part, Rect(20, 10, 30, 15), TPoint(5, 5), back);
  EXPECT_EQ(part.Ink(), Rect(20, 10, 30, 15));
  EXPECT_EQ(part.At(20, 10), PicAt(5, 5));
}

TEST_F(Wallpaper, FormPositionJoinsNeighbours) {
  wp.SetFormPosition(true);
  wp.SetTile(true);
  // Panel a covers form columns 10 to 59 and b begins at 60, so the picture has to run on across
  // their common edge.
  auto* a = new TPanel(form.get());
  a->SetParent(form.get());
  a->SetBounds(10, 10, 50, 30);
  a->SetBevelOuter(bvNone);
  auto* b = new TPanel(form.get());
  b->SetParent(form.get());
  b->SetBounds(60, 10, 50, 30);
  b->SetBevelOuter(bvNone);
  // Partly left of and above the form's client origin: tile -1 there.
  auto* c = new TPanel(form.get());
  c->SetParent(form.get());
  c->SetBounds(-30, -20, 50, 30);
  c->SetBevelOuter(bvNone);
  // dx and dy are the panel's place on the form, which is where its part of the picture must
  // start.
  for (auto [panel, dx, dy] : {std::tuple{a, 10, 10}, std::tuple{b, 60, 10}, std::tuple{c, -30, -20}}) {
    Surface s(50, 30);
    Paint(s, Rect(0, 0, 50, 30), TPoint(0, 0), RGB(0, 0, 0), panel);
    for (int y = 0; y < 30; y += 3)
      for (int x = 0; x < 50; x += 4) {
        // The remainder of a negative number is negative in C++, so the size is added and the
        // remainder taken again. For panel c, -30 becomes 70 and -20 becomes 30.
        const int px = ((dx + x) % kPicW + kPicW) % kPicW, py = ((dy + y) % kPicH + kPicH) % kPicH;
        ASSERT_EQ(s.At(x, y), PicAt(px, py)) << panel << " " << x << "," << y;
      }
  }
  // Anchored at the control instead, each starts at the picture's corner.
  wp.SetFormPosition(false);
  Surface s(50, 30);
  Paint(s, Rect(0, 0, 50, 30), TPoint(0, 0), RGB(0, 0, 0), b);
  EXPECT_EQ(s.At(0, 0), PicAt(0, 0));
}

TEST_F(Wallpaper, CacheKeepsOneBitmapPerColour) {
  Surface s(10, 10);
  Paint(s, Rect(0, 0, 10, 10), TPoint(0, 0), RGB(1, 0, 0));
  Paint(s, Rect(0, 0, 10, 10), TPoint(0, 0), RGB(2, 0, 0));
  // The third paint finds colour 1 in the cache, so no third entry appears.
  Paint(s, Rect(0, 0, 10, 10), TPoint(0, 0), RGB(1, 0, 0));
  ASSERT_EQ(wp.CachedBmpCount(), 2);
  // The hit moved one place back.
  EXPECT_EQ(wp.CachedBmpColor(0), RGB(2, 0, 0));
  EXPECT_EQ(wp.CachedBmpColor(1), RGB(1, 0, 0));
  // The cache holds 2, 1 before the loop and is full with 3 to 10 added. Colour 11 then pushes out
  // 2, which stands in front because the hit moved 1 behind it.
  for (int i = 3; i <= 11; ++i) Paint(s, Rect(0, 0, 10, 10), TPoint(0, 0), RGB(i, 0, 0));
  ASSERT_EQ(wp.CachedBmpCount(), 10);
  EXPECT_EQ(wp.CachedBmpColor(0), RGB(1, 0, 0));  // the front one went
  EXPECT_EQ(wp.CachedBmpColor(9), RGB(11, 0, 0));
  // Shrinking drops entries from the front as well, so 8, 9, 10 and 11 remain.
  wp.SetBmpBufferSize(4);
  EXPECT_EQ(wp.CachedBmpCount(), 4);
  EXPECT_EQ(wp.CachedBmpColor(0), RGB(8, 0, 0));
  // System colours are resolved to one entry per RGB value.
  wp.SetBmpBufferSize(10);
  Paint(s, Rect(0, 0, 10, 10), TPoint(0, 0), clBtnFace);
  EXPECT_EQ(wp.CachedBmpColor(wp.CachedBmpCount() - 1), ColorToRGB(clBtnFace));
  // Any change empties it.
  wp.SetTile(true);
  EXPECT_EQ(wp.CachedBmpCount(), 0);
}

TEST_F(Wallpaper, NoneLeavesTheCanvasAndFillIgnoresThePicture) {
  wp.SetMethod(wpNone);
  Surface s(20, 20);
  Paint(s, Rect(0, 0, 20, 20), TPoint(0, 0), RGB(9, 9, 9));
  EXPECT_TRUE(s.Ink().IsEmpty());
  // The same surface is used again, which works because wpNone has left it blank. Filling covers
  // all 20 * 20 pixels and needs no blended bitmap, so the cache stays empty.
  wp.SetMethod(wpFill);
  Paint(s, Rect(0, 0, 20, 20), TPoint(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(s.Count(RGB(9, 9, 9)), 400);
  EXPECT_EQ(wp.CachedBmpCount(), 0);
  // An empty rectangle or no control: nothing.
  wp.SetMethod(wpCopy);
  // Back to plain paper, or the fill above would count as ink in the check below.
  s.Clear();
  Paint(s, Rect(5, 5, 5, 10), TPoint(0, 0));
  wp.PaintControlBackground(nullptr, s.c(), Rect(0, 0, 20, 20), TPoint(0, 0), clBlack);
  EXPECT_TRUE(s.Ink().IsEmpty());
}

TEST_F(Wallpaper, RegistrationAndDetaching) {
  auto* other = new Counted(form.get());
  const int before = ctl->invalidated;
  // Of these four calls only the first takes effect: a control already registered, a null control
  // and an empty handler are each ignored, without a further repaint.
  wp.RegisterControl(ctl, Bind(ctl, &Counted::Detach));
  wp.RegisterControl(ctl, Bind(ctl, &Counted::Detach));
  wp.RegisterControl(nullptr, Bind(ctl, &Counted::Detach));
  wp.RegisterControl(other, TMWallpaperDetachEvent());
  EXPECT_EQ(wp.RegisteredCount(), 1);
  EXPECT_EQ(ctl->invalidated, before + 1);
  // Changes repaint the registered controls only.
  const int other_before = other->invalidated;
  wp.SetIntensity(30);
  EXPECT_EQ(ctl->invalidated, before + 2);
  EXPECT_EQ(other->invalidated, other_before);
  // A stranger is invalidated all the same.
  wp.UnregisterControl(other);
  EXPECT_EQ(other->invalidated, other_before + 1);
  EXPECT_EQ(wp.RegisteredCount(), 1);

  // A handler that does not unregister cannot hang the destructor; one
  // that does is fine too.
  {
    // Created on the heap so that the destructor runs at a chosen point, while both controls are
    // still there to be counted.
    auto* w2 = new TMWallpaper(nullptr);
    Counted* good = other;
    w2->RegisterControl(ctl, Bind(ctl, &Counted::Detach));
    TMWallpaperDetachEvent unregister;
    // Unregisters from within the destructor's own call, so the list of controls changes while it
    // is being worked through.
    unregister.Code = [good](TMWallpaper* w) {
      ++good->detached;
      w->UnregisterControl(good);
    };
    w2->RegisterControl(good, unregister);
    delete w2;
    // One call each: the entry that stays registered is not called again, and the one that removes
    // itself is not skipped.
    EXPECT_EQ(ctl->detached, 1);
    EXPECT_EQ(good->detached, 1);
  }
  wp.UnregisterControl(ctl);
  EXPECT_EQ(wp.RegisteredCount(), 0);
}

TEST_F(Wallpaper, TransparentReachesTheGraphic) {
  // Needs a loaded picture, which the fixture supplies, since the flag is read back from the
  // graphic itself.
  wp.SetTransparent(true);
  EXPECT_TRUE(wp.Picture()->Graphic()->Transparent());
  wp.SetTransparent(false);
  EXPECT_FALSE(wp.Picture()->Graphic()->Transparent());
}

TEST_F(Wallpaper, PublishedPropertiesRoundTrip) {
  wp.SetName("wallpaper1");
  wp.SetMethod(wpMix);
  wp.SetIntensity(-40);
  wp.SetTreshold(25);
  wp.SetTile(true);
  wp.SetFormPosition(true);
  wp.SetBmpBufferSize(3);
  // Shared by the text and the binary round trip. The ASSERT leaves only this lambda when it
  // fails, which is enough to keep the lines below it off a null graphic.
  auto expect_same = [](TMWallpaper& c) {
    EXPECT_EQ(c.Method(), wpMix);
    EXPECT_EQ(c.Intensity(), -40);
    EXPECT_EQ(c.Treshold(), 25);
    EXPECT_TRUE(c.Tile());
    EXPECT_TRUE(c.FormPosition());
    EXPECT_FALSE(c.Transparent());
    EXPECT_EQ(c.GetBmpBufferSize(), 3);
    ASSERT_NE(c.Picture()->Graphic(), nullptr);
    EXPECT_EQ(c.Picture()->Width(), kPicW);
    TBitmap* b = c.Picture()->Bitmap();
    // One pixel stands for the picture data: column 11, row 7 must come back as RGB(22, 28, 100).
    const std::uint8_t* px = b->ScanLine(7) + 3 * 11;
    EXPECT_EQ(RGB(px[2], px[1], px[0]), PicAt(11, 7));
  };
  const AnsiString text = ComponentToText(&wp);
  EXPECT_NE(text.find("Method = wpMix"), AnsiString::npos) << text;
  EXPECT_NE(text.find("Picture.Data = {"), AnsiString::npos);
  {
    TMWallpaper copy(nullptr);
    ReadComponentFromText(text, &copy);
    expect_same(copy);
  }
  TMemoryStream stream;
  stream.WriteComponent(&wp);
  // Writing leaves the position at the end of the stream, so it has to be set back before reading.
  stream.SetPosition(0);
  TMWallpaper copy(nullptr);
  stream.ReadComponent(&copy);
  expect_same(copy);
}

TEST_F(Wallpaper, PicturesOfTheMethods) {
  std::filesystem::create_directories(PictureFolder());
  // Indexed by the method's enumerator, so the names must keep the order of the enum values.
  const char* names[] = {"none", "fill", "copy", "mix"};
  for (TMWallpaperMethod m : {wpNone, wpFill, wpCopy, wpMix}) {
    wp.SetMethod(m);
    wp.SetIntensity(40);
    // Only the mix is tiled. The copy shows the picture once, in the left half, and the right
    // half, which starts at column 130, gets just its background colour.
    wp.SetTile(m == wpMix);
    Surface s(260, 120, RGB(255, 255, 255));
    Paint(s, Rect(0, 0, 130, 120), TPoint(0, 0), RGB(255, 240, 200));
    Paint(s, Rect(130, 0, 260, 120), TPoint(130, 0), RGB(40, 60, 120));
    s.bmp.SaveToPngFile(AnsiToWide(AnsiString(PictureFolder() + "/wallpaper_" + names[m] + ".png")));
  }
}

}  // namespace
