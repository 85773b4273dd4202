// The file printer: one PDF per document in $QX_PRINT_DIR that qpdf
// accepts, names that never replace an earlier document, nothing left
// behind by an aborted or empty document, and the resolution by name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/print/printer.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class FilePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    std::string tmpl = (std::filesystem::temp_directory_path() / "qx-print-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    setenv("QX_PRINT_DIR", (dir_ / "wydruki").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::filesystem::path> Files() {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "wydruki", ec)) v.push_back(e.path());
    return v;
  }
  std::filesystem::path dir_;
};

TEST_F(FilePrinter, ResolutionAndPageByName) {
  struct Case {
    const char* name;
    int x, y;
  } cases[] = {{"PDF", 300, 300}, {"PDF 203", 203, 203}, {"PDF 600x300", 600, 300}};
  for (const auto& c : cases) {
    auto d = Printer()->Open(c.name, TPrinterPaper{50, 100, true});
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->DpiX(), c.x);
    EXPECT_EQ(d->DpiY(), c.y);
    // Landscape: the long side across.
    EXPECT_EQ(d->PageWidth(), static_cast<int>(100 * c.x / 25.4 + 0.5));
    EXPECT_EQ(d->PageHeight(), static_cast<int>(50 * c.y / 25.4 + 0.5));
  }
  EXPECT_EQ(Printer()->Open("Nie ma takiej drukarki", TPrinterPaper{}), nullptr);
  EXPECT_EQ(Printer()->Open("PDFX", TPrinterPaper{}), nullptr);
  EXPECT_TRUE(Printer()->Exists("PDF"));
  EXPECT_EQ(Printer()->Printers().back(), "PDF");
}

TEST_F(FilePrinter, DocumentsNeverOverwriteEachOther) {
  for (int i = 0; i < 3; ++i) {
    auto d = Printer()->Open("PDF", TPrinterPaper{60, 40, false});
    ASSERT_TRUE(d->StartDoc("QXSerwer3 - etykiety"));
    for (int page = 0; page < 2; ++page) {
      HDC dc = d->StartPage();
      ASSERT_NE(dc, nullptr);
      dc->Brush()->SetColor(clBlack);
      dc->FillRect(TRect(100, 100, 200, 150));
      ASSERT_TRUE(d->EndPage());
    }
    ASSERT_TRUE(d->EndDoc());
    EXPECT_FALSE(d->OutputFile().empty());
  }
  auto files = Files();
  ASSERT_EQ(files.size(), 3u);
  for (const auto& f : files) {
    EXPECT_EQ(f.extension(), ".pdf");
    EXPECT_NE(Shell("qpdf --check '" + f.string() + "' 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    EXPECT_EQ(Shell("qpdf --show-npages '" + f.string() + "'"), "2\n");
  }
}

TEST_F(FilePrinter, AbortedAndEmptyDocumentsLeaveNoFile) {
  {
    auto d = Printer()->Open("PDF", TPrinterPaper{});
    ASSERT_TRUE(d->StartDoc("x"));
    ASSERT_NE(d->StartPage(), nullptr);
    d->Abort();
    EXPECT_FALSE(d->DocOpen());
  }
  {
    auto d = Printer()->Open("PDF", TPrinterPaper{});
    ASSERT_TRUE(d->StartDoc("x"));
    EXPECT_FALSE(d->EndDoc());
  }
  {
    // A document still open when its printer goes is dropped.
    auto d = Printer()->Open("PDF", TPrinterPaper{});
    ASSERT_TRUE(d->StartDoc("x"));
    ASSERT_NE(d->StartPage(), nullptr);
  }
  EXPECT_TRUE(Files().empty());
}

}  // namespace

namespace {

TEST(PrinterChoice, CurrentPrinterOfTheProcess) {
  TPrinter* p = Printer();
  const std::vector<AnsiString> real = p->Printers();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.back(), "PDF");
  EXPECT_GE(p->PrinterIndex(), 0);
  EXPECT_LT(p->PrinterIndex(), static_cast<int>(real.size()));

  p->SetPrintersForTest(std::vector<AnsiString>{"Laser", "PDF 600"});
  EXPECT_EQ(p->Printers().size(), 2u);
  EXPECT_EQ(p->PrinterIndex(), 0);
  EXPECT_TRUE(p->SetPrinterIndex(1));
  EXPECT_EQ(p->PrinterIndex(), 1);
  EXPECT_FALSE(p->SetPrinterIndex(2));
  EXPECT_FALSE(p->SetPrinterIndex(-1));
  EXPECT_EQ(p->PrinterIndex(), 1);
  auto doc = p->Open(p->Printers()[1], TPrinterPaper());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->DpiX(), 600);

  p->SetPrintersForTest(std::vector<AnsiString>{});
  EXPECT_TRUE(p->Printers().empty());
  EXPECT_EQ(p->PrinterIndex(), -1);
  EXPECT_FALSE(p->SetPrinterIndex(0));

  p->SetPrintersForTest(std::nullopt);
  EXPECT_EQ(p->Printers(), real);
  EXPECT_GE(p->PrinterIndex(), 0);
}

}  // namespace
