#include "lib/print/fm_print_save_as.h"

#include "lib/print/fm_print_form_kit.h"
#include "lib/print/print_project.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/string_list.h"

namespace {

const char* const kFilter = "Vx5Print projects (*.qbd)|*.qbd|All files (*.*)|*.*";

// An open folder, enabled and greyed, side by side (16 x 16 each; the
// lower-left pixel's colour is the transparent one).
void DrawFolderGlyph(TBitmap* glyph) {
  constexpr TColor kClear = static_cast<TColor>(0x00FF00FF);
  glyph->SetPixelFormat(pf24bit);
  glyph->SetSize(32, 16);
  TCanvas* c = glyph->Canvas();
  c->Brush()->SetColor(kClear);
  c->FillRect(TRect(0, 0, 32, 16));
  for (int cell = 0; cell < 2; ++cell) {
    const int x = cell * 16;
    const TColor line = cell == 0 ? clBlack : clGray;
    const TColor fill = cell == 0 ? static_cast<TColor>(0x0000C0FF) : clSilver;
    c->Pen()->SetColor(line);
    c->Brush()->SetColor(fill);
    c->Rectangle(x + 1, 4, x + 14, 14);        // the folder
    c->Rectangle(x + 1, 2, x + 7, 5);          // its tab
    c->Brush()->SetColor(cell == 0 ? static_cast<TColor>(0x0080E0FF) : clBtnFace);
    c->Polygon({TPoint(x + 3, 7), TPoint(x + 15, 7), TPoint(x + 13, 13), TPoint(x + 1, 13)});  // the open lid
  }
}

}  // namespace

TFmMPrintSaveAs::TFmMPrintSaveAs(TComponent* owner, TMPrintBand* band)
    : TForm(owner), FProject(std::make_unique<TMPrintProject>(nullptr)), FBand(band) {
  fm_print::SetUpDialog(this, "FmMPrintSaveAs", 386, 107, "MS Sans Serif", -13);
  SetCaption("Save band to project file");

  EdFile = fm_print::MakeEdit(this, this, "EdFile", 88, 8, 265, 24);
  EdFile->SetReadOnly(true);
  EdFile->OnKeyDown = Bind(this, &TFmMPrintSaveAs::EdFileKeyDown);
  LblFile = fm_print::MakeLabel(this, this, "LblFile", 8, 12, "&File path:");
  LblFile->SetFocusControl(EdFile);
  SbFile = new TSpeedButton(this);
  SbFile->SetName("SbFile");
  SbFile->SetParent(this);
  SbFile->SetBounds(352, 8, 25, 24);
  DrawFolderGlyph(SbFile->Glyph());
  SbFile->SetNumGlyphs(2);
  SbFile->OnClick = Bind(this, &TFmMPrintSaveAs::SbFileClick);
  LblName = fm_print::MakeLabel(this, this, "LblName", 8, 36, "Band &name:");
  CbName = new TComboBox(this);
  CbName->SetName("CbName");
  CbName->SetParent(this);
  CbName->SetBounds(88, 32, 289, CbName->Height());
  LblName->SetFocusControl(CbName);
  BtnOK = fm_print::MakeButton(this, this, "BtnOK", 72, 64, 81, 33, "&OK");
  BtnOK->SetDefault(true);
  BtnOK->OnClick = Bind(this, &TFmMPrintSaveAs::BtnOKClick);
  BtnCancel = fm_print::MakeButton(this, this, "BtnCancel", 240, 64, 81, 33, "&Cancel");
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);

  SaveDlg = new TSaveDialog(this);
  SaveDlg->SetName("SaveDlg");
  SaveDlg->SetDefaultExt("qbd");
  SaveDlg->SetFilter(kFilter);
  SaveDlg->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofCreatePrompt, ofEnableSizing});
  OpenDlg = new TOpenDialog(this);
  OpenDlg->SetName("OpenDlg");
  OpenDlg->SetFilter(kFilter);
  OpenDlg->SetOptions(TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing});

  EdFile->SetTabOrder(0);
  CbName->SetTabOrder(1);
  BtnOK->SetTabOrder(2);
  BtnCancel->SetTabOrder(3);
  SetActiveControl(CbName);
  DoCreate();
}

TFmMPrintSaveAs::~TFmMPrintSaveAs() { DestroyComponents(); }

bool TFmMPrintSaveAs::Execute(TMPrintBand* band, AnsiString& path, AnsiString& name, bool save) {
  auto dlg = std::make_unique<TFmMPrintSaveAs>(nullptr, band);
  dlg->FSaveMode = save;
  dlg->CbName->SetStyle(save ? csDropDown : csDropDownList);
  dlg->SetCaption(save ? "Save band to project file" : "Load band from project file");
  dlg->EdFile->SetText(AnsiToWide(Trim(path)));
  dlg->CbName->SetText(AnsiToWide(name));
  if (!Trim(path).empty()) dlg->LoadBandNames(WideToAnsi(dlg->EdFile->Text()));
  if (dlg->ShowModal() != mrOk) return false;
  path = WideToAnsi(Trim(dlg->EdFile->Text()));
  if (save) {
    name = WideToAnsi(Trim(dlg->CbName->Text()));
  } else {
    const int i = dlg->CbName->ItemIndex();
    name = WideToAnsi(dlg->CbName->Items()->Strings(i));
  }
  return true;
}

bool TFmMPrintSaveAs::SaveExecute(TMPrintBand* band, AnsiString& path, AnsiString& name) {
  return Execute(band, path, name, true);
}

bool TFmMPrintSaveAs::LoadExecute(TMPrintBand* band, AnsiString& path, AnsiString& name) {
  return Execute(band, path, name, false);
}

void TFmMPrintSaveAs::LoadBandNames(const AnsiString& path) {
  FProject->SetPath(path);
  // Read aside: a file that fails leaves the list as it was.
  TStringList names;
  FProject->ReadBandNames(&names);
  CbName->Items()->Assign(names);
  if (!FSaveMode && CbName->Items()->Count() > 0) CbName->SetItemIndex(0);
}

void TFmMPrintSaveAs::SbFileClick(TObject*) {
  if (FSaveMode) {
    SaveDlg->SetFileName(EdFile->Text());
    if (!SaveDlg->Execute()) throw EAbort(u"");
    EdFile->SetText(Trim(SaveDlg->FileName()));
  } else {
    OpenDlg->SetFileName(EdFile->Text());
    if (!OpenDlg->Execute()) throw EAbort(u"");
    EdFile->SetText(OpenDlg->FileName());
  }
  LoadBandNames(WideToAnsi(Trim(EdFile->Text())));
}

void TFmMPrintSaveAs::EdFileKeyDown(TObject* sender, WORD& key, TShiftState shift) {
  if (key == VK_RETURN && shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && !shift.Contains(ssShift))
    SbFileClick(sender);
}

void TFmMPrintSaveAs::BtnOKClick(TObject*) {
  FProject->SetPath(WideToAnsi(Trim(EdFile->Text())));
  if (FSaveMode) {
    CbName->SetText(AnsiToWide(TMPrintProject::ValidateBandName(WideToAnsi(CbName->Text()))));
    FProject->WriteBand(FBand, WideToAnsi(CbName->Text()));
  } else {
    const int i = CbName->ItemIndex();
    if (i < 0 || i >= CbName->Items()->Count()) return;
    FProject->ReadBand(FBand, WideToAnsi(CbName->Items()->Strings(i)), true);
  }
  SetModalResult(mrOk);
}
