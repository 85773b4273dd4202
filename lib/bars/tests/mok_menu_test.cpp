// The drawn menu bar: the accelerator helpers, measuring and hit tests,
// property clamps, painting in both looks, Alt short cuts, execution of
// root leaves and streaming.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/bars/mok_menu.h"
#include "lib/foundation/class_tools.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

// The bar's background: the paint tests compare plain pixels with it and calculate tints from it.
constexpr TColor kFace = RGB(200, 200, 200);

// The item gets no owner component; being added to the parent is what ties it to the menu.
TMenuItem* AddItem(TMenuItem* parent, const char* caption) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// A form with an edit and a bar over a template of root items.
struct MenuOnForm {
  // The template is filled before the bar receives it, and the form is shown last, with everything
  // in place. The edit gives tests a second control that can hold the focus.
  explicit MenuOnForm(std::vector<const char*> captions = {"&File", "&Edit", "&View", "&Help"}) {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 200);
    menu = new TMainMenu(form);
    for (const char* c : captions) AddItem(menu->Items(), c);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 100, 100, 24);
    edit->SetTabOrder(0);
    bar = new TMokMenu(form);
    bar->SetParent(form);
    bar->SetColor(kFace);
    bar->SetMenuTemplate(menu);
    form->Show();
  }
  // Menu, edit and bar all have the form as owner and are freed with it.
  ~MenuOnForm() { delete form; }
  MenuOnForm(const MenuOnForm&) = delete;
  MenuOnForm& operator=(const MenuOnForm&) = delete;
  TMenuItem* Root(int i) { return menu->Items()->Items(i); }
  // The index of the selected root item is kept in the Tag of the template's root, so tests can
  // read it there and also set it directly.
  int Sel() { return static_cast<int>(menu->Items()->Tag()); }
  // The picture goes to the build directory for a person to look at; nothing is compared with it.
  void Png(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    SaveControlToPng(bar, AnsiString((dir / name).string()));
  }

  TForm* form;
  TMainMenu* menu;
  TEdit* edit;
  TMokMenu* bar;
};

TEST(MokMenuText, ProcessAmpTextCaptions) {
  struct Case {
    const char* caption;
    const char* shown;
    char accel;
  };
  // A doubled ampersand shows as one and sets no accelerator, and a single one at the end is
  // dropped. Only the first accelerator counts, so the second "&" in "&File &Edit" stays visible.
  // The letter is returned in the case it was written in.
  const Case cases[] = {{"&File", "File", 'F'},
                        {"Save && Exit", "Save & Exit", 0},
                        {"A&&B&c", "A&Bc", 'c'},
                        {"End&", "End", 0},
                        {"&File &Edit", "File &Edit", 'F'}};
  TBitmap bmp(1, 1);
  TCanvas* c = bmp.Canvas();
  for (const Case& k : cases) {
    // The outputs start with values that can't be right answers, so a case without an accelerator
    // proves that they are really reset to 0 and -1.
    char accel = 'x';
    int s = 7, e = 7;
    EXPECT_EQ(TMokMenu::ProcessAmpText(k.caption, true, accel, c, &s, &e), k.shown) << k.caption;
    EXPECT_EQ(accel, k.accel) << k.caption;
    if (k.accel) {
      EXPECT_GE(s, 0) << k.caption;
      EXPECT_GT(e, s) << k.caption;
    } else {
      EXPECT_EQ(s, -1) << k.caption;
      EXPECT_EQ(e, -1) << k.caption;
    }
  }
  // The columns of "c" in "A&Bc".
  char accel = 0;
  int s = 0, e = 0;
  TMokMenu::ProcessAmpText("A&&B&c", true, accel, c, &s, &e);
  // The columns are measured in the shown text, not in the caption. If "A&B" is 20 wide and "A&Bc"
  // 26, the letter runs from 20 up to but not including 26.
  EXPECT_EQ(s, c->TextWidth("A&B"));
  EXPECT_EQ(e, c->TextWidth("A&Bc"));
  // Without a canvas no columns; without processing the text is kept.
  TMokMenu::ProcessAmpText("&File", true, accel, nullptr, &s, &e);
  EXPECT_EQ(accel, 'F');
  // The letter is still found without a canvas; only the measuring is left out.
  EXPECT_EQ(s, -1);
  // With processing off even "&&" is returned unchanged, and all outputs are reset.
  EXPECT_EQ(TMokMenu::ProcessAmpText("&File && x", false, accel, c, &s, &e), "&File && x");
  EXPECT_EQ(accel, 0);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(e, -1);
  // Null out-pointers are fine.
  EXPECT_EQ(TMokMenu::ProcessAmpText("E&xit", true, accel, c, nullptr, nullptr), "Exit");
  EXPECT_EQ(accel, 'x');
}

TEST(MokMenuText, ComputeFontSizesFindsTheUnderlineRows) {
  TFont font;
  // The results depend on the font's metrics, so they are checked against bounds tied to the line
  // height and not against fixed numbers.
  font.SetSize(12);
  int h = 0, top = 0, bottom = 0;
  TMokMenu::ComputeFontSizes(&font, h, top, bottom);
  EXPECT_GT(h, 5);
  EXPECT_GT(top, h / 2);  // the "_" sits low in the line
  EXPECT_LT(top, 2 * h);
  EXPECT_GT(bottom, top);
  EXPECT_LE(bottom, 2 * h);
}

TEST(MokMenuBar, WidthsAccelsAndTheInvisibleItem) {
  MenuOnForm m({"&File", "&Secret", "E&dit", "Save && Exit"});
  m.Root(1)->SetVisible(false);
  m.bar->ComputeItemWidthsAndHeights(false);
  ASSERT_EQ(m.bar->RootWidthCount(), 4);
  // An invisible item keeps its slot with width 0 and no accelerator, so the bar's indexes keep
  // matching those of the template.
  EXPECT_EQ(m.bar->RootWidth(1), 0);
  // The bar stores accelerators in lower case, although the caption has a capital F.
  EXPECT_EQ(m.bar->RootAccel(0), 'f');
  EXPECT_EQ(m.bar->RootAccel(1), 0);
  EXPECT_EQ(m.bar->RootAccel(2), 'd');
  EXPECT_EQ(m.bar->RootAccel(3), 0);
  TBitmap bmp(1, 1);
  bmp.Canvas()->SetFont(m.bar->Font());
  // The text plus a margin of 16 on each side and 2 more pixels: a text 24 wide gives 24 + 32 + 2
  // = 58.
  EXPECT_EQ(m.bar->RootWidth(0), bmp.Canvas()->TextWidth("File") + 2 * 16 + 2);
  // The invisible item takes no room: the next box starts where the first ends.
  EXPECT_EQ(m.bar->RootItemRect(2).Left, m.bar->RootWidth(0));
  EXPECT_EQ(m.bar->RootItemRect(1).Width(), 0);
  // Hit ranges start at 1; the invisible item is never hit.
  const int w0 = m.bar->RootWidth(0);
  EXPECT_EQ(m.bar->TestMouseHit(0, 5), nullptr);
  // With a first width of 58, x from 1 to 58 belongs to the first item and 59 is already the
  // third, because the second takes no room.
  EXPECT_EQ(m.bar->TestMouseHit(1, 5), m.Root(0));
  EXPECT_EQ(m.bar->TestMouseHit(w0, 5), m.Root(0));
  EXPECT_EQ(m.bar->TestMouseHit(w0 + 1, 5), m.Root(2));
  // Rows count from 0, so y equal to the bar height is the first row below the items.
  EXPECT_EQ(m.bar->TestMouseHit(5, m.bar->BarHeight()), nullptr);
  EXPECT_EQ(m.bar->TestMouseHit(m.bar->ClientWidth() - 1, 5), nullptr);
  // An index past the last item gives an empty rectangle, not an error.
  EXPECT_EQ(m.bar->RootItemRect(9).Width(), 0);
  // One Alt action per root item, letters where there is an accelerator.
  ASSERT_NE(m.bar->AccelActions(), nullptr);
  ASSERT_EQ(m.bar->AccelActions()->ActionCount(), 4);
  EXPECT_EQ(static_cast<TCustomAction*>(m.bar->AccelActions()->Actions(0))->ShortCut(), TextToShortCut("Alt+F"));
  // An item without an accelerator still gets an action, with short cut 0, which keeps action
  // indexes and root indexes the same.
  EXPECT_EQ(static_cast<TCustomAction*>(m.bar->AccelActions()->Actions(3))->ShortCut(), 0);
  // Removing items removes their actions; the template's change reaches the bar.
  m.menu->Items()->Delete(3);
  m.menu->Items()->Delete(2);
  EXPECT_EQ(m.bar->RootWidthCount(), 2);
  EXPECT_EQ(m.bar->AccelActions()->ActionCount(), 2);
}

TEST(MokMenuBar, PropertyClampsAndHeight) {
  MenuOnForm m;
  TMokMenu* b = m.bar;
  b->SetSeparatorHeight(0);
  EXPECT_EQ(b->SeparatorHeight(), 1);
  // Each property is pushed past its bounds and must stop at the limit: 150 becomes 99, and below,
  // 5000 becomes 1000 and -3 becomes 0.
  b->SetSeparatorHeight(150);
  EXPECT_EQ(b->SeparatorHeight(), 99);
  b->SetMargins(5000);
  EXPECT_EQ(b->Margins(), 1000);
  b->SetMargins(-3);
  EXPECT_EQ(b->Margins(), 0);
  b->SetMargins(16);
  b->SetIconWidth(0);
  EXPECT_EQ(b->IconWidth(), 1);
  b->SetIconHeight(500);
  EXPECT_EQ(b->IconHeight(), 100);
  b->SetMoreHeight(-1);
  EXPECT_EQ(b->MoreHeight(), 0);
  b->SetMoreHeight(2);
  b->SetBorderMargins(20000);
  EXPECT_EQ(b->BorderMargins(), 10000);
  // No border has been set yet, so the control is exactly as high as its item row.
  const int plain = b->Height();
  EXPECT_EQ(plain, b->BarHeight());
  b->SetBorderWidth(30);
  EXPECT_EQ(b->BorderWidth(), 10);
  b->SetBorderWidth(3);
  b->SetBorderMargins(10);
  b->SetBorderColor(clRed);
  // The border is added below the items: its width of 3 raises the height by 3.
  EXPECT_EQ(b->Height(), plain + 3);
  const Snapshot s = Grab(b);
  // The middle one of the three border rows.
  const int y = b->BarHeight() + 1;
  // A border margin of 10 leaves columns 0 to 9 in the face colour and the same number at the
  // right. In a bar 384 wide, the red runs from column 10 to 373.
  EXPECT_EQ(s.Pixel(9, y), kFace);
  EXPECT_EQ(s.Pixel(10, y), clRed);
  EXPECT_EQ(s.Pixel(b->ClientWidth() - 11, y), clRed);
  EXPECT_EQ(s.Pixel(b->ClientWidth() - 10, y), kFace);
  m.Png("menu_bar_border.png");
}

TEST(MokMenuPaint, AeroTintsAndClassicEdges) {
  MenuOnForm m;
  m.bar->SetMenuDrawStyle(mendsAero);
  // The highlight is drawn only while the bar has the focus, as the last part of this test shows.
  m.bar->SetFocus();
  ASSERT_TRUE(m.bar->Focused());
  const TRect r = m.bar->RootItemRect(0);
  Snapshot s = Grab(m.bar);
  // Two pixels in is past the edge but well before the text, so no letter can disturb the colour.
  // The fill is shifted by 20 percent, the edge by 30.
  EXPECT_EQ(s.Pixel(r.Left + 2, r.Top + 2), VexShiftColor(kFace, RGB(0, 120, 215), 20, 0));
  EXPECT_EQ(s.Pixel(r.Left, r.Top + 3), VexShiftColor(kFace, RGB(0, 120, 215), 30, 0));
  EXPECT_EQ(s.Pixel(m.bar->RootItemRect(1).Left + 2, 2), kFace);
  m.Png("menu_bar_aero.png");

  m.bar->SetMenuDrawStyle(mendsClassic);
  s = Grab(m.bar);
  // The highlight is a system colour, so it must be resolved to real red, green and blue before it
  // can be compared with a pixel.
  EXPECT_EQ(s.Pixel(r.Left + 2, r.Top + 2), ColorToRGB(clHighlight));
  EXPECT_EQ(s.Pixel(r.Left, r.Top + 3), RGB(0, 0, 0));       // sunken: dark left
  EXPECT_EQ(s.Pixel(r.Right - 1, r.Top + 3), RGB(255, 255, 255));  // light right
  m.Png("menu_bar_classic.png");

  // Focus gone: the sunken edge stays, the highlight goes.
  m.edit->SetFocus();
  ASSERT_FALSE(m.bar->Focused());
  s = Grab(m.bar);
  EXPECT_EQ(s.Pixel(r.Left + 2, r.Top + 2), kFace);
  EXPECT_EQ(s.Pixel(r.Left, r.Top + 3), RGB(0, 0, 0));
  m.Png("menu_bar_classic_unfocused.png");
}

TEST(MokMenuPaint, AcceleratorBarOnlyUnderItsLetter) {
  // None of the letters in "Exit" reaches below the baseline, so black in the underline row can
  // only come from the accelerator bar.
  MenuOnForm m({"E&xit"});
  m.bar->Font()->SetColor(clBlack);
  const TRect r = m.bar->RootItemRect(0);
  const Snapshot s = Grab(m.bar);
  TBitmap bmp(1, 1);
  TCanvas* c = bmp.Canvas();
  c->SetFont(m.bar->Font());
  // One pixel, the margin of 16 and one more pixel: the text of an item at 0 starts at 18.
  const int textLeft = r.Left + 1 + 16 + 1;
  const int textTop = (r.Height() - c->TextHeight("Wg")) / 2;
  // The width before the letter and the width including it give its columns, the second one
  // exclusive.
  const int x0 = textLeft + c->TextWidth("E"), x1 = textLeft + c->TextWidth("Ex");
  const int row = textTop + m.bar->UnderlineTop();
  ASSERT_GE(m.bar->UnderlineTop(), 0);
  // The bar must cover the letter's full width without a gap. The loops after this one leave one
  // column free on each side of it.
  for (int x = x0; x < x1; ++x) EXPECT_EQ(s.Pixel(x, row), clBlack) << x;
  // No underline under the other letters.
  for (int x = textLeft; x < x0 - 1; ++x) EXPECT_NE(s.Pixel(x, row), clBlack) << x;
  for (int x = x1 + 1; x < textLeft + c->TextWidth("Exit"); ++x) EXPECT_NE(s.Pixel(x, row), clBlack) << x;
}

TEST(MokMenuKeys, AltLetterMovesOrRuns) {
  // "&File" and "&Format" share a letter, while E and H are unique.
  MenuOnForm m({"&File", "&Format", "&Edit", "&Help"});
  int edits = 0;
  m.Root(2)->OnClick.Code = [&](TObject*) { ++edits; };
  // The focus starts outside the bar, so the key has to reach it as a short cut of the form.
  m.edit->SetFocus();
  ASSERT_TRUE(m.edit->Focused());
  // Shared letter: the selection moves to the next, nothing opens or runs.
  SimulateKey('F', TShiftState() << ssAlt);
  EXPECT_TRUE(m.bar->Focused());
  EXPECT_EQ(m.Sel(), 1);
  // The search goes on behind the present selection and wraps: from 1 past Edit and Help back to
  // 0.
  SimulateKey('F', TShiftState() << ssAlt);
  EXPECT_EQ(m.Sel(), 0);
  // A unique letter runs its leaf item.
  m.edit->SetFocus();
  SimulateKey('E', TShiftState() << ssAlt);
  EXPECT_EQ(m.Sel(), 2);
  EXPECT_EQ(edits, 1);
  // Typed letters: lower case matches, upper case does not.
  m.bar->SetFocus();
  // Typed letters are compared with the stored lower-case accelerators as they are, so "h" matches
  // and "E" does not.
  SimulateText(u"h");
  EXPECT_EQ(m.Sel(), 3);
  SimulateText(u"E");
  EXPECT_EQ(m.Sel(), 3);
  EXPECT_EQ(edits, 1);
  // Left and Right go round; Escape gives the focus back.
  SimulateKey(VK_RIGHT);
  // Right from the last item, 3, wraps to 0, and Left from 0 wraps back to 3.
  EXPECT_EQ(m.Sel(), 0);
  SimulateKey(VK_LEFT);
  EXPECT_EQ(m.Sel(), 3);
  SimulateKey(VK_ESCAPE);
  EXPECT_TRUE(m.edit->Focused());
}

TEST(MokMenuEngine, EventsAroundAFailingClickAndTheClickLimits) {
  MenuOnForm m({"&Run", "&Other"});
  // The time limit of a click is tested by advancing this clock, without waiting.
  VirtualClock clock;
  std::vector<std::string> log;
  m.bar->OnBeforeExecute.Code = [&](TMokMenu*, TMenuItem* i) { log.push_back("before " + WideToAnsi(i->Caption())); };
  m.bar->OnAfterExecute.Code = [&](TMokMenu*, TMenuItem* i) {
    // The item may have been removed by its own click, so the handler must expect null here.
    log.push_back(i ? "after " + WideToAnsi(i->Caption()) : "after gone");
  };
  m.Root(0)->OnClick.Code = [&](TObject*) {
    log.push_back("click");
    throw Exception("broken");
  };
  // The failure is shown through the application's event, answered here.
  int shown = 0;
  // Answering the event here also lets the test count how often the failure is reported.
  Application->OnException.Code = [&](TObject*, Exception* e) {
    ++shown;
    EXPECT_EQ(e->MessageA(), "broken");
  };
  const int x = 5, y = 5;
  SimulateMouse(m.bar, WM_LBUTTONDOWN, {x, y});
  // The distance is squared: 2 * 2 + 1 * 1 = 5 passes, while 2 * 2 + 2 * 2 = 8 further down is too
  // far.
  SimulateMouse(m.bar, WM_LBUTTONUP, {x + 2, y + 1});  // 5: still a click
  EXPECT_EQ(log, (std::vector<std::string>{"before &Run", "click", "after &Run"}));
  EXPECT_EQ(shown, 1);  // the failure is shown once and the menu goes on
  // The executing state must be cleared even when the click throws.
  EXPECT_FALSE(m.bar->GetExecuting());
  // Too far, or too late: no click.
  log.clear();
  SimulateMouse(m.bar, WM_LBUTTONDOWN, {x, y});
  SimulateMouse(m.bar, WM_LBUTTONUP, {x + 2, y + 2});
  SimulateMouse(m.bar, WM_LBUTTONDOWN, {x, y});
  // The pointer does not move this time, so 1001 ms alone must rule out the click.
  clock.Advance(1001);
  SimulateMouse(m.bar, WM_LBUTTONUP, {x, y});
  EXPECT_TRUE(log.empty());
  // The handler refers to locals of this test and must not outlive them.
  Application->OnException.Clear();
}

TEST(MokMenuEngine, AClickThatRemovesItemsOrFreesTheForm) {
  auto* m = new MenuOnForm({"&Clear", "&Quit"});
  int after = 0;
  // A marker that is never dereferenced. It lets a null passed by the event be told apart from an
  // event that never came.
  TMenuItem* seen = reinterpret_cast<TMenuItem*>(1);
  m->bar->OnAfterExecute.Code = [&](TMokMenu*, TMenuItem* i) {
    ++after;
    seen = i;
  };
  // The click removes the other item while the menu is still executing. The clicked one survives,
  // and the bar must already have dropped to one root item when the call returns.
  m->Root(0)->OnClick.Code = [&](TObject*) { m->menu->Items()->Delete(1); };
  m->bar->DoSelectItem(0, 0, true);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(m->bar->RootWidthCount(), 1);
  // The clicked item removes itself: the after event gets no item.
  m->Root(0)->OnClick.Code = [&](TObject*) { m->menu->Items()->Delete(0); };
  m->bar->DoSelectItem(0, 0, true);
  EXPECT_EQ(after, 2);
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(m->bar->RootWidthCount(), 0);
  // With no items left there is no selection to return.
  EXPECT_EQ(m->bar->GetSelectedMenuItem(0), nullptr);
  // A click that frees the whole form.
  AddItem(m->menu->Items(), "&Quit");
  // Frees form, menu and bar while DoSelectItem is still running. The lambda holds m by reference,
  // so the null set here is what the check below sees.
  m->Root(0)->OnClick.Code = [&](TObject*) {
    delete m;
    m = nullptr;
  };
  m->bar->DoSelectItem(0, 0, true);
  EXPECT_EQ(m, nullptr);
  // The count stays at 2: with the bar gone, no after event is raised.
  EXPECT_EQ(after, 2);
}

TEST(MokMenuEngine, DoSelectItemClampsAndTheTemplateIsForgotten) {
  MenuOnForm m;
  // An index outside the level keeps its selection.
  m.bar->DoSelectItem(0, 2, false);
  // Neither -1 nor 99 names an item of this level, so the selection stays at 2.
  m.bar->DoSelectItem(0, -1, false);
  EXPECT_EQ(m.Sel(), 2);
  m.bar->DoSelectItem(0, 99, false);
  EXPECT_EQ(m.Sel(), 2);
  // Writing the Tag directly bypasses the check in DoSelectItem, so the reading side must cope as
  // well: -7 is taken as the first item.
  m.menu->Items()->SetTag(-7);
  EXPECT_EQ(m.bar->GetSelectedMenuItem(0), m.Root(0));
  // Hidden selection moves to the next visible item on measuring.
  m.menu->Items()->SetTag(1);
  // Hiding an item in the template makes the bar measure again without a call from here, which
  // moves the selection from 1 to 2.
  m.Root(1)->SetVisible(false);
  EXPECT_EQ(m.Sel(), 2);
  // The menu goes before the bar that uses it, and the bar must then drop both its pointer and its
  // stored widths.
  delete m.menu;
  EXPECT_EQ(m.bar->MenuTemplate(), nullptr);
  EXPECT_EQ(m.bar->RootWidthCount(), 0);
  Grab(m.bar);  // paints the background only
}

TEST(MokMenuStream, PublishedPropertiesRoundTripAndBlackSurvives) {
  TMokMenu b(nullptr);
  // Black has the value 0, which a stream could easily confuse with "not set"; it must come back
  // as black and not as the default.
  b.SetSelBkColor(clBlack);
  b.SetDisabledFgColor(clBlack);
  b.SetMargins(7);
  b.SetMenuDrawStyle(mendsAero);
  b.SetBorderWidth(2);
  b.SetSeparatorHeight(5);
  auto same = [](TMokMenu& x) {
    EXPECT_EQ(x.SelBkColor(), clBlack);
    EXPECT_EQ(x.DisabledFgColor(), clBlack);
    EXPECT_EQ(x.Margins(), 7);
    EXPECT_EQ(x.MenuDrawStyle(), mendsAero);
    EXPECT_EQ(x.BorderWidth(), 2);
    EXPECT_EQ(x.SeparatorHeight(), 5);
  };
  TMemoryStream stream;
  stream.WriteComponent(&b);
  stream.SetPosition(0);
  TMokMenu binary(nullptr);
  stream.ReadComponent(&binary);
  same(binary);
  const AnsiString text = ComponentToText(&b);
  TMokMenu fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  same(fromText);
  TMokMenu plain(nullptr);
  // An untouched bar writes neither property. Values equal to the default are left out of the
  // text, so the constructor must set the same defaults that the streaming assumes.
  const AnsiString defaults = ComponentToText(&plain);
  EXPECT_EQ(defaults.find("SelBkColor"), AnsiString::npos) << defaults;
  EXPECT_EQ(defaults.find("Margins"), AnsiString::npos) << defaults;
  EXPECT_EQ(plain.SelBkColor(), RGB(0, 120, 215));
  EXPECT_EQ(plain.DisabledFgColor(), clGrayText);
}

}  // namespace

namespace {

// A form class of its own, so that it can be registered under its name and read back from a
// stream.
class TMenuForm : public TForm {
  QX_PERSISTENT(TMenuForm, TForm)
 public:
  explicit TMenuForm(TComponent* owner) : TForm(owner) {}
};

TEST(MokMenuStream, TemplateAndPictureListByNameAndForgottenWhenFreed) {
  // Reading creates components from their class names, so both registrations must come before the
  // first read.
  RegisterMenuBarClasses();
  RegisterClasses<TMenuForm>();
  TMenuForm src(nullptr);
  src.SetName("FormMain");
  auto* menu = new TMainMenu(&src);
  // References between components are stored by name, so the menu and the picture list must be
  // named for the bar's links to survive.
  menu->SetName("MainMenu1");
  auto* pics = new TMPicList(&src);
  pics->SetName("Pics");
  auto* bar = new TMokMenu(&src);
  bar->SetName("MokMenu1");
  bar->SetParent(&src);
  bar->SetMenuTemplate(menu);
  bar->SetPictureList(pics);

  auto check = [](TMenuForm& copy) {
    auto* readBar = dynamic_cast<TMokMenu*>(copy.FindComponent("MokMenu1"));
    ASSERT_NE(readBar, nullptr);
    // The links must lead to the components inside the copy, not to those of the source form.
    EXPECT_EQ(readBar->MenuTemplate(), copy.FindComponent("MainMenu1"));
    EXPECT_EQ(readBar->PictureList(), copy.FindComponent("Pics"));
    ASSERT_NE(readBar->MenuTemplate(), nullptr);
    // Frees both targets through the bar's own pointers; each getter must then return null and not
    // the old address.
    delete readBar->PictureList();
    delete readBar->MenuTemplate();
    EXPECT_EQ(readBar->MenuTemplate(), nullptr);
    EXPECT_EQ(readBar->PictureList(), nullptr);
  };
  const AnsiString text = ComponentToText(&src);
  EXPECT_NE(text.find("MenuTemplate = MainMenu1"), AnsiString::npos) << text;
  EXPECT_NE(text.find("PictureList = Pics"), AnsiString::npos) << text;
  // The bar's own Alt short-cut list is not part of the form file.
  EXPECT_EQ(text.find("TActionList"), AnsiString::npos) << text;
  {
    // The inner block ends the first copy before the binary form is written and read.
    TMenuForm copy(nullptr);
    ReadComponentFromText(text, &copy);
    check(copy);
  }
  TMemoryStream stream;
  stream.WriteComponent(&src);
  stream.SetPosition(0);
  TMenuForm copy(nullptr);
  stream.ReadComponent(&copy);
  check(copy);
}

}  // namespace
