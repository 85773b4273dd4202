// Menus, pop-up menus, action lists and short cuts.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// A short cut is a key code with modifier bits added, and the table must hold when read in either
// direction. The text names the modifiers in a fixed order, Shift before Ctrl, whatever the order
// in the code.
TEST(ShortCutText, BothWays) {
  struct Case {
    TShortCut sc;
    const char16_t* text;
  };
  const Case cases[] = {
      {static_cast<TShortCut>('S' | scCtrl), u"Ctrl+S"},
      {static_cast<TShortCut>(VK_F1 | scShift | scCtrl), u"Shift+Ctrl+F1"},
      {static_cast<TShortCut>(VK_BACK | scAlt), u"Alt+BkSp"},
      {VK_DELETE, u"Del"},
      {VK_INSERT, u"Ins"},
      {static_cast<TShortCut>(VK_RETURN | scCtrl), u"Ctrl+Enter"},
      {VK_F12, u"F12"},
      {static_cast<TShortCut>('5' | scAlt), u"Alt+5"},
      {VK_NEXT, u"PgDn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.sc), c.text);
    EXPECT_EQ(TextToShortCut(UnicodeString(c.text)), c.sc);
  }
  // Reading is more lenient than writing: letter case and the order of the modifiers do not
  // matter.
  EXPECT_EQ(TextToShortCut("ctrl+shift+s"), static_cast<TShortCut>('S' | scCtrl | scShift));
  // A modifier without a key, an unknown key name and an empty text all give 0, which stands for
  // no short cut.
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
  EXPECT_EQ(TextToShortCut(""), 0);
  EXPECT_EQ(ShortCutToText(0), u"");
  EXPECT_EQ(ShortCut('A', TShiftState() << ssCtrl << ssAlt), static_cast<TShortCut>('A' | scCtrl | scAlt));
}

// Runs menus, actions and accelerators on a form with one edit, by simulated keys and clicks. The
// edit holds the focus in the key tests, which shows whether a key is taken by a menu or action or
// goes on to the text. Pop-up menus get their choice from a function set beforehand, so no menu
// has to wait for a user.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Choices prepared by an earlier test and never used would otherwise answer the first pop-up
    // of this one.
    ClearPopupChoices();
    form = new TForm(nullptr);
    form->SetBounds(50, 50, 300, 200);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 100, 21);
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
};

TEST_F(MenusTest, ActionShortCutsWorkWhereverTheFocusIs) {
  auto* list = new TActionList(form);
  auto* save = new TAction(form);
  save->SetActionList(list);
  save->SetShortCut(TextToShortCut("Ctrl+S"));
  int saved = 0;
  save->OnExecute.Code = [&](TObject* s) {
    EXPECT_EQ(s, save);
    ++saved;
  };
  auto* orphan = new TAction(form);  // no handler: disabled at its update
  orphan->SetActionList(list);
  orphan->SetShortCut(TextToShortCut("Ctrl+O"));
  form->Show();
  edit->SetFocus();
  SimulateText(u"ab");
  // The form looks for the short cut before the edit gets the key, so the action runs though the
  // edit has the focus.
  SimulateKey('S', TShiftState() << ssCtrl);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(edit->Text(), u"ab");  // the short cut did not reach the edit
  SimulateKey('O', TShiftState() << ssCtrl);
  EXPECT_FALSE(orphan->Enabled());
  save->SetEnabled(false);
  save->OnUpdate.Code = [&](TObject*) {};  // an update handler keeps it as it is
  SimulateKey('S', TShiftState() << ssCtrl);
  EXPECT_EQ(saved, 1);
  // The list's OnExecute comes first and may handle every action.
  save->SetEnabled(true);
  int by_list = 0;
  // Marking the action as handled ends the search, so the action's own OnExecute is not called and
  // `saved` stays at 1.
  list->OnExecute.Code = [&](TBasicAction* a, bool& handled) {
    if (a == save) {
      ++by_list;
      handled = true;
    }
  };
  SimulateKey('S', TShiftState() << ssCtrl);
  EXPECT_EQ(by_list, 1);
  EXPECT_EQ(saved, 1);
}

TEST_F(MenusTest, AShortCutLeftUnhandledReachesTheEditOnce) {
  auto* list = new TActionList(form);
  auto* find = new TCustomAction(nullptr);
  find->SetActionList(list);
  find->SetShortCut(VK_F3);
  // Without this the action would be disabled at its update for want of a handler, like `orphan`
  // in the test above, and the list would not be asked.
  find->SetDisableIfNoHandler(false);
  int asked = 0;
  list->OnExecute.Code = [&](TBasicAction*, bool& handled) {
    ++asked;
    // Leaves the key free to go on to the edit, which must then see it exactly once.
    handled = false;
  };
  std::vector<WORD> downs, ups;
  edit->OnKeyDown.Code = [&](TObject*, WORD& key, TShiftState) { downs.push_back(key); };
  edit->OnKeyUp.Code = [&](TObject*, WORD& key, TShiftState) { ups.push_back(key); };
  form->Show();
  edit->SetFocus();
  // A key the Qt edit ignores must not come round again through the form.
  SimulateKey(VK_F3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(downs, std::vector<WORD>{VK_F3});
  EXPECT_EQ(ups, std::vector<WORD>{VK_F3});
  // Plain letters have no action, so the list is not asked again.
  SimulateText(u"ab");
  EXPECT_EQ(edit->Text(), u"ab");
  EXPECT_EQ(asked, 1);
}

TEST_F(MenusTest, MainMenuShortCutsAndItemTree) {
  auto* menu = new TMainMenu(form);
  auto* file = new TMenuItem(form);
  file->SetCaption("&Plik");
  menu->Items()->Add(file);
  auto* open = new TMenuItem(form);
  open->SetCaption(u"&Otwórz");
  open->SetShortCut(TextToShortCut("Ctrl+O"));
  file->Add(open);
  auto* quit = new TMenuItem(form);
  quit->SetCaption("Koniec");
  quit->SetShortCut(TextToShortCut("Alt+X"));
  // A disabled item keeps its short cut but does not answer to it, so `quits` stays at 0.
  quit->SetEnabled(false);
  file->Add(quit);
  int opened = 0, quits = 0;
  open->OnClick.Code = [&](TObject*) { ++opened; };
  quit->OnClick.Code = [&](TObject*) { ++quits; };
  EXPECT_EQ(menu->Items()->Count(), 1);
  EXPECT_EQ(file->Count(), 2);
  EXPECT_EQ(open->MenuIndex(), 0);
  EXPECT_EQ(open->GetParentMenu(), menu);
  // The search ignores letter case and the & that marks the accelerator.
  EXPECT_EQ(file->Find(u"otwórz"), open);
  form->Show();
  edit->SetFocus();
  SimulateKey('O', TShiftState() << ssCtrl);
  EXPECT_EQ(opened, 1);
  SimulateKey('X', TShiftState() << ssAlt);
  EXPECT_EQ(quits, 0);
  // Radio items of a group check one at a time.
  auto* a = new TMenuItem(form);
  auto* b = new TMenuItem(form);
  for (auto* i : {a, b}) {
    i->SetRadioItem(true);
    // Radio items sharing a group number exclude each other, so checking b clears a.
    i->SetGroupIndex(3);
    file->Add(i);
  }
  a->SetChecked(true);
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  // Takes b off the menu; open, quit and a remain.
  file->Delete(file->IndexOf(b));
  EXPECT_EQ(file->Count(), 3);
}

TEST_F(MenusTest, RightClickPopsUpTheControlsMenu) {
  auto* pm = new TPopupMenu(form);
  auto* one = new TMenuItem(form);
  one->SetCaption(u"Usuń");
  auto* two = new TMenuItem(form);
  two->SetCaption("Opcje");
  pm->Items()->Add(one);
  pm->Items()->Add(two);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 60, 100, 50);
  panel->SetPopupMenu(pm);
  int clicked = 0, popups = 0;
  two->OnClick.Code = [&](TObject*) { ++clicked; };
  pm->OnPopup.Code = [&](TObject*) { ++popups; };
  form->Show();
  // Has to be set before the click, because the menu asks for its choice while it is popping up.
  // One such function answers one pop-up.
  ChooseNextPopupItem([&](TPopupMenu* m) {
    EXPECT_EQ(m, pm);
    return m->Items()->Items(1);
  });
  SimulateClick(panel, {5, 5}, mbRight);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(pm->PopupComponent(), panel);
  // Closed without a choice; and no popup at all without AutoPopup.
  ChooseNextPopupItem([](TPopupMenu*) { return nullptr; });
  SimulateClick(panel, {5, 5}, mbRight);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(popups, 2);
  // A Qt text control asks through the context-menu message.
  edit->SetPopupMenu(pm);
  ChooseNextPopupItem([](TPopupMenu* m) { return m->Items()->Items(1); });
  // The message carries the point in screen coordinates, so the edit's own point is converted
  // first.
  edit->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->Handle()), PointToLParam(edit->ClientToScreen({3, 3})));
  EXPECT_EQ(clicked, 2);
  EXPECT_EQ(pm->PopupComponent(), edit);
  // With AutoPopup off a right click no longer opens the menu, but the direct call to Popup below
  // still does and is counted as the fourth.
  pm->SetAutoPopup(false);
  SimulateClick(panel, {5, 5}, mbRight);
  EXPECT_EQ(popups, 3);
  // Without a display and without a test choice, Popup returns at once.
  pm->Popup(10, 10);
  EXPECT_EQ(popups, 4);
}

TEST_F(MenusTest, OwnerDrawnPopupItemsAreMeasuredAndDrawnByTheirHandlers) {
  auto* pm = new TPopupMenu(form);
  pm->SetOwnerDraw(true);
  int draws = 0;
  for (int i = 0; i < 3; ++i) {
    auto* it = new TMenuItem(form);
    // The middle item is a separator. It is owner drawn too, so it is measured and drawn by the
    // same handlers.
    it->SetCaption(i == 1 ? "-" : "Item");
    it->OnMeasureItem.Code = [](TObject*, TCanvas*, int& w, int& h) {
      w = 120;
      h = 24;
    };
    it->OnDrawItem.Code = [&draws](TObject*, TCanvas* c, TRect r, bool selected) {
      ++draws;
      c->Brush()->SetColor(selected ? clBlue : clLime);
      c->FillRect(r);
    };
    pm->Items()->Add(it);
  }
  std::string file = ::testing::TempDir() + "qx_owner_drawn_menu.png";
  ASSERT_TRUE(SavePopupMenuToPng(pm, AnsiToWide(AnsiString(file))));
  EXPECT_EQ(draws, 3);
  QImage img(QString::fromStdString(file));
  ASSERT_FALSE(img.isNull());
  // Three items of 24 make 72. The picture may be larger by whatever frame the menu has.
  EXPECT_GE(img.height(), 72);
  EXPECT_GE(img.width(), 120);
  // The centre falls in the separator, painted lime since no item is selected. QImage gives red,
  // green, blue from high to low.
  EXPECT_EQ(img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(MenusTest, AltWithALetterReachesTheAccelerators) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(10, 50, 50, 15);
  label->SetCaption("&Nazwa");
  auto* edit2 = new TEdit(form);
  edit2->SetParent(form);
  edit2->SetBounds(70, 50, 100, 21);
  // A label cannot take the focus itself, so its accelerator passes it to this control.
  label->SetFocusControl(edit2);
  auto* check = new TCheckBox(form);
  check->SetParent(form);
  check->SetBounds(10, 80, 100, 17);
  check->SetCaption("&Zaznacz");
  form->Show();
  // Starts from a third control, so that both moves of the focus can be seen.
  edit->SetFocus();
  SimulateKey('N', TShiftState() << ssAlt);
  EXPECT_TRUE(edit2->Focused());
  SimulateKey('Z', TShiftState() << ssAlt);
  EXPECT_TRUE(check->Focused());
  // For a check box the accelerator does two things: it moves the focus there and toggles the box.
  EXPECT_TRUE(check->Checked());
}

}  // namespace
