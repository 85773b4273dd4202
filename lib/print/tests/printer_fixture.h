#pragma once
// A printer over a temporary folder (its registry and files there) and text
// documents of numbered records, a few lines to the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/foundation/m_file.h"
#include "lib/print/m_printer.h"
#include "lib/print/m_prn_doc.h"
#include "platform/print/printer.h"

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string("qx_printer_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "reg");
    ::setenv("QX_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    printer_ = std::make_unique<TMPrinter>(nullptr);
  }
  void TearDown() override {
    printer_.reset();
    Printer()->SetPrintersForTest(std::nullopt);
    ::unsetenv("QX_REGISTRY_DIR");
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Fills the printer's text document with `records` records "rec N", one
  // line each, `perPage` to a page, each page also on `subpages` subpages;
  // with a footer band the last line of each page is "foot".
  void BuildText(int records, int perPage, int subpages = 0, bool footer = false) {
    band_ = std::make_unique<TMPrintBand>(nullptr);
    band_->Columns()->Add()->SetTextWidth(12);
    band_->Rows()->Add()->SetTextHeight(1);
    TMPrintField* f = band_->Fields()->Add();
    f->SetColBegin(band_->Columns()->GetColumns(0));
    f->SetColEnd(band_->Columns()->GetColumns(0));
    f->SetRowBegin(band_->Rows()->GetRows(0));
    f->SetRowEnd(band_->Rows()->GetRows(0));
    band_->OnPlacement.Code = [f](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
      f->Lines()->Clear();
      f->Lines()->Add("rec " + std::to_string(d.RecordIndex));
    };
    footBand_ = std::make_unique<TMPrintBand>(nullptr);
    footBand_->Columns()->Add()->SetTextWidth(12);
    footBand_->Rows()->Add()->SetTextHeight(1);
    TMPrintField* ff = footBand_->Fields()->Add();
    ff->SetColBegin(footBand_->Columns()->GetColumns(0));
    ff->SetColEnd(footBand_->Columns()->GetColumns(0));
    ff->SetRowBegin(footBand_->Rows()->GetRows(0));
    ff->SetRowEnd(footBand_->Rows()->GetRows(0));
    ff->Lines()->Add("foot");
    printer_->PrintOptions = mpoText;
    printer_->SetTextHeight(perPage + (footer ? 1 : 0));
    printer_->SetTextNormalWidth(20);
    printer_->SetTextCondensedWidth(30);
    printer_->OnBuildDoc.Code = [this, records, subpages, footer](TMPrinter*, TMPrintDocument* doc) {
      doc->FooterBand = footer ? footBand_.get() : nullptr;
      doc->FooterAlignment = maLeftTop;
      doc->AddMultipageRecords(subpages, records, band_.get(), maLeftTop, doc->SimpleNewPageHandler(), 0, "", nullptr,
                               nullptr, false, 0);
    };
    printer_->RebuildTextDoc();
  }

  std::filesystem::path dir_;
  std::unique_ptr<TMPrinter> printer_;
  std::unique_ptr<TMPrintBand> band_;
  std::unique_ptr<TMPrintBand> footBand_;
};
