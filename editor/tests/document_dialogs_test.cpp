/*
 * Drives the editor's modal dialogs with simulated keys, clicks and wheel turns, and checks what
 * they leave behind in memory, in the registry and in the message box log. A test queues a driver,
 * opens the dialog with ShowModal, and the driver works inside the modal loop until it closes the
 * dialog. The grid, label size and page layout dialogs take and return values through exchange
 * globals, which must be filled before the dialog opens. The sample value dialog works through
 * source pointers instead. Commands of the main form find their dialogs through global pointers,
 * which the tests set and clear again around local dialogs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "editor/grid_dialog.h"
#include "editor/label_dialog.h"
#include "editor/list_dialog.h"
#include "editor/main_form.h"
#include "editor/moks_dialog.h"
#include "editor/page_layout_dialog.h"
#include "editor_fixture.h"
#include "labeldoc/elements.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/string_list.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;

namespace {

std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }
std::string Text(TControl* c) { return Utf8(c->GetText()); }

// Modal drivers, the message box handler and log, the modal timeout and FrmQXEdytor are all
// global, so SetUp and TearDown both reset what they touch. Otherwise a driver or log entry left
// by one test would turn up in the next.
class DocumentDialogs : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ClearModalDrivers();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
    // Each box is answered with IDOK at once, so a warning does not hold up a driver. The log
    // still records it for the test to examine.
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
    SetModalTimeout(5000);
  }
  void TearDown() override {
    // The global is cleared before the form is destroyed, so nothing handled in between can reach
    // a dead form through it. A pointer to some other form is left alone.
    if (FrmQXEdytor == form.get()) FrmQXEdytor = nullptr;
    form.reset();
    ClearModalDrivers();
    SetMessageBoxHandler(nullptr);
    ClearMessageBoxLog();
    SetModalTimeout(0);
    // Messages still queued are handled after the form is gone but before the base fixture is
    // taken down.
    Application->ProcessMessages();
    EditorTest::TearDown();
  }

  // The driver has to be queued first, because ShowModal returns only once the dialog has closed.
  // For the same reason drive itself must end with something that closes the dialog. Capturing
  // drive by reference is fine, as it outlives the ShowModal call.
  static TModalResult Run(TForm& d, const std::function<void()>& drive) {
    DriveNextModal([&](TCustomForm*) { drive(); });
    return d.ShowModal();
  }
  static void Focus(TWinControl* c) {
    c->SetFocus();
    // Waits for the focus to arrive, since keys simulated too early would go to another control.
    ProcessMessagesUntil([c] { return c->Focused(); }, 1000);
  }
  // Types into an edit as a user replacing its text would, then leaves it.
  static void TypeAndTab(TEdit* e, const char* text) {
    Focus(e);
    e->SetText(W(text));
    // Tab moves the focus away, which is what makes a dialog check and store the text. Waiting
    // until the edit has lost the focus lets the caller read the outcome on the next line.
    SimulateKey(VK_TAB);
    ProcessMessagesUntil([e] { return !e->Focused(); }, 1000);
  }
  // Leaves the focus in the edit, for tests where a dialog is confirmed while the text has not yet
  // been taken by leaving the field.
  static void TypeOnly(TEdit* e, const char* text) {
    Focus(e);
    e->SetText(W(text));
  }
  static void SavePng(TControl* c, const char* name) {
    EXPECT_TRUE(SaveControlToPng(c, AnsiString(QX_BINARY_DIR) + "/editor/" + name));
  }
  // A registry that cannot be written: its folder is a plain file.
  void BreakRegistry() {
    const AnsiString blocked = dir + "/blocked";
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A path below a plain file cannot be created whatever the user's rights, so this also fails
    // for root, where removing write permission would not. The final 1 replaces a value already
    // set.
    setenv("QX_REGISTRY_DIR", (blocked + "/reg").c_str(), 1);
  }
  // Opens the key read-only so that asking does not create it. A missing key gives false, just
  // like a missing value.
  bool HasValue(const char* name) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(kEditorKey) && reg.ValueExists(name);
  }
  // Publishes the form in FrmQXEdytor, as code under test looks it up there. The fixture keeps
  // ownership, so the form outlives dialogs that are local to a test.
  TFrmQXEdytor& MakeMain() {
    form = std::make_unique<TFrmQXEdytor>(nullptr, 96);
    FrmQXEdytor = form.get();
    return *form;
  }

  std::unique_ptr<TFrmQXEdytor> form;
};

// ---- grid step ---------------------------------------------------------------

TEST_F(DocumentDialogs, GridStepKeepsItsRangeAndStoresTheDefault) {
  Td_grid d(nullptr);
  grid_exchange = {4, 6};
  EXPECT_EQ(Run(d, [&] {
              EXPECT_EQ(Text(d.e_gridx), "4");
              // 15 is outside 2..10, and a typed value out of range is refused: the edit goes back
              // to 4 instead of being clamped to 10. Values that arrive through grid_exchange are
              // clamped instead, as the end of this test shows.
              TypeAndTab(d.e_gridx, "15");
              EXPECT_EQ(Text(d.e_gridx), "4");
              TypeAndTab(d.e_gridx, "7");
              EXPECT_EQ(Text(d.e_gridx), "7");
              d.sb_ok->Click();
            }),
            mrOk);
  EXPECT_EQ(grid_exchange.x, 7);
  EXPECT_EQ(grid_exchange.y, 6);
  EXPECT_FALSE(HasValue("Grid"));  // box unticked

  grid_exchange = {3, 5};
  d.cb_default->SetChecked(true);
  EXPECT_EQ(Run(d, [&] { SimulateKey(VK_F2); }), mrOk);
  // Both steps share one integer, y in the second byte and x in the lowest: 5 * 256 + 3 = 1283.
  EXPECT_EQ(EditorKey()->ReadInteger("Grid"), 1283);

  // A step from a file outside 2..10 is shown within the range.
  grid_exchange = {0, 200};
  Run(d, [&] {
    EXPECT_EQ(Text(d.e_gridx), "2");
    EXPECT_EQ(Text(d.e_gridy), "10");
    SimulateKey(VK_ESCAPE);
  });
}

// Storing the default is a side task: when it fails, the user gets one warning, the dialog still
// returns mrOk and the new step is in grid_exchange.
TEST_F(DocumentDialogs, ADefaultThatCannotBeWrittenIsToldAndTheStepStillApplies) {
  Td_grid d(nullptr);
  d.cb_default->SetChecked(true);
  BreakRegistry();
  grid_exchange = {3, 3};
  EXPECT_EQ(Run(d, [&] {
              TypeAndTab(d.e_gridy, "8");
              d.b_ok->Click();
            }),
            mrOk);
  EXPECT_EQ(grid_exchange.y, 8);
  // ASSERT rather than EXPECT, because the lines below index the first entry and must not run on
  // an empty log.
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Caption), "Rozmiar siatki");
  EXPECT_TRUE(MessageBoxLog()[0].Request.Flags & MB_ICONWARNING);
}

// ---- label size --------------------------------------------------------------

TEST_F(DocumentDialogs, LabelSizeRule) {
  // The leading number counts and the rest is dropped, so "12ab" gives 12; a leading blank is
  // skipped. The result is then held within 10..1189, and text without a number ends at the lower
  // limit of 10.
  struct Case {
    const char* text;
    int size;
  } cases[] = {{"5", 10}, {"2000", 1189}, {"-5", 10}, {"abc", 10}, {"", 10}, {"12ab", 12}, {" 90", 90}};
  Td_label d(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadLabelSizeText(W(c.text)), c.size);
    label_exchange = {50, 50};
    // Leaving the edit and confirming while still in it read alike.
    EXPECT_EQ(Run(d, [&] {
                TypeAndTab(d.e_cx, c.text);
                EXPECT_EQ(Text(d.e_cx), std::to_string(c.size));
                // The width is already in label_exchange while the dialog is open, because leaving
                // the edit stores it. The height below is still being edited when F2 arrives, so
                // confirming has to store it.
                EXPECT_EQ(label_exchange.width, c.size);
                TypeOnly(d.e_cy, c.text);
                SimulateKey(VK_F2);
              }),
              mrOk);
    EXPECT_EQ(label_exchange.width, c.size);
    EXPECT_EQ(label_exchange.height, c.size);
  }
}

TEST_F(DocumentDialogs, LabelSizeDefaultAndCancel) {
  Td_label d(nullptr);
  label_exchange = {90, 60};
  d.cb_default->SetChecked(true);
  EXPECT_EQ(Run(d, [&] { d.sb_ok->Click(); }), mrOk);
  // Height goes in the high word and width in the low one: 60 * 65536 + 90 = 3932250.
  EXPECT_EQ(EditorKey()->ReadInteger("Label"), 3932250);

  // Esc after leaving an edit: the pair changed, but the result says Cancel.
  d.cb_default->SetChecked(false);
  EXPECT_EQ(Run(d, [&] {
              TypeAndTab(d.e_cx, "300");
              SimulateKey(VK_ESCAPE);
            }),
            mrCancel);
  // Cancel does not put the old size back into label_exchange. A caller must therefore look at the
  // modal result before it copies the pair.
  EXPECT_EQ(label_exchange.width, 300);
}

// ---- page layout -------------------------------------------------------------

TEST_F(DocumentDialogs, PageLayoutNumberRules) {
  Td_pagelayout d(nullptr);
  pagelayout_exchange = labelfile::PageLayout::NewLabel();
  // The width and height edits are enabled only for the user-defined paper, and the cases below
  // need to focus them.
  pagelayout_exchange.paper = Td_pagelayout::kUserPaper;
  label_exchange2 = {90, 60};
  // One row per typed text, with a pointer to member choosing the edit and a lambda reading the
  // stored field. The rows pin the limits: -125..125 for the dead zones, 0..255 for the top
  // margin, 10..914 for paper width and 10..1189 for paper height. Unlike the grid step, a value
  // out of range is moved to the nearest limit.
  struct Case {
    TEdit* Td_pagelayout::*edit;
    const char* typed;
    const char* shown;
    std::function<int(const labelfile::PageLayout&)> field;
  } cases[] = {
      {&Td_pagelayout::e_dead_x, "-200", "-125", [](auto& p) { return p.dead_x; }},
      {&Td_pagelayout::e_dead_y, "300", "125", [](auto& p) { return p.dead_y; }},
      {&Td_pagelayout::e_from_top, "-3", "0", [](auto& p) { return p.top; }},
      {&Td_pagelayout::e_from_top, "300", "255", [](auto& p) { return p.top; }},
      {&Td_pagelayout::e_from_left, "12x", "12", [](auto& p) { return p.left; }},
      {&Td_pagelayout::e_between_x, "7", "7", [](auto& p) { return p.gap_x; }},
      {&Td_pagelayout::e_between_y, "abc", "0", [](auto& p) { return p.gap_y; }},
      {&Td_pagelayout::e_head_size, "104", "104", [](auto& p) { return p.head_width; }},
      {&Td_pagelayout::e_between_l, "3", "3", [](auto& p) { return p.tape_gap; }},
      {&Td_pagelayout::e_paper_width, "5", "10", [](auto& p) { return p.user_width; }},
      {&Td_pagelayout::e_paper_width, "999", "914", [](auto& p) { return p.user_width; }},
      {&Td_pagelayout::e_paper_width, "-5", "10", [](auto& p) { return p.user_width; }},
      {&Td_pagelayout::e_paper_height, "-5", "10", [](auto& p) { return p.user_height; }},
      {&Td_pagelayout::e_paper_height, "2000", "1189", [](auto& p) { return p.user_height; }},
  };
  Run(d, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed));
      TypeAndTab(d.*c.edit, c.typed);
      EXPECT_EQ(Text(d.*c.edit), c.shown);
      // The stored number must equal the one shown, so the edit and pagelayout_exchange cannot
      // drift apart after a correction.
      EXPECT_EQ(c.field(pagelayout_exchange), std::stoi(c.shown));
    }
    // Enter applies the edit as leaving it would.
    Focus(d.e_from_top);
    d.e_from_top->SetText(W("44"));
    SimulateKey(VK_RETURN);
    EXPECT_EQ(pagelayout_exchange.top, 44);
    SimulateKey(VK_ESCAPE);
  });
}

TEST_F(DocumentDialogs, PageLayoutPaperChoiceOptionsAndLabelSize) {
  Td_pagelayout d(nullptr);
  Td_label size(nullptr);
  // The label size button opens the dialog that d_label points to, so the pointer must be set
  // before the click further down.
  d_label = &size;
  pagelayout_exchange = labelfile::PageLayout::NewLabel();
  pagelayout_exchange.paper = 7;
  pagelayout_exchange.user_width = 100;
  pagelayout_exchange.user_height = 120;
  pagelayout_exchange.orientation = 3;  // from a file: shown as landscape
  label_exchange2 = {90, 60};
  EXPECT_EQ(Run(d, [&] {
              EXPECT_EQ(d.cb_pagesize->Items()->Count(), 8);
              EXPECT_EQ(Utf8(d.cb_pagesize->Items()->Strings(2)), "B4  250 x 354 mm");
              EXPECT_EQ(Utf8(d.cb_pagesize->Items()->Strings(7)), "Użytkownika");
              // Orientation 3 has already become 1 in pagelayout_exchange just by showing the
              // dialog, not only on screen.
              EXPECT_EQ(pagelayout_exchange.orientation, 1);
              EXPECT_EQ(Text(d.l_label_cx), "90 mm");
              d.cb_pagesize->SetItemIndex(1);
              // The change handler is called by hand, so the test does not depend on SetItemIndex
              // raising the event.
              d.cb_pagesizeChange(nullptr);
              EXPECT_EQ(Text(d.e_paper_width), "148");
              EXPECT_EQ(Text(d.e_paper_height), "210");
              EXPECT_FALSE(d.e_paper_width->Enabled());
              // A named paper shows its own size, here 148 x 210, in the locked edits but leaves
              // the user's size in the exchange alone. That is why going back to entry 7 brings
              // 100 up again.
              EXPECT_EQ(pagelayout_exchange.user_width, 100);
              d.cb_pagesize->SetItemIndex(7);
              d.cb_pagesizeChange(nullptr);
              EXPECT_EQ(Text(d.e_paper_width), "100");
              EXPECT_TRUE(d.e_paper_height->Enabled());
              d.cb_opcja1->SetChecked(true);
              d.cb_opcja4->SetChecked(true);
              // A margin typed and confirmed at once is taken.
              TypeOnly(d.e_from_left, "9");
              SimulateKey(VK_F2);
            }),
            mrOk);
  // Each option box is one bit: the first gives 1 and the fourth gives 8, together 9.
  EXPECT_EQ(pagelayout_exchange.options, 9);
  EXPECT_EQ(pagelayout_exchange.paper, 7);
  EXPECT_EQ(pagelayout_exchange.left, 9);

  // The label size button goes through the label size dialog; its Cancel
  // keeps the size.
  DriveNextModal([&](TCustomForm*) {
    size.e_cx->SetText(W("40"));
    size.sb_ok->Click();
  });
  // The page layout dialog has already closed here, so the queued driver meets the label size
  // dialog as the next modal one.
  d.b_labelsize->Click();
  EXPECT_EQ(label_exchange2.width, 40);
  EXPECT_EQ(Text(d.l_label_cx), "40 mm");
  DriveNextModal([&](TCustomForm*) {
    size.e_cx->SetText(W("70"));
    size.b_cancel3->Click();
  });
  d.b_labelsize->Click();
  EXPECT_EQ(label_exchange2.width, 40);
  // The dialog is local to this test, so the global must not keep pointing at it.
  d_label = nullptr;
}

// The outcome of one preview: how many labels fit in each direction, how many were really drawn,
// and whether the box was crossed out because none fits.
struct PreviewResult {
  int across, down, drawn;
  bool crossed;
};

PreviewResult DrawPreview(Td_pagelayout& d, TBitmap& b) {
  // Calling FormShow directly loads the exchange globals into the dialog without opening a window.
  d.FormShow(nullptr);
  TCanvas* c = b.Canvas();
  c->Brush()->SetStyle(bsSolid);
  // Red serves as a marker: a pixel that is still red afterwards was not painted by the preview.
  c->Brush()->SetColor(clRed);
  c->FillRect(TRect(0, 0, 265, 265));
  d.DrawPreview(c);
  // The cross reaches the corners of the box, beside the sheet too.
  const bool crossed = c->GetPixel(250, 250) == clBlack && c->GetPixel(250, 15) == clBlack;
  return {d.labels_across, d.labels_down, d.labels_drawn, crossed};
}

// Looks for black anywhere in an area whose right and bottom edges are excluded. Hatching leaves
// gaps, so testing a single pixel would depend on where the lines happen to fall.
bool AnyBlack(TCanvas* c, int l, int t, int r, int b) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (c->GetPixel(x, y) == clBlack) return true;
  return false;
}

TEST_F(DocumentDialogs, PreviewDrawsTheLabelsThatFit) {
  Td_pagelayout d(nullptr);
  // Counts are whole divisions of the sheet by the label. A4 portrait is 210 x 297, so 90 x 60
  // labels give 210 / 90 = 2 across and 297 / 60 = 4 down. One direction at 0 means nothing is
  // drawn and the cross appears. With 914 x 1189 paper, 91 * 118 would be 10738 labels, but
  // drawing stops at 256. A label of no size gives 210 across, one per millimetre, while the count
  // down stops at 255 instead of 297.
  struct Case {
    const char* name;
    int paper, orientation, user_w, user_h, label_w, label_h, left;
    PreviewResult want;
  } cases[] = {
      {"A4 portrait", 0, 0, 10, 10, 90, 60, 0, {2, 4, 8, false}},
      {"A4 landscape", 0, 1, 10, 10, 90, 60, 0, {3, 3, 9, false}},
      {"label larger than the sheet", 0, 0, 10, 10, 300, 60, 0, {0, 4, 0, true}},
      {"margin wider than the sheet", 0, 0, 10, 10, 20, 20, 255, {0, 14, 0, true}},
      {"256 at most", 7, 0, 914, 1189, 10, 10, 0, {91, 118, 256, false}},
      {"paper from a file: unknown index, no size", 12, 0, 0, 0, 10, 10, 0, {1, 1, 1, false}},
      {"label of no size", 0, 0, 10, 10, 0, 0, 0, {210, 255, 256, false}},
  };
  TBitmap b(265, 265);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from a fresh layout, so a margin or paper set by the previous row does not
    // carry over.
    pagelayout_exchange = labelfile::PageLayout::NewLabel();
    pagelayout_exchange.paper = static_cast<std::uint8_t>(c.paper);
    pagelayout_exchange.orientation = static_cast<std::uint8_t>(c.orientation);
    pagelayout_exchange.user_width = static_cast<std::uint16_t>(c.user_w);
    pagelayout_exchange.user_height = static_cast<std::uint16_t>(c.user_h);
    pagelayout_exchange.left = static_cast<std::uint8_t>(c.left);
    label_exchange2 = {c.label_w, c.label_h};
    const PreviewResult r = DrawPreview(d, b);
    EXPECT_EQ(r.across, c.want.across);
    EXPECT_EQ(r.down, c.want.down);
    EXPECT_EQ(r.drawn, c.want.drawn);
    EXPECT_EQ(r.crossed, c.want.crossed);
  }

  // A4 portrait at 265/297: two columns of 90 mm hatched, the rest white.
  pagelayout_exchange = labelfile::PageLayout::NewLabel();
  label_exchange2 = {90, 60};
  DrawPreview(d, b);
  // The longer side of the sheet fills the 265 pixel box, about 0.892 pixels per millimetre. A
  // label is then some 80 x 54 pixels, the second column ends near x = 161 and the sheet near x =
  // 187. The areas below are set a little inside those edges.
  EXPECT_FLOAT_EQ(d.scale, static_cast<float>(265.0 / 297));
  TCanvas* c = b.Canvas();
  EXPECT_TRUE(AnyBlack(c, 2, 2, 78, 50));      // first label
  EXPECT_TRUE(AnyBlack(c, 83, 200, 158, 210));  // fourth row, second column
  EXPECT_FALSE(AnyBlack(c, 163, 2, 185, 262));  // no third column
  EXPECT_EQ(c->GetPixel(200, 100), clRed);      // beside the sheet
  d.Show();
  ProcessMessagesFor(50);
  SavePng(&d, "page_layout_dialog.png");
  d.Hide();
}

// Leaving the edit changes pagelayout_exchange even when Esc follows, so this checks that the
// command copies it into the label, and sets modified, only after OK.
TEST_F(DocumentDialogs, PageLayoutCommandCopiesBackOnOkOnly) {
  TFrmQXEdytor& f = MakeMain();
  Td_pagelayout d(nullptr);
  d_pagelayout = &d;
  f.modified = 0;
  const labelfile::PageLayout before = f.label.pagelayout;
  DriveNextModal([&](TCustomForm*) {
    TypeAndTab(d.e_from_top, "20");
    SimulateKey(VK_ESCAPE);
  });
  f.sb_pagelayoutClick(nullptr);
  EXPECT_EQ(f.label.pagelayout, before);
  EXPECT_EQ(f.modified, 0);

  DriveNextModal([&](TCustomForm*) {
    TypeAndTab(d.e_from_top, "20");
    d.sb_ok->Click();
  });
  f.sb_pagelayoutClick(nullptr);
  EXPECT_EQ(f.label.pagelayout.top, 20);
  EXPECT_EQ(f.modified, 1);
  // The main form lives until TearDown but this dialog does not, so the global is cleared first.
  d_pagelayout = nullptr;
}

TEST_F(DocumentDialogs, LabelAndGridCommands) {
  TFrmQXEdytor& f = MakeMain();
  Td_label l(nullptr);
  Td_grid g(nullptr);
  d_label = &l;
  d_grid = &g;
  f.label.label_width = 90;
  f.modified = 0;
  DriveNextModal([&](TCustomForm*) {
    // The dialog turns 2 into its minimum of 10 and stores that in the exchange; after Esc the
    // label must still have 90.
    TypeAndTab(l.e_cx, "2");
    SimulateKey(VK_ESCAPE);
  });
  f.sb_label_sizeClick(nullptr);
  EXPECT_EQ(f.label.label_width, 90);
  EXPECT_EQ(f.modified, 0);
  DriveNextModal([&](TCustomForm*) {
    TypeAndTab(l.e_cx, "120");
    l.sb_ok->Click();
  });
  f.sb_label_sizeClick(nullptr);
  EXPECT_EQ(f.label.label_width, 120);
  EXPECT_EQ(f.modified, 1);

  // Confirming the grid without a change still marks the label changed.
  f.modified = 0;
  DriveNextModal([&](TCustomForm*) { g.sb_ok->Click(); });
  f.sb_grid_sizeClick(nullptr);
  EXPECT_EQ(f.modified, 1);
  EXPECT_EQ(f.label.grid_x, 3);

  // A default written by the grid dialog gives the next new label its step.
  g.cb_default->SetChecked(true);
  DriveNextModal([&](TCustomForm*) {
    TypeAndTab(g.e_gridx, "3");
    TypeAndTab(g.e_gridy, "5");
    g.sb_ok->Click();
  });
  f.sb_grid_sizeClick(nullptr);
  // Cleared so that the command for a new label starts from a document without pending changes.
  f.modified = 0;
  f.sb_newClick(nullptr);
  EXPECT_EQ(f.label.grid_x, 3);
  EXPECT_EQ(f.label.grid_y, 5);
  d_label = nullptr;
  d_grid = nullptr;
}

// ---- element list ------------------------------------------------------------

TEST_F(DocumentDialogs, ElementListLines) {
  EditorView view(96);
  auto text = std::make_unique<TextStatic>();
  text->SetText("Cena");
  Line line;
  Shape ellipse;
  ellipse.shape_kind = 2;
  Shape odd;
  odd.shape_kind = 9;
  Mok unknown;
  unknown.kind = 2;
  // An id that the field catalogue does not contain, to reach the line for an unknown field.
  unknown.field_id = 999;
  Mok known;
  known.kind = 7;
  known.field_id = view.mok_info[5].field_id;
  Barcode code;
  Line bad;
  // The object stays a Line while its kind says 42. The listing must go by the kind field, not the
  // C++ type, and still return a line for a value it does not know.
  bad.kind = 42;
  // Slots count from 0 while the list counts from 1, with the number padded to two places: slot 0
  // gives " 1)" and slot 9 gives "10)".
  struct Case {
    int slot;
    const Bazowy* element;
    const char* line;
  } cases[] = {
      {0, text.get(), " 1) TEXT [Cena]"},
      {1, &line, " 2) LINIA"},
      {2, &ellipse, " 3) KSZTAŁT [ELIPSA]"},
      {9, &odd, "10) KSZTAŁT [!NIEZNANY!]"},
      {0, &unknown, " 1) Pole: Nieznany (Wewnętrzny błąd !!)"},
      {3, &code, " 4) Pole: KOD KRESKOWY"},
      {4, &bad, " 5) Nieznany  (Wewnętrzny błąd !!)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WideToUtf8(AnsiToWide(ElementListLine(c.slot, *c.element, view))), c.line);
  // The same field is listed as "Grafika" with kind 7 and as "Pole" with kind 2, and its caption
  // appears in upper case.
  EXPECT_EQ(ElementListLine(6, known, view), " 7) Grafika: " + AnsiUpperCase(view.mok_info[5].caption));
  // A caption from a language file is listed whole, however long.
  view.mok_info[5].caption = AnsiString(300, 'x');
  known.kind = 2;
  EXPECT_EQ(ElementListLine(0, known, view), " 1) Pole: " + AnsiString(300, 'X'));
}

// The modal result here is a line number counted from 1, with 256 for no choice, so it must not be
// read as mrOk or mrCancel. Selecting index 2 returns 3; confirming without a selection returns
// 256, the same as Esc.
TEST_F(DocumentDialogs, ElementListResults) {
  // The dialog is handed no label, so it takes the elements from the form published in
  // FrmQXEdytor; that form has to exist before the dialog is shown.
  TFrmQXEdytor& f = MakeMain();
  auto text = std::make_unique<TextStatic>();
  text->SetText("Cena");
  f.label.elements.push_back(std::move(text));
  f.label.elements.push_back(std::make_unique<Line>());
  auto shape = std::make_unique<Shape>();
  shape->shape_kind = 2;
  f.label.elements.push_back(std::move(shape));
  Td_lista d(nullptr);
  struct Case {
    const char* name;
    std::function<void()> drive;
    TModalResult result;
  } cases[] = {
      {"Ok without a line", [&] { d.sb_ok->Click(); }, 256},
      {"Esc", [&] { SimulateKey(VK_ESCAPE); }, 256},
      {"Anuluj", [&] { d.b_cancel3->Click(); }, 256},
      {"double click on line 3",
       [&] {
         d.lb_lista->SetItemIndex(2);
         d.lb_lista->OnDblClick(d.lb_lista);
       },
       3},
      {"F2 on line 2",
       [&] {
         d.lb_lista->SetItemIndex(1);
         SimulateKey(VK_F2);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(d, [&] {
                // The dialog is shown once per case, so a list that was appended to instead of
                // refilled would hold 6 lines on the second pass. A failed ASSERT leaves only this
                // lambda, and the dialog is then not closed by the case.
                ASSERT_EQ(d.lb_lista->Items()->Count(), 3);  // each element once
                EXPECT_EQ(Utf8(d.lb_lista->Items()->Strings(2)), " 3) KSZTAŁT [ELIPSA]");
                c.drive();
              }),
              c.result);
  }
  d.Show();
  d.FormShow(nullptr);
  ProcessMessagesFor(20);
  SavePng(&d, "list_dialog.png");
  d.Hide();
}

// ---- sample values -----------------------------------------------------------

class SampleValues : public DocumentDialogs {
 protected:
  void SetUp() override {
    DocumentDialogs::SetUp();
    d = std::make_unique<Td_moks>(nullptr);
    view = std::make_unique<EditorView>(96);
    // The dialog reads and writes through these two pointers, so they must be set before it is
    // shown and their targets must outlive it.
    d->source_view = view.get();
    d->source_bc_type = &letter;
    for (int i = 0; i < kFieldCount; ++i) {
      // Takes the first price field and the first date field from the catalogue, so the tests do
      // not rely on fixed positions. Index 34 is passed over because its row is read-only and
      // could not be typed into.
      if (price < 0 && view->mok_info[i].value_kind == 1) price = i;
      if (date < 0 && view->mok_info[i].value_kind == 2 && i != 34) date = i;
    }
  }
  void TearDown() override {
    // Members are destroyed in reverse order, which would remove view before the dialog that
    // points to it. Resetting the dialog here makes it go first, and before the base fixture is
    // taken down.
    d.reset();
    DocumentDialogs::TearDown();
  }
  // Shows catalogue index i in row 0.
  void ScrollTo(int i) { d->scb_moks->SetPosition(i); }

  std::unique_ptr<Td_moks> d;
  std::unique_ptr<EditorView> view;
  char letter = 'A';
  // -1 means that no such field was found; the test that uses them asserts on this before
  // indexing.
  int price = -1, date = -1;
};

TEST_F(SampleValues, PricesAndDatesAreCheckedWhenLeft) {
  ASSERT_GE(price, 0);
  ASSERT_GE(date, 0);
  // A price may have one decimal separator, comma or dot, as well as blanks, and may be empty. A
  // date needs three numeric parts split by dots, in short form too, and may not be empty.
  struct Case {
    bool is_price;
    const char* typed;
    const char* message_start;  // null: taken
  } cases[] = {
      {true, "12,50", nullptr},        {true, "12.50", nullptr},
      {true, "1 299,99", nullptr},     {true, "", nullptr},
      {true, "12,5.0", "Błąd formatu ceny"}, {true, "1.000,00", "Błąd formatu ceny"},
      {true, "12a", "Błąd formatu ceny"},
      {false, "01.01.2002", nullptr},  {false, "1.1.2", nullptr},
      {false, "01-01-2002", "Błąd formatu daty"}, {false, "2002", "Błąd formatu daty"},
      {false, "", "Błąd formatu daty"}, {false, "0a.01.2002", "Błąd formatu daty"},
  };
  Run(*d, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      const int i = c.is_price ? price : date;
      ScrollTo(std::min(i, Td_moks::kLastFirst));
      // The scroll position stops at kLastFirst, so a later field cannot be brought to row 0. With
      // a last position of 317, field 338 sits in row 338 - 317 = 21.
      const int row = i - d->scb_moks->Position();
      // Read again for each case, because an accepted value stays in the working copy and is what
      // a later refusal must restore.
      const AnsiString before = d->Working(i);
      ClearMessageBoxLog();
      TypeAndTab(d->e_txt_box[row], c.typed);
      if (!c.message_start) {
        EXPECT_TRUE(MessageBoxLog().empty());
        EXPECT_EQ(d->Working(i), AnsiString(c.typed));
      } else {
        ASSERT_EQ(MessageBoxLog().size(), 1u);
        // rfind with position 0 matches only at the start, so this tests for a prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text).rfind(c.message_start, 0), 0u);
        EXPECT_EQ(MessageBoxLog()[0].Request.Caption, AnsiToWide(view->mok_info[i].caption));
        EXPECT_EQ(d->Working(i), before);
        // A refused text is also removed from the edit, so the row shows the working value again.
        EXPECT_EQ(d->e_txt_box[row]->GetText(), AnsiToWide(before));
      }
    }
    SimulateKey(VK_ESCAPE);
  });
}

TEST_F(SampleValues, RowsLengthsScrollingAndTheFixedRows) {
  Run(*d, [&] {
    ScrollTo(45);
    // The length limit belongs to the field, not to the row: the same edit allows 1024 characters
    // for field 45 and 255 for field 225, and must be updated on each scroll.
    EXPECT_EQ(d->e_txt_box[0]->MaxLength(), 1024);
    EXPECT_EQ(Utf8(d->e_txt_box[0]->Hint()), "Maksymalna ilość znaków dla tego pola:1024");
    ScrollTo(225);
    EXPECT_EQ(d->e_txt_box[0]->MaxLength(), 255);
    ScrollTo(30);
    // Rows are relative to the scroll position: at 30, rows 4 and 5 hold fields 34 and 35, which
    // are fixed, and row 6 holds field 36, which is not.
    EXPECT_TRUE(d->e_txt_box[4]->ReadOnly());  // index 34
    EXPECT_TRUE(d->e_txt_box[5]->ReadOnly());
    EXPECT_FALSE(d->e_txt_box[6]->ReadOnly());
    // A fixed row left empty is not checked.
    ClearMessageBoxLog();
    TypeAndTab(d->e_txt_box[4], "");
    EXPECT_TRUE(MessageBoxLog().empty());

    // One notch towards the user: five fields down; typed text is kept.
    ScrollTo(0);
    TypeOnly(d->e_txt_box[0], "typed");
    // The edit in row 0 keeps the focus while the wheel turns over row 3, so the text has to be
    // stored by the scrolling itself before row 0 is given to field 5.
    SimulateMouseWheel(d->e_txt_box[3], TPoint(5, 5), -120);
    ProcessMessagesUntil([&] { return d->scb_moks->Position() == 5; }, 1000);
    EXPECT_EQ(d->scb_moks->Position(), 5);
    EXPECT_EQ(d->Working(0), AnsiString("typed"));
    EXPECT_EQ(d->st_mok_box[0]->Caption(), AnsiToWide(view->mok_info[5].caption));
    // 80 notches ask for 400 fields, more than the 312 left between 5 and 317, so the position has
    // to stop at the end of the list.
    for (int n = 0; n < 80; ++n) SimulateMouseWheel(d->e_txt_box[3], TPoint(5, 5), -120);
    ProcessMessagesUntil([&] { return d->scb_moks->Position() == Td_moks::kLastFirst; }, 1000);
    EXPECT_EQ(d->st_mok_box[0]->Caption(), AnsiToWide(view->mok_info[317].caption));
    EXPECT_EQ(d->st_mok_box[21]->Caption(), AnsiToWide(view->mok_info[338].caption));
    SimulateKey(VK_ESCAPE);
  });
  // Cancel drops every change.
  EXPECT_EQ(view->moks[0], view->mok_info[0].example);
}

// Covers the three ways a value gets in before OK: the defaults button, the code type list and an
// edit that still has the focus. All must reach both the view and the registry.
TEST_F(SampleValues, OkStoresEveryValueAndTheFormatLetter) {
  view->moks[10] = "old";
  EXPECT_EQ(Run(*d, [&] {
              d->b_default->Click();
              EXPECT_EQ(d->e_txt_box[10]->GetText(), AnsiToWide(view->mok_info[10].example));
              // The list index is stored as a letter counted from 'A', so index 2 becomes 'C'.
              d->cb_code_type->SetItemIndex(2);  // UPC-A
              d->cb_code_type->OnChange(d->cb_code_type);
              ProcessMessagesFor(30);
              SavePng(d.get(), "moks_dialog.png");
              TypeOnly(d->e_txt_box[0], "still typing");
              SimulateKey(VK_F2);
            }),
            mrOk);
  EXPECT_EQ(letter, 'C');
  EXPECT_EQ(view->moks[0], AnsiString("still typing"));
  EXPECT_EQ(view->moks[10], view->mok_info[10].example);
  auto reg = EditorKey();
  TStringList names;
  reg->GetValueNames(&names);
  // mok_0 to mok_338 would be 339 names, but two are left out, mok_34 among them, which gives 337.
  // The other 3 are the type values read on the next line.
  EXPECT_EQ(names.Count(), 337 + 3);
  for (int n : {2, 4, 61}) EXPECT_EQ(reg->ReadString(AnsiString("mok_") + std::to_string(n) + "_type"), "C");
  EXPECT_EQ(reg->ReadString("mok_0"), "still typing");
  EXPECT_EQ(reg->ReadString("mok_10"), view->mok_info[10].example);
  EXPECT_FALSE(reg->ValueExists("mok_34"));
  TRegDataInfo info;
  ASSERT_TRUE(reg->GetDataInfo("mok_338", info));
  // The last field is checked for its type as well, since values are meant to be read back as
  // strings.
  EXPECT_EQ(info.RegData, rdString);
}

// With every write bound to fail, the user still gets a single message, not one for each field,
// and the view takes the new values all the same.
TEST_F(SampleValues, AFailedWriteIsReportedAndTheValuesStillApply) {
  BreakRegistry();
  EXPECT_EQ(Run(*d, [&] {
              TypeAndTab(d->e_txt_box[0], "new");
              d->sb_ok->Click();
            }),
            mrOk);
  EXPECT_EQ(view->moks[0], AnsiString("new"));
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text).rfind("Błąd zapisu pola: ", 0), 0u);
}

TEST_F(SampleValues, TheCanvasShowsTheNewValues) {
  TFrmQXEdytor& f = MakeMain();
  // The fixture tied this dialog to its own view. The command has to point it at the form's view,
  // otherwise the check on f.view below would not find the new text.
  d_moks = d.get();
  auto field = std::make_unique<Mok>();
  field->kind = 2;
  field->field_id = f.view.mok_info[0].field_id;
  f.label.elements.push_back(std::move(field));
  DriveNextModal([&](TCustomForm*) {
    TypeAndTab(d->e_txt_box[0], "NOWA");
    d->sb_ok->Click();
  });
  f.sb_moksClick(nullptr);
  EXPECT_EQ(f.view.moks[0], AnsiString("NOWA"));
  const auto& m = static_cast<const Mok&>(*f.label.elements[0]);
  // The field's prepared display text must be rebuilt after OK; changing the sample value alone
  // would leave the canvas showing the old one.
  EXPECT_NE(std::string(m.display.data()).find("NOWA"), std::string::npos);
  // The fixture destroys the dialog before the main form, so the global is cleared while both
  // still exist.
  d_moks = nullptr;
}

TEST_F(DocumentDialogs, PicturesOfTheSmallDialogs) {
  Td_grid g(nullptr);
  Td_label l(nullptr);
  // Both dialogs are shown without a modal loop, so no driver is needed; handling messages briefly
  // lets them paint before the pictures are saved.
  for (TForm* f : {static_cast<TForm*>(&g), static_cast<TForm*>(&l)}) {
    f->Show();
    ProcessMessagesFor(20);
  }
  SavePng(&g, "grid_dialog.png");
  SavePng(&l, "label_dialog.png");
}

}  // namespace
