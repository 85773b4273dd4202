/*
 * Declares a scrolling panel together with its button collection and its in-place editor. A button
 * holds what the application sets, plus layout fields that the panel writes and later reads for
 * painting and hit tests. Panel setters go through SetRelayout if the value affects positions and
 * through SetRepaint if it affects colours only, while a few merely store what is read later. The
 * panel owns the collection, the extra fonts and the menu, but only refers to the picture list and
 * to the button whose menu is open. The application takes part through the events, which pass the
 * panel first.
 */
#pragma once
// The filter button panel: a scrolling flow of rounded buttons, one per
// filter condition, wrapping into rows. A button shows up to five parts
// (short cut, picture, caption, the filter value and a close part); the
// pointer lights a button up, a click flashes it and reports it, a click
// on an editable button edits its value in place, a right click lets the
// application open a menu for the button, and the wheel scrolls the panel
// while the pointer rests over it, whichever control has the focus.
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/controls/auto_scrolling_control.h"
#include "lib/controls/mok_edits.h"
#include "lib/controls/named_items.h"
#include "platform/gui/menus.h"

class TMAdvFilterPanel;
class TMFilterButtons;
class TMNamedPicture;
class TMPicList;

class TMFilterButton : public TMNamedItem {
  QX_PERSISTENT(TMFilterButton, TMNamedItem)
 public:
  // One set of codes serves both the static ValidateName and the virtual NameCodes, so a name
  // checked before a button exists follows the same rules as one given to a button.
  static const TMNameCodes Codes;

  explicit TMFilterButton(TCollection* collection);
  ~TMFilterButton() override;
  static void Published(TPublisher<TMFilterButton>& p);

  const AnsiString& PictureName() const { return picture_name_; }
  void SetPictureName(const AnsiString& value);
  bool DimmPicture() const { return dimm_picture_; }
  void SetDimmPicture(bool value);
  const AnsiString& ShortcutText() const { return shortcut_text_; }
  void SetShortcutText(const AnsiString& value);
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& value);
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& value);
  const AnsiString& Hint() const { return hint_; }
  // Stored without a change notice, because the hint is read when the button lights up and is not
  // part of its picture.
  void SetHint(const AnsiString& value) { hint_ = value; }
  bool ShowCloseBtn() const { return show_close_btn_; }
  void SetShowCloseBtn(bool value);
  bool Editable() const { return editable_; }
  // Stored only. The layout reads it for the room beside the value, and MouseDown reads it to
  // choose between editing and a click.
  void SetEditable(bool value) { editable_ = value; }
  int MinTextSpace() const { return min_text_space_; }
  void SetMinTextSpace(int value);
  int Param1() const { return param1_; }
  // Param1 and Param2 are plain storage and give no change notice.
  void SetParam1(int value) { param1_ = value; }
  int Param2() const { return param2_; }
  void SetParam2(int value) { param2_ = value; }
  bool Accented() const { return accented_; }
  void SetAccented(bool value);

  TMFilterButtons* GetButtons() const;
  TMAdvFilterPanel* GetPanel() const;
  // May be null. Layout and painting both test for that, so a button without a picture leaves no
  // room for one.
  TMNamedPicture* GetNamedPicture() const;
  static AnsiString ValidateName(const AnsiString& name) { return TMNamedItem::ValidateName(name, Codes); }
  void Assign(TPersistent* source) override;

  // Layout, written by the panel (content coordinates).
  int NaturalWidth = 0;
  // Moves with each layout and does not include the scroll position, so convert a copy with
  // TotalRect2ClientRect before comparing it with mouse or clip coordinates.
  TRect BtnRect;
  // Zero if there is no short cut text; otherwise the text width plus a little slack, at most 256.
  // CaptionWidth works the same way with a limit of 1024.
  int ShortcutWidth = 0;
  int CaptionWidth = 0;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }
  void StoreName(const AnsiString& oldName, const AnsiString& newName) override;

 private:
  // Reports a change that concerns all items, as a new width can push the buttons after it into
  // other places. OwnChange reports this item alone, for changes that move nothing else.
  void WholeChange() { Changed(true); }
  void OwnChange() { Changed(false); }

  AnsiString picture_name_;
  bool dimm_picture_ = false;
  AnsiString shortcut_text_;
  AnsiString caption_;
  AnsiString text_;
  AnsiString hint_;
  bool show_close_btn_ = true;
  bool editable_ = false;
  // The least width in pixels kept for the value, even if it is empty; 0 asks for none.
  int min_text_space_ = 0;
  int param1_ = 0;
  int param2_ = 0;
  bool accented_ = false;
};

// A typed view of the named collection. The casts are not checked, so the collection must hold
// nothing but TMFilterButton items.
class TMFilterButtons : public TMNamedItems {
  QX_PERSISTENT(TMFilterButtons, TMNamedItems)
 public:
  explicit TMFilterButtons(TMAdvFilterPanel* panel);
  ~TMFilterButtons() override;

  TMFilterButton* GetButtons(int index) const { return static_cast<TMFilterButton*>(NamedItem(index)); }
  void SetButtons(int index, TMFilterButton* item) { SetNamedItem(index, item); }
  TMFilterButton* Find(const AnsiString& name) const {
    return static_cast<TMFilterButton*>(TMNamedItems::Find(name));
  }
  TMFilterButton* ByName(const AnsiString& name) const {
    return static_cast<TMFilterButton*>(TMNamedItems::ByName(name));
  }
  TMFilterButton* Add() { return static_cast<TMFilterButton*>(AddNamed()); }
  TMAdvFilterPanel* Panel() const { return panel_; }
  TPersistent* GetOwner() const override;
  void Update(TCollectionItem* item) override;

 private:
  // Not owned: the panel owns this collection and passes itself to the constructor.
  TMAdvFilterPanel* panel_;
};

// Used both as the editor's own state, which starts at fesInit, and as the last argument of
// OnFilterButtonEdit, so a handler can tell the stages of one edit apart.
enum TMFilterEditStatus : std::int32_t { fesInit = 0, fesEdit = 1, fesExit = 2, fesCancel = 3 };

using TMAdvFilterButtonEvent = TClosure<TMAdvFilterPanel*, TMFilterButton*>;
using TMAdvFilterPanelMenuPopupEvent = TClosure<TMAdvFilterPanel*, TMFilterButton*, int, int>;
using TMAdvFilterPanelGetBtnMenuItemEvent =
    TClosure<TMAdvFilterPanel*, TMFilterButton*, int, bool&, int&, AnsiString&>;
using TMAdvFilterPanelBtnMenuItemClickEvent = TClosure<TMAdvFilterPanel*, TMFilterButton*, int>;
using TMAdvFilterButtonEditEvent = TClosure<TMAdvFilterPanel*, TMFilterButton*, AnsiString, TMFilterEditStatus>;
using TMAdvFilterButtonNavEvent = TClosure<TMAdvFilterPanel*, int&, char16_t>;

// The in-place editor of a filter button's value. It knows its button by
// the collection ID, so other buttons may come and go while it is open.
// Two zero-size traps around it in the tab order tell Tab from Shift+Tab.
class TMFilterEdit : public TMokEdit {
  QX_PERSISTENT(TMFilterEdit, TMokEdit)
 public:
  TMFilterEdit(TMAdvFilterPanel* panel, int buttonId, TWinControl* prevFocused);
  ~TMFilterEdit() override;

  void SetTrapsAndParent(TMAdvFilterPanel* panel);
  // Looks the button up by its ID instead of keeping a pointer, since an index or pointer could go
  // stale while the editor is open. The index is handed back because the panel's methods work with
  // indices.
  TMFilterButton* FindYourButton(int& index) const;
  static TWinControl* FindPrevFocusedControl(TMAdvFilterPanel* panel);
  static void RefocusPrevControl(TMAdvFilterPanel* panel, TWinControl* control);

  TMFilterEditStatus Status() const { return status_; }
  void SetStatus(TMFilterEditStatus s) { status_ = s; }
  TWinControl* PrevFocused() const { return prev_focused_; }
  int ButtonId() const { return button_id_; }
  TWinControl* BeforeTrap() const { return before_trap_; }
  TWinControl* AfterTrap() const { return after_trap_; }
  // Called by the panel's destructor just before it deletes the editor.
  void DetachPanel() { panel_ = nullptr; }

 protected:
  void WndProc(TMessage& message) override;
  void Change() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;

 private:
  void FreeTraps();
  void PostToPanel(WPARAM wp, LPARAM lp);

  TWinControl* after_trap_ = nullptr;
  TWinControl* before_trap_ = nullptr;
  TMFilterEditStatus status_ = fesInit;
  // Null after DetachPanel, so test it before use.
  TMAdvFilterPanel* panel_;
  TWinControl* prev_focused_;
  int button_id_;
};

// The private message that ends or moves the in-place editing.
constexpr UINT WM_MADVFILTERPANEL_EDITLOSTFOCUS = WM_USER + 498;

// Indices such as highlighted_ and pressed_ refer to the present order of the collection and use
// -1 for none. Call the methods from the thread that owns the window, as they repaint and take the
// mouse directly.
class TMAdvFilterPanel : public TMAutoScrollingControl {
  QX_PERSISTENT(TMAdvFilterPanel, TMAutoScrollingControl)
 public:
  enum TMFilterButtonPart { fbpNone = 0, fbpShortcut = 1, fbpPicture = 2, fbpCaption = 3, fbpText = 4, fbpClose = 5 };

  explicit TMAdvFilterPanel(TComponent* owner);
  ~TMAdvFilterPanel() override;
  static void Published(TPublisher<TMAdvFilterPanel>& p);

  TMFilterButtons* Buttons() const { return buttons_.get(); }
  void SetButtons(TMFilterButtons* value);
  int BtnHorzSpace() const { return btn_horz_space_; }
  void SetBtnHorzSpace(int value);
  int BtnVertSpace() const { return btn_vert_space_; }
  void SetBtnVertSpace(int value);
  int BtnCloseSize() const { return btn_close_size_; }
  void SetBtnCloseSize(int value);
  TMPicList* PictureList() const { return picture_list_; }
  void SetPictureList(TMPicList* value);
  int IconWidth() const { return icon_width_; }
  void SetIconWidth(int value);
  int IconHeight() const { return icon_height_; }
  void SetIconHeight(int value);
  int RoundedEdges() const { return rounded_edges_; }
  void SetRoundedEdges(int value);
  TColor HotCloseColor() const { return hot_close_color_; }
  void SetHotCloseColor(TColor value);
  TColor ButtonColor() const { return button_color_; }
  void SetButtonColor(TColor value);
  TColor AccentedColor() const { return accented_color_; }
  void SetAccentedColor(TColor value);
  TColor FrameColor() const { return frame_color_; }
  void SetFrameColor(TColor value);
  TColor FocusColor() const { return focus_color_; }
  // Stored only; the colour is mixed in at the next paint of a highlighted or pressed button and
  // when a menu entry is drawn as selected.
  void SetFocusColor(TColor value) { focus_color_ = value; }
  TColor MenuColor() const { return menu_color_; }
  void SetMenuColor(TColor value) { menu_color_ = value; }
  const AnsiString& CloseFilterHint() const { return close_filter_hint_; }
  void SetCloseFilterHint(const AnsiString& value) { close_filter_hint_ = value; }
  bool SmartMouseWheel() const { return smart_mouse_wheel_; }
  // Read when a mouse move would install the wheel filter. A filter already in place stays until
  // EndBetterMouseCapture removes it.
  void SetSmartMouseWheel(bool value) { smart_mouse_wheel_ = value; }
  bool RightAlignButtons() const { return right_align_buttons_; }
  void SetRightAlignButtons(bool value);
  TFont* ShortcutFont() const { return shortcut_font_.get(); }
  void SetShortcutFont(TFont* value);
  TFont* CaptionFont() const { return caption_font_.get(); }
  void SetCaptionFont(TFont* value);
  TFont* MenuFont() const { return menu_font_.get(); }
  void SetMenuFont(TFont* value);
  // The stream's view of ShortcutFont, CaptionFont or MenuFont.
  TFontProperties* FontPropertiesOf(TFont* font);

  TMAdvFilterButtonEvent OnFilterButtonClick;
  TMAdvFilterButtonEvent OnFilterButtonClose;
  TMAdvFilterButtonEditEvent OnFilterButtonEdit;
  // The button is null if the click hit none, and the two numbers are client coordinates.
  TMAdvFilterPanelMenuPopupEvent OnFilterPanelMenuPopup;
  // Receives the button and the entry's index, then fills in stop, tag and caption. Stop arrives
  // as true and has to be cleared for the entry to be added.
  TMAdvFilterPanelGetBtnMenuItemEvent OnGetBtnMenuItem;
  // The number is the tag given to the entry by OnGetBtnMenuItem, not its position, so entries can
  // be reordered without touching this handler.
  TMAdvFilterPanelBtnMenuItemClickEvent OnBtnMenuItemClick;
  TMAdvFilterButtonNavEvent OnGetNextFilterEditOnKey;

  TMFilterButton* ButtonByName(const AnsiString& name) const { return buttons_->ByName(name); }
  TMFilterButton* FindButton(const AnsiString& name) const { return buttons_->Find(name); }

  // Index and window are checked inside, so a call with -1 or before the window exists does
  // nothing.
  void EmulateBtnClick(int index, bool closePart, bool repaintAfter);
  void InvalidateBtn(int index);
  void ScrollBtnInView(int index);
  int NeedsHeightForFilterButtons(int rows);
  int TestBtnHit(int x, int y, TMFilterButtonPart& part, bool& partlyHidden);
  bool TestPanelHit(int x, int y);
  static bool RectHit(int x, int y, const TRect& rect);

  // The five parts of a button in content coordinates.
  struct TBtnParts {
    // Computed on demand and not stored, so they can't fall behind BtnRect and the part widths. A
    // part that is absent has zero width.
    TRect Shortcut, Picture, Caption, Text, Close;
  };
  TBtnParts RecalculateBtnParts(TMFilterButton* button);
  void GetElementSpacing(int& contentHeight, int& gap, int& margin) const;
  void AdjustButtonColors(TColor& frame, TColor& face, TColor& closeFace, TColor& closeCross, bool highlighted,
                          bool closeHighlighted, bool pressed, bool closePressed, bool accented) const;

  // In-place editing.
  void SetFilterEdit(int index, bool refocus, bool caretAtEnd);
  void AdjustEditorBounds();
  void ScrollEditorInView();
  int FindNextFilterEdit(bool forward);
  int GetNextFilterEditOnKey(char16_t key);
  TMFilterEdit* FilterEdit() const { return filter_edit_; }

  // The button menu.
  bool ShowBtnMenu(TMFilterButton* button);
  void PopupMenuAtClientPoint(TPopupMenu* menu, int x, int y, bool liftMenuHook);
  void BtnMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
  void BtnMenuDrawItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected);
  void BtnMenuItemClick(TObject* sender);
  // Paints the entry if paint is true, using the width found earlier. Otherwise it only measures
  // and raises widest_menu_caption_ if needed. Returns the caption width plus 3 pixels on either
  // side.
  int SizeOrPaintBtnMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint, bool selected);
  TPopupMenu* BtnMenu() const { return btn_menu_.get(); }

  // State seen by tests and by the editor.
  int HighlightedBtn() const { return highlighted_; }
  bool HighlightedClose() const { return highlighted_close_; }
  int PressedBtn() const { return pressed_; }
  bool WheelFilterInstalled() const;

  // Entries a button menu may have at most; an event handler that never
  // says stop would otherwise build entries for ever.
  static constexpr int MaxBtnMenuItems = 1000;

  void CalcAutoRange() override;
  void UpdatePosition() override;
  int GetTotalWidth() override;
  int GetTotalHeight() override;
  bool CanScrollControlImage() override { return false; }
  // The panel never takes the focus, so wheel messages would not reach it without the message
  // filter.
  bool CanFocus() override { return false; }

  QX_BEGIN_MESSAGE_MAP
  QX_MESSAGE_HANDLER(WM_MADVFILTERPANEL_EDITLOSTFOCUS, TWMNoParams, WMMAdvFilterPanelEditLostFocus)
  QX_MESSAGE_HANDLER(WM_GETDLGCODE, TWMGetDlgCode, WMMAdvFilterPanelGetDlgCode)
  QX_END_MESSAGE_MAP(TMAutoScrollingControl)

 protected:
  void WndProc(TMessage& message) override;
  void Paint() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void WMMAdvFilterPanelEditLostFocus(TWMNoParams& message);
  void WMMAdvFilterPanelGetDlgCode(TWMGetDlgCode& message);
  void CalculateBtnRects();
  void SetHighlightedBtn(int index, bool closePart);
  void BeginBetterMouseCapture();
  void EndBetterMouseCapture(bool captureAlreadyLost);
  void MyOnMessage(TMsg& message, bool& handled);
  void OverridenFontChange();
  void AdditionalFontChange();
  bool Inactive() const;  // loading, designing or destroying
  template <class V>
  void SetRelayout(V& field, V value) {
    // An unchanged value returns early, so setting the same value again costs no layout. The field
    // is written before CalcAutoRange, which reads it.
    if (field == value) return;
    field = value;
    CalcAutoRange();
  }
  template <class V>
  void SetRepaint(V& field, V value) {
    // Meant for values that change no size or position: it skips the measuring and leaves capture
    // and highlight as they are.
    if (field == value) return;
    field = value;
    Invalidate();
  }

  std::unique_ptr<TMFilterButtons> buttons_;
  int btn_horz_space_ = 8;
  int btn_vert_space_ = 8;
  int btn_close_size_ = 16;
  // Not owned. Notification sets it to null when the list is freed.
  TMPicList* picture_list_ = nullptr;
  int icon_width_ = 16;
  int icon_height_ = 16;
  int rounded_edges_ = 2;
  TColor hot_close_color_ = 0;
  TColor button_color_ = 0xFFFFFF;
  TColor accented_color_ = 0xE7DFFF;
  TColor frame_color_ = 0xA0A0A0;
  TColor focus_color_ = 0xD77800;
  TColor menu_color_ = clBtnFace;
  AnsiString close_filter_hint_;
  bool smart_mouse_wheel_ = true;
  bool right_align_buttons_ = false;
  std::unique_ptr<TFont> shortcut_font_;
  std::unique_ptr<TFont> caption_font_;
  std::unique_ptr<TFont> menu_font_;
  // These hold pointers to the three fonts above. They are declared after them, and so are
  // destroyed before them.
  std::vector<std::unique_ptr<TFontProperties>> font_props_;

  // A plain pointer to an editor that exists only during editing; the destructor deletes one that
  // is still open.
  TMFilterEdit* filter_edit_ = nullptr;
  TGraphicsNotify saved_font_change_;
  // The three line heights are written by CalculateBtnRects and start at 1, so spacing can be
  // computed before the first measuring.
  int shortcut_line_height_ = 1;
  int caption_line_height_ = 1;
  int text_line_height_ = 1;
  // Where the pointer first met a button, in client coordinates; negative values mean no anchor.
  int anchor_x_ = -1, anchor_y_ = -1;
  int highlighted_ = -1;
  // Meaningful only together with a valid highlighted_; SetHighlightedBtn clears it whenever the
  // index becomes -1.
  bool highlighted_close_ = false;
  // Set only for the length of the flash in EmulateBtnClick.
  int pressed_ = -1;
  bool pressed_close_ = false;
  // Set at the start of the destructor and never cleared; Inactive() reports it.
  bool destroying_ = false;

  // Not owned, and the button may be gone by the time an entry is clicked, so BtnMenuItemClick
  // looks for it in the collection before using it.
  TMFilterButton* menu_button_ = nullptr;
  // Kept after the menu has closed and replaced by the next ShowBtnMenu, so the entries still
  // exist when a click is handled.
  std::unique_ptr<TPopupMenu> btn_menu_;
  // Zero means not measured yet. ShowBtnMenu resets it, so a width from one menu is never used for
  // the next.
  int widest_menu_caption_ = 0;
};

// Makes the panel known to form streams.
void RegisterFilterPanelClasses();
