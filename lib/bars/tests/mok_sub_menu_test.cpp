// The drawn menu bar's drop-down levels and its engine: placement, sliding,
// scrolling by buttons, wheel and time, icons, the mouse, keys, reopening
// and the pictures of an open chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/bars/mok_menu.h"
#include "lib/bars/mok_sub_menu.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

constexpr TColor kFace = RGB(200, 200, 200);

TMenuItem* Add(TMenuItem* parent, const char* caption) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// File: New, Open > (Recent > (One, Two), Other), -, Save (disabled), Exit
// (indexes 0 to 4)
// Long: 30 items. Help: a leaf.
struct Chain {
  explicit Chain(int width = 400, int height = 300, TMokMenuDrawStyle look = mendsClassic) {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, width, height);
    menu = new TMainMenu(form);
    file = Add(menu->Items(), "&File");
    Add(file, "&New");
    open = Add(file, "&Open");
    recent = Add(open, "&Recent");
    Add(recent, "&One");
    Add(recent, "&Two");
    Add(open, "Ot&her");
    Add(file, "-");
    Add(file, "&Save")->SetEnabled(false);
    exit = Add(file, "E&xit");
    auto* lng = Add(menu->Items(), "&Long");
    for (int i = 0; i < 30; ++i) Add(lng, ("Item " + std::to_string(i)).c_str());
    Add(menu->Items(), "&Help");
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, height - 60, 100, 24);
    edit->SetTabOrder(0);
    bar = new TMokMenu(form);
    bar->SetMenuDrawStyle(look);
    bar->SetParent(form);
    bar->SetColor(kFace);
    bar->SetMenuTemplate(menu);
    form->Show();
    bar->SetFocus();
  }
  ~Chain() { delete form; }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  TMokSubMenu* Sub(int i) { return bar->GetSubMenu(i); }
  void Png(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    SaveControlToPng(form, AnsiString((dir / name).string()));
  }

  TForm* form;
  TMainMenu* menu;
  TMenuItem* file;
  TMenuItem* open;
  TMenuItem* recent;
  TMenuItem* exit;
  TEdit* edit;
  TMokMenu* bar;
};

TEST(MokSubMenu, DropDownsSitUnderTheirItemAndBesideTheirParentItem) {
  Chain c;
  c.bar->DoSelectItem(0, 0, true);
  ASSERT_EQ(c.bar->GetSubMenuCount(), 1);
  TMokSubMenu* s = c.Sub(0);
  const TRect item = c.bar->RootItemRect(0);
  EXPECT_EQ(s->Left(), item.Left);
  EXPECT_EQ(s->Top(), c.bar->Top() + item.Bottom);
  EXPECT_GE(s->Width(), item.Width());
  // Classic: a 3-pixel dialog frame around the items.
  EXPECT_EQ(s->Width() - s->ClientWidth(), 6);
  // The first selectable item is selected; separators and disabled items
  // never are.
  EXPECT_EQ(c.file->Tag(), 0);
  c.bar->DoSelectItem(1, 1, true);
  c.bar->DoSelectItem(2, 0, true);
  ASSERT_EQ(c.bar->GetSubMenuCount(), 3);
  const TRect r = s->ItemRect(1);
  EXPECT_EQ(c.Sub(1)->Left(), s->Left() + 3 + r.Right);
  EXPECT_EQ(c.Sub(1)->Top(), s->Top() + 3 + r.Top);
  EXPECT_EQ(c.Sub(2)->Position(), 2);
  EXPECT_EQ(c.Sub(2)->TemplateItem(), c.recent);
  c.Png("menu_chain_classic.png");
  // Closing from position 1 records the whole open path first.
  c.bar->CloseUp(1);
  EXPECT_EQ(c.bar->GetSubMenuCount(), 1);
  ASSERT_EQ(c.bar->ReopenPathCount(), 3);
  EXPECT_EQ(c.bar->ReopenPath(0), 0);
  EXPECT_EQ(c.bar->ReopenPath(1), 1);
  EXPECT_EQ(c.bar->ReopenPath(2), 0);
}

TEST(MokSubMenu, SlidesBackIntoTheParentAndScrollsWhenItDoesNotFit) {
  // A narrow form: the drop-down of the last root item ends at the right
  // edge; a short one: the long list scrolls.
  Chain c(200, 220);
  c.bar->DoSelectItem(0, 2, false);
  c.menu->Items()->Items(2)->OnClick.Clear();
  Add(c.menu->Items()->Items(2), "A rather long caption that needs room");
  c.bar->DoSelectItem(0, 2, true);
  ASSERT_EQ(c.bar->GetSubMenuCount(), 1);
  EXPECT_EQ(c.Sub(0)->Left() + c.Sub(0)->Width(), c.form->ClientWidth());
  c.bar->DoSelectItem(0, 1, true);
  TMokSubMenu* s = c.Sub(0);
  ASSERT_TRUE(s->IsScrollable());
  EXPECT_EQ(s->ScrollButtonHeight(), std::max(s->ItemHeight() * 2 / 3, 10));
  EXPECT_EQ(s->Top() + s->Height(), c.form->ClientHeight());
  EXPECT_EQ(s->ScrollOffset(), 0);
  EXPECT_FALSE(s->CanScroll(false));
  // The wheel scrolls the deepest drop-down by 16 pixels.
  SimulateMouseWheel(c.bar, TPoint{5, 5}, -120);
  EXPECT_EQ(s->ScrollOffset(), 16);
  SimulateMouseWheel(c.bar, TPoint{5, 5}, 120);
  EXPECT_EQ(s->ScrollOffset(), 0);
  for (int i = 0; i < 100; ++i) s->DoScroll(true);
  EXPECT_EQ(s->ScrollOffset(), s->MaxScrollOffset());
  EXPECT_FALSE(s->CanScroll(true));
}

TEST(MokSubMenu, AHeldScrollButtonStepsAtOnceAfterHalfASecondThenEachTick) {
  VirtualClock clock;
  Chain c(300, 220);
  c.bar->DoSelectItem(0, 1, true);
  TMokSubMenu* s = c.Sub(0);
  ASSERT_TRUE(s->IsScrollable());
  const TRect down = s->ScrollBtnRect(true);
  const TPoint p{down.Left + 10, down.Top + 2};
  SimulateMouse(s, WM_LBUTTONDOWN, p);
  EXPECT_EQ(s->ScrollOffset(), 16);
  clock.Advance(400);
  EXPECT_EQ(s->ScrollOffset(), 16);
  clock.Advance(100);
  EXPECT_EQ(s->ScrollOffset(), 32);
  clock.Advance(100);
  EXPECT_EQ(s->ScrollOffset(), 48);
  SimulateMouse(s, WM_LBUTTONUP, p);
  clock.Advance(500);
  EXPECT_EQ(s->ScrollOffset(), 48);
}

TEST(MokSubMenu, IconsMoveTheTextAndADisabledListIconTurnsGrey) {
  Chain c;
  c.bar->DoSelectItem(0, 0, true);
  const int plain = c.Sub(0)->ItemWidth();
  EXPECT_FALSE(c.Sub(0)->IconColumn());
  // An image list: a red square on a key colour (the bottom-left pixel).
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TBitmap pic(16, 16);
  pic.Canvas()->Brush()->SetColor(RGB(0, 255, 0));
  pic.Canvas()->FillRect(Rect(0, 0, 16, 16));
  pic.Canvas()->Brush()->SetColor(RGB(255, 0, 0));
  pic.Canvas()->FillRect(Rect(4, 4, 12, 12));
  images.Add(&pic, nullptr);
  c.file->SetSubMenuImages(&images);
  c.file->Items(3)->SetImageIndex(0);  // Save, disabled
  c.bar->DoSelectItem(0, 1, false);
  c.bar->DoSelectItem(0, 0, true);
  TMokSubMenu* s = c.Sub(0);
  ASSERT_TRUE(s->IconColumn());
  // Text at 24 pixels with icons, 17 without (Margins 16, IconWidth 16).
  EXPECT_EQ(s->ItemWidth() - plain, 24 - 17);
  const Snapshot shot = Grab(s);
  const TRect r = s->ItemRect(3);
  const int col = std::max(c.bar->Margins() - 7, c.bar->IconWidth());
  const int ix = 3 + r.Left + (col - 16) / 2 + 3;  // a frame of 3
  const int iy = 3 + r.Top + (r.Height() - 16) / 2;
  // Key colour became the background; red became grey (255 / 3 = 85).
  EXPECT_EQ(shot.Pixel(ix + 1, iy + 1), kFace);
  EXPECT_EQ(shot.Pixel(ix + 8, iy + 8), RGB(85, 85, 85));
  // The list goes: no icon column any more.
  c.file->SetSubMenuImages(nullptr);
  c.bar->DoSelectItem(0, 1, false);
  c.bar->DoSelectItem(0, 0, true);
  EXPECT_FALSE(c.Sub(0)->IconColumn());
}

TEST(MokSubMenu, MouseClicksRunLeavesAndARestingPointerHighlightsNothing) {
  VirtualClock clock;
  Chain c;
  int ran = 0;
  c.exit->OnClick.Code = [&](TObject*) { ++ran; };
  c.bar->DoSelectItem(0, 0, true);
  TMokSubMenu* s = c.Sub(0);
  const TRect r = s->ItemRect(4);
  const TPoint p{r.Left + 20, r.Top + 3};
  SimulateMouse(s, WM_MOUSEMOVE, p);
  EXPECT_EQ(s->HotIndex(), -1);  // resting where it entered
  SimulateMouse(s, WM_MOUSEMOVE, TPoint{p.x + 2, p.y});
  EXPECT_EQ(s->HotIndex(), 4);
  // Too far between press and release: selected, not run.
  SimulateMouse(s, WM_LBUTTONDOWN, p);
  SimulateMouse(s, WM_LBUTTONUP, TPoint{p.x + 3, p.y});
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(c.file->Tag(), 4);
  // Too late.
  SimulateMouse(s, WM_LBUTTONDOWN, p);
  clock.Advance(1000);
  SimulateMouse(s, WM_LBUTTONUP, p);
  EXPECT_EQ(ran, 0);
  // A click; the menu stays open while the bar keeps the focus.
  SimulateMouse(s, WM_LBUTTONDOWN, p);
  SimulateMouse(s, WM_LBUTTONUP, TPoint{p.x + 2, p.y + 1});
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(c.bar->GetSubMenuCount(), 1);
  // A separator and a disabled item are never selected by the mouse.
  SimulateClick(s, TPoint{20, s->ItemRect(2).Top + 4});
  SimulateClick(s, TPoint{20, s->ItemRect(3).Top + 4});
  EXPECT_EQ(c.file->Tag(), 4);
}

TEST(MokMenuKeys, ArrowsEnterEscapeAndLetters) {
  Chain c;
  int ran = 0;
  c.exit->OnClick.Code = [&](TObject*) { ++ran; };
  // Enter opens the selected bar item; Down skips the separator and the
  // disabled item.
  SimulateKey(VK_RETURN);
  ASSERT_EQ(c.bar->GetSubMenuCount(), 1);
  SimulateKey(VK_DOWN);
  EXPECT_EQ(c.file->Tag(), 1);
  SimulateKey(VK_DOWN);
  EXPECT_EQ(c.file->Tag(), 4);
  SimulateKey(VK_DOWN);  // wraps
  EXPECT_EQ(c.file->Tag(), 0);
  SimulateKey(VK_UP);
  EXPECT_EQ(c.file->Tag(), 4);
  SimulateKey(VK_RETURN);
  EXPECT_EQ(ran, 1);
  // Letters: the accelerator of "Ot&her" in the second level; an upper-case
  // letter does not match.
  c.bar->DoSelectItem(1, 1, true);
  ASSERT_EQ(c.bar->GetSubMenuCount(), 2);
  SimulateText(u"H");
  EXPECT_EQ(c.open->Tag(), 0);
  SimulateText(u"h");
  EXPECT_EQ(c.open->Tag(), 1);
  // Right with two open closes the deeper one, as Left does.
  SimulateKey(VK_RIGHT);
  EXPECT_EQ(c.bar->GetSubMenuCount(), 1);
  // Right with one open moves along the bar and opens there.
  SimulateKey(VK_RIGHT);
  EXPECT_EQ(c.menu->Items()->Tag(), 1);
  EXPECT_EQ(c.bar->GetSubMenuCount(), 1);
  EXPECT_EQ(c.Sub(0)->TemplateItem(), c.menu->Items()->Items(1));
  // Left from the first wraps to the last enabled, visible root item.
  c.bar->DoSelectItem(0, 0, true);
  SimulateKey(VK_LEFT);
  EXPECT_EQ(c.menu->Items()->Tag(), 2);
  // Escape closes the deepest; with nothing open it hands the focus back.
  c.bar->DoSelectItem(0, 0, true);
  SimulateKey(VK_ESCAPE);
  EXPECT_EQ(c.bar->GetSubMenuCount(), 0);
  SimulateKey(VK_ESCAPE);
  EXPECT_TRUE(c.edit->Focused());
  // Out-of-range with open: nothing opens.
  c.bar->DoSelectItem(0, -1, true);
  EXPECT_EQ(c.bar->GetSubMenuCount(), 0);
}

TEST(MokMenuKeys, HeldDownStopsAtTheEndOfAScrollableListAndEnterScrollsFirst) {
  Chain c(300, 220);
  int ran = 0;
  auto* lng = c.menu->Items()->Items(1);
  for (int i = 0; i < lng->Count(); ++i) lng->Items(i)->OnClick.Code = [&](TObject*) { ++ran; };
  c.bar->DoSelectItem(0, 1, true);
  TMokSubMenu* s = c.Sub(0);
  ASSERT_TRUE(s->IsScrollable());
  for (int i = 0; i < 40; ++i) SimulateKeyDown(VK_DOWN);
  EXPECT_EQ(lng->Tag(), 29);
  SimulateKeyUp(VK_DOWN);
  SimulateKey(VK_DOWN);
  EXPECT_EQ(lng->Tag(), 0);
  // A leaf half out of view: Enter scrolls it in; a second Enter runs it.
  SimulateKey(VK_UP);
  EXPECT_EQ(lng->Tag(), 29);
  for (int i = 0; i < 100; ++i) s->DoScroll(false);
  EXPECT_EQ(s->ScrollOffset(), 0);
  SimulateKey(VK_RETURN);
  EXPECT_EQ(ran, 0);
  EXPECT_GT(s->ScrollOffset(), 0);
  SimulateKey(VK_RETURN);
  EXPECT_EQ(ran, 1);
}

TEST(MokMenuEngine, TheChainReopensWhenTheFocusComesBack) {
  Chain c(400, 300, mendsAero);
  c.bar->DoSelectItem(0, 0, true);
  c.bar->DoSelectItem(1, 1, true);
  c.bar->DoSelectItem(2, 0, true);
  ASSERT_EQ(c.bar->GetSubMenuCount(), 3);
  EXPECT_EQ(c.Sub(0)->Width(), c.Sub(0)->ClientWidth());  // Aero: no frame
  c.Png("menu_chain_aero.png");
  c.edit->SetFocus();
  EXPECT_EQ(c.bar->GetSubMenuCount(), 0);
  c.bar->SetFocus();
  EXPECT_EQ(c.bar->GetSubMenuCount(), 3);
  // A changed bar selection, or an item on the path that lost its
  // children, stops the reopening there.
  c.edit->SetFocus();
  c.recent->SetVisible(false);
  c.bar->SetFocus();
  EXPECT_EQ(c.bar->GetSubMenuCount(), 2);
  c.edit->SetFocus();
  c.menu->Items()->SetTag(2);
  c.bar->SetFocus();
  EXPECT_EQ(c.bar->GetSubMenuCount(), 0);
}

TEST(MokMenuEngine, AHandlerThatRemovesItsLevelRebuildsTheChain) {
  Chain c;
  std::vector<std::string> log;
  c.bar->OnBeforeExecute.Code = [&](TMokMenu*, TMenuItem* i) { log.push_back("before " + WideToAnsi(i->Caption())); };
  c.bar->OnAfterExecute.Code = [&](TMokMenu*, TMenuItem* i) {
    log.push_back(i ? "after " + WideToAnsi(i->Caption()) : "after gone");
  };
  c.recent->Items(1)->OnClick.Code = [&](TObject*) { c.open->Delete(0); };
  c.bar->DoSelectItem(0, 0, true);
  c.bar->DoSelectItem(1, 1, true);
  c.bar->DoSelectItem(2, 0, true);
  c.bar->DoSelectItem(3, 1, true);
  EXPECT_EQ(log, (std::vector<std::string>{"before &Two", "after gone"}));
  // The level that showed the removed item's children is closed.
  EXPECT_EQ(c.bar->GetSubMenuCount(), 2);
  EXPECT_EQ(c.Sub(1)->TemplateItem(), c.open);
}

}  // namespace
