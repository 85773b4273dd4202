// Status buttons: names from texts, renames, the hidden index, short-cut
// texts, sorting, update brackets, the error codes, the short cuts on the
// form, the click dispatch and the help menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/errors/control_errors.h"
#include "status_bar_fixture.h"

using namespace qx::gui::testing;

namespace {

// Runs fn and hands back the control error it threw, or null when it threw nothing. The error is
// cloned because the caught object dies with the catch block. The clone belongs to keep, so the
// returned pointer is good only until the next call with the same keep. Exceptions of other types
// pass through and fail the test.
const EMCtrlsError* Caught(const std::function<void()>& fn, std::unique_ptr<EMCtrlsError>& keep) {
  try {
    fn();
  } catch (const EMCtrlsError& e) {
    keep.reset(static_cast<EMCtrlsError*>(e.Clone().release()));
    return keep.get();
  }
  return nullptr;
}

// Walks one bar through the naming rules. A new button takes a name derived from its text, and
// later the text follows a rename only while it still shows the old name. The Reset calls zero the
// fixture's counters, so each expectation counts a single change.
TEST(StatusButtons, NamesComeFromTextsAndFollowRenames) {
  PreviewBar f;
  EXPECT_EQ(f.Btn(3)->Name(), "Wyjscie");
  EXPECT_EQ(f.Btn(3)->Text(), kWyjscie);
  // The derived name is taken: the second button stays unnamed, quietly.
  TMStatusButton* again = f.Add(kWyjscie);
  EXPECT_EQ(again->Name(), "");
  // Deriving a name drops the blank, and since a name may not begin with a digit it puts an
  // underscore in front: "2 kopie" gives "_2kopie".
  EXPECT_EQ(f.Add("2 kopie")->Name(), "_2kopie");
  // Lookup by name ignores letter case. FindButton answers null for a blank name, while
  // ButtonByName raises error 536 when there is no match.
  EXPECT_EQ(f.bar->ButtonByName("wyjscie"), f.Btn(3));
  EXPECT_EQ(f.bar->FindButton("  "), nullptr);

  // Text shows the old name (letter case and outer blanks aside): it follows.
  TMStatusButton* b = f.Add("");
  // An empty text counts as following the name too, so the first name given also becomes the text.
  b->SetName("Podglad");
  EXPECT_EQ(b->Text(), "Podglad");
  b->SetText(" podglad ");
  b->SetName("Preview");
  EXPECT_EQ(b->Text(), "Preview");
  EXPECT_EQ(b->Name(), "Preview");
  // A text of its own stays, and a rename alone relays nothing out.
  f.bar->Reset();
  // The button is already named Eksport, and a new text does not rename it. Text "Export"
  // therefore differs from the name, which is why the rename below leaves it alone.
  f.Btn(0)->SetText("Export");
  EXPECT_EQ(f.bar->fullUpdates, 1);
  f.bar->Reset();
  f.Btn(0)->SetName("Exp");
  EXPECT_EQ(f.Btn(0)->Text(), "Export");
  EXPECT_EQ(f.bar->fullUpdates, 0);
}

// Each case provokes one failure and checks its number, the parameter put into the message and the
// finished sentence. The parameter is not treated alike: the illegal first character case reports
// the trimmed "1ab", but the duplicate case reports " EKSPORT " with its blanks, although the
// comparison with Eksport ignored both blanks and case.
TEST(StatusButtons, ErrorCodesAndTheirTexts) {
  PreviewBar f;
  // The fifth button, so valid indexes are 0 to 4 and the index 5 used below is the first one out
  // of bounds. Its empty name lets the end of the test see whether a failed rename left anything
  // behind.
  TMStatusButton* b = f.Add("");
  std::unique_ptr<EMCtrlsError> keep;
  struct Case {
    std::function<void()> fn;
    int code;
    const char* param;
    const char* english;
  };
  const std::vector<Case> cases = {
      {[&] { b->SetName("a-b"); }, 531, "a-b", "Hint button name 'a-b' contains illegal characters"},
      {[&] { b->SetName(" 1ab "); }, 532, "1ab", "Hint button name '1ab' begins with illegal character"},
      {[&] { b->SetName(" EKSPORT "); }, 533, " EKSPORT ",
       "Hint button name ' EKSPORT ' already used in this hint button list"},
      {[&] { f.bar->Buttons()->GetButtons(-1); }, 535, "-1", "Hint button index -1 out of bounds"},
      {[&] { f.bar->Buttons()->SetButtons(5, b); }, 535, "5", "Hint button index 5 out of bounds"},
      {[&] { f.bar->ButtonByName("Nic"); }, 536, "Nic", "Hint button with name 'Nic' was not found"},
  };
  // The message language is global to the program, so the value found here is put back at the end
  // for the tests that follow.
  const std::int32_t language = EMException::Language.load();
  EMException::Language = 1;
  for (const Case& c : cases) {
    const EMCtrlsError* e = Caught(c.fn, keep);
    ASSERT_NE(e, nullptr) << c.english;
    EXPECT_EQ(e->Code(), c.code);
    EXPECT_EQ(e->TextParam(), c.param);
    EXPECT_EQ(e->GetDescription(), c.english);
  }
  EMException::Language = 0;
  // This call replaces the clone held by keep, so the errors of the loop are gone by now. The same
  // failure under language 0 must give the Polish sentence.
  const EMCtrlsError* e = Caught([&] { f.bar->ButtonByName("Nic"); }, keep);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetDescription(), "Nie znaleziono przycisku podpowiedzi o nazwie 'Nic'");
  EMException::Language = language;
  EXPECT_EQ(b->Name(), "");  // nothing changed by the failures
}

// Two separate rules: how the shown short-cut text is chosen, and the limit on how many buttons
// can show. The false passed to the fixture starts the bar without its four standard buttons, so
// indexes count only what the test adds.
TEST(StatusButtons, ShortCutResultAndTheHiddenIndex) {
  PreviewBar f(bsSingle, 420, false);
  struct Case {
    WORD shortCut;
    const char* text;
    bool show;
    const char* expected;
  };
  // A text of its own wins over the key's name and is trimmed. Without one the key code is named,
  // 114 giving F3 and 27 giving Esc. ShowShortCut off, or key 0 with no text, gives an empty
  // result.
  const Case cases[] = {
      {114, "", true, "F3"}, {27, "", true, "Esc"}, {114, "  Ctrl+E  ", true, "Ctrl+E"},
      {114, "x", false, ""}, {0, "", true, ""},
  };
  for (const Case& c : cases) {
    TMStatusButton* b = f.Add("B");
    b->SetShortCut(c.shortCut);
    b->SetShortCutText(c.text);
    b->SetShowShortCut(c.show);
    EXPECT_EQ(b->ShortCutResult(), c.expected) << c.shortCut << " '" << c.text << "'";
  }
  // Index 2 is the third case. The blanks around "Ctrl+E" are gone from the property itself, not
  // just from the shown result.
  EXPECT_EQ(f.Btn(2)->ShortCutText(), "Ctrl+E");

  // From index 127 on a button reads invisible, is not drawn nor listed.
  f.bar->Buttons()->Clear();
  // The bracket turns 129 additions into one layout at the closing EndUpdate.
  f.bar->Buttons()->BeginUpdate();
  for (int i = 0; i < 129; ++i) f.Add("b" + IntToStr(i));
  f.bar->Buttons()->EndUpdate();
  // Indexes run from 0 to 128, and 126 is the last that shows. The limit affects what GetVisible
  // reports, while the stored flag of button 127 stays true.
  EXPECT_TRUE(f.Btn(126)->GetVisible());
  EXPECT_FALSE(f.Btn(127)->GetVisible());
  EXPECT_TRUE(f.Btn(127)->StoredVisible());
  EXPECT_GT(f.bar->ButtonWidth(126), 0);
  EXPECT_EQ(f.bar->ButtonWidth(127), 0);
  int l = 0, r = 0;
  EXPECT_FALSE(f.bar->ComputeButtonPosition(128, l, r));
  EXPECT_EQ(f.bar->HelpMenu(), nullptr);  // made on first showing only
  // The start value of -1 tells a menu that never opened from one that opened empty.
  int rows = -1;
  // The callback stands in for the user at the next popup. Returning null picks no row, so only
  // the count is taken: indexes 0 to 126 make 127 rows.
  ChooseNextPopupItem([&](TPopupMenu* m) {
    rows = m->Items()->Count();
    return nullptr;
  });
  f.bar->DoShowHelp(5, 5);
  EXPECT_EQ(rows, 127);
}

// Without a handler the names decide. With one, the handler receives the result of that comparison
// already filled in and may change it, so negating it reverses the order.
TEST(StatusButtons, SortByNameOrByTheHandler) {
  PreviewBar f(bsSingle, 420, false);
  for (const char* n : {"b", "A", "c"}) f.Add(n);
  auto order = [&] {
    std::string s;
    for (int i = 0; i < f.bar->Buttons()->Count(); ++i) s += f.Btn(i)->Name();
    return s;
  };
  f.bar->Reset();
  f.bar->SortButtons();
  EXPECT_EQ(order(), "Abc");
  // The whole sort costs one full update, however many buttons change places.
  EXPECT_EQ(f.bar->fullUpdates, 1);
  f.bar->OnCompareButtons.Code = [](TMStatusButtonBar*, TMStatusButton*, TMStatusButton*, int& result) {
    result = -result;
  };
  f.bar->SortButtons();
  EXPECT_EQ(order(), "cbA");
}

// The outermost BeginUpdate saves the state of the buttons and the matching EndUpdate compares
// against it. A full update follows only when something that affects the picture differs, so a
// change that is undone inside the bracket costs nothing.
TEST(StatusButtons, UpdateBracketsRelayOutOnlyForWhatShows) {
  PreviewBar f;
  TMStatusButtons* bs = f.bar->Buttons();
  struct Case {
    const char* what;
    std::function<void()> change;
    int fullUpdates;
  };
  // The cases run one after another on the same bar and their changes add up. The one that adds a
  // button must stay last, because each pass expects the states of exactly four buttons to be
  // saved.
  const std::vector<Case> cases = {
      {"descriptions", [&] { f.Btn(0)->SetDescription("a"), f.Btn(1)->SetDescription("b"); }, 0},
      {"param and a rename under its own text", [&] { f.Btn(3)->SetParam(7), f.Btn(3)->SetName("Koniec"); }, 0},
      {"a rename the text follows", [&] { f.Btn(2)->SetName("Opcje"); }, 1},
      {"changed and back", [&] { f.Btn(1)->SetVisible(false), f.Btn(1)->SetVisible(true); }, 0},
      {"one text", [&] { f.Btn(0)->SetText("Eksport XLS"); }, 1},
      {"enabled", [&] { f.Btn(3)->SetEnabled(false); }, 1},
      {"a button more", [&] { f.Add("Nowy"); }, 1},
  };
  for (const Case& c : cases) {
    f.bar->Reset();
    bs->BeginUpdate();
    // The second BeginUpdate checks nesting. The inner EndUpdate must keep the saved states, and
    // only the outer one compares and clears them.
    bs->BeginUpdate();
    c.change();
    bs->EndUpdate();
    // Four even in the case that adds a button, since the states were saved before the change.
    EXPECT_EQ(bs->SavedStates().size(), 4u) << c.what;
    bs->EndUpdate();
    EXPECT_EQ(f.bar->fullUpdates, c.fullUpdates) << c.what;
    // Inside a bracket no button is repainted on its own. Even the Enabled case ends in a full
    // update instead.
    EXPECT_TRUE(f.bar->refreshed.empty()) << c.what;
    EXPECT_TRUE(bs->SavedStates().empty());
  }
  // Outside a bracket one button's Enabled or ShowAsDefault repaints it alone.
  f.bar->Reset();
  f.Btn(1)->SetShowAsDefault(true);
  f.Btn(2)->SetEnabled(false);
  EXPECT_EQ(f.bar->fullUpdates, 0);
  EXPECT_EQ(f.bar->refreshed, (std::vector<int>{1, 2}));
}

// --- short cuts, clicks and the help menu

struct Clicks {
  // The handler keeps a pointer to this object, so it must stay where it is for as long as the bar
  // can deliver clicks. The value of handle decides whether a click ends at the bar's event or
  // goes on to the button's own OnClick.
  explicit Clicks(PreviewBar& f) {
    f.bar->OnButtonClick.Code = [this](TMStatusButtonBar*, TMStatusButton* b, bool& handled) {
      log.push_back(b->Name().c_str());
      handled = handle;
    };
  }
  std::vector<std::string> log;
  bool handle = true;
};

// Follows a key from the focused edit through the form's short cuts to a click. The virtual clock
// makes the pressed flash measurable: time advances only when a button is shown pressed.
TEST(StatusButtonKeys, ShortCutsWorkFromAnEditOfTheForm) {
  PreviewBar f;
  VirtualClock clock;
  Clicks clicks(f);
  std::vector<WORD> editKeys;
  f.edit->OnKeyDown.Code = [&](TObject*, WORD& key, TShiftState) { editKeys.push_back(key); };
  std::uint64_t clickedAt = 0;
  // This handler records the time and leaves its handled argument alone, so a key that reaches it
  // still counts as unhandled.
  f.Btn(0)->OnClick.Code = [&](TMStatusButton*, bool&) { clickedAt = clock.Now(); };
  ASSERT_TRUE(f.edit->Focused());
  ASSERT_NE(f.bar->ShortCutActions(), nullptr);
  EXPECT_EQ(f.bar->ShortCutActions()->ActionCount(), 4);

  // F3 flashes Eksport for 50 ms, then clicks it; the edit never sees it.
  const std::uint64_t t0 = clock.Now();
  SimulateKey(VK_F3);
  EXPECT_EQ(clicks.log, (std::vector<std::string>{"Eksport"}));
  EXPECT_EQ(clock.Now() - t0, 50u);
  EXPECT_TRUE(editKeys.empty());
  // The flash must release the button again, and -1 means that none is pressed.
  EXPECT_EQ(f.bar->PressedItem(), -1);
  // Not handled by the bar's event: the button's own OnClick runs, once;
  // left unhandled there too, the key goes on to the edit.
  clicks.handle = false;
  SimulateKey(VK_F3);
  // The second key starts at t0 + 50, and its flash of 50 ms puts the click at t0 + 100. The clock
  // standing at the same value afterwards shows that no second flash or click followed.
  EXPECT_EQ(clickedAt, t0 + 100);
  EXPECT_EQ(clock.Now(), t0 + 100);
  EXPECT_EQ(editKeys, (std::vector<WORD>{VK_F3}));
  editKeys.clear();

  // A disabled button's key goes on to the edit.
  clicks.log.clear();
  clicks.handle = true;
  f.Btn(1)->SetEnabled(false);
  SimulateKey(VK_F4);
  EXPECT_TRUE(clicks.log.empty());
  EXPECT_EQ(editKeys, (std::vector<WORD>{VK_F4}));
  // An invisible but enabled button still clicks, without the flash.
  f.Btn(2)->SetVisible(false);
  const std::uint64_t t1 = clock.Now();
  SimulateKey(VK_F5);
  EXPECT_EQ(clicks.log, (std::vector<std::string>{"Ustawienia"}));
  EXPECT_EQ(clock.Now(), t1);
  // Esc too, whatever has the focus.
  SimulateKey(VK_ESCAPE);
  EXPECT_EQ(clicks.log.back(), "Wyjscie");
}

// The list of short-cut actions exists only while there is a key to serve. A button without a key
// needs none, the help key alone makes a list with one action, and taking that key away frees it.
// Both changes need UpdateButton(-1), which is the full update.
TEST(StatusButtonKeys, HelpShortCutAloneAndFreeingTheList) {
  PreviewBar f(bsSingle, 420, false);
  f.Add("Bez klawisza");
  EXPECT_EQ(f.bar->ShortCutActions(), nullptr);
  f.bar->SetHelpShortCut(VK_F1);
  EXPECT_EQ(f.bar->ShortCutActions(), nullptr);  // takes effect at the next full update
  f.bar->UpdateButton(-1);
  ASSERT_NE(f.bar->ShortCutActions(), nullptr);
  EXPECT_EQ(f.bar->ShortCutActions()->ActionCount(), 1);
  EXPECT_EQ(f.bar->ShortCutActions()->Owner(), f.form);
  int menus = 0;
  ChooseNextPopupItem([&](TPopupMenu*) {
    ++menus;
    return nullptr;
  });
  SimulateKey(VK_F1);
  EXPECT_EQ(menus, 1);
  // Drops any popup answers still queued, so none is left for a later menu.
  ClearPopupChoices();
  f.bar->SetHelpShortCut(0);
  f.bar->UpdateButton(-1);
  EXPECT_EQ(f.bar->ShortCutActions(), nullptr);
  // The form's stream does not carry the list.
  f.bar->SetHelpShortCut(VK_F1);
  f.bar->UpdateButton(-1);
  std::vector<TComponent*> children;
  // GetChildren names the components the form would write to its stream. The action list is owned
  // by the form, so without special care it could turn up among them.
  f.form->GetChildren([&](TComponent* c) { children.push_back(c); }, f.form);
  for (TComponent* c : children) EXPECT_NE(c, f.bar->ShortCutActions());
}

// An exception in the bar's event ends the click. EAbort is swallowed, any other error reaches the
// application's handler once, and either way DoButtonClick returns true and the button's own
// OnClick is skipped.
TEST(StatusButtonKeys, AbortIsSilentOtherErrorsAreShownOnce) {
  PreviewBar f;
  int shown = 0;
  // The application object is shared by the tests, so this handler is removed again after the
  // loop.
  Application->OnException.Code = [&](TObject*, Exception*) { ++shown; };
  struct Case {
    const char* what;
    std::function<void()> raise;
    int shown;
  };
  const std::vector<Case> cases = {
      {"abort", [] { throw EAbort("quiet"); }, 0},
      {"error", [] { throw Exception("broken"); }, 1},
  };
  for (const Case& c : cases) {
    shown = 0;
    int own = 0;
    f.bar->OnButtonClick.Code = [&](TMStatusButtonBar*, TMStatusButton*, bool&) { c.raise(); };
    f.Btn(0)->OnClick.Code = [&](TMStatusButton*, bool&) { ++own; };
    EXPECT_TRUE(f.bar->DoButtonClick(f.Btn(0))) << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(own, 0) << c.what;
  }
  Application->OnException.Clear();
  f.Btn(0)->SetEnabled(false);
  // A disabled button and a null one are refused with false, before any event runs.
  EXPECT_FALSE(f.bar->DoButtonClick(f.Btn(0)));
  EXPECT_FALSE(f.bar->DoButtonClick(nullptr));
}

// Deletes the form from inside the click handler, reached by key, by mouse and by the help menu in
// turn. After the handler returns, the bar's code on each path must not touch the button, the bar
// or the form again.
TEST(StatusButtonKeys, AClickThatFreesTheFormEndsCleanly) {
  for (int way = 0; way < 3; ++way) {
    // Made on the heap because the handler deletes it. The handler also sets f to null, which is
    // how the test knows that the click arrived.
    auto* f = new PreviewBar();
    f->Btn(3)->OnClick.Code = [&](TMStatusButton*, bool& handled) {
      handled = true;
      delete f;
      f = nullptr;
    };
    if (way == 0) {
      SimulateKey(VK_ESCAPE);
    } else if (way == 1) {
      const TPoint p = f->Centre(3);
      SimulateMouse(f->bar, WM_LBUTTONDOWN, p);
      // The click comes with the release, so this is the last use of f on the mouse path.
      SimulateMouse(f->bar, WM_LBUTTONUP, p);
    } else {
      TMStatusButton* b = f->Btn(3);
      // With all four buttons visible, row 3 of the menu is button 3.
      ChooseNextPopupItem([](TPopupMenu* m) { return m->Items()->Items(3); });
      f->bar->DoShowHelp(4, 4);
      (void)b;
    }
    EXPECT_EQ(f, nullptr) << way;
    // Does nothing after a successful click, and cleans up when the click never came.
    delete f;
    // Delivers messages still queued from the destroyed form, so late use of it would show up
    // here.
    Application->ProcessMessages();
  }
}

// Checks the menu's contents first, then its measurements in both looks. A caption is the button's
// description, or its text when the description is blank, and the hint carries the short-cut text.
TEST(StatusButtonHelp, MenuListsVisibleButtonsInTwoColumns) {
  PreviewBar f;
  Clicks clicks(f);
  f.Btn(1)->SetVisible(false);
  f.Btn(2)->SetDescription("Ustawienia wydruku");
  // The ampersand marks an accelerator and must not reach the menu, where the caption reads
  // "Eksport".
  f.Btn(0)->SetText("E&ksport");
  f.Btn(0)->SetShowAmp(true);
  std::vector<std::string> captions, hints;
  int popups = 0;
  f.bar->OnHelpPopup.Code = [&](TObject* sender) {
    ++popups;
    EXPECT_EQ(sender, f.bar);
  };
  ChooseNextPopupItem([&](TPopupMenu* m) {
    for (int i = 0; i < m->Items()->Count(); ++i) {
      captions.push_back(WideToAnsi(m->Items()->Items(i)->Caption()).c_str());
      hints.push_back(WideToAnsi(m->Items()->Items(i)->Hint()).c_str());
    }
    // Button 1 is hidden, so the rows are buttons 0, 2 and 3, and row 2 is Wyjscie.
    return m->Items()->Items(2);
  });
  f.bar->DoShowHelp(30, 5);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(captions, (std::vector<std::string>{"Eksport", "Ustawienia wydruku", kWyjscie.c_str()}));
  EXPECT_EQ(hints, (std::vector<std::string>{"F3", "F5", "Esc"}));
  EXPECT_EQ(clicks.log, (std::vector<std::string>{"Wyjscie"}));  // the chosen row clicks
  const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
  std::filesystem::create_directories(dir);
  // Drawing the picture also measures the rows. The two column widths checked below need it,
  // because a showing by itself leaves them at 0.
  SavePopupMenuToPng(f.bar->HelpMenu(), AnsiToWide(AnsiString((dir / "status_help_menu.png").string())));

  // The columns: every caption regular, every short cut bold after the
  // widest caption; the menu is measured afresh at each showing.
  EXPECT_EQ(f.bar->WidestHelpCaption(), f.TextWidth("Ustawienia wydruku_"));
  EXPECT_EQ(f.bar->WidestHelpShortCut(), f.TextWidth("Esc2", true));
  TMenuItem* first = f.bar->HelpMenu()->Items()->Items(0);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    // A device context can be used directly as a canvas here, so the measuring method can be
    // called without a menu on the screen.
    TCanvas* c = dc;
    c->SetFont(f.bar->Font());
    int w = 0, h = 0;
    f.bar->HelpMenuMeasureItem(first, c, w, h);
    EXPECT_EQ(w, f.bar->WidestHelpCaption() + f.bar->WidestHelpShortCut() + 4);
    EXPECT_EQ(h, GetSystemMetrics(SM_CYMENU) - 1);
    // The Aero look measures with the menu font.
    f.bar->SetControlDrawStyle(mokcdsAero);
    f.bar->MenuFont()->SetHeight(-20);
    f.bar->HelpMenuMeasureItem(first, c, w, h);
    // A separate canvas gives the expected text height, so the check does not depend on the font
    // the measuring call left behind.
    TBitmap probe(1, 1);
    probe.Canvas()->SetFont(f.bar->MenuFont());
    EXPECT_EQ(h, probe.Canvas()->TextHeight("Wg") + 5);
    // Measuring selects the menu font into the canvas it was given and leaves it there.
    EXPECT_EQ(c->Font()->Height(), -20);
    DeleteDC(dc);
  }
  ChooseNextPopupItem([](TPopupMenu*) { return nullptr; });
  f.bar->DoShowHelp(30, 5);  // measured afresh with the Aero font
  SavePopupMenuToPng(f.bar->HelpMenu(), AnsiToWide(AnsiString((dir / "status_help_menu_aero.png").string())));
  f.bar->SetControlDrawStyle(mokcdsClassic);
  f.Btn(1)->SetVisible(true);
  f.Btn(2)->SetDescription("  ");
  captions.clear();
  ChooseNextPopupItem([&](TPopupMenu* m) {
    for (int i = 0; i < m->Items()->Count(); ++i)
      captions.push_back(WideToAnsi(m->Items()->Items(i)->Caption()).c_str());
    return nullptr;
  });
  f.bar->DoShowHelp(30, 5);
  EXPECT_EQ(captions, (std::vector<std::string>{"Eksport", "Wydruk", "Ustawienia", kWyjscie.c_str()}));
  EXPECT_EQ(f.bar->WidestHelpCaption(), 0);  // cleared: measured again when drawn
  // The last two menus were closed without a choice, so the only click is still the one from the
  // first menu.
  EXPECT_EQ(clicks.log.size(), 1u);
}

// Assign copies text, short cut, default mark and parameter, but not the description. The name
// comes along only when the target list does not use it yet, and a taken name is left out without
// an error, unlike SetName.
TEST(StatusButtons, AssignCopiesAndLeavesTakenNamesOut) {
  PreviewBar f;
  TMStatusButton* copy = f.Add("");
  f.Btn(0)->SetDescription("not copied");
  f.Btn(0)->SetShowAsDefault(true);
  f.Btn(0)->SetParam(9);
  copy->Assign(f.Btn(0));
  EXPECT_EQ(copy->Name(), "");  // the name is taken in this list
  EXPECT_EQ(copy->Text(), "Eksport");
  EXPECT_EQ(copy->ShortCut(), 114);
  EXPECT_TRUE(copy->ShowAsDefault());
  EXPECT_EQ(copy->Param(), 9);
  EXPECT_EQ(copy->Description(), "");
  // A second bar without buttons, where the name Wyjscie is still free.
  PreviewBar other(bsSingle, 420, false);
  TMStatusButton* there = other.Add("");
  there->Assign(f.Btn(3));
  EXPECT_EQ(there->Name(), "Wyjscie");
  EXPECT_EQ(there->Text(), kWyjscie);
  // Anything else is refused by the platform's assignment, and nothing changes.
  TFont font;
  EXPECT_ANY_THROW(there->Assign(&font));
  EXPECT_EQ(there->Name(), "Wyjscie");
}

}  // namespace
