#pragma once
// The page range dialog of the printer component: which pages to print or
// export and, for printing, how many copies. Every entry is corrected
// silently (pulled into range, a non-number replaced by the value it had);
// the dialog never shows a message.
#include "platform/gui/forms.h"

class TEdit;
class TLabel;
class TButton;

class TFmMPrintPageRange : public TForm {
  QX_PERSISTENT(TFmMPrintPageRange, TForm)
 public:
  // `exportMode` hides the copies row and names the first page for export.
  TFmMPrintPageRange(TComponent* owner, bool exportMode);
  ~TFmMPrintPageRange() override;

  // Asks the user; true when confirmed, and only then are the 0-based page
  // bounds and the copies written back.
  static bool QueryUser(int& fromPage, int& toPage, int pageCount, bool exportMode, int& copies);

  void SetFromPage(int v);
  void SetToPage(int v);
  void SetCopies(int v);
  int FromPage() const { return FFromPage; }
  int ToPage() const { return FToPage; }
  int Copies() const { return FCopies; }
  int PageCount() const { return FPageCount; }
  void SetPageCount(int v) { FPageCount = v; }

  void EdFromPageExit(TObject* sender);
  void EdToPageExit(TObject* sender);
  void EdCopiesExit(TObject* sender);
  void BtnOKClick(TObject* sender);
  void FormKeyPress(TObject* sender, char16_t& key);

  TEdit* EdFromPage = nullptr;
  TEdit* EdToPage = nullptr;
  TLabel* LblFromPage = nullptr;
  TLabel* LblToPage = nullptr;
  TButton* BtnOK = nullptr;
  TButton* BtnCancel = nullptr;
  TLabel* LblCopies = nullptr;
  TEdit* EdCopies = nullptr;

 private:
  // Both page edits from the fields (1-based).
  void ShowPages();
  int FCopies = 1;
  int FPageCount = 0;
  int FFromPage = 0;
  int FToPage = 0;
};
