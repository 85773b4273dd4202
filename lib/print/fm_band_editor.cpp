#include "lib/print/fm_band_editor.h"

#include "lib/errors/em_exception.h"
#include "lib/grids/m_header.h"
#include "lib/grids/m_section.h"
#include "lib/grids/m_text_grid.h"
#include "lib/print/band_editor_prop.h"
#include "lib/print/band_editor_status.h"
#include "lib/controls/mok_painters.h"
#include "lib/print/fm_print_form_kit.h"
#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "lib/print/print_project.h"
#include "lib/print/print_style.h"
#include "lib/print/m_printer.h"
#include "lib/print/print_document.h"
#include "lib/print/print_page.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/list_controls.h"
#include "platform/registry/registry.h"

namespace {
const char* const kSettingsKey = "Software\\Norvel\\Vx5Print\\Designer\\BandEditor";
}

using fm_print::Lang;

void TMPrintBandEditorHook::InvalidateSelection(TPersistent* item) { editor_->InvalidateSelection(item); }

namespace {

template <class C>
C* Make(TComponent* owner, TWinControl* parent, const char* name) {
  C* c = new C(owner);
  c->SetName(name);
  c->SetParent(parent);
  return c;
}

TSpeedButton* MakeSpeed(TFmMPrintBandEditor* f, TWinControl* parent, const char* name, int l, int t, int w, int h,
                        bool flat, const AnsiString& hint) {
  TSpeedButton* b = Make<TSpeedButton>(f, parent, name);
  b->SetBounds(l, t, w, h);
  b->SetFlat(flat);
  if (!hint.empty()) {
    b->SetHint(hint);
    b->SetShowHint(true);
  }
  return b;
}

// The property grid, with its own cursor computation reachable from the
// window's navigation handler.
class TBandPropGrid : public TMTextGrid {
 public:
  using TMTextGrid::TMTextGrid;
  using TMCustomGrid::DefaultNavigation;
};

}  // namespace

TFmMPrintBandEditor::TFmMPrintBandEditor(TComponent* owner, TMPrintBand* band, TObject* sender,
                                         TNotifyEvent onChange, TMPrintProject* project, bool linesOnly)
    : TForm(owner), FBand(band), FSender(sender), FOnChange(onChange), FProject(project), FLinesOnly(linesOnly) {
  SetName("FmMPrintBandEditor");
  SetBounds(327, 267, 600, 450);
  SetClientWidth(584);
  SetClientHeight(411);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  Font()->SetStyle(TFontStyles() << fsBold);
  SetCaption(Lang("Band editor", "Edycja parametrów pasma"));

  StatusBar = Make<TStatusBar>(this, this, "StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->SetHeight(19);
  for (int w : {85, 150, 150, 150, 50}) {
    TStatusPanel* panel = StatusBar->Panels()->Add();
    panel->SetWidth(w);
    if (w != 50) panel->SetAlignment(taCenter);
  }
  PanCtrls = Make<TPanel>(this, this, "PanCtrls");
  PanCtrls->SetAlign(alTop);
  PanCtrls->SetHeight(185);
  PanCtrls->SetBevelOuter(bvNone);
  Splitter = Make<TSplitter>(this, this, "Splitter");
  Splitter->SetAlign(alTop);
  Splitter->SetTop(185);
  Splitter->SetHeight(12);
  PgCtrl = Make<TPageControl>(this, this, "PgCtrl");
  PgCtrl->SetAlign(alClient);
  PgCtrl->SetTabStop(false);
  TsText = Make<TTabSheet>(this, nullptr, "TsText");
  TsText->SetPageControl(PgCtrl);
  TsText->SetCaption(Lang("&Text project", "Projekt &Tekstowy"));
  TsGraph = Make<TTabSheet>(this, nullptr, "TsGraph");
  TsGraph->SetPageControl(PgCtrl);
  TsGraph->SetCaption(Lang("&Graphic project", "Projekt &Graficzny"));
  PgCtrl->SetActivePage(TsGraph);
  SBText = Make<TScrollBox>(this, TsText, "SBText");
  SBGraph = Make<TScrollBox>(this, TsGraph, "SBGraph");
  for (TScrollBox* sb : {SBText, SBGraph}) {
    sb->SetAlign(alClient);
    sb->Font()->SetName("Courier New");
    sb->Font()->SetHeight(-12);
    sb->Font()->SetPitch(fpFixed);
  }

  SbDown = MakeSpeed(this, PanCtrls, "SbDown", 248, 136, 41, 40, true, Lang("Draw object later", "Rysuj obiekt później"));
  SbDel = MakeSpeed(this, PanCtrls, "SbDel", 249, 48, 41, 40, true, Lang("Remove object", "Usuń obiekt"));
  SbUp = MakeSpeed(this, PanCtrls, "SbUp", 249, 94, 41, 40, true, Lang("Draw object sooner", "Rysuj obiekt wcześniej"));
  SbNew = MakeSpeed(this, PanCtrls, "SbNew", 248, 8, 41, 40, true, Lang("New object", "Nowy obiekt"));
  SbPrint = MakeSpeed(this, PanCtrls, "SbPrint", 544, 48, 41, 40, true, Lang("Test print", "Wydruk testowy"));
  SbPrint->SetAnchors(TAnchors() << akTop << akRight);
  fm_print::DrawGlyph(SbPrint->Glyph(), fm_print::Glyph::Print);
  SbPrint->SetNumGlyphs(2);
  CbCondensed = Make<TCheckBox>(this, PanCtrls, "CbCondensed");
  CbCondensed->SetBounds(8, 140, 117, 17);
  CbCondensed->SetAnchors(TAnchors() << akLeft << akBottom);
  CbCondensed->SetCaption(Lang("Condensed &mode", "Tryb &Condensed"));
  CbCondensed->SetHint(Lang("A band property (for text mode only)", "Własność pasma (tylko dla trybu tekstowego)"));
  CbCondensed->SetShowHint(true);
  SbRows = MakeSpeed(this, PanCtrls, "SbRows", 8, 8, 113, 30, false, AnsiString());
  SbColumns = MakeSpeed(this, PanCtrls, "SbColumns", 8, 40, 113, 30, false, AnsiString());
  SbStyles = MakeSpeed(this, PanCtrls, "SbStyles", 8, 72, 113, 30, false, AnsiString());
  SbFields = MakeSpeed(this, PanCtrls, "SbFields", 8, 104, 113, 30, false, AnsiString());
  SbRows->SetCaption(Lang("&Rows", "&Wiersze"));
  SbColumns->SetCaption(Lang("&Columns", "&Kolumny"));
  SbStyles->SetCaption(Lang("&Styles of text", "&Style tekstu"));
  SbFields->SetCaption(Lang("&Fields", "&Pola"));
  for (TSpeedButton* b : {SbRows, SbColumns, SbStyles, SbFields}) b->SetGroupIndex(1);
  SbFields->SetDown(true);
  SbExit = MakeSpeed(this, PanCtrls, "SbExit", 544, 8, 41, 40, true, Lang("Exit band editor", "Wyjście"));
  SbExit->SetAnchors(TAnchors() << akTop << akRight);
  fm_print::DrawGlyph(SbExit->Glyph(), fm_print::Glyph::Exit);
  SbExit->SetNumGlyphs(2);

  SbNew->OnClick = Bind(this, &TFmMPrintBandEditor::SbNewClick);
  SbUp->OnClick = Bind(this, &TFmMPrintBandEditor::SbUpClick);
  SbDown->OnClick = Bind(this, &TFmMPrintBandEditor::SbDownClick);
  SbExit->OnClick = Bind(this, &TFmMPrintBandEditor::SbExitClick);
  SbDel->OnClick = Bind(this, &TFmMPrintBandEditor::SbDelClick);
  SbPrint->OnClick = Bind(this, &TFmMPrintBandEditor::SbPrintClick);
  PanItems = Make<TPanel>(this, PanCtrls, "PanItems");
  PanItems->SetBounds(128, 8, 113, 169);
  PanItems->SetAnchors(TAnchors() << akLeft << akTop << akBottom);
  PanItems->SetBevelOuter(bvLowered);
  PamProperties = Make<TPanel>(this, PanCtrls, "PamProperties");
  PamProperties->SetBounds(296, 8, 241, 172);
  PamProperties->SetAnchors(TAnchors() << akLeft << akTop << akRight << akBottom);
  PamProperties->SetBevelOuter(bvLowered);
  auto makeHeader = [this](TWinControl* parent, const char* name,
                           std::initializer_list<std::pair<const char*, int>> sections) {
    TMHeader* h = Make<TMHeader>(this, parent, name);
    h->SetAlign(alTop);
    h->SetHeight(17);
    h->SetFloatingTitles(true);
    for (const auto& [sectionName, size] : sections) {
      TMSection* sec = h->Sections()->Add();
      sec->SetName(sectionName);
      sec->SetSize(size);
      sec->SetTitleAlignment(maCenter);
      sec->SetAllowClick(false);
    }
    return h;
  };
  HdItems = makeHeader(PanItems, "HdItems", {{"Items", 50}});
  HdProperties = makeHeader(PamProperties, "HdProperties", {{"Property", 150}, {"Value", 50}});
  HdItems->SectionByName("Items")->SetTitle(Lang("Objects", "Obiekty"));
  HdProperties->SectionByName("Property")->SetTitle(Lang("Property", "Właściwość obiektu"));
  HdProperties->SectionByName("Value")->SetTitle(Lang("Value", "Wartość"));
  GrItems = Make<TMTextGrid>(this, PanItems, "GrItems");
  GrItems->SetAlign(alClient);
  GrItems->SetHint(Lang("List of collection items", "Lista elementów"));
  GrItems->SetShowHint(true);
  GrItems->SetThumbTracking(true);
  GrItems->SetHeader(HdItems);
  GrItems->OnEnter = Bind(this, &TFmMPrintBandEditor::GrEnter);
  GrItems->OnSelectCell = Bind(this, &TFmMPrintBandEditor::GrItemsSelectCell);
  GrItems->OnGetText = Bind(this, &TFmMPrintBandEditor::GrItemsGetText);
  GrProperties = Make<TBandPropGrid>(this, PamProperties, "GrProperties");
  GrProperties->SetAlign(alClient);
  GrProperties->SetHint(Lang("Collection item properties", "Lista własności wybranego elementu"));
  GrProperties->SetShowHint(true);
  GrProperties->SetMode(mgmPreferEdit);
  GrProperties->SetStyle(mgsRowSelect);
  GrProperties->SetThumbTracking(true);
  GrProperties->SetHeader(HdProperties);
  GrProperties->OnEnter = Bind(this, &TFmMPrintBandEditor::GrEnter);
  GrProperties->OnNavigation = Bind(this, &TFmMPrintBandEditor::GrPropertiesNavigation);
  GrProperties->OnAcceptText = Bind(this, &TFmMPrintBandEditor::GrPropertiesAcceptText);
  GrProperties->OnButtonClick = Bind(this, &TFmMPrintBandEditor::GrPropertiesButtonClick);
  GrProperties->OnGetDropList = Bind(this, &TFmMPrintBandEditor::GrPropertiesGetDropList);
  GrProperties->OnGetEditStyle = Bind(this, &TFmMPrintBandEditor::GrPropertiesGetEditStyle);
  GrProperties->OnGetEditText = Bind(this, &TFmMPrintBandEditor::GrPropertiesGetEditText);
  GrProperties->OnGetText = Bind(this, &TFmMPrintBandEditor::GrPropertiesGetText);
  LblZoom = Make<TLabel>(this, PanCtrls, "LblZoom");
  LblZoom->SetBounds(8, 163, 56, 13);
  LblZoom->SetAnchors(TAnchors() << akLeft << akBottom);
  CbZoom = Make<TMokComboBox>(this, PanCtrls, "CbZoom");
  CbZoom->SetBounds(68, 159, 53, 22);
  CbZoom->SetAnchors(TAnchors() << akLeft << akBottom);
  CbZoom->SetHint(Lang("Band preview zoom factor", "Powiększenie podglądu projektu pasma"));
  CbZoom->SetShowHint(true);
  LblZoom->SetFocusControl(CbZoom);
  PgCtrl->OnChange = Bind(this, &TFmMPrintBandEditor::PgCtrlChange);
  PgCtrl->OnChanging = Bind(this, &TFmMPrintBandEditor::PgCtrlChanging);
  OnShow = Bind(this, &TFmMPrintBandEditor::PgCtrlChange);
  Timer = new TTimer(this);
  Timer->SetInterval(200);
  Timer->OnTimer = Bind(this, &TFmMPrintBandEditor::TimerTimer);
  SetKeyPreview(true);
  OnKeyDown = Bind(this, &TFmMPrintBandEditor::FormKeyDown);

  // The caption names the band the way the project knows it.
  AnsiString name;
  if (FProject) {
    for (int i = 0; i < FProject->GetBandCount(); ++i)
      if (FProject->GetBands(i) == FBand) {
        name = FProject->GetBandNames(i);
        break;
      }
  } else if (FBand) {
    name = FBand->Name();
  }
  SetCaption(GetText() + W(" - ") + AnsiToWide(name));

  FTextPreview = std::make_unique<TMPrintBandTextPreview>(nullptr, this, SBText);
  FGraphPreview = std::make_unique<TMPrintBandGraphPreview>(nullptr, this, SBGraph);
  FGraphPreview->SetLinesOnly(FLinesOnly);
  CbCondensed->SetTabStop(false);
  CbZoom->SetTabStop(false);
  SetCondensedBox();
  PrepareZoomCombo();
  SetCurrSelection(nullptr);
  HidePropList(false);
  ReselectSomething();
  RecreateItemList();
  RecreatePropList();
}

TFmMPrintBandEditor::~TFmMPrintBandEditor() {
  FCurrSelection = nullptr;
  FGraphPreview.reset();
  FTextPreview.reset();
}

void TFmMPrintBandEditor::SetCondensedBox() {
  TNotifyEvent saved = CbCondensed->OnClick;
  CbCondensed->OnClick = TNotifyEvent();
  try {
    CbCondensed->SetChecked(FBand->TextCondensed());
  } catch (...) {
    CbCondensed->OnClick = Bind(this, &TFmMPrintBandEditor::CbCondensedClick);
    throw;
  }
  (void)saved;
  CbCondensed->OnClick = Bind(this, &TFmMPrintBandEditor::CbCondensedClick);
}

TCollection* TFmMPrintBandEditor::KindItems(int kind) const {
  switch (kind) {
    case 0: return FBand->Rows();
    case 1: return FBand->Columns();
    case 2: return FBand->Styles();
    case 3: return FBand->Fields();
    default: return nullptr;
  }
}

TCollectionItem*& TFmMPrintBandEditor::LastOf(int kind) {
  switch (kind) {
    case 0: return FLastRow;
    case 1: return FLastColumn;
    case 2: return FLastStyle;
    case 3: return FLastField;
    default: return FNoLast = nullptr, FNoLast;
  }
}

void TFmMPrintBandEditor::SetCurrSelection(TPersistent* item) {
  TSpeedButton* kinds[4] = {SbRows, SbColumns, SbStyles, SbFields};
  for (TSpeedButton* b : kinds) b->OnClick = TNotifyEvent();
  struct Reattach {
    TFmMPrintBandEditor* f;
    TSpeedButton** kinds;
    ~Reattach() {
      for (int i = 0; i < 4; ++i) kinds[i]->OnClick = Bind(f, &TFmMPrintBandEditor::SbItemKindClick);
    }
  } reattach{this, kinds};
  if (item) {
    TPersistent* found = nullptr;
    for (int k = 0; k < 4 && !found; ++k) {
      TCollection* c = KindItems(k);
      for (int i = 0; i < c->Count(); ++i)
        if (c->Items(i) == item) {
          LastOf(k) = c->Items(i);
          FItemKind = k;
          found = item;
          break;
        }
    }
    item = found;
  }
  kinds[FItemKind >= 0 && FItemKind <= 2 ? FItemKind : 3]->SetDown(true);
  if (item == FCurrSelection) return;
  // The old selection may have left the band (and be freed): the previews
  // must not measure it, so its area is repainted whole instead.
  bool oldInBand = false;
  for (int k = 0; k < 4 && !oldInBand && FCurrSelection; ++k) {
    TCollection* c = KindItems(k);
    for (int i = 0; i < c->Count() && !oldInBand; ++i) oldInBand = c->Items(i) == FCurrSelection;
  }
  if (FCurrSelection && !oldInBand) {
    FCurrSelection = nullptr;
    FTextPreview->Invalidate();
    FGraphPreview->Invalidate();
  }
  HidePropList(true);
  if (GetTextMode())
    FTextPreview->SelectionAboutToChange(item);
  else
    FGraphPreview->SelectionAboutToChange(item);
  FCurrSelection = item;
  RecreateItemList();
  RecreatePropList();
}

void TFmMPrintBandEditor::ReselectSomething() {
  if (FItemKind < 0 || FItemKind > 3) {
    SetCurrSelection(nullptr);
    return;
  }
  SetCurrSelection(LastOf(FItemKind));
  TCollection* c = KindItems(FItemKind);
  if (!FCurrSelection && c->Count() > 0) SetCurrSelection(c->Items(0));
}

void TFmMPrintBandEditor::SbItemKindClick(TObject* sender) {
  HidePropList(true);
  if (sender == SbRows) FItemKind = 0;
  else if (sender == SbColumns) FItemKind = 1;
  else if (sender == SbStyles) FItemKind = 2;
  else if (sender == SbFields) FItemKind = 3;
  ReselectSomething();
  RecreateItemList();
  RecreatePropList();
}

void TFmMPrintBandEditor::BeginUpdate() {
  FCurrSelection = nullptr;
  ++FUpdateCount;
}

void TFmMPrintBandEditor::EndUpdate() {
  if (--FUpdateCount > 0) return;
  SetCondensedBox();
  InvalidateSelection(nullptr);
  HidePropList(false);
  ReselectSomething();
  RecreateItemList();
  RecreatePropList();
}

void TFmMPrintBandEditor::InvalidateSelection(TPersistent* item) {
  if (GetUpdating()) return;
  TRect r;
  TColor colour;
  if (GetTextMode()) {
    FTextPreview->SelectionToRect(r, item, colour);
    const int64_t wt = FBand->GetTextTotalWidth();
    const int64_t ht = FBand->GetTextTotalHeight();
    // A band without text cells has nothing to repaint, but the change
    // itself is still reported below.
    if (wt >= 1 && ht >= 1) {
      const int64_t pw = FTextPreview->Width(), ph = FTextPreview->Height();
      FTextPreview->InvalidateRect(TRect(static_cast<int>(r.Left * pw / wt), static_cast<int>(r.Top * ph / ht),
                                         static_cast<int>((r.Right * pw + wt - 1) / wt),
                                         static_cast<int>((r.Bottom * ph + ht - 1) / ht)),
                                   true);
    }
  } else {
    FGraphPreview->SelectionToRect(r, item, colour);
    TMPrintBandGraphPreview* g = FGraphPreview.get();
    g->InvalidateRect(TRect(g->UnitsToScreen(r.Left, false), g->UnitsToScreen(r.Top, true),
                            g->UnitsToScreen(r.Right, false), g->UnitsToScreen(r.Bottom, true)),
                      true);
  }
  if (FOnChange) FOnChange(FSender);
}

void TFmMPrintBandEditor::SbNewClick(TObject*) {
  BeginUpdate();
  try {
    TPersistent* made = nullptr;
    switch (FItemKind) {
      case 0: made = FBand->Rows()->Add(); break;
      case 1: made = FBand->Columns()->Add(); break;
      case 2: {
        TMPrintStyles* s = FBand->Styles();
        TMPrintStyle* n = s->Add();
        for (int i = 0; i + 1 < s->Count(); ++i)
          if (s->Items(i) == FLastStyle) n->Assign(FLastStyle);
        made = n;
        break;
      }
      case 3: {
        TMPrintFields* fs = FBand->Fields();
        TMPrintField* n = fs->Add();
        for (int i = 0; i + 1 < fs->Count(); ++i)
          if (fs->Items(i) == FLastField) n->Assign(FLastField);
        n->Lines()->SetText(n->Name());
        made = n;
        break;
      }
      default: break;
    }
    if (made) SetCurrSelection(made);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFmMPrintBandEditor::MoveSelection(int delta) {
  auto* item = dynamic_cast<TCollectionItem*>(FCurrSelection);
  if (!item || !item->Collection()) return;
  const int to = item->Index() + delta;
  if (to >= 0 && to < item->Collection()->Count()) item->SetIndex(to);
}

void TFmMPrintBandEditor::SbUpClick(TObject*) {
  MoveSelection(-1);
  RecreateItemList();
}
void TFmMPrintBandEditor::SbDownClick(TObject*) {
  MoveSelection(1);
  RecreateItemList();
}
void TFmMPrintBandEditor::SbExitClick(TObject*) { Close(); }

void TFmMPrintBandEditor::CbCondensedClick(TObject*) {
  FBand->SetTextCondensed(CbCondensed->Checked());
  ReturnToPrevControl();
  CbCondensed->SetTabStop(false);
}

void InstallBandEditor() {
  TMPrintProject::SetBandEditorRunner([](TMPrintProject* project, TMPrintBand* band) {
    auto form = std::make_unique<TFmMPrintBandEditor>(nullptr, band, nullptr, TNotifyEvent(), project,
                                                      project && project->EditLinesOnly);
    TMPrintBandEditorHook hook(form.get());
    band->Editor = &hook;
    try {
      form->ReadSettings();
      form->ShowModal();
      form->WriteSettings();
    } catch (...) {
      band->Editor = nullptr;
      throw;
    }
    band->Editor = nullptr;
  });
}

void TFmMPrintBandEditor::SbDelClick(TObject*) {
  auto* item = dynamic_cast<TCollectionItem*>(FCurrSelection);
  if (!item) return;
  const UINT flags = MB_ICONQUESTION | MB_YESNO;
  if (Application->MessageBox(AnsiToWide(Lang("Confirm removal", "Potwierdź usunięcie")),
                              AnsiToWide(Lang("Deleting object", "Usuwanie obiektu")), flags) != IDYES)
    return;
  HidePropList(true);
  TCollection* c = item->Collection();
  const int i = item->Index();
  TPersistent* next = nullptr;
  if (i + 1 < c->Count())
    next = c->Items(i + 1);
  else if (i > 0)
    next = c->Items(i - 1);
  FCurrSelection = next;
  delete item;
  if (FTextPreview) FTextPreview->Invalidate();
  if (FGraphPreview) FGraphPreview->Invalidate();
  RecreateItemList();
  RecreatePropList();
}

void TFmMPrintBandEditor::TimerTimer(TObject*) {
  if (!Visible() || GetUpdating()) return;
  Timer->SetEnabled(false);
  try {
    SetCurrSelection(FCurrSelection);
    DescribeSelection();
    DescribePosition();
    if (GetTextMode())
      FTextPreview->AdjustToBand(false);
    else
      FGraphPreview->AdjustToBand(false);
  } catch (Exception& e) {
    // Hiding a modal window would leave it blocking the program unseen:
    // the error is shown and the modal run ends instead.
    EMException::ShowExceptionNow(&e);
    SetModalResult(mrCancel);
  } catch (...) {
    EMException::ShowExceptionNow(nullptr);
    SetModalResult(mrCancel);
  }
  Timer->SetEnabled(true);
}

void TFmMPrintBandEditor::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key != VK_ESCAPE || !shift.Empty()) return;
  if (auto* combo = dynamic_cast<TCustomComboBox*>(ActiveControl()); combo && combo->DroppedDown()) return;
  // The focus may sit in a grid's in-place editor rather than the grid.
  for (TWinControl* c = ActiveControl(); c && c != this; c = c->Parent())
    if (auto* grid = dynamic_cast<TMCustomGrid*>(c)) {
      if (grid->GetExtendedEdition()) return;
      break;
    }
  key = 0;
  Close();
}

void TFmMPrintBandEditor::BuildTestDoc(TMPrinter*, TMPrintDocument* document) {
  auto* page = new TMPrintPage(document, nullptr);
  const bool text = GetTextMode();
  TRect area(0, 0, text ? FBand->GetTextTotalWidth() : FBand->GetTotalWidth(),
             text ? FBand->GetTextTotalHeight() : FBand->GetTotalHeight());
  page->AddBandImage(FBand, area, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true);
}

void TFmMPrintBandEditor::SbPrintClick(TObject*) {
  FBand->StoreDefaultColumnWidths();
  FBand->StoreDefaultRowHeights();
  try {
    TMPrinter printer(nullptr);
    printer.OnBuildDoc = Bind(this, &TFmMPrintBandEditor::BuildTestDoc);
    printer.JobTitle = "Test print";
    printer.PreviewTitle = "Test print";
    printer.PrintOptions = GetTextMode() ? mpoText : mpoGraphic;
    printer.ModalPreview();
  } catch (...) {
    FBand->RestoreDefaultRowHeights();
    FBand->RestoreDefaultColumnWidths();
    throw;
  }
  FBand->RestoreDefaultRowHeights();
  FBand->RestoreDefaultColumnWidths();
}

void TFmMPrintBandEditor::ReadSettings() {
  const int sw = Screen->Width(), sh = Screen->Height();
  auto clampSize = [](int v, int screen) { return v < 0 ? 0 : (v > screen ? screen : v); };
  int w = clampSize(Width(), sw), h = clampSize(Height(), sh);
  int l = (sw - w) / 2, t = (sh - h) / 2;
  int split = PanCtrls->Height();
  bool textMode = false, maximized = false;
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (reg.OpenKeyReadOnly(kSettingsKey)) {
    auto isInt = [&reg](const char* n) { return reg.ValueExists(n) && reg.GetDataType(n) == rdInteger; };
    if (isInt("Split")) split = reg.ReadInteger("Split");
    if (isInt("TextMode")) textMode = reg.ReadInteger("TextMode") != 0;
    if (isInt("Maximized")) maximized = reg.ReadInteger("Maximized") != 0;
    if (isInt("Left") && isInt("Top") && isInt("Width") && isInt("Height")) {
      w = clampSize(reg.ReadInteger("Width"), sw);
      h = clampSize(reg.ReadInteger("Height"), sh);
      l = reg.ReadInteger("Left");
      l = l < 0 ? 0 : (l > sw - w ? sw - w : l);
      t = reg.ReadInteger("Top");
      t = t < 0 ? 0 : (t > sh - h ? sh - h : t);
    }
    reg.CloseKey();
  }
  SetBounds(l, t, w, h);
  SetWindowState(maximized ? wsMaximized : wsNormal);
  const int minSize = 185;
  const int avail = (maximized ? sh : h) - 50;
  if (split < minSize)
    split = minSize;
  else if (split > avail - (Splitter->Height() + minSize + StatusBar->Height()))
    split = avail - (Splitter->Height() + minSize + StatusBar->Height());
  PanCtrls->SetHeight(split);
  PgCtrl->SetActivePage(textMode ? TsText : TsGraph);
  if (FLinesOnly) {
    PanCtrls->SetVisible(false);
    TsText->SetTabVisible(false);
    PgCtrl->SetActivePage(TsGraph);
  }
}

void TFmMPrintBandEditor::WriteSettings() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.OpenKey(kSettingsKey, true);
  auto put = [&reg](const char* n, int v) {
    if (reg.ValueExists(n)) reg.DeleteValue(n);
    reg.WriteInteger(n, v);
  };
  put("Split", PanCtrls->Height());
  put("TextMode", GetTextMode() ? 1 : 0);
  put("Maximized", WindowState() == wsMaximized ? 1 : 0);
  if (WindowState() == wsNormal) {
    put("Left", Left());
    put("Top", Top());
    put("Width", Width());
    put("Height", Height());
  }
  reg.CloseKey();
}

void TFmMPrintBandEditor::PgCtrlChanging(TObject*, bool&) { HidePropList(true); }

void TFmMPrintBandEditor::PgCtrlChange(TObject*) {
  HidePropList(false);
  PrepareZoomCombo();
  RecreatePropList();
}

void TFmMPrintBandEditor::PrepareZoomCombo() {
  CbZoom->OnCloseUp = TNotifyEvent();
  CbZoom->OnExit = TNotifyEvent();
  struct Reattach {
    TFmMPrintBandEditor* f;
    ~Reattach() {
      f->CbZoom->OnCloseUp = Bind(f, &TFmMPrintBandEditor::CbZoomCloseUp);
      f->CbZoom->OnExit = Bind(f, &TFmMPrintBandEditor::CbZoomExit);
    }
  } reattach{this};
  static const int kText[] = {4, 5, 6, 7, 8, 9, 10, 12, 16, 20, 25};
  static const int kGraph[] = {10, 12, 16, 20, 25, 32, 40, 50, 64, 80, 100, 125, 160, 200, 250, 320, 400, 500, 640, 800};
  const bool text = GetTextMode();
  LblZoom->SetCaption(text ? Lang("F&ont:", "C&zcionka:") : Lang("&Zoom [%]", "&Zoom [%]:"));
  CbZoom->Items()->Clear();
  const int* list = text ? kText : kGraph;
  const int n = text ? 11 : 20;
  for (int i = 0; i < n; ++i) CbZoom->Items()->Add(AnsiToWide(AnsiString(std::to_string(list[i]))));
  const int current = text ? FTextPreview->Font()->Size() : FGraphPreview->Zoom();
  int index = -1;
  for (int i = 0; i < n && list[i] <= current; ++i) index = i;
  CbZoom->SetItemIndex(index);
}

void TFmMPrintBandEditor::CbZoomCloseUp(TObject*) {
  ReturnToPrevControl();
  CbZoomExit(nullptr);
}

void TFmMPrintBandEditor::CbZoomExit(TObject*) {
  const bool text = GetTextMode();
  int value = text ? SBText->Font()->Size() : FGraphPreview->Zoom();
  const int i = CbZoom->ItemIndex();
  if (i >= 0 && i < CbZoom->Items()->Count()) {
    const std::string entry = WideToUtf8(CbZoom->Items()->Strings(i));
    try {
      value = std::stoi(entry);
    } catch (...) {
    }
  }
  if (text && value != FTextPreview->Font()->Size()) {
    FTextPreview->Font()->SetSize(value);
    FTextPreview->AdjustToBand(true);
  } else if (!text && value != FGraphPreview->Zoom()) {
    FGraphPreview->SetZoom(value);
    FGraphPreview->AdjustToBand(true);
  }
  CbZoom->SetTabStop(false);
}

// --- item list and property grid


void TFmMPrintBandEditor::HidePropList(bool remember) {
  if (!GrProperties) return;
  if (remember && GrProperties->Rows() > 0) {
    GrProperties->HideEditorNoMove();
    if (FItemKind >= 0 && FItemKind <= 3) FPropRow[FItemKind] = GrProperties->GetSelRow();
  }
  GrProperties->SetRows(0);
}

void TFmMPrintBandEditor::RecreatePropList() {
  if (!GrProperties) return;
  GrProperties->OnAcceptText = TMGridAcceptTextEvent();
  struct Reattach {
    TFmMPrintBandEditor* f;
    ~Reattach() { f->GrProperties->OnAcceptText = Bind(f, &TFmMPrintBandEditor::GrPropertiesAcceptText); }
  } reattach{this};
  GrProperties->SetRows(GetPropRowCount(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}));
  GrProperties->Invalidate();
  if (GrProperties->Rows() > 0 && FItemKind >= 0 && FItemKind <= 3) {
    int row = FPropRow[FItemKind];
    if (row >= GrProperties->Rows()) row = GrProperties->Rows() - 1;
    if (row < 0) row = 0;
    GrProperties->SetSelRow(row);
  }
  GrProperties->HideEditorNoMove();
}

void TFmMPrintBandEditor::RecreateItemList() {
  if (!GrItems) return;
  GrItems->OnSelectCell = TNotifyEvent();
  struct Reattach {
    TFmMPrintBandEditor* f;
    ~Reattach() { f->GrItems->OnSelectCell = Bind(f, &TFmMPrintBandEditor::GrItemsSelectCell); }
  } reattach{this};
  TCollection* c = KindItems(FItemKind);
  GrItems->SetRows(c ? c->Count() : 0);
  if (auto* item = dynamic_cast<TCollectionItem*>(FCurrSelection)) {
    const int i = item->Index();
    if (i >= 0 && i < GrItems->Rows()) GrItems->SetSelRow(i);
    GrItems->Invalidate();
  }
}

void TFmMPrintBandEditor::GrItemsGetText(TObject*, int, int row, AnsiString& text) {
  text = AnsiString();
  TCollection* c = KindItems(FItemKind);
  if (!c || row < 0 || row >= c->Count()) return;
  TCollectionItem* item = c->Items(row);
  if (auto* r = dynamic_cast<TMPrintRow*>(item)) text = r->Name();
  else if (auto* col = dynamic_cast<TMPrintColumn*>(item)) text = col->Name();
  else if (auto* st = dynamic_cast<TMPrintStyle*>(item)) text = st->Name();
  else if (auto* fl = dynamic_cast<TMPrintField*>(item)) text = fl->Name();
}

void TFmMPrintBandEditor::GrItemsSelectCell(TObject*) {
  const int row = GrItems->GetSelRow();
  TCollection* c = KindItems(FItemKind);
  TPersistent* item = (c && row >= 0 && row < c->Count()) ? c->Items(row) : nullptr;
  GrProperties->HideEditorNoMove();
  SetCurrSelection(item);
}

void TFmMPrintBandEditor::GrEnter(TObject* sender) { FLastGrid = sender; }

void TFmMPrintBandEditor::ReturnToPrevControl() {
  TWinControl* active = ActiveControl();
  if (active && (active == GrItems || active == GrProperties)) return;
  auto* target = dynamic_cast<TWinControl*>(FLastGrid);
  if (!target) target = GrItems;
  if (target->CanFocus()) SetActiveControl(target);
}

void TFmMPrintBandEditor::GrPropertiesGetText(TObject*, int col, int row, AnsiString& text) {
  text = PropCellText(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}, col, row, true);
}

void TFmMPrintBandEditor::GrPropertiesGetEditText(TObject*, int col, int row, AnsiString& text) {
  text = PropCellText(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}, col, row, false);
}

void TFmMPrintBandEditor::GrPropertiesGetEditStyle(TObject*, int col, int row, TMEditStyle& style,
                                                   bool& textAccepted) {
  PropCellEditStyle(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}, col, row, style, textAccepted);
}

void TFmMPrintBandEditor::GrPropertiesGetDropList(TObject*, int col, int row, TStrings* list, int&) {
  PropCellDropList(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}, FBand, col, row, list);
}

void TFmMPrintBandEditor::GrPropertiesAcceptText(TObject*, int col, int row, const AnsiString& text,
                                                 int itemIndex) {
  const int repaint = PropCellAcceptText(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}, col, row,
                                         text, itemIndex, GetUpdating());
  if (repaint & mprItemList) GrItems->Invalidate();
  if (repaint & mprValueColumn) GrProperties->InvalidateColEx(1);
}

void TFmMPrintBandEditor::GrPropertiesButtonClick(TObject*, int col, int row, bool& flag) {
  const int repaint =
      PropCellButtonClick(TMBandPropSelection{FCurrSelection, FItemKind, GetTextMode()}, col, row, flag);
  if (repaint & mprItemList) GrItems->Invalidate();
  if (repaint & mprValueColumn) GrProperties->InvalidateColEx(1);
}

void TFmMPrintBandEditor::GrPropertiesNavigation(TObject*, TMGridNavigation move, int& col, int& row, int& left,
                                                 int& top, bool& editor, bool& handled) {
  auto* grid = static_cast<TBandPropGrid*>(GrProperties);
  PropGridNavigation(move, col, row, left, top, editor, handled,
                     [grid](TMGridNavigation m, int& c, int& r, int& l, int& t, bool& e) {
                       grid->DefaultNavigation(m, c, r, l, t, e);
                     });
}

// --- status bar

void TFmMPrintBandEditor::DescribeSelection() {
  ::DescribeSelection(StatusBar, FBand, FCurrSelection, GetTextMode());
}

void TFmMPrintBandEditor::DescribePosition() {
  if (!FTextPreview || !FGraphPreview) return;
  if (GetTextMode()) {
    TMPrintBandTextPreview* p = FTextPreview.get();
    ::DescribePosition(StatusBar, SBText, p, [p](int x, int y, int& c, int& l) {
      p->DescribePosition(x, y);
      c = x;
      l = y;
    }, true);
  } else {
    TMPrintBandGraphPreview* p = FGraphPreview.get();
    ::DescribePosition(StatusBar, SBGraph, p, [p](int x, int y, int& c, int& l) {
      p->DescribePosition(x, y);
      c = x;
      l = y;
    }, false);
  }
}
