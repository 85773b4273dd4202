// The preview control offscreen: sheets, shadows and content in pixels,
// subpages to the right, zoom by keys and by SetZoom, frozen painting
// while printing, visible page ranges and paging on a huge page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/print/m_prn_band.h"
#include "lib/print/print_document.h"
#include "lib/print/print_preview.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"

using qx::gui::testing::Grab;
using qx::gui::testing::SimulateKey;

namespace {

class PreviewTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(0, 0, 1000, 900);
    preview_ = new TMPrintPreview(form_.get());
    preview_->SetParent(form_.get());
    preview_->SetColor(RGB(128, 128, 128));
    preview_->SetBounds(0, 0, 900, 800);
    preview_->HandleNeeded();
  }
  void TearDown() override {
    preview_->SetPrintDoc(nullptr);
    form_.reset();
    graphic_.reset();
    gband_.reset();
    PrinterTest::TearDown();
  }
  // A graphic document of `records` framed, coloured records, four to a
  // page of w x h tenths of a millimetre, each page with `subpages`.
  TMPrintDocument* Graphic(int records, int w = 2000, int h = 2870, int subpages = 0) {
    gband_ = std::make_unique<TMPrintBand>(nullptr);
    gband_->Columns()->Add()->SetWidth(1200);
    gband_->Rows()->Add()->SetHeight(std::max(1, h / 5));
    TMPrintField* f = gband_->Fields()->Add();
    f->SetColBegin(gband_->Columns()->GetColumns(0));
    f->SetColEnd(gband_->Columns()->GetColumns(0));
    f->SetRowBegin(gband_->Rows()->GetRows(0));
    f->SetRowEnd(gband_->Rows()->GetRows(0));
    f->SetStyle(gband_->Styles()->Add());
    f->SetBackground(true);
    f->SetBackgroundColor(RGB(255, 200, 0));
    gband_->OnPlacement.Code = [f](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
      f->Lines()->Clear();
      f->Lines()->Add("Record " + std::to_string(d.RecordIndex));
    };
    graphic_ = std::make_unique<TMPrintDocument>(false);
    graphic_->SetPageWidth(w);
    graphic_->SetPageHeight(h);
    graphic_->AddMultipageRecords(subpages, records, gband_.get(), maLeftTop, graphic_->SimpleNewPageHandler(), 0, "",
                                  nullptr, nullptr, false, 0);
    return graphic_.get();
  }

  std::unique_ptr<TForm> form_;
  TMPrintPreview* preview_ = nullptr;
  std::unique_ptr<TMPrintBand> gband_;
  std::unique_ptr<TMPrintDocument> graphic_;
};

TEST_F(PreviewTest, BlankSheetShadowsAndFrozenPainting) {
  // No document: one white sheet of 200 x 287 mm with its shadow.
  const int g = preview_->GapUnit();
  EXPECT_EQ(g, 10);
  EXPECT_EQ(preview_->PageCount(), 1);
  TBitmap screen(1, 1);
  EXPECT_EQ(preview_->PageWidthPixels(), GetDeviceCaps(screen.Canvas(), LOGPIXELSX) * 2000 / 254);
  EXPECT_EQ(preview_->PageHeightPixels(), GetDeviceCaps(screen.Canvas(), LOGPIXELSY) * 2870 / 254);
  const int hp = preview_->HorizontalPitch();
  const TColor back = RGB(128, 128, 128);
  auto snap = Grab(preview_);
  EXPECT_EQ(snap.Pixel(g - 1, g - 1), back);
  EXPECT_EQ(snap.Pixel(g, g), clWhite);                       // paper
  EXPECT_EQ(snap.Pixel(hp - 2 * g - 1, 3 * g), clWhite);      // paper's last column
  EXPECT_EQ(snap.Pixel(hp - 2 * g, 3 * g), clBlack);          // right shadow
  EXPECT_EQ(snap.Pixel(hp - 2 * g, g), back);                 // above the shadow
  EXPECT_EQ(snap.Pixel(hp - g, 3 * g), back);
  EXPECT_EQ(snap.Pixel(hp + g, 3 * g), back);                 // no subpage column

  // Two nested freezes: only the background until the outer one ends.
  preview_->BeginPrinting();
  preview_->BeginPrinting();
  preview_->Invalidate();
  EXPECT_EQ(Grab(preview_).Pixel(g + 5, g + 5), back);
  preview_->EndPrinting();
  EXPECT_EQ(Grab(preview_).Pixel(g + 5, g + 5), back);
  preview_->EndPrinting();
  EXPECT_EQ(Grab(preview_).Pixel(g + 5, g + 5), clWhite);
}

TEST_F(PreviewTest, PagesSubpagesAndContent) {
  TMPrintDocument* doc = Graphic(10, 2000, 2870, 2);
  ASSERT_GT(doc->GetPageCount(), 1);
  preview_->SetZoom(25);
  preview_->SetPrintDoc(doc);
  const int g = preview_->GapUnit();
  const int hp = preview_->HorizontalPitch();
  const int vp = preview_->VerticalPitch();
  EXPECT_EQ(preview_->GetTotalWidth(), 3 * hp);
  EXPECT_EQ(preview_->GetTotalHeight(), doc->GetPageCount() * vp);
  auto snap = Grab(preview_);
  // The record's background sits at the content's corner of the page and
  // of its subpages (2 gap units in).
  const int inY = 2 * g + preview_->PageHeightPixels() / 10;
  for (int col = 0; col < 3; ++col) {
    EXPECT_EQ(snap.Pixel(col * hp + 2 * g + 1, inY), RGB(255, 200, 0)) << col;
    EXPECT_EQ(snap.Pixel(col * hp + 2 * g - 1, inY), clWhite) << col;
    EXPECT_EQ(snap.Pixel(col * hp + hp - 2 * g, inY), clBlack) << col;  // each sheet's shadow
  }
  // Second row, first sheet.
  EXPECT_EQ(snap.Pixel(2 * g + 1, vp + inY), RGB(255, 200, 0));
}

TEST_F(PreviewTest, ZoomByKeysAndSetZoom) {
  TMPrintDocument* doc = Graphic(40);
  preview_->SetPrintDoc(doc);
  int changes = 0;
  preview_->OnZoomChange.Code = [&changes](TObject*) { ++changes; };
  struct Case {
    int from;
    WORD key;
    int to;
  };
  for (const Case& c : {Case{100, VK_ADD, 142}, Case{100, VK_SUBTRACT, 70}, Case{12, VK_SUBTRACT, 10}}) {
    preview_->SetZoom(c.from);
    SimulateKey(c.key, TShiftState(), preview_);
    EXPECT_EQ(preview_->Zoom(), c.to) << c.from;
  }
  // Shift with a key: nothing.
  SimulateKey(VK_ADD, TShiftState() << ssShift, preview_);
  EXPECT_EQ(preview_->Zoom(), 10);
  changes = 0;
  preview_->SetZoom(10);
  EXPECT_EQ(changes, 0);

  // Halfway down page 4 stays halfway down page 4.
  preview_->SetZoom(100);
  const int vp = preview_->VerticalPitch();
  preview_->VertScrollBar()->SetPosition(4 * vp + vp / 2);
  preview_->SetZoom(200);
  const int vp2 = preview_->VerticalPitch();
  EXPECT_NEAR(preview_->VertScrollBar()->Position(), 4 * vp2 + vp2 / 2, 2);

  // The pages a view shows: a view that ends less than 2 gap units into the
  // next cell does not show that sheet.
  const int g = preview_->GapUnit();
  const int h = preview_->Height();
  int first, last;
  preview_->VerticalPositionToPageRange(first, last, 2 * vp2 - h + g);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  preview_->VerticalPositionToPageRange(first, last, 2 * vp2 - h + 3 * g);
  EXPECT_EQ(last, 2);

  // Page fits: the page pitch fills the width.
  SimulateKey(VK_MULTIPLY, TShiftState(), preview_);
  EXPECT_NEAR(preview_->HorizontalPitch(), preview_->Width(), 12);
  // A tiny page without gaps divides by at least 1.
  TMPrintDocument tiny(false);
  tiny.SetPageWidth(1);
  tiny.SetPageHeight(1);
  preview_->SetDistance(0);
  preview_->SetPrintDoc(&tiny);
  EXPECT_GT(preview_->CalculateZoomForPage(100, true), 0);
  preview_->SetPrintDoc(nullptr);
}

TEST_F(PreviewTest, PageDownOnAMetrePageAtTenTimes) {
  TMPrintDocument* doc = Graphic(12, 2000, 10000);
  ASSERT_GE(doc->GetPageCount(), 3);
  preview_->SetPrintDoc(doc);
  preview_->VertScrollBar()->SetLineDiv(0);
  preview_->SetZoom(1000);
  preview_->VertScrollBar()->SetPosition(0);
  SimulateKey(VK_NEXT, TShiftState(), preview_);
  const int step = preview_->PageHeightPixels() + 5 * preview_->GapUnit();
  EXPECT_GT(step, 32767);  // beyond a 16-bit step
  EXPECT_EQ(preview_->VertScrollBar()->Position(), step);
  SimulateKey(VK_PRIOR, TShiftState(), preview_);
  EXPECT_EQ(preview_->VertScrollBar()->Position(), 0);
}

TEST_F(PreviewTest, PicturesOfATextAndAGraphicReport) {
  const std::string folder = std::string(QX_BINARY_DIR) + "/lib/print/";
  BuildText(30, 12, 1, true);
  preview_->SetPrintDoc(printer_->TextDoc());
  preview_->SetZoom(60);
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(preview_, AnsiString(folder + "preview_text.png")));
  // Text reached the sheet: some pixel of the first content is dark.
  auto snap = Grab(preview_);
  const int g = preview_->GapUnit();
  int dark = 0;
  for (int y = 2 * g; y < 2 * g + preview_->PageHeightPixels() / 4; ++y)
    for (int x = 2 * g; x < 2 * g + preview_->PageWidthPixels(); ++x)
      if (snap.Pixel(x, y) != clWhite) ++dark;
  EXPECT_GT(dark, 20);
  preview_->SetPrintDoc(Graphic(9, 2000, 2870, 1));
  preview_->SetZoom(30);
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(preview_, AnsiString(folder + "preview_graphic.png")));
}

}  // namespace
