// The band editor's text and graphic previews: sizes, hits, highlights.
#include "lib/print/band_preview.h"

#include <gtest/gtest.h>

#include "lib/print/m_prn_band.h"
#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/test_support.h"

namespace {

struct FakeEditor : TMPrintBandPreviewHost {
  TMPrintBand* band = nullptr;
  TPersistent* sel = nullptr;
  int kind = 3;
  int describes = 0;
  TMPrintBand* PreviewBand() const override { return band; }
  TPersistent* PreviewSelection() const override { return sel; }
  int PreviewItemKind() const override { return kind; }
  void SetCurrSelection(TPersistent* item) override { sel = item; }
  void DescribePosition() override { ++describes; }
};

class BandPreviewTest : public FmDialogTest {
 protected:
  void SetUp() override {
    FmDialogTest::SetUp();
    SetScreenPixelsPerInch(96);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 900, 500);
    box = new TScrollBox(form.get());
    box->SetParent(form.get());
    box->SetAlign(alClient);
    ed.band = &band;
  }
  // An 80 x 20 text grid: 8 columns of 10 characters, 4 rows of 5 lines.
  void TextGrid() {
    AddGrid(band, 8, 4);
    for (int i = 0; i < 8; ++i) band.Columns()->GetColumns(i)->SetTextWidth(10);
    for (int i = 0; i < 4; ++i) band.Rows()->GetRows(i)->SetTextHeight(5);
  }
  TMPrintBand band{nullptr};
  FakeEditor ed;
  std::unique_ptr<TForm> form;
  TScrollBox* box = nullptr;
};

TEST_F(BandPreviewTest, TextPreviewSizesHitsAndDescribes) {
  TextGrid();
  TMPrintBandTextPreview p(nullptr, &ed, box);
  ASSERT_EQ(band.GetTextTotalWidth(), 80);
  ASSERT_EQ(band.GetTextTotalHeight(), 20);
  p.AdjustToBand(false);
  EXPECT_EQ(p.Width(), 80 * p.CharWidth() * 9 / 8);
  EXPECT_EQ(p.Height(), 20 * p.CharHeight() * 9 / 8);
  p.SetBounds(0, 0, 630, 315);
  int x = 100, y = 40;
  p.DescribePosition(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 2);
  x = 630, y = 0;
  p.DescribePosition(x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);

  ed.kind = 1;  // columns: pixel 100 is cell 12, the second column
  p.MouseDown(mbLeft, TShiftState(), 100, 40);
  EXPECT_EQ(ed.sel, band.Columns()->GetColumns(1));
  ed.kind = 0;
  p.MouseDown(mbLeft, TShiftState(), 100, 40);
  EXPECT_EQ(ed.sel, band.Rows()->GetRows(0));
  // Right clicks and Ctrl clicks do nothing; the styles kind beeps.
  const int beeps = qx::gui::testing::BeepCount();
  p.MouseDown(mbRight, TShiftState(), 100, 300);
  p.MouseDown(mbLeft, TShiftState() << ssCtrl, 100, 300);
  EXPECT_EQ(ed.sel, band.Rows()->GetRows(0));
  EXPECT_EQ(qx::gui::testing::BeepCount(), beeps);
  ed.kind = 2;
  p.MouseDown(mbLeft, TShiftState(), 100, 40);
  EXPECT_EQ(qx::gui::testing::BeepCount(), beeps + 1);
  p.MouseMove(TShiftState(), 1, 1);
  EXPECT_EQ(ed.describes, 1);

  TMessage m;
  m.Msg = WM_GETDLGCODE;
  p.Dispatch(m);
  EXPECT_EQ(m.Result, DLGC_WANTARROWS);
}

TEST_F(BandPreviewTest, FieldSearchCyclesAndAcceptsReversedSpans) {
  TextGrid();
  TMPrintField* reversed = AddSpanField(band, 3, 1, 0, 0);
  TMPrintField* other = AddSpanField(band, 2, 2, 0, 1);
  TMPrintField* unset = band.Fields()->Add();
  unset->SetColBegin(band.Columns()->GetColumns(2));
  TMPrintBandTextPreview p(nullptr, &ed, box);
  p.SetBounds(0, 0, 80, 20);  // one pixel per cell
  TRect r;
  TColor c;
  ASSERT_TRUE(p.SelectionToRect(r, reversed, c));
  EXPECT_EQ(r, TRect(10, 0, 40, 5));
  EXPECT_EQ(c, kPreviewFieldColor);
  EXPECT_FALSE(p.SelectionToRect(r, unset, c));
  EXPECT_EQ(c, kPreviewNoneColor);
  EXPECT_EQ(r, TRect(0, 0, 80, 20));
  ed.kind = 3;
  p.MouseDown(mbLeft, TShiftState(), 25, 2);
  EXPECT_EQ(ed.sel, reversed);
  p.MouseDown(mbLeft, TShiftState(), 25, 2);
  EXPECT_EQ(ed.sel, other);
  p.MouseDown(mbLeft, TShiftState(), 25, 2);
  EXPECT_EQ(ed.sel, reversed);
  // A cell covered by no field beeps and keeps the selection.
  const int beeps = qx::gui::testing::BeepCount();
  p.MouseDown(mbLeft, TShiftState(), 75, 18);
  EXPECT_EQ(ed.sel, reversed);
  EXPECT_EQ(qx::gui::testing::BeepCount(), beeps + 1);
}

TEST_F(BandPreviewTest, GraphPreviewUnitsAndZoom) {
  AddGrid(band, 1, 1);
  band.Columns()->GetColumns(0)->SetWidth(2100);
  band.Rows()->GetRows(0)->SetHeight(500);
  TMPrintBandGraphPreview p(nullptr, &ed, box);
  ASSERT_EQ(p.PixelsPerInchX(), 96);
  EXPECT_EQ(p.Zoom(), 100);
  p.AdjustToBand(true);
  EXPECT_EQ(p.Width(), 793);
  p.SetZoom(50);
  p.AdjustToBand(true);
  EXPECT_EQ(p.Width(), 396);
  p.SetZoom(800);
  EXPECT_EQ(p.UnitsToScreen(3000000, false), 3000000LL * 96 * 8 / 254);  // no 32-bit overflow
  p.SetZoom(100);
  p.AdjustToBand(false);
  int x = 396, y = 10;
  p.DescribePosition(x, y);
  EXPECT_EQ(x, 396 * 25400 / 9600);
  EXPECT_EQ(y, 10 * 25400 / 9600);
  x = p.Width();
  p.DescribePosition(x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
}

TEST_F(BandPreviewTest, HighlightColoursAndOutlineInPixels) {
  AddGrid(band, 3, 3);
  for (int i = 0; i < 3; ++i) {
    band.Columns()->GetColumns(i)->SetWidth(254);  // 96 pixels
    band.Rows()->GetRows(i)->SetHeight(127);       // 48 pixels
  }
  TMPrintField* f = AddSpanField(band, 1, 1, 1, 1);
  TMPrintBandGraphPreview p(nullptr, &ed, box);
  p.AdjustToBand(false);
  ASSERT_EQ(p.Width(), 288);
  ASSERT_EQ(p.Height(), 144);
  struct Case {
    TPersistent* item;
    TColor colour;
    int x, y;  // a pixel inside, off the outline
    const char* png;
  } cases[] = {{band.Columns()->GetColumns(0), kPreviewColumnColor, 40, 120, "band_preview_column.png"},
               {band.Rows()->GetRows(2), kPreviewRowColor, 250, 120, "band_preview_row.png"},
               {f, kPreviewFieldColor, 140, 70, "band_preview_field.png"}};
  for (const Case& k : cases) {
    p.SelectionAboutToChange(k.item);  // repaints the old and the new area only
    ed.sel = k.item;
    form->Show();
    const auto shot = qx::gui::testing::Grab(&p);
    EXPECT_EQ(shot.Pixel(k.x, k.y), k.colour) << k.png;
    TRect r;
    TColor c;
    ASSERT_TRUE(p.SelectionToRect(r, k.item, c));
    const int l = p.UnitsToScreen(r.Left, false), t = p.UnitsToScreen(r.Top, true);
    EXPECT_EQ(shot.Pixel(l, t), kPreviewOutlineColor) << k.png;
    EXPECT_EQ(shot.Pixel(p.UnitsToScreen(r.Right, false) - 1, p.UnitsToScreen(r.Bottom, true) - 1),
              kPreviewOutlineColor)
        << k.png;
    qx::gui::testing::SaveControlToPng(&p, PngPath(k.png));
  }
  p.SelectionAboutToChange(nullptr);
  ed.sel = nullptr;
  const auto blank = qx::gui::testing::Grab(&p);
  EXPECT_EQ(blank.Pixel(140, 70), TColor(0xFFFFFF));
}

TEST_F(BandPreviewTest, TextPreviewPaintsHighlightOutlineAndShiftsWhileFocusing) {
  TextGrid();
  TMPrintBandTextPreview p(nullptr, &ed, box);
  p.SetBounds(5, 7, 160, 40);  // two pixels per cell
  form->Show();
  p.SelectionAboutToChange(band.Columns()->GetColumns(1));
  ed.sel = band.Columns()->GetColumns(1);
  const auto shot = qx::gui::testing::Grab(&p);
  EXPECT_EQ(shot.Pixel(30, 20), kPreviewColumnColor);
  EXPECT_EQ(shot.Pixel(20, 0), kPreviewOutlineColor);
  EXPECT_EQ(shot.Pixel(39, 39), kPreviewOutlineColor);
  EXPECT_EQ(shot.Pixel(50, 20), TColor(0xFFFFFF));
  qx::gui::testing::SaveControlToPng(&p, PngPath("band_preview_text_column.png"));

  EXPECT_EQ(p.ClientRect(), TRect(0, 0, 160, 40));
  p.SetControlState(p.ControlState() << csFocusing);
  EXPECT_EQ(p.ClientRect(), TRect(-5, -7, 155, 33));
}

}  // namespace
