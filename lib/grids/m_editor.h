#pragma once
// One-cell editors: the core grid reduced to a single cell without lines,
// header or scroll bars, used as an edit control that gets the grid's cell
// editing (masks, drop-down lists, check boxes, calendars, buttons) for
// free. TMEditor keeps its value as its own text; TMDataEditor shows and
// edits one field of the current record of a data set and never moves the
// data set. Every hook answers only for cell (0, 0).
#include <memory>

#include "lib/data/data_interface.h"
#include "lib/data/field.h"
#include "lib/grids/m_custom_grid.h"
#include "platform/rtl/string_list.h"

class TMCustomEditor : public TMCustomGrid {
  QX_PERSISTENT(TMCustomEditor, TMCustomGrid)
 public:
  explicit TMCustomEditor(TComponent* owner);
  explicit TMCustomEditor(HWND parent);

  // The control's height follows its row height (the core grid's
  // AutoRowHeight under another name).
  bool MAutoSize() const { return AutoRowHeight(); }
  void SetMAutoSize(bool v);
  // Repaints the cell and reloads an open editor from it.
  void ResetView();

  void SetBounds(int left, int top, int width, int height) override;
  void Invalidate() override;

 protected:
  static bool IsTheCell(int col, int row) { return col == 0 && row == 0; }
  // The core grid's corrections of an edit style; locked adds a data
  // set's read-only state to the grid's own.
  void CorrectEditStyle(TMEditStyle& style, bool& allow_edit, bool locked);

 private:
  void Construct();
  // The height that shows exactly one row.
  int FittingHeight();
  bool fitting_ = false;
};

class TMEditor : public TMCustomEditor {
  QX_PERSISTENT(TMEditor, TMCustomEditor)
 public:
  explicit TMEditor(TComponent* owner);
  explicit TMEditor(HWND parent);
  static void Published(TPublisher<TMEditor>& p);

  const AnsiString& EditMask() const { return edit_mask_; }
  // Stored only; the cell editor takes it when it opens.
  void SetEditMask(const AnsiString& v) { edit_mask_ = v; }
  const AnsiString& Text() const { return text_; }
  // A new text repaints the cell.
  void SetText(const AnsiString& v);
  int DropDownRows() const { return drop_down_rows_; }
  void SetDropDownRows(int v) { drop_down_rows_ = v; }
  TStringList* DropList() const { return drop_list_.get(); }
  void SetDropList(TStrings* v);

  void DoGetText(int col, int row, AnsiString& text) override;
  void DoGetEditText(int col, int row, AnsiString& text) override;
  void DoGetEditMask(int col, int row, AnsiString& mask) override;
  void DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) override;
  void GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) override;
  void DoGetDropList(int col, int row, TStrings* items, int& visible_rows) override;

 private:
  AnsiString edit_mask_;
  int drop_down_rows_ = 7;
  AnsiString text_;
  std::unique_ptr<TStringList> drop_list_ = std::make_unique<TStringList>();
};

class TMDataEditor : public TMCustomEditor {
  QX_PERSISTENT(TMDataEditor, TMCustomEditor)
 public:
  explicit TMDataEditor(TComponent* owner);
  explicit TMDataEditor(HWND parent);
  // The data interface goes first (it leaves its data set).
  ~TMDataEditor() override;
  static void Published(TPublisher<TMDataEditor>& p);

  TMDataInterface* DataInterface() const { return data_interface_; }
  TMCustomDataSet* GetDataSet() const { return data_interface_ ? data_interface_->DataSet() : nullptr; }
  void SetDataSet(TMCustomDataSet* data_set);
  const AnsiString& FieldName() const { return field_name_; }
  // Trimmed and checked by the field naming rule (EMDataError 332, 333);
  // a refused name leaves the old one.
  void SetFieldName(const AnsiString& v);
  TMField* GetField() const;

  void DoGetText(int col, int row, AnsiString& text) override;
  void DoGetEditText(int col, int row, AnsiString& text) override;
  void DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) override;
  // The field's own edit settings reach the cell as well.
  void DoGetEditStyle(int col, int row, TMEditStyle& style, bool& allow_edit) override;
  void GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) override;
  void DoGetEditLimit(int col, int row, int& limit) override;
  void DoGetEditMask(int col, int row, AnsiString& mask) override;
  void DoGetAlignment(int col, int row, TMAlignment& alignment) override;
  void DoGetDropList(int col, int row, TStrings* items, int& visible_rows) override;
  void DoPrepareCalendar(int col, int row, TMCalendarData& data) override;
  void DoGetBoldDays(int col, int row, int year, int month, TVexSetOfIntegers* days) override;
  void DoEditButtonClick(int col, int row, bool& value) override;
  void DoAcceptDateTime(int col, int row, TDateTime value) override;

 private:
  void DataInterfaceNotify(TMDataInterface* data_interface, TMDataInterfaceAction action, int parameter);
  // The field of cell (0, 0) when it can be read: found, and the data set
  // open and not empty.
  TMField* Readable(int col, int row) const;

  AnsiString field_name_;
  TMDataInterface* data_interface_ = nullptr;
};
