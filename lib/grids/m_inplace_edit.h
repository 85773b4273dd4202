#pragma once
// The grid's cell editor and its two drop-downs.
//
// TMInplaceEdit sits over the current cell of a TMCustomGrid. Per cell it
// adds a push button, an up-down pair, a drop-down list, a drop-down
// calendar or a check box in a column as wide as a vertical scroll bar;
// it paints the grid lines, the cell border and, in rows of several text
// lines, the lines that are not being edited; it moves out of the cell by
// keys and hands every click, toggle, chosen item and date to the grid.
//
// TMPopupListbox and TMPopupCalendar are topmost tool windows on the
// desktop, shown without activation while the editor keeps the focus; a
// mouse release in them closes them through the editor's CloseUp.
#include <cstdint>

#include "lib/data/data_types.h"
#include "lib/foundation/vex_integers.h"
#include "platform/gui/custom_grid.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/month_calendar.h"

class TMCustomGrid;

class TMPopupListbox : public TCustomListBox {
  QX_PERSISTENT(TMPopupListbox, TCustomListBox)
 public:
  explicit TMPopupListbox(TComponent* owner);
  AnsiString SearchText() const { return search_text_; }
  std::int32_t LastKeyTick() const { return last_key_tick_; }
  // Typing in the list (the editor forwards its characters here).
  void KeyPress(char16_t& key) override;
  // The arrows and the page keys, which the editor forwards while the list
  // is open, move the selection.
  void KeyDown(WORD& key, TShiftState shift) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  AnsiString search_text_;
  std::int32_t last_key_tick_ = 0;
};

class TMPopupCalendar : public TCommonCalendar {
  QX_PERSISTENT(TMPopupCalendar, TCommonCalendar)
 public:
  explicit TMPopupCalendar(TComponent* owner);
  // The bold days of one month (1 .. 31) from the owning editor.
  void DoGetBoldDays(int year, int month, TVexSetOfIntegers* days);
  static bool IsBlankSysTime(const SYSTEMTIME* st);
  TDateTime HoverDate() const { return hover_date_; }
  bool HoverInRange() const { return hover_in_range_; }
  void Dispatch(TMessage& m) override;

 protected:
  bool CanAutoSize(int& new_width, int& new_height) override;
  void ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CheckValidDate(TDateTime value) override;
  HWND GetCalendarHandle() override { return Handle(); }
  bool MsgSetCalColors(int index, TColor color) override;
  bool MsgSetDateTime(const SYSTEMTIME& value) override;
  bool MsgSetRange(WPARAM flags, const SYSTEMTIME* range) override;
  bool MsgSetRange(WPARAM flags, TDateTime min, TDateTime max) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  void CNNotify(TMessage& m);
  void CMFontChanged(TMessage& m);
  void WMTimer(TMessage& m);
  void StopAutoScroll();
  UINT HitTestAt(int x, int y, SYSTEMTIME& st);
  TDateTime ClampToRange(TDateTime d) const;
  TDateTime hover_date_;
  bool hover_in_range_ = false;
  int press_x_ = -1, press_y_ = -1;
  TDateTime scroll_date_ = 0;
};

class TMInplaceEdit : public TInplaceEdit {
  QX_PERSISTENT(TMInplaceEdit, TInplaceEdit)
 public:
  explicit TMInplaceEdit(TComponent* owner);
  ~TMInplaceEdit() override;

  void UpdateEditorContents() { UpdateContents(); }
  void SetAttributes(TMEditStyle style, bool allow_edit, bool checked, bool grayed, bool has_cell_borders,
                     const TRect& cell_borders);
  void DropDown();
  void CloseUp(bool accept);
  void GetBoldDays(int year, int month, TVexSetOfIntegers* days);
  static int GetTextWidth(const UnicodeString& text, TFont* font);
  bool MLeftSide();
  bool MRightSide();
  void TrackButton(int x, int y);
  void StopTracking();
  void DoDropDownKeys(WORD& key, TShiftState shift);
  bool MouseButtonClick(TMessage& message, TMouseButton button, bool double_click);

  int ButtonWidth() const { return button_width_; }
  TMPopupListbox* PopupListbox() const { return popup_listbox_; }
  TMPopupCalendar* PopupCalendar() const { return popup_calendar_; }
  TWinControl* ActiveList() const { return active_list_; }
  TMEditStyle EditStyle() const { return edit_style_; }
  bool HasCellBorders() const { return has_cell_borders_; }
  TRect CellBorders() const { return cell_borders_; }
  bool Checked() const { return checked_; }
  bool Grayed() const { return grayed_; }
  bool AllowEdit() const { return allow_edit_; }
  bool ListVisible() const { return list_visible_; }
  bool Tracking() const { return tracking_; }
  bool Pressed() const { return pressed_; }
  bool PressedLower() const { return pressed_lower_; }
  // How many times the editor asked to be repainted (for the tests).
  int RepaintCount() const { return repaint_count_; }
  // The text rectangle inside the editor.
  TRect TextRect() const { return text_rect_; }

  void WndProc(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 protected:
  void PaintWindow(HDC dc) override;
  void BoundsChanged(bool moved, bool resized) override;
  virtual void UpdateContents();
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Change() override;

 private:
  TMCustomGrid* MGrid() const;
  // The band of the edited line: (top, bottom); the whole height by default.
  void EditedBand(int& top, int& bottom);
  bool IsMultiLine() const;
  TRect ButtonRect(int top, int bottom) const;
  bool HasButtonColumn() const { return edit_style_ != mesStatic && edit_style_ != mesEdit; }
  bool IsCheck() const { return edit_style_ == mesRightCheck || edit_style_ == mesLeftCheck; }
  void RemovePendingChar();
  // Draws the button pressed for a moment; false when the editor went
  // meanwhile.
  bool Flash(bool lower);
  void ToggleCheck();
  void ClickButton();
  void ComputeTextRect();
  void PaintButtons(TCanvas* c, TRect r);

  int button_width_;
  TMPopupListbox* popup_listbox_ = nullptr;
  TMPopupCalendar* popup_calendar_ = nullptr;
  TWinControl* active_list_ = nullptr;
  TMEditStyle edit_style_ = mesEdit;
  bool has_cell_borders_ = false;
  TRect cell_borders_{0, 0, 0, 0};
  bool checked_ = false;
  bool grayed_ = false;
  bool allow_edit_ = true;
  bool list_visible_ = false;
  bool tracking_ = false;
  bool pressed_ = false;
  bool pressed_lower_ = true;
  bool flashing_ = false;
  int repaint_count_ = 0;
  TRect text_rect_{0, 0, 0, 0};
};
