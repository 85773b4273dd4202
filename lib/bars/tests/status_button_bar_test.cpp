// The status button bar as a control: the preview window's four buttons in
// pixels (grip, heights, widths, separators), scrolling, the mouse, the two
// looks and streaming.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/foundation/class_tools.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "bar_fixture.h"
#include "lib/controls/named_pictures.h"
#include "status_bar_fixture.h"

using namespace qx::gui::testing;

namespace {

// Columns and rows of a snapshot region that hold a colour.
int CountColour(const Snapshot& s, const TRect& r, TColor c) {
  // Matches are exact and Right and Bottom lie outside the region, so blended edge pixels of
  // smoothed text are not counted.
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (s.Pixel(x, y) == c) ++n;
  return n;
}

// The bounding box of pixels that are not the colour `back` inside r.
TRect InkBox(const Snapshot& s, const TRect& r, TColor back) {
  // The box starts inside out, with the far edges as its near ones, so the first ink pixel sets
  // all four sides. A region without ink returns it that way, with Left beyond Right.
  TRect box(r.Right, r.Bottom, r.Left, r.Top);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (s.Pixel(x, y) != back) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        // One is added because the right and bottom edges are exclusive: a single pixel at x = 5
        // gives Left 5 and Right 6.
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

// The expected positions are built up from measured text widths and compared with both the
// computed layout and the painted pixels, so a fault in either one shows.
TEST(StatusBarLayout, PreviewButtonsInPixels) {
  PreviewBar f(bsSingle, 420);
  TMStatusButtonBar* bar = f.bar;
  const int cw = bar->ClientWidth();
  // A fixed border: no grip, part 0 ends 2 pixels before the edge.
  EXPECT_FALSE(bar->SizeGrip());
  EXPECT_EQ(bar->PartWidth(), cw - 2);
  EXPECT_EQ(bar->PartRect(0).Right, cw - 2);
  EXPECT_EQ(bar->Height(), 19);  // an 11-pixel font: the least height
  EXPECT_FALSE(bar->ScrollBtnsVisible());

  // Widths: margins, the bold short cut with an underscore, the caption.
  const char* shortCuts[] = {"F3", "F4", "F5", "Esc"};
  // Left edge expected for the next button; the first one starts 2 pixels in.
  int x = 2;
  const Snapshot s = Grab(bar);
  const int mid = bar->ClientHeight() / 2;
  for (int i = 0; i < 4; ++i) {
    // The outer ones are the left and right margins. The underscore is only measured, never drawn:
    // its bold width is the gap between the short cut and the caption.
    const int w = 1 + f.TextWidth(AnsiString(shortCuts[i]) + "_", true) + f.TextWidth(f.Btn(i)->Text()) + 1;
    EXPECT_EQ(bar->ButtonWidth(i), w) << i;
    int l = 0, r = 0;
    // An assertion, because l and r mean nothing below if the position could not be computed.
    ASSERT_TRUE(bar->ComputeButtonPosition(i, l, r));
    EXPECT_EQ(l, x) << i;
    EXPECT_EQ(r, x + w) << i;
    // A one-pixel separator in the button shadow colour after each button.
    EXPECT_EQ(s.Pixel(r, mid), ColorToRGB(clBtnShadow)) << i;
    EXPECT_NE(s.Pixel(r + 1, mid), ColorToRGB(clBtnShadow)) << i;
    EXPECT_EQ(s.Pixel(r - 1, mid), kBarFace) << i;
    // r is the exclusive right edge and so also the separator's column. A button 60 wide at 2 ends
    // at 62, the separator fills column 62 and the next button starts at 63.
    x = r + 1;
  }
  // The total leaves out the 2 pixels before the first button but includes the separator after the
  // last one. MaxScrollShift takes that one off again.
  EXPECT_EQ(bar->TotalWidth(), x - 2);
  // The strip's own background (above the buttons, and after them) is the
  // bar's colour, also once the colour changes.
  EXPECT_EQ(s.Pixel(10, 0), kBarFace);
  EXPECT_EQ(s.Pixel(cw - 1, mid), kBarFace);
  // The short cut is drawn bold before the caption, inside the button.
  const TRect ink = InkBox(s, f.ItemRect(0), kBarFace);
  // The button starts at 2 and its margin takes one column, so ink can begin at 3; one more column
  // is allowed for the blank space at the left of the glyph.
  EXPECT_GE(ink.Left, 3);
  EXPECT_LE(ink.Left, 4);
  EXPECT_LE(ink.Right, f.ItemRect(0).Right - 1);
  f.Png("status_bar_classic.png");

  // Hits: buttons by their columns, separators and the end give none.
  bool enabled = false;
  EXPECT_EQ(bar->ButtonHit(2, mid, enabled), 0);
  EXPECT_TRUE(enabled);
  // Buttons are half-open ranges, so the column just past button 0 is its separator and belongs to
  // neither neighbour.
  EXPECT_EQ(bar->ButtonHit(2 + bar->ButtonWidth(0), mid, enabled), -1);
  EXPECT_EQ(bar->ButtonHit(cw - 1, mid, enabled), -1);
  EXPECT_EQ(bar->ButtonHit(5, -1, enabled), -1);

  bar->SetColor(RGB(230, 240, 250));
  EXPECT_EQ(bar->BackgroundColor(), static_cast<COLORREF>(RGB(230, 240, 250)));
  EXPECT_EQ(Grab(bar).Pixel(10, 0), RGB(230, 240, 250));
  // Column 2 is the left margin of button 0, which shows that the buttons are repainted in the new
  // colour as well as the strip around them.
  EXPECT_EQ(Grab(bar).Pixel(2, mid), RGB(230, 240, 250));
  bar->SetColor(kBarFace);
  // Without separators the buttons abut and no shadow column is drawn.
  bar->SetSeparatorWidth(0);
  const Snapshot t = Grab(bar);
  // With no separator the next button starts at the exclusive right edge itself, without the extra
  // column.
  EXPECT_EQ(f.ItemRect(1).Left, 2 + bar->ButtonWidth(0));
  EXPECT_EQ(CountColour(t, TRect(0, 0, cw, bar->ClientHeight()), ColorToRGB(clBtnShadow)), 0);
}

TEST(StatusBarLayout, GripOnASizeableFormAndTheHeights) {
  PreviewBar f(bsSizeable, 420);
  TMStatusButtonBar* bar = f.bar;
  const int cw = bar->ClientWidth();
  const int ch = bar->ClientHeight();
  EXPECT_TRUE(bar->SizeGrip());
  // The part gives up the width of a system scroll bar to the grip, in place of the 2 pixels it
  // leaves on a fixed border.
  EXPECT_EQ(bar->PartWidth(), cw - GetSystemMetrics(SM_CXVSCROLL));
  // Starts as true so that the false below can only have been written by ButtonHit.
  bool enabled = true;
  EXPECT_EQ(bar->ButtonHit(cw - 2, ch - 2, enabled), -1);
  EXPECT_FALSE(enabled);
  // WM_NCHITTEST carries screen coordinates, hence the conversion. The answer HTBOTTOMRIGHT is
  // what makes Windows size the form from this corner.
  EXPECT_EQ(bar->Perform(WM_NCHITTEST, 0, PointToLParam(bar->ClientToScreen({cw - 2, ch - 2}))), HTBOTTOMRIGHT);
  f.Png("status_bar_grip.png");

  // Heights: at least 19, else the text height + 5 + twice MarginTB.
  struct Case {
    int fontHeight;
    int marginTB;
  };
  // The cases cover both sides of the minimum. A text 14 high with no margin needs 14 + 5 = 19,
  // just the least height, while a margin of 10 adds 20 and goes past it.
  for (const Case c : {Case{-11, 0}, Case{-11, 10}, Case{-20, 0}, Case{-20, 3}}) {
    f.form->Font()->SetHeight(c.fontHeight);
    bar->SetMarginTB(c.marginTB);
    // Read after both setters, since the text height depends on the font just given to the form.
    const int h = bar->TextHeight();
    EXPECT_EQ(bar->Height(), std::max(19, h + 5 + 2 * c.marginTB)) << c.fontHeight << " " << c.marginTB;
    if (c.fontHeight == -11) {
      // This bound is what makes the 19 below certain: a taller text would need more than the
      // minimum even without a margin.
      EXPECT_LE(h, 14);
      EXPECT_EQ(bar->Height(), c.marginTB == 10 ? h + 25 : 19);
    }
  }
  // The grip stays with the window made anew.
  EXPECT_TRUE(bar->HasSizeGrip());
}

// A bar of many buttons narrowed until they do not fit.
struct LongBar : PreviewBar {
  // The base is told to add no buttons, so the 24 added here are the only ones. At a width of 260
  // they cannot fit, which brings out the scroll arrows.
  LongBar() : PreviewBar(bsSingle, 260, false) {
    bar->Buttons()->BeginUpdate();
    for (int i = 0; i < 24; ++i) Add("Przycisk" + IntToStr(i), static_cast<WORD>(0));
    bar->Buttons()->EndUpdate();
    // A colour used for nothing else here, so counting its pixels tells whether an arrow is drawn
    // as disabled.
    bar->SetDisabledFgColor(RGB(255, 0, 255));
    // The base constructor reset the records before these buttons were added, so their refreshes
    // are cleared again.
    bar->Reset();
  }
};

TEST(StatusBarScroll, ArrowsAppearAndTheHeldOneSpeedsUp) {
  LongBar f;
  TMStatusButtonBar* bar = f.bar;
  ASSERT_TRUE(bar->ScrollBtnsVisible());
  const int max = bar->MaxScrollShift();
  // The longest shift is the content without its last separator, less the room left for buttons:
  // the part minus 5 and minus two arrows with a pixel each. With a total of 1000, a part of 250
  // and arrows 12 wide that is 999 - (250 - 5 - 26) = 780.
  EXPECT_EQ(max, bar->TotalWidth() - 1 - (bar->PartWidth() - 5 - 2 * (bar->ScrollButtonWidth() + 1)));
  const TColor off = RGB(255, 0, 255);
  {
    const Snapshot s = Grab(bar);
    // A few pixels are asked for rather than an exact number, so the arrow's shape may change
    // without breaking the test.
    EXPECT_GT(CountColour(s, f.ItemRect(TMStatusButtonBar::kBackward), off), 3);  // nothing behind it yet
    EXPECT_EQ(CountColour(s, f.ItemRect(TMStatusButtonBar::kForward), off), 0);
    f.Png("status_bar_scroll_start.png");
  }
  // Set up before the press that starts the held scroll, so that its delay and ticks run on
  // simulated time.
  VirtualClock clock;
  const TPoint fwd = f.Centre(TMStatusButtonBar::kForward);
  SimulateMouse(bar, WM_MOUSEMOVE, fwd);
  SimulateMouse(bar, WM_LBUTTONDOWN, fwd);
  // The first entry is taken right after the press, before any time has passed, and shows the
  // immediate step of 16.
  std::vector<int> shifts{bar->ScrollShift()};
  // Eleven ticks give twelve entries. The first four ticks stay inside the delay, the fifth
  // reaches 500 ms and moves to 32, and the steps then grow: 17, 18, 19, 20, 22, 24.
  for (int tick = 0; tick < 11; ++tick) {
    clock.Advance(100);
    shifts.push_back(bar->ScrollShift());
  }
  // 16 at once, 16 again after 500 ms, then a growing step every tick.
  EXPECT_EQ(shifts, (std::vector<int>{16, 16, 16, 16, 16, 32, 49, 67, 86, 106, 128, 152}));
  EXPECT_TRUE(bar->TimedScrollRunning());
  // On to the end, where the timer stops.
  for (int tick = 0; tick < 100 && bar->TimedScrollRunning(); ++tick) clock.Advance(100);
  // The last step is cut short at the limit, so the shift lands on it exactly whatever the step
  // size has grown to. The count in the loop keeps a timer that never stops from hanging the test.
  EXPECT_EQ(bar->ScrollShift(), max);
  EXPECT_FALSE(bar->TimedScrollRunning());
  SimulateMouse(bar, WM_LBUTTONUP, fwd);
  {
    const Snapshot s = Grab(bar);
    EXPECT_GT(CountColour(s, f.ItemRect(TMStatusButtonBar::kForward), off), 3);
    EXPECT_EQ(CountColour(s, f.ItemRect(TMStatusButtonBar::kBackward), off), 0);
    f.Png("status_bar_scroll_end.png");
  }
  // A press on the disabled end arrow does nothing.
  SimulateMouse(bar, WM_LBUTTONDOWN, fwd);
  // The pointer is still over the arrow, yet it is neither pressed nor hot, because at the end of
  // the range it counts as disabled.
  EXPECT_EQ(bar->PressedItem(), -1);
  EXPECT_EQ(bar->HotItem(), -1);
  SimulateMouse(bar, WM_LBUTTONUP, fwd);

  // Moving onto the other arrow stops a held scroll at once.
  const TPoint back = f.Centre(TMStatusButtonBar::kBackward);
  SimulateMouse(bar, WM_LBUTTONDOWN, back);
  // A new press starts again with a step of 16; the speed reached in the earlier scroll is not
  // carried over.
  EXPECT_EQ(bar->ScrollShift(), max - 16);
  EXPECT_TRUE(bar->TimedScrollRunning());
  SimulateMouse(bar, WM_MOUSEMOVE, fwd);
  EXPECT_FALSE(bar->TimedScrollRunning());
  // Twice the starting delay, so a timer that was still alive would have moved the shift by now.
  clock.Advance(1000);
  EXPECT_EQ(bar->ScrollShift(), max - 16);
  SimulateMouse(bar, WM_LBUTTONUP, fwd);

  // Widening the form hides the arrows and the shift falls back to 0.
  f.form->SetWidth(4000);
  // At this width all 24 buttons fit, so the old shift would only leave empty space on the left.
  // It has to be dropped together with the arrows.
  EXPECT_FALSE(bar->ScrollBtnsVisible());
  EXPECT_EQ(bar->ScrollShift(), 0);
  EXPECT_EQ(f.ItemRect(0).Left, 2);
}

TEST(StatusBarMouse, PressMoveOffAndBackReleaseOff) {
  PreviewBar f;
  Snapshot before = Grab(f.bar);
  std::vector<std::string> clicks;
  // The handler records names, not captions. These buttons were given only a text, and their name
  // follows it.
  f.bar->OnButtonClick.Code = [&](TMStatusButtonBar*, TMStatusButton* b, bool& h) {
    clicks.push_back(b->Name().c_str());
    h = true;
  };
  const TPoint p = f.Centre(1);
  const TPoint off = f.Centre(2);
  SimulateMouse(f.bar, WM_MOUSEMOVE, p);
  EXPECT_EQ(f.bar->HotItem(), 1);
  SimulateMouse(f.bar, WM_LBUTTONDOWN, p);
  EXPECT_EQ(f.bar->PressedItem(), 1);
  EXPECT_TRUE(f.bar->ShownPressed());
  // The capture keeps mouse messages coming to the bar while the button is held, even when the
  // pointer leaves it.
  EXPECT_TRUE(f.bar->MouseCapture());
  SimulateMouse(f.bar, WM_MOUSEMOVE, off);
  // The button stays the pressed item while the pointer is away; only its look changes, which is
  // why moving back shows it pressed again.
  EXPECT_FALSE(f.bar->ShownPressed());
  EXPECT_EQ(f.bar->HotItem(), -1);  // another button does not light up while one is held
  SimulateMouse(f.bar, WM_MOUSEMOVE, p);
  EXPECT_TRUE(f.bar->ShownPressed());
  SimulateMouse(f.bar, WM_MOUSEMOVE, off);
  SimulateMouse(f.bar, WM_LBUTTONUP, off);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(f.bar->PressedItem(), -1);
  // The button under the pointer lights up as soon as the release ends the hold, without a further
  // move.
  EXPECT_EQ(f.bar->HotItem(), 2);
  // A press and release on it clicks.
  SimulateClick(f.bar, p);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Wydruk"}));
  // A disabled button: no hot item, no press, no click.
  f.Btn(0)->SetEnabled(false);
  SimulateMouse(f.bar, WM_MOUSEMOVE, f.Centre(0));
  EXPECT_EQ(f.bar->HotItem(), -1);
  SimulateClick(f.bar, f.Centre(0));
  EXPECT_EQ(f.bar->PressedItem(), -1);
  // Still the one click from before: the disabled button added none.
  EXPECT_EQ(clicks.size(), 1u);
  // Leaving the bar lets the mouse go.
  SimulateMouse(f.bar, WM_MOUSEMOVE, {5, -30});
  EXPECT_EQ(f.bar->HotItem(), -1);
  // The bar holds the capture while the pointer is merely over it, too; moving outside is what
  // ends it.
  EXPECT_FALSE(f.bar->MouseCapture());
}

TEST(StatusBarMouse, RightClickWithinTwoPixelsOpensTheHelp) {
  LongBar f;
  f.Btn(1)->SetEnabled(false);
  int menus = 0;
  auto arm = [&] {
    // Cases that open no menu leave their prepared choice unused, so it is dropped before the next
    // one is queued.
    ClearPopupChoices();
    ChooseNextPopupItem([&](TPopupMenu*) {
      ++menus;
      // Null picks no item: the menu is counted and closes without running anything.
      return nullptr;
    });
  };
  struct Case {
    const char* what;
    // A button index or one of the scroll arrow ids, since Centre accepts both.
    int item;
    // Offset of the release from the press. An offset of 2 on both axes still opens the menu, 3 on
    // one axis does not.
    int dx, dy;
    bool leftBetween;
    int opens;
  };
  const Case cases[] = {
      {"button", 0, 2, -2, false, 1},
      {"disabled button", 1, 0, 0, false, 1},
      {"scroll arrow", TMStatusButtonBar::kForward, 1, 1, false, 1},
      {"disabled scroll arrow", TMStatusButtonBar::kBackward, 0, 0, false, 1},
      {"moved too far", 0, 3, 0, false, 0},
      {"left press between", 0, 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    menus = 0;
    arm();
    const TPoint p = f.Centre(c.item);
    const TPoint q(p.x + c.dx, p.y + c.dy);
    SimulateMouse(f.bar, WM_RBUTTONDOWN, p);
    // A left click in between cancels the pending right click, even though the release then comes
    // at the very same point.
    if (c.leftBetween) {
      SimulateMouse(f.bar, WM_LBUTTONDOWN, p);
      SimulateMouse(f.bar, WM_LBUTTONUP, p);
    }
    SimulateMouse(f.bar, WM_MOUSEMOVE, q);
    SimulateMouse(f.bar, WM_RBUTTONUP, q);
    EXPECT_EQ(menus, c.opens) << c.what;
    // The remembered point goes back to (-1, -1) whether or not a menu opened, so no later release
    // can pair with an old press.
    EXPECT_EQ(f.bar->RightClickPoint(), TPoint(-1, -1)) << c.what;
  }
  // The last case opens nothing, so its choice would otherwise be left waiting for another test.
  ClearPopupChoices();
}

TEST(StatusBarPaint, LooksOfPressedHotDefaultAndUnderline) {
  PreviewBar f;
  TMStatusButtonBar* bar = f.bar;
  const TRect r1 = f.ItemRect(1);
  const TPoint p = f.Centre(1);
  // Classic: hot changes nothing, pressed moves the contents 1 down and right.
  const Snapshot plain = Grab(bar);
  SimulateMouse(bar, WM_MOUSEMOVE, p);
  const Snapshot hot = Grab(bar);
  // Comparing ink boxes instead of whole pictures checks the place of the contents and leaves the
  // exact glyph pixels aside.
  EXPECT_EQ(InkBox(hot, r1, kBarFace), InkBox(plain, r1, kBarFace));
  EXPECT_EQ(hot.Pixel(r1.Left, r1.Top), kBarFace);
  SimulateMouse(bar, WM_LBUTTONDOWN, p);
  const Snapshot pressed = Grab(bar);
  TRect a = InkBox(plain, r1, kBarFace), b = InkBox(pressed, r1, kBarFace);
  EXPECT_EQ(b.Left, a.Left + 1);
  EXPECT_EQ(b.Top, a.Top + 1);
  EXPECT_EQ(pressed.Pixel(r1.Left, r1.Top), kBarFace);
  f.Png("status_bar_classic_pressed.png");
  // Releasing above the bar ends the press without a click and leaves no button hot for the next
  // look.
  SimulateMouse(bar, WM_LBUTTONUP, {p.x, -40});

  // Aero: no movement; hot and pressed tint the background.
  bar->SetControlDrawStyle(mokcdsAero);
  const TColor focus = bar->AeroColorFocusFrame();
  SimulateMouse(bar, WM_MOUSEMOVE, p);
  const Snapshot aeroHot = Grab(bar);
  // The sampled pixel is in the left margin, where no text is drawn, so it shows the plain tint.
  // The amount is 10 for hot, 20 for pressed and 5 for a default button.
  EXPECT_EQ(aeroHot.Pixel(r1.Left, r1.Top + 1), VexShiftColor(kBarFace, focus, 10, 0));
  f.Png("status_bar_aero_hot.png");
  SimulateMouse(bar, WM_LBUTTONDOWN, p);
  const Snapshot aeroPressed = Grab(bar);
  EXPECT_EQ(aeroPressed.Pixel(r1.Left, r1.Top + 1), VexShiftColor(kBarFace, focus, 20, 0));
  // Each box is measured against the tint of its own picture, because hot and pressed backgrounds
  // differ; against the bar's colour the whole button would count as ink. One column is left out
  // on each side.
  const TRect ink = InkBox(aeroPressed, TRect(r1.Left + 1, r1.Top, r1.Right - 1, r1.Bottom), aeroPressed.Pixel(r1.Left, r1.Top + 1));
  const TRect ink0 = InkBox(aeroHot, TRect(r1.Left + 1, r1.Top, r1.Right - 1, r1.Bottom), aeroHot.Pixel(r1.Left, r1.Top + 1));
  EXPECT_EQ(ink.Left, ink0.Left);
  EXPECT_EQ(ink.Top, ink0.Top);
  f.Png("status_bar_aero_pressed.png");
  SimulateMouse(bar, WM_LBUTTONUP, {p.x, -40});

  // ShowAsDefault: a double frame in the focus colour with the outer corners
  // left in the background, on a faint tint; disabled: the disabled colour.
  f.Btn(2)->SetShowAsDefault(true);
  const TRect r2 = f.ItemRect(2);
  const Snapshot def = Grab(bar);
  const TColor tint = VexShiftColor(kBarFace, focus, 5, 0);
  // Rows above the text: outer ring, inner ring, then the tinted inside;
  // the outer ring's corners keep the background.
  const int mx = (r2.Left + r2.Right) / 2;
  EXPECT_EQ(def.Pixel(mx, r2.Top), focus);
  EXPECT_EQ(def.Pixel(mx, r2.Top + 1), focus);
  EXPECT_EQ(def.Pixel(mx, r2.Bottom - 1), focus);
  EXPECT_EQ(def.Pixel(mx, r2.Bottom - 2), focus);
  EXPECT_EQ(def.Pixel(r2.Left, r2.Top + 1), focus);
  EXPECT_EQ(def.Pixel(r2.Left + 1, r2.Top + 1), focus);
  EXPECT_EQ(def.Pixel(r2.Right - 1, r2.Top + 1), focus);
  EXPECT_EQ(def.Pixel(r2.Right - 2, r2.Top + 1), focus);
  // Two pixels in from both edges is the first pixel inside the double frame.
  EXPECT_EQ(def.Pixel(r2.Left + 2, r2.Top + 2), tint);
  // The corners hold the tint and not the bar's own colour, so the tint covers the whole rectangle
  // and the frame merely skips them.
  EXPECT_EQ(def.Pixel(r2.Left, r2.Top), tint);
  EXPECT_EQ(def.Pixel(r2.Right - 1, r2.Bottom - 1), tint);
  f.Png("status_bar_default.png");
  f.Btn(2)->SetEnabled(false);
  const Snapshot dis = Grab(bar);
  EXPECT_EQ(dis.Pixel(mx, r2.Top), ColorToRGB(clGrayText));
  // Disabling changes the frame's colour and also removes the tint.
  EXPECT_EQ(dis.Pixel(r2.Left + 2, r2.Top + 2), kBarFace);
  f.Png("status_bar_disabled.png");

  // ShowAmp: the access character is underlined with a bar of text colour.
  bar->SetControlDrawStyle(mokcdsClassic);
  f.Btn(0)->SetText("E&ksport");
  // Measured while the ampersand is still an ordinary character that takes up room. The left edge
  // and the height stay the same afterwards, so this rectangle also serves for the pixel checks
  // below.
  const TRect r0 = f.ItemRect(0);
  const int rowsBefore = [&] {
    const Snapshot s = Grab(bar);
    return CountColour(s, r0, clBlack);
  }();
  f.Btn(0)->SetShowAmp(true);
  EXPECT_EQ(f.ItemRect(0).Width(), r0.Width() - f.TextWidth("&"));
  const Snapshot amp = Grab(bar);
  const int yoff = (r0.Height() - bar->TextHeight()) / 2;
  // Where the underlined letter starts: the margin, the bold short cut with its gap, then the
  // letter before the ampersand.
  const int x = r0.Left + 1 + f.TextWidth("F3_", true) + f.TextWidth("E");
  const int kw = f.TextWidth("k");
  const int y = r0.Top + yoff + bar->UnderlineTop();
  // Makes sure the underline is at least one row high, since the loop below samples its top row.
  ASSERT_GT(bar->UnderlineBottom(), bar->UnderlineTop());
  for (int i = 0; i < kw; ++i) EXPECT_EQ(amp.Pixel(x + i, y), clBlack) << i;
  EXPECT_NE(amp.Pixel(x + kw + 1, y), clBlack);
  (void)rowsBefore;
  f.Png("status_bar_amp.png");
}

TEST(StatusBarPaint, PicturesByButtonNameGreyWhenDisabledAndDroppedWithTheList) {
  PreviewBar f;
  // It has no owner, so the test deletes it itself further down, while the bar still refers to it.
  auto* pics = new TMPicList(nullptr);
  TMNamedPicture* pic = pics->Pictures()->Add();
  // Lower case on purpose: the button is called Wydruk, so the lookup must ignore case.
  pic->SetName("wydruk");
  auto square = SquarePicture(16, 16, clRed);  // white around it: the transparent colour
  pic->SetPicture(square.get());
  const int w0 = f.bar->ButtonWidth(1);
  f.bar->SetPictureList(pics);
  EXPECT_EQ(f.Btn(1)->GetNamedPicture(), pic);
  EXPECT_EQ(f.Btn(0)->GetNamedPicture(), nullptr);
  EXPECT_EQ(f.bar->ButtonWidth(1), w0 + 16 + 1);  // picture width + MarginPic
  const TRect r = f.ItemRect(1);
  const int top = r.Top + (r.Height() - 16) / 2;
  const Snapshot s = Grab(f.bar);
  f.Png("status_bar_picture.png");
  // The picture starts after the one-pixel margin, so this is its top left corner, white in the
  // source and therefore transparent.
  EXPECT_EQ(s.Pixel(r.Left + 1, top), kBarFace);
  EXPECT_EQ(s.Pixel(r.Left + 3, top + 2), clRed);
  // Column 13 of the picture is still red and the next one is not, which pins down the right edge
  // of the square and with it the picture's position.
  EXPECT_EQ(s.Pixel(r.Left + 14, top + 13), clRed);
  EXPECT_NE(s.Pixel(r.Left + 15, top + 13), clRed);
  f.Btn(1)->SetEnabled(false);
  const Snapshot g = Grab(f.bar);
  // Neither red nor background: the disabled picture is still drawn, but without its colour.
  EXPECT_NE(g.Pixel(r.Left + 5, top + 5), clRed);
  EXPECT_NE(g.Pixel(r.Left + 5, top + 5), kBarFace);
  // No picture for a size of 0, and none once the list is gone.
  f.Btn(1)->SetEnabled(true);
  f.bar->SetPictureHeight(0);
  EXPECT_EQ(f.bar->ButtonWidth(1), w0);
  f.bar->SetPictureHeight(16);
  EXPECT_EQ(f.bar->ButtonWidth(1), w0 + 17);
  delete pics;
  // The bar has to forget the list when it is destroyed, or the width and the paint below would
  // use freed memory.
  EXPECT_EQ(f.bar->PictureList(), nullptr);
  EXPECT_EQ(f.bar->ButtonWidth(1), w0);
  Grab(f.bar);
}

TEST(StatusBarLayout, PropertyClamps) {
  // A bar without a parent, so the limits must hold in the setters themselves and not depend on a
  // window or a layout.
  TMStatusButtonBar b(nullptr);
  struct Case {
    const char* what;
    // Pointers to the setter and getter let one loop run all properties; both must keep these
    // exact signatures.
    void (TMStatusButtonBar::*set)(int);
    int (TMStatusButtonBar::*get)() const;
    int value, expected;
  };
  const Case cases[] = {
      {"MarginPic low", &TMStatusButtonBar::SetMarginPic, &TMStatusButtonBar::MarginPic, 0, 1},
      {"MarginPic high", &TMStatusButtonBar::SetMarginPic, &TMStatusButtonBar::MarginPic, 101, 100},
      {"MarginLR low", &TMStatusButtonBar::SetMarginLR, &TMStatusButtonBar::MarginLR, -4, 1},
      {"MarginLR high", &TMStatusButtonBar::SetMarginLR, &TMStatusButtonBar::MarginLR, 500, 100},
      {"MarginTB low", &TMStatusButtonBar::SetMarginTB, &TMStatusButtonBar::MarginTB, -1, 0},
      {"MarginTB high", &TMStatusButtonBar::SetMarginTB, &TMStatusButtonBar::MarginTB, 101, 100},
      {"SeparatorWidth low", &TMStatusButtonBar::SetSeparatorWidth, &TMStatusButtonBar::SeparatorWidth, -1, 0},
      {"SeparatorWidth high", &TMStatusButtonBar::SetSeparatorWidth, &TMStatusButtonBar::SeparatorWidth, 11, 10},
      {"PictureWidth", &TMStatusButtonBar::SetPictureWidth, &TMStatusButtonBar::PictureWidth, -3, 0},
      {"PictureHeight", &TMStatusButtonBar::SetPictureHeight, &TMStatusButtonBar::PictureHeight, -3, 0},
  };
  for (const Case& c : cases) {
    (b.*c.set)(c.value);
    EXPECT_EQ((b.*c.get)(), c.expected) << c.what;
  }
}

TEST(StatusBarStream, PublishedPropertiesRoundTrip) {
  // Done first, because reading a stream looks up classes by name.
  RegisterStatusBarClasses();
  TMStatusButtonBar b(nullptr);
  b.SetSeparatorColor(clBlack);
  b.SetDisabledFgColor(clBlack);
  b.SetMarginPic(3);
  b.SetMarginLR(4);
  b.SetMarginTB(2);
  // Zero is a real setting here and not the default, so it must be written and survive the
  // reading.
  b.SetSeparatorWidth(0);
  b.SetControlDrawStyle(mokcdsAero);
  b.SetAeroColorFocusFrame(clRed);
  b.SetMenuColor(clWhite);
  b.MenuFont()->SetSize(14);
  b.SetPictureWidth(20);
  b.SetPictureHeight(0);
  b.SetHelpShortCut(VK_F1);
  TMStatusButton* e = b.Buttons()->Add();
  // No name is given, so the check for the name Eksport below relies on it following the text.
  e->SetText("Eksport");
  e->SetShortCut(114);
  e->SetDescription("Zapis do pliku");
  e->SetShortCutText("F3!");
  e->SetParam(5);
  e->SetShowAmp(true);
  e->SetShowAsDefault(true);
  TMStatusButton* w = b.Buttons()->Add();
  w->SetText(kWyjscie);
  w->SetEnabled(false);
  w->SetVisible(false);
  w->SetShowShortCut(false);
  // Set after the text, so the explicit name must win over the one taken from the caption.
  w->SetName("Koniec");
  auto same = [](TMStatusButtonBar& x) {
    EXPECT_EQ(x.SeparatorColor(), clBlack);
    EXPECT_EQ(x.DisabledFgColor(), clBlack);
    EXPECT_EQ(x.MarginPic(), 3);
    EXPECT_EQ(x.MarginLR(), 4);
    EXPECT_EQ(x.MarginTB(), 2);
    EXPECT_EQ(x.SeparatorWidth(), 0);
    EXPECT_EQ(x.ControlDrawStyle(), mokcdsAero);
    EXPECT_EQ(x.AeroColorFocusFrame(), clRed);
    EXPECT_EQ(x.MenuColor(), clWhite);
    EXPECT_EQ(x.MenuFont()->Size(), 14);
    EXPECT_EQ(x.PictureWidth(), 20);
    EXPECT_EQ(x.PictureHeight(), 0);
    EXPECT_EQ(x.HelpShortCut(), VK_F1);
    // A failed assertion leaves only this lambda. That protects the two button lookups below,
    // while the test itself goes on with the other format.
    ASSERT_EQ(x.Buttons()->Count(), 2);
    TMStatusButton* a = x.Buttons()->GetButtons(0);
    EXPECT_EQ(a->Name(), "Eksport");
    EXPECT_EQ(a->Text(), "Eksport");
    EXPECT_EQ(a->ShortCut(), 114);
    EXPECT_EQ(a->Description(), "Zapis do pliku");
    EXPECT_EQ(a->ShortCutText(), "F3!");
    EXPECT_EQ(a->Param(), 5);
    EXPECT_TRUE(a->ShowAmp());
    EXPECT_TRUE(a->ShowAsDefault());
    TMStatusButton* c = x.Buttons()->GetButtons(1);
    EXPECT_EQ(c->Name(), "Koniec");
    EXPECT_EQ(c->Text(), kWyjscie);
    EXPECT_FALSE(c->Enabled());
    // The stored flag is compared, as that is the value the stream carries.
    EXPECT_FALSE(c->StoredVisible());
    EXPECT_FALSE(c->ShowShortCut());
  };
  TMemoryStream stream;
  stream.WriteComponent(&b);
  // Writing leaves the position at the end, so without going back there would be nothing to read.
  stream.SetPosition(0);
  TMStatusButtonBar binary(nullptr);
  stream.ReadComponent(&binary);
  same(binary);
  const AnsiString text = ComponentToText(&b);
  TMStatusButtonBar fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  same(fromText);
  // Defaults are not written.
  TMStatusButtonBar plain(nullptr);
  // One button with only a text, so the search below also covers the defaults of a button, such as
  // Enabled and ShowShortCut.
  plain.Buttons()->Add()->SetText("A");
  const AnsiString defaults = ComponentToText(&plain);
  for (const char* name : {"SeparatorColor", "MarginLR", "SeparatorWidth", "ControlDrawStyle", "ShowShortCut",
                           "Enabled", "HelpShortCut", "PictureWidth", "MenuColor"})
    EXPECT_EQ(defaults.find(name), AnsiString::npos) << name << "\n" << defaults;
  EXPECT_EQ(plain.Align(), alBottom);
  // The least height applies from construction on, before the bar has a parent.
  EXPECT_EQ(plain.Height(), 19);
}

}  // namespace
