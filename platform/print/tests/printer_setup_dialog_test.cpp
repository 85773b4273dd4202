// The printer set-up dialog driven like any form: OK makes the chosen
// printer current with its options, Cancel changes nothing.
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/print/printer.h"
#include "platform/print/printer_setup_dialog.h"

using namespace qx::gui::testing;

namespace {

TEST(PrinterSetupDialog, OkSetsThePrinterAndItsOptionsCancelNothing) {
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF", "PDF 600"});
  SetModalTimeout(10000);
  ClearModalDrivers();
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
  Printer()->SetPrintersForTest(std::nullopt);
  SetModalTimeout(0);
}

}  // namespace
