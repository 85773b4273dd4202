// Picture effects, the bitmap cache and the picture list in form streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/controls/named_pictures.h"
#include "lib/errors/control_errors.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "surface.h"
#include "test_pictures.h"

namespace {

using Res = TMNamedPictureBmpRes;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// With this operator gtest prints the channels of a colour when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

// Each pixel is given twice, as it looks on black and as it looks on white. Equal values mean an
// opaque pixel; black against white means a fully transparent one. The effects are 0 for none, 1
// for grey and 2 for the tint.
Rgb Pixel(Rgb onBlack, Rgb onWhite, int effect, Rgb back) {
  Rgb out{};
  Res::ComputePixelColor(out.r, out.g, out.b, onBlack.r, onBlack.g, onBlack.b, onWhite.r, onWhite.g, onWhite.b,
                         effect, back.r, back.g, back.b);
  return out;
}

TEST(ComputePixelColor, Table) {
  const Rgb back{10, 200, 30};
  const Rgb black{0, 0, 0};
  struct Case {
    const char* what;
    Rgb onBlack, onWhite;
    int effect;
    Rgb back, want;
  };
  // Opacity is 255 less the mean difference between the two renderings. In the last row the
  // differences are 55, 255 and 255, with a mean of 188, so 67 is left. Undoing it gives 200 * 255
  // / 67 = 761 for red, held at 255 and then weighted by 67 again. In the half transparent row 127
  // parts of the background come through, giving 4, 99 and 14.
  const Case cases[] = {
      {"opaque, no effect", {12, 34, 56}, {12, 34, 56}, 0, back, {12, 34, 56}},
      {"fully transparent", {0, 0, 0}, {255, 255, 255}, 0, back, back},
      {"fully transparent, grey", {0, 0, 0}, {255, 255, 255}, 1, back, back},
      {"black, grey", {0, 0, 0}, {0, 0, 0}, 1, back, {64, 64, 64}},
      {"black, tint", {0, 0, 0}, {0, 0, 0}, 2, back, {0, 90, 160}},
      {"white, grey", {255, 255, 255}, {255, 255, 255}, 1, back, {223, 223, 223}},
      {"white, tint", {255, 255, 255}, {255, 255, 255}, 2, back, {223, 223, 223}},
      {"unknown effect is none", {12, 34, 56}, {12, 34, 56}, 7, back, {12, 34, 56}},
      // Half transparent black: m = 127, blended with the background.
      {"half transparent black", {0, 0, 0}, {127, 127, 127}, 0, back,
       {10 * 127 / 255, 200 * 127 / 255, 30 * 127 / 255}},
      // White below black is raised to it; out-of-range inputs are clamped.
      {"white raised to black", {50, 60, 70}, {0, 0, 0}, 0, back, {50, 60, 70}},
      {"inputs clamped", {-20, 300, 70}, {-5, 999, 70}, 0, back, {0, 255, 70}},
      // Renderings that disagree per channel: red undone from opacity 67
      // would be 761; it is held at 255 instead of wrapping to a dark 249.
      {"undone opacity held at 255", {200, 0, 0}, {255, 255, 255}, 0, black, {255 * 67 / 255, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pixel(c.onBlack, c.onWhite, c.effect, c.back), c.want) << c.what;
}

TEST(ComputeRGBChannels, SplitsTheLowThreeBytes) {
  int r, g, b;
  // Red sits in the lowest byte and blue in the third. The top byte, 0x7F here, must not leak into
  // any channel.
  Res::ComputeRGBChannels(r, g, b, 0x7F123456);
  EXPECT_EQ(r, 0x56);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x12);
}

// Works for 24-bit bitmaps only: a pixel takes three bytes, stored as blue, green, red, hence the
// reversed order.
Rgb At(TBitmap* bmp, int x, int y) {
  const std::uint8_t* p = bmp->ScanLine(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

class PictureList : public ::testing::Test {
 protected:
  PictureList() : list(nullptr) { list.SetName("mpiclist"); }
  // The bitmap made here is destroyed when the helper returns, so the picture must keep a copy of
  // its own.
  TMNamedPicture* AddBitmap(const AnsiString& name, TColor color) {
    TMNamedPicture* p = list.Pictures()->Add();
    p->SetName(name);
    auto bmp = test_pictures::CrossBitmap(color);
    p->Picture()->SetGraphic(bmp.get());
    return p;
  }
  // The PNG goes in as encoded bytes, so the picture holds a PNG graphic with alpha, where
  // AddBitmap gives it a plain bitmap.
  TMNamedPicture* AddPng(const AnsiString& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    TMNamedPicture* p = list.Pictures()->Add();
    p->SetName(name);
    const std::vector<std::uint8_t> png = test_pictures::FigurePng(r, g, b);
    p->Picture()->LoadFromMemory(png.data(), png.size());
    return p;
  }
  TMPicList list;
};

TEST_F(PictureList, BitmapWithTransparentColourShowsTheBackground) {
  TMNamedPicture* p = AddBitmap("add", clRed);
  EXPECT_FALSE(p->Picture()->Graphic()->Transparent());
  TBitmap* plain = p->GetBmpRes(0, clBlue, -1, -1);
  ASSERT_NE(plain, nullptr);
  // The source graphic is switched to transparent drawing.
  EXPECT_TRUE(p->Picture()->Graphic()->Transparent());
  EXPECT_EQ(plain->Width(), 8);
  // The helper At relies on this format.
  EXPECT_EQ(plain->PixelFormat(), pf24bit);
  EXPECT_EQ(At(plain, 3, 3), (Rgb{255, 0, 0}));
  // The corner lies outside the cross, so the blue background shows there.
  EXPECT_EQ(At(plain, 0, 0), (Rgb{0, 0, 255}));
  TBitmap* grey = p->GetBmpRes(1, clBlue, -1, -1);
  // The brightness of pure red: weight 77 of 256 times 255, rounded down to 76.
  const int t = 77 * 255 / 256;
  // Grey squeezes brightness into the range from 64 to 223, so 76 becomes 47 + 64 = 111 in each
  // channel.
  EXPECT_EQ(At(grey, 3, 3), (Rgb{t * 159 / 255 + 64, t * 159 / 255 + 64, t * 159 / 255 + 64}));
  EXPECT_EQ(At(grey, 7, 7), (Rgb{0, 0, 255}));
  TBitmap* tint = p->GetBmpRes(2, clWhite, 16, 16);
  EXPECT_EQ(tint->Width(), 16);
  EXPECT_EQ(At(tint, 0, 0), (Rgb{255, 255, 255}));
  // The tint runs from (0, 90, 160) for black to (223, 223, 223) for white, so brightness 76 gives
  // (66, 129, 178). Pixel 7 of the doubled picture comes from pixel 3 of the original.
  EXPECT_EQ(At(tint, 7, 7), (Rgb{t * 223 / 255, t * 133 / 255 + 90, t * 63 / 255 + 160}));
}

TEST_F(PictureList, PngAlphaIsBlendedOntoTheBackground) {
  // The figure is black, so whatever colour is left in the ring comes from the background alone.
  TMNamedPicture* p = AddPng("add2", 0, 0, 0);
  TBitmap* bmp = p->GetBmpRes(0, RGB(200, 100, 50), -1, -1);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(At(bmp, 0, 0), (Rgb{200, 100, 50}));    // clear corner
  EXPECT_EQ(At(bmp, 3, 3), (Rgb{0, 0, 0}));         // opaque middle
  // The half transparent ring lets about half of the background through.
  const Rgb ring = At(bmp, 0, 3);
  // The tolerance of 3 allows for an alpha that is not exactly one half and for rounding.
  EXPECT_NEAR(ring.r, 100, 3);
  EXPECT_NEAR(ring.g, 50, 3);
  EXPECT_NEAR(ring.b, 25, 3);
}

TEST_F(PictureList, CacheRules) {
  TMNamedPicture* p = AddBitmap("ok", clGreen);
  TMNamedPicture* over = AddPng("mark", 255, 0, 0);
  EXPECT_EQ(p->CachedBmpCount(), 0);
  // Sizes: -1 the picture's own, 0 none (and nothing cached).
  EXPECT_EQ(p->GetBmpRes(0, clWhite, 0, 8), nullptr);
  EXPECT_EQ(p->GetBmpRes(0, clWhite, 8, 0), nullptr);
  EXPECT_EQ(p->CachedBmpCount(), 0);
  TBitmap* own = p->GetBmpRes(0, clWhite, -1, -1);
  // The size -1 is resolved to the picture's own 8 by 8 before the lookup, so both requests find
  // the same bitmap.
  EXPECT_EQ(p->GetBmpRes(0, clWhite, 8, 8), own);
  EXPECT_EQ(p->CachedBmpCount(), 1);
  // A system colour shares the entry of its RGB value.
  TBitmap* face = p->GetBmpRes(0, clBtnFace, 8, 8);
  EXPECT_EQ(p->GetBmpRes(0, ColorToRGB(clBtnFace), 8, 8), face);
  EXPECT_EQ(p->CachedBmpCount(), 2);
  // Effect, size and overlay make entries of their own.
  p->GetBmpRes(1, clWhite, 8, 8);
  p->GetBmpRes(0, clWhite, 9, 8);
  TBitmap* withMark = p->GetBmpRes(0, clWhite, 8, 8, over);
  EXPECT_NE(withMark, own);
  // The five entries are the plain one on white, the one on the button face, the grey one, the one
  // 9 pixels wide and the one with the overlay.
  EXPECT_EQ(p->CachedBmpCount(), 5);
  // The opaque middle of the overlay covers the green cross.
  EXPECT_EQ(At(withMark, 3, 3), (Rgb{255, 0, 0}));
  // A new picture empties the cache; the next request builds anew.
  auto other = test_pictures::CrossBitmap(clNavy);
  TPicture pic;
  pic.SetGraphic(other.get());
  // This drops the cached bitmaps, and the pointers taken above are not used after it.
  p->SetPicture(&pic);
  EXPECT_EQ(p->CachedBmpCount(), 0);
  TBitmap* fresh = p->GetBmpRes(0, clWhite, -1, -1);
  EXPECT_EQ(At(fresh, 3, 3), (Rgb{0, 0, 128}));
  EXPECT_EQ(p->CachedBmpCount(), 1);
  // So does any change of the picture itself.
  p->Picture()->Bitmap()->Canvas()->Pixels[0][0] = clRed;
  // GetBmpRes had switched the graphic to transparent, so this call is a real change and not a
  // repeated value.
  p->Picture()->Bitmap()->SetTransparent(false);
  EXPECT_EQ(p->CachedBmpCount(), 0);
  // No picture, no bitmap.
  TMNamedPicture* empty = list.Pictures()->Add();
  EXPECT_EQ(empty->GetBmpRes(0, clWhite, -1, -1), nullptr);
}

TEST(FindOrPrepareBmp, SixteenMostRecentlyUsedEntries) {
  auto bmp = test_pictures::CrossBitmap(clRed);
  Res::List cache;
  // Lists the widths from the front of the cache to the back. Only the width varies between the
  // requests, so it identifies an entry.
  auto widths = [&] {
    std::vector<int> w;
    for (const auto& e : cache) w.push_back(e->Bitmap->Width());
    return w;
  };
  TBitmap* first = nullptr;
  for (int w = 1; w <= 16; ++w) {
    TBitmap* b = Res::FindOrPrepareBmp(cache, bmp.get(), 0, clWhite, w, 4, "", nullptr);
    if (w == 1) first = b;
  }
  ASSERT_EQ(cache.size(), 16u);
  // A hit moves the entry to the front.
  EXPECT_EQ(Res::FindOrPrepareBmp(cache, bmp.get(), 0, clWhite, 1, 4, "", nullptr), first);
  EXPECT_EQ(widths().front(), 1);
  // Before the hit the order was 16 down to 1. With 1 moved to the front, 2 is the oldest entry.
  EXPECT_EQ(widths().back(), 2);
  // The seventeenth distinct request pushes out the least recently used.
  Res::FindOrPrepareBmp(cache, bmp.get(), 0, clWhite, 17, 4, "", nullptr);
  EXPECT_EQ(cache.size(), 16u);
  // Width 2 was dropped, so the order is 17, 1 and then 16 down to 3, which makes 16 entries.
  std::vector<int> want = {17, 1};
  for (int w = 16; w >= 3; --w) want.push_back(w);
  EXPECT_EQ(widths(), want);
  // An overlay name without an overlay graphic keys as no overlay.
  Res::FindOrPrepareBmp(cache, bmp.get(), 0, clWhite, 5, 4, "  mark ", nullptr);
  EXPECT_EQ(cache.front()->OverlayName, "");
  // The request matched the existing entry of width 5, so nothing was added or pushed out.
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(widths().front(), 5);
  // Bad requests build nothing.
  EXPECT_EQ(Res::FindOrPrepareBmp(cache, nullptr, 0, clWhite, 5, 4, "", nullptr), nullptr);
  // At this level -1 does not mean the picture's own size; GetBmpRes has to resolve it first.
  EXPECT_EQ(Res::FindOrPrepareBmp(cache, bmp.get(), 0, clWhite, -1, 4, "", nullptr), nullptr);
  Res::ClearBmps(cache);
  EXPECT_TRUE(cache.empty());
}

// The list as the editor's dialogs carry it: "ok", "cancel", "add", "add2".
class Streaming : public PictureList {
 protected:
  void SetUp() override {
    // The reader finds classes by the names in the stream, so they must be registered before
    // anything is read.
    RegisterControlsClasses();
    AddBitmap("ok", clGreen);
    AddPng("cancel", 200, 0, 0);
    AddBitmap("add", clBlue);
    AddPng("add2", 0, 0, 200);
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void ExpectSameList(TMPicList& copy) {
    ASSERT_EQ(copy.Pictures()->Count(), 4);
    const char* names[] = {"ok", "cancel", "add", "add2"};
    // The kind of graphic must survive as well: a PNG read back as a bitmap would fail here even
    // if it looked the same.
    const char* classes[] = {"TBitmap", "TPngImage", "TBitmap", "TPngImage"};
    for (int i = 0; i < 4; ++i) {
      TMNamedPicture* a = list.Pictures()->GetNamedPictures(i);
      TMNamedPicture* b = copy.Pictures()->GetNamedPictures(i);
      EXPECT_EQ(b->Name(), names[i]);
      ASSERT_NE(b->Picture()->Graphic(), nullptr);
      EXPECT_STREQ(b->Picture()->Graphic()->ClassType()->Name(), classes[i]);
      // The comparison is made on rendered bitmaps in the grey effect, so it covers transparency
      // as well as colour.
      TBitmap* x = a->GetBmpRes(1, clBtnFace, -1, -1);
      TBitmap* y = b->GetBmpRes(1, clBtnFace, -1, -1);
      ASSERT_NE(y, nullptr);
      for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) EXPECT_EQ(At(x, px, py), At(y, px, py)) << names[i];
    }
  }
};

TEST_F(Streaming, BinaryRoundTrip) {
  TMemoryStream stream;
  stream.WriteComponent(&list);
  stream.SetPosition(0);
  TMPicList copy(nullptr);
  stream.ReadComponent(&copy);
  EXPECT_EQ(copy.Name(), "mpiclist");
  ExpectSameList(copy);
}

TEST_F(Streaming, TextRoundTrip) {
  const AnsiString text = ComponentToText(&list);
  EXPECT_NE(text.find("object mpiclist: TMPicList"), AnsiString::npos);
  EXPECT_NE(text.find("Name = 'add2'"), AnsiString::npos);
  // Graphic data is written to the text as a block in braces.
  EXPECT_NE(text.find("Picture.Data = {"), AnsiString::npos);
  TMPicList copy(nullptr);
  ReadComponentFromText(text, &copy);
  ExpectSameList(copy);
}

TEST_F(Streaming, DuplicateNamesFailOnReading) {
  const AnsiString text =
      "object mpiclist: TMPicList\n"
      "  Pictures = <\n"
      "    item\n"
      "      Name = 'ok'\n"
      "    end\n"
      "    item\n"
      "      Name = 'OK'\n"
      "    end>\n"
      "end\n";
  TMPicList copy(nullptr);
  try {
    ReadComponentFromText(text, &copy);
    // Reached only when reading raised nothing, which would mean the duplicate was accepted.
    ADD_FAILURE() << "read a list with a name twice";
  } catch (const EMCtrlsError& e) {
    EXPECT_EQ(e.Code(), 553);
    // The error names the second item, the one that was being read when the clash showed.
    EXPECT_EQ(e.TextParam(), "OK");
  }
}

// Every picture in every effect on two backgrounds, to look at.
TEST_F(Streaming, EffectSheetForTheEye) {
  std::filesystem::create_directories(PictureFolder());
  // One row per picture, 36 pixels high, and six columns of 144 pixels, three effects on each of
  // two backgrounds: 864 pixels plus a margin of 4 on either side.
  Surface s(4 * 3 * 2 * 36 + 8, 4 * 36 + 8, clBtnFace);
  const TColor backs[] = {clBtnFace, RGB(255, 255, 200)};
  for (int i = 0; i < 4; ++i) {
    TMNamedPicture* p = list.Pictures()->GetNamedPictures(i);
    int x = 4;
    for (TColor back : backs)
      for (int effect = 0; effect < 3; ++effect) {
        // The pictures are 8 pixels wide and are enlarged to 32 here.
        TBitmap* b = p->GetBmpRes(effect, back, 32, 32);
        ASSERT_NE(b, nullptr);
        s.c()->Draw(x, 4 + i * 36, b);
        x += 36 * 4;
      }
  }
  s.bmp.SaveToPngFile(AnsiToWide(PictureFolder() + "/picture_effects.png"));
}

}  // namespace
