// The printer component: defaults and clamps, dead margins, fitting the
// graphic page to the printer, the per-user configuration, the entry
// points and the page range.
#include "lib/foundation/tx_tools.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/registry/registry.h"
#include "platform/rtl/text.h"

namespace {

TEST_F(PrinterTest, DefaultsAndClamps) {
  TMPrinter& p = *printer_;
  EXPECT_EQ(p.CharSet, pchsGeneralAscii);
  EXPECT_EQ(p.FormFeed, mffEveryPage);
  EXPECT_EQ(p.ExportCharSet, pchsAnsi);
  EXPECT_EQ(p.ExportPageBreak, std::string(16, '*'));
  EXPECT_EQ(p.PrintOptions, mpoGraphic);
  EXPECT_EQ(p.PrintOutput, mpoDriver);
  EXPECT_EQ(p.SavePaper, mspNo);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.GetDeadMargins(i), 1);
  EXPECT_EQ(p.TextFont()->Name(), AnsiToWide("Courier New"));
  EXPECT_EQ(p.TextFont()->Size(), 12);
  EXPECT_EQ(p.TextFont()->Charset(), 238);
  ASSERT_NE(p.GraphicDoc(), nullptr);
  ASSERT_NE(p.TextDoc(), nullptr);
  EXPECT_TRUE(p.TextDoc()->TextMode());
  EXPECT_FALSE(p.GraphicDoc()->TextMode());
  EXPECT_EQ(p.GraphicDoc()->GetPageCount(), 0);

  struct Row {
    const char* name;
    int (TMPrinter::*get)() const;
    void (TMPrinter::*set)(int);
    int initial, in, out;
  };
  const Row rows[] = {
      {"Factor", &TMPrinter::Factor, &TMPrinter::SetFactor, 25, 150, 99},
      {"Factor", &TMPrinter::Factor, &TMPrinter::SetFactor, 25, -5, 0},
      {"ScrollDiv", &TMPrinter::ScrollDiv, &TMPrinter::SetScrollDiv, 4, 11, 10},
      {"ScrollDiv", &TMPrinter::ScrollDiv, &TMPrinter::SetScrollDiv, 4, -1, 0},
      {"TextNormalWidth", &TMPrinter::TextNormalWidth, &TMPrinter::SetTextNormalWidth, 80, 0, 1},
      {"TextCondensedWidth", &TMPrinter::TextCondensedWidth, &TMPrinter::SetTextCondensedWidth, 135, 1001, 1000},
      {"TextHeight", &TMPrinter::TextHeight, &TMPrinter::SetTextHeight, 59, 0, 1},
      {"TextHeight", &TMPrinter::TextHeight, &TMPrinter::SetTextHeight, 59, 5000, 1000},
      {"Copies", &TMPrinter::Copies, &TMPrinter::SetCopies, 1, 500, 100},
      {"Copies", &TMPrinter::Copies, &TMPrinter::SetCopies, 1, 0, 1},
      {"MinPageCountToQuery", &TMPrinter::MinPageCountToQuery, &TMPrinter::SetMinPageCountToQuery, 1, 0, 1},
      {"MinPageCountToQuery", &TMPrinter::MinPageCountToQuery, &TMPrinter::SetMinPageCountToQuery, 1, 1000000,
       999999},
  };
  for (const Row& row : rows) {
    TMPrinter fresh(nullptr);
    EXPECT_EQ((fresh.*row.get)(), row.initial) << row.name;
    (fresh.*row.set)(row.in);
    EXPECT_EQ((fresh.*row.get)(), row.out) << row.name << " " << row.in;
  }
  TFont f;
  f.SetName("Arial");
  p.SetTextFont(&f);
  p.SetTextFont(nullptr);
  EXPECT_EQ(p.TextFont()->Name(), AnsiToWide("Arial"));
}

TEST_F(PrinterTest, DeadMarginPairs) {
  TMPrinter& p = *printer_;
  p.SetDeadMargins(2, 50);
  p.SetDeadMargins(0, 60);
  EXPECT_EQ(p.DeadMarginLeft(), 60);
  EXPECT_EQ(p.DeadMarginRight(), 39);
  p.SetDeadMargins(0, 0);
  p.SetDeadMargins(2, 150);
  EXPECT_EQ(p.DeadMarginRight(), 99);
  EXPECT_EQ(p.DeadMarginLeft(), 0);
  p.SetDeadMargins(1, -7);
  EXPECT_EQ(p.DeadMarginTop(), 0);
  p.SetDeadMargins(4, 30);
  EXPECT_EQ(p.GetDeadMargins(4), 0);
  EXPECT_EQ(p.GetDeadMargins(-1), 0);
  EXPECT_EQ(p.DeadMarginBottom(), 1);
}

TEST_F(PrinterTest, GraphicPageFitsThePrinter) {
  // The file printer at 600 dpi: an A4 page of 4961 x 7016 pixels.
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF 600"});
  EXPECT_TRUE(printer_->GraphicDocNeedsRebuild());
  printer_->AdjustGraphicDoc();
  EXPECT_EQ(printer_->GraphicDoc()->PageWidth(), 2058);
  EXPECT_EQ(printer_->GraphicDoc()->PageHeight(), 2911);
  EXPECT_FALSE(printer_->GraphicDocNeedsRebuild());
  printer_->SetDeadMargins(0, 10);
  EXPECT_TRUE(printer_->GraphicDocNeedsRebuild());
  // Without printers: 2000 x 2870.
  Printer()->SetPrintersForTest(std::vector<AnsiString>{});
  EXPECT_TRUE(printer_->GraphicDocNeedsRebuild());
  printer_->AdjustGraphicDoc();
  EXPECT_EQ(printer_->GraphicDoc()->PageWidth(), 2000);
  EXPECT_EQ(printer_->GraphicDoc()->PageHeight(), 2870);
  EXPECT_FALSE(printer_->GraphicDocNeedsRebuild());

  printer_->SetTextHeight(30);
  EXPECT_TRUE(printer_->TextDocNeedsRebuild());
  printer_->AdjustTextDoc();
  EXPECT_FALSE(printer_->TextDocNeedsRebuild());
  EXPECT_EQ(printer_->TextDoc()->TextHeight(), 30);
  EXPECT_EQ(printer_->TextDoc()->TextNormalWidth(), 80);
}

TEST_F(PrinterTest, ConfigurationInTheRegistry) {
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"Laser", "PDF 600"});
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TMPrinter::ConfigKey, true));
    reg.WriteString("Driver", "  pdf 600 ");
    reg.WriteInteger("DeadMarginLeft", 5);
    reg.WriteInteger("DeadMarginTop", 6);
    reg.WriteInteger("DeadMarginRight", 7);
    reg.WriteString("ScrollDiv", "8");
  }
  printer_->ReadConfig();
  EXPECT_EQ(Printer()->PrinterIndex(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(printer_->GetDeadMargins(i), 1) << i;  // no bottom margin: none applied
  EXPECT_EQ(printer_->ScrollDiv(), 4);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TMPrinter::ConfigKey, false));
    reg.WriteInteger("DeadMarginBottom", 95);  // lowers the top margin
    reg.WriteInteger("ScrollDiv", 8);
    reg.WriteString("Driver", "Nobody");
  }
  printer_->ReadConfig();
  EXPECT_EQ(Printer()->PrinterIndex(), 1);
  EXPECT_EQ(printer_->DeadMarginLeft(), 5);
  EXPECT_EQ(printer_->DeadMarginRight(), 7);
  EXPECT_EQ(printer_->DeadMarginTop(), 4);
  EXPECT_EQ(printer_->DeadMarginBottom(), 95);
  EXPECT_EQ(printer_->ScrollDiv(), 8);

  // The host's reader replaces the registry.
  int calls = 0;
  printer_->OnReadConfig.Code = [&](TObject*) { ++calls; };
  printer_->SetScrollDiv(2);
  printer_->ReadConfig();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(printer_->ScrollDiv(), 2);

  printer_->WriteConfig();
  {
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(TMPrinter::ConfigKey));
    EXPECT_EQ(reg.ReadString("Driver"), "PDF 600");
    EXPECT_EQ(reg.ReadInteger("DeadMarginTop"), 4);
    EXPECT_EQ(reg.ReadInteger("ScrollDiv"), 2);
  }
  // Without printers no "Driver" is left.
  Printer()->SetPrintersForTest(std::vector<AnsiString>{});
  printer_->WriteConfig();
  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKeyReadOnly(TMPrinter::ConfigKey));
  EXPECT_FALSE(reg.ValueExists("Driver"));
  EXPECT_EQ(reg.ReadInteger("DeadMarginBottom"), 95);
}

TEST_F(PrinterTest, EntryPointsAndMissingPrinters) {
  printer_->OnConfig.Code = [](TMPrinter*, bool&) {};
  EXPECT_TRUE(printer_->ModalConfig());
  printer_->OnConfig.Code = [](TMPrinter*, bool& accepted) { accepted = false; };
  EXPECT_FALSE(printer_->ModalConfig());
  int previews = 0;
  printer_->OnPreview.Code = [&](TObject* sender) {
    EXPECT_EQ(sender, printer_.get());
    ++previews;
  };
  printer_->ModalPreview();
  EXPECT_EQ(previews, 1);

  std::vector<std::string> shown;
  TxTools::OnMsgBox.Code = [&](int& result, const AnsiString& text, const AnsiString& caption, long flags) {
    shown.push_back(text + "|" + caption + "|" + std::to_string(flags));
    result = 1;
  };
  Printer()->SetPrintersForTest(std::vector<AnsiString>{});
  EXPECT_FALSE(printer_->IsAvaiablePrinter(false));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(printer_->IsAvaiablePrinter(true));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Utf8ToAnsi("Operacja nie może zostać wykonana, brak drukarek w systemie!|Uwaga|16"));
  Printer()->SetPrintersForTest(std::vector<AnsiString>{"PDF"});
  EXPECT_TRUE(printer_->IsAvaiablePrinter(true));
  EXPECT_EQ(shown.size(), 1u);
  TxTools::OnMsgBox.Clear();
}

TEST_F(PrinterTest, DocumentsAndPageRanges) {
  int builds = 0;
  BuildText(10, 2);
  printer_->OnBuildDoc.Code = [&, inner = printer_->OnBuildDoc](TMPrinter* p, TMPrintDocument* doc) {
    ++builds;
    EXPECT_EQ(doc, p->TextDoc());
    inner(p, doc);
  };
  printer_->RebuildTextDoc();
  EXPECT_EQ(builds, 1);
  ASSERT_EQ(printer_->TextDoc()->GetPageCount(), 5);
  printer_->ClearGraphicDoc();
  EXPECT_EQ(printer_->GraphicDoc()->GetPageCount(), 0);

  // Too few pages to ask: the whole document.
  int asked = 0;
  printer_->OnPageRange.Code = [&](TMPrinter*, bool&, int& from, int& to, int count, bool isExport, int& copies) {
    ++asked;
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(isExport);
    from = -3;
    to = 2;
    copies = 3;
  };
  printer_->SetMinPageCountToQuery(6);
  int from = 9, to = 9, copies = 1;
  EXPECT_TRUE(printer_->PageRangeQueryUser(from, to, true, true, copies));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 4);
  printer_->SetMinPageCountToQuery(5);
  EXPECT_TRUE(printer_->PageRangeQueryUser(from, to, true, true, copies));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
  EXPECT_EQ(copies, 3);
  printer_->OnPageRange.Code = [](TMPrinter*, bool& accepted, int&, int&, int, bool, int&) { accepted = false; };
  EXPECT_FALSE(printer_->PageRangeQueryUser(from, to, true, false, copies));
  // The graphic document is empty: nothing to print.
  EXPECT_FALSE(printer_->PageRangeQueryUser(from, to, false, false, copies));

  struct Row {
    int from, to;
    bool ok;
    int outFrom, outTo;
  };
  const Row rows[] = {{-2, 9, true, 0, 4}, {1, -1, true, 1, 4}, {3, 2, false, 3, 2}, {4, 4, true, 4, 4},
                      {6, 9, false, 6, 4}};
  for (const Row& row : rows) {
    int f = row.from, t = row.to;
    EXPECT_EQ(printer_->ValidatePageRange(f, t, true), row.ok) << row.from << ".." << row.to;
    EXPECT_EQ(f, row.outFrom);
    EXPECT_EQ(t, row.outTo);
  }
}

}  // namespace
