#pragma once
// Common dialogs: open, save (with the overwrite question), colour and font.
// Execute shows the dialog modally and returns true when the user chose.
// Tests answer the next dialogs through qx::gui::testing; without a display
// and without a test answer a dialog is cancelled at once, so no program
// waits for a person who is not there.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/classes/component.h"
#include "platform/gui/graphics.h"
#include "platform/gui/controls.h"
#include "platform/rtl/string_list.h"

class TCommonDialog : public TComponent {
  QX_PERSISTENT(TCommonDialog, TComponent)
 public:
  explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
  virtual bool Execute() = 0;
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int v) { help_context_ = v; }
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

 private:
  int help_context_ = 0;
};

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
  ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
  ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks,
  ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden
};
using TOpenOptions = TSmallSet<TOpenOption>;
using TCloseQueryDialogEvent = TClosure<TObject*, bool&>;

class TOpenDialog : public TCommonDialog {
  QX_PERSISTENT(TOpenDialog, TCommonDialog)
 public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;
  static void Published(TPublisher<TOpenDialog>& p);
  bool Execute() override;

  UnicodeString FileName() const { return file_name_; }
  void SetFileName(const UnicodeString& s) { file_name_ = s; }
  void SetFileName(const AnsiString& s) { file_name_ = AnsiToWide(s); }
  void SetFileName(const char* s) { file_name_ = AnsiToWide(s); }
  // Every chosen file (several with ofAllowMultiSelect).
  TStrings* Files() const { return files_.get(); }
  // "Labels (*.lbl)|*.lbl|All files|*.*": description and patterns in pairs.
  UnicodeString Filter() const { return filter_; }
  void SetFilter(const UnicodeString& s) { filter_ = s; }
  void SetFilter(const AnsiString& s) { filter_ = AnsiToWide(s); }
  void SetFilter(const char* s) { filter_ = AnsiToWide(s); }
  // 1-based, as the system counts.
  int FilterIndex() const { return filter_index_; }
  void SetFilterIndex(int v) { filter_index_ = v; }
  UnicodeString InitialDir() const { return initial_dir_; }
  void SetInitialDir(const UnicodeString& s) { initial_dir_ = s; }
  void SetInitialDir(const AnsiString& s) { initial_dir_ = AnsiToWide(s); }
  // Added (without its dot) to a chosen name that has no extension.
  UnicodeString DefaultExt() const { return default_ext_; }
  void SetDefaultExt(const UnicodeString& s) { default_ext_ = s; }
  void SetDefaultExt(const AnsiString& s) { default_ext_ = AnsiToWide(s); }
  void SetDefaultExt(const char* s) { default_ext_ = AnsiToWide(s); }
  UnicodeString Title() const { return title_; }
  void SetTitle(const UnicodeString& s) { title_ = s; }
  void SetTitle(const AnsiString& s) { title_ = AnsiToWide(s); }
  void SetTitle(const char* s) { title_ = AnsiToWide(s); }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions o) { options_ = o; }
  TCloseQueryDialogEvent OnCanClose;

  // The filter as (description, patterns) pairs.
  static std::vector<std::pair<UnicodeString, UnicodeString>> ParseFilter(const UnicodeString& filter);

 protected:
  virtual bool IsSave() const { return false; }
  // Checks the chosen names (existence, overwrite); false: ask again.
  virtual bool AcceptFiles(std::vector<UnicodeString>& files);
  UnicodeString WithDefaultExt(const UnicodeString& name) const;

 private:
  UnicodeString file_name_;
  std::unique_ptr<TStringList> files_;
  UnicodeString filter_;
  int filter_index_ = 1;
  UnicodeString initial_dir_;
  UnicodeString default_ext_;
  UnicodeString title_;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
  QX_PERSISTENT(TSaveDialog, TOpenDialog)
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

 protected:
  bool IsSave() const override { return true; }
  // With ofOverwritePrompt an existing file is replaced only after a yes.
  bool AcceptFiles(std::vector<UnicodeString>& files) override;
};

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TSmallSet<TColorDialogOption>;

class TColorDialog : public TCommonDialog {
  QX_PERSISTENT(TColorDialog, TCommonDialog)
 public:
  explicit TColorDialog(TComponent* owner);
  ~TColorDialog() override;
  bool Execute() override;
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  // "ColorA=FFFFFF" ... "ColorP=...": the sixteen custom colours (hex BGR).
  TStrings* CustomColors() const { return custom_colors_.get(); }
  TColorDialogOptions Options() const { return options_; }
  void SetOptions(TColorDialogOptions o) { options_ = o; }

 private:
  TColor color_ = clBlack;
  std::unique_ptr<TStringList> custom_colors_;
  TColorDialogOptions options_;
};

enum TFontDialogOption {
  fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,
  fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
  fdScalableOnly, fdApplyButton
};
using TFontDialogOptions = TSmallSet<TFontDialogOption>;
// Which fonts the dialog offers; every installed font serves screen and
// printer alike here, so the choice is kept for the caller only.
enum TFontDialogDevice { fdScreen, fdPrinter, fdBoth };

class TFontDialog : public TCommonDialog {
  QX_PERSISTENT(TFontDialog, TCommonDialog)
 public:
  explicit TFontDialog(TComponent* owner);
  ~TFontDialog() override;
  bool Execute() override;
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* f) { font_->Assign(*f); }
  TFontDialogOptions Options() const { return options_; }
  void SetOptions(TFontDialogOptions o) { options_ = o; }
  TFontDialogDevice Device() const { return device_; }
  void SetDevice(TFontDialogDevice d) { device_ = d; }
  // Point sizes allowed with fdLimitSize (0: no limit).
  int MinFontSize() const { return min_size_; }
  void SetMinFontSize(int v) { min_size_ = v; }
  int MaxFontSize() const { return max_size_; }
  void SetMaxFontSize(int v) { max_size_ = v; }

 private:
  std::unique_ptr<TFont> font_;
  TFontDialogOptions options_{fdEffects};
  TFontDialogDevice device_ = fdScreen;
  int min_size_ = 0;
  int max_size_ = 0;
};

namespace qx::gui::testing {

// A file dialog as it was asked for.
struct FileDialogRequest {
  bool Save = false;
  UnicodeString Title;
  UnicodeString InitialDir;
  UnicodeString Filter;
  int FilterIndex = 1;
  UnicodeString DefaultExt;
  UnicodeString FileName;
  TOpenOptions Options;
};
// The answer to a file dialog: the chosen files (none: cancelled) and the
// filter the user ended on (0: unchanged).
struct FileDialogAnswer {
  std::vector<UnicodeString> Files;
  int FilterIndex = 0;
};
// The next file dialog is answered without being shown. Answers queue; a
// dialog that asks again (a refused overwrite) takes the next one.
void AnswerNextFileDialog(FileDialogAnswer answer);
void AnswerNextFileDialog(const UnicodeString& file);
void CancelNextFileDialog();
// The next colour dialog: a colour, or nullopt to cancel.
void AnswerNextColorDialog(std::optional<TColor> color);
// The next font dialog: the function sets the font (it gets the dialog's
// font) and returns true to accept, false to cancel.
void AnswerNextFontDialog(std::function<bool(TFont* font)> answer);
void ClearDialogAnswers();
// File dialogs shown so far.
const std::vector<FileDialogRequest>& FileDialogLog();
void ClearFileDialogLog();

}  // namespace qx::gui::testing
