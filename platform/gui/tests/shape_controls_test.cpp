#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/make_control.h"

using namespace qx::gui::testing;

namespace {

class ShapeControls : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 300, 200);
    form->SetColor(clWhite);
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
};

// A swatch is a rectangle without outline filled with its brush; a shape
// follows its brush at once.
TEST_F(ShapeControls, SwatchFillsItsBoundsWithTheBrush) {
  auto* s = Make<TShape>(form, 10, 20, 65, 21);
  s->Pen()->SetStyle(psClear);
  s->Brush()->SetColor(clRed);
  form->Show();
  ProcessMessagesFor(10);
  Snapshot a = Grab(form);
  EXPECT_EQ(a.Pixel(10 + 30, 20 + 10), clRed);
  EXPECT_EQ(a.Pixel(10 + 1, 20 + 1), clRed);
  EXPECT_EQ(a.Pixel(9, 20 + 10), clWhite);
  EXPECT_EQ(a.Pixel(10 + 30, 20 + 22), clWhite);
  s->Brush()->SetColor(clBlue);
  form->Update();
  EXPECT_EQ(Grab(form).Pixel(40, 30), clBlue);
}

TEST_F(ShapeControls, OutlinedShapesAndBevels) {
  auto* r = Make<TShape>(form, 10, 10, 40, 30);
  r->Pen()->SetColor(clBlack);
  r->Brush()->SetColor(clYellow);
  auto* e = Make<TShape>(form, 60, 10, 40, 30);
  e->SetShape(stEllipse);
  e->Brush()->SetColor(clLime);
  auto* b = Make<TBevel>(form, 120, 10, 50, 40);
  form->Show();
  ProcessMessagesFor(10);
  Snapshot s = Grab(form);
  EXPECT_EQ(s.Pixel(10, 10), clBlack);    // outline corner
  EXPECT_EQ(s.Pixel(49, 39), clBlack);    // last pixel inside the bounds
  EXPECT_EQ(s.Pixel(30, 25), clYellow);
  EXPECT_EQ(s.Pixel(61, 11), clWhite);    // outside the ellipse's curve
  EXPECT_EQ(s.Pixel(80, 25), clLime);
  // A lowered box: dark on the top and left, light at the bottom and right.
  EXPECT_EQ(s.Pixel(120, 30), ColorToRGB(clBtnShadow));
  EXPECT_EQ(s.Pixel(145, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(s.Pixel(169, 30), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(s.Pixel(145, 49), ColorToRGB(clBtnHighlight));
  b->SetStyle(bsRaised);
  form->Update();
  EXPECT_EQ(Grab(form).Pixel(120, 30), ColorToRGB(clBtnHighlight));
}

}  // namespace
