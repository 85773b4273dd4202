// How the icon toolbar looks, read back as pixels, and pictures of it in
// both looks written to the build folder to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "bar_fixture.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// A grey well away from white and black, so background, edges and mixed colours can be told apart
// by exact value.
constexpr TColor kFace = RGB(200, 200, 200);

// Reads one pixel of a 24-bit bitmap, whose rows hold three bytes per pixel in the order blue,
// green, red. The bitmap must be set to pf24bit first, or the offset of 3 * x is wrong.
TColor At(TBitmap& bmp, int x, int y) {
  const std::uint8_t* p = bmp.ScanLine(y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

// The bounding box of the pixels of one colour.
TRect Find(const Snapshot& s, TColor color) {
  // Starts inside out, so the first match sets all four sides. With no match Right stays -1, which
  // the tests use as "colour not found". Right and Bottom lie one past the last matching pixel.
  TRect r(1 << 20, 1 << 20, -1, -1);
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x)
      if (s.Pixel(x, y) == color) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

// A bar with three 24-pixel icons in pure colours and no captions. Each button is 32 pixels wide
// and 50 high, so the buttons begin at x 0, 32 and 64, and the fixed coordinates in the tests rely
// on that.
struct Look : BarOnForm {
  explicit Look(TMToolBarDrawStyle style, int width = 200) : BarOnForm(width) {
    bar->SetColor(kFace);
    bar->SetHotBkColor(clWhite);
    bar->SetToolBarDrawStyle(style);
    bar->SetShowCaptions(false);
    AddIconButton("i_new", 24, clRed);
    AddIconButton("i_open", 24, clBlue);
    AddIconButton("i_save", 24, clGreen);
    form->Show();
  }
  void Mouse(UINT msg, int x, int y) { SimulateMouse(bar, msg, {x, y}); }
  Snapshot Shot() { return Grab(bar); }
  void Png(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    SaveControlToPng(bar, AnsiString((dir / name).string()));
  }
};

// The brightness of the source pixel moves the result from the tint towards the background. Black
// gives the tint itself. Grey 128 lands halfway: 0 to 240 gives 120, and 255 to 240 gives 247
// after rounding down. White stops just short of the background, at 237.
TEST(ToolBarPaint, MakeColorSepiTable) {
  const TColor tint = RGB(0, 0, 255), bg = RGB(240, 240, 240);
  EXPECT_EQ(TMToolBar::MakeColorSepi(tint, bg, RGB(0, 0, 0)), RGB(0, 0, 255));
  EXPECT_EQ(TMToolBar::MakeColorSepi(tint, bg, RGB(128, 128, 128)), RGB(120, 120, 247));
  EXPECT_EQ(TMToolBar::MakeColorSepi(tint, bg, RGB(255, 255, 255)), RGB(237, 237, 240));
}

TEST(ToolBarPaint, AeroHotAndPressedBackgroundsAndThePressedShift) {
  Look l(mtbdsAero);
  l.Mouse(WM_MOUSEMOVE, 10, 20);
  const Snapshot hot = l.Shot();
  // Hot, the background is halfway between the face and the white hot colour: (200 + 255) / 2 is
  // 227 after rounding down. Pressed, it is the full hot colour.
  EXPECT_EQ(hot.Pixel(1, 1), RGB(227, 227, 227));
  EXPECT_EQ(hot.Pixel(40, 1), kFace);  // the next button is plain
  const TRect hotRed = Find(hot, clRed);
  l.Png("aero_hot.png");

  l.Mouse(WM_LBUTTONDOWN, 10, 20);
  const Snapshot pressed = l.Shot();
  EXPECT_EQ(pressed.Pixel(1, 1), RGB(255, 255, 255));
  const TRect pressedRed = Find(pressed, clRed);
  EXPECT_EQ(pressedRed.Left, hotRed.Left + 2);
  EXPECT_EQ(pressedRed.Top, hotRed.Top + 2);
  EXPECT_EQ(pressedRed.Width(), hotRed.Width());
  l.Png("aero_pressed.png");
  // The pointer leaves the three buttons, which end at x 96, before the release. Nothing is hot or
  // pressed afterwards, as the cold picture below needs.
  l.Mouse(WM_MOUSEMOVE, 150, 20);
  l.Mouse(WM_LBUTTONUP, 150, 20);

  // Not hot, the pictures are tinted; a mask holding the icon's own picture
  // keeps its colours in that rendering.
  const Snapshot cold = l.Shot();
  // No pure red is left once the icon is tinted.
  EXPECT_EQ(Find(cold, clRed).Right, -1);
  l.Png("aero_plain.png");
  TMToolIcon* icon = l.bar->Icons()->GetIcons(0);
  icon->SetMaskPicture(icon->Picture());
  const Snapshot masked = l.Shot();
  EXPECT_EQ(Find(masked, clRed), hotRed);
  l.Png("aero_mask.png");
  // Hot, the mask changes nothing.
  l.Mouse(WM_MOUSEMOVE, 10, 20);
  EXPECT_EQ(Find(l.Shot(), clRed), hotRed);
}

TEST(ToolBarPaint, SelectedButtonLooksPressedWithoutBackground) {
  Look l(mtbdsAero);
  const TRect plain = Find(l.Shot(), clBlue);
  // A cold icon is tinted and its blue cannot be found, so the mask is set to keep the colour and
  // give a position to compare with.
  l.bar->Icons()->GetIcons(1)->SetMaskPicture(l.bar->Icons()->GetIcons(1)->Picture());
  const TRect before = Find(l.Shot(), clBlue);
  EXPECT_EQ(plain.Right, -1);  // tinted without the mask
  l.bar->SetSelBtn(1);
  const Snapshot sel = l.Shot();
  const TRect after = Find(sel, clBlue);
  EXPECT_EQ(after.Left, before.Left + 2);
  EXPECT_EQ(after.Top, before.Top + 2);
  // Pixel 33 lies just inside the second button. A button pressed by the mouse would be white
  // here, while the selected one only shifts its picture by 2.
  EXPECT_EQ(sel.Pixel(33, 1), kFace);
  l.Png("aero_selected.png");
}

// Raised means light on the left and top and dark on the right and bottom, and pressing swaps the
// two. The square edge is read from the bar itself, the rounded one from a bitmap the size of one
// button.
TEST(ToolBarPaint, ClassicEdgesSquareAndRounded) {
  Look l(mtbdsClassic);
  l.Mouse(WM_MOUSEMOVE, 10, 20);
  Snapshot s = l.Shot();
  const TColor white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  EXPECT_EQ(s.Pixel(0, 10), white);
  EXPECT_EQ(s.Pixel(10, 0), white);
  EXPECT_EQ(s.Pixel(31, 10), black);
  EXPECT_EQ(s.Pixel(10, 49), black);
  EXPECT_EQ(s.Pixel(1, 1), kFace);  // no background in Classic
  l.Png("classic_hot.png");
  l.Mouse(WM_LBUTTONDOWN, 10, 20);
  s = l.Shot();
  EXPECT_EQ(s.Pixel(0, 10), black);
  EXPECT_EQ(s.Pixel(31, 10), white);
  l.Png("classic_pressed.png");
  l.Mouse(WM_LBUTTONUP, 10, 20);

  // Rounded corners, drawn on a bitmap: raised.
  TBitmap bmp(32, 50);
  bmp.SetPixelFormat(pf24bit);
  // Yellow appears in none of the expected values, so a corner that reads as the face colour
  // proves that the edge painter filled it in.
  bmp.Canvas()->Brush()->SetColor(clYellow);
  bmp.Canvas()->FillRect(Rect(0, 0, 32, 50));
  l.bar->SetRoundedEdges(true);
  l.bar->PaintButtonEdge(bmp.Canvas(), Rect(0, 0, 32, 50), true);
  // The rounded edge uses a softer dark than the square one. The value 191 is halfway between 127
  // and 255 and appears where the light and dark sides meet.
  const TColor grey = RGB(127, 127, 127), light = RGB(191, 191, 191);
  struct Px {
    int x, y;
    TColor c;
  };
  // The points follow the cut corner: the top edge begins at x 5, the left edge at y 5, and (4,
  // 1), (2, 2) and (1, 4) form the slope between them. Pixels outside the slope take the face
  // colour.
  const Px raised[] = {{0, 0, kFace},  {4, 0, kFace},  {0, 4, kFace},  {1, 1, kFace},  {2, 2, white},
                       {1, 4, white},  {4, 1, white},  {5, 0, white},  {0, 5, white},  {31, 0, kFace},
                       {30, 1, kFace}, {29, 2, light}, {31, 49, kFace}, {30, 48, kFace}, {29, 47, grey},
                       {31, 10, grey}, {0, 49, kFace}, {2, 47, light}, {15, 49, grey}, {15, 0, white}};
  for (const Px& p : raised) EXPECT_EQ(At(bmp, p.x, p.y), p.c) << p.x << "," << p.y;
  // Painted over the raised edge without clearing. Light and dark change places, but the meeting
  // point at (29, 2) keeps its 191.
  l.bar->PaintButtonEdge(bmp.Canvas(), Rect(0, 0, 32, 50), false);
  const Px sunken[] = {{2, 2, grey}, {29, 47, white}, {0, 10, grey}, {31, 10, white}, {29, 2, light}};
  for (const Px& p : sunken) EXPECT_EQ(At(bmp, p.x, p.y), p.c) << p.x << "," << p.y;
}

// A height of 51 does not divide evenly, so the upper half has 25 rows and the lower 26. The upper
// arrow is 13 pixels tall and the lower one 14.
TEST(ToolBarPaint, ScrollArrowsOnA51PixelBar) {
  Look l(mtbdsClassic);
  l.bar->Font()->SetColor(clBlack);
  TBitmap bmp(20, 51);
  bmp.SetPixelFormat(pf24bit);
  // Clears the bitmap, paints one scroll button and returns the box around everything that is not
  // white. The bitmap keeps the last painting, so the pixel check for a filled arrow must follow
  // its own call directly.
  auto ink = [&](const TRect& half, bool forward, bool pressed) {
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(Rect(0, 0, 20, 51));
    l.bar->PaintScrollButton(bmp.Canvas(), half, forward, true, pressed);
    TRect r(1 << 20, 1 << 20, -1, -1);
    for (int y = 0; y < 51; ++y)
      for (int x = 0; x < 20; ++x)
        if (At(bmp, x, y) != clWhite) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  };
  EXPECT_EQ(ink(Rect(0, 0, 20, 25), true, false), Rect(7, 6, 14, 19));
  EXPECT_EQ(At(bmp, 9, 12), clBlack);  // filled
  EXPECT_EQ(ink(Rect(0, 25, 20, 51), false, false), Rect(7, 31, 14, 45));
  // Pressed, the arrow moves one pixel right and down with its size unchanged.
  EXPECT_EQ(ink(Rect(0, 0, 20, 25), true, true), Rect(8, 7, 15, 20));
  // Three rows are too few for an arrow, so nothing is drawn and Right stays -1.
  EXPECT_EQ(ink(Rect(0, 0, 20, 3), true, false).Right, -1);
}

// The greyed picture is made at the first painting and kept on the icon. A second painting must
// return the same bitmap, and a new image index or picture must drop it, so that the next painting
// makes it from the new source.
TEST(ToolBarPaint, DisabledIconsAreGreyedAndCached) {
  for (TMToolBarDrawStyle style : {mtbdsClassic, mtbdsAero}) {
    Look l(style);
    TMToolIcon* icon = l.bar->Icons()->GetIcons(0);
    icon->SetEnabled(false);
    const Snapshot s = l.Shot();
    // The system colour has to be turned into a real RGB value before it can be mixed. The pixel
    // checked is the middle of the first button, inside the red square.
    const TColor grey = TMToolBar::MakeColorSepi(ColorToRGB(clGrayText), kFace, clRed);
    EXPECT_EQ(s.Pixel(16, 25), grey) << style;
    EXPECT_EQ(Find(s, clRed).Right, -1);
    TBitmap* cached = icon->DisabledBmp();
    ASSERT_NE(cached, nullptr);
    l.Shot();
    EXPECT_EQ(icon->DisabledBmp(), cached);
    l.bar->SetDisabledFgColor(clRed);  // does not drop the cache
    EXPECT_EQ(icon->DisabledBmp(), cached);
    icon->SetImageIndex(2);
    EXPECT_EQ(icon->DisabledBmp(), nullptr);
    l.Shot();
    EXPECT_NE(icon->DisabledBmp(), nullptr);
    auto other = SquarePicture(24, 24, clBlue);
    icon->SetPicture(other.get());
    EXPECT_EQ(icon->DisabledBmp(), nullptr);
    l.Png(style == mtbdsAero ? "aero_disabled.png" : "classic_disabled.png");
  }
}

TEST(ToolBarPaint, CaptionsAreClippedToTheButton) {
  Look l(mtbdsClassic);
  l.bar->SetShowCaptions(true);
  l.bar->SetMaxButtonWidth(30);
  l.bar->Font()->SetColor(clBlack);
  l.bar->Icons()->GetIcons(0)->SetTitle("Bardzo dlugi tytul");
  // With no caption on the second button, ink beyond the first button's edge can only have run
  // over from the first caption.
  l.bar->Icons()->GetIcons(1)->SetTitle("");
  const Snapshot s = l.Shot();
  const int w = l.bar->Buttons()->GetButtons(0)->LayoutWidth();
  // The limit of 30 applies to the content, and 4 pixels are added around it.
  EXPECT_EQ(w, 34);
  // Text ink stays left of the button's right edge minus one.
  bool inside = false, outside = false;
  // Starting at row 30 skips the icons and leaves the caption area, and stopping at x 60 keeps the
  // third button out. With a width of 34, columns 0 to 32 count as inside.
  for (int y = 30; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x)
      if (s.Pixel(x, y) != kFace && x < 60) (x < w - 1 ? inside : outside) = true;
  EXPECT_TRUE(inside);
  EXPECT_FALSE(outside);
  l.Png("classic_captions.png");
}

TEST(ToolBarPaint, ScrolledBarAndDropMarkPictures) {
  // Three buttons need 96 pixels and only 70 are there, so the bar shows its scroll button at the
  // right end.
  Look l(mtbdsAero, 70);
  ASSERT_FALSE(l.bar->AllFit());
  l.bar->Font()->SetColor(clBlack);
  l.Mouse(WM_MOUSEMOVE, 68, 10);
  // Row 10 is in the upper half of the scroll button, which scrolls forward. One click moves the
  // buttons by 15.
  l.Mouse(WM_LBUTTONDOWN, 68, 10);
  l.Mouse(WM_LBUTTONUP, 68, 10);
  EXPECT_EQ(l.bar->ScrollOffset(), 15);
  l.Png("aero_scrolled.png");
  // A plain field that repaints nothing when set, hence the Invalidate. The mark covers the pixel
  // before the position and the one at it, 31 and 32, and is not moved by the scroll offset.
  l.bar->DropMark = 32;
  l.bar->Invalidate();
  const Snapshot s = l.Shot();
  EXPECT_EQ(s.Pixel(31, 20), clBlack);
  EXPECT_EQ(s.Pixel(32, 20), clBlack);
  l.Png("aero_drop_mark.png");
}

}  // namespace

namespace {

// Pictures of a bar with captions in both looks, to look at: plain, hot,
// pressed, selected and disabled buttons side by side, and a separator.
TEST(ToolBarPaint, CaptionedBarPictures) {
  for (TMToolBarDrawStyle style : {mtbdsClassic, mtbdsAero}) {
    BarOnForm f(400);
    f.bar->SetColor(kFace);
    f.bar->SetToolBarDrawStyle(style);
    f.bar->SetRoundedEdges(style == mtbdsClassic);
    f.bar->SetColdFgColor(clMenuHighlight);
    const char* names[] = {"i_new", "i_open", "i_save", "i_grid", "i_empty"};
    const TColor colors[] = {clRed, clBlue, clGreen, clPurple, clTeal};
    for (int i = 0; i < 5; ++i) {
      TMToolIcon* icon = f.AddIconButton(names[i], 24, colors[i]);
      icon->SetTitle(AnsiString("Tytul ") + IntToStr(i));
      // The separator is a button without an icon, so from here on button and icon indexes differ.
      // GetIcons(4) below still means the fifth icon.
      if (i == 1) f.bar->Buttons()->Add();  // a separator
    }
    f.bar->Icons()->GetIcons(4)->SetEnabled(false);
    f.bar->SetAutoSize(true);
    f.bar->SetSelBtn(3);
    f.form->Show();
    // Puts the pointer on the first button, so the picture shows a hot one beside the selected and
    // the disabled.
    SimulateMouse(f.bar, WM_MOUSEMOVE, {10, 10});
    const Snapshot s = Grab(f.bar);
    // The automatic height must leave more than the icon's 24 pixels and a margin of 4, which
    // shows that the captions got room.
    EXPECT_GT(s.Height, 24 + 4);
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    const char* name = style == mtbdsAero ? "aero_captions.png" : "classic_captions_rounded.png";
    EXPECT_TRUE(SaveControlToPng(f.bar, AnsiString((dir / name).string())));
  }
}

}  // namespace
