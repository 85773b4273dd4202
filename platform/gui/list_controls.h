#pragma once
// List controls: combo boxes (owner-drawn items and drop-down notifications
// too), list boxes and the report-style list view. They wrap Qt's item
// controls; selection changes come back as the system's command
// notifications (CBN_ / LBN_), reflected to the control as CN_COMMAND.
#include <memory>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/std_controls.h"
#include "platform/rtl/string_list.h"

enum TOwnerDrawStateItem {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
  odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSmallSet<TOwnerDrawStateItem>;
using TDrawItemEvent = TClosure<TWinControl*, int, TRect, TOwnerDrawState>;
using TMeasureItemEvent = TClosure<TWinControl*, int, int&>;

// Combo box and list box messages the library sends.
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
// Selects the first item after wParam (-1 or 0xFFFF: from the top, going
// round) that begins with the text at lParam (UTF-16), without regard to
// case; answers its index or LB_ERR.
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr LRESULT LB_ERR = -1;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
  QX_PERSISTENT(TCustomComboBox, TWinControl)
 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;
  static void Published(TPublisher<TCustomComboBox>& p);

  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* s) { items_->Assign(*s); }
  int ItemIndex() const;
  void SetItemIndex(int v);
  UnicodeString GetText() const override;
  void SetText(const UnicodeString& s) override;
  using TControl::SetText;
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s);
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int v);
  // Height of the list's items (owner-drawn styles), and of the field.
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int v);
  bool DroppedDown() const;
  void SetDroppedDown(bool v);
  // Width of the open list (0: the control's width).
  int DroppedWidth() const { return dropped_width_; }
  void SetDroppedWidth(int v);
  // An open combo box is one window on Windows: the field with its list
  // below. This is that rectangle in the parent's coordinates, as wide as
  // the list and as high as the field plus the items it shows (at most
  // DropDownCount, at least one) and the list's frame.
  TRect DroppedControlRect();
  void SetBounds(int left, int top, int width, int height) override;
  void Clear();
  // The canvas of owner drawing; valid inside DrawItem / OnDrawItem.
  TCanvas* Canvas();

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  void Dispatch(TMessage& m) override;

  // Owner drawing of one item (a negative index: the empty field).
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  virtual int GetItemHt() { return item_height_; }

 protected:
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  QWidget* CreateWidget(QWidget* parent) override;
  void WidgetCreated() override;
  void DestroyWnd() override;
  void FontChanged() override;
  void SyncWidget();
  void SyncItems();
  struct Impl;
  std::unique_ptr<Impl> d_;
  friend struct Impl;
  // True from the moment the list starts to open (CBN_DROPDOWN) until it
  // closes.
  bool ListOpenOrOpening() const;

 private:
  std::unique_ptr<TStringList> items_;
  TComboBoxStyle style_ = csDropDown;
  int drop_down_count_ = 8;
  int item_height_ = 16;
  int field_height_ = 0;
  bool sorted_ = false;
  int max_length_ = 0;
  int dropped_width_ = 0;
  int list_height_ = 0;  // set while open by a height of field plus list
  int item_index_ = -1;
  bool syncing_ = false;
};

class TComboBox : public TCustomComboBox {
  QX_PERSISTENT(TComboBox, TCustomComboBox)
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

class TCustomListBox : public TWinControl {
  QX_PERSISTENT(TCustomListBox, TWinControl)
 public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;
  static void Published(TPublisher<TCustomListBox>& p);

  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* s) { items_->Assign(*s); }
  int ItemIndex() const;
  void SetItemIndex(int v);
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool v);
  bool ExtendedSelect() const { return extended_select_; }
  void SetExtendedSelect(bool v);
  bool Selected(int index) const;
  void SetSelected(int index, bool v);
  int SelCount() const;
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle s);
  // The height of one item: the one set for the owner-drawn styles, the
  // font's for the standard style once the window exists.
  int ItemHeight() const;
  void SetItemHeight(int v);
  // The height is cut to a whole number of items (plus the border).
  bool IntegralHeight() const { return integral_height_; }
  void SetIntegralHeight(bool v);
  void SetBounds(int left, int top, int width, int height) override;
  int TopIndex() const;
  void SetTopIndex(int v);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle s);
  void Clear();
  // The item at a client point; -1 (or the count when !existing) when none.
  int ItemAtPos(TPoint p, bool existing) const;
  TRect ItemRect(int index) const;
  TCanvas* Canvas();

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  void Dispatch(TMessage& m) override;
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);

 protected:
  void CreateParams(TCreateParams& params) override;
  QWidget* CreateWidget(QWidget* parent) override;
  void WidgetCreated() override;
  void DestroyWnd() override;
  void FontChanged() override;
  void SyncWidget();
  void SyncItems();
  struct Impl;
  std::unique_ptr<Impl> d_;
  friend struct Impl;

 private:
  std::unique_ptr<TStringList> items_;
  std::vector<bool> selected_;  // kept while there is no window
  int item_index_ = -1;
  bool multi_select_ = false;
  bool extended_select_ = true;
  bool sorted_ = false;
  TListBoxStyle style_ = lbStandard;
  int item_height_ = 13;
  TBorderStyle border_style_ = bsSingle;
  bool syncing_ = false;
  bool integral_height_ = false;
};

class TListBox : public TCustomListBox {
  QX_PERSISTENT(TListBox, TCustomListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

// ---------------------------------------------------------------------------
// List view (report style)

class TListView;
class TListItems;

class TListColumn {
 public:
  UnicodeString Caption() const { return caption_; }
  void SetCaption(const UnicodeString& s);
  void SetCaption(const AnsiString& s) { SetCaption(AnsiToWide(s)); }
  void SetCaption(const char* s) { SetCaption(AnsiString(s)); }
  int Width() const { return width_; }
  void SetWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  int Index() const { return index_; }

 private:
  friend class TListColumns;
  TListView* view_ = nullptr;
  UnicodeString caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  int index_ = 0;
};

class TListColumns {
 public:
  explicit TListColumns(TListView* view) : view_(view) {}
  TListColumn* Add();
  int Count() const { return static_cast<int>(columns_.size()); }
  TListColumn* Items(int index) const { return columns_.at(static_cast<size_t>(index)).get(); }
  TListColumn* operator[](int index) const { return Items(index); }
  void Delete(int index);
  void Clear();

 private:
  TListView* view_;
  std::vector<std::unique_ptr<TListColumn>> columns_;
};

class TListItem {
 public:
  explicit TListItem(TListItems* owner);
  ~TListItem();
  TListItem(const TListItem&) = delete;
  TListItem& operator=(const TListItem&) = delete;
  UnicodeString Caption() const { return caption_; }
  void SetCaption(const UnicodeString& s);
  void SetCaption(const AnsiString& s) { SetCaption(AnsiToWide(s)); }
  void SetCaption(const char* s) { SetCaption(AnsiString(s)); }
  TStrings* SubItems() const { return sub_items_.get(); }
  void* Data() const { return data_; }
  void SetData(void* d) { data_ = d; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v) { image_index_ = v; }
  bool Selected() const { return selected_; }
  void SetSelected(bool v);
  bool Focused() const;
  void SetFocused(bool v);
  int Index() const;
  TListItems* Owner() const { return owner_; }
  // Frees the item (it leaves the list).
  void Delete();
  void MakeVisible(bool partial_ok);

 private:
  friend class TListItems;
  friend class TListView;
  void Changed();
  TListItems* owner_;
  UnicodeString caption_;
  std::unique_ptr<TStringList> sub_items_;
  void* data_ = nullptr;
  int image_index_ = -1;
  bool selected_ = false;
};

class TListItems {
 public:
  explicit TListItems(TListView* view) : view_(view) {}
  ~TListItems();
  TListItem* Add();
  TListItem* Insert(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  TListItem* operator[](int index) const { return Item(index); }
  void Delete(int index);
  void Clear();
  int IndexOf(const TListItem* item) const;
  void BeginUpdate();
  void EndUpdate();
  TListView* Owner() const { return view_; }

 private:
  friend class TListItem;
  friend class TListView;
  TListView* view_;
  std::vector<std::unique_ptr<TListItem>> items_;
  int update_count_ = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
using TLVSelectItemEvent = TClosure<TObject*, TListItem*, bool>;
using TLVColumnClickEvent = TClosure<TObject*, TListColumn*>;

class TListView : public TWinControl {
  QX_PERSISTENT(TListView, TWinControl)
 public:
  explicit TListView(TComponent* owner);
  ~TListView() override;
  TListColumns* Columns() const { return columns_.get(); }
  TListItems* Items() const { return items_.get(); }
  TViewStyle ViewStyle() const { return view_style_; }
  void SetViewStyle(TViewStyle v) { view_style_ = v; }
  bool RowSelect() const { return row_select_; }
  void SetRowSelect(bool v);
  bool GridLines() const { return grid_lines_; }
  void SetGridLines(bool v);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool v);
  bool ShowColumnHeaders() const { return show_headers_; }
  void SetShowColumnHeaders(bool v);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool v) { hide_selection_ = v; }
  // Column headers act as buttons (OnColumnClick) unless this is false.
  bool ColumnClick() const { return column_click_; }
  void SetColumnClick(bool v);
  // The first selected item (null when none).
  TListItem* Selected() const;
  void SetSelected(TListItem* item);
  int ItemIndex() const;
  void SetItemIndex(int v);
  int SelCount() const;
  TListItem* ItemFocused() const;
  void Clear() { items_->Clear(); }
  TNotifyEvent OnChange;
  TLVSelectItemEvent OnSelectItem;
  TLVColumnClickEvent OnColumnClick;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void WidgetCreated() override;
  void DestroyWnd() override;
  void FontChanged() override;
  void CreateParams(TCreateParams& params) override;

 private:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumns;
  friend class TListColumn;
  void Rebuild();
  void UpdateRow(TListItem* item);
  void RebuildHeader();
  void SelectionFromWidget();
  void PushSelection();
  struct Impl;
  std::unique_ptr<Impl> d_;
  std::unique_ptr<TListColumns> columns_;
  std::unique_ptr<TListItems> items_;
  TViewStyle view_style_ = vsReport;
  bool row_select_ = true;
  bool grid_lines_ = false;
  bool read_only_ = true;
  bool multi_select_ = false;
  bool show_headers_ = true;
  bool hide_selection_ = true;
  bool column_click_ = true;
  TListItem* focused_ = nullptr;
  bool syncing_ = false;
};
