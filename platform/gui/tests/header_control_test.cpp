// The header control under a simulated mouse: dividers, resizing within
// the limits (live or at the release), clicks, drag and drop of buttons,
// owner drawing, and a handler that frees the control.
#include "platform/gui/header_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// Each test starts from four sections s0 to s3, 50 wide, so the dividers stand at 50, 100, 150 and
// 200 in a control 300 wide. The handlers set here turn the control's notices into lines of `log`,
// and the tests compare those lines with the widths and the order of the sections after simulated
// mouse input at y = 5.
class HeaderControlTest : public ::testing::Test {
 protected:
  HeaderControlTest() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 200);
    hc = new THeaderControl(form.get());
    hc->SetParent(form.get());
    hc->SetBounds(0, 0, 300, 20);
    for (int i = 0; i < 4; ++i) {
      THeaderSection* s = hc->Sections()->Add();
      // The text stays with a section when it moves, while its index does not, so Texts() can show
      // a new order.
      s->SetText(AnsiString(("s" + std::to_string(i)).c_str()));
      s->SetWidth(50);
    }
    // `w` is the width the notice carries, which may differ from s->Width() at that moment. The
    // resize line below records the width the section really has.
    hc->OnSectionTrack.Code = [this](THeaderControl*, THeaderSection* s, int w, TSectionTrackState st) {
      log.push_back("track" + std::to_string(st) + " " + std::to_string(s->Index()) + " " + std::to_string(w));
    };
    hc->OnSectionResize.Code = [this](THeaderControl*, THeaderSection* s) {
      log.push_back("resize " + std::to_string(s->Index()) + " " + std::to_string(s->Width()));
    };
    hc->OnSectionClick.Code = [this](THeaderControl*, THeaderSection* s) {
      log.push_back("click " + std::to_string(s->Index()));
    };
    form->Show();
  }
  // Plays a whole drag: the pointer arrives, presses, stops half way, reaches `to` and releases
  // there. The stop in between gives the control more than one move to follow.
  void Drag(int from, int to) {
    SimulateMouse(hc, WM_MOUSEMOVE, TPoint(from, 5));
    SimulateMouse(hc, WM_LBUTTONDOWN, TPoint(from, 5));
    SimulateMouse(hc, WM_MOUSEMOVE, TPoint((from + to) / 2, 5));
    SimulateMouse(hc, WM_MOUSEMOVE, TPoint(to, 5));
    SimulateMouse(hc, WM_LBUTTONUP, TPoint(to, 5));
  }
  std::string Texts() {
    std::string s;
    for (int i = 0; i < hc->Sections()->Count(); ++i) s += hc->Sections()->Items(i)->Text().c_str();
    return s;
  }
  std::unique_ptr<TForm> form;
  // Owned by the form, which frees it. The pointer dangles once a handler has deleted the control.
  THeaderControl* hc;
  std::vector<std::string> log;
};

TEST_F(HeaderControlTest, DividerAndSectionHitTests) {
  hc->Sections()->Items(1)->SetWidth(0);  // s1 collapsed onto s0's divider
  struct Case {
    // With s1 at width 0 the edges lie at 50, 50, 100 and 150. From 46 to 54 the answer is divider
    // 1, not 0, so a collapsed section can be pulled open again; 55 is out of reach. 199 is past
    // the last section, so both answers are -1.
    int x, divider, section;
  } cases[] = {{20, -1, 0}, {46, 1, 0}, {50, 1, 2}, {54, 1, 2}, {55, -1, 2}, {96, 2, 2}, {199, -1, -1}, {260, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(hc->DividerAt(c.x), c.divider) << c.x;
    EXPECT_EQ(hc->SectionAt(c.x), c.section) << c.x;
  }
}

TEST_F(HeaderControlTest, ResizeAtTheReleaseWithinLimits) {
  hc->Sections()->Items(0)->SetMinWidth(30);
  hc->Sections()->Items(0)->SetMaxWidth(80);
  // The pull asks for 50 + 70 = 120 and the upper limit cuts it to 80. The first notice still
  // carries the old width, 50.
  Drag(50, 120);
  EXPECT_EQ(hc->Sections()->Items(0)->Width(), 80);
  EXPECT_EQ(log.front(), "track0 0 50");
  EXPECT_EQ(log.back(), "resize 0 80");
  EXPECT_EQ(std::count(log.begin(), log.end(), "click 0"), 0);
  log.clear();
  // The divider now stands at 80, so the next drag must start there. It asks for 80 - 70 = 10 and
  // gets the lower limit, 30.
  Drag(80, 10);
  EXPECT_EQ(hc->Sections()->Items(0)->Width(), 30);
  EXPECT_EQ(log.back(), "resize 0 30");
}

TEST_F(HeaderControlTest, FullDragResizesWhileMoving) {
  int widths_seen = 0;
  hc->SetFullDrag(true);
  // Takes the place of the fixture's track handler, so no track lines reach `log` here.
  hc->OnSectionTrack.Code = [&](THeaderControl*, THeaderSection* s, int w, TSectionTrackState st) {
    if (st == tsTrackMove && s->Width() == w) ++widths_seen;
  };
  SimulateMouse(hc, WM_MOUSEMOVE, TPoint(100, 5));
  SimulateMouse(hc, WM_LBUTTONDOWN, TPoint(100, 5));
  SimulateMouse(hc, WM_MOUSEMOVE, TPoint(120, 5));
  // Pulling the divider of s1 from 100 to 120 makes it 50 + 20 = 70 while the button is still
  // down.
  EXPECT_EQ(hc->Sections()->Items(1)->Width(), 70);
  SimulateMouse(hc, WM_MOUSEMOVE, TPoint(130, 5));
  SimulateMouse(hc, WM_LBUTTONUP, TPoint(130, 5));
  EXPECT_EQ(hc->Sections()->Items(1)->Width(), 80);
  EXPECT_EQ(widths_seen, 0);  // the move notice comes before the new width
}

TEST_F(HeaderControlTest, ClicksOnlyWhereThePressStayed) {
  struct Case {
    int down, up;
    bool allow;
    // Released in the same section: a click. Pressed in s0 and released in s1: none. Released in
    // the same section with clicks not allowed: none.
    const char* expect;
  } cases[] = {{20, 30, true, "click 0"}, {20, 70, true, ""}, {70, 80, false, ""}};
  for (const Case& c : cases) {
    log.clear();
    hc->Sections()->Items(c.down / 50)->SetAllowClick(c.allow);
    SimulateMouse(hc, WM_MOUSEMOVE, TPoint(c.down, 5));
    SimulateMouse(hc, WM_LBUTTONDOWN, TPoint(c.down, 5));
    // Sections are 50 wide, so x / 50 is the index: 70 / 50 = 1. The section counts as pressed
    // even where clicks are not allowed.
    EXPECT_EQ(hc->PressedSection(), c.down / 50);
    SimulateMouse(hc, WM_MOUSEMOVE, TPoint(c.up, 5));
    SimulateMouse(hc, WM_LBUTTONUP, TPoint(c.up, 5));
    // back() must not be called on an empty vector, so an empty log is compared as an empty
    // string.
    EXPECT_EQ(log.empty() ? "" : log.back(), std::string(c.expect)) << c.down << "->" << c.up;
    EXPECT_EQ(hc->PressedSection(), -1);
  }
}

TEST_F(HeaderControlTest, DragReorderMovesAButtonUnlessRefused) {
  int ended = 0;
  hc->OnSectionEndDrag.Code = [&](TObject*) { ++ended; };
  Drag(75, 125);  // without DragReorder: no move, no click
  EXPECT_EQ(Texts(), "s0s1s2s3");
  hc->SetDragReorder(true);
  // s1 is dropped on s2 and takes its place, which moves s2 one to the left.
  Drag(75, 125);
  EXPECT_EQ(Texts(), "s0s2s1s3");
  EXPECT_EQ(ended, 1);
  // By now s3 is still last, at 150 to 200. Dropped at 10 it becomes the first and the others move
  // right.
  Drag(175, 10);
  EXPECT_EQ(Texts(), "s3s0s2s1");
  hc->OnSectionDrag.Code = [](TObject*, THeaderSection*, THeaderSection*, bool& allow) { allow = false; };
  // The refused drop leaves the order alone and sends no end-of-drag notice, so `ended` keeps the
  // 2 of the accepted moves.
  Drag(25, 125);
  EXPECT_EQ(Texts(), "s3s0s2s1");
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "click 1"), 0);
}

TEST_F(HeaderControlTest, OwnerDrawnSectionsAndAFreeingHandler) {
  std::vector<int> drawn;
  hc->Sections()->Items(2)->SetStyle(hsOwnerDraw);
  hc->OnDrawSection.Code = [&](THeaderControl*, THeaderSection* s, const TRect& r, bool) {
    drawn.push_back(s->Index());
    // Sections 0 and 1 take up 0 to 100, so the rectangle of section 2 starts at 100.
    EXPECT_EQ(r.Left, 100);
    EXPECT_EQ(r.Width(), 50);
  };
  Grab(hc);
  EXPECT_EQ(drawn, std::vector<int>{2});
  // The control is deleted in the middle of its own mouse release, so the code that called the
  // handler must not touch it afterwards.
  hc->OnSectionClick.Code = [&](THeaderControl* c, THeaderSection*) { delete c; };
  THeaderControl* doomed = hc;
  SimulateMouse(doomed, WM_MOUSEMOVE, TPoint(20, 5));
  SimulateMouse(doomed, WM_LBUTTONDOWN, TPoint(20, 5));
  SimulateMouse(doomed, WM_LBUTTONUP, TPoint(20, 5));
  // The freed control has left its parent's list. `hc` and `doomed` both dangle here and may not
  // be used again.
  EXPECT_EQ(form->ControlCount(), 0);
}

}  // namespace
