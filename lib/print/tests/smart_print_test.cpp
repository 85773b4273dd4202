// Printing: the route SmartPrint takes, text pages to a port (a pseudo-
// terminal read back by an ESC/P reader), the indirect route through a
// printer file, and the driver routes on the PDF file printer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/errors/em_exception.h"
#include "lib/errors/print_errors.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/tests/escp_reader.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/comm/comm.h"
#include "platform/comm/pty_pair.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/codepage_tables.h"
#include "platform/rtl/exceptions.h"

namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

class SmartPrintTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    ASSERT_TRUE(pty_.Ok());
    pty_.MapAs("COM4");
    Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF"});
    printer_->PortName = "COM4";
    printer_->CharSet = pchsAnsi;
    printer_->PrintOutput = mpoPort;
    fs::create_directories(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    TMPrinter::PortWriteTimeoutPerByte = 50;
    TMPrinter::PortWriteTimeoutConstant = 5000;
    PrinterTest::TearDown();
  }
  // The first line of every sheet the port received.
  std::vector<std::string> Sheets(const std::string& bytes) {
    const escp::Result r = escp::Read(bytes, qx::rtl::tables::kCp1250ToUnicode);
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> firsts;
    for (const escp::Sheet& s : r.sheets) {
      std::string t;
      for (char32_t c : s.lines.empty() ? std::u32string() : s.lines[0].Text()) t += static_cast<char>(c);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      firsts.push_back(t);
    }
    return firsts;
  }
  void Range(int from, int to) {
    printer_->OnPageRange.Code = [from, to](TMPrinter*, bool& ok, int& f, int& t, int, bool, int&) {
      ok = true;
      f = from;
      t = to;
    };
  }
  std::string Received() { return pty_.ReadUntilQuiet(400, 10000); }

  TPtyPair pty_;
};

TEST_F(SmartPrintTest, CopiesPagesAndSubpagesInOrder) {
  BuildText(9, 3);  // pages of rec 0.., rec 3.., rec 6..
  printer_->PrintOptions = mpoBoth;  // a port prints the text document anyway
  printer_->SetCopies(2);
  Range(0, 1);
  std::vector<int> copiesSeen;
  printer_->OnProgress.Code = [&](TMPrinter*, bool&, int, int copy, bool file) {
    EXPECT_FALSE(file);
    EXPECT_EQ(printer_->TextDoc()->CurrentCopy, copy);
    copiesSeen.push_back(copy);
  };
  printer_->SmartPrint(nullptr);
  EXPECT_EQ(Sheets(Received()), (std::vector<std::string>{"rec 0", "rec 3", "rec 0", "rec 3"}));
  EXPECT_EQ(copiesSeen, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(printer_->TextDoc()->CurrentCopy, -1);
  EXPECT_EQ(printer_->PortHandle(), nullptr);

  // Every subpage follows its page after a page break of its own.
  BuildText(4, 2, 1);
  printer_->SetCopies(1);
  printer_->PrintTextToPort(0, -1);
  const escp::Result r = escp::Read(Received(), qx::rtl::tables::kCp1250ToUnicode);
  EXPECT_EQ(r.sheets.size(), 4u);
}

TEST_F(SmartPrintTest, PaperSavingRangesAndAbort) {
  // Only the document's last page loses the lines above its footer.
  BuildText(5, 2, 0, true);
  printer_->SavePaper = mspLastPage;
  printer_->PrintTextToPort(0, 2);
  escp::Result r = escp::Read(Received(), qx::rtl::tables::kCp1250ToUnicode);
  ASSERT_EQ(r.sheets.size(), 3u);
  EXPECT_EQ(r.sheets[0].lines.size(), r.sheets[1].lines.size());
  EXPECT_LT(r.sheets[2].lines.size(), r.sheets[1].lines.size());
  printer_->SavePaper = mspNo;

  BuildText(10, 1);
  struct Case {
    int from, to;
    size_t sheets;
  };
  for (const Case& c : {Case{5, 2, 0}, Case{-3, 100, 10}}) {
    printer_->PrintTextToPort(c.from, c.to);
    EXPECT_EQ(Sheets(pty_.ReadUntilQuiet(300, 5000)).size(), c.sheets) << c.from << ".." << c.to;
  }

  // Abort at page 3 of copy 1: the second copy ends after page 2, no third.
  printer_->SetCopies(3);
  printer_->OnProgress.Code = [](TMPrinter*, bool& abort, int page, int copy, bool) {
    abort = page == 3 && copy == 1;
  };
  printer_->PrintTextToPort(0, 4);
  const std::string bytes = Received();
  EXPECT_EQ(Sheets(bytes), (std::vector<std::string>{"rec 0", "rec 1", "rec 2", "rec 3", "rec 4", "rec 0", "rec 1",
                                                     "rec 2"}));
  EXPECT_EQ(printer_->TextDoc()->CurrentCopy, -1);
}

TEST_F(SmartPrintTest, PortFailures) {
  BuildText(8000, 100);
  // A printer that stops taking bytes: the write times out.
  TMPrinter::PortWriteTimeoutPerByte = 0;
  TMPrinter::PortWriteTimeoutConstant = 300;
  const auto start = std::chrono::steady_clock::now();
  try {
    printer_->PrintTextToPort(0, -1);
    ADD_FAILURE() << "no error";
  } catch (const EMPrintError& e) {
    EXPECT_EQ(e.Code(), 953);
    const auto* inner = dynamic_cast<const EMPrintError*>(e.InnerException());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Code(), 954);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(printer_->PortHandle(), nullptr);
  EXPECT_EQ(printer_->TextDoc()->CurrentCopy, -1);
  // The port was closed: it opens again.
  HANDLE again = OpenPort("COM4");
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);

  // A name that is no port.
  printer_->PortName = "PRN.TXT";
  try {
    printer_->PrintTextToPort(0, 0);
    ADD_FAILURE() << "no error";
  } catch (const EMException& e) {
    EXPECT_EQ(e.VexCode().substr(0, 2), "L/");
    EXPECT_NE(e.VexDescription().find("CreateFile"), std::string::npos);
  }
  // Port output while only graphics are offered.
  printer_->PrintOptions = mpoGraphic;
  try {
    printer_->SmartPrint(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EMPrintError& e) {
    EXPECT_EQ(e.Code(), 971);
  }
}

TEST_F(SmartPrintTest, IndirectRouteThroughAPrinterFile) {
  qx::gui::testing::VirtualClock clock;  // the waits around the copy cost nothing
  BuildText(6, 2);
  printer_->PrintTextToPort(0, -1);
  const std::string direct = Received();
  ASSERT_FALSE(direct.empty());

  printer_->IndirectTextPrint = true;
  // A link and a file under the name: neither is followed nor overwritten.
  const fs::path tmp = dir_ / "tmp";
  const fs::path victim = dir_ / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  fs::create_symlink(victim, tmp / "vx5print.prn");
  { std::ofstream(tmp / "vx5print1.prn") << "mine"; }
  printer_->SmartPrint(nullptr);
  EXPECT_EQ(Received(), direct);
  EXPECT_EQ(ReadAll(victim.string()), "keep");
  EXPECT_EQ(ReadAll((tmp / "vx5print1.prn").string()), "mine");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"vx5print.prn", "vx5print1.prn"}));

  // A port that cannot take the file: reported, and the file is gone.
  fs::remove(tmp / "vx5print.prn");
  fs::remove(tmp / "vx5print1.prn");
  printer_->PortName = "COM99";
  try {
    printer_->SmartPrint(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EMPrintError& e) {
    EXPECT_EQ(e.Code(), 982);
    EXPECT_NE(e.InnerException(), nullptr);
  }
  EXPECT_TRUE(fs::is_empty(tmp));

  // A cancelled page range ends silently.
  printer_->OnPageRange.Code = [](TMPrinter*, bool& ok, int&, int&, int, bool, int&) { ok = false; };
  EXPECT_THROW(printer_->SmartPrint(nullptr), EAbort);
}

TEST_F(SmartPrintTest, DriverRoutesOnTheFilePrinter) {
  const fs::path out = dir_ / "pdf";
  ::setenv("QX_PRINT_DIR", out.c_str(), 1);
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF 600"});
  printer_->PrintOutput = mpoDriver;
  printer_->JobTitle = Utf8ToAnsi(" Zażółć ");
  printer_->SetCopies(2);
  EXPECT_EQ(printer_->DriverJobTitle(0), "Zazolc_1_of_2");
  EXPECT_EQ(printer_->DriverJobTitle(1), "Zazolc_2_of_2");
  BuildText(6, 3);
  printer_->PrintOptions = mpoBoth;
  printer_->DriverPrefersText = true;
  printer_->SmartPrint(nullptr);
  std::vector<std::string> titles;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string info = Shell("pdfinfo '" + e.path().string() + "'");
    const size_t t = info.find("Title:");
    ASSERT_NE(t, std::string::npos);
    std::string title = info.substr(t + 6, info.find('\n', t) - t - 6);
    title.erase(0, title.find_first_not_of(' '));
    titles.push_back(title);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_EQ(::system(("qpdf --check '" + e.path().string() + "' >/dev/null 2>&1").c_str()), 0);
  }
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Zazolc_1_of_2", "Zazolc_2_of_2"}));
  fs::remove_all(out);

  // A title that names a file in an existing folder: the graphic job goes
  // there; one whose folder does not exist goes to the printer.
  printer_->SetCopies(1);
  printer_->PrintOptions = mpoGraphic;
  printer_->OnBuildDoc.Code = [this](TMPrinter*, TMPrintDocument* doc) {
    doc->AddRecordsInOneColumn(3, band_.get(), maLeftTop, nullptr, maCenter, nullptr, maCenter, 0, "", nullptr,
                               nullptr, false, 0);
  };
  band_->Columns()->GetColumns(0)->SetWidth(400);
  band_->Rows()->GetRows(0)->SetHeight(100);
  const std::string target = (dir_ / "job.pdf").string();
  printer_->JobTitle = target;
  printer_->SmartPrint(nullptr);
  EXPECT_EQ(::system(("qpdf --check '" + target + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
  printer_->JobTitle = (dir_ / "missing" / "job.pdf").string();
  printer_->PrintGraphicToDriver(0, -1);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  ::unsetenv("QX_PRINT_DIR");
}

}  // namespace
