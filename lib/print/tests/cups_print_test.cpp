// The print engine's graphic route to a real CUPS queue (a private cupsd):
// the report arrives as a PDF whose every page holds its text, and a queue
// that goes away in the middle of the job raises the engine's error instead
// of passing for printed.
#include <gtest/gtest.h>

#include <thread>

#include "lib/errors/print_errors.h"
#include "lib/print/bench/sample_report.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/print/tests/cups_daemon.h"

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

class CupsReport : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    cups_ = std::make_unique<qx::testing::TCupsDaemon>();
    if (!cups_->Ok()) GTEST_SKIP() << cups_->Why();
    ASSERT_TRUE(cups_->AddQueue("raporty")) << cups_->ErrorLog();
    Printer()->SetPrintersForTest(std::vector<AnsiString>{"raporty"});
    printer_->PrintOptions = mpoGraphic;
    printer_->PrintOutput = mpoDriver;
    printer_->JobTitle = "Stan magazynu";
    printer_->OnBuildDoc.Code = [this](TMPrinter*, TMPrintDocument* doc) { report_.Build(*doc, 120); };
  }
  void TearDown() override {
    cups_.reset();
    ::unsetenv("CUPS_SERVER");
    PrinterTest::TearDown();
  }
  // libcups keeps the scheduler it found per thread: the job runs on a
  // thread that has not asked before.
  void OnFreshThread(const std::function<void()>& f) { std::thread(f).join(); }

  SampleReport report_;
  std::unique_ptr<qx::testing::TCupsDaemon> cups_;
};

TEST_F(CupsReport, TheReportArrivesWithTextOnEveryPage) {
  int pages = 0;
  OnFreshThread([&] {
    printer_->RebuildGraphicDoc();
    pages = printer_->GraphicDoc()->GetPageCount();
    printer_->PrintGraphicToDriver(0, -1);
  });
  ASSERT_GT(pages, 1);
  ASSERT_TRUE(cups_->WaitForOutput("raporty")) << cups_->ErrorLog();
  const std::string out = cups_->Output("raporty").string();
  EXPECT_NE(Shell("pdfinfo '" + out + "'").find("Pages:           " + std::to_string(pages)), std::string::npos);
  for (int p = 1; p <= pages; ++p) {
    const std::string text =
        Shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + out + "' -");
    EXPECT_NE(text.find("Stock report"), std::string::npos) << "page " << p;
  }
  const std::string all = Shell("pdftotext '" + out + "' -");
  EXPECT_NE(all.find("Article number 9 of the stock"), std::string::npos) << all.substr(0, 600);
  EXPECT_NE(all.find("A1009"), std::string::npos);
}

TEST_F(CupsReport, AQueueGoneMidJobRaisesThePrintError) {
  int code = 0;
  OnFreshThread([&] {
    printer_->RebuildGraphicDoc();
    printer_->OnProgress.Code = [this](TMPrinter*, bool&, int page, int, bool) {
      if (page == 1) cups_->RemoveQueue("raporty");
    };
    try {
      printer_->PrintGraphicToDriver(0, -1);
    } catch (const EMPrintError& e) {
      code = e.Code();
    }
  });
  EXPECT_EQ(code, 952);
  EXPECT_FALSE(std::filesystem::exists(cups_->Output("raporty")));
}

}  // namespace
