// The editor as a user meets it: started the way the program starts, a new
// label made with the mouse and the dialogs, saved, opened again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editor/barcode_dialog.h"
#include "editor/bc_choice_dialog.h"
#include "editor/editor_program.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/text_dialog.h"
#include "editor_fixture.h"
#include "labeldoc/label_file.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

std::string FileBytes(const AnsiString& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class EndToEnd : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EnsureGuiApplication();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
    ClearDialogAnswers();
    ClearModalDrivers();
    SetModalTimeout(10000);
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    ClearDialogAnswers();
    ClearModalDrivers();
    SetModalTimeout(0);
    ResetTerminated();
    EditorTest::TearDown();
  }

  static void Focus(TWinControl* c) {
    c->SetFocus();
    ProcessMessagesUntil([c] { return c->Focused(); }, 1000);
  }
  // Replaces an edit's text by typing, then leaves the edit with Tab.
  static void Type(TEdit* e, const char16_t* text) {
    Focus(e);
    e->SelectAll();
    SimulateText(text);
    SimulateKey(VK_TAB);
    ProcessMessagesUntil([e] { return !e->Focused(); }, 1000);
  }
  static void Click(TControl* c) { SimulateClick(c, TPoint(c->Width() / 2, c->Height() / 2)); }
  static void ClickIcon(TFrmQXEdytor& f, const char* name) {
    TMToolBar* bar = f.toolbar_menu;
    int index = -1;
    for (int i = 0; i < bar->Buttons()->Count(); ++i)
      if (bar->Buttons()->GetButtons(i)->Icon() == bar->FindIcon(name)) index = i;
    ASSERT_GE(index, 0) << name;
    const int y = bar->Height() / 2;
    for (int x = 0; x < bar->Width(); ++x)
      if (bar->TestButtonHit(x, y) == index) {
        SimulateClick(bar, TPoint(x + 4, y));
        return;
      }
    ADD_FAILURE() << name << " not on the toolbar";
  }
  static void ClickCaption(TFrmQXEdytor& f, int field_id) {
    TStaticText* caption = f.caption_boxes[static_cast<std::size_t>(f.view.FindField(field_id))];
    SimulateClick(caption, TPoint(20, 8));
    EXPECT_EQ(f.current_field_id, field_id);
  }
  // A pixel inside millimetre (x, y) of the label on the canvas.
  static TPoint At(TFrmQXEdytor& f, int x, int y) { return TPoint(x * f.view.dpm + 1, y * f.view.dpm + 1); }
  static void Press(TFrmQXEdytor& f, TPoint p) {
    SimulateMouse(f.kartka, WM_MOUSEMOVE, p);
    SimulateMouse(f.kartka, WM_LBUTTONDOWN, p);
    SimulateMouse(f.kartka, WM_LBUTTONUP, p);
  }
  static void Drag(TFrmQXEdytor& f, TPoint from, TPoint to) {
    SimulateMouse(f.kartka, WM_MOUSEMOVE, from);
    SimulateMouse(f.kartka, WM_LBUTTONDOWN, from);
    SimulateMouse(f.kartka, WM_MOUSEMOVE, TPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
    SimulateMouse(f.kartka, WM_MOUSEMOVE, to);
    SimulateMouse(f.kartka, WM_LBUTTONUP, to);
  }

  // What the user does once the main window runs; the window is closed at
  // the end whatever happened.
  void UseTheEditor() {
    struct CloseAtEnd {
      ~CloseAtEnd() {
        if (FrmQXEdytor) FrmQXEdytor->Close();
      }
    } close_at_end;
    ASSERT_TRUE(ProcessMessagesUntil([] { return FrmQXEdytor && FrmQXEdytor->Visible(); }, 5000));
    TFrmQXEdytor& f = *FrmQXEdytor;
    ProcessMessagesFor(20);

    ClickIcon(f, "i_new");
    ASSERT_TRUE(f.label.elements.empty());
    const int width = f.label.label_width;
    const int height = f.label.label_height;

    // A text: the tool, a press on the canvas, the dialog filled by keys.
    ClickIcon(f, "i_text");
    ASSERT_EQ(f.tool_text_on, 1);
    DriveNextModal([](TCustomForm*) {
      Type(d_text->e_text, u"Masło ekstra");
      SimulateKey(VK_F2);
    });
    Press(f, At(f, 10, 5));
    ASSERT_EQ(f.label.elements.size(), 1u);

    // A field as text: its caption, Add, a press, its length and height typed.
    ClickCaption(f, 36);
    Click(f.sb_put);
    DriveNextModal([](TCustomForm*) {
      Type(d_mok->e_lenght, u"15");
      Type(d_mok->e_height, u"8");
      SimulateKey(VK_F2);
    });
    Press(f, At(f, 10, 15));
    ASSERT_EQ(f.label.elements.size(), 2u);

    // A barcode field drawn as bars: the pop-up answered with a click on
    // its first item, then the barcode dialog.
    ClickCaption(f, 3);
    Click(f.sb_put);
    DriveNextModal([](TCustomForm*) {
      TListBox* lb = d_bc_choice->lb_bc_choice;
      const TRect r = lb->ItemRect(0);
      const TPoint p(r.Left + 10, (r.Top + r.Bottom) / 2);
      SimulateMouse(lb, WM_MOUSEMOVE, p);
      SimulateClick(lb, p);
    });
    DriveNextModal([](TCustomForm*) {
      Type(d_barcode->e_height, u"12");
      SimulateKey(VK_F2);
    });
    Press(f, At(f, 10, 22));
    ASSERT_EQ(f.label.elements.size(), 3u);
    EXPECT_EQ(f.label.elements[2]->kind, 3);

    // The text moved 20 mm to the right.
    Drag(f, At(f, 11, 6), At(f, 31, 6));
    EXPECT_EQ(f.label.elements[0]->x1, 30);
    EXPECT_EQ(f.modified, 1);

    // Saved through the save dialog (no file yet).
    AnswerNextFileDialog(AnsiToWide(saved));
    ClickIcon(f, "i_save");
    EXPECT_EQ(f.modified, 0);
    EXPECT_EQ(f.form_file, saved);
    ASSERT_EQ(WriteLabelFile(placed, f.label), TLabelFileError::None);
    for (const auto& e : f.label.elements) placed_kinds.push_back(e->kind);

    // A new label, then the saved one opened again.
    ClickIcon(f, "i_new");
    EXPECT_TRUE(f.label.elements.empty());
    AnswerNextFileDialog(AnsiToWide(saved));
    ClickIcon(f, "i_open");
    ASSERT_EQ(f.label.elements.size(), 3u);
    ASSERT_EQ(WriteLabelFile(reopened, f.label), TLabelFileError::None);
    const auto& els = f.label.elements;
    const auto& text = dynamic_cast<const TextStatic&>(*els[0]);
    EXPECT_EQ(AnsiToUtf8(text.Text()), "Masło ekstra");
    EXPECT_EQ(text.x1, 30);
    EXPECT_EQ(text.y1, 5);
    const auto& field = dynamic_cast<const Mok&>(*els[1]);
    EXPECT_EQ(field.kind, 2);
    EXPECT_EQ(field.field_id, 36);
    EXPECT_EQ(field.max_length, 15);
    EXPECT_EQ(field.height, 8);
    EXPECT_EQ(field.x1, 10);
    EXPECT_EQ(field.y1, 15);
    const auto& bars = dynamic_cast<const Barcode&>(*els[2]);
    EXPECT_EQ(bars.field_id, 3);
    EXPECT_EQ(bars.height, 12);
    EXPECT_EQ(bars.x1, 10);
    EXPECT_EQ(bars.y1, 22);
    EXPECT_EQ(f.label.label_width, width);
    EXPECT_EQ(f.label.label_height, height);
    EXPECT_EQ(WideToUtf8(f.count_boxes[static_cast<std::size_t>(f.view.FindField(36))]->GetText()), "1");
    EXPECT_EQ(f.modified, 0);

    EXPECT_TRUE(SaveControlToPng(&f, AnsiString(QX_BINARY_DIR) + "/editor/end_to_end.png"));
    finished = true;
  }

  AnsiString saved, placed, reopened;
  std::vector<unsigned char> placed_kinds;
  bool finished = false;
};

TEST_F(EndToEnd, PlaceSaveAndOpenAgainAsAUser) {
  saved = dir + "/moja etykieta.qxs";
  placed = dir + "/placed.qxs";
  reopened = dir + "/reopened.qxs";
  // A box nobody expects ends the run rather than waiting for a person.
  SetMessageBoxHandler([](const MessageBoxRequest& r) {
    ADD_FAILURE() << "message box: " << WideToUtf8(r.Text);
    return IDNO;
  });
  Application->QueueOnMainThread([this] { UseTheEditor(); });
  EXPECT_EQ(RunEditor(), 0);
  EXPECT_TRUE(finished);
  EXPECT_EQ(placed_kinds, (std::vector<unsigned char>{1, 2, 3}));
  // Every element and setting came back as it was placed.
  const std::string before = FileBytes(placed);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(FileBytes(reopened), before);
  EXPECT_EQ(FileBytes(saved), before);
}

}  // namespace
