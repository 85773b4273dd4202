// The font list of the text dialog and the main window's tool bar as a
// person meets them under a real X server: lists opened and buttons pressed
// with the pointer through the server, the screen's pixels read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/main_form.h"
#include "editor/text_dialog.h"
#include "editor/tests/editor_fixture.h"
#include "labeldoc/elements.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_panel.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/test_support.h"
#include "x_display.h"
#include "x_user_fixture.h"

using namespace qx::gui::testing;

namespace {

class DeskUser : public XUserTest {
 protected:
  void TearDown() override {
    form.reset();
    delete d_text;
    d_text = nullptr;
    XUserTest::TearDown();
  }
  TFrmQXEdytor& Editor() {
    form = std::make_unique<TFrmQXEdytor>(nullptr, 96);
    form->SetLeft(0);
    form->SetTop(0);
    form->Show();
    XDisplay::Pump(400);
    return *form;
  }

  std::unique_ptr<TFrmQXEdytor> form;
};

std::string Lower(const UnicodeString& s) {
  std::string out = WideToUtf8(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A family that the installed URW fonts bring from more than one foundry,
// stored as another machine's font list named it: the text dialog lists
// every family once by its plain name, picks the stored face by its family,
// and stores the plain name back.
TEST_F(DeskUser, FontListNamesEachFamilyOnceAndMatchesATaggedFaceByItsFamily) {
  d_text = new Td_text(nullptr);
  TStrings* fonts = Screen->Fonts();
  std::set<std::string> seen;
  std::string tagged, twice;
  for (int i = 0; i < fonts->Count(); ++i) {
    const UnicodeString name = fonts->Strings(i);
    if (name.find(u'[') != UnicodeString::npos) tagged += " \"" + WideToUtf8(name) + "\"";
    if (!seen.insert(Lower(name)).second) twice += " \"" + WideToUtf8(name) + "\"";
  }
  EXPECT_EQ(tagged, "") << "names with a maker's tag";
  EXPECT_EQ(twice, "") << "families listed twice";
  // The URW fonts (fonts-urw-base35) bring C059 from two foundries.
  ASSERT_TRUE(seen.count("c059")) << "C059 is not listed by its plain name";
  EXPECT_TRUE(seen.count("arial"));

  for (const char* stored : {"C059 [urw]", "C059 [elsewhere]", "c059"}) {
    SCOPED_TRACE(stored);
    text_exchange = TextStatic();
    text_exchange.SetText("Czcionka");
    text_exchange.SetFont(stored);
    AnsiString shown, kept;
    DriveNextModal([&](TCustomForm* dialog) {
      XDisplay::Pump(200);
      TComboBox* cb = d_text->cb_fonty;
      shown = WideToAnsi(cb->Items()->Strings(std::max(0, cb->ItemIndex())));
      if (cb->ItemIndex() < 0) shown = "(none)";
      // The list opened by mouse, for a person to look at.
      const std::vector<TRect> before = x.TopWindows();
      x.Click(cb->ClientToScreen(TPoint(cb->Width() - 8, cb->Height() / 2)));
      XDisplay::Pump(200);
      const TRect list = x.NewWindow(before);
      x.Shot(TRect(std::max(0, list.Left - 200), std::max(0, list.Top - 60), list.Right + 40, list.Bottom + 40),
             "font_list");
      x.Key("Escape");
      XDisplay::Pump(100);
      x.Click(CentreOf(d_text->sb_ok));
      XDisplay::Pump(200);
      kept = dialog->ModalResult() == mrOk ? text_exchange.Font() : AnsiString("(not confirmed)");
    });
    d_text->ShowModal();
    EXPECT_EQ(shown, "C059");
    EXPECT_EQ(kept, "C059");
  }
}

// A face stored with a tag this machine's fonts do not carry is drawn in
// its family, not in a stand-in.
TEST_F(DeskUser, ATaggedFaceIsDrawnInItsFamily) {
  auto draw = [](const char* face) {
    auto bmp = std::make_unique<TBitmap>(200, 40);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 200, 40));
    c->Font()->SetName(face);
    c->Font()->SetHeight(-24);
    c->Font()->SetColor(clBlack);
    c->TextOut(4, 4, "Qg&Rw");
    std::vector<TColor> px;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) px.push_back(c->GetPixel(x, y));
    return px;
  };
  auto differ = [](const std::vector<TColor>& a, const std::vector<TColor>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  const std::vector<TColor> plain = draw("C059");
  EXPECT_GT(differ(plain, draw("Liberation Sans")), 0) << "C059 is not installed";
  for (const char* tagged : {"C059 [urw]", "C059 [elsewhere]"})
    EXPECT_EQ(differ(draw(tagged), plain), 0) << tagged << " is drawn in another face";
}

// The button of an icon on the screen.
TPoint ButtonCentre(TMToolBar* bar, const char* icon) {
  for (int i = 0; i < bar->Buttons()->Count(); ++i) {
    TMToolButton* b = bar->Buttons()->GetButtons(i);
    if (b->Icon() && b->Icon()->Name() == icon)
      return bar->ClientToScreen(TPoint(b->LayoutLeft() - bar->ScrollOffset() + b->LayoutWidth() / 2, bar->Height() / 2));
  }
  return TPoint(-1, -1);
}

// Made as narrow as it goes, the main window still shows the tool bar's
// last buttons whole and each takes its click; made wide, the bar's panel
// reaches its right edge.
TEST_F(DeskUser, MainWindowShowsEveryToolBarButtonAndTheBarSpansIt) {
  TFrmQXEdytor& f = Editor();
  f.SetBounds(0, f.Top(), 300, f.Height());
  XDisplay::Pump(300);
  const TRect window = ScreenRectOf(&f);
  x.Shot(TRect(window.Left, window.Top, window.Right, window.Top + 80), "tool_bar_narrow");
  EXPECT_TRUE(f.toolbar_menu->AllFit()) << "the bar scrolls: some buttons are out of sight";
  for (const char* name : {"i_info", "i_example", "i_print"}) {
    SCOPED_TRACE(name);
    TMToolIcon* icon = f.toolbar_menu->FindIcon(name);
    ASSERT_NE(icon, nullptr);
    const TPoint at = ButtonCentre(f.toolbar_menu, name);
    // The whole button lies inside the window.
    EXPECT_LT(at.x + 20, window.Right) << "the button is cut off at the window's edge";
    int clicks = 0;
    icon->OnClick.Code = [&](TObject*) { ++clicks; };
    x.Click(at);
    XDisplay::Pump(150);
    EXPECT_EQ(clicks, 1) << "the click did not reach the button";
    icon->OnClick.Code = nullptr;
  }

  f.SetBounds(0, f.Top(), 1200, f.Height());
  XDisplay::Pump(300);
  const TRect wide = ScreenRectOf(&f);
  x.Shot(TRect(wide.Left, wide.Top, wide.Right, wide.Top + 80), "tool_bar_wide");
  EXPECT_EQ(f.panel_menu->Width(), f.ClientWidth());
  // The panel's face at the window's right end is the face it shows just
  // beside its last button, row by row.
  TMToolBar* bar = f.toolbar_menu;
  TMToolButton* last = bar->Buttons()->GetButtons(bar->Buttons()->Count() - 1);
  const TRect panel = ScreenRectOf(f.panel_menu);
  const TPoint beside = bar->ClientToScreen(TPoint(last->LayoutLeft() + last->LayoutWidth() + 12, 0));
  ASSERT_LT(beside.x + 1, wide.Right - 3);
  const XDisplay::Pixels near = x.Read(TRect(beside.x, panel.Top, beside.x + 1, panel.Bottom));
  const XDisplay::Pixels edge = x.Read(TRect(wide.Right - 3, panel.Top, wide.Right - 2, panel.Bottom));
  ASSERT_EQ(edge.colours.size(), static_cast<size_t>(panel.Height())) << "the window's edge is off the screen";
  ASSERT_EQ(near.colours.size(), edge.colours.size());
  EXPECT_EQ(near.Differences(edge), 0) << "the bar's panel stops short of the window's right edge";
}

}  // namespace
