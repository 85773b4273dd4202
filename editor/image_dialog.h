#pragma once
// The picture dialog: edits a picture element through image_exchange: its
// rectangle, whether it is drawn at the picture's own size, its layer, and
// the picture itself, read from a Windows bitmap file. Pictures are shared
// and never change, so a picture loaded here reaches the label only when
// the element is copied back on OK; the element keeps its own on Cancel.
#include "editor/element_dialog.h"

class TBevel;
class TOpenDialog;
class TPaintBox;

class Td_image : public TElementDialog {
  QX_PERSISTENT(Td_image, TElementDialog)
 public:
  explicit Td_image(TComponent* owner);

  // The preview's square: larger pictures are halved until they fit.
  static constexpr int kPreviewSize = 130;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void b_okClick(TObject* sender);
  void b_cancelClick(TObject* sender);
  void e_xpExit(TObject* sender);
  void e_ypExit(TObject* sender);
  void e_xkExit(TObject* sender);
  void e_ykExit(TObject* sender);
  void b_loadfileClick(TObject* sender);
  // The end point follows the picture's whole millimetres: at its own size
  // start + size (end row hidden), stretched start + size + 1.
  void cb_originalClick(TObject* sender);
  void b_clearfileClick(TObject* sender);
  void previewPaint(TObject* sender);

  // Reads a bitmap file (name in the system's 8-bit code page) into
  // image_exchange as a new picture. A file the label-file reader would not
  // take is refused (false) and leaves the work element without a picture.
  bool LoadBitmapA(const char* file_name);

  TBevel* Bevel3 = nullptr;
  TPaintBox* preview = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label6 = nullptr,
         *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
  TEdit *e_xp = nullptr, *e_yp = nullptr, *e_xk = nullptr, *e_yk = nullptr;
  TCheckBox* cb_original = nullptr;
  TRadioGroup* rg_layer = nullptr;
  TButton *b_loadfile = nullptr, *b_clearfile = nullptr;
  TOpenDialog* OpenFile = nullptr;

 private:
  void ShowEndRow(bool visible);
  // The picture the element had when the dialog was shown.
  labelfile::DibPtr shown_;
  bool showing_ = false;
};

extern Td_image* d_image;
