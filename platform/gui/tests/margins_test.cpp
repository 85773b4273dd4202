// Aligned controls keep their margins free when AlignWithMargins is on;
// auto-sizing controls take the size their content asks for.
#include <gtest/gtest.h>

#include "platform/classes/form_text.h"
#include "platform/gui/auto_size_control.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"

namespace {

// Stands in for a control with content: it asks for the height in `wanted` and leaves the width as
// it was passed in. Returning true accepts the size. A new value of `wanted` has no effect until
// AdjustSize is called.
class TTallBox : public TAutoSizeControl {
 public:
  explicit TTallBox(TComponent* owner) : TAutoSizeControl(owner) {}
  bool CanAutoSize(int& w, int& h) override {
    (void)w;
    h = wanted;
    return true;
  }
  int wanted = 33;
};

// Works through alignment with exact numbers in a client area of 200 by 100. The panels are owned
// by the form, which frees them when it goes out of scope.
TEST(AlignWithMargins, AlignedControlsKeepTheirMarginsFree) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  // Sets the client area itself, so that the expected rectangles do not depend on the width of the
  // form's frame.
  form.SetClientSize(200, 100);
  auto* top = new TPanel(&form);
  top->SetParent(&form);
  top->SetHeight(20);
  top->SetAlign(alTop);
  top->SetAlignWithMargins(true);
  top->Margins()->SetBounds(2, 4, 6, 8);
  // The left edge is 2, the top 4, and the right 200 - 6 = 194. The height of 20 is the panel's
  // own and is not cut by the margins, so the bottom is 24.
  EXPECT_EQ(top->BoundsRect(), Rect(2, 4, 194, 24));
  auto* left = new TPanel(&form);
  left->SetParent(&form);
  left->SetWidth(30);
  left->SetAlign(alLeft);
  auto* client = new TPanel(&form);
  client->SetParent(&form);
  client->SetAlign(alClient);
  client->SetAlignWithMargins(true);
  // Below the top panel's box (24 + 8), right of the left panel.
  EXPECT_EQ(left->BoundsRect(), Rect(0, 32, 30, 100));
  // The box left over is (30, 32) to (200, 100). The default margin of 3 on each side gives (33,
  // 35) to (197, 97).
  EXPECT_EQ(client->BoundsRect(), Rect(33, 35, 197, 97));
  // Switched off, the same control fills its box again.
  top->SetAlignWithMargins(false);
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 200, 20));
}

TEST(AlignWithMargins, StoredOnlyWhenSet) {
  TForm form(nullptr);
  auto* p = new TPanel(&form);
  p->SetName("Pnl");
  p->SetParent(&form);
  const AnsiString plain = ComponentToText(p);
  EXPECT_EQ(plain.find("Margins"), AnsiString::npos);
  p->SetAlignWithMargins(true);
  // Differs from the default of 3, so it has to be written. The top margin was not touched and
  // stays out of the text.
  p->Margins()->SetLeft(0);
  const AnsiString text = ComponentToText(p);
  EXPECT_NE(text.find("AlignWithMargins = True"), AnsiString::npos) << text;
  EXPECT_NE(text.find("Margins.Left = 0"), AnsiString::npos) << text;
  EXPECT_EQ(text.find("Margins.Top"), AnsiString::npos) << text;
}

TEST(AutoSizeControl, TakesTheSizeItsContentAsks) {
  TForm form(nullptr);
  auto* box = new TTallBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 50, 10);
  EXPECT_EQ(box->Height(), 10);  // off by default
  box->SetAutoSize(true);
  EXPECT_EQ(box->Height(), 33);
  box->wanted = 40;
  box->AdjustSize();
  EXPECT_EQ(box->Height(), 40);
  // Switching it off keeps the last height: 40 stays, neither going back to the first 10 nor
  // following the new 12.
  box->SetAutoSize(false);
  box->wanted = 12;
  box->AdjustSize();
  EXPECT_EQ(box->Height(), 40);
}

}  // namespace
