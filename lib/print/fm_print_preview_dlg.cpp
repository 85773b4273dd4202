#include "lib/print/fm_print_preview_dlg.h"

#include <algorithm>
#include <memory>

#include "lib/bars/status_button_bar.h"
#include "lib/foundation/tx_tools.h"
#include "lib/print/fm_print_cfg.h"
#include "lib/print/fm_print_form_kit.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/registry/registry.h"
#include "platform/rtl/conversions.h"

using fm_print::DrawGlyph;
using fm_print::Glyph;
using fm_print::Lang;

namespace {

constexpr const char* kPreviewKey = "Software\\Norvel\\Vx5Print\\RunTime\\Preview";
constexpr const char* kZoomSteps = "500\n400\n250\n200\n125\n100\n64\n50\n32\n25\n16\n10";

int ZoomOf(const AnsiString& text) {
  const AnsiString digits = TxTools(Trim(text)).DelAnyOtherChar("0123456789");
  if (digits.empty() || digits.size() > 9) return digits.empty() ? -1 : 1000000;
  return StrToIntDef(digits, -1);
}

}  // namespace

TFmMPrinterPreviewDlg::TFmMPrinterPreviewDlg(TComponent* owner, TMPrinter* printer)
    : TForm(owner), FPrinter(printer) {
  SetName("FmMPrinterPreviewDlg");
  SetBorderIcons(TBorderIcons{biSystemMenu, biMaximize});
  SetScaled(false);
  SetColor(clGray);
  Font()->SetName("Arial");
  Font()->SetHeight(-13);
  Font()->SetCharset(238);
  SetClientSize(624, 441);
  Constraints()->SetMinWidth(624);
  Constraints()->SetMinHeight(300);
  SetPosition(poDesigned);
  OnMouseWheel = Bind(this, &TFmMPrinterPreviewDlg::FormMouseWheel);

  PanTools = new TPanel(this);
  PanTools->SetName("PanTools");
  PanTools->SetParent(this);
  PanTools->SetBounds(0, 0, 624, 30);
  PanTools->SetAlign(alTop);
  PanTools->SetBevelOuter(bvNone);
  PanTools->SetCaption(AnsiString());
  PanTools->Font()->SetName("Arial");
  PanTools->Font()->SetHeight(-12);
  PanTools->SetParentFont(false);

  auto button = [&](const char* name, int left, Glyph glyph, void (TFmMPrinterPreviewDlg::*click)(TObject*)) {
    auto* b = new TSpeedButton(this);
    b->SetName(name);
    b->SetParent(PanTools);
    b->SetBounds(left, 0, 32, 29);
    b->SetFlat(true);
    DrawGlyph(b->Glyph(), glyph);
    b->SetNumGlyphs(2);
    b->SetShowHint(true);
    b->OnClick = Bind(this, click);
    return b;
  };
  SbHelp = button("SbHelp", 0, Glyph::Help, &TFmMPrinterPreviewDlg::SbHelpClick);
  SbHelp->SetVisible(false);
  SbFirstPage = button("SbFirstPage", 40, Glyph::First, &TFmMPrinterPreviewDlg::SbFirstPageClick);
  SbPreviousPage = button("SbPreviousPage", 72, Glyph::Previous, &TFmMPrinterPreviewDlg::SbPreviousPageClick);
  SbNextPage = button("SbNextPage", 184, Glyph::Next, &TFmMPrinterPreviewDlg::SbNextPageClick);
  SbLastPage = button("SbLastPage", 216, Glyph::Last, &TFmMPrinterPreviewDlg::SbLastPageClick);
  SbPageSize = button("SbPageSize", 256, Glyph::PageSize, &TFmMPrinterPreviewDlg::SbPageSizeClick);
  SbPageWidth = button("SbPageWidth", 288, Glyph::PageWidth, &TFmMPrinterPreviewDlg::SbPageWidthClick);
  SbPrint = button("SbPrint", 512, Glyph::Print, &TFmMPrinterPreviewDlg::SbPrintClick);
  SbConfig = button("SbConfig", 552, Glyph::Config, &TFmMPrinterPreviewDlg::SbConfigClick);
  SbExit = button("SbExit", 584, Glyph::Exit, &TFmMPrinterPreviewDlg::SbExitClick);
  SbExport = button("SbExport", 480, Glyph::Export, &TFmMPrinterPreviewDlg::SbExportClick);

  PanPage = new TPanel(this);
  PanPage->SetName("PanPage");
  PanPage->SetParent(PanTools);
  PanPage->SetBounds(104, 0, 80, 29);
  PanPage->SetBevelOuter(bvNone);
  PanPage->SetParentFont(false);
  PanPage->Font()->SetName("Arial");
  PanPage->Font()->SetHeight(-12);
  PanPage->Font()->SetStyle(TFontStyles() << fsBold);
  PanPage->SetShowHint(true);
  PanPage->SetCaption(AnsiString());

  PanZoom = new TPanel(this);
  PanZoom->SetName("PanZoom");
  PanZoom->SetParent(PanTools);
  PanZoom->SetBounds(320, 0, 160, 29);
  PanZoom->SetBevelOuter(bvNone);
  PanZoom->SetAlignment(taLeftJustify);
  PanZoom->SetCaption(AnsiString());

  CbZoom = new TComboBox(this);
  CbZoom->SetName("CbZoom");
  CbZoom->SetParent(PanZoom);
  CbZoom->SetBounds(104, 4, 53, CbZoom->Height());
  CbZoom->SetMaxLength(4);
  CbZoom->SetTabStop(false);
  CbZoom->SetShowHint(true);
  CbZoom->Items()->SetText(kZoomSteps);
  CbZoom->OnChange = Bind(this, &TFmMPrinterPreviewDlg::CbZoomChange);
  CbZoom->OnExit = Bind(this, &TFmMPrinterPreviewDlg::CbZoomExit);
  CbZoom->OnKeyPress = Bind(this, &TFmMPrinterPreviewDlg::CbZoomKeyPress);

  LblZoom = new TLabel(this);
  LblZoom->SetName("LblZoom");
  LblZoom->SetParent(PanZoom);
  LblZoom->SetLeft(4);
  LblZoom->SetTop(8);
  LblZoom->SetFocusControl(CbZoom);
  LblZoom->SetShowHint(true);

  StatBar = new TMStatusButtonBar(this);
  StatBar->SetName("StatBar");
  StatBar->SetParent(this);
  StatBar->SetAlign(alBottom);
  StatBar->SetHeight(21);
  StatBar->Buttons()->BeginUpdate();
  auto status = [&](const char* name, const char* text, WORD key) {
    TMStatusButton* b = StatBar->Buttons()->Add();
    b->SetName(name);
    b->SetText(A(text));
    b->SetShortCut(key);
  };
  status("Eksport", "Eksport", 114);
  status("Wydruk", "Wydruk", 115);
  status("Ustawienia", "Ustawienia", 116);
  status("Wyjscie", "Wyjście", 27);
  StatBar->Buttons()->EndUpdate();
  StatBar->OnButtonClick = Bind(this, &TFmMPrinterPreviewDlg::StatBarButtonClick);

  FPreview = new TMPrintPreview(nullptr);
  FPreview->SetParent(this);
  FPreview->SetAlign(alClient);
  FPreview->SetTabOrder(0);
  FPreview->SetTabStop(true);
  FPreview->OnUpdatePosition = Bind(this, &TFmMPrinterPreviewDlg::PreviewUpdatePosition);
  FPreview->OnTrackPosition = Bind(this, &TFmMPrinterPreviewDlg::PreviewTrackPosition);
  FPreview->OnSetNextZoom = Bind(this, &TFmMPrinterPreviewDlg::PreviewSetNextZoom);
  FPreview->OnZoomChange = Bind(this, &TFmMPrinterPreviewDlg::PreviewZoomChange);
  FPreview->OnKeyDown = Bind(this, &TFmMPrinterPreviewDlg::PreviewKeyDown);

  SetCaption(Lang("Print preview", "Podgląd wydruku"));
  SbHelp->SetHint(Lang("Information - F1", "Informacja - F1"));
  SbFirstPage->SetHint(Lang("First page - Ctrl + PgUp", "Pierwsza strona - Ctrl + PgUp"));
  SbPreviousPage->SetHint(Lang("Previous page - PgUp", "Poprzednia strona - PgUp"));
  PanPage->SetHint(Lang("Page no / count", "Nr strony"));
  SbNextPage->SetHint(Lang("Next page - PgDn", "Następna strona - PgDn"));
  SbLastPage->SetHint(Lang("Last page - Ctrl + PgDn", "Ostatnia strona - Ctrl + PgDn"));
  SbPageSize->SetHint(Lang("Page size - right /", "Cała strona - prawy /"));
  SbPageWidth->SetHint(Lang("Page width - right *", "Szerokość strony - prawa *"));
  LblZoom->SetCaption(Lang("&Zoom %:", "&Powiększenie %:"));
  LblZoom->SetHint(Lang("Zoom change: right + / -", "zmiana powiększenia: prawy + / -"));
  CbZoom->SetHint(Lang("manual zoom adjust 10..1000 %", "dowolne powiększenie od 10 do 1000 %"));
  SbExport->SetHint(Lang("Export to file - F3", "Eksport do pliku - F3"));
  SbPrint->SetHint(Lang("Print - F4", "Wydruk - F4"));
  SbConfig->SetHint(Lang("Settings - F5", "Konfiguracja - F5"));
  SbExit->SetHint(Lang("Exit - Esc", "Wyjście - Esc"));
  if (EMException::IsEnglish()) {
    StatBar->ButtonByName("Eksport")->SetText("Export");
    StatBar->ButtonByName("Wydruk")->SetText("Print");
    StatBar->ButtonByName("Ustawienia")->SetText("Settings");
    StatBar->ButtonByName("Wyjscie")->SetText("Exit");
  }
  if (FPrinter && !Trim(FPrinter->PreviewTitle).empty()) SetCaption(FPrinter->PreviewTitle);
  SetActiveControl(FPreview);
  DoCreate();
}

TFmMPrinterPreviewDlg::~TFmMPrinterPreviewDlg() {
  // The preview goes first: it borrows a document of the printer.
  delete FPreview;
  FPreview = nullptr;
  DestroyComponents();
}

void TFmMPrinterPreviewDlg::Execute(TMPrinter* printer) {
  auto dlg = std::make_unique<TFmMPrinterPreviewDlg>(nullptr, printer);
  dlg->ReadSettings();
  dlg->Rebuild(false);
  dlg->DostosujStatBarButton();
  dlg->ShowModal();
  dlg->WriteSettings();
}

void TFmMPrinterPreviewDlg::ReadSettings() {
  const int sw = Screen->Width();
  const int sh = Screen->Height();
  int w = std::clamp(Width(), 0, std::max(sw, 0));
  int h = std::clamp(Height(), 0, std::max(sh, 0));
  int left = (sw - w) / 2;
  int top = (sh - h) / 2;
  bool maximized = true;
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(kPreviewKey)) {
      bool all = true;
      for (const char* name : {"Left", "Top", "Width", "Height"})
        if (all && (!reg.ValueExists(name) || reg.GetDataType(name) != rdInteger)) all = false;
      if (all) {
        w = std::max(0, std::min(reg.ReadInteger("Width"), sw));
        h = std::max(0, std::min(reg.ReadInteger("Height"), sh));
        left = std::max(0, std::min(reg.ReadInteger("Left"), sw - w));
        top = std::max(0, std::min(reg.ReadInteger("Top"), sh - h));
        if (reg.ValueExists("Maximized") && reg.GetDataType("Maximized") == rdInteger)
          maximized = reg.ReadInteger("Maximized") != 0;
      }
      reg.CloseKey();
    }
  }
  SetBounds(left, top, w, h);
  SetWindowState(maximized ? wsMaximized : wsNormal);
}

void TFmMPrinterPreviewDlg::WriteSettings() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.OpenKey(kPreviewKey, true);
  if (reg.ValueExists("Maximized")) reg.DeleteValue("Maximized");
  reg.WriteInteger("Maximized", WindowState() == wsMaximized ? 1 : 0);
  if (WindowState() == wsNormal) {
    const int values[4] = {Left(), Top(), Width(), Height()};
    const char* names[4] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
      if (reg.ValueExists(names[i])) reg.DeleteValue(names[i]);
      reg.WriteInteger(names[i], values[i]);
    }
  }
  reg.CloseKey();
}

void TFmMPrinterPreviewDlg::Rebuild(bool OnlyIfNeeded) {
  FPreview->SetPrintDoc(nullptr);
  if (!OnlyIfNeeded) FPrinter->ReadConfig();
  const bool text =
      FPrinter->PrintOptions == mpoText || (FPrinter->PrintOptions == mpoBoth && FPrinter->PreviewPrefersText);
  if (text) {
    if (!OnlyIfNeeded || FPrinter->GraphicDocNeedsRebuild()) FPrinter->ClearGraphicDoc();
    if (!OnlyIfNeeded || FPrinter->TextDocNeedsRebuild() || FPrinter->TextDoc()->GetPageCount() == 0)
      FPrinter->RebuildTextDoc();
    FPreview->SetPrintDoc(FPrinter->TextDoc());
  } else {
    if (!OnlyIfNeeded || FPrinter->TextDocNeedsRebuild()) FPrinter->ClearTextDoc();
    if (!OnlyIfNeeded || FPrinter->GraphicDocNeedsRebuild() || FPrinter->GraphicDoc()->GetPageCount() == 0)
      FPrinter->RebuildGraphicDoc();
    FPreview->SetPrintDoc(FPrinter->GraphicDoc());
  }
  FPreview->MoveToPage(0);
  FPreview->HorzScrollBar()->SetLineDiv(FPrinter->ScrollDiv());
  FPreview->VertScrollBar()->SetLineDiv(FPrinter->ScrollDiv());
  FPreview->Font()->Assign(FPrinter->TextFont());
  FPreview->SetFactor(FPrinter->Factor());
  int width = FPreview->Width();
  if (WindowState() == wsMaximized) width += Screen->Width() - Width();
  FPreview->SetZoom(FPreview->CalculateZoomForPage(width, false));
}

void TFmMPrinterPreviewDlg::DostosujStatBarButton() {
  bool available = true;
  if (FPrinter->OnGetExportTypes) {
    bool emf = false, pdf = false, mail = false, text = false;
    FPrinter->OnGetExportTypes(emf, pdf, mail, text);
    available = emf || pdf || mail || text;
  }
  if (TMStatusButton* b = StatBar->FindButton("Eksport")) b->SetEnabled(available);
  SbExport->SetEnabled(available);
}

void TFmMPrinterPreviewDlg::PreviewUpdatePosition(TMAutoScrollingControl* sender, int horz, int vert) {
  PreviewTrackPosition(sender, horz, vert);
  PanPage->Repaint();
  ShowZoom();
}

void TFmMPrinterPreviewDlg::PreviewTrackPosition(TMAutoScrollingControl*, int, int vert) {
  int first = 0, last = 0;
  FPreview->VerticalPositionToPageRange(first, last, vert);
  AnsiString text = IntToStr(first + 1);
  if (first < last) text += ".." + IntToStr(last + 1);
  if (FPreview->PrintDoc() && FPreview->PrintDoc()->GetPageCount() > 0)
    text += " / " + IntToStr(FPreview->PrintDoc()->GetPageCount());
  PanPage->SetCaption(text);
}

void TFmMPrinterPreviewDlg::PreviewSetNextZoom(TMPrintPreview*, bool up) {
  const int zoom = FPreview->Zoom();
  TStrings* items = CbZoom->Items();
  const int n = items->Count();
  for (int k = 0; k < n; ++k) {
    const int i = up ? n - 1 - k : k;
    const int v = StrToIntDef(Trim(items->Strings(i)), -1);
    if (v < 0) continue;
    if (up ? v > zoom : v < zoom) {
      FPreview->SetZoom(v);
      return;
    }
  }
}

void TFmMPrinterPreviewDlg::PreviewZoomChange(TObject*) { ShowZoom(); }

void TFmMPrinterPreviewDlg::PreviewKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_ESCAPE && !shift.Contains(ssShift) && !shift.Contains(ssAlt)) SbExitClick(this);
}

void TFmMPrinterPreviewDlg::SbFirstPageClick(TObject*) { FPreview->MoveToPage(0); }
void TFmMPrinterPreviewDlg::SbPreviousPageClick(TObject*) { FPreview->MoveByNPages(-1); }
void TFmMPrinterPreviewDlg::SbNextPageClick(TObject*) { FPreview->MoveByNPages(1); }

void TFmMPrinterPreviewDlg::SbLastPageClick(TObject*) {
  if (FPreview->PrintDoc()) FPreview->MoveToPage(FPreview->PrintDoc()->GetPageCount());
}

void TFmMPrinterPreviewDlg::SbPageSizeClick(TObject*) {
  const int byWidth = FPreview->CalculateZoomForPage(FPreview->Width(), false);
  const int byHeight = FPreview->CalculateZoomForPage(FPreview->Height(), true);
  FPreview->SetZoom(std::min(byWidth, byHeight));
}

void TFmMPrinterPreviewDlg::SbPageWidthClick(TObject*) {
  FPreview->SetZoom(FPreview->CalculateZoomForPage(FPreview->Width(), false));
}

void TFmMPrinterPreviewDlg::SbExportClick(TObject*) { FPrinter->Export(FPreview); }
void TFmMPrinterPreviewDlg::SbPrintClick(TObject*) { FPrinter->SmartPrint(FPreview); }

void TFmMPrinterPreviewDlg::SbConfigClick(TObject*) {
  if (FPrinter->ModalConfig()) Rebuild(true);
}

void TFmMPrinterPreviewDlg::SbExitClick(TObject*) { SetModalResult(mrCancel); }
void TFmMPrinterPreviewDlg::SbHelpClick(TObject*) {}

int TFmMPrinterPreviewDlg::TypedZoom() const { return ZoomOf(WideToAnsi(CbZoom->GetText())); }

void TFmMPrinterPreviewDlg::ShowZoom() {
  // Written from code: the box's change event must not apply it again.
  TNotifyEvent change = CbZoom->OnChange;
  CbZoom->OnChange = TNotifyEvent();
  CbZoom->SetText(IntToStrW(FPreview->Zoom()));
  CbZoom->OnChange = change;
}

void TFmMPrinterPreviewDlg::CbZoomChange(TObject*) {
  if (CbZoom->DroppedDown()) return;
  const int v = TypedZoom();
  if (v > 1000) {
    MessageBeep(0xFFFFFFFF);
  } else if (v >= 10) {
    FPreview->SetZoom(v);
  }
}

void TFmMPrinterPreviewDlg::CbZoomExit(TObject*) {
  const int v = TypedZoom();
  if (v < 0) ShowZoom();
  else FPreview->SetZoom(v);
}

void TFmMPrinterPreviewDlg::CbZoomKeyPress(TObject*, char16_t& key) {
  if (key == 13) {
    key = 0;
    FPreview->SetFocus();
  } else if (key == 27) {
    key = 0;
    ShowZoom();
    FPreview->SetFocus();
  }
}

void TFmMPrinterPreviewDlg::StatBarButtonClick(TMStatusButtonBar*, TMStatusButton* button, bool&) {
  if (ActiveControl() != FPreview || !button) return;
  if (button->HasName("Eksport")) SbExportClick(this);
  else if (button->HasName("Wydruk")) SbPrintClick(this);
  else if (button->HasName("Ustawienia")) SbConfigClick(this);
  else if (button->HasName("Wyjscie")) SbExitClick(this);
}

void TFmMPrinterPreviewDlg::FormMouseWheel(TObject*, TShiftState, int wheelDelta, TPoint, bool&) {
  if (FPreview->VertScrollBar()->IsScrollBarVisible() && ActiveControl() == FPreview)
    FPreview->VertScrollBar()->SetPosition(FPreview->VertScrollBar()->Position() - wheelDelta);
}

void InstallStockPreviewDialog() {
  InstallStockPrintDialogs();
  TMPrinter::StockPreview = [](TMPrinter* printer) { TFmMPrinterPreviewDlg::Execute(printer); };
}
