#include "lib/print/fm_print_picture.h"

#include <cstring>
#include <memory>
#include <vector>

#include "lib/print/fm_print_form_kit.h"
#include "lib/print/print_field.h"
#include "platform/classes/streams.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/picture_dialogs.h"
#include "platform/gui/std_controls.h"

using fm_print::Lang;

namespace {

const char* const kFilter =
    "All (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool EndsWithNoCase(const UnicodeString& name, const char16_t* ext) {
  const std::size_t n = std::char_traits<char16_t>::length(ext);
  if (name.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char16_t c = name[name.size() - n + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// An enhanced metafile (header record 1 with the " EMF" signature) or a
// Windows metafile (placeable, or a memory or disk metafile header).
bool IsMetafile(const std::vector<std::uint8_t>& d) {
  if (d.size() >= 44 && Le32(d.data()) == 1 && std::memcmp(d.data() + 40, " EMF", 4) == 0) return true;
  if (d.size() >= 4 && Le32(d.data()) == 0x9AC6CDD7u) return true;
  return d.size() >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0 &&
         (d[4] == 0 && (d[5] == 1 || d[5] == 3));
}

[[noreturn]] void Refuse(const AnsiString& text) { throw EInvalidGraphic(text); }

}  // namespace

TFmPrintPicture::TFmPrintPicture(TComponent* owner) : TForm(owner) {
  fm_print::SetUpDialog(this, "FmPrintPicture", 344, 239, "MS Sans Serif", -11);
  BtnOK = fm_print::MakeButton(this, this, "BtnOK", 248, 16, 89, 33, "&OK");
  BtnOK->SetDefault(true);
  BtnOK->SetModalResult(mrOk);
  BtnCancel = fm_print::MakeButton(this, this, "BtnCancel", 248, 56, 89, 33, AnsiString());
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);
  BtnLoad = fm_print::MakeButton(this, this, "BtnLoad", 248, 112, 89, 33, AnsiString());
  BtnLoad->OnClick = Bind(this, &TFmPrintPicture::BtnLoadClick);
  BtnSave = fm_print::MakeButton(this, this, "BtnSave", 248, 152, 89, 33, AnsiString());
  BtnSave->OnClick = Bind(this, &TFmPrintPicture::BtnSaveClick);
  BtnClear = fm_print::MakeButton(this, this, "BtnClear", 248, 192, 89, 33, AnsiString());
  BtnClear->OnClick = Bind(this, &TFmPrintPicture::BtnClearClick);

  OpenDlg = new TOpenPictureDialog(this);
  OpenDlg->SetName("OpenDlg");
  OpenDlg->SetFilter(kFilter);
  OpenDlg->SetOptions(TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing});
  SaveDlg = new TSavePictureDialog(this);
  SaveDlg->SetName("SaveDlg");
  SaveDlg->SetFilter(kFilter);
  SaveDlg->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});

  SBox = new TScrollBox(this);
  SBox->SetName("SBox");
  SBox->SetParent(this);
  SBox->SetBounds(8, 8, 233, 225);
  SBox->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  SBox->SetColor(clWindow);
  Img = new TImage(this);
  Img->SetName("Img");
  Img->SetParent(SBox);
  Img->SetBounds(0, 0, 105, 105);
  Img->SetAutoSize(true);

  SetCaption(Lang("Print Field Graphics editor", "Edytor grafiki w polu wydruku"));
  BtnCancel->SetCaption(Lang("&Cancel", "&Anuluj"));
  BtnLoad->SetCaption(Lang("&Load from file", "&Wczytaj z pliku"));
  BtnSave->SetCaption(Lang("&Save to file", "&Zapisz do pliku"));
  BtnClear->SetCaption(Lang("Cl&ear", "&Czyść"));
  SetActiveControl(BtnOK);
  DoCreate();
}

TFmPrintPicture::~TFmPrintPicture() { DestroyComponents(); }

bool TFmPrintPicture::ShowPictureDlg(TMPrintField* field) {
  if (!field) return false;
  auto dlg = std::make_unique<TFmPrintPicture>(nullptr);
  dlg->Img->Picture()->Assign(field->Picture());
  const bool ok = dlg->ShowModal() == mrOk;
  if (ok) field->Picture()->Assign(dlg->Img->Picture());
  return ok;
}

void TFmPrintPicture::LoadPictureFile(TPicture* picture, const UnicodeString& fileName) {
  const AnsiString metafile = Lang("Metafiles (EMF, WMF) cannot be loaded into a print field; save the picture as a "
                                   "bitmap or JPEG file.",
                                   "Metaplików (EMF, WMF) nie można wczytać do pola wydruku; zapisz obraz jako "
                                   "mapę bitową lub plik JPEG.");
  if (EndsWithNoCase(fileName, u".emf") || EndsWithNoCase(fileName, u".wmf")) Refuse(metafile);
  std::vector<std::uint8_t> data;
  {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const std::int64_t size = file.Size();
    if (size > MaxFileSize)
      Refuse(Lang("The picture file is too large.", "Plik obrazu jest zbyt duży."));
    data.resize(static_cast<std::size_t>(size));
    if (size > 0) file.ReadBuffer(data.data(), size);
  }
  if (IsMetafile(data)) Refuse(metafile);
  int w = 0, h = 0;
  if (!PictureFileSize(data.data(), data.size(), w, h))
    Refuse(Lang("The file is not a picture or it is damaged.", "Plik nie jest obrazem lub jest uszkodzony."));
  if (w > MaxSide || h > MaxSide || static_cast<long long>(w) * h > MaxPixels)
    Refuse(Lang("The picture is too large.", "Obraz jest zbyt duży."));
  // Decoded aside, so that a failure leaves the picture as it was.
  TPicture loaded;
  loaded.LoadFromMemory(data.data(), data.size());
  picture->Assign(&loaded);
}

void TFmPrintPicture::BtnLoadClick(TObject*) {
  if (OpenDlg->Execute()) LoadPictureFile(Img->Picture(), OpenDlg->FileName());
}

void TFmPrintPicture::BtnSaveClick(TObject*) {
  TGraphic* g = Img->Picture()->Graphic();
  if (!g || g->Empty()) return;
  if (SaveDlg->Execute()) Img->Picture()->SaveToFile(SaveDlg->FileName());
}

void TFmPrintPicture::BtnClearClick(TObject*) { Img->Picture()->SetGraphic(nullptr); }
