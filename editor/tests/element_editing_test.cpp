/*
 * Drives the label editor's main window the way a user would, with simulated mouse and key
 * messages, direct calls of its click handlers and scripted answers to dialogs, message boxes and
 * popup menus, then checks the label's elements, the editor's state and the painted canvas. The
 * fixture builds a new window and new dialogs for each test. Elements are given in millimetres and
 * pointer positions in canvas pixels, with mm() linking the two. Answers are queued before the
 * action that asks for them, because a modal dialog or message box runs inside that action.
 * Element helpers bypass the editor, so tests that depend on use counts set those by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_pictures.h"
#include "editor/element_dialog.h"
#include "editor/graphic_dialog.h"
#include "editor/line_dialog.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "editor_fixture.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }

// Owns the window under test, while the dialogs live in globals that the editor shares. Tests that
// need a second clean start, such as one per table row, call Fresh() again.
class Editing : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Answers, drivers and logs are global to the test support code, so whatever an earlier test
    // left queued must go before this one starts.
    ClearModalDrivers();
    ClearMessageBoxAnswers();
    ClearMessageBoxLog();
    ClearPopupChoices();
    SetModalTimeout(5000);
    Fresh();
  }
  // A new main window and new dialogs.
  void Fresh() {
    // The window goes before the dialogs it opens, and the new dialogs exist before the new window
    // does. On the first call the form is null and the reset does nothing.
    form.reset();
    DeleteDialogs();
    d_text = new Td_text(nullptr);
    d_shape = new Td_shape(nullptr);
    d_line = new Td_line(nullptr);
    d_mok = new Td_mok(nullptr);
    d_graphic = new Td_graphic(nullptr);
    form = std::make_unique<TFrmQXEdytor>(nullptr, 96);
    form->Show();
    ProcessMessagesFor(10);
    Application->ProcessMessages();
  }
  void TearDown() override {
    form.reset();
    DeleteDialogs();
    ClearModalDrivers();
    ClearMessageBoxAnswers();
    ClearPopupChoices();
    // Puts back the limit that SetUp set, so it holds for these tests only.
    SetModalTimeout(0);
    EditorTest::TearDown();
  }
  // The globals are set to null after deletion, so running this twice in a row is harmless:
  // deleting null does nothing. Fresh() and TearDown() both rely on that.
  static void DeleteDialogs() {
    delete d_text;
    delete d_shape;
    delete d_line;
    delete d_mok;
    delete d_graphic;
    d_text = nullptr;
    d_shape = nullptr;
    d_line = nullptr;
    d_mok = nullptr;
    d_graphic = nullptr;
  }
  TFrmQXEdytor& f() { return *form; }
  // Refers to the vector inside the current window. A reference kept across Fresh() would dangle,
  // so tests call this anew each time.
  std::vector<std::unique_ptr<Bazowy>>& els() { return f().label.elements; }

  // Appends an element straight to the label, without the editor's placing code: no dialog, no use
  // count, no modified flag. The returned reference stays valid while the vector grows or shifts,
  // since the vector holds pointers, and ends when that element is deleted.
  template <class T>
  T& Add(std::unique_ptr<T> e) {
    e->GetFrame(nullptr);
    T& ref = *e;
    els().push_back(std::move(e));
    return ref;
  }
  // Corners are in millimetres. Layer 1, the default, is the lower layer and 0 the upper one,
  // which matters for which element a press picks.
  Shape& Box(int x1, int y1, int x2, int y2, unsigned char layer = 1, bool fill = true) {
    auto s = std::make_unique<Shape>();
    s->x1 = static_cast<std::int16_t>(x1);
    s->y1 = static_cast<std::int16_t>(y1);
    s->x2 = static_cast<std::int16_t>(x2);
    s->y2 = static_cast<std::int16_t>(y2);
    s->fill = fill ? 1 : 0;
    s->layer = layer;
    return Add(std::move(s));
  }
  Line& Segment(int x1, int y1, int x2, int y2) {
    auto s = std::make_unique<Line>();
    s->x1 = static_cast<std::int16_t>(x1);
    s->y1 = static_cast<std::int16_t>(y1);
    s->x2 = static_cast<std::int16_t>(x2);
    s->y2 = static_cast<std::int16_t>(y2);
    return Add(std::move(s));
  }
  // Places a field of one row with its default sizes. Startup needs a canvas, which a small
  // throwaway bitmap provides without touching the window. The field's use count stays as it was,
  // so deletion tests set it themselves.
  Mok& Field(int field_id, int x1, int y1) {
    auto m = std::make_unique<Mok>();
    m->field_id = field_id;
    m->x1 = static_cast<std::int16_t>(x1);
    m->y1 = static_cast<std::int16_t>(y1);
    TBitmap measure(8, 8);
    m->Startup(measure.Canvas());
    return Add(std::move(m));
  }

  // Mouse on the canvas, in canvas pixels.
  void Move(int x, int y) { SimulateMouse(f().kartka, WM_MOUSEMOVE, TPoint(x, y)); }
  void Down(int x, int y) { SimulateMouse(f().kartka, WM_LBUTTONDOWN, TPoint(x, y)); }
  void Up(int x, int y) { SimulateMouse(f().kartka, WM_LBUTTONUP, TPoint(x, y)); }
  // The move comes first because hovering is what sets handle_code, which tells the editor what
  // lies under the pointer when the button goes down.
  void Press(int x, int y) {
    Move(x, y);
    Down(x, y);
    Up(x, y);
  }
  // Two moves are sent while the button is down, by way of the midpoint. Drawing done at the
  // halfway position therefore has to be undone at the second one.
  void Drag(TPoint from, TPoint to) {
    Move(from.x, from.y);
    Down(from.x, from.y);
    Move((from.x + to.x) / 2, (from.y + to.y) / 2);
    Move(to.x, to.y);
    Up(to.x, to.y);
  }
  // The next dialog ends with `result`, after `change` ran on it.
  static void NextDialog(TModalResult result, std::function<void()> change = {}) {
    DriveNextModal(
        [result, change](TCustomForm* form) {
          if (change) change();
          form->SetModalResult(result);
        },
        result);
  }
  // Boxes and mok_info share one index, found from the field id through FindField. A field in use
  // shows its count; an unused one shows a single space, not "0".
  std::string CountBox(int field_id) {
    return Utf8(f().count_boxes[static_cast<std::size_t>(f().view.FindField(field_id))]->GetText());
  }
  int Uses(int field_id) { return f().view.mok_info[static_cast<std::size_t>(f().view.FindField(field_id))].use_count; }
  Snapshot Shot() { return Grab(f().kartka); }
  // Invalidates the canvas first, so the picture comes from a full repaint. Shot() takes it as it
  // stands, and comparing the two reveals pixels that partial drawing left stale.
  Snapshot FreshPaint() {
    f().kartka->Invalidate();
    return Grab(f().kartka);
  }
  // Counts pixels that differ. Pictures of unequal size give -1, so a check against 0 fails for
  // them too instead of reading past the shorter one.
  static int Differences(const Snapshot& a, const Snapshot& b) {
    if (a.Pixels.size() != b.Pixels.size()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.Pixels.size(); ++i) n += a.Pixels[i] != b.Pixels[i];
    return n;
  }

  std::unique_ptr<TFrmQXEdytor> form;
};

// At 96 ppi and zoom 1 a millimetre is 4 pixels; mm(n) is a pixel inside
// millimetre n.
int mm(int n) { return n * 4 + 1; }

// ---- selecting -------------------------------------------------------------

TEST_F(Editing, PressSelectsLayerZeroFirstThenTheLowerIndex) {
  Box(10, 10, 30, 30);     // 0, lower layer
  Box(20, 20, 40, 40);     // 1, lower layer, drawn over 0
  Box(35, 35, 50, 50, 0);  // 2, upper layer
  // (25, 25) lies in boxes 0 and 1 and picks 0, although 1 is drawn over it. (38, 38) lies in 1
  // and 2 and picks 2, because layer 0 is searched before the index counts. (70, 70) hits nothing,
  // which selected_index shows as 255.
  struct Case {
    int x, y, selected;
  } cases[] = {{25, 25, 0}, {32, 32, 1}, {38, 38, 2}, {45, 45, 2}, {15, 15, 0}, {70, 70, 255}};
  for (const Case& c : cases) {
    Press(mm(c.x), mm(c.y));
    EXPECT_EQ(f().selected_index, c.selected) << c.x;
    // The flag on the elements and selected_index must agree. For 255 no index matches, so this
    // expects each flag to be 0.
    for (std::size_t i = 0; i < els().size(); ++i)
      EXPECT_EQ(els()[i]->selected, static_cast<int>(i) == c.selected ? 1 : 0) << c.x << " " << i;
    EXPECT_EQ(f().mouse_mode, 0);
  }
}

// A press counts as a move of zero length: the coordinates stay, yet the label is marked as
// changed.
TEST_F(Editing, PressAndReleaseWithoutMovingMarksTheLabelModified) {
  Shape& s = Box(10, 10, 30, 30);
  f().modified = 0;
  Press(mm(15), mm(15));
  EXPECT_EQ(f().modified, 1);
  EXPECT_EQ(s.x1, 10);
  EXPECT_EQ(s.x2, 30);
}

TEST_F(Editing, PositionTextFollowsThePointerAndClearsOnLeaving) {
  // Pixels divide by 4 and drop the rest: 50 gives 12 and 30 gives 7, padded to two places. With
  // the grid on, 7 goes down to 6, the multiple of 3 below it, while 12 already is one.
  Move(50, 30);
  EXPECT_EQ(Utf8(f().pos_text->GetText()), "X:12 Y: 7");
  f().label.grid_snap = true;  // 3 mm steps
  Move(50, 30);
  EXPECT_EQ(Utf8(f().pos_text->GetText()), "X:12 Y: 6");
  SimulateMouse(f().bl_fields, WM_MOUSEMOVE, TPoint(20, 20));
  ProcessMessagesFor(10);
  EXPECT_EQ(Utf8(f().pos_text->GetText()), "X: - Y: -");
}

// ---- moving ----------------------------------------------------------------

TEST_F(Editing, MovingInMillimetresOrGridStepsAndStoppedAtTheEdge) {
  // The first target is 26 and 10 pixels away, that is 6 and 2 whole millimetres, so (10, 10)
  // becomes (16, 12). With the grid, 16 goes to 15 and 12 stays. The third target would take the
  // corner below zero, so it stops at 0.
  struct Case {
    bool snap;
    TPoint to;
    int x1, y1;
  } cases[] = {
      {false, {mm(15) + 26, mm(15) + 10}, 16, 12},  // whole millimetres
      {true, {mm(15) + 26, mm(15) + 10}, 15, 12},   // 3 mm grid steps
      {false, {2, 3}, 0, 0},                        // stops at the canvas edge
      {false, {mm(15), mm(15)}, 10, 10},            // back where it was
  };
  for (const Case& c : cases) {
    els().clear();
    Shape& s = Box(10, 10, 30, 30);
    f().label.grid_snap = c.snap;
    Drag(TPoint(mm(15), mm(15)), c.to);
    EXPECT_EQ(s.x1, c.x1) << c.to.x;
    EXPECT_EQ(s.y1, c.y1) << c.to.x;
    // The size must survive each move, also at the edge: the box stops as a whole and is not cut
    // off.
    EXPECT_EQ(s.x2 - s.x1, 20);
    EXPECT_EQ(s.y2 - s.y1, 20);
    EXPECT_EQ(f().mouse_mode, 0);
  }
}

TEST_F(Editing, AfterMovingAndResizingTheCanvasEqualsAFreshPaint) {
  f().sb_grid_showClick(nullptr);
  // Left unfilled on purpose for the drag below. It starts at (25, 25), inside both boxes, and has
  // to pick up box 1; a filled box 0 would win there by its lower index.
  Box(10, 10, 30, 30, 1, false);
  Box(20, 20, 40, 40);
  Segment(5, 50, 40, 60);
  Application->ProcessMessages();
  Drag(TPoint(mm(25), mm(25)), TPoint(mm(33), mm(29)));
  Application->ProcessMessages();
  // This picture must be taken before FreshPaint(), whose repaint would wipe out the very traces
  // the comparison looks for.
  const Snapshot moved = Shot();
  EXPECT_EQ(Differences(moved, FreshPaint()), 0);

  // What resizing draws directly, with the repaint that follows it, must be
  // what a full paint gives.
  Shape& s = *static_cast<Shape*>(els()[1].get());
  // The bottom right corner in pixels: (48, 44) mm gives (192, 176). No mm() here, since the grip
  // sits on the corner itself and not inside a millimetre.
  const int bx = (s.x2) * 4, by = (s.y2) * 4;
  Move(bx, by);
  EXPECT_EQ(f().handle_code, 5);
  Down(bx, by);
  // Two different positions, so an outline drawn at the first must be gone by the second. The last
  // one is 20 and 24 pixels off, 5 and 6 mm, taking the corner from (48, 44) to (53, 50).
  Move(bx + 12, by + 16);
  Move(bx + 20, by + 24);
  Up(bx + 20, by + 24);
  EXPECT_EQ(s.x1, 28);  // moved to (28, 24) - (48, 44)
  EXPECT_EQ(s.x2, 53);
  EXPECT_EQ(s.y2, 50);
  const Snapshot resized = Shot();
  EXPECT_EQ(Differences(resized, FreshPaint()), 0);
}

// ---- resizing --------------------------------------------------------------

TEST_F(Editing, RectangleCornerDraggedPastTheOppositeOneSwapsTheCorners) {
  // The grabbed corner (10, 10) sits at pixel 40 and is dropped at 140, which is 35 mm, beyond the
  // fixed corner at 30. The result is stored as 30 to 35, keeping x1 and y1 the smaller values.
  Shape& s = Box(10, 10, 30, 30);
  Press(mm(15), mm(15));
  Move(40, 40);
  EXPECT_EQ(f().handle_code, 4);
  EXPECT_EQ(f().kartka->Cursor(), crSizeNWSE);
  Down(40, 40);
  EXPECT_EQ(f().mouse_mode, 5);
  // Cleared only now, because the selecting press above has already set it; the later check then
  // speaks for the resize alone.
  f().modified = 0;
  Move(140, 140);
  Up(140, 140);
  EXPECT_EQ(s.x1, 30);
  EXPECT_EQ(s.y1, 30);
  EXPECT_EQ(s.x2, 35);
  EXPECT_EQ(s.y2, 35);
  // The pointer now holds the other corner, so the grip changes from 4, top left, to 5, bottom
  // right. The cursor is the same for both.
  EXPECT_EQ(f().handle_code, 5);
  EXPECT_EQ(f().kartka->Cursor(), crSizeNWSE);
  EXPECT_EQ(f().modified, 1);
  EXPECT_EQ(f().mouse_mode, 0);
}

TEST_F(Editing, HoverCursorsFollowTheGrips) {
  Box(10, 10, 30, 30);
  Press(mm(15), mm(15));
  // The box's corners lie at pixels 40 and 120. Code 1 is the inside, 2 top right, 3 bottom left,
  // 4 top left, 5 bottom right and 0 empty canvas; opposite corners share a cursor.
  struct Case {
    TPoint at;
    unsigned char code;
    TCursor cursor;
  } cases[] = {{{mm(15), mm(15)}, 1, crSizeAll}, {{120, 40}, 2, crSizeNESW}, {{40, 120}, 3, crSizeNESW},
               {{40, 40}, 4, crSizeNWSE},        {{120, 120}, 5, crSizeNWSE}, {{mm(60), mm(60)}, 0, crArrow}};
  for (const Case& c : cases) {
    Move(c.at.x, c.at.y);
    EXPECT_EQ(f().handle_code, c.code) << c.at.x;
    EXPECT_EQ(f().kartka->Cursor(), c.cursor) << c.at.x;
  }
}

TEST_F(Editing, LineKeepsItsStartLeftOfItsEnd) {
  Line& l = Segment(10, 10, 30, 20);
  // (20, 15) is the midpoint of the line, so the press hits the stroke itself.
  Press(mm(20), mm(15));
  ASSERT_EQ(f().selected_index, 0);
  Move(40, 40);
  EXPECT_EQ(f().handle_code, 4);
  Down(40, 40);
  // The start is dropped at pixel (160, 100), that is (40, 25), right of the end at (30, 20). The
  // two points trade places whole, x and y together, so the slope stays; sorting x and y
  // separately would be wrong for other lines.
  Move(160, 100);
  Up(160, 100);
  EXPECT_EQ(l.x1, 30);
  EXPECT_EQ(l.y1, 20);
  EXPECT_EQ(l.x2, 40);
  EXPECT_EQ(l.y2, 25);
  EXPECT_EQ(f().handle_code, 2);
  EXPECT_EQ(f().kartka->Cursor(), crSizeNESW);
}

TEST_F(Editing, MultiRowFieldStopsAtTenMillimetres) {
  // Built by hand because Field() has no way to set rows and width, and these must be in place
  // before Startup runs.
  auto m = std::make_unique<Mok>();
  m->field_id = 1;
  m->x1 = 10;
  m->y1 = 10;
  m->rows = 3;
  m->box_width = 30;
  TBitmap measure(8, 8);
  m->Startup(measure.Canvas());
  Mok& field = Add(std::move(m));
  TRect frame;
  field.GetFrame(&frame);
  Press(frame.Left + 8, frame.Top + 6);
  ASSERT_EQ(f().selected_index, 0);
  Move(frame.Right, frame.Top);
  ASSERT_EQ(f().handle_code, 6);
  EXPECT_EQ(f().kartka->Cursor(), crSizeWE);
  Down(frame.Right, frame.Top);
  // Millimetre 14 would leave a width of 4, so the field stops at 10 and x2 at 20. The pointer is
  // pulled back to that edge, pixel 80. The checks run before the button goes up, as the limit
  // applies during the drag.
  Move(mm(14), frame.Top);
  EXPECT_EQ(field.x2, 20);
  EXPECT_EQ(field.box_width, 10);
  EXPECT_EQ(Mouse->CursorPos().x, f().kartka->ClientToScreen(TPoint(80, 0)).x);
  Up(mm(14), frame.Top);
}

// ---- placing ---------------------------------------------------------------

TEST_F(Editing, PlacingEachKindWithItsStartValues) {
  // Each row arms a tool, presses once and names the kind that must result. Field 37 is the one
  // that first asks for its presentation: Yes makes a bar code, while No and closing the question
  // both give a plain field.
  struct Case {
    const char* name;
    int field;         // 0: a toolbar tool
    void (TFrmQXEdytor::*arm)(TObject*);
    int choice;        // presentation choice answer
    unsigned char kind;
    int max_length;    // fields only
    std::string count;  // count box of the field after OK
  } cases[] = {
      {"field", 1, &TFrmQXEdytor::sb_putClick, 0, 2, 20, "1"},
      {"field 20", 20, &TFrmQXEdytor::sb_putClick, 0, 2, 14, "1"},
      {"picture field", 155, &TFrmQXEdytor::sb_putClick, 0, 7, 20, "1"},
      {"bars", 37, &TFrmQXEdytor::sb_putClick, mrYes, 3, 0, "1"},
      {"no", 37, &TFrmQXEdytor::sb_putClick, mrNo, 2, 13, "1"},
      {"closed", 37, &TFrmQXEdytor::sb_putClick, mrCancel, 2, 13, "1"},
      {"picture", 0, &TFrmQXEdytor::sb_imageClick, 0, 6, 0, ""},
      {"text", 0, &TFrmQXEdytor::sb_textClick, 0, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window per row, so use counts, count boxes and the element list start from nothing.
    Fresh();
    if (c.field) f().current_field_id = c.field;
    TPoint choice_at(-1, -1);
    // The lambda refers to locals of this loop pass, so it may run only during this pass. The next
    // Fresh() destroys the window that holds it.
    f().run_bc_choice = [&](TPoint at) {
      choice_at = at;
      return c.choice;
    };
    f().run_barcode_dialog = [](TPoint) { return static_cast<int>(mrOk); };
    f().run_image_dialog = [](TPoint) { return static_cast<int>(mrOk); };
    (f().*c.arm)(nullptr);
    ASSERT_EQ(f().mouse_mode, 1);
    // The bar code row gets its answer from run_barcode_dialog above, so no modal driver is queued
    // for it.
    if (c.kind != 3 || c.choice != mrYes) NextDialog(mrOk);
    Press(mm(12), mm(7));
    ASSERT_EQ(els().size(), 1u);
    const Bazowy& e = *els()[0];
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.x1, 12);
    EXPECT_EQ(e.y1, 7);
    EXPECT_EQ(f().modified, 1);
    EXPECT_EQ(f().mouse_mode, 0);
    if (c.field == 37) {
      // The question is asked at the press point, given in screen coordinates.
      EXPECT_EQ(choice_at, f().kartka->ClientToScreen(TPoint(mm(12), mm(7))));
    }
    if (c.kind == 2 || c.kind == 7) {
      EXPECT_EQ(static_cast<const Mok&>(e).field_id, c.field);
      EXPECT_EQ(static_cast<const Mok&>(e).max_length, c.max_length);
    }
    if (c.kind == 3) {
      EXPECT_EQ(static_cast<const Barcode&>(e).field_id, 37);
    }
    if (c.kind == 6) {
      // A new picture starts as 10 by 10 mm: 12 + 10 and 7 + 10.
      EXPECT_EQ(e.x2, 22);
      EXPECT_EQ(e.y2, 17);
    }
    if (c.field) {
      EXPECT_EQ(CountBox(c.field), c.count);
      EXPECT_EQ(Uses(c.field), 1);
    }
    f().modified = 0;
  }
}

// Cancelling throws the new element away before it is counted, and also switches the Add tool off,
// so another press would not try again.
TEST_F(Editing, CancelledPlacingLeavesTheLabelAsItWas) {
  f().current_field_id = 5;
  f().sb_putClick(nullptr);
  NextDialog(mrCancel);
  Press(mm(12), mm(7));
  EXPECT_TRUE(els().empty());
  EXPECT_EQ(Uses(5), 0);
  EXPECT_EQ(CountBox(5), " ");
  EXPECT_EQ(f().modified, 0);
  EXPECT_EQ(f().mouse_mode, 0);
  EXPECT_EQ(f().tool_field_on, 0);
}

TEST_F(Editing, PlacingNeverAddsTheHundredAndFirstElement) {
  // The tool is armed while the label is still empty, since arming is refused at 100 elements.
  // Filling the label afterwards makes the press itself meet the limit.
  f().sb_textClick(nullptr);
  for (int i = 0; i < 100; ++i) Box(1, 1, 2, 2);
  AnswerNextMessageBox(IDOK);
  Press(mm(12), mm(7));
  EXPECT_EQ(els().size(), 100u);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text), "Dozwolone maksymalnie 100 obiektów na etykiecie.");
  EXPECT_EQ(f().mouse_mode, 0);
}

// ---- rubber band -----------------------------------------------------------

TEST_F(Editing, RubberBandLinesAndRectangles) {
  // Lines and rectangles are added only if the dialog ends with OK and the band has some extent.
  // Drawn from right to left, (30, 20) to (10, 10) is stored as (10, 10) to (30, 20). In the
  // reversing row the dialog turns (10, 40)-(30, 10) into (30, 40)-(10, 10), which is then swapped
  // whole to (10, 10)-(30, 40).
  struct Case {
    const char* name;
    void (TFrmQXEdytor::*arm)(TObject*);
    TPoint from, to;
    TModalResult result;
    std::function<void()> change;
    bool added;
    int x1, y1, x2, y2;
  } cases[] = {
      {"line", &TFrmQXEdytor::sb_lineClick, {mm(10), mm(10)}, {mm(30), mm(20)}, mrOk, {}, true, 10, 10, 30, 20},
      {"right to left", &TFrmQXEdytor::sb_lineClick, {mm(30), mm(20)}, {mm(10), mm(10)}, mrOk, {}, true, 10, 10, 30, 20},
      {"dialog reverses", &TFrmQXEdytor::sb_lineClick, {mm(10), mm(40)}, {mm(30), mm(10)}, mrOk,
       [] { std::swap(line_exchange.x1, line_exchange.x2); }, true, 10, 10, 30, 40},
      {"zero length", &TFrmQXEdytor::sb_lineClick, {mm(10), mm(10)}, {mm(10), mm(10)}, mrOk, {}, false, 0, 0, 0, 0},
      {"rectangle", &TFrmQXEdytor::sb_shapeClick, {mm(10), mm(10)}, {mm(30), mm(20)}, mrOk, {}, true, 10, 10, 30, 20},
      {"cancelled", &TFrmQXEdytor::sb_shapeClick, {mm(10), mm(10)}, {mm(30), mm(20)}, mrCancel, {}, false, 0, 0, 0, 0},
      {"empty rectangle", &TFrmQXEdytor::sb_shapeClick, {mm(10), mm(10)}, {mm(10), mm(10)}, mrOk, {}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f().modified = 0;
    // Empties the label for this row, so the element count afterwards is 1 or 0 regardless of the
    // rows before.
    f().sb_newClick(nullptr);
    Application->ProcessMessages();
    const Snapshot before = Shot();
    (f().*c.arm)(nullptr);
    // Queued before the drag, because the dialog opens while the button release is still being
    // handled.
    NextDialog(c.result, c.change);
    Drag(c.from, c.to);
    Application->ProcessMessages();
    EXPECT_EQ(f().mouse_mode, 0);
    EXPECT_EQ(f().new_element, nullptr);
    ASSERT_EQ(els().size(), c.added ? 1u : 0u);
    EXPECT_EQ(f().modified, c.added ? 1 : 0);
    if (!c.added) {
      // Taken before the full repaint, so remains of the band would show up as differing pixels.
      const Snapshot after = Shot();
      EXPECT_EQ(Differences(after, FreshPaint()), 0) << "the band left a trace";
      EXPECT_EQ(after.Width, before.Width);
      continue;
    }
    const Bazowy& e = *els()[0];
    EXPECT_EQ(e.x1, c.x1);
    EXPECT_EQ(e.y1, c.y1);
    EXPECT_EQ(e.x2, c.x2);
    EXPECT_EQ(e.y2, c.y2);
    EXPECT_LE(e.x1, e.x2);
  }
}

TEST_F(Editing, RightPressDuringTheBandDropsTheNewElement) {
  // Switching between the tools leaves the line tool armed, and the checks at the end make sure no
  // icon or flag from the earlier clicks stayed on.
  f().sb_lineClick(nullptr);
  f().sb_textClick(nullptr);
  f().sb_lineClick(nullptr);  // off
  f().sb_lineClick(nullptr);  // on again
  Move(mm(10), mm(10));
  Down(mm(10), mm(10));
  Move(mm(20), mm(20));
  ASSERT_EQ(f().mouse_mode, 2);
  // The right button can bring up a menu; returning null closes it without a choice.
  ChooseNextPopupItem([](TPopupMenu*) { return nullptr; });
  SimulateMouse(f().kartka, WM_RBUTTONDOWN, TPoint(mm(20), mm(20)));
  SimulateMouse(f().kartka, WM_RBUTTONUP, TPoint(mm(20), mm(20)));
  // The left button is still down from the band. Its late release must not bring the dropped
  // element back.
  Up(mm(20), mm(20));
  EXPECT_EQ(f().new_element, nullptr);
  EXPECT_EQ(f().mouse_mode, 0);
  EXPECT_TRUE(els().empty());
  for (const char* icon : {"i_line", "i_shape", "i_image", "i_text"}) EXPECT_FALSE(f().IconMarked(icon)) << icon;
  EXPECT_EQ(f().tool_text_on + f().tool_line_on + f().tool_field_on, 0);
}

TEST_F(Editing, RightPressSelectsAndPopsUpTheElementMenu) {
  Box(10, 10, 30, 30);
  // Armed first to show that a right press both disarms the tool and selects what lies under the
  // pointer.
  f().sb_textClick(nullptr);
  TPopupMenu* shown = nullptr;
  ChooseNextPopupItem([&](TPopupMenu* m) {
    shown = m;
    return nullptr;
  });
  SimulateMouse(f().kartka, WM_RBUTTONDOWN, TPoint(mm(15), mm(15)));
  SimulateMouse(f().kartka, WM_RBUTTONUP, TPoint(mm(15), mm(15)));
  EXPECT_EQ(shown, f().pm_object);
  EXPECT_EQ(f().selected_index, 0);
  EXPECT_EQ(els()[0]->selected, 1);
  EXPECT_EQ(f().mouse_mode, 0);
  EXPECT_EQ(f().tool_text_on, 0);
  EXPECT_FALSE(f().IconMarked("i_text"));
  // The press at pixel 61 is stored as 60, the first pixel of millimetre 15.
  EXPECT_EQ(f().dialog_pos, f().kartka->ClientToScreen(TPoint(60, 60)));
}

// ---- tool commands ---------------------------------------------------------

TEST_F(Editing, TextIconArmsAndDisarms) {
  f().sb_textClick(nullptr);
  EXPECT_TRUE(f().IconMarked("i_text"));
  EXPECT_EQ(f().kartka->Cursor(), TEXT_CURSOR);
  EXPECT_EQ(f().mouse_mode, 1);
  EXPECT_EQ(f().tool_kind, 1);
  // Arming moves the pointer onto the canvas, near its top left corner, so the user can place at
  // once.
  EXPECT_EQ(Mouse->CursorPos(), f().kartka->ClientToScreen(TPoint(10, 10)));
  f().sb_textClick(nullptr);
  EXPECT_FALSE(f().IconMarked("i_text"));
  EXPECT_EQ(f().kartka->Cursor(), crArrow);
  EXPECT_EQ(f().mouse_mode, 0);
}

TEST_F(Editing, AddArmsByTheFieldKind) {
  // The kind of tool follows from the current field alone: 37 and 206 give bar codes, 155 a
  // picture field and 1 a plain one.
  struct Case {
    int field, kind;
    TCursor cursor;
  } cases[] = {{37, 3, BARCODE_CURSOR}, {155, 7, GRAPHICS_CURSOR}, {1, 2, MOK_CURSOR}, {206, 3, BARCODE_CURSOR}};
  for (const Case& c : cases) {
    f().current_field_id = c.field;
    f().sb_putClick(nullptr);
    EXPECT_EQ(f().tool_kind, c.kind) << c.field;
    EXPECT_EQ(f().kartka->Cursor(), c.cursor) << c.field;
    // The second click disarms, so the next row's click arms again instead of switching off.
    f().sb_putClick(nullptr);
    EXPECT_EQ(f().mouse_mode, 0);
  }
}

TEST_F(Editing, AHundredElementsRefuseEveryToolUntilOneIsDeleted) {
  for (int i = 0; i < 100; ++i) Box(1 + i % 50, 1, 3 + i % 50, 3);
  // Member pointers let one loop check five tools, each with its own handler and flag. The Add
  // tool has no icon here, hence the null that skips that check.
  struct Case {
    void (TFrmQXEdytor::*arm)(TObject*);
    const char* icon;
    unsigned char TFrmQXEdytor::*flag;
  } cases[] = {{&TFrmQXEdytor::sb_textClick, "i_text", &TFrmQXEdytor::tool_text_on},
               {&TFrmQXEdytor::sb_imageClick, "i_image", &TFrmQXEdytor::tool_image_on},
               {&TFrmQXEdytor::sb_shapeClick, "i_shape", &TFrmQXEdytor::tool_shape_on},
               {&TFrmQXEdytor::sb_lineClick, "i_line", &TFrmQXEdytor::tool_line_on},
               {&TFrmQXEdytor::sb_putClick, nullptr, &TFrmQXEdytor::tool_field_on}};
  // A standing handler serves the whole loop. It is removed before the delete below, which takes a
  // single queued answer instead.
  SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  for (const Case& c : cases) {
    ClearMessageBoxLog();
    (f().*c.arm)(nullptr);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text), "Dozwolone maksymalnie 100 obiektów na etykiecie.");
    EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Caption), "Uwaga");
    EXPECT_EQ(f().*c.flag, 0);
    if (c.icon) {
      EXPECT_FALSE(f().IconMarked(c.icon));
    }
    EXPECT_EQ(f().mouse_mode, 0);
  }
  SetMessageBoxHandler(nullptr);
  // Selects the last element directly, without a press. Removing it leaves 99, one below the
  // limit, so arming works again.
  f().selected_index = 99;
  AnswerNextMessageBox(IDYES);
  f().pm_usunClick(nullptr);
  ASSERT_EQ(els().size(), 99u);
  f().sb_textClick(nullptr);
  EXPECT_EQ(f().tool_text_on, 1);
  EXPECT_EQ(f().mouse_mode, 1);
}

// ---- deleting --------------------------------------------------------------

TEST_F(Editing, DeletingTheMiddleOfThreeCompacts) {
  Box(1, 1, 5, 5);
  Segment(10, 10, 20, 20);
  Shape& third = Box(30, 30, 40, 40);
  Press(mm(15), mm(15));
  ASSERT_EQ(f().selected_index, 1);
  f().modified = 0;
  AnswerNextMessageBox(IDYES);
  f().pm_usunClick(nullptr);
  ASSERT_EQ(els().size(), 2u);
  // Compares addresses: the third element itself moved down to index 1, not a copy of it. The
  // reference stays good because only the owning pointers shift.
  EXPECT_EQ(els()[1].get(), &third);
  // Deleting leaves nothing selected; the element that took over index 1 does not inherit the
  // selection.
  EXPECT_EQ(f().selected_index, 255);
  EXPECT_EQ(f().modified, 1);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text), "Czy jesteś pewien, że chcesz usunąć obiekt graficzny?");
}

TEST_F(Editing, DeleteAsksByKindAndNoChangesNothing) {
  // The element is made by a function and not stored in the table, because it has to be created
  // after the label is cleared for its row. Bar codes are asked about as fields, lines as graphic
  // objects.
  struct Case {
    std::function<void()> make;
    const char* question;
  } cases[] = {
      {[this] { Segment(10, 10, 20, 20); }, "Czy jesteś pewien, że chcesz usunąć obiekt graficzny?"},
      {[this] { Field(5, 10, 10); }, "Czy jesteś pewien, że chcesz usunąć pole?"},
      {[this] {
         auto b = std::make_unique<Barcode>();
         b->x1 = b->y1 = 10;
         Add(std::move(b));
       },
       "Czy jesteś pewien, że chcesz usunąć pole?"},
  };
  for (const Case& c : cases) {
    els().clear();
    c.make();
    f().selected_index = 0;
    els()[0]->selected = 1;
    f().modified = 0;
    ClearMessageBoxLog();
    AnswerNextMessageBox(IDNO);
    f().pm_usunClick(nullptr);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text), c.question);
    EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Caption), "Ostrzeżenie");
    EXPECT_EQ(els().size(), 1u);
    EXPECT_EQ(f().selected_index, 0);
    EXPECT_EQ(f().modified, 0);
  }
}

TEST_F(Editing, DeletingFieldElementsLowersTheirCount) {
  // Set by hand to match the elements added below, which do not raise the counts themselves.
  f().view.mok_info[static_cast<std::size_t>(f().view.FindField(5))].use_count = 2;
  f().view.mok_info[static_cast<std::size_t>(f().view.FindField(3))].use_count = 1;
  Field(5, 10, 10);
  Field(5, 10, 40);
  auto b = std::make_unique<Barcode>();  // field 0 shows field 3
  b->x1 = 10;
  b->y1 = 70;
  Add(std::move(b));
  for (const char* expected : {"1", " "}) {
    // Index 0 each time: after a deletion the remaining elements move down, so the next one to go
    // is again the first.
    f().selected_index = 0;
    AnswerNextMessageBox(IDYES);
    f().pm_usunClick(nullptr);
    EXPECT_EQ(CountBox(5), expected);
  }
  f().selected_index = 0;
  AnswerNextMessageBox(IDYES);
  f().pm_usunClick(nullptr);
  EXPECT_EQ(Uses(3), 0);
  EXPECT_TRUE(els().empty());
  EXPECT_TRUE(f().sb_put->Enabled());
  EXPECT_FALSE(f().sb_erase->Enabled());
}

TEST_F(Editing, DeletingAPictureKeepsTheOneAnotherElementShares) {
  // Only the sharing is watched here: the block itself stays out of sight.
  auto owner = std::make_shared<int>(0);
  auto a = std::make_unique<Image>();
  a->picture = labelfile::DibPtr(owner, nullptr);
  auto b = std::make_unique<Image>(*a);
  Add(std::move(a));
  Image& other = Add(std::move(b));
  ASSERT_EQ(owner.use_count(), 3);
  f().selected_index = 0;
  AnswerNextMessageBox(IDYES);
  f().pm_usunClick(nullptr);
  ASSERT_EQ(els().size(), 1u);
  EXPECT_EQ(els()[0].get(), &other);
  EXPECT_EQ(owner.use_count(), 2);
}

TEST_F(Editing, PanelDeleteRemovesTheMarkedElementOrJustMarksModified) {
  f().modified = 0;
  AnswerNextMessageBox(IDYES);
  f().sb_eraseClick(nullptr);
  // With no element on the label there is nothing to remove, yet the label is still marked as
  // changed.
  EXPECT_EQ(f().modified, 1);
  Field(7, 10, 10);
  Field(7, 10, 40);
  f().view.mok_info[static_cast<std::size_t>(f().view.FindField(7))].use_count = 2;
  // The panel's delete goes by this flag; selected_index is not set here. Both elements show field
  // 7, so the remaining y1 of 10 proves that the marked one went and not simply the first.
  els()[1]->selected = 1;
  AnswerNextMessageBox(IDNO);
  f().sb_eraseClick(nullptr);
  EXPECT_EQ(els().size(), 2u);
  AnswerNextMessageBox(IDYES);
  f().sb_eraseClick(nullptr);
  ASSERT_EQ(els().size(), 1u);
  EXPECT_EQ(els()[0]->y1, 10);
  EXPECT_EQ(CountBox(7), "1");
}

TEST_F(Editing, DeleteKeyWithTheFocusInThePanel) {
  Box(10, 10, 30, 30);
  Press(mm(15), mm(15));
  AnswerNextMessageBox(IDYES);
  // The key goes to the panel, not the canvas, and must still delete the element selected on the
  // canvas.
  SimulateKey(VK_DELETE, TShiftState(), f().bl_fields);
  EXPECT_TRUE(els().empty());
  EXPECT_EQ(f().selected_index, 255);
}

// ---- dialogs of placed elements --------------------------------------------

TEST_F(Editing, DoubleClickOpensTheDialogAndTheNextPressIsDropped) {
  Shape& s = Box(10, 10, 30, 30);
  TCustomForm* opened = nullptr;
  DriveNextModal([&](TCustomForm* form) {
    opened = form;
    form->SetModalResult(mrOk);
  });
  f().modified = 0;
  Move(mm(15), mm(15));
  Down(mm(15), mm(15));
  Up(mm(15), mm(15));
  SimulateMouse(f().kartka, WM_LBUTTONDBLCLK, TPoint(mm(15), mm(15)));
  // A double click ends with one more release, which arrives after the dialog has closed. It must
  // neither start nor finish a move, so the mode stays 0 and x1 stays 10.
  Up(mm(15), mm(15));
  EXPECT_EQ(opened, d_shape);
  EXPECT_EQ(f().modified, 1);
  EXPECT_EQ(f().mouse_mode, 0);
  EXPECT_EQ(f().selected_index, 0);
  EXPECT_EQ(s.x1, 10);
  EXPECT_EQ(d_shape->Left(), f().bl_fields->ClientToScreen(TPoint(0, 0)).x);
}

TEST_F(Editing, OptionsDialogSwapsAReversedElementWhole) {
  Segment(10, 20, 30, 40);
  f().selected_index = 0;
  // The dialog returns (30, 10)-(10, 40). As x1 is greater than x2, the points are exchanged
  // whole, giving (10, 40)-(30, 10); y1 may stay greater than y2, since that is the line's slope.
  NextDialog(mrOk, [] {
    line_exchange.x1 = 30;
    line_exchange.y1 = 10;
    line_exchange.x2 = 10;
    line_exchange.y2 = 40;
  });
  f().pm_opcjeClick(nullptr);
  const Bazowy& e = *els()[0];
  EXPECT_EQ(e.x1, 10);
  EXPECT_EQ(e.y1, 40);
  EXPECT_EQ(e.x2, 30);
  EXPECT_EQ(e.y2, 10);
  EXPECT_EQ(d_line->Left(), f().kartka->ClientToScreen(TPoint(0, 0)).x);
}

TEST_F(Editing, ElementListChoosesAndOpens) {
  f().sb_listClick(nullptr);  // empty: nothing asked
  Box(1, 1, 5, 5);
  Box(10, 10, 20, 20);
  Segment(30, 30, 40, 40);
  int asked = 0;
  // 256 means that nothing was chosen and clears the selection. Other answers count from 1, so 3
  // selects index 2 and opens its dialog. The lambda reads this variable by reference, so changing
  // it later changes the answer.
  int answer = 256;
  f().run_list_dialog = [&](TPoint at) {
    ++asked;
    EXPECT_EQ(at, f().kartka->ClientToScreen(TPoint(0, 0)));
    return answer;
  };
  f().selected_index = 1;
  els()[1]->selected = 1;
  f().sb_listClick(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f().selected_index, 255);
  EXPECT_EQ(els()[1]->selected, 0);
  answer = 3;
  TCustomForm* opened = nullptr;
  DriveNextModal([&](TCustomForm* form) { opened = form; });
  f().sb_listClick(nullptr);
  EXPECT_EQ(f().selected_index, 2);
  EXPECT_EQ(opened, d_line);
  EXPECT_EQ(f().mouse_mode, 0);
}

// ---- dropping a field caption ----------------------------------------------

TEST_F(Editing, DroppedCaptionPlacesItsFieldThere) {
  f().label.grid_snap = true;
  TStaticText* caption = f().caption_boxes[static_cast<std::size_t>(f().view.FindField(36))];
  // The caption receives the mouse messages for the whole drag, even over the canvas, so canvas
  // points are converted to its own coordinates by way of the screen.
  auto on_caption = [&](TPoint p) { return caption->ScreenToClient(f().kartka->ClientToScreen(p)); };
  TPoint pointer_at_dialog;
  DriveNextModal([&](TCustomForm* form) {
    pointer_at_dialog = Mouse->CursorPos();
    form->SetModalResult(mrOk);
  });
  SimulateMouse(caption, WM_MOUSEMOVE, TPoint(20, 8));
  SimulateMouse(caption, WM_LBUTTONDOWN, TPoint(20, 8));
  // A short move with the button down begins the drag before the pointer goes on to the canvas.
  SimulateMouse(caption, WM_MOUSEMOVE, TPoint(30, 8));
  SimulateMouse(caption, WM_MOUSEMOVE, on_caption(TPoint(mm(20), mm(14))));
  SimulateMouse(caption, WM_LBUTTONUP, on_caption(TPoint(mm(20), mm(14))));
  ASSERT_EQ(els().size(), 1u);
  const Mok& m = *static_cast<const Mok*>(els()[0].get());
  EXPECT_EQ(m.field_id, 36);
  EXPECT_EQ(m.x1, 18);  // snapped to 3 mm
  EXPECT_EQ(m.y1, 12);
  // Dropping arms the tool in passing, which puts the pointer at (10, 10), yet the field lands at
  // the drop point and not there.
  EXPECT_EQ(pointer_at_dialog, f().kartka->ClientToScreen(TPoint(10, 10)));
  EXPECT_EQ(CountBox(36), "1");

  // With Add already on, the drop switches it off and is a plain press.
  f().sb_putClick(nullptr);
  // Called directly, without the mouse. The point is empty canvas, so the plain press adds nothing
  // and clears the selection.
  f().kartkaDragDrop(f().kartka, caption, mm(60), mm(60));
  EXPECT_EQ(els().size(), 1u);
  EXPECT_EQ(f().tool_field_on, 0);
  EXPECT_EQ(f().selected_index, 255);

  // Anything else dropped does nothing; everything may be dragged over.
  f().kartkaDragDrop(f().kartka, f().pos_text, mm(60), mm(60));
  EXPECT_EQ(f().mouse_mode, 0);
  // Starts as false, so the true below must come from the handler.
  bool accept = false;
  f().kartkaDragOver(f().kartka, f().pos_text, 1, 1, dsDragMove, accept);
  EXPECT_TRUE(accept);
}

}  // namespace

namespace {
// Showing the same field dialog a second time comes back: the two windows'
// activations once kept the event loop busy for ever.
TEST_F(Editing, TheFieldDialogOpensTwiceInARow) {
  Field(5, 10, 10);
  f().selected_index = 0;
  // Each pass queues its own driver, as one serves a single dialog. Getting past the loop is the
  // main check; the modified flag confirms that the OK was taken.
  for (int i = 0; i < 2; ++i) {
    NextDialog(mrOk);
    f().pm_opcjeClick(nullptr);
  }
  EXPECT_EQ(f().modified, 1);
}
}  // namespace
