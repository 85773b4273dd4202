#pragma once
// Edits and memos: a Qt text editor behind the edit messages the library
// sends; a memo's lines are read from and written to its text.
#include <memory>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/std_types.h"
#include "platform/rtl/string_list.h"

// Edit control messages the library sends.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_SETRECTNP = 0x00B4;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_SETREADONLY = 0x00CF;

class TCustomEdit : public TWinControl {
  QX_PERSISTENT(TCustomEdit, TWinControl)
 public:
  explicit TCustomEdit(TComponent* owner);
  ~TCustomEdit() override;
  static void Published(TPublisher<TCustomEdit>& p);

  UnicodeString GetText() const override;
  void SetText(const UnicodeString& s) override;
  using TControl::SetText;

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int v);
  char16_t PasswordChar() const { return password_char_; }
  void SetPasswordChar(char16_t c);
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase c);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle s);
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool v) { auto_select_ = v; }
  bool Modified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool v);

  int SelStart() const;
  void SetSelStart(int v);
  int SelLength() const;
  void SetSelLength(int v);
  UnicodeString SelText() const;
  void SetSelText(const UnicodeString& s);
  void SelectAll();
  void Clear() { SetText(UnicodeString()); }
  void ClearSelection() { SetSelText(UnicodeString()); }
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  // The rectangle the text is laid out in (client coordinates).
  TRect EditRect();
  void SetEditRect(const TRect& r);

  TNotifyEvent OnChange;
  void Dispatch(TMessage& m) override;

 protected:
  virtual void Change();
  void CreateParams(TCreateParams& params) override;
  QWidget* CreateWidget(QWidget* parent) override;
  void WidgetCreated() override;
  void DestroyWnd() override;
  void DoEnter() override;
  void FontChanged() override;
  // The look of the Qt editor (font, colours, frame, read-only ...).
  virtual void SyncWidget();
  void SyncSelectionShown();
  // Characters the edit refuses (read-only handling, character case).
  void KeyPress(char16_t& key) override;
  struct Impl;
  std::unique_ptr<Impl> d_;
  bool multi_line_ = false;

 private:
  friend struct Impl;
  bool read_only_ = false;
  int max_length_ = 0;
  char16_t password_char_ = 0;
  TEditCharCase char_case_ = ecNormal;
  TBorderStyle border_style_ = bsSingle;
  bool auto_select_ = true;
  bool modified_ = false;
  bool hide_selection_ = true;
};

class TEdit : public TCustomEdit {
  QX_PERSISTENT(TEdit, TCustomEdit)
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
  static void Published(TPublisher<TEdit>& p);
};

class TCustomMemo;
// The lines of a memo, read from and written to its text.
class TMemoStrings : public TStrings {
  QX_CLASS(TMemoStrings, TStrings)
 public:
  explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}

 protected:
  int GetCount() const override;
  UnicodeString Get(int index) const override;
  void Put(int index, const UnicodeString& s) override;
  void DoInsert(int index, const UnicodeString& s, TObject* obj) override;
  void DoDelete(int index) override;
  void DoClear() override;

 private:
  std::vector<UnicodeString> Split() const;
  void Join(const std::vector<UnicodeString>& lines);
  TCustomMemo* memo_;
};

class TCustomMemo : public TCustomEdit {
  QX_PERSISTENT(TCustomMemo, TCustomEdit)
 public:
  explicit TCustomMemo(TComponent* owner);
  ~TCustomMemo() override;
  static void Published(TPublisher<TCustomMemo>& p);
  TStrings* Lines() const { return lines_.get(); }
  void SetLines(TStrings* s) { lines_->Assign(*s); }
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle s);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  bool WantReturns() const { return want_returns_; }
  void SetWantReturns(bool v) { want_returns_ = v; }
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool v) { want_tabs_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  // Line and column of the caret.
  TPoint CaretPos() const;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  QWidget* CreateWidget(QWidget* parent) override;
  void SyncWidget() override;

 private:
  std::unique_ptr<TMemoStrings> lines_;
  TScrollStyle scroll_bars_ = ssNone;
  bool word_wrap_ = true;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  TAlignment alignment_ = taLeftJustify;
};

class TMemo : public TCustomMemo {
  QX_PERSISTENT(TMemo, TCustomMemo)
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};
