// The printer set-up dialog driven like any form: OK makes the chosen
// printer current with its options, Cancel changes nothing.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/print/printer.h"
#include "platform/print/printer_setup_dialog.h"

using namespace qx::gui::testing;

namespace {

// The printer list, the current printer and the options the dialog keeps
// are the process's: each run of the test starts from the defaults and
// gives back what it found.
class PrinterSetupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : kPrinters) {
      kept_.push_back(PrinterSetup(p));
      SetPrinterSetup(p, TPrinterSetup());
    }
    Printer()->SetPrintersForTest(std::vector<AnsiString>(std::begin(kPrinters), std::end(kPrinters)));
    SetModalTimeout(10000);
    ClearModalDrivers();
  }
  void TearDown() override {
    ClearModalDrivers();
    SetModalTimeout(0);
    Printer()->SetPrintersForTest(std::nullopt);
    for (std::size_t i = 0; i < kept_.size(); ++i) SetPrinterSetup(kPrinters[i], kept_[i]);
  }
  static constexpr const char* kPrinters[] = {"PDF", "PDF 600"};
  std::vector<TPrinterSetup> kept_;
};

TEST_F(PrinterSetupDialog, OkSetsThePrinterAndItsOptionsCancelNothing) {
  TPrinterSetupDialog dlg(nullptr);
  for (bool ok : {false, true}) {
    int shown_index = -2;
    DriveNextModal([&](TCustomForm* f) {
      auto* s = static_cast<TFmPrinterSetup*>(f);
      shown_index = s->CbPrinter->ItemIndex();
      s->CbPrinter->SetItemIndex(1);
      s->CbPrinterChange(s);
      s->CbPaper->SetItemIndex(s->CbPaper->Items()->IndexOf("A3"));
      s->RgOrientation->SetItemIndex(1);
      s->CbResolution->SetItemIndex(s->CbResolution->Items()->IndexOf("600 dpi"));
      SimulateClick(ok ? s->BtnOK : s->BtnCancel, TPoint(5, 5));
      Application->ProcessMessages();
    });
    EXPECT_EQ(dlg.Execute(), ok);
    EXPECT_EQ(shown_index, 0);
    EXPECT_EQ(Printer()->PrinterIndex(), ok ? 1 : 0);
    const TPrinterSetup s = PrinterSetup("pdf 600");
    EXPECT_EQ(s.paper, ok ? "A3" : "A4");
    EXPECT_EQ(s.landscape, ok);
    EXPECT_EQ(s.dpi, ok ? 600 : 300);
    EXPECT_EQ(s.height_mm, ok ? 420 : 297);
  }
}

}  // namespace
