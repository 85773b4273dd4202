// Flat scroll bars of a window: shown by range, their sizes in the client
// area and in hit testing, their look in painting; sizing frames.
#include <gtest/gtest.h>

#include <memory>

#include "make_control.h"
#include "platform/gui/flat_scroll_bars.h"
#include "platform/gui/forms.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/test_support.h"

namespace {

class Framed : public TCustomControl {
 public:
  explicit Framed(TComponent* owner, DWORD style = 0) : TCustomControl(owner), style_(style) {}

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    p.Style |= style_;
  }
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }

 private:
  DWORD style_;
};

class FlatBars : public ::testing::Test {
 protected:
  FlatBars() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    c = Make<Framed>(form.get(), 10, 10, 200, 150);
    c->HandleNeeded();
    h = c->Handle();
  }
  void SetRange(int bar, int max, int page) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = static_cast<UINT>(page);
    FlatSB_SetScrollInfo(h, bar, &si, TRUE);
  }
  std::unique_ptr<TForm> form;
  Framed* c;
  HWND h;
};

TEST_F(FlatBars, PropertiesNeedInitialising) {
  EXPECT_FALSE(FlatSBInitialized(h));
  EXPECT_FALSE(FlatSB_SetScrollProp(h, WSB_PROP_CXVSCROLL, 30, TRUE));
  ASSERT_TRUE(InitializeFlatSB(h));
  EXPECT_TRUE(FlatSBInitialized(h));
  std::intptr_t v = 0;
  ASSERT_TRUE(FlatSB_GetScrollProp(h, WSB_PROP_CXVSCROLL, &v));
  EXPECT_EQ(v, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_TRUE(FlatSB_SetScrollProp(h, WSB_PROP_VSTYLE, FSB_FLAT_MODE, TRUE));
  ASSERT_TRUE(FlatSB_GetScrollProp(h, WSB_PROP_VSTYLE, &v));
  EXPECT_EQ(v, FSB_FLAT_MODE);
  EXPECT_FALSE(FlatSB_SetScrollProp(h, 0x4000, 1, TRUE));
  EXPECT_FALSE(InitializeFlatSB(nullptr));
}

TEST_F(FlatBars, ShownByRangeWithTheirThickness) {
  InitializeFlatSB(h);
  EXPECT_FALSE(GetWindowStyle(h) & WS_VSCROLL);
  SetRange(SB_VERT, 999, 150);
  EXPECT_TRUE(GetWindowStyle(h) & WS_VSCROLL);
  EXPECT_EQ(c->ClientWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  FlatSB_SetScrollProp(h, WSB_PROP_CXVSCROLL, 30, TRUE);
  EXPECT_EQ(c->ClientWidth(), 170);
  // Hit testing follows the thickness.
  TPoint in_bar = c->ClientToScreen(TPoint(185, 60));
  EXPECT_EQ(c->Perform(WM_NCHITTEST, 0, MAKELPARAM(in_bar.x, in_bar.y)), HTVSCROLL);
  // The colour paints the track.
  FlatSB_SetScrollProp(h, WSB_PROP_VBKGCOLOR, RGB(0, 200, 0), TRUE);
  qx::gui::testing::Snapshot s = qx::gui::testing::Grab(c);
  ASSERT_EQ(s.Width, 200);
  EXPECT_EQ(s.Pixel(185, 140 - 30), RGB(0, 200, 0));
  // A range that fits the page hides the bar again.
  SetRange(SB_VERT, 100, 150);
  EXPECT_FALSE(GetWindowStyle(h) & WS_VSCROLL);
  EXPECT_EQ(c->ClientWidth(), 200);
  // The horizontal one likewise.
  FlatSB_SetScrollProp(h, WSB_PROP_CYHSCROLL, 11, TRUE);
  SetRange(SB_HORZ, 500, 200);
  EXPECT_TRUE(GetWindowStyle(h) & WS_HSCROLL);
  EXPECT_EQ(c->ClientHeight(), 150 - 11);
  UninitializeFlatSB(h);
  EXPECT_EQ(c->ClientHeight(), 150 - GetSystemMetrics(SM_CYHSCROLL));
}

TEST(FrameRules, ThickFrameTakesTheSizingBorder) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(0, 0, 300, 300);
  auto* thick = new Framed(form.get(), WS_THICKFRAME);
  thick->SetParent(form.get());
  thick->SetBounds(0, 0, 100, 80);
  auto* both = new Framed(form.get(), WS_THICKFRAME | WS_BORDER);
  both->SetParent(form.get());
  both->SetBounds(0, 100, 100, 80);
  const int f = GetSystemMetrics(SM_CXFRAME);
  EXPECT_EQ(thick->ClientWidth(), 100 - 2 * f);
  EXPECT_EQ(thick->ClientHeight(), 80 - 2 * f);
  // The border is part of the sizing frame.
  EXPECT_EQ(both->ClientWidth(), 100 - 2 * f);
  thick->HandleNeeded();
  qx::gui::testing::Snapshot s = qx::gui::testing::Grab(thick);
  ASSERT_EQ(s.Width, 100);
  EXPECT_EQ(s.Pixel(f + 2, f + 2), clWhite);
  EXPECT_EQ(s.Pixel(f - 1, 40), ColorToRGB(clBtnFace));
  EXPECT_EQ(s.Pixel(99, 40), ColorToRGB(cl3DDkShadow));
}

TEST(ListViewColumnClick, DefaultsToClickableHeaders) {
  TListView view(nullptr);
  EXPECT_TRUE(view.ColumnClick());
  view.SetColumnClick(false);
  EXPECT_FALSE(view.ColumnClick());
}

}  // namespace
