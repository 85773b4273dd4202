#pragma once
// The editor of a print field's picture: load it from a file, save it to
// one, or clear it. It works on a copy: the field takes the picture only
// when the user confirms. Picture files are outside input: a file is read
// only up to a size limit, a picture is decoded only when the size its
// header states is within the limits, and metafiles (EMF, WMF), which have
// no safe player here, are refused with a message saying so.
#include <cstdint>

#include "platform/gui/forms.h"
#include "platform/gui/rle.h"

class TButton;
class TImage;
class TMPrintField;
class TOpenPictureDialog;
class TPicture;
class TSavePictureDialog;
class TScrollBox;

class TFmPrintPicture : public TForm {
  QX_PERSISTENT(TFmPrintPicture, TForm)
 public:
  static constexpr std::int64_t MaxFileSize = 64 * 1024 * 1024;
  static constexpr int MaxSide = 16000;
  static constexpr long long MaxPixels = qx::gdi::kMaxPicturePixels;

  explicit TFmPrintPicture(TComponent* owner);
  ~TFmPrintPicture() override;

  // True when the user confirmed and the picture was stored in the field.
  static bool ShowPictureDlg(TMPrintField* field);
  // Loads a picture file into `picture` within the limits above; raises
  // EInvalidGraphic (or the file's error) and leaves `picture` as it was
  // when the file is refused.
  static void LoadPictureFile(TPicture* picture, const UnicodeString& fileName);

  void BtnLoadClick(TObject* sender);
  void BtnSaveClick(TObject* sender);
  void BtnClearClick(TObject* sender);

  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
  TButton* BtnLoad = nullptr;
  TButton* BtnSave = nullptr;
  TButton* BtnClear = nullptr;
  TOpenPictureDialog* OpenDlg = nullptr;
  TSavePictureDialog* SaveDlg = nullptr;
  TScrollBox* SBox = nullptr;
  TImage* Img = nullptr;
};
