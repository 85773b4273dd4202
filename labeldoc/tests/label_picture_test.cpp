// A whole label drawn as the main window draws it: every element kind in
// both layers, checked at the edges the drawing rules give, and written to
// the build folder as a PNG to look at.
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"

using labelfile::Dib;

namespace {

constexpr TColor kSilver = RGB(192, 192, 192);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kGreen = RGB(0, 160, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kYellow = RGB(255, 255, 0);

}  // namespace

class LabelPicture : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    view.moks[5] = "12,99";  // field id 4
    view.moks[0] = "Mleko 3,2% karton 1 l";  // field id 1

    auto text = std::make_unique<TextStatic>();
    text->SetText(A("Zażółć gęślą jaźń"));
    text->x1 = 5; text->y1 = 5; text->colors = 1;
    text->ink_color = {0, 0, 0}; text->paper_color = {255, 255, 0};
    text_ = text.get();
    Add(std::move(text));

    auto turned = std::make_unique<TextStatic>();
    turned->SetText("turned 30");
    turned->x1 = 60; turned->y1 = 45; turned->rotation = 30; turned->ink_color = {0, 0, 255};
    Add(std::move(turned));

    auto price = std::make_unique<Mok>();
    price->field_id = 4; price->max_length = 8; price->cents_index = 1; price->height = 20;
    price->x1 = 5; price->y1 = 15; price->ink_color = {200, 0, 0};
    Add(std::move(price));

    auto box = std::make_unique<Mok>();
    box->field_id = 1; box->max_length = 40; box->rows = 3; box->box_width = 25; box->center = 1;
    box->word_break = 4; box->x1 = 60; box->y1 = 5; box->ink_color = {0, 0, 0};
    Add(std::move(box));

    auto pic_field = std::make_unique<Mok>();
    pic_field->kind = labelfile::kFieldPicture; pic_field->field_id = 156;
    pic_field->x1 = 88; pic_field->y1 = 5; pic_field->width = 10; pic_field->height = 10;
    Add(std::move(pic_field));

    auto code = std::make_unique<Barcode>();
    code->x1 = 5; code->y1 = 28; code->height = 20;
    Add(std::move(code));

    // A red line under a green filled rectangle of the upper layer.
    auto line = std::make_unique<Line>();
    line->x1 = 30; line->y1 = 40; line->x2 = 55; line->y2 = 40; line->ink_color = {255, 0, 0};
    line_ = line.get();
    Add(std::move(line));

    auto rect = std::make_unique<Shape>();
    rect->x1 = 40; rect->y1 = 35; rect->x2 = 50; rect->y2 = 45; rect->fill = 1; rect->layer = 0;
    rect->ink_color = {0, 0, 0}; rect->paper_color = {0, 160, 0};
    rect_ = rect.get();
    Add(std::move(rect));

    auto ellipse = std::make_unique<Shape>();
    ellipse->x1 = 30; ellipse->y1 = 48; ellipse->x2 = 55; ellipse->y2 = 58; ellipse->shape_kind = 2;
    ellipse->style = 1; ellipse->ink_color = {0, 0, 255};
    Add(std::move(ellipse));

    auto hatched = std::make_unique<Image>();
    hatched->x1 = 60; hatched->y1 = 50; hatched->x2 = 75; hatched->y2 = 58;
    hatched_ = hatched.get();
    Add(std::move(hatched));

    auto photo = std::make_unique<Image>();
    const auto bytes = SolidBmp(30, 20, 255, 0, 0);
    photo->SetPicture(Dib::FromBmp(bytes.data(), bytes.size()));
    photo->x1 = 80; photo->y1 = 40; photo->x2 = 95; photo->y2 = 50; photo->layer = 0;
    Add(std::move(photo));

    for (auto& e : elements_) {
      if (auto* t = dynamic_cast<TextStatic*>(e.get())) t->Startup(C());
      if (auto* m = dynamic_cast<Mok*>(e.get())) m->Startup(C());
      e->GetFrame(nullptr);
    }
  }

  void Add(std::unique_ptr<Bazowy> e) { elements_.push_back(std::move(e)); }

  // The main window's paint: silver canvas, white label, lower layer, then
  // upper layer.
  void PaintLabel(int label_w_mm, int label_h_mm) {
    Clear(kSilver);
    C()->Brush()->SetColor(clWhite);
    C()->FillRect(TRect(0, 0, view.dpm * label_w_mm, view.dpm * label_h_mm));
    for (unsigned char layer : {1, 0})
      for (auto& e : elements_) e->Paint(C(), 0, 0, 3, layer);
  }

  std::vector<std::unique_ptr<Bazowy>> elements_;
  TextStatic* text_ = nullptr;
  Line* line_ = nullptr;
  Shape* rect_ = nullptr;
  Image* hatched_ = nullptr;
};

TEST_F(LabelPicture, EveryKindInBothLayers) {
  PaintLabel(100, 60);
  ASSERT_TRUE(SaveCanvasToPng(C(), W(std::string(QX_BINARY_DIR) + "/labeldoc/label_drawing.png")));

  // The label and the canvas around it.
  EXPECT_EQ(Px(399, 10), clWhite);
  EXPECT_EQ(Px(400, 10), kSilver);
  // The upper layer's rectangle covers the lower layer's line.
  EXPECT_EQ(Px(130, 160), kRed);
  EXPECT_EQ(Px(180, 160), kGreen);
  EXPECT_EQ(Px(160, 140), clBlack);   // the rectangle's top-left corner
  EXPECT_EQ(Px(199, 179), clBlack);   // its last pixel
  EXPECT_EQ(Px(200, 150), clWhite);   // no right edge
  EXPECT_EQ(Px(180, 180), clWhite);   // no bottom edge
  EXPECT_EQ(Px(219, 160), kRed);      // the line's last pixel ...
  EXPECT_EQ(Px(220, 160), clWhite);   // ... its end left out
  // The yellow box behind the opaque text, exactly its cells.
  EXPECT_EQ(Px(20, 20), kYellow);
  EXPECT_EQ(Count(20, 20, 20 + text_->extent_cx, 20 + text_->extent_cy, clWhite), 0);
  EXPECT_EQ(Px(20 + text_->extent_cx, 20 + text_->extent_cy / 2), clWhite);
  // The hatched picture placeholder: a black outline, hatching inside.
  EXPECT_EQ(Px(240, 200), clBlack);
  EXPECT_EQ(Px(299, 231), clBlack);
  EXPECT_GT(Count(241, 201, 299, 231, clBlack), 58 * 30 / 8);
  EXPECT_GT(Count(241, 201, 299, 231, clWhite), 58 * 30 / 2);
  // The picture field's blue hatched box, the barcode's grey body, the
  // picture at its place.
  EXPECT_EQ(Px(352, 20), kBlue);
  EXPECT_EQ(Px(60, 130), RGB(128, 128, 128));
  EXPECT_EQ(Px(330, 170), kRed);
}

TEST_F(LabelPicture, ErasingInModeOneAndTwoLeavesNothing) {
  PaintLabel(100, 60);
  // Moving the rectangle and the picture placeholder: erased at their old
  // place in white, then everything repainted without them there.
  rect_->Paint(C(), 0, 0, 1, 0);
  EXPECT_EQ(Count(160, 140, 200, 180, clWhite), 40 * 40);
  hatched_->Paint(C(), 0, 0, 1, 1);
  EXPECT_EQ(Count(240, 200, 300, 232, clWhite), 60 * 32);
  // Beyond the label's edge the mode 2 pass paints the canvas colour.
  line_->x2 = 110;
  line_->Paint(C(), 0, 0, 3, 1);
  EXPECT_EQ(Px(420, 160), kRed);
  line_->Paint(C(), 0, 0, 2, 1);
  EXPECT_EQ(Count(400, 158, 440, 163, kRed), 0);
  EXPECT_EQ(Px(420, 160), kSilver);
}
