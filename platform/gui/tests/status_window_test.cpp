// The status-bar window: parts, texts, owner-drawn parts reported as
// CN_DRAWITEM, the background colour and the size grip.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/status_window.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

constexpr TColor kBack = RGB(210, 200, 190);
constexpr TColor kInk = RGB(0, 120, 0);

// A status window that fills what it is asked to draw and keeps the record.
class TDrawingStatus : public TStatusWindow {
 public:
  explicit TDrawingStatus(TComponent* owner, bool grip) : TStatusWindow(owner), grip_(grip) {}
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_DRAWITEM) {
      TWMDrawItem d(m);
      records.push_back(*d.DrawItemStruct);
      TCanvas* c = d.DrawItemStruct->hDC;
      c->Brush()->SetColor(kInk);
      c->FillRect(d.DrawItemStruct->rcItem);
      d.Result = 1;
      return;
    }
    TStatusWindow::Dispatch(m);
  }
  std::vector<DRAWITEMSTRUCT> records;

 protected:
  void CreateParams(TCreateParams& params) override {
    TStatusWindow::CreateParams(params);
    if (grip_) params.Style |= SBARS_SIZEGRIP;
  }

 private:
  bool grip_;
};

struct StatusOnForm {
  explicit StatusOnForm(bool grip) {
    form = new TForm(nullptr);
    form->SetBounds(30, 30, 300, 150);
    bar = new TDrawingStatus(form, grip);
    bar->SetParent(form);
    bar->SetAlign(alBottom);
    bar->SetHeight(22);
    form->Show();
  }
  ~StatusOnForm() {
    delete form;
    Application->ProcessMessages();
  }
  StatusOnForm(const StatusOnForm&) = delete;
  StatusOnForm& operator=(const StatusOnForm&) = delete;
  TForm* form;
  TDrawingStatus* bar;
};

TEST(StatusWindow, PartsOwnerDrawingAndBackground) {
  StatusOnForm f(false);
  const int cw = f.bar->ClientWidth();
  int rights[2] = {100, -1};
  EXPECT_EQ(f.bar->Perform(SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights)), TRUE);
  EXPECT_EQ(f.bar->Perform(SB_SETPARTS, 0, reinterpret_cast<LPARAM>(rights)), FALSE);
  int back[4] = {};
  EXPECT_EQ(f.bar->Perform(SB_GETPARTS, 4, reinterpret_cast<LPARAM>(back)), 2);
  EXPECT_EQ(back[0], 100);
  EXPECT_EQ(back[1], -1);
  f.bar->Perform(SB_SETTEXT, 0 | SBT_OWNERDRAW | SBT_NOBORDERS, 77);
  f.bar->Perform(SB_SETTEXT, 1 | SBT_NOBORDERS, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(f.bar->Perform(SB_SETTEXT, 5, reinterpret_cast<LPARAM>("no part")), FALSE);
  f.bar->Perform(CCM_SETBKCOLOR, 0, static_cast<LPARAM>(kBack));
  TRect r;
  ASSERT_EQ(f.bar->Perform(SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r)), TRUE);
  EXPECT_EQ(r, TRect(102, TStatusWindow::kBorderTop, cw, 22));

  f.bar->records.clear();
  const Snapshot s = Grab(f.bar);
  // Only the owner-drawn part is reported, with its rectangle and data.
  ASSERT_EQ(f.bar->records.size(), 1u);
  const DRAWITEMSTRUCT& d = f.bar->records[0];
  EXPECT_EQ(d.itemID, 0u);
  EXPECT_EQ(d.itemData, 77u);
  EXPECT_EQ(d.rcItem, TRect(0, TStatusWindow::kBorderTop, 100, 22));
  EXPECT_EQ(s.Pixel(50, 10), kInk);
  EXPECT_EQ(s.Pixel(50, 0), kBack);     // the top border
  EXPECT_EQ(s.Pixel(101, 10), kBack);   // the gap between the parts
  EXPECT_EQ(s.Pixel(cw - 2, 3), kBack);  // no grip
  // The grip is not there: no hit answers the corner.
  EXPECT_NE(f.bar->Perform(WM_NCHITTEST, 0, PointToLParam(f.bar->ClientToScreen({cw - 2, 20}))), HTBOTTOMRIGHT);
}

TEST(StatusWindow, GripAnswersTheCornerAndSizesTheForm) {
  StatusOnForm f(true);
  const int cw = f.bar->ClientWidth();
  const int ch = f.bar->ClientHeight();
  const int g = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(f.bar->GripRect(), TRect(cw - g, ch - GetSystemMetrics(SM_CYHSCROLL), cw, ch));
  auto hit = [&](int x, int y) { return f.bar->Perform(WM_NCHITTEST, 0, PointToLParam(f.bar->ClientToScreen({x, y}))); };
  EXPECT_EQ(hit(cw - 1, ch - 1), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(cw - g, ch - 1), HTBOTTOMRIGHT);
  EXPECT_NE(hit(cw - g - 1, ch - 1), HTBOTTOMRIGHT);
  // The grip shows ridges in the corner.
  const Snapshot s = Grab(f.bar);
  int ridge = 0;
  for (int y = ch - g; y < ch; ++y)
    for (int x = cw - g; x < cw; ++x)
      if (s.Pixel(x, y) == ColorToRGB(clBtnShadow)) ++ridge;
  EXPECT_GT(ridge, 6);

  // Dragging the grip sizes the form; the strip follows its bottom edge.
  const int w0 = f.form->Width(), h0 = f.form->Height();
  int downs = 0;
  f.bar->OnMouseDown.Code = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  SimulateMouse(f.bar, WM_LBUTTONDOWN, {cw - 3, ch - 3});
  EXPECT_TRUE(f.bar->SizingByGrip());
  SimulateMouse(f.bar, WM_MOUSEMOVE, {cw - 3 + 40, ch - 3 + 25});
  EXPECT_EQ(f.form->Width(), w0 + 40);
  EXPECT_EQ(f.form->Height(), h0 + 25);
  // Points come in the strip's own coordinates; the strip moved down with
  // the form's bottom edge, not right.
  SimulateMouse(f.bar, WM_MOUSEMOVE, {cw - 3 + 10, ch - 3 + 5});
  EXPECT_EQ(f.form->Width(), w0 + 10);
  EXPECT_EQ(f.form->Height(), h0 + 30);
  SimulateMouse(f.bar, WM_LBUTTONUP, {cw - 3 + 10, ch - 3 + 5});
  EXPECT_FALSE(f.bar->SizingByGrip());
  EXPECT_EQ(downs, 0);  // the grip's press is not the control's
  EXPECT_EQ(f.bar->ClientWidth(), cw + 10);
  // Elsewhere a press is the control's as usual.
  SimulateMouse(f.bar, WM_LBUTTONDOWN, {10, 10});
  SimulateMouse(f.bar, WM_LBUTTONUP, {10, 10});
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(f.form->Width(), w0 + 10);
}

}  // namespace
