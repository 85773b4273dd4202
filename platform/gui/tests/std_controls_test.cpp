// Standard controls on a dialog, driven offscreen by simulated input.
#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/form_text.h"
#include "platform/gui/application.h"
#include "platform/gui/control_classes.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// Creates a control whose parent is also its owner, so deleting the parent deletes the control and
// the returned pointer is only borrowed. A null caption leaves the control with the caption it has
// by default; an empty string would still be set.
template <class T>
T* Make(TWinControl* parent, int l, int t, int w, int h, const char* caption = nullptr) {
  auto* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  if (caption) c->SetCaption(caption);
  return c;
}

// A dialog with the standard controls of this unit.
struct Dialog {
  // The form owns every control below, directly or through the group, the panel or another parent,
  // so these are plain pointers that become invalid once the form is deleted.
  TForm* form;
  TLabel* label;
  TEdit* edit;
  TMemo* memo;
  TCheckBox* check;
  TRadioButton* radio1;
  TRadioButton* radio2;
  TGroupBox* group;
  TRadioGroup* rgroup;
  TPanel* panel;
  TImage* image;
  TStaticText* stext;
  TSpeedButton* speed1;
  TSpeedButton* speed2;
  TBitBtn* ok;
  TButton* cancel;

  // Builds the whole dialog but does not show it; each test decides between Show, ShowModal and no
  // display at all. Creation order matters: no tab order is set, and the Tab test expects edit,
  // memo, check box, then radio button.
  Dialog() {
    form = new TForm(nullptr);
    form->SetCaption("Standard controls");
    form->SetBorderStyle(bsDialog);
    form->SetColor(clBtnFace);
    form->SetBounds(100, 100, 480, 360);
    label = Make<TLabel>(form, 12, 14, 60, 15, "&Name:");
    edit = Make<TEdit>(form, 80, 10, 150, 21);
    // A label cannot take the focus itself, so the accelerator in "&Name:" needs this link to
    // reach the edit.
    label->SetFocusControl(edit);
    memo = Make<TMemo>(form, 12, 40, 218, 70);
    memo->SetScrollBars(ssVertical);
    // The lines are added before the form has been shown, so the memo has to hold them until its
    // window exists.
    memo->Lines()->Add("First line");
    memo->Lines()->Add("Second line");
    group = Make<TGroupBox>(form, 12, 118, 218, 80, "Options");
    // The check box and the radio buttons have the group as parent, so their positions are
    // relative to it. Sharing one parent is also what makes the two radio buttons exclude each
    // other.
    check = Make<TCheckBox>(group, 10, 20, 150, 17, "&Check me");
    radio1 = Make<TRadioButton>(group, 10, 40, 90, 17, "One");
    radio2 = Make<TRadioButton>(group, 110, 40, 90, 17, "Two");
    // Gives the radio pair a checked button from the start; without one, the Tab test would have
    // no reason to land on radio1.
    radio1->SetChecked(true);
    rgroup = Make<TRadioGroup>(form, 240, 10, 220, 90, "Paper");
    rgroup->Items()->Add("A4");
    rgroup->Items()->Add("A5");
    rgroup->Items()->Add("Letter");
    rgroup->SetColumns(2);
    // Chosen after the items exist and before a test attaches OnClick, so this first choice is not
    // counted as a group click.
    rgroup->SetItemIndex(0);
    panel = Make<TPanel>(form, 240, 110, 220, 88, "Panel");
    panel->SetBevelInner(bvLowered);
    image = Make<TImage>(panel, 8, 8, 32, 32);
    // The bitmap is destroyed when the constructor returns, while the image is drawn later, so the
    // picture must not depend on this object staying alive.
    TBitmap bmp(32, 32);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 32, 32));
    bmp.Canvas()->Brush()->SetColor(clYellow);
    // The ellipse is inset by 4 pixels, which leaves the corners red; the rendering test samples
    // the image at (1, 1) for that reason.
    bmp.Canvas()->Ellipse(4, 4, 28, 28);
    image->Picture()->SetGraphic(&bmp);
    speed1 = Make<TSpeedButton>(panel, 150, 8, 25, 25, "B");
    speed2 = Make<TSpeedButton>(panel, 178, 8, 25, 25, "I");
    // The same non-zero group index on both buttons makes them latch and release each other. With
    // index 0 they would be plain push buttons.
    speed1->SetGroupIndex(1);
    speed2->SetGroupIndex(1);
    stext = Make<TStaticText>(form, 12, 210, 200, 17, "Static text");
    stext->SetBorderStyle(sbsSunken);
    ok = Make<TBitBtn>(form, 290, 290, 80, 27);
    // The kind supplies caption, modal result and default flag together, so none of them is set by
    // hand here.
    ok->SetKind(bkOK);
    cancel = Make<TButton>(form, 380, 290, 80, 27, "Cancel");
    // SetCancel lets Escape press this button, and the modal result is what then ends ShowModal
    // with mrCancel. Both are needed for the Escape test.
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
  }
  ~Dialog() { delete form; }
};

// Modal drivers and the timeout are set through free functions, not through members of the
// fixture, so they are set again before each test to give all of them the same start.
class StdControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalDrivers();
    SetModalTimeout(5000);
  }
  // Runs after the test body, when its local Dialog is already destroyed, so messages left behind
  // by the deletion are handled before the next test begins.
  void TearDown() override { Application->ProcessMessages(); }
};

TEST_F(StdControlsTest, DialogIsShownAndRendered) {
  Dialog d;
  d.form->Show();
  d.form->SetActiveControl(d.edit);
  // Gives the freshly shown form time to handle its pending messages before it is saved and
  // sampled.
  ProcessMessagesFor(20);
  std::string file = ::testing::TempDir() + "qx_std_controls.png";
  ASSERT_TRUE(SaveControlToPng(d.form, AnsiString(file)));
  Snapshot s = Grab(d.form);
  ASSERT_GT(s.Width, 0);
  // The image's red corner, inside the panel.
  TPoint ip = d.image->ClientToParent({1, 1}, d.form);
  // ClientToParent adds up the offsets through the panel: x is 1 + 8 + 240 = 249 and y is 1 + 8 +
  // 110 = 119 in the form.
  EXPECT_EQ(s.Pixel(ip.x, ip.y), clRed);
  // The panel's face and the form's face.
  TPoint pp = d.panel->ClientToParent({100, 80}, d.form);
  // The point (100, 80) in the panel lies below the image, which ends at y = 40, and left of the
  // speed buttons, which start at x = 150.
  EXPECT_EQ(s.Pixel(pp.x, pp.y), ColorToRGB(clBtnFace));
  // The edit is white inside.
  TPoint ep = d.edit->ClientToParent({140, 10}, d.form);
  // The edit is empty and focused, so its caret stands at the left; x = 140 of 150 keeps the
  // sample away from it.
  EXPECT_EQ(s.Pixel(ep.x, ep.y), ColorToRGB(clWindow));
  // A label sized itself to its text.
  EXPECT_GT(d.label->Width(), 20);
  // The label was created 60 wide, so a smaller width shows that it was resized, and the lower
  // limit of 20 shows that it did not collapse.
  EXPECT_LT(d.label->Width(), 60);
}

TEST_F(StdControlsTest, TabMovesThroughTheDialogInTabOrder) {
  Dialog d;
  d.form->Show();
  d.edit->SetFocus();
  // Simulated keys name no target and go to the focused control, so the rest of the test means
  // nothing unless the edit has the focus.
  ASSERT_TRUE(d.edit->Focused());
  SimulateKey(VK_TAB);
  EXPECT_TRUE(d.memo->Focused());
  SimulateKey(VK_TAB);  // the memo does not want tabs
  // The group box itself is passed over; the focus goes straight to the first control inside it.
  EXPECT_TRUE(d.check->Focused());
  SimulateKey(VK_TAB);  // only the checked radio button is a tab stop
  EXPECT_TRUE(d.radio1->Focused());
  SimulateKey(VK_TAB, TShiftState() << ssShift);
  EXPECT_TRUE(d.check->Focused());
  // Arrows move between radio buttons and check them.
  d.radio1->SetFocus();
  SimulateKey(VK_DOWN);
  EXPECT_TRUE(d.radio2->Focused());
  EXPECT_TRUE(d.radio2->Checked());
  EXPECT_FALSE(d.radio1->Checked());
  // The label's accelerator focuses its edit.
  d.form->Perform(CM_DIALOGCHAR, 'n', 0);
  // The message carries a lower-case 'n' while the caption has "&N", so the accelerator must match
  // without regard to case.
  EXPECT_TRUE(d.edit->Focused());
}

// ShowModal does not return until a modal result is set, so the input must be registered with
// DriveNextModal beforehand. Each case has its own block, which destroys one dialog before the
// next is built.
TEST_F(StdControlsTest, EnterAndEscapeEndTheModalDialog) {
  {
    Dialog d;
    DriveNextModal([&](TCustomForm*) {
      d.edit->SetFocus();
      SimulateText(u"abc");
      // The edit does not use Enter, so the key presses the default button, ok, whose modal result
      // is mrOk.
      SimulateKey(VK_RETURN);
    });
    EXPECT_EQ(d.form->ShowModal(), mrOk);
    // The end of the modal loop hides the form but does not delete it, so the edit can still be
    // read.
    EXPECT_EQ(d.edit->Text(), u"abc");
  }
  {
    Dialog d;
    DriveNextModal([&](TCustomForm*) {
      d.check->SetFocus();
      SimulateKey(VK_ESCAPE);
    });
    EXPECT_EQ(d.form->ShowModal(), mrCancel);
  }
  {
    // In a memo Enter is a new line, not the default button.
    Dialog d;
    DriveNextModal([&](TCustomForm* f) {
      d.memo->SetFocus();
      SimulateKey(VK_RETURN);
      EXPECT_EQ(f->ModalResult(), mrNone);
      // Enter left the modal result at mrNone, so the dialog is still open and needs this click to
      // end.
      SimulateClick(d.ok, {10, 10});
    });
    EXPECT_EQ(d.form->ShowModal(), mrOk);
  }
}

TEST_F(StdControlsTest, EditTextSelectionAndChangeEvents) {
  Dialog d;
  d.form->Show();
  int changes = 0;
  d.edit->OnChange.Code = [&](TObject*) { ++changes; };
  d.edit->SetText(u"hello");
  // Setting the text from code raises OnChange once for the whole string, not once per character.
  EXPECT_EQ(changes, 1);
  d.edit->SetFocus();
  d.edit->SetSelStart(5);
  SimulateText(u" world");
  EXPECT_EQ(d.edit->Text(), u"hello world");
  // One change from SetText plus one for each of the six typed characters of " world" makes 7.
  EXPECT_EQ(changes, 7);
  EXPECT_TRUE(d.edit->Modified());
  d.edit->SetSelStart(0);
  d.edit->SetSelLength(5);
  EXPECT_EQ(d.edit->SelText(), u"hello");
  // Replaces the five selected characters and leaves the rest of the text alone.
  d.edit->SetSelText(u"HELLO");
  EXPECT_EQ(d.edit->Text(), u"HELLO world");
  d.edit->SetCharCase(ecUpperCase);
  // Changing the case converts text that is already there; the typed "x" below shows that later
  // input is converted too.
  EXPECT_EQ(d.edit->Text(), u"HELLO WORLD");
  d.edit->SetSelStart(11);
  SimulateText(u"x");
  EXPECT_EQ(d.edit->Text(), u"HELLO WORLDX");
  d.edit->SetMaxLength(5);
  d.edit->SetText(u"123456789");
  // The length limit also cuts text set from code: nine characters become the first five.
  EXPECT_EQ(d.edit->Text(), u"12345");
  // Text kept over a handle recreation.
  d.edit->SetBorderStyle(bsNone);
  EXPECT_EQ(d.edit->Text(), u"12345");
  // The edit messages of the system's edit control.
  d.edit->Perform(EM_SETSEL, 1, 3);
  // Positions count from zero and the end is exclusive, so 1 to 3 covers the second and third
  // characters of "12345".
  EXPECT_EQ(d.edit->SelText(), u"23");
  DWORD a = 0, b = 0;
  // EM_GETSEL writes the start through the first pointer and the end through the second, so both
  // variables must be DWORDs that outlive the call.
  d.edit->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  d.edit->Perform(EM_SETSEL, 0, static_cast<LPARAM>(-1));
  // A start of 0 with an end of -1 selects everything, here all five characters.
  EXPECT_EQ(d.edit->SelLength(), 5);
  d.edit->Perform(EM_SETMODIFY, 0, 0);
  EXPECT_EQ(d.edit->Perform(EM_GETMODIFY), 0);
  EXPECT_EQ(d.edit->Perform(WM_GETTEXTLENGTH), 5);
  TRect er(4, 1, 60, 15);
  d.edit->Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&er));
  TRect got;
  d.edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.Left, 4);
  // Read-only edits refuse typing.
  d.edit->SetReadOnly(true);
  d.edit->SetFocus();
  SimulateText(u"z");
  EXPECT_EQ(d.edit->Text(), u"12345");
}

TEST_F(StdControlsTest, MemoLinesFollowTheText) {
  Dialog d;
  // The list is fetched once and used throughout: it is a live view of the memo, so it must follow
  // changes by code and by typing, before and after the form is shown.
  TStrings* l = d.memo->Lines();
  EXPECT_EQ(l->Count(), 2);
  // Every line ends in a line break, and the last break does not count as a third, empty line.
  EXPECT_EQ(d.memo->Text(), u"First line\r\nSecond line\r\n");
  d.form->Show();
  EXPECT_EQ(l->Count(), 2);
  l->Insert(1, "Middle");
  EXPECT_EQ(l->Strings(1), u"Middle");
  // After the insertion the lines are First line, Middle, Second line; deleting index 0 moves
  // Middle to the front.
  l->Delete(0);
  EXPECT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Strings(0), u"Middle");
  d.memo->SetFocus();
  // The text is now "Middle" and "Second line", each with its break, 8 + 13 = 21 characters. A
  // caret at 21 stands behind the last break, so typing starts a third line.
  d.memo->SetSelStart(static_cast<int>(d.memo->Text().size()));
  SimulateText(u"end");
  EXPECT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Strings(2), u"end");
  l->Clear();
  EXPECT_EQ(l->Count(), 0);
  EXPECT_EQ(d.memo->Text(), u"");
  // The vertical scroll bar is outside the client area.
  EXPECT_LT(d.memo->ClientWidth(), d.memo->Width() - 10);
}

TEST_F(StdControlsTest, CheckBoxRadioButtonsAndRadioGroupFollowClicksAndKeys) {
  Dialog d;
  d.form->Show();
  int clicks = 0;
  d.check->OnClick.Code = [&](TObject*) { ++clicks; };
  SimulateClick(d.check, {5, 8});
  EXPECT_TRUE(d.check->Checked());
  EXPECT_TRUE(d.check->Focused());
  SimulateKey(VK_SPACE);
  EXPECT_FALSE(d.check->Checked());
  // The mouse click and the space key each raise OnClick once.
  EXPECT_EQ(clicks, 2);
  d.check->SetAllowGrayed(true);
  SimulateKey(VK_SPACE);
  // With AllowGrayed an unchecked box goes to grayed first, not to checked.
  EXPECT_EQ(d.check->State(), cbGrayed);
  // Released outside: no toggle.
  SimulateMouse(d.check, WM_LBUTTONDOWN, {5, 8});
  // x = 400 is well outside the box, which is 150 wide; the box must still receive the move and
  // the release to know that the press was abandoned.
  SimulateMouse(d.check, WM_MOUSEMOVE, {400, 8});
  SimulateMouse(d.check, WM_LBUTTONUP, {400, 8});
  EXPECT_EQ(d.check->State(), cbGrayed);

  SimulateClick(d.radio2, {5, 8});
  EXPECT_TRUE(d.radio2->Checked());
  EXPECT_FALSE(d.radio1->Checked());
  // The tab stop moves along with the check mark, so Tab enters the pair at the chosen button.
  EXPECT_TRUE(d.radio2->TabStop());
  EXPECT_FALSE(d.radio1->TabStop());

  int group_clicks = 0;
  d.rgroup->OnClick.Code = [&](TObject*) { ++group_clicks; };
  // Stops the test here if the buttons are missing, since they are addressed by index below.
  ASSERT_EQ(d.rgroup->ButtonCount(), 3);
  SimulateClick(d.rgroup->Buttons(2), {5, 8});
  EXPECT_EQ(d.rgroup->ItemIndex(), 2);
  // Choosing one button also unchecks another, but the group reports the two changes as a single
  // click.
  EXPECT_EQ(group_clicks, 1);
  EXPECT_FALSE(d.rgroup->Buttons(0)->Checked());
  d.rgroup->SetItemIndex(1);
  EXPECT_TRUE(d.rgroup->Buttons(1)->Checked());
  // Setting the index from code raises OnClick too, but only when the index really changes;
  // repeating 1 leaves the count at 2.
  EXPECT_EQ(group_clicks, 2);
  d.rgroup->SetItemIndex(1);
  EXPECT_EQ(group_clicks, 2);
  // A disabled group takes no choice; its buttons follow it, new ones too.
  d.rgroup->SetEnabled(false);
  EXPECT_FALSE(d.rgroup->Buttons(0)->Enabled());
  SimulateClick(d.rgroup->Buttons(0), {5, 8});
  EXPECT_EQ(d.rgroup->ItemIndex(), 1);
  d.rgroup->Items()->Add(u"four");
  EXPECT_FALSE(d.rgroup->Buttons(3)->Enabled());
  d.rgroup->SetEnabled(true);
  EXPECT_TRUE(d.rgroup->Buttons(3)->Enabled());
  // Deleted from the highest index down, so the first deletion does not shift the second. The
  // chosen item 1 stays in place.
  d.rgroup->Items()->Delete(3);
  d.rgroup->Items()->Delete(2);
  EXPECT_EQ(d.rgroup->ButtonCount(), 2);
  // Two columns: the second item sits beside the first.
  EXPECT_GT(d.rgroup->Buttons(1)->Left(), d.rgroup->Buttons(0)->Left());
}

TEST_F(StdControlsTest, SpeedButtonsLatchInTheirGroup) {
  Dialog d;
  d.form->Show();
  int clicks = 0;
  d.speed1->OnClick.Code = [&](TObject*) { ++clicks; };
  SimulateClick(d.speed1, {5, 5});
  EXPECT_TRUE(d.speed1->Down());
  EXPECT_EQ(clicks, 1);
  SimulateClick(d.speed2, {5, 5});
  EXPECT_TRUE(d.speed2->Down());
  // Pressing one button of the group releases the other.
  EXPECT_FALSE(d.speed1->Down());
  // Without AllowAllUp the last one stays down.
  SimulateClick(d.speed2, {5, 5});
  EXPECT_TRUE(d.speed2->Down());
  d.speed2->SetAllowAllUp(true);
  SimulateClick(d.speed2, {5, 5});
  EXPECT_FALSE(d.speed2->Down());
  // Pressed and released outside: no click.
  SimulateMouse(d.speed1, WM_LBUTTONDOWN, {5, 5});
  // Both buttons are up at this point, so bsDown comes from the held mouse button and not from a
  // latch.
  EXPECT_EQ(d.speed1->State(), bsDown);
  SimulateMouse(d.speed1, WM_MOUSEMOVE, {100, 100});
  // The button is 25 by 25, so (100, 100) is outside; it springs up while the mouse is still
  // pressed, and the release there neither clicks nor latches.
  EXPECT_EQ(d.speed1->State(), bsUp);
  SimulateMouse(d.speed1, WM_LBUTTONUP, {100, 100});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(d.speed1->Down());
}

TEST_F(StdControlsTest, BitBtnKindsAndGlyph) {
  Dialog d;
  // Caption, modal result and default flag were not set one by one in Dialog, so these checks show
  // what SetKind(bkOK) provides.
  EXPECT_EQ(d.ok->Caption(), u"OK");
  EXPECT_EQ(d.ok->ModalResult(), mrOk);
  EXPECT_TRUE(d.ok->Default());
  auto* close = Make<TBitBtn>(d.form, 10, 290, 80, 27);
  close->SetKind(bkClose);
  // Holds two 16 by 16 images side by side, matching SetNumGlyphs(2) below. The blue square is in
  // the left one, which is used for the normal state; the right one is plain olive.
  TBitmap glyph(32, 16);
  glyph.Canvas()->Brush()->SetColor(clOlive);  // transparent: the lower-left pixel
  glyph.Canvas()->FillRect(TRect(0, 0, 32, 16));
  glyph.Canvas()->Brush()->SetColor(clBlue);
  glyph.Canvas()->FillRect(TRect(4, 4, 12, 12));
  close->SetGlyph(&glyph);
  close->SetNumGlyphs(2);
  close->SetMargin(4);
  d.form->Show();
  Snapshot s = Grab(close);
  bool blue = false, olive = false;
  // Searches the whole button, so the test does not depend on where the layout puts the glyph.
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) {
      if (s.Pixel(x, y) == clBlue) blue = true;
      if (s.Pixel(x, y) == clOlive) olive = true;
    }
  EXPECT_TRUE(blue);
  // Olive fills the glyph's background, so finding none of it shows that the transparent colour
  // was left out when drawing.
  EXPECT_FALSE(olive);
  SimulateClick(close, {10, 10});
  // Closing a form that is not modal only hides it here; the Dialog destructor still deletes it.
  EXPECT_FALSE(d.form->Visible());
}

TEST_F(StdControlsTest, ImageStretchCenterAndProportional) {
  TForm form(nullptr);
  auto* img = Make<TImage>(&form, 0, 0, 100, 50);
  TBitmap bmp(20, 10);
  img->Picture()->SetGraphic(&bmp);
  // With no option set the bitmap keeps its own size of 20 by 10 at the top left.
  EXPECT_EQ(img->DestRect(), TRect(0, 0, 20, 10));
  img->SetCenter(true);
  // The free space is split evenly: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
  EXPECT_EQ(img->DestRect(), TRect(40, 20, 60, 30));
  img->SetStretch(true);
  // Stretching fills the control, so centring has no visible effect now.
  EXPECT_EQ(img->DestRect(), TRect(0, 0, 100, 50));
  img->SetProportional(true);
  // The bitmap and the control are both twice as wide as high, so keeping the proportions changes
  // nothing yet.
  EXPECT_EQ(img->DestRect(), TRect(0, 0, 100, 50));
  img->SetBounds(0, 0, 100, 100);
  // The width allows a factor of 5 and the height 10; the smaller one gives 100 by 50, centred
  // with (100 - 50) / 2 = 25 above.
  EXPECT_EQ(img->DestRect(), TRect(0, 25, 100, 75));
  img->SetAutoSize(true);
  // Auto-size takes the bitmap's own size even though stretching is still on.
  EXPECT_EQ(img->Width(), 20);
  EXPECT_EQ(img->Height(), 10);
}

}  // namespace

namespace {

// A derived edit that paints a mark over the Qt editor, as themed edits do.
class MarkedEdit : public TEdit {
 public:
  explicit MarkedEdit(TComponent* owner) : TEdit(owner) {}
  int paints = 0;

 protected:
  // The inherited painting comes first; in the other order the editor's content would cover the
  // red mark.
  void PaintWindow(HDC dc) override {
    TEdit::PaintWindow(dc);
    ++paints;
    TBrush b;
    b.SetColor(clRed);
    TRect r(0, 0, 6, 6);
    FillRect(dc, &r, b.Handle());
  }
};

TEST_F(StdControlsTest, DerivedEditPaintsOverTheQtEditor) {
  TForm form(nullptr);
  form.SetBounds(10, 10, 200, 100);
  auto* e = new MarkedEdit(&form);
  e->SetParent(&form);
  e->SetBounds(10, 10, 120, 21);
  e->SetText(u"abc");
  form.Show();
  Snapshot s = Grab(&form);
  // Showing and grabbing may each cause a paint, so only a minimum is checked.
  EXPECT_GE(e->paints, 1);
  // The edit starts at (10, 10), so this is its point (2, 2), within the 6 by 6 mark. The next
  // sample lies to the right of both the mark and the short text.
  EXPECT_EQ(s.Pixel(12, 12), clRed);
  EXPECT_EQ(s.Pixel(100, 20), ColorToRGB(clWindow));
}


// The standard controls as a dialog's form text gives them.
const char* const kControlsText =
    "object Dlg: TForm\r\n"
    "  Left = 0\r\n"
    "  Top = 0\r\n"
    "  Caption = 'Dialog'\r\n"
    "  ClientHeight = 300\r\n"
    "  ClientWidth = 400\r\n"
    "  object Edit1: TEdit\r\n"
    "    Left = 8\r\n"
    "    Top = 8\r\n"
    "    Width = 120\r\n"
    "    Height = 21\r\n"
    "    CharCase = ecUpperCase\r\n"
    "    MaxLength = 10\r\n"
    "    ReadOnly = True\r\n"
    "    TabOrder = 0\r\n"
    "    Text = 'abc'\r\n"
    "  end\r\n"
    "  object Pass: TEdit\r\n"
    "    Left = 8\r\n"
    "    Top = 32\r\n"
    "    Width = 120\r\n"
    "    Height = 21\r\n"
    "    AutoSelect = False\r\n"
    "    PasswordChar = '*'\r\n"
    "    TabOrder = 1\r\n"
    "    Text = 'Edit1'\r\n"
    "  end\r\n"
    "  object Memo1: TMemo\r\n"
    "    Left = 8\r\n"
    "    Top = 56\r\n"
    "    Width = 120\r\n"
    "    Height = 60\r\n"
    "    Lines.Strings = (\r\n"
    "      'one'\r\n"
    "      'two')\r\n"
    "    TabOrder = 2\r\n"
    "  end\r\n"
    "  object Check1: TCheckBox\r\n"
    "    Left = 140\r\n"
    "    Top = 8\r\n"
    "    Width = 100\r\n"
    "    Height = 17\r\n"
    "    Alignment = taLeftJustify\r\n"
    "    Caption = 'Check'\r\n"
    "    TabOrder = 3\r\n"
    "    WordWrap = True\r\n"
    "    Checked = True\r\n"
    "    State = cbChecked\r\n"
    "  end\r\n"
    "  object Radio1: TRadioButton\r\n"
    "    Left = 140\r\n"
    "    Top = 30\r\n"
    "    Width = 100\r\n"
    "    Height = 17\r\n"
    "    Alignment = taLeftJustify\r\n"
    "    Caption = 'Radio'\r\n"
    "    TabOrder = 4\r\n"
    "    Checked = True\r\n"
    "  end\r\n"
    "  object Label1: TLabel\r\n"
    "    Left = 140\r\n"
    "    Top = 60\r\n"
    "    Width = 40\r\n"
    "    Height = 13\r\n"
    "    Caption = '&Name'\r\n"
    "    FocusControl = Edit1\r\n"
    "  end\r\n"
    "  object Static1: TStaticText\r\n"
    "    Left = 140\r\n"
    "    Top = 80\r\n"
    "    Width = 40\r\n"
    "    Height = 17\r\n"
    "    Caption = 'A&&B'\r\n"
    "    FocusControl = Memo1\r\n"
    "    ShowAccelChar = False\r\n"
    "    TabOrder = 5\r\n"
    "  end\r\n"
    "  object Speed1: TSpeedButton\r\n"
    "    Left = 140\r\n"
    "    Top = 100\r\n"
    "    Width = 25\r\n"
    "    Height = 25\r\n"
    "    Caption = 'B'\r\n"
    "  end\r\n"
    "  object Paper: TRadioGroup\r\n"
    "    Left = 250\r\n"
    "    Top = 8\r\n"
    "    Width = 140\r\n"
    "    Height = 90\r\n"
    "    Caption = 'Paper'\r\n"
    "    ItemIndex = 1\r\n"
    "    Items.Strings = (\r\n"
    "      'A4'\r\n"
    "      'A5')\r\n"
    "    TabOrder = 6\r\n"
    "  end\r\n"
    "end\r\n";

// Shared by the form read from the constant and the form read from written text, so both must meet
// the same expectations. Each lookup yields null if the name is absent or belongs to another
// class.
void ExpectControlsOfTheText(TForm* form) {
  auto* edit = dynamic_cast<TEdit*>(form->FindComponent("Edit1"));
  auto* pass = dynamic_cast<TEdit*>(form->FindComponent("Pass"));
  auto* memo = dynamic_cast<TMemo*>(form->FindComponent("Memo1"));
  auto* check = dynamic_cast<TCheckBox*>(form->FindComponent("Check1"));
  auto* radio = dynamic_cast<TRadioButton*>(form->FindComponent("Radio1"));
  auto* label = dynamic_cast<TLabel*>(form->FindComponent("Label1"));
  auto* stext = dynamic_cast<TStaticText*>(form->FindComponent("Static1"));
  auto* speed = dynamic_cast<TSpeedButton*>(form->FindComponent("Speed1"));
  auto* paper = dynamic_cast<TRadioGroup*>(form->FindComponent("Paper"));
  // Guards the dereferences below. A failed ASSERT returns from this function only; the calling
  // test carries on.
  ASSERT_TRUE(edit && pass && memo && check && radio && label && stext && speed && paper);
  EXPECT_EQ(edit->Text(), u"ABC");  // in the character case of the edit
  EXPECT_EQ(edit->CharCase(), ecUpperCase);
  EXPECT_EQ(edit->MaxLength(), 10);
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_EQ(pass->Text(), u"Edit1");  // a text like a name is kept too
  EXPECT_EQ(pass->PasswordChar(), u'*');
  EXPECT_FALSE(pass->AutoSelect());
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Text(), u"one\r\ntwo\r\n");
  EXPECT_EQ(check->Alignment(), taLeftJustify);
  EXPECT_TRUE(check->WordWrap());
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(radio->Alignment(), taLeftJustify);
  EXPECT_TRUE(radio->Checked());
  // The text names the control to focus; comparing with the pointer found in this form shows that
  // the name was resolved here and, for the copy, not to the first form's control.
  EXPECT_EQ(label->FocusControl(), edit);
  EXPECT_EQ(stext->FocusControl(), memo);
  EXPECT_FALSE(stext->ShowAccelChar());
  EXPECT_EQ(speed->Caption(), u"B");
  EXPECT_EQ(paper->Items()->Count(), 2);
  // In the text ItemIndex comes before the items, so the index must survive until they have been
  // read.
  EXPECT_EQ(paper->ItemIndex(), 1);
}

TEST_F(StdControlsTest, StandardControlsLoadFromFormTextAndWriteItBack) {
  // The reader creates controls from the class names in the text, so the classes must be
  // registered before the first read.
  RegisterStandardControlClasses();
  std::unique_ptr<TForm> form(new TForm(nullptr));
  ASSERT_NO_THROW(ReadComponentFromText(kControlsText, form.get()));
  ExpectControlsOfTheText(form.get());
  form->Show();
  ProcessMessagesFor(20);
  // Shown: the text is in the editor on the screen.
  auto* edit = static_cast<TEdit*>(form->FindComponent("Edit1"));
  // Makes sure the window exists, so that the text checks after it concern the live editor and not
  // just the loaded value.
  ASSERT_TRUE(edit->HandleAllocated());
  EXPECT_EQ(edit->Text(), u"ABC");
  EXPECT_EQ(static_cast<TEdit*>(form->FindComponent("Pass"))->Text(), u"Edit1");

  // The copy below is never shown; hiding this form puts both in the same state before their texts
  // are compared.
  form->Hide();

  // Written back: edits keep their text under Text (memos under Lines),
  // and the text reads into a new form as the same controls.
  AnsiString text = ComponentToText(form.get());
  // The source had 'abc', so the converted text is what gets written.
  EXPECT_NE(text.find("    Text = 'ABC'\r\n"), AnsiString::npos) << text;
  EXPECT_NE(text.find("    PasswordChar = '*'\r\n"), AnsiString::npos) << text;
  EXPECT_NE(text.find("    FocusControl = Edit1\r\n"), AnsiString::npos) << text;
  // Text and caption share storage in such controls, so this and the next check make sure that the
  // content is not written a second time as a caption.
  EXPECT_EQ(text.find("Caption = 'ABC'"), AnsiString::npos) << text;
  EXPECT_EQ(text.find("Caption = 'one"), AnsiString::npos) << text;
  std::unique_ptr<TForm> copy(new TForm(nullptr));
  ASSERT_NO_THROW(ReadComponentFromText(text, copy.get())) << text;
  ExpectControlsOfTheText(copy.get());
  // Writing the copy must give exactly the same text, which also catches changes in properties
  // that the checks above do not look at.
  EXPECT_EQ(ComponentToText(copy.get()), text);
}

}  // namespace
