// Page controls, status bars, scroll boxes and splitters.
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/make_control.h"

using namespace qx::gui::testing;

namespace {

// Builds pages, panels, scrolled content and split panels on a fresh form, then drives them by
// clicks, keys, wheel and scroll messages. Results are read back as positions, event lists or
// pixels of a snapshot. The controls belong to the form or to a control on it, so deleting the
// form in TearDown frees them.
class LayoutControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(40, 40, 420, 320);
    form->SetCaption("Layout");
  }
  void TearDown() override {
    delete form;
    // Handles what is still queued after the form has gone, so that it does not run into the next
    // test.
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
};

TEST_F(LayoutControlsTest, PageControlSwitchesPagesByClicksAndKeys) {
  auto* pc = Make<TPageControl>(form, 8, 8, 300, 200);
  TTabSheet* sheets[3];
  TEdit* edits[3];
  const char16_t* names[3] = {u"Ogólne", u"Czcionka", u"Kolory"};
  for (int i = 0; i < 3; ++i) {
    sheets[i] = new TTabSheet(form);
    // The first sheet to join becomes the active page; the later ones join hidden.
    sheets[i]->SetPageControl(pc);
    sheets[i]->SetCaption(UnicodeString(names[i]));
    edits[i] = Make<TEdit>(sheets[i], 10, 10, 100, 21);
  }
  ASSERT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->ActivePage(), sheets[0]);
  EXPECT_TRUE(sheets[0]->Visible());
  EXPECT_FALSE(sheets[1]->Visible());
  // A hidden page is laid out too, so it has its place before it is first shown.
  EXPECT_EQ(sheets[1]->BoundsRect(), pc->DisplayRect());
  std::vector<std::string> events;
  bool allow = true;
  // `allow` is read through the reference at each call, so the test can switch between accepting
  // and refusing page changes later on.
  pc->OnChanging.Code = [&](TObject*, bool& a) {
    events.push_back("changing");
    a = allow;
  };
  pc->OnChange.Code = [&](TObject*) { events.push_back("change " + std::to_string(pc->ActivePageIndex())); };
  form->Show();
  TRect tab = pc->TabRect(1);
  SimulateClick(pc, {tab.Left + 5, tab.Top + 5});
  EXPECT_EQ(pc->ActivePage(), sheets[1]);
  EXPECT_TRUE(sheets[1]->Visible());
  EXPECT_FALSE(sheets[0]->Visible());
  allow = false;
  // Refusing the change leaves a lone "changing" in the list, with no "change" after it.
  tab = pc->TabRect(2);
  SimulateClick(pc, {tab.Left + 5, tab.Top + 5});
  EXPECT_EQ(pc->ActivePage(), sheets[1]);
  allow = true;
  // The keys go to the focused control, so this also shows that Ctrl+Tab pressed inside an edit on
  // the page reaches the page control.
  edits[1]->SetFocus();
  SimulateKey(VK_TAB, TShiftState() << ssCtrl);
  EXPECT_EQ(pc->ActivePage(), sheets[2]);
  SimulateKey(VK_TAB, TShiftState() << ssCtrl << ssShift);
  EXPECT_EQ(pc->ActivePage(), sheets[1]);
  // In order: the click on tab 1, the refused click on tab 2, Ctrl+Tab to page 2, and
  // Ctrl+Shift+Tab back to page 1.
  std::vector<std::string> want = {"changing", "change 1", "changing", "changing", "change 2", "changing", "change 1"};
  EXPECT_EQ(events, want);
  std::string file = ::testing::TempDir() + "qx_page_control.png";
  EXPECT_TRUE(SaveControlToPng(form, AnsiString(file)));
  // A hidden tab is skipped; a freed page hands over to its neighbour.
  sheets[2]->SetTabVisible(false);
  // From page 1 the next one would be page 2, which has no tab now, so the search wraps round to
  // page 0.
  pc->SelectNextPage(true);
  EXPECT_EQ(pc->ActivePage(), sheets[0]);
  delete sheets[0];
  // PageCount still counts the page whose tab is hidden: two sheets are left, one of them without
  // a tab.
  EXPECT_EQ(pc->PageCount(), 2);
  EXPECT_EQ(pc->ActivePage(), sheets[1]);
  EXPECT_EQ(sheets[1]->PageIndex(), 0);
}

TEST_F(LayoutControlsTest, StatusBarPanels) {
  auto* sb = new TStatusBar(form);
  sb->SetParent(form);
  // No bounds were set: the bar places itself along the bottom edge of the form and takes its full
  // width.
  EXPECT_EQ(sb->Top() + sb->Height(), form->ClientHeight());
  EXPECT_EQ(sb->Width(), form->ClientWidth());
  TStatusPanel* a = sb->Panels()->Add();
  a->SetWidth(100);
  a->SetText("Gotowy");
  TStatusPanel* b = sb->Panels()->Add();
  b->SetStyle(psOwnerDraw);
  int draws = 0;
  sb->OnDrawPanel.Code = [&](TStatusBar* bar, TStatusPanel* p, TRect r) {
    ++draws;
    // The handler is called for the owner-drawn panel and not for the text panel beside it.
    EXPECT_EQ(p, b);
    bar->Canvas()->Brush()->SetColor(clRed);
    bar->Canvas()->FillRect(r);
  };
  form->Show();
  Snapshot s = Grab(form);
  // At least one, not exactly one, since showing the form may paint as well as the snapshot.
  EXPECT_GE(draws, 1);
  TRect r = sb->PanelRect(1);
  // The first panel is 100 wide and a gap of 2 follows it.
  EXPECT_EQ(r.Left, 102);
  // The snapshot is of the form, so a point in the bar has to be turned into form coordinates
  // first.
  TPoint p = sb->ClientToParent({r.Left + 10, r.Top + 5}, form);
  EXPECT_EQ(s.Pixel(p.x, p.y), clRed);
  sb->SetSimplePanel(true);
  sb->SetSimpleText("Drukowanie...");
  EXPECT_EQ(sb->SimpleText(), u"Drukowanie...");
}

TEST_F(LayoutControlsTest, ScrollBoxScrollsItsChildren) {
  auto* box = Make<TScrollBox>(form, 10, 10, 150, 120);
  // Reaches down to 340 in a box 120 high, but is just 100 wide, so a vertical bar is needed and a
  // horizontal one is not.
  auto* far = Make<TPanel>(box, 0, 300, 100, 40);
  form->Show();
  box->UpdateScrollBars();
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_LT(box->ClientWidth(), 150 - 4 - 10);
  // One line is 8 pixels. Children really move when the box scrolls, so Top goes from 300 to 292.
  box->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 8);
  EXPECT_EQ(far->Top(), 292);
  // Scrolls just far enough for the panel's lower edge to meet the lower edge of the view.
  box->ScrollInView(far);
  EXPECT_EQ(far->Top() + far->Height(), box->ClientHeight());
  box->Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(far->Top(), 300);
  // One notch towards the user scrolls three lines, 3 * 8 = 24.
  SimulateMouseWheel(box, {20, 20}, -WHEEL_DELTA);
  EXPECT_EQ(box->VertScrollBar()->Position(), 24);
  // With its lower edge at 90 the panel fits. The bar goes away and the position must return from
  // 24 to 0, or the content would stay shifted with no bar to bring it back.
  far->SetTop(50);
  box->UpdateScrollBars();
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
}

TEST_F(LayoutControlsTest, SplitterResizesTheControlBesideIt) {
  auto* left = new TPanel(form);
  left->SetParent(form);
  left->SetWidth(100);
  left->SetAlign(alLeft);
  auto* split = new TSplitter(form);
  split->SetParent(form);
  // A place to the right of the first panel makes the splitter line up after it. Alignment then
  // pulls it from 150 to 100, against the panel's edge.
  split->SetLeft(150);
  split->SetAlign(alLeft);
  auto* rest = new TPanel(form);
  rest->SetParent(form);
  rest->SetAlign(alClient);
  EXPECT_EQ(split->Left(), 100);
  EXPECT_EQ(split->FindControl(), left);
  int moved = 0;
  split->OnMoved.Code = [&](TObject*) { ++moved; };
  form->Show();
  SimulateMouse(split, WM_LBUTTONDOWN, {1, 10});
  // Mouse points are relative to the splitter: from 1 to 31 is 30 pixels, so the panel grows from
  // 100 to 130 before the button is released.
  SimulateMouse(split, WM_MOUSEMOVE, {31, 10});
  EXPECT_EQ(left->Width(), 130);
  EXPECT_EQ(split->Left(), 130);
  // Asks for far less than nothing, so the width stops at MinSize.
  SimulateMouse(split, WM_MOUSEMOVE, {-200, 10});
  EXPECT_EQ(left->Width(), split->MinSize());
  SimulateMouse(split, WM_LBUTTONUP, {-200, 10});
  // Two moves and a release make up one drag and give one notice.
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(rest->Left(), split->Left() + split->Width());
}

}  // namespace
