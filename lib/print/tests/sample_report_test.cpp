// A whole report (a header, 40 boxed detail records with a picture and a
// turned number, a footer, one subpage per page) painted to PNG files at
// 96 and 300 dpi and rendered into text files, in
// <build>/lib/print/sample_report, for a person to look at.
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/print/bench/sample_report.h"
#include "lib/print/tests/paint_fixture.h"

namespace fs = std::filesystem;

namespace {

fs::path OutputFolder() {
  fs::path dir = fs::path(QX_BINARY_DIR) / "lib" / "print" / "sample_report";
  fs::create_directories(dir);
  return dir;
}

std::string PageName(TMPrintPage* page) {
  std::string name = "page" + std::to_string(page->GetPageIndex() + 1);
  if (page->GetIsSubpage()) name += "_" + std::to_string(page->GetSubpageIndex() + 1);
  return name;
}

// The cells as text: characters, and frames as "-", "|" and "+".
std::string MapText(const TMPrintCharMap& map) {
  std::string out;
  for (int y = 0; y < map.Height(); ++y) {
    std::string line;
    for (int x = 0; x < map.Width(); ++x) {
      const TMPrintChar* c = map.Chars(x, y);
      int l, t, r, b;
      char ch = ' ';
      if (c->Character) ch = c->Character;
      else if (c->GetFinalFrame(l, t, r, b)) ch = (l || r) && (t || b) ? '+' : (l || r) ? '-' : '|';
      line += ch;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

TEST(SampleReport, GraphicPagesAtScreenAndPrinterResolution) {
  SampleReport report;
  TMPrintDocument doc(false);
  EXPECT_EQ(report.Build(doc, 40, 1), 40);
  ASSERT_EQ(doc.GetPageCount(), 2);
  const fs::path dir = OutputFolder();
  for (int dpi : {96, 300}) {
    for (int p = 0; p < doc.GetPageCount(); ++p) {
      for (int s = -1; s < doc.GetPages(p)->GetSubpageCount(); ++s) {
        TMPrintPage* page = s < 0 ? doc.GetPages(p) : doc.GetPages(p)->GetSubpages(s);
        SCOPED_TRACE(PageName(page) + " at " + std::to_string(dpi));
        auto bmp = WhiteBitmap(doc.PageWidth() * dpi / 254, doc.PageHeight() * dpi / 254);
        page->Paint(bmp->Canvas(), 0, 0, dpi, dpi, pctxDocPreview, nullptr);
        EXPECT_TRUE(SaveCanvasToPng(bmp->Canvas(), AnsiToWide(AnsiString(
                                                       (dir / (PageName(page) + "_" + std::to_string(dpi) + "dpi.png"))
                                                           .string()))));
        // The header's background at the top, centred; ink down to the
        // footer's line at the bottom.
        EXPECT_EQ(PixelAt(*bmp, bmp->Width() / 2, 2), TColor(0xF0E0D0));
        const TRect ink = InkBox(*bmp);
        EXPECT_EQ(ink.Top, 0);
        EXPECT_EQ(ink.Left, 50 * dpi / 254);
        EXPECT_GT(ink.Bottom, bmp->Height() - 70 * dpi / 254);
        // The picture of the first record: its brown stem, centred in its column.
        const TRect placement = page->GetBandImages(2)->Placement();
        const int stemX = (placement.Left + 3 + 250 + 800 + 200 + 250 + 150) * dpi / 254;
        const int stemY = (placement.Top + 3 + 60) * dpi / 254;
        EXPECT_EQ(PixelAt(*bmp, stemX, stemY), TColor(0x804000));
      }
    }
  }
}

TEST(SampleReport, TextPages) {
  SampleReport report;
  TMPrintDocument doc(true);
  EXPECT_EQ(report.Build(doc, 40, 1), 40);
  ASSERT_EQ(doc.GetPageCount(), 3);  // 15 records of 3 lines a page
  const fs::path dir = OutputFolder();
  for (int p = 0; p < doc.GetPageCount(); ++p) {
    for (int s = -1; s < doc.GetPages(p)->GetSubpageCount(); ++s) {
      TMPrintPage* page = s < 0 ? doc.GetPages(p) : doc.GetPages(p)->GetSubpages(s);
      TMPrintCharMap normal(doc.TextNormalWidth() + 2, doc.TextHeight() + 2);
      TMPrintCharMap condensed(doc.TextCondensedWidth() + 2, doc.TextHeight() + 2);
      page->TextPaint(&normal, &condensed, -1, -1, -1, -1, -1);
      const std::string text = MapText(normal);
      std::ofstream(dir / (PageName(page) + ".txt")) << text;
      EXPECT_NE(text.find("Stock report"), std::string::npos);
      EXPECT_NE(text.find("Page " + std::to_string(p + 1)), std::string::npos);
      EXPECT_NE(text.find(s < 0 ? "A10" : "B10"), std::string::npos);
    }
  }
}
