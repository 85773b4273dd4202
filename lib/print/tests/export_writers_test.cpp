// The file writers: plain text and printer files of page ranges (page
// breaks, copies, paper saving, replacing, stopping, failing) and pages as
// enhanced metafiles read back by emf2svg-conv.
#include <cstdlib>

#include "lib/errors/print_errors.h"
#include "lib/print/tests/escp_reader.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/codepage_tables.h"

namespace fs = std::filesystem;

namespace {

// The lines a page of BuildText holds as exported text.
std::string PageText(int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i) s += "rec " + std::to_string(i) + "\r\n";
  return s;
}

int FilesIn(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST_F(PrinterTest, TextFileOfPageRanges) {
  BuildText(10, 2, 1);  // five pages, each with one subpage
  ASSERT_EQ(printer_->TextDoc()->GetPageCount(), 5);
  const std::string path = Path("pages.txt");
  {
    std::ofstream old(path, std::ios::binary);
    old << std::string(5000, 'o');
  }
  printer_->ExportPageBreak = "\f";
  std::vector<int> progress;
  printer_->OnProgress.Code = [&](TMPrinter*, bool& abort, int page, int copy, bool file) {
    EXPECT_FALSE(abort);
    EXPECT_EQ(copy, -1);
    EXPECT_TRUE(file);
    progress.push_back(page);
  };
  printer_->ExportTextToFile(path, 2, 4);
  const std::string sep = "\f\r\n";
  EXPECT_EQ(ReadAll(path), PageText(4, 2) + sep + PageText(4, 2) + sep + PageText(6, 2) + sep + PageText(6, 2) + sep +
                               PageText(8, 2) + sep + PageText(8, 2));
  EXPECT_EQ(progress, (std::vector<int>{2, 3, 4}));
  EXPECT_FALSE(printer_->File()->Active());

  printer_->ExportPageBreak = "";
  printer_->ExportTextToFile(path, 0, 0);
  EXPECT_EQ(ReadAll(path), PageText(0, 2) + PageText(0, 2));

  // Ranges out of the document write nothing.
  printer_->ExportTextToFile(Path("none.txt"), 5, 9);
  printer_->PrintTextToFile(Path("none.prn"), 3, 1);
  EXPECT_FALSE(fs::exists(Path("none.txt")));
  EXPECT_FALSE(fs::exists(Path("none.prn")));
  EXPECT_EQ(FilesIn(dir_), 1);
}

TEST_F(PrinterTest, PrinterFileWithCopies) {
  BuildText(4, 2);
  printer_->CharSet = pchsAnsi;
  printer_->SetCopies(2);
  std::vector<std::pair<int, int>> progress;
  printer_->OnProgress.Code = [&](TMPrinter* p, bool&, int page, int copy, bool) {
    progress.emplace_back(page, copy);
    EXPECT_EQ(p->TextDoc()->CurrentCopy, copy);
  };
  const std::string path = Path("job.prn");
  printer_->PrintTextToFile(path, 0, 1);
  EXPECT_EQ(printer_->TextDoc()->CurrentCopy, -1);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  const std::string bytes = ReadAll(path);
  const escp::Result r = escp::Read(bytes, qx::rtl::tables::kCp1250ToUnicode);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.lineSpacingSixth);
  EXPECT_EQ(r.formFeeds, 4);  // between the four pages and at the end
  ASSERT_EQ(r.sheets.size(), 4u);
  for (size_t s = 0; s < 4; ++s) {
    ASSERT_EQ(r.sheets[s].lines.size(), 2u);
    const int first = s % 2 == 0 ? 0 : 2;
    EXPECT_EQ(r.sheets[s].lines[0].Text(), std::u32string(U"rec ") + static_cast<char32_t>(U'0' + first));
    EXPECT_EQ(r.sheets[s].lines[1].Text(), std::u32string(U"rec ") + static_cast<char32_t>(U'1' + first));
  }
  EXPECT_EQ(bytes.substr(0, 2), "\x1B\x32");
  EXPECT_EQ(bytes.back(), '\x0C');
}

TEST_F(PrinterTest, PaperSavingOnTheLastPage) {
  BuildText(5, 2, 0, true);  // pages of two records and a footer line
  ASSERT_EQ(printer_->TextDoc()->GetPageCount(), 3);
  printer_->SavePaper = mspLastPage;
  printer_->ExportPageBreak = "--";
  const std::string path = Path("save.txt");
  printer_->ExportTextToFile(path, 0, 2);
  EXPECT_EQ(ReadAll(path), PageText(0, 2) + "foot\r\n--\r\n" + PageText(2, 2) + "foot\r\n--\r\n" + PageText(4, 1) +
                               "foot\r\n");
  printer_->SavePaper = mspNo;
  printer_->ExportTextToFile(path, 2, 2);
  EXPECT_EQ(ReadAll(path), PageText(4, 1) + "\r\nfoot\r\n");
  printer_->SavePaper = mspLastPage;
  printer_->ExportTextToFile(path, 0, 1);  // ends before the last page: nothing saved
  EXPECT_EQ(ReadAll(path), PageText(0, 2) + "foot\r\n--\r\n" + PageText(2, 2) + "foot\r\n");
}

TEST_F(PrinterTest, StoppedAndFailedRuns) {
  BuildText(10, 2);
  const std::string path = Path("run.prn");
  printer_->CharSet = pchsAnsi;
  printer_->FormFeed = mffLastPage;
  printer_->OnProgress.Code = [](TMPrinter*, bool& abort, int page, int, bool) { abort = page == 3; };
  printer_->PrintTextToFile(path, 2, 4);
  // Page 2, then the end of the document.
  const escp::Result r = escp::Read(ReadAll(path), qx::rtl::tables::kCp1250ToUnicode);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.sheets.size(), 1u);
  EXPECT_EQ(r.formFeeds, 1);
  EXPECT_EQ(r.sheets[0].lines.size(), 2u);
  printer_->ExportTextToFile(path, 2, 4);
  EXPECT_EQ(ReadAll(path), PageText(4, 2));

  // A failure part way keeps the old file and leaves nothing beside it.
  printer_->OnProgress.Code = [](TMPrinter*, bool&, int page, int, bool) {
    if (page == 3) throw Exception(u"host failed");
  };
  EXPECT_THROW(printer_->ExportTextToFile(path, 2, 4), Exception);
  EXPECT_THROW(printer_->PrintTextToFile(path, 2, 4), Exception);
  EXPECT_EQ(ReadAll(path), PageText(4, 2));
  EXPECT_EQ(printer_->TextDoc()->CurrentCopy, -1);
  EXPECT_FALSE(printer_->File()->Active());
  EXPECT_EQ(FilesIn(dir_), 1);
  // A folder that does not exist: the file component's error.
  printer_->OnProgress.Clear();
  EXPECT_ANY_THROW(printer_->ExportTextToFile(Path("no/such.txt"), 0, 0));
}

// The SVG emf2svg-conv makes of a metafile; empty when it fails.
std::string ToSvg(const std::string& emf) {
  const std::string svg = emf + ".svg";
  const std::string cmd = "timeout 60 emf2svg-conv -i '" + emf + "' -o '" + svg + "' 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return ReadAll(svg);
}

std::int32_t I32At(const std::string& b, size_t off) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + static_cast<size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

TEST_F(PrinterTest, PagesAsMetafiles) {
  // A graphic page: a field with a background, a text and a picture.
  TMPrintBand band(nullptr);
  band.Columns()->Add()->SetWidth(400);
  band.Columns()->Add()->SetWidth(300);
  band.Rows()->Add()->SetHeight(150);
  TMPrintField* text = band.Fields()->Add();
  text->SetColBegin(band.Columns()->GetColumns(0));
  text->SetColEnd(band.Columns()->GetColumns(0));
  text->SetRowBegin(band.Rows()->GetRows(0));
  text->SetRowEnd(band.Rows()->GetRows(0));
  text->SetStyle(band.Styles()->Add());
  text->SetBackground(true);
  text->SetBackgroundColor(clRed);
  text->Lines()->Add("Invoice");
  TMPrintField* picture = band.Fields()->Add();
  picture->SetColBegin(band.Columns()->GetColumns(1));
  picture->SetColEnd(band.Columns()->GetColumns(1));
  picture->SetRowBegin(band.Rows()->GetRows(0));
  picture->SetRowEnd(band.Rows()->GetRows(0));
  TPicture pic;
  pic.Bitmap()->SetSize(20, 10);
  pic.Bitmap()->Canvas()->Brush()->SetColor(clBlue);
  pic.Bitmap()->Canvas()->FillRect(TRect(0, 0, 20, 10));
  picture->SetPicture(&pic);
  printer_->OnBuildDoc.Code = [&](TMPrinter*, TMPrintDocument* doc) {
    doc->AddRecordsInOneColumn(1, &band, maLeftTop, nullptr, maCenter, nullptr, maCenter, 0, "", nullptr, nullptr,
                               false, 0);
  };
  printer_->RebuildGraphicDoc();
  ASSERT_EQ(printer_->GraphicDoc()->GetPageCount(), 1);
  printer_->JobTitle = "  Invoice ";
  const std::string g = Path("graphic.emf");
  printer_->ExportGraphicToEMF(g, 0, -1);
  const std::string emf = ReadAll(g);
  ASSERT_GT(emf.size(), 108u);
  EXPECT_EQ(I32At(emf, 32), printer_->GraphicDoc()->PageWidth() * 10);
  EXPECT_EQ(I32At(emf, 36), printer_->GraphicDoc()->PageHeight() * 10);
  std::string svg = ToSvg(g);
  EXPECT_NE(svg.find("Invoice"), std::string::npos) << svg;
  EXPECT_NE(svg.find("#FF0000"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<image"), std::string::npos) << svg;

  // Out of range: no file, no error.
  for (auto [page, sub] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{0, -2}, std::pair{0, 0}}) {
    printer_->ExportGraphicToEMF(Path("none.emf"), page, sub);
    printer_->ExportTextToEMF(Path("none.emf"), page, sub);
  }
  EXPECT_FALSE(fs::exists(Path("none.emf")));
  // A file that cannot be made.
  try {
    printer_->ExportGraphicToEMF(Path("no/such.emf"), 0, -1);
    ADD_FAILURE() << "no error";
  } catch (const EMPrintError& e) {
    EXPECT_EQ(e.Code(), 981);
    EXPECT_EQ(e.TextParam(), Path("no/such.emf"));
  }

  // A text page drawn, its description in both languages.
  BuildText(20, 2, 1);
  ASSERT_EQ(printer_->TextDoc()->GetPageCount(), 10);
  const std::string t = Path("text.emf");
  printer_->ExportTextToEMF(t, 2, 0);
  svg = ToSvg(t);
  EXPECT_NE(svg.find("rec 4"), std::string::npos) << svg;
  EXPECT_NE(svg.find("rec 5"), std::string::npos) << svg;
  const int saved = EMException::Language;
  EMException::Language = 1;
  EXPECT_EQ(printer_->PageDescription(printer_->TextDoc(), 2, -1), "Invoice page 3A / 10");
  EXPECT_EQ(printer_->PageDescription(printer_->TextDoc(), 2, 0), "Invoice page 3B / 10");
  printer_->PreviewTitle = "Faktura";
  EMException::Language = 0;
  EXPECT_EQ(printer_->PageDescription(printer_->TextDoc(), 9, -1), "Faktura strona 10A / 10");
  EMException::Language = saved;
}

}  // namespace
