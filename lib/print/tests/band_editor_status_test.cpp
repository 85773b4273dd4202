// The band editor's status bar texts in both languages and the mouse
// position read through the platform.
#include "lib/print/band_editor_status.h"
#include "lib/print/print_field.h"
#include "lib/print/print_style.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"

namespace {

class BandStatus : public FmDialogTest {
 protected:
  void SetUp() override {
    FmDialogTest::SetUp();
    AddGrid(band, 3, 2);
    for (int i = 0; i < 3; ++i) {
      band.Columns()->GetColumns(i)->SetWidth(600);
      band.Columns()->GetColumns(i)->SetTextWidth(i == 0 ? 40 : 20);
    }
    band.Rows()->GetRows(0)->SetHeight(45);
    band.Rows()->GetRows(0)->SetTextHeight(2);
    band.Rows()->GetRows(1)->SetHeight(30);
    band.Rows()->GetRows(1)->SetTextHeight(1);
    for (int i = 0; i < 5; ++i) bar.Panels()->Add();
  }
  std::vector<std::string> Panels() {
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i) out.push_back(WideToUtf8(bar.Panels()->Items(i)->Text()));
    return out;
  }
  TMPrintBand band{nullptr};
  TStatusBar bar{nullptr};
};

TEST_F(BandStatus, NumberFormat) {
  struct Case {
    int n;
    bool text;
    const char* out;
  };
  for (const Case& c : {Case{7, false, "0007"}, {42, false, "0042"}, {345, false, "0345"}, {1800, false, "1800"},
                        {12345, false, "12345"}, {0, false, "0000"}, {7, true, "007"}, {80, true, "080"},
                        {100, true, "100"}, {10000, true, "10000"}})
    EXPECT_EQ(FormatBandNumber(c.n, c.text), c.out) << c.n;
}

TEST_F(BandStatus, SelectionInBothLanguages) {
  ASSERT_EQ(band.GetTotalWidth(), 1800);
  TMPrintRow* row = band.Rows()->GetRows(0);
  TMPrintStyle* style = band.Styles()->Add();
  TMPrintField* spanless = band.Fields()->Add();
  struct Case {
    TObject* item;
    bool text;
    int lang;
    std::vector<std::string> panels;
  };
  const Case cases[] = {
      {row, false, 1, {"", "row 1800 X 0045", "", "whole band 1800 X 0075"}},
      {row, true, 1, {"", "row 080 X 002", "", "whole band 080 X 003"}},
      {row, true, 0, {"", "wiersz 080 X 002", "", "ca\xC5\x82" "e pasmo 080 X 003"}},
      {band.Columns()->GetColumns(0), true, 0, {"", "kolumna 040 X 003", "", "ca\xC5\x82" "e pasmo 080 X 003"}},
      {nullptr, false, 1, {"", "", "", "whole band 1800 X 0075"}},
      {style, false, 1, {"", "style", "", "whole band 1800 X 0075"}},
      {style, false, 0, {"", "styl", "", "ca\xC5\x82" "e pasmo 1800 X 0075"}},
      {spanless, false, 1, {"", "field 0000 X 0000", "nneds 0000 X 0000", "whole band 1800 X 0075"}},
      {spanless, false, 0, {"", "pole 0000 X 0000", "potrzeba 0000 X 0000", "ca\xC5\x82" "e pasmo 1800 X 0075"}},
  };
  for (const Case& c : cases) {
    EMException::Language = c.lang;
    DescribeSelection(&bar, &band, c.item, c.text);
    EXPECT_EQ(Panels(), c.panels);
  }
  TMPrintField* spanning = AddSpanField(band, 0, 1, 0, 1);
  EMException::Language = 1;
  EXPECT_EQ(DescribeSelectionTexts(&band, spanning, false).Selection, "field 1200 X 0075");
  band.Columns()->GetColumns(0)->SetWidth(9000);
  EXPECT_EQ(DescribeSelectionTexts(&band, nullptr, false).Band, "whole band 10200 X 0075");

  // An unchanged text is not assigned again.
  EXPECT_TRUE(SetStatusPanelText(&bar, 4, "x"));
  EXPECT_FALSE(SetStatusPanelText(&bar, 4, "x"));
  EXPECT_FALSE(SetStatusPanelText(&bar, 9, "x"));
}

TEST_F(BandStatus, MousePosition) {
  TForm form(nullptr);
  form.SetBounds(50, 60, 400, 300);
  TScrollBox box(&form);
  box.SetParent(&form);
  box.SetBounds(0, 0, 300, 200);
  TPanel preview(&box);
  preview.SetParent(&box);
  preview.SetBounds(10, 20, 130, 100);
  form.Show();
  // The preview turns pixels into units: 12 across and 5 down per pixel.
  TMBandPositionFn describe = [](int x, int y, int& col, int& line) {
    const bool inside = x >= 0 && y >= 0 && x < 130 && y < 100;
    col = inside ? x * 12 : -1;
    line = inside ? y * 5 : -1;
  };
  auto at = [&](int x, int y) {
    TPoint p = box.ClientToScreen(TPoint(x, y));
    SetCursorPos(p.x, p.y);
    DescribePosition(&bar, &box, &preview, describe, false);
    return WideToUtf8(bar.Panels()->Items(0)->Text());
  };
  EXPECT_EQ(at(10 + 1, 20 + 69), "(0012,0345)");
  EXPECT_EQ(at(10 + 125, 20 + 4), "(1500,0020)");
  EXPECT_EQ(at(10 + 1, 20 + 1), "(0012,0005)");
  EXPECT_EQ(at(10 + 130, 20 + 4), "");  // beside the band
  EXPECT_EQ(at(-5, 30), "");             // outside the scroll box
  EXPECT_EQ(at(350, 30), "");            // outside the window
  DescribePosition(&bar, &box, &preview, describe, true);
  EXPECT_EQ(WideToUtf8(bar.Panels()->Items(0)->Text()), "");
  TPoint p = box.ClientToScreen(TPoint(11, 21));
  SetCursorPos(p.x, p.y);
  DescribePosition(&bar, &box, &preview, describe, true);
  EXPECT_EQ(WideToUtf8(bar.Panels()->Items(0)->Text()), "(012,005)");
}

}  // namespace
