// Picture fields at the printer resolutions a shop uses: the place and size
// of the picture, the fixed pictures chosen by value, and files that are
// not pictures.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gui/canvas.h"
#include "server/core/job_state.h"
#include "server/driver/tests/label_files.h"
#include "server/driver/tests/render_test_util.h"

namespace driver {
namespace {

using testing::TPage;

// Paints picture fields onto a fresh page and checks the ink they leave. SetUp saves a solid black
// bitmap, so the bounds of the ink are the bounds of the drawn picture. A test puts the file's
// path into the field's value with SetValue and calls Paint; warnings reach state_ through the
// shared paint_status pointer. The resolution and label values are shared too, so each test sets
// what it depends on.
class FieldPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    label_values = TLabelValues();
    dir_ = testing::UniqueTempDir("qx-pictures");
    // A black picture of 20 x 10 pixels.
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(20, 10);
    b.Canvas()->Brush()->SetColor(clBlack);
    b.Canvas()->FillRect(TRect(0, 0, 20, 10));
    picture_ = (dir_ / "towar.bmp").string();
    b.SaveToFile(picture_);
    paint_status = &state_;
  }
  // Clears paint_status before state_ is destroyed with the fixture, so the shared pointer never
  // dangles. Passing an error code keeps a failed cleanup from throwing.
  void TearDown() override {
    paint_status = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  AnsiString picture_;
  TJobState state_;
};

TEST_F(FieldPictures, PlaceAndSizeAt203And300Dpi) {
  struct Case {
    int res;
    bool natural;
    int x, y, w, h;
  } cases[] = {
      // Field at (10, 5) mm, box 8 x 4 mm.
      {300, false, 118, 59, 94, 47},
      {203, false, 80, 40, 64, 32},
      // At its own size a pixel is a hundredth of an inch.
      {300, true, 118, 59, 60, 30},
      {203, true, 80, 40, 41, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.res);
    TPage page(400, 300);
    dpi = static_cast<std::uint16_t>(c.res);
    // Pixels per millimetre: 300 / 25.4 = 11.81, so 10 mm lands at 118 and 8 mm spans 94. A
    // natural width of 20 pixels at 203 dpi is 20 * 203 / 100 = 40.6, expected as 41.
    dpm = static_cast<float>(c.res / 25.4);
    auto f = testing::Field(156, 10, 5);
    f->kind = labelfile::kFieldPicture;
    f->font_width = 8;
    f->font_height = 4;
    // For a picture field this flag selects the picture's own size; the 8 x 4 mm box then has no
    // effect.
    f->right_aligned = c.natural ? 1 : 0;
    f->layer = 0;
    testing::SetValue(156, picture_);
    f->Paint(page.dc(), 0);
    const auto ink = page.Ink();
    EXPECT_EQ(ink.left, c.x);
    EXPECT_EQ(ink.top, c.y);
    EXPECT_EQ(ink.Width(), c.w);
    EXPECT_EQ(ink.Height(), c.h);
  }
  EXPECT_EQ(state_.Get(&TJobValues::ostrzezenie), "");
}

// Values must match exactly: "1 " with a trailing blank selects nothing. Field 160 has its picture
// even for an empty value, while 155 takes the value itself as the path.
TEST_F(FieldPictures, ChosenByValue) {
  EXPECT_EQ(FieldPicturePath(160, ""), "f_ue.bmp");
  EXPECT_EQ(FieldPicturePath(154, "1"), "p_polski.bmp");
  EXPECT_EQ(FieldPicturePath(154, "1 "), "");
  EXPECT_EQ(FieldPicturePath(339, "1"), "o_drs_050.bmp");
  EXPECT_EQ(FieldPicturePath(339, "2"), "o_drs_100.bmp");
  EXPECT_EQ(FieldPicturePath(339, "3"), "");
  EXPECT_EQ(FieldPicturePath(155, "/a/b.png"), "/a/b.png");
}

TEST_F(FieldPictures, FilesThatAreNotPicturesDrawNothingAndWarn) {
  std::filesystem::create_directory(dir_ / "katalog.bmp");
  std::ofstream(dir_ / "tekst.txt") << "x";
  std::ofstream(dir_ / "zly.png") << "not a png";
  for (const char* name : {"brak.bmp", "katalog.bmp", "tekst.txt", "zly.png"}) {
    SCOPED_TRACE(name);
    TPage page(200, 200);
    auto f = testing::Field(155, 1, 1);
    f->kind = labelfile::kFieldPicture;
    f->font_width = 8;
    f->font_height = 4;
    f->layer = 0;
    testing::SetValue(155, AnsiString((dir_ / name).string()));
    // Emptied for each file, so a warning left by the previous one cannot satisfy the check below.
    state_.Set(&TJobValues::ostrzezenie, AnsiString());
    f->Paint(page.dc(), 0);
    EXPECT_TRUE(page.Ink().Empty());
    EXPECT_NE(state_.Get(&TJobValues::ostrzezenie).find(name), std::string::npos);
  }
}

}  // namespace
}  // namespace driver
