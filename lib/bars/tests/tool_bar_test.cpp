// The icon toolbar: property clamps, layout, hit tests, simulated mouse
// input, auto-repeat on the virtual clock and the drag protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar_fixture.h"
#include "platform/gui/application.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// A bar without captions: every 24-pixel icon makes a 32-pixel button.
struct Bar : BarOnForm {
  // Three buttons take 96 of the default 300 pixels, so x = 200 is empty bar in the tests below.
  explicit Bar(int width = 300, int buttons = 3) : BarOnForm(width) {
    bar->SetShowCaptions(false);
    for (int i = 0; i < buttons; ++i) AddIconButton("i_b" + IntToStr(i));
  }
  std::vector<int> Lefts() {
    std::vector<int> v;
    for (int i = 0; i < bar->Buttons()->Count(); ++i) v.push_back(bar->Buttons()->GetButtons(i)->LayoutLeft());
    return v;
  }
};

TEST(ToolBar, ButtonWidthsAndClamps) {
  Bar b;
  TMToolIcon* icon = b.bar->Icons()->GetIcons(0);
  // 24 pixels of picture plus 8 around it; a null icon is measured as a separator, here 10 wide.
  EXPECT_EQ(b.bar->ComputeButtonWidth(icon), 32);
  EXPECT_EQ(b.bar->ComputeButtonWidth(nullptr), 10);
  b.bar->SetMaxButtonWidth(20);
  // The cap of 20 is below the picture's own 24 pixels, so the width stops at 24 instead of
  // cutting into the picture.
  EXPECT_EQ(b.bar->ComputeButtonWidth(icon), 24);
  EXPECT_EQ(b.bar->ComputeButtonHeight(), 28);

  // Widths are held to 10..1000. The minimum may not exceed the maximum, and the setter called
  // last wins: here the minimum pulls the maximum up from 20 to 1000, and below the maximum of 10
  // pulls the minimum down.
  b.bar->SetMinButtonWidth(2000);
  EXPECT_EQ(b.bar->MinButtonWidth(), 1000);
  EXPECT_EQ(b.bar->MaxButtonWidth(), 1000);
  b.bar->SetMaxButtonWidth(5);
  EXPECT_EQ(b.bar->MaxButtonWidth(), 10);
  EXPECT_EQ(b.bar->MinButtonWidth(), 10);
  b.bar->SetSeparatorWidth(1);
  EXPECT_EQ(b.bar->SeparatorWidth(), 10);
  b.bar->SetSeparatorWidth(5000);
  EXPECT_EQ(b.bar->SeparatorWidth(), 1000);
  b.bar->SetRightAlignedButtons(7);
  EXPECT_EQ(b.bar->RightAlignedButtons(), 3);
  b.bar->Buttons()->Delete(2);
  EXPECT_EQ(b.bar->RightAlignedButtons(), 2);  // lowered at the next layout
  b.bar->SetMoreHeight(500);
  EXPECT_EQ(b.bar->MoreHeight(), 100);
  b.bar->SetMoreHeight(-1);
  EXPECT_EQ(b.bar->MoreHeight(), 0);
}

TEST(ToolBar, AutoSizeFollowsTheContent) {
  Bar b;
  b.bar->SetAutoSize(true);
  EXPECT_EQ(b.bar->Height(), 28);  // 24 + 4 without captions
  // MoreHeight counts only under captions.
  b.bar->SetMoreHeight(10);
  EXPECT_EQ(b.bar->Height(), 28);
  b.bar->SetShowCaptions(true);
  const int withCaptions = b.bar->Height();
  EXPECT_GT(withCaptions, 28 + 10);
  b.bar->SetMoreHeight(0);
  EXPECT_EQ(b.bar->Height(), withCaptions - 10);
}

TEST(ToolBar, LayoutFitsExactlyOrShowsArrows) {
  Bar b(96);  // three 32-pixel buttons fill it exactly
  b.bar->SetRightAlignedButtons(1);
  // The last button ends at the right edge, 100 - 32 = 68, and the 4 spare pixels lie before it.
  b.bar->SetBounds(0, 0, 100, 50);
  EXPECT_TRUE(b.bar->AllFit());
  EXPECT_EQ(b.Lefts(), (std::vector<int>{0, 32, 68}));
  b.bar->SetBounds(0, 0, 96, 50);
  EXPECT_TRUE(b.bar->AllFit());
  EXPECT_EQ(b.bar->ScrollAreaWidth(), 0);
  EXPECT_EQ(b.Lefts(), (std::vector<int>{0, 32, 64}));

  b.bar->SetBounds(0, 0, 95, 50);
  EXPECT_FALSE(b.bar->AllFit());
  EXPECT_GE(b.bar->ScrollAreaWidth(), 10);
  EXPECT_EQ(b.bar->ScrollOffset(), 0);
  EXPECT_EQ(b.Lefts(), (std::vector<int>{0, 32, 64}));  // right alignment ignored

  // A hidden button takes no room and cannot be hit; a separator cannot be
  // hit unless separators are clickable.
  b.bar->SetBounds(0, 0, 300, 50);
  b.bar->Buttons()->GetButtons(1)->SetVisible(false);
  b.bar->Buttons()->Add();  // separator after the last
  // With one button still right-aligned the new separator would go to 300 - 10 = 290; packed left
  // it covers 64..74, which is where x = 70 points.
  b.bar->SetRightAlignedButtons(0);
  // The hidden button keeps a position with no width, so the next one starts at the same 32 and x
  // = 40 hits index 2.
  EXPECT_EQ(b.Lefts(), (std::vector<int>{0, 32, 32, 64}));
  EXPECT_EQ(b.bar->Buttons()->GetButtons(3)->LayoutWidth(), 10);
  EXPECT_EQ(b.bar->TestButtonHit(40, 20), 2);
  EXPECT_EQ(b.bar->TestButtonHit(70, 20), -1);
  b.bar->SetCanClickSep(true);
  EXPECT_EQ(b.bar->TestButtonHit(70, 20), 3);
}

TEST(ToolBar, HitTestsOnTheArrowStripAndTheEdges) {
  Bar b(100, 10);
  ASSERT_FALSE(b.bar->AllFit());
  // The arrow cases below split the strip at half of this height, 25.
  ASSERT_EQ(b.bar->ClientHeight(), 50);
  const int x = 100 - 2;
  struct Case {
    int x, y, hit;
  };
  // On the strip -2 is the upper arrow, -3 the lower one and -1 a miss; the middle row 25 belongs
  // to neither. A button's first column and top row miss too: x = 32 gives -1 and x = 33 gives
  // button 1, y = 0 misses and y = 1 hits. The strip's own first column also misses.
  const Case cases[] = {{x, 24, -2}, {x, 25, -1}, {x, 26, -3}, {x, 0, -1}, {x, 50, -1},
                        {0, 20, -1}, {1, 20, 0},  {16, 0, -1}, {16, 1, 0},  {32, 20, -1},
                        {33, 20, 1}, {100 - b.bar->ScrollAreaWidth(), 20, -1}};
  for (const Case& c : cases) EXPECT_EQ(b.bar->TestButtonHit(c.x, c.y), c.hit) << c.x << "," << c.y;
}

struct Input : Bar {
  explicit Input(int width = 300, int buttons = 3) : Bar(width, buttons) {
    form->Show();
    // Both handlers write to one log, so their order can be checked. They capture this, so an
    // Input must stay where it was built.
    bar->OnButtonClick.Code = [this](TMToolBar*, TMToolButton* b) { log.push_back("bar " + std::to_string(b->Index())); };
    for (int i = 0; i < bar->Icons()->Count(); ++i) {
      TMToolIcon* icon = bar->Icons()->GetIcons(i);
      icon->SetHint("Hint " + IntToStr(i));
      // The index is captured by value, because the loop variable is gone by the time a click
      // arrives.
      icon->OnClick.Code = [this, i](TObject* sender) {
        EXPECT_EQ(sender, bar->Icons()->GetIcons(i));
        log.push_back("icon " + std::to_string(i));
      };
    }
  }
  void Mouse(UINT msg, int x, int y, TShiftState shift = TShiftState()) { SimulateMouse(bar, msg, {x, y}, shift); }
  void Click(int x, int y) {
    Mouse(WM_MOUSEMOVE, x, y);
    Mouse(WM_LBUTTONDOWN, x, y);
    Mouse(WM_LBUTTONUP, x, y);
  }
  std::vector<std::string> log;
};

TEST(ToolBarInput, ClickRunsTheBarHandlerThenTheIcons) {
  Input in;
  in.Click(40, 20);
  EXPECT_EQ(in.log, (std::vector<std::string>{"bar 1", "icon 1"}));
  // After the click the button under the mouse is hot again.
  EXPECT_EQ(in.bar->HotIndex(), 1);
  EXPECT_FALSE(in.bar->Pressed());
}

TEST(ToolBarInput, ModifiersAndDisabledIconsNeitherPressNorClick) {
  Input in;
  in.Mouse(WM_MOUSEMOVE, 40, 20);
  in.Mouse(WM_LBUTTONDOWN, 40, 20, TShiftState() << ssCtrl);
  EXPECT_FALSE(in.bar->Pressed());
  in.Mouse(WM_LBUTTONUP, 40, 20, TShiftState() << ssCtrl);
  in.bar->Icons()->GetIcons(0)->SetEnabled(false);
  in.Click(10, 20);
  EXPECT_FALSE(in.bar->Pressed());
  EXPECT_TRUE(in.log.empty());
  // Hovering the disabled icon's button makes it hot but not inside; its
  // hint is the bar's hint.
  in.Mouse(WM_MOUSEMOVE, 12, 20);
  EXPECT_EQ(in.bar->HotIndex(), 0);
  EXPECT_FALSE(in.bar->Inside());
  EXPECT_EQ(WideToAnsi(in.bar->Hint()), "Hint 0");
}

TEST(ToolBarInput, DraggedOffAndBackClicksReleasedOffDoesNot) {
  Input in;
  in.Mouse(WM_MOUSEMOVE, 10, 20);
  in.Mouse(WM_LBUTTONDOWN, 10, 20);
  // The press survives leaving the button; only Inside changes, and the release looks at where the
  // pointer is then.
  in.Mouse(WM_MOUSEMOVE, 200, 20);
  EXPECT_TRUE(in.bar->Pressed());
  EXPECT_FALSE(in.bar->Inside());
  in.Mouse(WM_MOUSEMOVE, 40, 20);  // over another button: still off
  EXPECT_FALSE(in.bar->Inside());
  in.Mouse(WM_MOUSEMOVE, 12, 20);
  EXPECT_TRUE(in.bar->Inside());
  in.Mouse(WM_LBUTTONUP, 12, 20);
  EXPECT_EQ(in.log, (std::vector<std::string>{"bar 0", "icon 0"}));

  in.log.clear();
  in.Mouse(WM_LBUTTONDOWN, 12, 20);
  in.Mouse(WM_MOUSEMOVE, 200, 20);
  in.Mouse(WM_LBUTTONUP, 200, 20);
  EXPECT_TRUE(in.log.empty());
  in.Mouse(WM_LBUTTONDOWN, 12, 20);
  in.Mouse(WM_MOUSEMOVE, 40, 20);
  in.Mouse(WM_LBUTTONUP, 40, 20);  // released over another button
  EXPECT_TRUE(in.log.empty());
}

TEST(ToolBarInput, RightClickWithinThreePixelsIsReportedInScreenCoordinates) {
  Input in;
  std::vector<TPoint> reported;
  in.bar->OnRightClick.Code = [&](TObject* sender, TShiftState, int x, int y) {
    EXPECT_EQ(sender, in.bar);
    reported.push_back({x, y});
  };
  in.Mouse(WM_RBUTTONDOWN, 40, 20);
  // Three pixels away still counts as a click, four does not; the position reported is that of the
  // release, not of the press.
  in.Mouse(WM_RBUTTONUP, 43, 20);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], in.bar->ClientToScreen(TPoint{43, 20}));
  in.Mouse(WM_RBUTTONDOWN, 40, 20);
  in.Mouse(WM_RBUTTONUP, 44, 20);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_TRUE(in.log.empty());
}

TEST(ToolBarInput, SeparatorsClickOnlyTheBarHandlerWhenClickable) {
  Input in;
  in.bar->Buttons()->Add();  // separator at 96..106
  in.Click(100, 20);
  EXPECT_TRUE(in.log.empty());
  in.bar->SetCanClickSep(true);
  in.Click(100, 20);
  EXPECT_EQ(in.log, (std::vector<std::string>{"bar 3"}));
}

TEST(ToolBarInput, DragWithoutDropIsCancelledExactlyOnce) {
  Input in;
  int drags = 0, cancels = 0;
  in.bar->OnDrag.Code = [&](TMToolBar*, TMToolButton* b, int, int) {
    // The button passed is the one pressed, even while the pointer at x = 60 is over button 1.
    EXPECT_EQ(b->Index(), 0);
    ++drags;
  };
  in.bar->OnDragCancel.Code = [&](TObject*) { ++cancels; };
  in.Mouse(WM_MOUSEMOVE, 10, 20);
  in.Mouse(WM_LBUTTONDOWN, 10, 20);
  in.Mouse(WM_MOUSEMOVE, 60, 20);
  in.Mouse(WM_MOUSEMOVE, 70, 22);
  EXPECT_TRUE(in.bar->IsDragging());
  in.Mouse(WM_LBUTTONUP, 70, 22);
  // A move after the release must not cancel a second time.
  in.Mouse(WM_MOUSEMOVE, 75, 22);
  EXPECT_GE(drags, 2);
  EXPECT_EQ(cancels, 1);

  // With OnDrop the release over the same button drops and still clicks.
  int drops = 0;
  in.bar->OnDrop.Code = [&](TMToolBar*, TMToolButton*, int x, int y) {
    EXPECT_EQ(TPoint(x, y), in.bar->ClientToScreen(TPoint{12, 20}));
    ++drops;
  };
  in.log.clear();
  in.Mouse(WM_MOUSEMOVE, 10, 20);
  in.Mouse(WM_LBUTTONDOWN, 10, 20);
  in.Mouse(WM_MOUSEMOVE, 12, 20);
  in.Mouse(WM_LBUTTONUP, 12, 20);
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(in.log, (std::vector<std::string>{"bar 0", "icon 0"}));
}

TEST(ToolBarInput, TheHintFollowsTheHoveredIcon) {
  Input in;
  in.Mouse(WM_MOUSEMOVE, 10, 20);
  EXPECT_EQ(WideToAnsi(in.bar->Hint()), "Hint 0");
  EXPECT_EQ(in.bar->HotIndex(), 0);
  // The bar takes the capture while something is hot, so that it also sees the pointer leave; it
  // gives it up over empty space.
  EXPECT_TRUE(in.bar->MouseCapture());
  in.Mouse(WM_MOUSEMOVE, 40, 20);
  EXPECT_EQ(WideToAnsi(in.bar->Hint()), "Hint 1");
  in.Mouse(WM_MOUSEMOVE, 200, 20);
  EXPECT_EQ(WideToAnsi(in.bar->Hint()), "");
  EXPECT_EQ(in.bar->HotIndex(), -1);
  EXPECT_FALSE(in.bar->MouseCapture());
}

TEST(ToolBarInput, AutoRepeatOnTheVirtualClock) {
  // Declared before the fixture, so it is in place when the bar starts its timer and outlives the
  // bar.
  VirtualClock clock;
  Input in(100, 6);  // 192 pixels of buttons
  const int x = 100 - 2;
  // The last offset worth scrolling to: it puts the end of the 192 pixels at the strip's left
  // edge, 100 - ScrollAreaWidth().
  const int maxOffset = 192 + in.bar->ScrollAreaWidth() - 100;
  std::vector<std::pair<std::uint64_t, int>> steps;
  int last = 0;
  auto record = [&] {
    if (in.bar->ScrollOffset() != last) {
      last = in.bar->ScrollOffset();
      steps.push_back({clock.Now(), last});
    }
  };
  const std::uint64_t t0 = clock.Now();
  in.Mouse(WM_MOUSEMOVE, x, 10);
  in.Mouse(WM_LBUTTONDOWN, x, 10);
  record();
  for (int i = 0; i < 4; ++i) {
    clock.Advance(60);
    record();
  }
  using Step = std::pair<std::uint64_t, int>;
  // The press scrolls 15 pixels at once. The ticks at 60 and 120 are the initial wait, then each
  // 60 ms tick adds 15.
  EXPECT_EQ(steps, (std::vector<Step>{{t0, 15}, {t0 + 180, 30}, {t0 + 240, 45}}));

  // Outside the arrow the steps pause, and resume when it comes back.
  in.Mouse(WM_MOUSEMOVE, 50, 10);
  // Two ticks pass without a step, yet the repeat stays alive: back on the arrow, the very next
  // tick scrolls with no new wait.
  clock.Advance(120);
  EXPECT_EQ(in.bar->ScrollOffset(), 45);
  in.Mouse(WM_MOUSEMOVE, x, 10);
  clock.Advance(60);
  EXPECT_EQ(in.bar->ScrollOffset(), 60);
  // It stops when the last button meets the strip.
  clock.Advance(600);
  // Ten more ticks could add 150 to the 60, more than the limit allows, yet the offset ends
  // exactly on it. The tick count stays above 0 because the arrow is still held.
  EXPECT_EQ(in.bar->ScrollOffset(), maxOffset);
  EXPECT_GT(in.bar->RepeatTicks(), 0);
  // Losing the capture stops the timer at the next tick.
  in.bar->SetMouseCapture(false);
  clock.Advance(60);
  EXPECT_EQ(in.bar->RepeatTicks(), 0);
  in.Mouse(WM_LBUTTONUP, 50, 10);

  // The back arrow stops at 0.
  in.Mouse(WM_MOUSEMOVE, x, 40);
  in.Mouse(WM_LBUTTONDOWN, x, 40);
  clock.Advance(1200);
  EXPECT_EQ(in.bar->ScrollOffset(), 0);
  in.Mouse(WM_LBUTTONUP, x, 40);
  clock.Advance(120);
  EXPECT_EQ(in.bar->RepeatTicks(), 0);
}

TEST(ToolBarInput, AClickThatFreesTheFormEndsCleanly) {
  // The form is created by hand because the click handler deletes it. It owns the bar, so the bar
  // is destroyed while its own mouse-up is still being handled.
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 100);
  auto* bar = new TMToolBar(form);
  bar->SetParent(form);
  bar->SetShowCaptions(false);
  TMToolIcon* icon = bar->Icons()->Add();
  auto pic = SquarePicture(24, 24, clRed);
  icon->SetPicture(pic.get());
  bar->Buttons()->Add()->SetIcon(icon);
  form->Show();
  bool freed = false;
  icon->OnClick.Code = [&](TObject*) {
    delete form;
    freed = true;
  };
  SimulateMouse(bar, WM_MOUSEMOVE, {10, 10});
  SimulateMouse(bar, WM_LBUTTONDOWN, {10, 10});
  SimulateMouse(bar, WM_LBUTTONUP, {10, 10});
  EXPECT_TRUE(freed);
  ProcessMessagesFor(10);
}

TEST(ToolBar, SelBtnAndInvalidateIgnoreOutOfRangeIndexes) {
  Bar b;
  b.bar->SetSelBtn(7);
  // The index is stored as given, without a clamp; painting and InvalidateButton have to cope with
  // one that names no button.
  EXPECT_EQ(b.bar->SelBtn(), 7);
  b.bar->InvalidateButton(7);
  b.bar->InvalidateButton(-5);
  b.bar->Repaint();
  b.bar->Buttons()->Clear();
  b.bar->SetSelBtn(0);
  b.bar->Repaint();
  SUCCEED();
}

}  // namespace
