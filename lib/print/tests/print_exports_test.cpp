// Export types: the list and what fits, registering and renaming, the
// host's choice of types, metafile names, PDF proposals and the PDF and
// e-mail events.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lib/errors/em_exception.h"
#include "lib/print/fm_print_export_type.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/test_support.h"
#include "platform/print/printer.h"

namespace fs = std::filesystem;
using namespace qx::gui::testing;

namespace {

class ExportsTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    oldLanguage_ = EMException::Language;
    EMException::Language = 0;
    printer_ = std::make_unique<TMPrinter>(nullptr);
    printer_->PrintOptions = mpoText;
    // The stock names are fixed in the language of the moment they are
    // registered: a Polish printer keeps its Polish names.
    EXPECT_EQ(printer_->GetExportType(1), Utf8ToAnsi("Tekst do przeglądania"));
    EMException::Language = 1;
    printer_ = std::make_unique<TMPrinter>(nullptr);
    ClearDialogAnswers();
    ClearFileDialogLog();
  }
  void TearDown() override {
    ClearModalDrivers();
    EMException::Language = oldLanguage_;
    ClearDialogAnswers();
    PrinterTest::TearDown();
  }
  // The next export type form: remembers the names offered, picks
  // `chosen` (none: cancelled).
  void DriveForm(int chosen) {
    DriveNextModal([this, chosen](TCustomForm* f) {
      auto* form = static_cast<TFmMPrintExportType*>(f);
      offered_.clear();
      for (int i = 0; i < form->LbFormat->Items()->Count(); ++i) offered_.push_back(form->LbFormat->Items()->StringsA(i));
      if (chosen < 0) return;
      form->LbFormat->SetItemIndex(chosen);
      form->SetModalResult(mrOk);
    });
  }
  std::vector<AnsiString> Fitting() const {
    std::vector<AnsiString> names;
    for (int i = 0; !printer_->GetExportType(i).empty(); ++i) names.push_back(printer_->GetExportType(i));
    return names;
  }
  // PDF events that print the pages on the file printer to the name given.
  void PdfEvents() {
    TMPrinterPDFPrintEvent pdf;
    pdf.Code = [this](TMPrinter* p, const AnsiString& name, int from, int to, bool text) {
      pdfCalls_.push_back({name, from, to, text});
      if (from > to) return;
      std::unique_ptr<TPrintDocument> dc = Printer()->Open("PDF", TPrinterPaper());
      dc->SetOutputFile(name);
      ASSERT_TRUE(dc->StartDoc("export"));
      TMPrintDocument* doc = text ? p->TextDoc() : p->GraphicDoc();
      for (int i = from; i <= to; ++i) {
        TCanvas* c = dc->StartPage();
        ASSERT_NE(c, nullptr);
        c->Brush()->SetColor(clBlack);
        c->FillRect(TRect(100, 100 + i * 50, 400, 130 + i * 50));
        (void)doc;
        dc->EndPage();
      }
      ASSERT_TRUE(dc->EndDoc());
    };
    printer_->SetOnPDFPrint(pdf);
    TMPrinterSendPdfEvent mail;
    mail.Code = [this](TMPrinter*, const AnsiString& name) {
      mailed_.push_back(name);
      mailedReadable_ = ::system(("qpdf --check '" + name + "' >/dev/null 2>&1").c_str()) == 0;
    };
    printer_->SetOnSendPdfInEmail(mail);
  }
  struct PdfCall {
    AnsiString name;
    int from, to;
    bool text;
  };

  int oldLanguage_ = 0;
  std::vector<AnsiString> offered_;
  std::vector<PdfCall> pdfCalls_;
  std::vector<AnsiString> mailed_;
  bool mailedReadable_ = false;
};

TNotifyEvent Custom(const char* name, int* runs) {
  TNotifyEvent e;
  e.MethodName = name;
  e.Code = [runs](TObject*) { ++*runs; };
  return e;
}

TEST_F(ExportsTest, TheListAndWhatFits) {
  using V = std::vector<AnsiString>;
  printer_->PrintOptions = mpoGraphic;
  EXPECT_EQ(Fitting(), (V{"EMF"}));
  PdfEvents();
  EXPECT_EQ(Fitting(), (V{"EMF", "PDF", "PDF in e-mail"}));
  printer_->PrintOptions = mpoText;
  EXPECT_EQ(Fitting(), (V{"EMF", "Plain text", "Dot printer format", "PDF", "PDF in e-mail"}));

  // Renaming in place; a blank name ends the list offered.
  int runs = 0;
  printer_->RegisterExportType(Custom("Mine", &runs), "Mine", mpoText);
  const int count = printer_->ExportTypeCount();
  printer_->RegisterExportType(Custom("Mine", &runs), "Renamed", mpoGraphic);
  EXPECT_EQ(printer_->ExportTypeCount(), count);
  EXPECT_EQ(printer_->GetExportType(5), "Renamed");
  printer_->RegisterExportType(Custom("Blank", &runs), "  ", mpoBoth);
  printer_->RegisterExportType(Custom("After", &runs), "After", mpoBoth);
  DriveForm(5);
  BuildText(2, 1);
  printer_->Export(nullptr);
  EXPECT_EQ(offered_, (V{"EMF", "Plain text", "Dot printer format", "PDF", "PDF in e-mail", "Renamed"}));
  EXPECT_EQ(runs, 1);
  DriveForm(-1);  // cancelled: nothing runs
  printer_->Export(nullptr);
  EXPECT_EQ(runs, 1);

  // The host drops every type, then takes them back: they return at the
  // end, in a fixed order.
  bool all = false;
  printer_->OnGetExportTypes.Code = [&all](bool& emf, bool& pdf, bool& mail, bool& text) {
    emf = pdf = mail = text = all;
  };
  printer_->Export(nullptr);  // "Renamed" alone is offered: it runs at once
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Fitting(), (V{"Renamed", "  ", "After"}));
  all = true;
  printer_->Export(nullptr);  // the blank name still ends the list offered
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(Fitting(), (V{"Renamed", "  ", "After", "EMF", "Dot printer format", "Plain text", "PDF", "PDF in e-mail"}));
  // Dropping the PDF event drops both PDF types.
  printer_->SetOnPDFPrint(TMPrinterPDFPrintEvent());
  EXPECT_EQ(Fitting(), (V{"Renamed", "  ", "After", "EMF", "Dot printer format", "Plain text"}));
}

TEST_F(ExportsTest, OneTypeRunsWithoutTheFormAndNamesMetafilesByPage) {
  printer_->PrintOptions = mpoGraphic;  // only "EMF" fits
  DriveNextModal([](TCustomForm*) { ADD_FAILURE() << "form shown"; });
  BuildText(12, 1, 1);  // the graphic document is empty: text pages go out
  printer_->PrintOptions = mpoGraphic;
  AnswerNextFileDialog(AnsiToWide(Path("name.emf")));
  printer_->Export(nullptr);
  for (const char* f : {"name0001A.emf", "name0001B.emf", "name0012A.emf", "name0012B.emf"})
    EXPECT_TRUE(fs::exists(dir_ / f)) << f;
  ASSERT_FALSE(FileDialogLog().empty());
  EXPECT_EQ(WideToAnsi(FileDialogLog().back().Title), "File name prefix");
  EXPECT_EQ(WideToAnsi(FileDialogLog().back().DefaultExt), "emf");

  // Beyond 9999 pages the numbers grow, and no page's file is another's.
  BuildText(10001, 1);
  int pick = 0;
  printer_->OnPageRange.Code = [&pick](TMPrinter*, bool& ok, int& f, int& t, int, bool isExport, int&) {
    EXPECT_TRUE(isExport);
    ok = true;
    f = t = pick;
  };
  for (int p : {0, 10000}) {
    pick = p;
    AnswerNextFileDialog(AnsiToWide(Path("big.emf")));
    printer_->DefaultExportToEMF(printer_.get());
  }
  EXPECT_TRUE(fs::exists(dir_ / "big00001.emf"));
  EXPECT_TRUE(fs::exists(dir_ / "big10001.emf"));
  ClearModalDrivers();
}

TEST_F(ExportsTest, PdfProposalsAndEvents) {
  const std::regex digits17("_[0-9]{17}\\.pdf$");
  printer_->JobTitle = "a/b:c";
  AnsiString p = printer_->PDFProposal();
  EXPECT_EQ(p.substr(0, 6), "a_b_c_");
  EXPECT_TRUE(std::regex_search(p, digits17)) << p;
  printer_->JobTitle.clear();
  p = printer_->PDFProposal();
  EXPECT_EQ(p.substr(0, 10), "Mokvane_7_");
  EXPECT_TRUE(std::regex_search(p, digits17)) << p;

  PdfEvents();
  BuildText(3, 1);
  printer_->PrintOptions = mpoText;
  printer_->ExportDirectory = Path("");
  const std::string chosen = Path("out.pdf");
  AnswerNextFileDialog(AnsiToWide(chosen));
  printer_->DefaultExportToPDF(printer_.get());
  ASSERT_EQ(pdfCalls_.size(), 1u);
  EXPECT_EQ(pdfCalls_[0].name, chosen);
  EXPECT_EQ(pdfCalls_[0].from, 0);
  EXPECT_EQ(pdfCalls_[0].to, 2);
  EXPECT_TRUE(pdfCalls_[0].text);
  EXPECT_EQ(::system(("qpdf --check '" + chosen + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(::system(("pdftoppm -r 30 -png '" + chosen + "' '" + Path("pg") + "'").c_str()), 0);
  EXPECT_TRUE(fs::exists(Path("pg-3.png")));
  const FileDialogRequest& asked = FileDialogLog().back();
  EXPECT_TRUE(std::regex_search(WideToAnsi(asked.FileName), digits17));

  // E-mail: the file is readable while the host sends it, and gone after.
  pdfCalls_.clear();
  printer_->DefaultExportToMailPDF(printer_.get());
  ASSERT_EQ(mailed_.size(), 1u);
  EXPECT_TRUE(mailedReadable_);
  EXPECT_FALSE(fs::exists(mailed_[0]));
  EXPECT_FALSE(fs::exists(fs::path(mailed_[0]).parent_path()));
  EXPECT_EQ(pdfCalls_[0].name, mailed_[0]);

  // An empty document hands nothing over and sends nothing.
  printer_->OnBuildDoc.Clear();
  pdfCalls_.clear();
  mailed_.clear();
  printer_->DefaultExportToMailPDF(printer_.get());
  printer_->ExportToPDFWithoutPreview(Path("none.pdf"));
  EXPECT_TRUE(pdfCalls_.empty());
  EXPECT_TRUE(mailed_.empty());
}

}  // namespace
