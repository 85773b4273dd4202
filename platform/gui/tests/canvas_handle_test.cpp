// Win32-style calls on a canvas's device context: the canvas's current
// font, pen and brush are the context's whenever the context is used, as
// VCL's Canvas.Handle makes them.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

void SetArial(TFont* f, int height) {
  f->SetName("Arial");
  f->SetHeight(height);
}

TEST(CanvasHandle, TextCallsMeasureWithTheCanvasFontOfTheMoment) {
  TBitmap b(10, 10);
  TCanvas* c = b.Canvas();
  SetArial(c->Font(), -12);
  const TSize small = c->TextExtent("Nazwa:");
  SetArial(c->Font(), -24);

  TRect r(0, 0, 0, 0);
  DrawTextW(c->Handle(), u"Nazwa:", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  TSize extent;
  ASSERT_TRUE(GetTextExtentPoint32W(c->Handle(), u"Nazwa:", 6, &extent));
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c->Handle(), &tm));

  const TSize big = c->TextExtent("Nazwa:");
  EXPECT_NEAR(big.cx, 79, 5);
  EXPECT_NEAR(big.cy, 27, 2);
  EXPECT_GT(big.cx, small.cx + small.cx / 2);
  EXPECT_EQ(extent.cx, big.cx);
  EXPECT_EQ(extent.cy, big.cy);
  EXPECT_EQ(r.Width(), big.cx);
  EXPECT_EQ(r.Height(), big.cy);
  EXPECT_EQ(tm.tmHeight, big.cy);

  // The same through the canvas itself handed to the calls.
  SetArial(c->Font(), -12);
  ASSERT_TRUE(GetTextExtentPoint32W(c, u"Nazwa:", 6, &extent));
  EXPECT_EQ(extent.cx, small.cx);
}

TEST(CanvasHandle, PenAndBrushOfTheCanvasDrawThroughTheHandle) {
  TBitmap b(20, 20);
  b.SetPixelFormat(pf24bit);
  TCanvas* c = b.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 20, 20));  // the white brush is selected now
  c->Pen()->SetColor(clRed);
  c->Brush()->SetColor(clBlue);
  Rectangle(c->Handle(), 2, 2, 10, 10);
  EXPECT_EQ(c->GetPixel(2, 5), clRed);
  EXPECT_EQ(c->GetPixel(5, 5), clBlue);
  c->Pen()->SetColor(clLime);
  MoveToEx(c->Handle(), 0, 15, nullptr);
  LineTo(c->Handle(), 20, 15);
  EXPECT_EQ(c->GetPixel(12, 15), clLime);

  // A font selected by hand stays until the canvas's own font changes.
  c->Font()->SetColor(clBlack);
  HFONT tiny = CreateFontW(-6, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  HGDIOBJ old = SelectObject(c->Handle(), tiny);
  EXPECT_EQ(GetCurrentObject(c->Handle(), OBJ_FONT), static_cast<HGDIOBJ>(tiny));
  SetArial(c->Font(), -30);
  EXPECT_NE(GetCurrentObject(c->Handle(), OBJ_FONT), static_cast<HGDIOBJ>(tiny));
  SelectObject(c->Handle(), old);
  DeleteObject(tiny);
}

// Controls measure their captions on the shared measuring canvas; a font
// measured there before must not stand in for theirs.
TEST(CanvasHandle, ControlsMeasureCaptionsWithTheirOwnFont) {
  SetArial(ScreenCanvas()->Font(), -8);
  ScreenCanvas()->TextExtent("x");

  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(10, 10, 10, 10);
  SetArial(label->Font(), -12);
  label->SetCaption("Nazwa:");
  TBitmap probe(1, 1);
  SetArial(probe.Canvas()->Font(), -12);
  const TSize caption = probe.Canvas()->TextExtent("Nazwa:");
  EXPECT_GE(label->Width(), caption.cx);
  EXPECT_GE(label->Height(), caption.cy);

  // A group box caption keeps its descenders.
  SetArial(ScreenCanvas()->Font(), -8);
  ScreenCanvas()->TextExtent("x");
  auto* group = new TGroupBox(form);
  group->SetParent(form);
  group->SetBounds(10, 40, 200, 120);
  SetArial(group->Font(), -24);
  group->Font()->SetColor(clRed);
  group->SetColor(clWhite);
  group->SetCaption("gjpqy");
  form->Show();
  Snapshot s = Grab(group);
  ASSERT_GT(s.Height, 40);
  SetArial(probe.Canvas()->Font(), -24);
  TEXTMETRICW tm;
  GetTextMetricsW(probe.Canvas()->Handle(), &tm);
  int lowest_red = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < s.Width; ++x) {
      TColor p = s.Pixel(x, y);
      if (GetRValue(p) > 160 && GetGValue(p) < 100 && GetBValue(p) < 100) lowest_red = y;
    }
  EXPECT_GT(lowest_red, tm.tmAscent + 1);
  delete form;
}

}  // namespace
