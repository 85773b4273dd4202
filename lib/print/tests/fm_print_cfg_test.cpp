#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "lib/print/fm_print_cfg.h"
#include "lib/print/m_printer.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/print/printer.h"
#include "platform/print/printer_setup_dialog.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;

namespace {

class PrintCfgDialog : public FmDialogTest {
 protected:
  void SetUp() override {
    FmDialogTest::SetUp();
    dir = CreateTempDirectory("qx-fmcfg-");
    ASSERT_FALSE(dir.empty());
    setenv("QX_REGISTRY_DIR", dir.c_str(), 1);
    Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF", "PDF 600", "PDF 203"});
    for (int i = 0; i < 4; ++i) printer.SetDeadMargins(i, 0);
    Application->OnException.Code = [this](TObject*, Exception* e) { errors.push_back(e->MessageA().c_str()); };
  }
  void TearDown() override {
    Application->OnException.Clear();
    Printer()->SetPrintersForTest(std::nullopt);
    unsetenv("QX_REGISTRY_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir.c_str(), ec);
    FmDialogTest::TearDown();
  }
  bool Display(const std::function<void(TFmMPrintCfg*)>& drive) {
    DriveNextModal([&](TCustomForm* f) { drive(static_cast<TFmMPrintCfg*>(f)); });
    return TFmMPrintCfg::DisplayConfig(&printer);
  }
  // A new printer component reading what the dialog stored.
  static TMPrinter* Stored(TMPrinter& p) {
    p.ReadConfig();
    return &p;
  }
  static std::vector<int> Margins(const TMPrinter& p) {
    return {p.GetDeadMargins(0), p.GetDeadMargins(1), p.GetDeadMargins(2), p.GetDeadMargins(3)};
  }
  static void Click(TControl* c) {
    SimulateClick(c, TPoint(5, 5));
    Application->ProcessMessages();
  }

  AnsiString dir;
  TMPrinter printer{nullptr};
  std::vector<std::string> errors;
};

TEST_F(PrintCfgDialog, MarginEditsKeepDigitsAndPairsWithin99) {
  printer.SetDeadMargins(2, 95);
  printer.SetDeadMargins(3, 10);
  int changes = 0;
  EXPECT_FALSE(Display([&](TFmMPrintCfg* d) {
    EXPECT_EQ(Text(d->EdMargR), "95");
    TypeInto(d->EdMargL, "7");
    EXPECT_EQ(Text(d->EdMargL), "7");
    EXPECT_EQ(Text(d->EdMargR), "92");
    TypeInto(d->EdMargT, "1");
    // One keystroke: the change event runs for the edit and its opposite once
    // each, and the rewrite of an equal text raises nothing further.
    for (TEdit* e : {d->EdMargT, d->EdMargB}) {
      TNotifyEvent inner = e->OnChange;
      e->OnChange.Code = [&changes, inner](TObject* s) {
        ++changes;
        inner(s);
      };
    }
    SimulateText(u"a");
    EXPECT_EQ(changes, 2);  // "1a", then "1"
    EXPECT_EQ(Text(d->EdMargT), "1");
    EXPECT_EQ(Text(d->EdMargB), "10");
    TypeInto(d->EdMargB, "99");
    EXPECT_EQ(Text(d->EdMargT), "0");
    Press(VK_ESCAPE);
  }));
  EXPECT_EQ(Margins(printer), (std::vector<int>{0, 0, 95, 10}));  // nothing stored on Cancel
}

TEST_F(PrintCfgDialog, OkStoresMarginsScrollingAndPrinterAndWritesTheConfiguration) {
  printer.SetScrollDiv(7);
  printer.SetDeadMargins(0, 5);
  EXPECT_TRUE(Display([&](TFmMPrintCfg* d) {
    EXPECT_EQ(d->TbDiv->Position(), 4);  // "smooth"
    EXPECT_EQ(d->CbDriver->Items()->Count(), 3);
    EXPECT_EQ(d->CbDriver->ItemIndex(), 0);
    EXPECT_EQ(d->ActiveControl(), d->CbDriver);
    d->CbDriver->SetItemIndex(2);
    TypeInto(d->EdMargT, "12");
    Click(d->BtnOK);
  }));
  EXPECT_EQ(printer.ScrollDiv(), 4);
  EXPECT_EQ(Printer()->PrinterIndex(), 2);
  EXPECT_EQ(Margins(printer), (std::vector<int>{5, 12, 0, 0}));
  Printer()->SetPrinterIndex(0);
  TMPrinter back(nullptr);
  Stored(back);
  EXPECT_EQ(back.ScrollDiv(), 4);
  EXPECT_EQ(Margins(back), (std::vector<int>{5, 12, 0, 0}));
  EXPECT_EQ(Printer()->PrinterIndex(), 2);

  // OK without a change still answers true and writes; no entry chosen
  // keeps the current printer.
  std::filesystem::remove_all(dir.c_str());
  std::filesystem::create_directories(dir.c_str());
  EXPECT_TRUE(Display([&](TFmMPrintCfg* d) {
    d->CbDriver->SetItemIndex(-1);
    Press(VK_RETURN);
  }));
  EXPECT_EQ(Printer()->PrinterIndex(), 2);
  TMPrinter again(nullptr);
  Stored(again);
  EXPECT_EQ(again.ScrollDiv(), 4);
}

TEST_F(PrintCfgDialog, MorePicksThePrinterThatStaysAfterCancel) {
  printer.SetScrollDiv(1);
  std::string setup_shows;
  EXPECT_TRUE(Display([&](TFmMPrintCfg* d) {
    d->CbDriver->SetItemIndex(1);
    TypeInto(d->EdMargL, "30");
    // The set-up dialog shows the printer of the list; the user picks the
    // third one with its options there.
    DriveNextModal([&](TCustomForm* f) {
      auto* s = static_cast<TFmPrinterSetup*>(f);
      setup_shows = WideToUtf8(s->CbPrinter->Text());
      s->CbPrinter->SetItemIndex(2);
      s->CbPrinterChange(s);
      s->CbPaper->SetItemIndex(s->CbPaper->Items()->IndexOf("A5"));
      s->RgOrientation->SetItemIndex(1);
      s->CbResolution->SetItemIndex(s->CbResolution->Items()->IndexOf("203 dpi"));
      Click(s->BtnOK);
    });
    Click(d->SbMore);
    EXPECT_EQ(d->CbDriver->ItemIndex(), 2);  // the list follows
    EXPECT_TRUE(d->Changed());
    Click(d->BtnCancel);
  }));
  EXPECT_EQ(setup_shows, "PDF 600");
  EXPECT_EQ(Printer()->PrinterIndex(), 2);
  const TPrinterSetup s = PrinterSetup("PDF 203");
  EXPECT_EQ(s.paper, "A5");
  EXPECT_TRUE(s.landscape);
  EXPECT_EQ(s.dpi, 203);
  EXPECT_EQ(s.width_mm, 148);
  EXPECT_EQ(Margins(printer), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(printer.ScrollDiv(), 1);
  EXPECT_TRUE(errors.empty());

  // A cancelled set-up dialog on the current printer changes nothing.
  EXPECT_FALSE(Display([&](TFmMPrintCfg* d) {
    DriveNextModal([](TCustomForm*) { Press(VK_ESCAPE); });
    Click(d->SbMore);
    EXPECT_FALSE(d->Changed());
    Press(VK_ESCAPE);
  }));
}

TEST_F(PrintCfgDialog, WithoutPrintersOnlyMarginsAndScrolling) {
  Printer()->SetPrintersForTest(std::vector<AnsiString>{});
  EXPECT_TRUE(Display([&](TFmMPrintCfg* d) {
    EXPECT_FALSE(d->CbDriver->Enabled());
    EXPECT_FALSE(d->SbMore->Enabled());
    EXPECT_EQ(d->CbDriver->ItemIndex(), -1);
    EXPECT_EQ(d->ActiveControl(), d->EdMargL);
    d->TbDiv->SetPosition(2);
    Click(d->BtnOK);
  }));
  EXPECT_EQ(printer.ScrollDiv(), 2);
}

TEST_F(PrintCfgDialog, StockDialogsOpenFromThePrinterComponent) {
  InstallStockPrintDialogs();
  printer.SetScrollDiv(0);
  DriveNextModal([](TCustomForm* f) {
    auto* d = dynamic_cast<TFmMPrintCfg*>(f);
    ASSERT_NE(d, nullptr);
    d->TbDiv->SetPosition(3);
    Press(VK_RETURN);
  });
  EXPECT_TRUE(printer.ModalConfig());
  EXPECT_EQ(printer.ScrollDiv(), 3);
  // The host's own event comes first.
  printer.OnConfig.Code = [](TMPrinter*, bool& accepted) { accepted = false; };
  EXPECT_FALSE(printer.ModalConfig());
  TMPrinter::StockConfig = nullptr;
  TMPrinter::StockPageRange = nullptr;
}

TEST_F(PrintCfgDialog, LayoutTextsAndPictures) {
  for (bool english : {false, true}) {
    SetEnglish(english);
    TFmMPrintCfg d(nullptr);
    EXPECT_EQ(d.ClientWidth(), 387);
    EXPECT_EQ(d.ClientHeight(), 169);
    EXPECT_EQ(d.PanDriver->BoundsRect(), TRect(0, 0, 387, 121));
    EXPECT_EQ(d.CbDriver->Left(), 72);
    EXPECT_EQ(d.CbDriver->Top(), 8);
    EXPECT_EQ(d.CbDriver->Width(), 209);
    EXPECT_EQ(d.SbMore->BoundsRect(), TRect(288, 8, 377, 33));
    const TEdit* edits[] = {d.EdMargL, d.EdMargT, d.EdMargR, d.EdMargB};
    const int lefts[] = {48, 144, 240, 336};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(edits[i]->BoundsRect(), TRect(lefts[i], 56, lefts[i] + 41, 80));
      EXPECT_EQ(edits[i]->MaxLength(), 2);
    }
    EXPECT_EQ(d.TbDiv->Left(), 232);
    EXPECT_EQ(d.TbDiv->Top(), 88);
    EXPECT_EQ(d.TbDiv->Width(), 105);
    EXPECT_EQ(d.BtnOK->BoundsRect(), TRect(48, 128, 145, 161));
    EXPECT_EQ(d.BtnCancel->BoundsRect(), TRect(240, 128, 337, 161));
    EXPECT_EQ(TPoint(d.LblSlow->Left(), d.LblSlow->Top()), TPoint(336, 92));
    EXPECT_EQ(TPoint(d.LblMargB->Left(), d.LblMargB->Top()), TPoint(292, 60));
    EXPECT_EQ(d.CaptionA(), A(english ? "Print settings" : "Ustawienia wydruku"));
    EXPECT_EQ(d.LblMarg->CaptionA(), A(english ? "Dead margins (% width/height of whole page):"
                                               : "Martwe marginesy [w % szerokości / wysokości całej strony]:"));
    EXPECT_EQ(d.LblPrev->CaptionA(), A(english ? "Preview &scrolling:" : "Pr&zewijanie okna podglądu:"));
    EXPECT_EQ(d.SbMore->CaptionA(), A(english ? "&More..." : "&Więcej..."));
    EXPECT_EQ(d.LblSlow->CaptionA(), A(english ? "smooth" : "płynne"));
    for (const char* name : {"PDF", "PDF 600"}) d.CbDriver->Items()->Add(name);
    d.CbDriver->SetItemIndex(0);
    d.EdMargL->SetText(u"5");
    d.TbDiv->SetPosition(2);
    EXPECT_TRUE(SaveControlToPng(&d, PngPath(english ? "print_cfg_en.png" : "print_cfg_pl.png")));
  }
  TFmPrinterSetup setup(nullptr);
  EXPECT_TRUE(SaveControlToPng(&setup, PngPath("printer_setup.png")));
}

}  // namespace
