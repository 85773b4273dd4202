// One dialog with every standard control: built, shown, pictured, driven.
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/control_classes.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// Takes the parent's owner as the owner of the new control, or the parent itself when it has none.
// The form in the test below has no owner, so it owns what is made directly on it, and controls
// made deeper down, on a sheet or in a group box, belong to the form too. A null caption leaves
// the caption alone.
template <class T>
T* Make(TWinControl* parent, int l, int t, int w, int h, const char16_t* caption = nullptr) {
  auto* c = new T(parent->Owner() ? parent->Owner() : parent);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  if (caption) c->SetCaption(UnicodeString(caption));
  return c;
}

TEST(AllControls, EveryStandardControlOnOneDialog) {
  TForm form(nullptr);
  form.SetCaption(u"Ustawienia wydruku");
  form.SetBorderStyle(bsDialog);
  form.SetClientSize(560, 420);
  form.SetPosition(poScreenCenter);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  file->SetCaption("&Plik");
  menu->Items()->Add(file);
  auto* print = new TMenuItem(&form);
  print->SetCaption("&Drukuj");
  print->SetShortCut(TextToShortCut("Ctrl+P"));
  file->Add(print);
  int printed = 0;
  // Counts by reference, so the driver can check that the shortcut fired exactly once.
  print->OnClick.Code = [&](TObject*) { ++printed; };

  auto* status = new TStatusBar(&form);
  status->SetParent(&form);
  status->Panels()->Add()->SetText("Gotowy");
  status->Panels()->Items(0)->SetWidth(120);
  status->Panels()->Add()->SetText("Drukarka: PDF");

  auto* pages = Make<TPageControl>(&form, 8, 8, 544, 300);
  auto* general = new TTabSheet(&form);
  general->SetPageControl(pages);
  general->SetCaption(u"Ogólne");
  auto* lists = new TTabSheet(&form);
  lists->SetPageControl(pages);
  lists->SetCaption("Listy");

  auto* lname = Make<TLabel>(general, 10, 14, 60, 15, u"&Nazwa:");
  auto* name = Make<TEdit>(general, 90, 10, 160, 21);
  lname->SetFocusControl(name);
  Make<TLabel>(general, 10, 44, 60, 15, u"Kopie:");
  auto* copies = Make<TEdit>(general, 90, 40, 60, 21);
  auto* ud = Make<TUpDown>(general, 0, 0, 17, 21);
  ud->SetMin(1);
  ud->SetMax(99);
  // Two presses of Up in the driver must end at 3, so the pair has to start at the minimum: 1, 2,
  // 3.
  ud->SetAssociate(copies);
  auto* paper = Make<TComboBox>(general, 90, 70, 160, 21);
  // The text can now only be one of the items, so Down in the driver steps from A4 to A5.
  paper->SetStyle(csDropDownList);
  for (const char* s : {"A4", "A5", "Letter"}) paper->Items()->Add(s);
  paper->SetItemIndex(0);
  auto* group = Make<TGroupBox>(general, 270, 6, 260, 90, u"Opcje");
  auto* preview = Make<TCheckBox>(group, 10, 20, 200, 17, u"&Podgląd przed wydrukiem");
  auto* r1 = Make<TRadioButton>(group, 10, 44, 110, 17, u"Pionowo");
  Make<TRadioButton>(group, 130, 44, 110, 17, u"Poziomo");
  r1->SetChecked(true);
  auto* rg = Make<TRadioGroup>(general, 10, 104, 240, 60, u"Jakość");
  for (const char* s : {"Robocza", "Normalna", "Wysoka"}) rg->Items()->Add(s);
  rg->SetColumns(3);
  rg->SetItemIndex(1);
  auto* memo = Make<TMemo>(general, 270, 104, 260, 60);
  memo->Lines()->Add("Uwagi do wydruku");
  auto* track = Make<TTrackBar>(general, 10, 172, 240, 36);
  track->SetMax(10);
  auto* date = Make<TDateTimePicker>(general, 270, 176, 150, 21);
  date->SetDate(EncodeDate(2024, 5, 17));
  Make<TScrollBar>(general, 10, 216, 240, 17)->SetPosition(30);
  auto* stext = Make<TStaticText>(general, 270, 214, 200, 19, u"Tekst statyczny");
  stext->SetBorderStyle(sbsSunken);
  auto* speed = Make<TSpeedButton>(general, 430, 176, 25, 23, u"?");
  (void)speed;
  auto* paint = Make<TPaintBox>(general, 470, 176, 60, 60);
  // Runs when the box is painted, for the PNG pictures as well as on the screen.
  paint->OnPaint.Code = [paint](TObject*) {
    paint->Canvas()->Brush()->SetColor(clYellow);
    paint->Canvas()->Ellipse(0, 0, 60, 60);
  };
  auto* image = Make<TImage>(general, 430, 210, 32, 32);
  TBitmap bmp(32, 32);
  bmp.Canvas()->Brush()->SetColor(clNavy);
  bmp.Canvas()->FillRect(TRect(0, 0, 32, 32));
  image->Picture()->SetGraphic(&bmp);

  auto* listbox = Make<TListBox>(lists, 10, 10, 150, 120);
  for (const char* s : {"Zebra", "Datamax", "TSC"}) listbox->Items()->Add(s);
  auto* lv = Make<TListView>(lists, 170, 10, 250, 120);
  lv->Columns()->Add()->SetCaption("Plik");
  lv->Items()->Add()->SetCaption("etykieta.lbl");
  auto* box = Make<TScrollBox>(lists, 430, 10, 100, 120);
  // Lies at 200 in a box 120 high, so it starts below the visible part and gives the box something
  // to scroll to.
  Make<TPanel>(box, 0, 200, 80, 30, u"Daleko");
  auto* left = Make<TPanel>(lists, 10, 140, 100, 100, u"Lewy");
  (void)left;
  auto* panel = Make<TPanel>(&form, 8, 316, 544, 44);
  panel->SetBevelOuter(bvLowered);
  auto* ok = Make<TBitBtn>(panel, 370, 8, 80, 27);
  // This kind brings mrOk and makes the button the default one, which Return at the end of the
  // driver relies on.
  ok->SetKind(bkOK);
  auto* cancel = Make<TButton>(panel, 456, 8, 80, 27, u"Anuluj");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);

  // Has to be queued before ShowModal, which does not return until the form closes. The captures
  // by reference hold because the driver runs inside that call. The fallback result stays
  // mrCancel, so mrOk below shows that Return reached the OK button.
  DriveNextModal([&](TCustomForm* f) {
    // Gives the freshly shown form time for pending layout and painting before its picture is
    // taken.
    ProcessMessagesFor(20);
    std::string png = ::testing::TempDir() + "qx_all_controls.png";
    EXPECT_TRUE(SaveControlToPng(f, AnsiString(png)));
    pages->SetActivePage(lists);
    EXPECT_TRUE(SaveControlToPng(f, AnsiString(::testing::TempDir() + "qx_all_controls_lists.png")));
    // Back to the first page, since a control on a hidden page cannot take the focus.
    pages->SetActivePage(general);
    // Tab order through the first page.
    name->SetFocus();
    SimulateText(u"Etykieta");
    // Tab follows the order of creation here and passes over the labels and the up-down: name,
    // copies, paper.
    SimulateKey(VK_TAB);
    EXPECT_TRUE(copies->Focused());
    SimulateKey(VK_UP);
    SimulateKey(VK_UP);
    EXPECT_EQ(copies->Text(), u"3");
    SimulateKey(VK_TAB);
    EXPECT_TRUE(paper->Focused());
    SimulateKey(VK_DOWN);
    EXPECT_EQ(paper->Text(), u"A5");
    // P is the mnemonic of both this check box and the Plik menu; the test demands that the check
    // box gets it.
    SimulateKey('P', TShiftState() << ssAlt);
    EXPECT_TRUE(preview->Checked());
    // The same letter with Ctrl is the shortcut of the Drukuj item and has to work without the
    // menu being opened.
    SimulateKey('P', TShiftState() << ssCtrl);
    EXPECT_EQ(printed, 1);
    SimulateKey(VK_RETURN);
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(name->Text(), u"Etykieta");
  // The steps must have reached the up-down itself, not just the text of its edit.
  EXPECT_EQ(ud->Position(), 3);
  EXPECT_FALSE(form.Visible());
}

TEST(AllControls, ClassesAreRegisteredForStreams) {
  // Has to come first: FindClass looks names up among the registered classes, which is how a form
  // stream turns a class name into an object.
  RegisterStandardControlClasses();
  for (const char* n : {"TButton", "TBitBtn", "TLabel", "TEdit", "TMemo", "TCheckBox", "TRadioGroup", "TComboBox",
                        "TListBox", "TUpDown", "TPageControl", "TTabSheet", "TImage", "TPanel", "TMainMenu",
                        "TMenuItem", "TActionList", "TAction", "TOpenDialog", "TSaveDialog"})
    EXPECT_NE(FindClass(n), nullptr) << n;
}

}  // namespace
