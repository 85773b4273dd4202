#pragma once
// The standard controls of dialogs: push, bitmap and speed buttons, labels
// and static texts, edits and memos, check boxes, radio buttons and radio
// groups, panels, group boxes, paint boxes and images.
//
// Buttons, labels, check boxes, radio buttons, panels and group boxes paint
// themselves (PaintWindow / Paint), so that derived classes can paint over
// them; edits and memos wrap a Qt text editor, which handles the typing
// once the messages of a key have passed through WndProc.
#include <memory>

#include "platform/gui/bitmap.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/style_elements.h"
#include "platform/rtl/string_list.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// The look of a speed button: up, disabled, held down, latched down.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

// ---------------------------------------------------------------------------
// Buttons

class TButton : public TCustomButton {
  QX_PERSISTENT(TButton, TCustomButton)
 public:
  explicit TButton(TComponent* owner);
  // True while the button is shown held down (mouse or space bar).
  bool Pressed() const { return down_; }
  void WndProc(TMessage& m) override;

 private:
  bool down_ = false;
};

// Draws a glyph cell (one of NumGlyphs side by side; the lower-left pixel
// is the transparent colour) and a caption as the bitmap and speed buttons
// lay them out. Shared by the button classes; `offset` moves the content of
// a pressed button.
void DrawButtonFace(TCanvas* canvas, const TRect& client, TBitmap* glyph, int num_glyphs, int glyph_index,
                    TButtonLayout layout, int margin, int spacing, const UnicodeString& caption, TFont* font,
                    bool enabled, int offset);

// The glyph of a button and where it goes beside the caption, shared by
// the bitmap and speed buttons. Each setter answers whether anything
// changed, so the button repaints only then.
struct TButtonGlyph {
  std::unique_ptr<TBitmap> bitmap = std::make_unique<TBitmap>();
  int num_glyphs = 1;  // 1..4 cells: up, disabled, down, latched
  TButtonLayout layout = blGlyphLeft;
  int margin = -1;  // -1 centres glyph and caption together
  int spacing = 4;

  void SetBitmap(TBitmap* b);
  bool SetNumGlyphs(int n);
  bool SetLayout(TButtonLayout l);
  bool SetMargin(int m);
  bool SetSpacing(int s);
  // Draws glyph cell `index` (the up cell when there is no such cell) and
  // the caption inside `inner`.
  void Draw(TCanvas* canvas, const TRect& inner, int index, const UnicodeString& caption, TFont* font,
            bool enabled, int offset) const;
};

class TBitBtn : public TButton {
  QX_PERSISTENT(TBitBtn, TButton)
 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;
  static void Published(TPublisher<TBitBtn>& p);
  // A kind sets the caption, modal result and Default/Cancel of the
  // standard button; bkClose closes the form when clicked.
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind k);
  TBitmap* Glyph() { return glyph_.bitmap.get(); }
  void SetGlyph(TBitmap* b);
  int NumGlyphs() const { return glyph_.num_glyphs; }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return glyph_.layout; }
  void SetLayout(TButtonLayout l);
  int Margin() const { return glyph_.margin; }
  void SetMargin(int m);
  int Spacing() const { return glyph_.spacing; }
  void SetSpacing(int s);
  void Click() override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  TBitBtnKind kind_ = bkCustom;
  TButtonGlyph glyph_;
};

// A button without a window: latches down in a group (GroupIndex), flat or
// raised.
class TSpeedButton : public TGraphicControl {
  QX_PERSISTENT(TSpeedButton, TGraphicControl)
 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;
  static void Published(TPublisher<TSpeedButton>& p);
  bool Down() const { return down_; }
  void SetDown(bool v);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int v);
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  TBitmap* Glyph() { return glyph_.bitmap.get(); }
  void SetGlyph(TBitmap* b);
  int NumGlyphs() const { return glyph_.num_glyphs; }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return glyph_.layout; }
  void SetLayout(TButtonLayout l);
  int Margin() const { return glyph_.margin; }
  void SetMargin(int m);
  int Spacing() const { return glyph_.spacing; }
  void SetSpacing(int s);
  // The state shown: up, disabled, held down by the mouse, latched.
  TButtonState State() const { return state_; }
  bool MouseInControl() const { return MouseInClient(); }
  void Click() override;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  TButtonState state_ = bsUp;

 private:
  void UpdateExclusive();
  bool down_ = false;
  bool dragging_ = false;
  int group_index_ = 0;
  bool allow_all_up_ = false;
  bool flat_ = false;
  TButtonGlyph glyph_;
};

// ---------------------------------------------------------------------------
// Texts

class TLabel : public TGraphicControl {
  QX_PERSISTENT(TLabel, TGraphicControl)
 public:
  explicit TLabel(TComponent* owner);
  static void Published(TPublisher<TLabel>& p);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool ShowAccelChar() const { return show_accel_; }
  void SetShowAccelChar(bool v);
  // The control the label's accelerator key gives the focus to.
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* c) {
    focus_control_ = c;
    if (c) c->FreeNotification(this);
  }
  void Dispatch(TMessage& m) override;
  // Fits the size to the text (AutoSize).
  void AdjustBounds();

 protected:
  void Paint() override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  UINT TextFlags() const;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool auto_size_ = true;
  bool word_wrap_ = false;
  bool transparent_ = false;
  bool show_accel_ = true;
  TWinControl* focus_control_ = nullptr;
};

class TStaticText : public TWinControl {
  QX_PERSISTENT(TStaticText, TWinControl)
 public:
  explicit TStaticText(TComponent* owner);
  static void Published(TPublisher<TStaticText>& p);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TStaticBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TStaticBorderStyle s);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  bool ShowAccelChar() const { return show_accel_; }
  void SetShowAccelChar(bool v) { show_accel_ = v; Invalidate(); }
  // Transparent: the parent's colour shows behind the text instead of Color.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // Which parts a visual style would paint (there are none here: kept only).
  TStyleElements StyleElements() const { return style_elements_; }
  void SetStyleElements(TStyleElements v) { style_elements_ = v; }
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* c) {
    focus_control_ = c;
    if (c) c->FreeNotification(this);
  }
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  void AdjustBounds();
  TAlignment alignment_ = taLeftJustify;
  TStaticBorderStyle border_style_ = sbsNone;
  bool auto_size_ = true;
  bool show_accel_ = true;
  bool transparent_ = false;
  TStyleElements style_elements_ = StyleElementsDefault;
  TWinControl* focus_control_ = nullptr;
};

// ---------------------------------------------------------------------------
// Edits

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
  void SetHideSelection(bool v) { hide_selection_ = v; }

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

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

// What check boxes and radio buttons share: pressed by the left button or
// the space bar, toggled when released over the control.
class TCheckButtonControl : public TButtonControl {
  QX_PERSISTENT(TCheckButtonControl, TButtonControl)
 public:
  explicit TCheckButtonControl(TComponent* owner);
  static void Published(TPublisher<TCheckButtonControl>& p);
  // Box on the left (taRightJustify, the default) or on the right.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;

 protected:
  // The user toggled the control.
  virtual void Toggle() = 0;
  virtual bool IsRadio() const = 0;
  virtual UINT CheckState() const = 0;  // DFCS_CHECKED or 0, DFCS_... for grayed
  void PaintWindow(HDC dc) override;
  bool pressed_ = false;

 private:
  TAlignment alignment_ = taRightJustify;
  bool word_wrap_ = false;
};

class TCheckBox : public TCheckButtonControl {
  QX_PERSISTENT(TCheckBox, TCheckButtonControl)
 public:
  explicit TCheckBox(TComponent* owner);
  static void Published(TPublisher<TCheckBox>& p);
  bool Checked() const { return state_ == cbChecked; }
  // Setting it changes the state and fires OnClick, as a user's click does.
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool v) { allow_grayed_ = v; }

 protected:
  void Toggle() override;
  bool IsRadio() const override { return false; }
  UINT CheckState() const override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
};

class TRadioButton : public TCheckButtonControl {
  QX_PERSISTENT(TRadioButton, TCheckButtonControl)
 public:
  explicit TRadioButton(TComponent* owner);
  static void Published(TPublisher<TRadioButton>& p);
  bool Checked() const { return checked_; }
  // Checking one clears the other radio buttons of the same parent; only
  // the checked one is a tab stop.
  void SetChecked(bool v);
  void Dispatch(TMessage& m) override;

 protected:
  void Toggle() override;
  bool IsRadio() const override { return true; }
  UINT CheckState() const override;

 private:
  bool checked_ = false;
};

// ---------------------------------------------------------------------------
// Containers

// Draws a 3-D frame of the given colours and shrinks the rectangle by it.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_color, TColor bottom_color, int width);

class TCustomPanel : public TCustomControl {
  QX_PERSISTENT(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* owner);
  static void Published(TPublisher<TCustomPanel>& p);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut v);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int v);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle s);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool ParentBackground() const { return parent_background_; }
  void SetParentBackground(bool v);
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& rect) override;
  void CreateParams(TCreateParams& params) override;

 private:
  TBevelCut bevel_inner_ = bvNone;
  TBevelCut bevel_outer_ = bvRaised;
  int bevel_width_ = 1;
  TBorderStyle border_style_ = bsNone;
  TAlignment alignment_ = taCenter;
  bool parent_background_ = false;
};

class TPanel : public TCustomPanel {
  QX_PERSISTENT(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

class TCustomGroupBox : public TCustomControl {
  QX_PERSISTENT(TCustomGroupBox, TCustomControl)
 public:
  explicit TCustomGroupBox(TComponent* owner);
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& rect) override;
  int CaptionHeight();
};

class TGroupBox : public TCustomGroupBox {
  QX_PERSISTENT(TGroupBox, TCustomGroupBox)
 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

// A group box of radio buttons made from Items, laid out in Columns.
class TRadioGroup : public TCustomGroupBox {
  QX_PERSISTENT(TRadioGroup, TCustomGroupBox)
 public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;
  static void Published(TPublisher<TRadioGroup>& p);
  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* s) { items_->Assign(*s); }
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int v);
  int Columns() const { return columns_; }
  void SetColumns(int v);
  // The radio button of an item (for tests and fine tuning).
  TRadioButton* Buttons(int index) const;
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  void Dispatch(TMessage& m) override;

 protected:
  void BoundsChanged(bool moved, bool resized) override;
  void FontChanged() override;
  void Loaded() override;

 private:
  void UpdateButtons();
  void ArrangeButtons();
  void ButtonClick(TObject* sender);
  std::unique_ptr<TStringList> items_;
  std::vector<TRadioButton*> buttons_;
  int item_index_ = -1;
  // An index read from a stream before the items it points at.
  int read_index_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

// ---------------------------------------------------------------------------
// Pictures

using TPaintBoxPaint = TNotifyEvent;

class TPaintBox : public TGraphicControl {
  QX_PERSISTENT(TPaintBox, TGraphicControl)
 public:
  explicit TPaintBox(TComponent* owner);
  static void Published(TPublisher<TPaintBox>& p);
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

class TImage : public TGraphicControl {
  QX_PERSISTENT(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  static void Published(TPublisher<TImage>& p);
  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* p) { picture_->Assign(p); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  // Where the picture is drawn inside the control.
  TRect DestRect();

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
  bool auto_size_ = false;
};
