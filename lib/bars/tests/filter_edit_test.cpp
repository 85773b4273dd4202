// The filter panel's in-place editor driven by simulated keys, the button
// menu, streaming and pictures for review.
#include <gtest/gtest.h>

#include <filesystem>

#include "filter_panel_fixture.h"
#include "lib/foundation/class_tools.h"
#include "platform/classes/filer.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_controls.h"

using namespace qx::gui::testing;

namespace {

// A panel with a second focusable control beside it, so that the tests can see where the focus
// goes when the editor closes. With a handler, each edit event is logged as status, button index
// and text, for example "init 0 v".
struct Editing : PanelOnForm {
  explicit Editing(bool handler) : PanelOnForm(400, 100) {
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 120, 100, 20);
    other->SetTabOrder(0);
    if (handler)
      panel->OnFilterButtonEdit.Code = [this](TMAdvFilterPanel*, TMFilterButton* b, AnsiString text,
                                              TMFilterEditStatus s) {
        // Indexed by the status value, so the order must follow TMFilterEditStatus.
        static const char* names[] = {"init", "edit", "exit", "cancel"};
        log.push_back(std::string(names[s]) + " " + std::to_string(b->Index()) + " " + std::string(text.c_str()));
      };
    // The focus starts here, which is what the later checks on the returned focus compare with.
    other->SetFocus();
    ProcessMessagesFor(5);
  }
  // Presses and releases at the centre of the text part, then pumps messages so that the click has
  // taken effect before the caller checks anything.
  void Click(int i) {
    const TPoint c = PartCentre(i, TMAdvFilterPanel::fbpText);
    SimulateMouse(panel, WM_LBUTTONDOWN, c);
    SimulateMouse(panel, WM_LBUTTONUP, c);
    Settle();
  }
  void Settle() { ProcessMessagesFor(20); }
  // The index of the button being edited, or -1 when no editor is open.
  int Edited() {
    if (!panel->FilterEdit()) return -1;
    int i;
    panel->FilterEdit()->FindYourButton(i);
    return i;
  }
  TEdit* other;
};

TEST(FilterEdit, WithoutAHandlerTheValueFollowsEachKeyAndTheButtonWidens) {
  Editing e(false);
  TMFilterButton* b = e.Add("Cap", "", true);
  e.Click(0);
  ASSERT_NE(e.panel->FilterEdit(), nullptr);
  EXPECT_TRUE(e.panel->FilterEdit()->Focused());
  const int w = b->BtnRect.Width();
  SimulateText(u"ab");
  e.Settle();
  EXPECT_EQ(b->Text(), "ab");
  EXPECT_GT(b->BtnRect.Width(), w);
  // The parts are worked out again because typing has widened the button. They come in the panel's
  // total coordinates and are turned into client ones before comparing; the editor reaches 2
  // pixels past the text on the left, top and right, and 3 below.
  TRect t = e.panel->RecalculateBtnParts(b).Text;
  e.panel->TotalRect2ClientRect(t);
  EXPECT_EQ(e.panel->FilterEdit()->BoundsRect(), TRect(t.Left - 2, t.Top - 2, t.Right + 2, t.Bottom + 3));
}

TEST(FilterEdit, HandlerSeesTheCycleAndEnterEnds) {
  Editing e(true);
  TMFilterButton* b = e.Add("Cap", "v", true);
  e.Click(0);
  SimulateText(u"x");
  e.Settle();
  // Once a handler is set the panel no longer writes the value itself, unlike in the test above.
  EXPECT_EQ(b->Text(), "v");  // left to the handler
  SimulateKey(VK_RETURN);
  e.Settle();
  EXPECT_EQ(e.panel->FilterEdit(), nullptr);
  ASSERT_EQ(e.log.size(), 3u);
  EXPECT_EQ(e.log[0], "init 0 v");
  // The first 7 characters are the status, the index and the blanks. The texts after them are
  // compared with each other, so the test does not depend on where the x was inserted.
  EXPECT_EQ(e.log[1].substr(0, 7), "edit 0 ");
  EXPECT_EQ(e.log[2].substr(0, 7), "exit 0 ");
  EXPECT_EQ(e.log[1].substr(7), e.log[2].substr(7));
  // Enter ends the edit and must not end up in the text as a carriage return.
  EXPECT_EQ(e.log[2].find('\r'), std::string::npos);
  EXPECT_TRUE(e.other->Focused());
}

TEST(FilterEdit, TabMovesBetweenEditableButtonsAndEscReturnsTheFocus) {
  Editing e(true);
  e.Add("A", "0", true);
  e.Add("B", "1", false);
  e.Add("C", "2", true);
  e.Add("D", "3", true);
  // Buttons 0, 2 and 3 are editable. Tab from 3 wraps round to 0, Shift+Tab goes back to 3, and
  // two more Tabs give 0 and then 2, stepping over 1.
  e.Click(3);
  EXPECT_EQ(e.Edited(), 3);
  SimulateKey(VK_TAB);
  e.Settle();
  EXPECT_EQ(e.Edited(), 0);
  SimulateKey(VK_TAB, TShiftState() << ssShift);
  e.Settle();
  EXPECT_EQ(e.Edited(), 3);
  SimulateKey(VK_TAB);
  e.Settle();
  SimulateKey(VK_TAB);
  e.Settle();
  EXPECT_EQ(e.Edited(), 2);
  EXPECT_EQ(e.log.back(), "init 2 2");
  SimulateKey(VK_ESCAPE);
  e.Settle();
  EXPECT_EQ(e.panel->FilterEdit(), nullptr);
  EXPECT_EQ(e.log.back(), "cancel 2 2");
  EXPECT_TRUE(e.other->Focused());
  // Up and Down close the editor as Enter does, with "exit"; only Esc gives "cancel" in this test.
  for (WORD key : {VK_UP, VK_DOWN}) {
    e.Click(0);
    ASSERT_EQ(e.Edited(), 0);
    SimulateKey(key);
    e.Settle();
    EXPECT_EQ(e.panel->FilterEdit(), nullptr);
    EXPECT_EQ(e.log.back(), "exit 0 0");
  }
}

TEST(FilterEdit, ApplicationKeysAndDeletedButtons) {
  Editing e(false);
  e.Add("A", "", true);
  e.Add("B", "", true);
  e.Add("C", "", false);
  // The handler moves the index it is given. When the new index is an editable button the editor
  // goes there and the key is used up, so the first "+" leaves button 0 empty.
  e.panel->OnGetNextFilterEditOnKey.Code = [](TMAdvFilterPanel*, int& index, char16_t key) {
    if (key == u'+') ++index;
  };
  e.Click(0);
  SimulateText(u"+");
  e.Settle();
  EXPECT_EQ(e.Edited(), 1);
  EXPECT_EQ(e.Btn(0)->Text(), "");
  SimulateText(u"+");  // button 2 is not editable: typed
  e.Settle();
  EXPECT_EQ(e.Edited(), 1);
  EXPECT_EQ(e.Btn(1)->Text(), "+");
  std::vector<TMFilterEditStatus> seen;
  // Set only now, so that the list holds nothing but what the deletion causes: no exit or cancel
  // may be reported for a button that is gone.
  e.panel->OnFilterButtonEdit.Code = [&](TMAdvFilterPanel*, TMFilterButton*, AnsiString, TMFilterEditStatus s) {
    seen.push_back(s);
  };
  delete e.Btn(1);
  e.Settle();
  EXPECT_EQ(e.panel->FilterEdit(), nullptr);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(e.other->Focused());
}

// Two buttons, the second editable, and a menu of as many entries as the test asks for. The entry
// handler is called with k from 0 upwards and ends the menu by leaving stop as it came. Entry k
// gets the tag 10 + k, which the click handler logs after the button's caption.
struct Menu : PanelOnForm {
  Menu() {
    a = Add("A", "a");
    b = Add("B", "b", true);
    panel->OnGetBtnMenuItem.Code = [this](TMAdvFilterPanel*, TMFilterButton*, int k, bool& stop, int& tag,
                                          AnsiString& caption) {
      if (k >= entries) return;
      stop = false;
      tag = 10 + k;
      if (k == 0) caption = "First";
    };
    panel->OnBtnMenuItemClick.Code = [this](TMAdvFilterPanel*, TMFilterButton* btn, int tag) {
      log.push_back(std::string(btn->Caption().c_str()) + " " + std::to_string(tag));
    };
  }
  int entries = 2;
  TMFilterButton* a;
  TMFilterButton* b;
};

TEST(FilterMenu, EntriesNamesCaptionsAndClicks) {
  Menu m;
  m.entries = 0;
  // With no entries there is no menu at all: the call returns false and BtnMenu stays null.
  EXPECT_FALSE(m.panel->ShowBtnMenu(m.a));
  EXPECT_EQ(m.panel->BtnMenu(), nullptr);
  m.entries = 2;
  TPopupMenu* shown = nullptr;
  ChooseNextPopupItem([&](TPopupMenu* menu) {
    shown = menu;
    return menu->Items()->Items(1);
  });
  EXPECT_TRUE(m.panel->ShowBtnMenu(m.a));
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->Items()->Count(), 2);
  EXPECT_EQ(shown->Items()->Items(0)->Name(), "MIFilterItem0");
  EXPECT_EQ(shown->Items()->Items(1)->Name(), "MIFilterItem1");
  // The handler sets a caption only for entry 0; entry 1 shows the same text because an untouched
  // caption carries over from the entry before.
  EXPECT_EQ(shown->Items()->Items(1)->Caption(), u"First");
  EXPECT_TRUE(shown->OwnerDraw());
  EXPECT_EQ(m.log, (std::vector<std::string>{"A 11"}));

  // The button deleted before the choice: no event.
  ChooseNextPopupItem([&](TPopupMenu* menu) {
    // Deleted while the menu is up. The call still returns true because a menu was shown, but the
    // log keeps its single line. The pointer dangles afterwards, so it must not be used again in
    // this test.
    delete m.a;
    return menu->Items()->Items(0);
  });
  EXPECT_TRUE(m.panel->ShowBtnMenu(m.a));
  EXPECT_EQ(m.log.size(), 1u);
}

TEST(FilterMenu, NeverEndingHandlerStopsAtTheBound) {
  Menu m;
  // Far more entries than any menu takes, so only the panel's own bound can end the loop.
  m.entries = 1 << 30;
  ChooseNextPopupItem([](TPopupMenu*) { return nullptr; });
  EXPECT_TRUE(m.panel->ShowBtnMenu(m.a));
  EXPECT_EQ(m.panel->BtnMenu()->Items()->Count(), TMAdvFilterPanel::MaxBtnMenuItems);
}

TEST(FilterMenu, ClosesAnOpenEditorAndPaintsTheSelection) {
  Menu m;
  std::vector<TMFilterEditStatus> seen;
  m.panel->OnFilterButtonEdit.Code = [&](TMAdvFilterPanel*, TMFilterButton*, AnsiString, TMFilterEditStatus s) {
    seen.push_back(s);
  };
  // Button 1 is the editable one. Opening the editor gives the init event, and showing the menu
  // for the other button must close it with an exit.
  m.panel->SetFilterEdit(1, false, false);
  ASSERT_NE(m.panel->FilterEdit(), nullptr);
  ChooseNextPopupItem([](TPopupMenu*) { return nullptr; });
  EXPECT_TRUE(m.panel->ShowBtnMenu(m.a));
  EXPECT_EQ(m.panel->FilterEdit(), nullptr);
  EXPECT_EQ(seen, (std::vector<TMFilterEditStatus>{fesInit, fesExit}));

  // Measuring gives every entry the widest caption; drawing blends the selection.
  m.panel->SetMenuColor(0xE0E0E0);
  TBitmap bmp(120, 40);
  TCanvas* c = bmp.Canvas();
  // The menu stays available after ShowBtnMenu returns, so its entries can be measured and drawn
  // here without being on screen.
  TMenuItem* first = m.panel->BtnMenu()->Items()->Items(0);
  int w = 0, h = 0;
  m.panel->BtnMenuMeasureItem(first, c, w, h);
  // The expected sizes are measured with the menu font on the same canvas; otherwise the text
  // widths would not be comparable.
  c->SetFont(m.panel->MenuFont());
  EXPECT_EQ(w, c->TextWidth("First") + 5);
  EXPECT_EQ(h, std::max(c->TextHeight("Wg") + 5, 6));
  m.panel->BtnMenuDrawItem(first, c, TRect(0, 0, 120, 20), true);
  m.panel->BtnMenuDrawItem(first, c, TRect(0, 20, 120, 40), false);
  // Both samples are taken near the right edge, away from the short caption: y = 2 lies in the
  // selected entry, y = 22 in the plain one below it.
  EXPECT_EQ(bmp.Canvas()->GetPixel(118, 2), VexShiftColor(m.panel->MenuColor(), m.panel->FocusColor(), 20, 0));
  EXPECT_EQ(bmp.Canvas()->GetPixel(118, 22), static_cast<TColor>(0xE0E0E0));
}

// The virtual clock, with a look at the panel while a flash sleeps.
struct FlashClock : VirtualClock {
  std::function<void()> onSleep;
  void SleepMs(std::uint32_t ms) override {
    // Runs before the time moves on, while the button still looks pressed.
    if (onSleep) onSleep();
    VirtualClock::SleepMs(ms);
  }
};

class TPanelForm : public TForm {
  QX_PERSISTENT(TPanelForm, TForm)
 public:
  explicit TPanelForm(TComponent* owner) : TForm(owner) {}
};

TEST(FilterPanelStream, PublishedPropertiesRoundTrip) {
  // The reader creates components by their class names, so the classes must be registered before
  // anything is loaded.
  RegisterFilterPanelClasses();
  RegisterClasses<TPanelForm>();
  TPanelForm src(nullptr);
  src.SetName("FormMain");
  auto* p = new TMAdvFilterPanel(&src);
  p->SetName("filters");
  p->SetParent(&src);
  p->SetBtnHorzSpace(5);
  p->SetRoundedEdges(1);
  p->SetFrameColor(0x123456);
  p->SetRightAlignButtons(true);
  p->SetCloseFilterHint("Usu\xF1");
  p->CaptionFont()->SetColor(0x00FF00);
  TMFilterButton* b = p->Buttons()->Add();
  // No name is set; the one checked after loading is derived from this caption.
  b->SetCaption("Kontrahent");
  b->SetText("ABC");
  b->SetShowCloseBtn(false);
  b->SetEditable(true);
  b->SetParam2(42);
  b->SetMinTextSpace(30);

  // Run on the form read from binary and on the one read from text, so both formats must carry the
  // same values. An ASSERT in here leaves only the lambda, not the test.
  auto check = [](TMAdvFilterPanel* q) {
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->BtnHorzSpace(), 5);
    EXPECT_EQ(q->RoundedEdges(), 1);
    EXPECT_EQ(q->FrameColor(), static_cast<TColor>(0x123456));
    EXPECT_TRUE(q->RightAlignButtons());
    EXPECT_EQ(q->CloseFilterHint(), "Usu\xF1");
    EXPECT_EQ(q->CaptionFont()->Color(), static_cast<TColor>(0x00FF00));
    ASSERT_EQ(q->Buttons()->Count(), 1);
    TMFilterButton* c = q->Buttons()->GetButtons(0);
    EXPECT_EQ(c->Name(), "Kontrahent");
    EXPECT_EQ(c->Text(), "ABC");
    EXPECT_FALSE(c->ShowCloseBtn());
    EXPECT_TRUE(c->Editable());
    EXPECT_EQ(c->Param2(), 42);
    EXPECT_EQ(c->MinTextSpace(), 30);
  };
  TMemoryStream binary;
  {
    // The writer goes out of scope before the stream is rewound, so whatever it buffers is written
    // by then.
    TWriter w(binary);
    w.WriteRootComponent(&src);
  }
  binary.SetPosition(0);
  TPanelForm fromBinary(nullptr);
  {
    TReader r(binary);
    r.ReadRootComponent(&fromBinary);
  }
  check(dynamic_cast<TMAdvFilterPanel*>(fromBinary.FindComponent("filters")));
  const AnsiString text = ComponentToText(&src);
  TPanelForm fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  check(dynamic_cast<TMAdvFilterPanel*>(fromText.FindComponent("filters")));
  // Writing the loaded form out again must give the same text, which also covers properties not
  // checked one by one.
  EXPECT_EQ(ComponentToText(&fromText), text);
}

// Checks only that each picture could be saved; how it looks is left to a person.
TEST(FilterPanelPictures, LooksForReview) {
  const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
  std::filesystem::create_directories(dir);
  auto save = [&](TControl* c, const char* name) {
    EXPECT_TRUE(SaveControlToPng(c, AnsiString((dir / name).string())));
  };
  Menu m;
  m.panel->SetColor(clBtnFace);
  m.a->SetShortcutText("F2");
  m.Add("Data", "2024-01-01")->SetAccented(true);
  m.Add("Kontrahent", "\xA3\xF3" "d\x9F");
  save(m.panel, "filter_panel_rest.png");
  const TPoint c = m.PartCentre(0, TMAdvFilterPanel::fbpText);
  SimulateMouse(m.panel, WM_MOUSEMOVE, c);
  SimulateMouse(m.panel, WM_MOUSEMOVE, {c.x + 3, c.y});
  save(m.panel, "filter_panel_hover.png");
  SimulateMouse(m.panel, WM_MOUSEMOVE, m.PartCentre(0, TMAdvFilterPanel::fbpClose));
  save(m.panel, "filter_panel_hover_close.png");
  {
    // The pressed look, pictured while the flash waits.
    FlashClock clock;
    // The clock has to live across the call below, as the pressed look exists only while the flash
    // sleeps. Button 2 is "Data", added after the two of the fixture.
    clock.onSleep = [&] { save(m.panel, "filter_panel_pressed.png"); };
    m.panel->EmulateBtnClick(2, false, true);
  }
  m.panel->SetFilterEdit(1, false, false);
  SimulateText(u"x");
  ProcessMessagesFor(20);
  save(m.form, "filter_panel_editing.png");
  m.panel->SetFilterEdit(-1, false, false);
  ChooseNextPopupItem([&](TPopupMenu* menu) {
    // Saved from inside the chooser, while the menu is up; returning null then picks no entry.
    EXPECT_TRUE(SavePopupMenuToPng(menu, AnsiToWide(AnsiString((dir / "filter_panel_menu.png").string()))));
    return nullptr;
  });
  EXPECT_TRUE(m.panel->ShowBtnMenu(m.a));
}

}  // namespace
