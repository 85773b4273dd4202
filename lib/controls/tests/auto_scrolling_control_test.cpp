// The auto-scrolling base: ranges, steps, animation on the virtual clock,
// coordinate conversions, scrolling into view, the wheel, thumb tracking,
// image scrolling and the look of the flat bars.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "lib/controls/auto_scrolling_control.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/test_support.h"
#include "surface.h"

namespace {

using qx::gui::testing::Grab;
using qx::gui::testing::VirtualClock;

// Content of stripes 10 pixels high, alternately two colours by their row in
// the content, so any wrong shift of the image shows.
constexpr TColor kStripeA = RGB(200, 40, 40);
constexpr TColor kStripeB = RGB(40, 40, 200);
// Rows 0 to 9 have the first colour, 10 to 19 the second, and so on.
TColor StripeAt(int totalY) { return (totalY / 10) % 2 ? kStripeB : kStripeA; }

// Opens the wheel handlers to the tests and records what each paint was asked to cover, so a test
// can tell a shifted image from a full repaint.
class Scroller : public TMAutoScrollingControl {
 public:
  explicit Scroller(TComponent* owner) : TMAutoScrollingControl(owner) {}
  using TMAutoScrollingControl::DoMouseWheelDown;
  using TMAutoScrollingControl::DoMouseWheelUp;
  // Tests clear the flag to have the whole client area repainted instead of the image moved.
  bool CanScrollControlImage() override { return scroll_image; }
  bool scroll_image = true;
  std::vector<TRect> painted;  // clip rectangle of every paint

 protected:
  void Paint() override {
    TRect clip = Canvas()->ClipRect();
    painted.push_back(clip);
    for (int y = clip.Top; y < clip.Bottom; ++y) {
      // The colour follows the content row, that is the client row plus the scroll position. The
      // horizontal position plays no part, because the stripes run across the full width.
      Canvas()->Brush()->SetColor(StripeAt(y + VertScrollBar()->Position()));
      Canvas()->FillRect(TRect(clip.Left, y, clip.Right, y + 1));
    }
  }
};

class AutoScroll : public ::testing::Test {
 protected:
  // A control whose client area is 283 x 200 with both bars shown over
  // content of 2000 x 3000.
  AutoScroll() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 600, 600);
    ctl = new Scroller(form.get());
    ctl->SetParent(form.get());
    // 300 x 217 outside leaves 283 x 200 inside once each bar has taken 17 pixels.
    ctl->SetBounds(10, 10, 300, 217);
    ctl->HandleNeeded();
    ctl->OnUpdatePosition.Code = [this](TMAutoScrollingControl*, int x, int y) {
      if (xs.empty() || xs.back() != x || ys.back() != y) {
        xs.push_back(x);
        ys.push_back(y);
        times.push_back(clock ? clock->Now() : 0);
      }
    };
    SetContent(2000, 3000);
    // Sizing the content may already have reported positions; the tests start from empty records.
    xs.clear();
    ys.clear();
    times.clear();
  }
  void SetContent(int w, int h) {
    ctl->SetTotalWidth(w);
    ctl->SetTotalHeight(h);
    // Called after both sizes are set, because one bar's presence changes the room left for the
    // other.
    ctl->CalcAutoRange();
  }
  void Scroll(UINT msg, int code, int pos = 0) {
    // Builds the message as a real bar would: the code in the low word, the thumb position in the
    // high word. Positions are therefore cut to 16 bits, which matters for the large range tested
    // below.
    ctl->Perform(msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
  }
  // The steps between the positions reported, from a start.
  static std::vector<int> Steps(int from, const std::vector<int>& at) {
    // Each step is measured from the position before it: from 0, the positions 5, 10, 20 give 5,
    // 5, 10.
    std::vector<int> out;
    for (int v : at) {
      out.push_back(v - from);
      from = v;
    }
    return out;
  }
  // Read from the window itself, so it tells which bars are really there and not what the control
  // believes.
  DWORD Style() { return GetWindowStyle(ctl->Handle()); }

  std::unique_ptr<TForm> form;
  Scroller* ctl = nullptr;
  // Time moves only as this clock is told to wait, which makes the animation's timing exact and
  // the tests quick.
  std::unique_ptr<VirtualClock> clock = std::make_unique<VirtualClock>();
  std::vector<int> xs, ys;
  std::vector<std::uint64_t> times;
};

TEST_F(AutoScroll, StepsFollowTheVisibleExtent) {
  ASSERT_EQ(ctl->ClientHeight(), 200);
  ASSERT_EQ(ctl->ClientWidth(), 283);
  EXPECT_TRUE(Style() & WS_VSCROLL);
  EXPECT_TRUE(Style() & WS_HSCROLL);
  // A page is nine tenths of the visible 200 pixels and a line one tenth. The scrollable range is
  // the content less the visible part, 3000 - 200.
  EXPECT_EQ(ctl->VertScrollBar()->PageStep(), 180);
  EXPECT_EQ(ctl->VertScrollBar()->LineStep(), 20);
  EXPECT_EQ(ctl->VertScrollBar()->ScrollableRange(), 2800);
  EXPECT_EQ(ctl->HorzScrollBar()->ScrollableRange(), 2000 - 283);

  // A line: 4 steps of 5; a page: 12 steps of 15, at least 10 virtual
  // milliseconds apart, with no wait before the first.
  const std::uint64_t t0 = clock->Now();
  Scroll(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(Steps(0, ys), (std::vector<int>{5, 5, 5, 5}));
  EXPECT_EQ(times.front(), t0);
  ys.clear();
  times.clear();
  const std::uint64_t t1 = clock->Now();
  Scroll(WM_VSCROLL, SB_PAGEDOWN);
  // The line above ended at 20, so the page runs from 20 to 200 in twelve steps of 15.
  EXPECT_EQ(Steps(20, ys), std::vector<int>(12, 15));
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 10u) << i;
  // Only the clock's own waits passed: 11 gaps of 10 ms.
  EXPECT_EQ(clock->Now() - t1, 110u);
  ys.clear();
  Scroll(WM_VSCROLL, SB_PAGEUP);
  // The way back mirrors the way down: twelve steps of -15 from 200.
  EXPECT_EQ(Steps(200, ys), std::vector<int>(12, -15));
}

TEST_F(AutoScroll, APageOf80EndsWithTheRest) {
  // Nine tenths of 89, cut to a whole number, is 80, and a tenth is 8.
  ctl->SetBounds(10, 10, 300, 89 + 17);  // client height 89: page 80, line 8
  ASSERT_EQ(ctl->VertScrollBar()->PageStep(), 80);
  ys.clear();
  Scroll(WM_VSCROLL, SB_PAGEDOWN);
  // 80 / 12 is 6 with 8 left over: twelve steps of 6 reach 72 and a thirteenth covers the
  // remaining 8.
  std::vector<int> want(12, 6);
  want.push_back(8);
  EXPECT_EQ(Steps(0, ys), want);
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 80);
}

TEST_F(AutoScroll, WithoutAnimationOneJump) {
  // The divisor is held within 0 to 10, and 0 turns the animation off for the rest of this test.
  ctl->VertScrollBar()->SetLineDiv(20);
  EXPECT_EQ(ctl->VertScrollBar()->LineDiv(), 10);
  ctl->VertScrollBar()->SetLineDiv(-3);
  EXPECT_EQ(ctl->VertScrollBar()->LineDiv(), 0);
  const std::uint64_t t0 = clock->Now();
  Scroll(WM_VSCROLL, SB_PAGEDOWN);
  Scroll(WM_VSCROLL, SB_LINEDOWN);
  Scroll(WM_VSCROLL, SB_LINEUP);
  // One report for each message: a page down to 180, a line to 200 and a line back to 180.
  EXPECT_EQ(ys, (std::vector<int>{180, 200, 180}));
  // A jump without steps must not wait at all.
  EXPECT_EQ(clock->Now(), t0);
  struct Case {
    int code, pos, want;
  };
  // The cases build on one another: the thumb goes to 700, and the last two codes, the end of
  // scrolling and one past the known range, must leave it there.
  for (Case c : {Case{SB_BOTTOM, 0, 2800}, Case{SB_TOP, 0, 0}, Case{SB_THUMBPOSITION, 700, 700},
                 Case{SB_ENDSCROLL, 0, 700}, Case{SB_ENDSCROLL + 1, 0, 700}}) {
    Scroll(WM_VSCROLL, c.code, c.pos);
    EXPECT_EQ(ctl->VertScrollBar()->Position(), c.want) << c.code;
  }
}

TEST_F(AutoScroll, PositionIsClampedExceptWhileReading) {
  TMControlScrollBar* v = ctl->VertScrollBar();
  v->SetPosition(99999);
  EXPECT_EQ(v->Position(), 2800);
  // The window's own bar has to follow the clamped value, not the one asked for.
  EXPECT_EQ(FlatSB_GetScrollPos(ctl->Handle(), SB_VERT), 2800);
  v->SetPosition(-5);
  EXPECT_EQ(v->Position(), 0);

  // A form being read stores what it reads; the next update clamps it.
  auto* read = new Scroller(form.get());
  // Both values lie outside the range on purpose, one above and one below, and there is no window
  // yet to measure them against.
  ReadComponentFromText(
      "object s: TMAutoScrollingControl\n  VertScrollBar.Position = 5000\n  HorzScrollBar.Position = -7\nend\n",
      read);
  EXPECT_EQ(read->VertScrollBar()->Position(), 5000);
  EXPECT_EQ(read->HorzScrollBar()->Position(), -7);
  read->SetParent(form.get());
  read->SetBounds(0, 300, 100, 100);
  read->SetTotalHeight(1000);
  read->HandleNeeded();
  // This is the update that brings the stored positions back into range.
  read->CalcAutoRange();
  EXPECT_GE(read->VertScrollBar()->Position(), 0);
  EXPECT_LE(read->VertScrollBar()->Position(), 1000 - 100);
  // No total width was set, so there is nothing to scroll sideways and -7 has to become 0.
  EXPECT_EQ(read->HorzScrollBar()->Position(), 0);
  read->VertScrollBar()->SetPosition(5000);
  EXPECT_EQ(read->VertScrollBar()->Position(), 1000 - 100);
}

TEST_F(AutoScroll, NarrowContentNeverScrollsSideways) {
  // 100 pixels of content fit into the 283 visible ones.
  SetContent(100, 3000);
  EXPECT_FALSE(Style() & WS_HSCROLL);
  EXPECT_TRUE(Style() & WS_VSCROLL);
  // The range is raised to the client width instead of staying at 100, so the scrollable part is
  // exactly 0 and not negative.
  EXPECT_EQ(ctl->HorzScrollBar()->Range(), ctl->ClientWidth());
  EXPECT_EQ(ctl->HorzScrollBar()->ScrollableRange(), 0);
  // Neither a direct position nor a page message may move a bar with nothing to scroll.
  ctl->HorzScrollBar()->SetPosition(50);
  Scroll(WM_HSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 0);
  // Without the horizontal bar the vertical one sees the full height.
  EXPECT_EQ(ctl->ClientHeight(), 217);
  EXPECT_EQ(ctl->VertScrollBar()->ScrollableRange(), 3000 - 217);
}

TEST_F(AutoScroll, ScrollInViewAndConversions) {
  ctl->HorzScrollBar()->SetMargin(5);
  ctl->VertScrollBar()->SetMargin(3);
  // Wider than the client: its left edge plus margin goes to the left.
  EXPECT_TRUE(ctl->ScrollInView(TRect(500, 10, 1000, 50)));
  // The rectangle is 500 wide against 283 visible, so its left edge decides: 500 - 5 = 495.
  // Vertically it was in view already.
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 495);
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 0);
  // Below the client: its bottom plus margin to the bottom edge.
  EXPECT_TRUE(ctl->ScrollInView(TRect(600, 400, 620, 420)));
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 495);
  // The bottom 420 plus the margin 3 is 423, which has to meet the client's lower edge at 200,
  // giving 223.
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 423 - 200);
  // Already in view, and empty rectangles: nothing moves.
  EXPECT_FALSE(ctl->ScrollInView(TRect(600, 300, 620, 320)));
  TRect null;
  TMAutoScrollingControl::SetRectNull(null);
  EXPECT_TRUE(TMAutoScrollingControl::IsRectNull(null));
  // A rectangle without width is empty wherever it lies and however tall it is.
  EXPECT_TRUE(TMAutoScrollingControl::IsRectNull(TRect(5, 5, 5, 50)));
  EXPECT_FALSE(ctl->ScrollInView(null));
  // Above and left: the top-left corner minus margins to the client origin.
  EXPECT_TRUE(ctl->ScrollInView(TRect(100, 50, 120, 60)));
  // 100 - 5 = 95 across and 50 - 3 = 47 down.
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 95);
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 47);

  int x = 100, y = 50;
  // The scroll positions 95 and 47 are taken off, and the call after it adds them back.
  ctl->TotalPoint2ClientPoint(x, y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 3);
  ctl->ClientPoint2TotalPoint(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  TRect r(100, 50, 110, 60);
  ctl->TotalRect2ClientRect(r);
  EXPECT_EQ(r, TRect(5, 3, 15, 13));
  EXPECT_FALSE(ctl->IsRectOutOfClientArea(r));
  // The limits: a right edge at -1 and a left edge at 283 are outside, while a right edge at 0
  // still counts as touching the client area.
  EXPECT_TRUE(ctl->IsRectOutOfClientArea(TRect(-20, 0, -1, 10)));
  EXPECT_TRUE(ctl->IsRectOutOfClientArea(TRect(283, 0, 290, 10)));
  EXPECT_FALSE(ctl->IsRectOutOfClientArea(TRect(-20, 0, 0, 10)));
}

class BorderedScroller : public Scroller {
 public:
  explicit BorderedScroller(TComponent* owner) : Scroller(owner) {}

 protected:
  void CreateParams(TCreateParams& params) override {
    Scroller::CreateParams(params);
    // The border takes one pixel from each side of the window.
    params.Style |= WS_BORDER;
    // With these class styles Windows would repaint the whole window at each change of size.
    EXPECT_FALSE(params.WindowClass.style & (CS_HREDRAW | CS_VREDRAW));
  }
};

TEST_F(AutoScroll, VisibleExtentCorrectsForTheOtherBar) {
  TMControlScrollBar* v = ctl->VertScrollBar();
  const int bar = GetSystemMetrics(SM_CXHSCROLL);
  // The horizontal bar is shown here, so the extent as it stands and the extent with the other bar
  // counted in are both 200; counting it out adds the bar's height.
  EXPECT_EQ(v->ControlSize(true, false), 200);
  EXPECT_EQ(v->ControlSize(false, false), 200 + bar);  // as if the other were gone
  EXPECT_EQ(v->ControlSize(false, true), 200);
  EXPECT_TRUE(v->NeedsScrollBarVisible());
  EXPECT_TRUE(v->IsScrollBarVisible());

  // A bordered window counts one pixel more per bar.
  auto* b = new BorderedScroller(form.get());
  b->SetParent(form.get());
  b->SetBounds(320, 10, 200, 150);
  b->SetTotalHeight(1000);
  b->HandleNeeded();
  b->CalcAutoRange();
  ASSERT_FALSE(GetWindowStyle(b->Handle()) & WS_HSCROLL);
  // 150 less the two border pixels. No total width was set, so no horizontal bar takes room.
  EXPECT_EQ(b->ClientHeight(), 148);
  EXPECT_EQ(b->VertScrollBar()->ControlSize(false, true), 148 - (bar + 1));
  EXPECT_EQ(b->VertScrollBar()->ControlSize(false, false), 148);
}

TEST_F(AutoScroll, WheelTakesTheVerticalBarThenTheHorizontal) {
  // Without animation each turn of the wheel is a single jump of one line.
  ctl->VertScrollBar()->SetLineDiv(0);
  ctl->HorzScrollBar()->SetLineDiv(0);
  EXPECT_TRUE(ctl->DoMouseWheelDown(TShiftState(), TPoint(0, 0)));
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 20);
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 0);
  ctl->VertScrollBar()->SetVisible(false);
  EXPECT_FALSE(Style() & WS_VSCROLL);
  EXPECT_TRUE(ctl->CanWheelUpOrDown());
  // Read after the vertical bar has gone, because the client area is wider now and the line step
  // grows with it.
  const int line = ctl->HorzScrollBar()->LineStep();
  EXPECT_TRUE(ctl->DoMouseWheelDown(TShiftState(), TPoint(0, 0)));
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), line);
  EXPECT_TRUE(ctl->DoMouseWheelUp(TShiftState(), TPoint(0, 0)));
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 0);
  ctl->HorzScrollBar()->SetVisible(false);
  EXPECT_FALSE(ctl->CanWheelUpOrDown());
  // With both bars hidden the wheel still counts as handled, though nothing moves.
  EXPECT_TRUE(ctl->DoMouseWheelDown(TShiftState(), TPoint(0, 0)));
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 0);
}

TEST_F(AutoScroll, ThumbTrackingAndLargeRanges) {
  std::vector<std::pair<int, int>> tracked;
  ctl->OnTrackPosition.Code = [&](TMAutoScrollingControl*, int x, int y) { tracked.push_back({x, y}); };
  // A position other than 0 shows that the report for one bar carries the other bar's present
  // position.
  ctl->HorzScrollBar()->SetPosition(30);
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 300);
  // Without Tracking a dragged thumb only reports where it would go; the content stays until the
  // thumb is released.
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 0);
  Scroll(WM_HSCROLL, SB_THUMBTRACK, 40);
  EXPECT_EQ(ctl->HorzScrollBar()->Position(), 30);
  EXPECT_EQ(tracked, (std::vector<std::pair<int, int>>{{30, 300}, {40, 0}}));
  ctl->VertScrollBar()->SetTracking(true);
  Scroll(WM_VSCROLL, SB_THUMBTRACK, 300);
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 300);
  // With Tracking on, the position itself moves and OnTrackPosition isn't called again, so the
  // count stays at 2.
  EXPECT_EQ(tracked.size(), 2u);

  // Beyond 32767 the message's 16 bits are not enough: the bar's own track
  // position counts.
  SetContent(2000, 100000);
  // Set before the message, because the handler has to fetch the position from here: read as a
  // signed 16-bit number, 50000 would come out as -15536.
  FlatSB_SetScrollPos(ctl->Handle(), SB_VERT, 50000, FALSE);
  Scroll(WM_VSCROLL, SB_THUMBPOSITION, 50000);
  EXPECT_EQ(ctl->VertScrollBar()->Position(), 50000);
}

TEST_F(AutoScroll, ImageScrollingRepaintsOnlyTheStrip) {
  ctl->VertScrollBar()->SetLineDiv(0);
  // Leaves nothing pending, so the paints recorded afterwards come from the scrolling alone.
  ctl->Repaint();
  ctl->painted.clear();
  Scroll(WM_VSCROLL, SB_LINEDOWN);
  ctl->Update();
  ASSERT_EQ(ctl->painted.size(), 1u);
  // The image moved up by a line of 20 pixels, so only the 20 rows uncovered at the bottom need
  // painting.
  EXPECT_EQ(ctl->painted[0], TRect(0, 180, 283, 200));
  auto check = [&](const char* what) {
    qx::gui::testing::Snapshot s = Grab(ctl);
    ASSERT_GE(s.Height, 200) << what;
    // The rows lie on both sides of a stripe's edge and of row 180, where the moved image meets
    // the painted strip.
    for (int y : {0, 9, 10, 95, 179, 180, 199})
      EXPECT_EQ(s.Pixel(5, y), StripeAt(y + ctl->VertScrollBar()->Position())) << what << " y " << y;
  };
  check("moved image");

  ctl->scroll_image = false;
  ctl->painted.clear();
  Scroll(WM_VSCROLL, SB_LINEDOWN);
  ctl->Update();
  ASSERT_EQ(ctl->painted.size(), 1u);
  // The same line step with the shifting turned off has to cover the whole client area.
  EXPECT_EQ(ctl->painted[0], TRect(0, 0, 283, 200));
  check("repainted");

  // Invalidation in content coordinates lands at the client place.
  ctl->painted.clear();
  ctl->InvalidateTotalRect(TRect(10, 50, 30, 60));
  ctl->InvalidateTotalRect(TRect(10, 5000, 30, 5010));  // outside: nothing
  ctl->Update();
  ASSERT_EQ(ctl->painted.size(), 1u);
  // Two lines have brought the position to 40, so content rows 50 to 60 lie at 10 to 20. The
  // horizontal position is 0 and leaves the columns as they are.
  EXPECT_EQ(ctl->painted[0], TRect(10, 10, 30, 20));
}

TEST_F(AutoScroll, BarSizeAndColourReachTheWindow) {
  TMControlScrollBar* v = ctl->VertScrollBar();
  v->SetColor(RGB(0, 160, 0));
  // Choosing a colour ends following the parent's.
  EXPECT_FALSE(v->ParentColor());
  v->SetSize(30);
  EXPECT_EQ(ctl->ClientWidth(), 300 - 30);
  // The wider bar leaves 270 columns, so the content has more to scroll sideways.
  EXPECT_EQ(ctl->HorzScrollBar()->ScrollableRange(), 2000 - 270);
  qx::gui::testing::Snapshot s = Grab(ctl);
  ASSERT_EQ(s.Width, 300);
  // The bar's track, well below the thumb at the top.
  EXPECT_EQ(s.Pixel(285, 150), RGB(0, 160, 0));
  v->SetParentColor(true);
  EXPECT_EQ(v->Color(), clBtnHighlight);
  EXPECT_TRUE(v->ParentColor());
  s = Grab(ctl);
  EXPECT_EQ(s.Pixel(285, 150), ColorToRGB(clBtnHighlight));
  // 0 pushes the system's size and then means it again.
  v->SetSize(0);
  EXPECT_EQ(v->Size(), 0);
  EXPECT_EQ(ctl->ClientWidth(), 300 - GetSystemMetrics(SM_CXVSCROLL));
  // The horizontal bar's height is part of the vertical extent.
  ctl->HorzScrollBar()->SetSize(25);
  EXPECT_EQ(ctl->ClientHeight(), 217 - 25);
  EXPECT_EQ(v->ScrollableRange(), 3000 - (217 - 25));
}

TEST_F(AutoScroll, PicturesOfTheStyles) {
  std::filesystem::create_directories(PictureFolder());
  // Moves both thumbs off their ends, so the pictures show track on either side.
  ctl->VertScrollBar()->SetPosition(600);
  ctl->HorzScrollBar()->SetPosition(300);
  for (TScrollBarStyle st : {ssRegular, ssFlat, ssHotTrack}) {
    ctl->VertScrollBar()->SetStyle(st);
    ctl->HorzScrollBar()->SetStyle(st);
    std::intptr_t mode = -1;
    ASSERT_TRUE(FlatSB_GetScrollProp(ctl->Handle(), WSB_PROP_VSTYLE, &mode));
    // ssFlat maps to the Encarta look and ssHotTrack to the flat mode, which the names alone don't
    // suggest.
    EXPECT_EQ(mode, st == ssRegular ? FSB_REGULAR_MODE : st == ssFlat ? FSB_ENCARTA_MODE : FSB_FLAT_MODE);
    // Indexed by the style's value, so the order has to match the enumeration.
    const char* names[] = {"regular", "flat", "hottrack"};
    EXPECT_TRUE(qx::gui::testing::SaveControlToPng(
        ctl, AnsiString(PictureFolder() + "/autoscroll_" + names[st] + ".png")));
  }
  // Hot-tracked: the arrow under the mouse rises, and falls when it leaves.
  const int bx = ctl->ClientWidth() + 2, by = 2;  // inside the up arrow
  auto corner = [&] { return Grab(ctl).Pixel(ctl->ClientWidth(), 0); };
  const TColor flat = corner();
  // Mouse messages for the non-client area carry screen coordinates.
  TPoint at = ctl->ClientToScreen(TPoint(bx, by));
  ctl->Perform(WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(corner(), ColorToRGB(clBtnHighlight));
  EXPECT_NE(flat, ColorToRGB(clBtnHighlight));
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(ctl, AnsiString(PictureFolder() + "/autoscroll_hottrack_hot.png")));
  // A move inside the client area tells the control that the mouse has left the bar.
  ctl->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(corner(), flat);
}

TEST_F(AutoScroll, PublishedBarsRoundTrip) {
  TMControlScrollBar* v = ctl->VertScrollBar();
  TMControlScrollBar* h = ctl->HorzScrollBar();
  v->SetStyle(ssFlat);
  v->SetColor(clRed);
  v->SetMargin(7);
  v->SetLineDiv(2);
  v->SetTracking(true);
  v->SetThumbSize(20);
  v->SetButtonSize(12);
  h->SetStyle(ssHotTrack);
  h->SetVisible(false);
  h->SetSize(22);
  // Within the scrollable range, so the value written is the value set.
  v->SetPosition(300);
  ctl->SetName("scroller");
  auto expect_same = [&](Scroller* c) {
    EXPECT_EQ(c->VertScrollBar()->Style(), ssFlat);
    EXPECT_EQ(c->VertScrollBar()->Color(), clRed);
    EXPECT_FALSE(c->VertScrollBar()->ParentColor());
    EXPECT_EQ(c->VertScrollBar()->Margin(), 7);
    EXPECT_EQ(c->VertScrollBar()->LineDiv(), 2);
    EXPECT_TRUE(c->VertScrollBar()->Tracking());
    EXPECT_EQ(c->VertScrollBar()->ThumbSize(), 20);
    EXPECT_EQ(c->VertScrollBar()->ButtonSize(), 12);
    EXPECT_EQ(c->VertScrollBar()->Position(), 300);
    EXPECT_EQ(c->HorzScrollBar()->Style(), ssHotTrack);
    EXPECT_FALSE(c->HorzScrollBar()->Visible());
    EXPECT_EQ(c->HorzScrollBar()->Size(), 22);
  };
  const AnsiString text = ComponentToText(ctl);
  EXPECT_NE(text.find("VertScrollBar.Style = ssFlat"), AnsiString::npos) << text;
  EXPECT_NE(text.find("VertScrollBar.Color = clRed"), AnsiString::npos) << text;
  // The horizontal margin was never changed, and a property at its default isn't written.
  EXPECT_EQ(text.find("HorzScrollBar.Margin"), AnsiString::npos) << text;
  {
    // The copy has neither parent nor window, so what is compared comes from the text alone.
    Scroller copy(nullptr);
    ReadComponentFromText(text, &copy);
    expect_same(&copy);
  }
  TMemoryStream stream;
  stream.WriteComponent(ctl);
  // Back to the start; writing left the stream at its end.
  stream.SetPosition(0);
  Scroller copy(nullptr);
  stream.ReadComponent(&copy);
  expect_same(&copy);

  // Assign copies visibility, range, position and the line step.
  Scroller other(nullptr);
  other.VertScrollBar()->Assign(v);
  EXPECT_EQ(other.VertScrollBar()->Range(), v->Range());
  EXPECT_EQ(other.VertScrollBar()->LineStep(), v->LineStep());
  // A font isn't a scroll bar, and assigning it has to raise instead of being ignored.
  EXPECT_THROW(other.VertScrollBar()->Assign(ctl->Font()), Exception);
}

}  // namespace
