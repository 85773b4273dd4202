/*
 * Exercises the editor form's field panel: its tabs, choosing fields, wheel scrolling, dragging a
 * caption onto the canvas and the Delete key. The tests call a handler directly or send simulated
 * input, then read the form's state back. A field goes by two numbers: its id, held in
 * current_field_id, and its catalogue index, which picks its caption box, count box and mok_info
 * entry; FindField turns the first into the second. The colours of the boxes and the chosen flags
 * are separate state, so Highlighted() and CurrentChosen() read them separately.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "editor/editor_pictures.h"
#include "editor/main_form.h"
#include "editor_fixture.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/menus.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// The window is really shown and its messages are pumped before a test starts, because the tests
// depend on laid-out controls for click positions and pixels.
class Panel : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    form = std::make_unique<TFrmQXEdytor>(nullptr, 96);
    form->Show();
    ProcessMessagesFor(10);
  }
  void TearDown() override {
    // The form has to go before the base fixture tears down; left to the member's own destructor
    // it would outlive that call.
    form.reset();
    EditorTest::TearDown();
  }
  TFrmQXEdytor& f() { return *form; }
  // Takes a field id, not an index: id 36 sits at index 3. The result of FindField is used
  // unchecked, so pass only ids the catalogue holds.
  TStaticText* CaptionOf(int field_id) {
    return f().caption_boxes[static_cast<std::size_t>(f().view.FindField(field_id))];
  }
  // Indexes whose boxes have the chosen look.
  std::set<int> Highlighted() {
    std::set<int> on;
    for (int i = 0; i < kFieldCount; ++i) {
      TStaticText* caption = f().caption_boxes[static_cast<std::size_t>(i)];
      TStaticText* count = f().count_boxes[static_cast<std::size_t>(i)];
      // Black, opaque and white text must hold together. If caption and count box disagree the
      // test fails but runs on, and the caption decides what is returned.
      const bool a = caption->Color() == clBlack && !caption->Transparent() && caption->Font()->Color() == clWhite;
      const bool b = count->Color() == clBlack && !count->Transparent() && count->Font()->Color() == clWhite;
      EXPECT_EQ(a, b) << i;
      if (a) on.insert(i);
    }
    return on;
  }
  // The index if exactly one field is flagged, otherwise minus the number flagged: none gives 0,
  // two give -2.
  int CurrentChosen() {
    int n = 0, last = -1;
    for (int i = 0; i < kFieldCount; ++i)
      if (f().view.mok_info[static_cast<std::size_t>(i)].chosen) ++n, last = i;
    return n == 1 ? last : -n;
  }

  std::unique_ptr<TFrmQXEdytor> form;
};

// Looks at direct children only and returns the first scroll box, or null, which callers assert
// against before use.
TScrollBox* BoxOf(TTabSheet* sheet) {
  for (int j = 0; j < sheet->ControlCount(); ++j)
    if (auto* box = dynamic_cast<TScrollBox*>(sheet->Controls(j))) return box;
  return nullptr;
}

}  // namespace

TEST_F(Panel, TenTabsHoldEveryIndexOnce) {
  // Boxes per tab in page order; they add up to the 339 distinct indexes required below.
  const int counts[10] = {45, 29, 18, 61, 39, 21, 27, 6, 88, 5};
  ASSERT_EQ(f().bl_fields->PageCount(), 10);
  std::map<int, int> seen;
  for (int p = 0; p < 10; ++p) {
    TScrollBox* box = BoxOf(f().bl_fields->Pages(p));
    ASSERT_TRUE(box);
    int n = 0;
    for (int j = 0; j < box->ControlCount(); ++j) {
      const AnsiString name = box->Controls(j)->Name();
      // rfind from position 0 can match only at the start, so this is a prefix test. The prefix is
      // 10 characters long, hence substr(10): "st_mok_box45" gives 45.
      if (name.rfind("st_mok_box", 0) != 0) continue;
      ++n;
      ++seen[std::stoi(name.substr(10))];
    }
    EXPECT_EQ(n, counts[p]) << p;
  }
  ASSERT_EQ(seen.size(), 339u);
  for (auto [index, times] : seen) EXPECT_EQ(times, 1) << index;
  // The tabs run down the left edge in more than one row; the first one
  // is highlighted at start, and a change moves the highlight.
  EXPECT_EQ(f().bl_fields->TabPosition(), tpLeft);
  EXPECT_LT(f().bl_fields->TabRect(0).Right, f().bl_fields->DisplayRect().Left);
  // With whole pixels, less than Top + 1 means at most Top, so neighbouring tabs may touch but not
  // overlap.
  EXPECT_LT(f().bl_fields->TabRect(0).Bottom, f().bl_fields->TabRect(1).Top + 1);
  EXPECT_TRUE(f().bl_fields->Pages(0)->Highlighted());
  // The second target starts from page 3, so it also proves that a highlight set by a change is
  // taken away again.
  for (int target : {3, 9}) {
    f().bl_fields->ChangeActivePage(f().bl_fields->Pages(target));
    for (int p = 0; p < 10; ++p) EXPECT_EQ(f().bl_fields->Pages(p)->Highlighted(), p == target) << p;
  }
  // A click on a tab goes the same way.
  const TRect tab = f().bl_fields->TabRect(5);
  SimulateClick(f().bl_fields, TPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  EXPECT_EQ(f().bl_fields->ActivePageIndex(), 5);
  EXPECT_TRUE(f().bl_fields->Pages(5)->Highlighted());
  EXPECT_FALSE(f().bl_fields->Pages(9)->Highlighted());
}

TEST_F(Panel, ClickChoosesOneFieldAndClearsTheCanvasSelection) {
  f().label.label_width = 60;
  f().sb_grid_showClick(nullptr);
  auto shape = std::make_unique<Shape>();
  shape->x1 = 10;
  shape->y1 = 10;
  shape->x2 = 25;
  shape->y2 = 20;
  f().label.elements.push_back(std::move(shape));
  const Snapshot plain = Grab(f().kartka);
  f().label.elements[0]->selected = 1;
  f().selected_index = 0;
  // Writing the selection fields directly repaints nothing, so the canvas is invalidated to get
  // the marks into the next picture.
  f().kartka->Invalidate();
  const Snapshot marked = Grab(f().kartka);
  // Without a visible difference here, the comparison with the plain picture after the click would
  // prove nothing.
  ASSERT_NE(plain.Pixels, marked.Pixels);
  // Both buttons start opposite to what is expected after the click, so each one has to be
  // switched.
  f().sb_erase->SetEnabled(true);
  f().sb_put->SetEnabled(false);

  TStaticText* caption = CaptionOf(36);
  SimulateClick(caption, TPoint(20, 8));
  EXPECT_EQ(f().current_field_id, 36);
  EXPECT_EQ(Highlighted(), std::set<int>{3});
  EXPECT_EQ(CurrentChosen(), 3);
  EXPECT_EQ(f().selected_index, 255);
  EXPECT_EQ(f().label.elements[0]->selected, 0);
  EXPECT_TRUE(f().sb_put->Enabled());
  EXPECT_FALSE(f().sb_erase->Enabled());
  // The marks are gone from the window without a repaint.
  EXPECT_EQ(Grab(f().kartka).Pixels, plain.Pixels);

  f().pola_mokClick(CaptionOf(24));
  EXPECT_EQ(Highlighted(), std::set<int>{45});
}

TEST_F(Panel, ClickSwitchesAnArmedToolOnly) {
  struct Case {
    int field_id;
    int kind;
    TCursor cursor;
  };
  f().tool_kind = 1;
  f().kartka->SetCursor(TEXT_CURSOR);
  // Neighbouring cases differ in kind and cursor (3, 2, 3, 7, 2, after a start of 1), so a value
  // left over from the previous case cannot pass.
  for (const Case& c : {Case{3, 3, BARCODE_CURSOR}, Case{1, 2, MOK_CURSOR}, Case{206, 3, BARCODE_CURSOR},
                        Case{155, 7, GRAPHICS_CURSOR}, Case{36, 2, MOK_CURSOR}}) {
    f().pola_mokClick(CaptionOf(c.field_id));
    EXPECT_EQ(f().tool_kind, c.kind) << c.field_id;
    EXPECT_EQ(f().kartka->Cursor(), c.cursor) << c.field_id;
  }
  // No tool armed: the field is chosen, tool and cursor stay.
  f().tool_kind = 0;
  f().kartka->SetCursor(crDefault);
  f().pola_mokClick(CaptionOf(3));
  EXPECT_EQ(f().current_field_id, 3);
  EXPECT_EQ(f().tool_kind, 0);
  EXPECT_EQ(f().kartka->Cursor(), crDefault);
}

TEST_F(Panel, DoubleClickChoosesAndRunsAdd) {
  int adds = 0;
  // A counter replaces the real add command, so nothing is put on the label and only the calls are
  // measured.
  f().sb_put->OnClick.Code = [&adds](TObject*) { ++adds; };
  f().sb_put->SetEnabled(false);
  f().pola_mokDblClick(CaptionOf(62));
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(f().current_field_id, 62);
  EXPECT_EQ(CurrentChosen(), f().view.FindField(62));
  // Through the mouse: the click first, then the double click.
  TStaticText* caption = CaptionOf(1);
  SimulateMouse(caption, WM_MOUSEMOVE, TPoint(20, 8));
  SimulateMouse(caption, WM_LBUTTONDOWN, TPoint(20, 8));
  SimulateMouse(caption, WM_LBUTTONUP, TPoint(20, 8));
  // Windows sends the double click message in place of the second button-down, so the sequence is
  // down, up, double click, up. The total of 2 below is the direct call plus one from here; the
  // first click adds none.
  SimulateMouse(caption, WM_LBUTTONDBLCLK, TPoint(20, 8));
  SimulateMouse(caption, WM_LBUTTONUP, TPoint(20, 8));
  EXPECT_EQ(adds, 2);
  EXPECT_EQ(f().current_field_id, 1);
  EXPECT_EQ(Highlighted(), std::set<int>{0});
}

TEST_F(Panel, WheelScrollsTwentyPixelsWhateverTheDelta) {
  TTabSheet* sheet = f().bl_fields->Pages(8);  // 88 fields: taller than the panel
  f().bl_fields->ChangeActivePage(sheet);
  TScrollBox* box = BoxOf(sheet);
  ASSERT_TRUE(box);
  // Starts far enough from the top for steps both ways; the assert catches a range too short to
  // hold 200.
  box->VertScrollBar()->SetPosition(200);
  ASSERT_EQ(box->VertScrollBar()->Position(), 200);
  struct Case {
    int delta;
    int step;
  };
  // Only the sign of the delta counts, and 0 goes with the negative ones. The position runs 200,
  // 180, 160, 180, 200.
  for (const Case& c : {Case{120, -20}, Case{360, -20}, Case{0, 20}, Case{-120, 20}}) {
    const int before = box->VertScrollBar()->Position();
    bool handled = false;
    f().mok_scrollMouseWheel(box, TShiftState(), c.delta, TPoint(0, 0), handled);
    EXPECT_EQ(box->VertScrollBar()->Position(), before + c.step) << c.delta;
  }
  // Real wheel turns over a caption: the same 20 pixels each.
  for (const Case& c : {Case{360, -20}, Case{-120, 20}}) {
    const int before = box->VertScrollBar()->Position();
    // Makes sure a caption lies under the pointer, so the turn has to get from the child control
    // to the scroll box.
    ASSERT_TRUE(dynamic_cast<TStaticText*>(FindVCLWindow(box->ClientToScreen(TPoint(20, 100)))));
    SimulateMouseWheel(box, TPoint(20, 100), c.delta);
    EXPECT_EQ(box->VertScrollBar()->Position(), before + c.step) << c.delta;
  }
}

TEST_F(Panel, FollowingTheCanvas) {
  auto barcode = std::make_unique<Barcode>();
  barcode->field_id = 37;
  auto field = std::make_unique<Mok>();
  field->field_id = 36;
  auto line = std::make_unique<Line>();
  f().label.elements.push_back(std::move(barcode));
  f().label.elements.push_back(std::move(field));
  f().label.elements.push_back(std::move(line));
  struct Case {
    int index;
    bool buttons;
    int current;
    int chosen;  // catalogue index, or 0 for none chosen
  };
  // The barcode enables the buttons, but its id 37 is not taken over: the current id stays 5. The
  // field at index 1 brings its id 36 and flag 3. The line does neither, and its buttons stay off.
  for (const Case& c : {Case{0, true, 5, 0}, Case{1, true, 36, 3}, Case{2, false, 5, 0}}) {
    f().current_field_id = 5;
    // A stale flag at index 10 that each case must clear; if it stayed, CurrentChosen() would give
    // 10 or a negative count.
    f().view.mok_info[10].chosen = 1;
    f().sb_put->SetEnabled(false);
    f().sb_erase->SetEnabled(false);
    f().selected_index = c.index;
    f().mok_synchro();
    EXPECT_EQ(f().sb_put->Enabled(), c.buttons) << c.index;
    EXPECT_EQ(f().sb_erase->Enabled(), c.buttons) << c.index;
    EXPECT_EQ(f().current_field_id, c.current) << c.index;
    EXPECT_EQ(CurrentChosen(), c.chosen) << c.index;
  }
  // The boxes keep their look.
  EXPECT_TRUE(Highlighted().empty());
}

TEST_F(Panel, CaptionDragsOntoTheCanvasBeyondTheThreshold) {
  struct Seen {
    int overs = 0;
    int drops = 0;
    TObject* source = nullptr;
    TPoint at{-1, -1};
  } seen;
  f().kartka->OnDragOver.Code = [&seen](TObject*, TObject* source, int, int, TDragState, bool& accept) {
    ++seen.overs;
    seen.source = source;
    accept = true;
  };
  f().kartka->OnDragDrop.Code = [&seen](TObject*, TObject* source, int x, int y) {
    ++seen.drops;
    seen.source = source;
    seen.at = TPoint(x, y);
  };
  TStaticText* caption = CaptionOf(36);
  // The caption gets the mouse messages for the whole drag, so canvas points are converted through
  // the screen into its client coordinates, even when they lie outside it.
  auto on_caption = [&](TPoint kartka_point) {
    return caption->ScreenToClient(f().kartka->ClientToScreen(kartka_point));
  };
  // Within the threshold it stays a click.
  SimulateMouse(caption, WM_MOUSEMOVE, TPoint(20, 8));
  SimulateMouse(caption, WM_LBUTTONDOWN, TPoint(20, 8));
  EXPECT_TRUE(caption->Dragging());
  // 4 pixels on each axis is still a click, although Dragging() is already true from the press.
  // The later move from 20 to 27, 7 pixels, is beyond the threshold.
  SimulateMouse(caption, WM_MOUSEMOVE, TPoint(24, 12));
  EXPECT_EQ(seen.overs, 0);
  SimulateMouse(caption, WM_LBUTTONUP, TPoint(24, 12));
  EXPECT_FALSE(caption->Dragging());
  EXPECT_EQ(f().current_field_id, 36);
  EXPECT_EQ(seen.drops, 0);

  // Beyond it the canvas is asked and takes the drop where it lands.
  f().current_field_id = 1;
  // The current id was set to 1 beforehand, so a click wrongly run at the end of the drag would
  // show as 36.
  SimulateMouse(caption, WM_LBUTTONDOWN, TPoint(20, 8));
  SimulateMouse(caption, WM_MOUSEMOVE, TPoint(27, 8));
  SimulateMouse(caption, WM_MOUSEMOVE, on_caption(TPoint(50, 60)));
  EXPECT_GT(seen.overs, 0);
  EXPECT_EQ(seen.source, caption);
  EXPECT_EQ(Screen->Cursor(), crDrag);
  SimulateMouse(caption, WM_MOUSEMOVE, on_caption(TPoint(100, 120)));
  SimulateMouse(caption, WM_LBUTTONUP, on_caption(TPoint(100, 120)));
  EXPECT_EQ(seen.drops, 1);
  EXPECT_EQ(seen.at, TPoint(100, 120));
  EXPECT_FALSE(caption->Dragging());
  EXPECT_NE(Screen->Cursor(), crDrag);
  EXPECT_EQ(f().current_field_id, 1);  // a drop is no click

  // Esc cancels: nothing is dropped.
  SimulateMouse(caption, WM_LBUTTONDOWN, TPoint(20, 8));
  SimulateMouse(caption, WM_MOUSEMOVE, on_caption(TPoint(50, 60)));
  // The key goes to the panel rather than the caption and must still end the drag. The release
  // over the canvas then leaves the count at the 1 from the earlier drop.
  SimulateKey(VK_ESCAPE, TShiftState(), f().bl_fields);
  EXPECT_FALSE(caption->Dragging());
  SimulateMouse(caption, WM_LBUTTONUP, on_caption(TPoint(50, 60)));
  EXPECT_EQ(seen.drops, 1);
}

TEST_F(Panel, DeleteKeyRunsTheRemoveCommandOnlyWithASelection) {
  int removes = 0;
  f().pm_usun->OnClick.Code = [&removes](TObject* sender) {
    EXPECT_EQ(sender, nullptr);
    ++removes;
  };
  WORD key = VK_DELETE;
  f().FormKeyDown(nullptr, key, TShiftState());
  EXPECT_EQ(removes, 0);
  f().selected_index = 0;
  // Sent to the panel with Shift held: the form must get the key from a child control, and the
  // modifier must not stop the command.
  SimulateKey(VK_DELETE, TShiftState() << ssShift, f().bl_fields);
  EXPECT_EQ(removes, 1);
  key = VK_INSERT;
  f().FormKeyDown(nullptr, key, TShiftState());
  EXPECT_EQ(removes, 1);
}
