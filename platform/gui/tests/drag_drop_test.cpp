// Dragging between controls by simulated input, and page controls with
// their tabs down the left edge in several rows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

struct Board {
  std::unique_ptr<TForm> form;
  TStaticText* source;
  TPanel* taker;   // accepts
  TPanel* refuser;  // has no OnDragOver
  std::vector<TDragState> states;
  int drops = 0;
  int ends = 0;
  TObject* end_target = reinterpret_cast<TObject*>(1);

  Board() : form(std::make_unique<TForm>(nullptr)) {
    form->SetBounds(10, 10, 400, 300);
    source = new TStaticText(form.get());
    source->SetParent(form.get());
    source->SetBounds(10, 10, 80, 20);
    source->OnMouseDown.Code = [this](TObject*, TMouseButton, TShiftState, int, int) { source->BeginDrag(false); };
    source->OnEndDrag.Code = [this](TObject*, TObject* target, int, int) {
      ++ends;
      end_target = target;
    };
    taker = new TPanel(form.get());
    taker->SetParent(form.get());
    taker->SetBounds(150, 10, 100, 100);
    taker->OnDragOver.Code = [this](TObject*, TObject*, int, int, TDragState state, bool& accept) {
      states.push_back(state);
      accept = true;
    };
    taker->OnDragDrop.Code = [this](TObject*, TObject*, int, int) { ++drops; };
    refuser = new TPanel(form.get());
    refuser->SetParent(form.get());
    refuser->SetBounds(150, 150, 100, 100);
    form->Show();
    ProcessMessagesFor(10);
  }
  // A point of a control in the source's client coordinates.
  TPoint At(TControl* c, TPoint p) { return source->ScreenToClient(c->ClientToScreen(p)); }
  void Press() {
    SimulateMouse(source, WM_MOUSEMOVE, TPoint(5, 5));
    SimulateMouse(source, WM_LBUTTONDOWN, TPoint(5, 5));
  }
};

}  // namespace

TEST(DragDrop, OverLeaveAndTheCursorsOfAcceptingAndRefusingControls) {
  Board b;
  b.Press();
  SimulateMouse(b.source, WM_MOUSEMOVE, b.At(b.taker, TPoint(10, 10)));
  SimulateMouse(b.source, WM_MOUSEMOVE, b.At(b.taker, TPoint(20, 20)));
  EXPECT_EQ(Screen->Cursor(), crDrag);
  SimulateMouse(b.source, WM_MOUSEMOVE, b.At(b.refuser, TPoint(20, 20)));
  EXPECT_EQ(Screen->Cursor(), crNoDrop);
  EXPECT_EQ(b.states, (std::vector<TDragState>{dsDragEnter, dsDragMove, dsDragLeave}));
  // Released over a control that does not accept: nothing is dropped.
  SimulateMouse(b.source, WM_LBUTTONUP, b.At(b.refuser, TPoint(20, 20)));
  EXPECT_EQ(b.drops, 0);
  EXPECT_EQ(b.ends, 1);
  EXPECT_EQ(b.end_target, nullptr);
  EXPECT_FALSE(b.source->Dragging());
  EXPECT_NE(Screen->Cursor(), crNoDrop);
}

TEST(DragDrop, ALostCaptureCancels) {
  Board b;
  b.Press();
  SimulateMouse(b.source, WM_MOUSEMOVE, b.At(b.taker, TPoint(10, 10)));
  ASSERT_TRUE(b.source->Dragging());
  b.taker->SetMouseCapture(true);
  EXPECT_FALSE(b.source->Dragging());
  EXPECT_EQ(b.ends, 1);
  EXPECT_EQ(b.states.back(), dsDragLeave);
  b.taker->SetMouseCapture(false);
  SimulateMouse(b.source, WM_LBUTTONUP, b.At(b.taker, TPoint(10, 10)));
  EXPECT_EQ(b.drops, 0);
}

TEST(DragDrop, ImmediateDragDropsWithoutMoving) {
  Board b;
  b.source->OnMouseDown.Code = [&b](TObject*, TMouseButton, TShiftState, int, int) { b.source->BeginDrag(true); };
  SimulateMouse(b.source, WM_MOUSEMOVE, TPoint(5, 5));
  SimulateMouse(b.source, WM_LBUTTONDOWN, TPoint(5, 5));
  SimulateMouse(b.source, WM_MOUSEMOVE, b.At(b.taker, TPoint(3, 3)));
  SimulateMouse(b.source, WM_LBUTTONUP, b.At(b.taker, TPoint(3, 3)));
  EXPECT_EQ(b.drops, 1);
  EXPECT_EQ(b.end_target, b.taker);
}

TEST(PageControlTabs, LeftTabsWrapIntoRowsWithTheActiveRowNextToThePages) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* pc = new TPageControl(&form);
  pc->SetParent(&form);
  pc->SetBounds(0, 0, 300, 200);
  pc->SetTabPosition(tpLeft);
  for (int i = 0; i < 6; ++i) {
    auto* sheet = new TTabSheet(&form);
    sheet->SetPageControl(pc);
    sheet->SetCaption("A long tab caption");
  }
  EXPECT_EQ(pc->RowCount(), 1);  // without MultiLine all stay in one row
  pc->SetMultiLine(true);
  const int rows = pc->RowCount();
  ASSERT_GT(rows, 1);
  const TRect display = pc->DisplayRect();
  for (int active : {0, 5}) {
    pc->SetActivePageIndex(active);
    const TRect a = pc->TabRect(active);
    EXPECT_EQ(a.Right + 6, display.Left + 2) << active;  // the innermost row
    EXPECT_GT(a.Height(), a.Width());                  // tabs stand upright
    for (int i = 0; i < 6; ++i) {
      const TRect r = pc->TabRect(i);
      EXPECT_LE(r.Right, display.Left);
      EXPECT_LE(r.Bottom, pc->Height());
      EXPECT_EQ(pc->IndexOfTabAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), i);
    }
  }
  // Up and down go along tabs down the side.
  form.Show();
  pc->SetFocus();
  pc->SetActivePageIndex(2);
  SimulateKey(VK_DOWN, TShiftState(), pc);
  EXPECT_EQ(pc->ActivePageIndex(), 3);
  SimulateKey(VK_UP, TShiftState(), pc);
  SimulateKey(VK_UP, TShiftState(), pc);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  // A highlighted tab is painted differently.
  const Snapshot plain = Grab(pc);
  pc->Pages(0)->SetHighlighted(true);
  EXPECT_NE(Grab(pc).Pixels, plain.Pixels);
}
