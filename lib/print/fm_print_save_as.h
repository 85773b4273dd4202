#pragma once
// The dialog that saves a band under a name into a band project file, or
// loads a named band from one into a band. The user picks the file with a
// file dialog (the path cannot be typed) and chooses or types the name from
// the names stored in that file; the dialog's band project does the file
// work. English only.
#include <memory>

#include "platform/gui/forms.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TMPrintBand;
class TMPrintProject;
class TOpenDialog;
class TSaveDialog;
class TSpeedButton;

class TFmMPrintSaveAs : public TForm {
  QX_PERSISTENT(TFmMPrintSaveAs, TForm)
 public:
  TFmMPrintSaveAs(TComponent* owner, TMPrintBand* band);
  ~TFmMPrintSaveAs() override;

  // True when the band was written (save) or read (load); only then are
  // the path and the name replaced by what the user confirmed.
  static bool SaveExecute(TMPrintBand* band, AnsiString& path, AnsiString& name);
  static bool LoadExecute(TMPrintBand* band, AnsiString& path, AnsiString& name);

  // The names of the bands in the file replace the name list; in load mode
  // the first one is selected.
  void LoadBandNames(const AnsiString& path);

  void SbFileClick(TObject* sender);
  void BtnOKClick(TObject* sender);
  // Ctrl+Enter opens the file dialog.
  void EdFileKeyDown(TObject* sender, WORD& key, TShiftState shift);

  TEdit* EdFile = nullptr;
  TLabel* LblFile = nullptr;
  TSpeedButton* SbFile = nullptr;
  TLabel* LblName = nullptr;
  TComboBox* CbName = nullptr;
  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
  TSaveDialog* SaveDlg = nullptr;
  TOpenDialog* OpenDlg = nullptr;

  TMPrintProject* Project() const { return FProject.get(); }
  bool SaveMode() const { return FSaveMode; }

 private:
  static bool Execute(TMPrintBand* band, AnsiString& path, AnsiString& name, bool save);
  std::unique_ptr<TMPrintProject> FProject;
  TMPrintBand* FBand = nullptr;
  bool FSaveMode = false;
};
