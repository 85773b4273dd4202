// The print preview window: its strip and bar at their places, texts in
// both languages, placement kept in the registry, zoom box and steps, the
// page indicator, commands, keys and the wheel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/bars/status_button_bar.h"
#include "lib/errors/em_exception.h"
#include "lib/print/fm_print_preview_dlg.h"
#include "lib/print/m_prn_band.h"
#include "lib/print/print_document.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/gui/application.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/registry/registry.h"
#include "platform/rtl/conversions.h"

namespace t = qx::gui::testing;

namespace {

const char* const kKey = "Software\\Norvel\\Vx5Print\\RunTime\\Preview";

class PreviewDlgTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    saved_language_ = EMException::Language.load();
    EMException::Language = 0;
    t::ClearModalDrivers();
    t::SetModalTimeout(10000);
  }
  void TearDown() override {
    dlg_.reset();
    t::SetModalTimeout(0);
    t::ClearModalDrivers();
    EMException::Language = saved_language_;
    Application->ProcessMessages();
    gband_.reset();
    PrinterTest::TearDown();
  }
  // Graphic records, framed and coloured, four to a page.
  void UseGraphic(int records) {
    gband_ = std::make_unique<TMPrintBand>(nullptr);
    gband_->Columns()->Add()->SetWidth(1200);
    gband_->Rows()->Add()->SetHeight(500);
    TMPrintField* f = gband_->Fields()->Add();
    f->SetColBegin(gband_->Columns()->GetColumns(0));
    f->SetColEnd(gband_->Columns()->GetColumns(0));
    f->SetRowBegin(gband_->Rows()->GetRows(0));
    f->SetRowEnd(gband_->Rows()->GetRows(0));
    f->SetStyle(gband_->Styles()->Add());
    f->SetBackground(true);
    f->SetBackgroundColor(RGB(255, 200, 0));
    gband_->OnPlacement.Code = [f](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
      f->Lines()->Clear();
      f->Lines()->Add("Record " + std::to_string(d.RecordIndex));
    };
    printer_->PrintOptions = mpoGraphic;
    printer_->OnBuildDoc.Code = [this, records](TMPrinter*, TMPrintDocument* doc) {
      doc->AddMultipageRecords(0, records, gband_.get(), maLeftTop, doc->SimpleNewPageHandler(), 0, "", nullptr,
                               nullptr, false, 0);
    };
  }
  // The window shown, its document built, as Execute leaves it.
  TFmMPrinterPreviewDlg* Open(bool english = false) {
    EMException::Language = english ? 1 : 0;
    dlg_ = std::make_unique<TFmMPrinterPreviewDlg>(nullptr, printer_.get());
    dlg_->Show();
    dlg_->Rebuild(false);
    dlg_->DostosujStatBarButton();
    dlg_->Preview()->SetFocus();
    t::ProcessMessagesUntil([this] { return dlg_->Preview()->Focused(); }, 2000);
    Application->ProcessMessages();
    return dlg_.get();
  }
  static std::string Caption(const TControl* c) { return WideToUtf8(c->GetText()); }
  static std::string Hint(const TControl* c) { return WideToUtf8(c->Hint()); }
  static AnsiString Png(const char* name) { return AnsiString(QX_BINARY_DIR) + "/lib/print/" + name; }
  void WriteReg(std::initializer_list<std::pair<const char*, int>> values) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    for (auto& [n, v] : values) reg.WriteInteger(n, v);
  }
  int ReadReg(const char* name) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(kKey) || !reg.ValueExists(name)) return -999;
    return reg.ReadInteger(name);
  }

  std::unique_ptr<TFmMPrinterPreviewDlg> dlg_;
  std::unique_ptr<TMPrintBand> gband_;
  int saved_language_ = 0;
};

TEST_F(PreviewDlgTest, StripButtonsPageIndicatorAndBarAtTheirPlaces) {
  BuildText(10, 2);
  TFmMPrinterPreviewDlg* d = Open();
  EXPECT_EQ(d->ClientWidth(), 624);
  EXPECT_EQ(d->ClientHeight(), 441);
  EXPECT_EQ(d->PanTools->BoundsRect(), TRect(0, 0, 624, 30));
  struct Place {
    TControl* c;
    int left, width;
  } places[] = {{d->SbFirstPage, 40, 32}, {d->SbPreviousPage, 72, 32}, {d->PanPage, 104, 80},
                {d->SbNextPage, 184, 32}, {d->SbLastPage, 216, 32},    {d->SbPageSize, 256, 32},
                {d->SbPageWidth, 288, 32}, {d->PanZoom, 320, 160},     {d->SbExport, 480, 32},
                {d->SbPrint, 512, 32},     {d->SbConfig, 552, 32},     {d->SbExit, 584, 32}};
  for (const Place& p : places) {
    SCOPED_TRACE(p.c->Name());
    EXPECT_EQ(p.c->Left(), p.left);
    EXPECT_EQ(p.c->Top(), 0);
    EXPECT_EQ(p.c->Width(), p.width);
    EXPECT_EQ(p.c->Height(), 29);
  }
  EXPECT_FALSE(d->SbHelp->Visible());
  EXPECT_EQ(d->CbZoom->Width(), 53);
  // The bar takes the height its font needs, at least its design 19..21.
  EXPECT_GE(d->StatBar->Height(), 19);
  EXPECT_LE(d->StatBar->Height(), 21);
  EXPECT_EQ(d->StatBar->BoundsRect(), TRect(0, 441 - d->StatBar->Height(), 624, 441));
  EXPECT_EQ(d->Preview()->BoundsRect(), TRect(0, 30, 624, d->StatBar->Top()));

  // Pixels: each glyph leaves ink inside its button, the strip is the face
  // colour beside them, and the page indicator shows its bold text.
  t::Snapshot shot = t::Grab(d);
  auto inked = [&](TControl* c) {
    for (int y = c->Top() + 4; y < c->Top() + 25; ++y)
      for (int x = c->Left() + 4; x < c->Left() + 28; ++x)
        if (shot.Pixel(x, y) != clBtnFace && shot.Pixel(x, y) != RGB(212, 208, 200)) return true;
    return false;
  };
  for (TControl* c : {static_cast<TControl*>(d->SbFirstPage), static_cast<TControl*>(d->SbLastPage),
                      static_cast<TControl*>(d->SbPrint), static_cast<TControl*>(d->SbExit),
                      static_cast<TControl*>(d->PanPage)})
    EXPECT_TRUE(inked(c)) << c->Name();
  EXPECT_EQ(shot.Pixel(2, 15), shot.Pixel(34, 15));
  EXPECT_NE(shot.Pixel(300, 35), shot.Pixel(2, 15));  // the preview below the strip
}

TEST_F(PreviewDlgTest, TextsInBothLanguagesAndTheTitle) {
  struct Case {
    bool english;
    const char* caption;
    const char* zoom;
    const char* exitHint;
    const char* exitButton;
  } cases[] = {{false, "Podgląd wydruku", "&Powiększenie %:", "Wyjście - Esc", "Wyjście"},
               {true, "Print preview", "&Zoom %:", "Exit - Esc", "Exit"}};
  for (const Case& c : cases) {
    EMException::Language = c.english ? 1 : 0;
    TFmMPrinterPreviewDlg d(nullptr, printer_.get());
    EXPECT_EQ(Caption(&d), c.caption);
    EXPECT_EQ(Caption(d.LblZoom), c.zoom);
    EXPECT_EQ(Hint(d.SbExit), c.exitHint);
    EXPECT_EQ(WideToUtf8(AnsiToWide(d.StatBar->ButtonByName("Wyjscie")->Text())), c.exitButton);
    EXPECT_EQ(d.StatBar->ButtonByName("Eksport")->ShortCut(), 114);
  }
  printer_->PreviewTitle = " Invoices ";
  for (int lang : {0, 1}) {
    EMException::Language = lang;
    TFmMPrinterPreviewDlg d(nullptr, printer_.get());
    EXPECT_EQ(Caption(&d), " Invoices ");
  }
}

TEST_F(PreviewDlgTest, PlacementReadAndWritten) {
  const int sw = Screen->Width(), sh = Screen->Height();
  {
    TFmMPrinterPreviewDlg d(nullptr, printer_.get());
    const int w = std::min(d.Width(), sw), h = std::min(d.Height(), sh);
    d.ReadSettings();  // first use: maximised over the design size, centred
    EXPECT_EQ(d.WindowState(), wsMaximized);
    d.SetWindowState(wsNormal);
    EXPECT_EQ(d.BoundsRect(), TRect((sw - w) / 2, (sh - h) / 2, (sw - w) / 2 + w, (sh - h) / 2 + h));
  }
  WriteReg({{"Left", 5000}, {"Top", -3}, {"Width", sw + 100}, {"Height", 400}, {"Maximized", 0}});
  {
    TFmMPrinterPreviewDlg d(nullptr, printer_.get());
    d.ReadSettings();
    EXPECT_EQ(d.WindowState(), wsNormal);
    EXPECT_EQ(d.Width(), sw);
    EXPECT_EQ(d.Left(), 0);
    EXPECT_EQ(d.Top(), 0);
    EXPECT_EQ(d.Height(), 400);
  }
  WriteReg({{"Left", 5000}, {"Width", 700}});
  {
    TFmMPrinterPreviewDlg d(nullptr, printer_.get());
    d.ReadSettings();
    EXPECT_EQ(d.Left(), sw - 700);
    d.SetBounds(10, 20, 650, 350);
    d.WriteSettings();
    EXPECT_EQ(ReadReg("Left"), 10);
    EXPECT_EQ(ReadReg("Height"), 350);
    EXPECT_EQ(ReadReg("Maximized"), 0);
    d.SetWindowState(wsMaximized);
    d.WriteSettings();  // maximised: only the flag
    EXPECT_EQ(ReadReg("Maximized"), 1);
    EXPECT_EQ(ReadReg("Left"), 10);
    EXPECT_EQ(ReadReg("Width"), 650);
  }
  {
    // A value of another type leaves the defaults.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("Top", "12");
  }
  TFmMPrinterPreviewDlg d(nullptr, printer_.get());
  d.ReadSettings();
  EXPECT_EQ(d.WindowState(), wsMaximized);
}

TEST_F(PreviewDlgTest, ZoomStepsAndTheZoomBox) {
  BuildText(10, 2);
  TFmMPrinterPreviewDlg* d = Open();
  TMPrintPreview* p = d->Preview();
  struct Step {
    int from;
    bool up;
    int to;
  } steps[] = {{110, true, 125}, {110, false, 100}, {500, true, 500}, {700, true, 700}, {10, false, 10}};
  for (const Step& s : steps) {
    p->SetZoom(s.from);
    d->PreviewSetNextZoom(p, s.up);
    EXPECT_EQ(p->Zoom(), s.to) << s.from << (s.up ? " up" : " down");
  }
  EXPECT_EQ(WideToUtf8(d->CbZoom->GetText()), "10");  // follows the control

  d->CbZoom->SetFocus();
  t::ProcessMessagesUntil([d] { return d->CbZoom->Focused(); }, 2000);
  auto type = [&](const char* text) {
    d->CbZoom->SetText(UnicodeString());
    p->SetZoom(100);
    d->CbZoom->SetText(UnicodeString());
    for (const char* c = text; *c; ++c) t::SimulateText(W(std::string(1, *c)), d->CbZoom);
    Application->ProcessMessages();
  };
  type("7");
  EXPECT_EQ(p->Zoom(), 100);  // 7 alone waits for more
  type("75");
  EXPECT_EQ(p->Zoom(), 75);
  const int beeps = t::BeepCount();
  type("2000");
  EXPECT_EQ(p->Zoom(), 200);
  EXPECT_EQ(t::BeepCount(), beeps + 1);

  type("ab");
  d->CbZoomExit(d->CbZoom);
  EXPECT_EQ(WideToUtf8(d->CbZoom->GetText()), "100");
  d->CbZoom->SetText(W("5"));  // set, not typed: the box completes from its list
  d->CbZoomExit(d->CbZoom);
  EXPECT_EQ(p->Zoom(), 10);

  // Esc puts the zoom back and hands the focus to the preview; Enter
  // applies what was typed on leaving.
  d->CbZoom->SetFocus();
  t::ProcessMessagesUntil([d] { return d->CbZoom->Focused(); }, 2000);
  d->CbZoom->SetText(W("3"));
  char16_t esc = 27;
  d->CbZoomKeyPress(d->CbZoom, esc);
  Application->ProcessMessages();
  EXPECT_EQ(esc, 0);
  EXPECT_EQ(WideToUtf8(d->CbZoom->GetText()), "10");
  EXPECT_TRUE(p->Focused());
  d->CbZoom->SetFocus();
  t::ProcessMessagesUntil([d] { return d->CbZoom->Focused(); }, 2000);
  d->CbZoom->SetText(W("3"));
  char16_t enter = 13;
  d->CbZoomKeyPress(d->CbZoom, enter);
  t::ProcessMessagesUntil([p] { return p->Focused(); }, 2000);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(p->Zoom(), 10);
}

TEST_F(PreviewDlgTest, PageIndicatorFollowsTheView) {
  BuildText(200, 40);
  TFmMPrinterPreviewDlg* d = Open();
  TMPrintPreview* p = d->Preview();
  ASSERT_EQ(p->PrintDoc()->GetPageCount(), 5);
  Application->ProcessMessages();
  EXPECT_EQ(Caption(d->PanPage), "1 / 5");
  // A zoom where one page fits the height, then the view from the middle
  // of the second page to the middle of the third.
  p->SetZoom(p->CalculateZoomForPage(p->ClientHeight(), true));
  d->PreviewTrackPosition(p, 0, p->VerticalPitch() + p->VerticalPitch() / 2);
  EXPECT_EQ(Caption(d->PanPage), "2..3 / 5");
  p->SetPrintDoc(nullptr);
  d->PreviewTrackPosition(p, 0, 0);
  EXPECT_EQ(Caption(d->PanPage), "1");
}

TEST_F(PreviewDlgTest, CommandsKeysAndWheel) {
  BuildText(12, 2);
  bool asked = false;
  printer_->OnGetExportTypes.Code = [&](bool& a, bool& b, bool& c, bool& e) {
    asked = true;
    a = b = c = e = false;
  };
  TFmMPrinterPreviewDlg* d = Open();
  TMPrintPreview* p = d->Preview();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(d->SbExport->Enabled());
  EXPECT_FALSE(d->StatBar->ButtonByName("Eksport")->Enabled());
  printer_->OnGetExportTypes.Code = [](bool&, bool&, bool& pdf, bool&) { pdf = true; };
  d->DostosujStatBarButton();
  EXPECT_TRUE(d->SbExport->Enabled());

  d->SbLastPageClick(nullptr);
  const int end = p->VertScrollBar()->Position();
  EXPECT_GT(end, 0);
  d->SbNextPageClick(nullptr);
  EXPECT_EQ(p->VertScrollBar()->Position(), end);
  d->SbFirstPageClick(nullptr);
  EXPECT_EQ(p->VertScrollBar()->Position(), 0);
  d->SbNextPageClick(nullptr);
  EXPECT_EQ(p->VertScrollBar()->Position(), p->VerticalPitch());

  // The wheel scrolls by its delta while the preview has the focus.
  ASSERT_TRUE(p->VertScrollBar()->IsScrollBarVisible());
  const int at = p->VertScrollBar()->Position();
  bool handled = false;
  d->FormMouseWheel(d, TShiftState(), -120, TPoint(100, 100), handled);
  EXPECT_EQ(p->VertScrollBar()->Position(), at + 120);
  EXPECT_FALSE(handled);

  // Zoom commands: page width, whole page never wider.
  d->SbPageWidthClick(nullptr);
  const int width = p->Zoom();
  d->SbPageSizeClick(nullptr);
  EXPECT_LE(p->Zoom(), width);

  // Status buttons act only while the preview is the active control.
  bool dummy = false;
  d->CbZoom->SetFocus();
  t::ProcessMessagesUntil([d] { return d->ActiveControl() == d->CbZoom; }, 2000);
  d->StatBarButtonClick(d->StatBar, d->StatBar->ButtonByName("Wyjscie"), dummy);
  EXPECT_EQ(d->ModalResult(), mrNone);
  p->SetFocus();
  t::ProcessMessagesUntil([d, p] { return d->ActiveControl() == p; }, 2000);
  d->StatBarButtonClick(d->StatBar, d->StatBar->ButtonByName("Wyjscie"), dummy);
  EXPECT_EQ(d->ModalResult(), mrCancel);

  // Esc in the preview closes, Shift+Esc does not.
  d->SetModalResult(mrNone);
  WORD key = VK_ESCAPE;
  d->PreviewKeyDown(p, key, TShiftState() << ssShift);
  EXPECT_EQ(d->ModalResult(), mrNone);
  d->PreviewKeyDown(p, key, TShiftState() << ssCtrl);
  EXPECT_EQ(d->ModalResult(), mrCancel);

  // Settings that changed rebuild the document.
  int configs = 0;
  printer_->OnConfig.Code = [&](TMPrinter*, bool& accepted) {
    ++configs;
    accepted = true;
  };
  d->SbConfigClick(nullptr);
  EXPECT_EQ(configs, 1);
  EXPECT_EQ(p->PrintDoc(), printer_->TextDoc());
}

TEST_F(PreviewDlgTest, ExecuteRemembersThePlacementAndPictures) {
  InstallStockPreviewDialog();
  for (int lang : {0, 1}) {
    for (bool graphic : {true, false}) {
      if (graphic) UseGraphic(9);
      else BuildText(12, 4);
      EMException::Language = lang;
      std::string name = std::string("preview_window_") + (graphic ? "graphic" : "text") + (lang ? "_en" : "_pl");
      WriteReg({{"Left", 30}, {"Top", 40}, {"Width", 700}, {"Height", 520}, {"Maximized", 0}});
      bool driven = false;
      t::DriveNextModal([&](TCustomForm* form) {
        auto* d = dynamic_cast<TFmMPrinterPreviewDlg*>(form);
        ASSERT_NE(d, nullptr);
        Application->ProcessMessages();
        EXPECT_EQ(d->WindowState(), wsNormal);
        EXPECT_EQ(d->BoundsRect(), TRect(30, 40, 730, 560));
        EXPECT_TRUE(t::SaveControlToPng(d, Png((name + ".png").c_str())));
        driven = true;
        t::SimulateKey(VK_ESCAPE, TShiftState(), d->Preview());
      });
      printer_->ModalPreview();
      EXPECT_TRUE(driven);
      EXPECT_EQ(ReadReg("Maximized"), 0);
      EXPECT_EQ(ReadReg("Width"), 700);
      EXPECT_EQ(ReadReg("Left"), 30);
    }
  }
  TMPrinter::StockPreview = nullptr;
}

}  // namespace
