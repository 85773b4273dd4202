#pragma once
// TMDataGrid: the core grid bound to a data set through a data interface.
// Rows are the data set's records, columns the active sections of the
// grid's header, and a column shows the field named like its section.
// Every hook moves the data set to the row inside a scroll update (so the
// data set is back where it was afterwards, also when the hook raises),
// asks the field and then lets the grid's event amend or replace the
// field's answer. The multi-row selection is the data set's bookmarks.
#include <vector>

#include "lib/data/data_interface.h"
#include "lib/data/field.h"
#include "lib/grids/m_custom_grid.h"

class TMDataGrid;
using TMDataGridFieldByColumnEvent = TClosure<TObject*, TMField*&, TMCustomDataSet*, int>;

class TMDataGrid : public TMCustomGrid {
  QX_PERSISTENT(TMDataGrid, TMCustomGrid)
 public:
  explicit TMDataGrid(TComponent* owner);
  explicit TMDataGrid(HWND parent);
  // The data interface goes first (it leaves its data set).
  ~TMDataGrid() override;
  static void Published(TPublisher<TMDataGrid>& p);

  TMDataInterface* DataInterface() const { return data_interface_; }
  TMCustomDataSet* GetDataSet() const;
  void SetDataSet(TMCustomDataSet* data_set);
  // The field of the column-th active header section (none without a
  // header), then OnGetFieldByColumn.
  virtual TMField* DoGetFieldByColumn(TMCustomDataSet* data_set, int col);

  TMDataGridFieldByColumnEvent OnGetFieldByColumn;

  // --- the core grid's hooks, answered from the data set
  void Invalidate() override;
  TVexSetOfIntegers* InternalMultiSelectedRows() override;
  void InternalMultiSelectRow(int row, bool select) override;
  void BeforeGroupPaint() override;
  void AfterGroupPaint() override;
  void DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) override;
  void DoEditButtonClick(int col, int row, bool& value) override;
  void GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) override;
  void DoAcceptDateTime(int col, int row, TDateTime value) override;
  void DoGetDropList(int col, int row, TStrings* items, int& visible_rows) override;
  void DoPrepareCalendar(int col, int row, TMCalendarData& data) override;
  void DoGetBoldDays(int col, int row, int year, int month, TVexSetOfIntegers* days) override;
  int GetFirstColTab(int row) override;
  int GetEditedLine(int col, int row) override;
  void DoChangeFont(int col, int row, TFont* font) override;
  void DoGetEditStyle(int col, int row, TMEditStyle& style, bool& allow_edit) override;
  void DoGetEditLimit(int col, int row, int& limit) override;
  void DoGetText(int col, int row, AnsiString& text) override;
  void DoGetEditText(int col, int row, AnsiString& text) override;
  void DoGetEditMask(int col, int row, AnsiString& mask) override;
  void DoGetAlignment(int col, int row, TMAlignment& alignment) override;
  void DoGetColors(int col, int row, TColor& background, TColor& foreground, bool selected) override;
  void DoGetImages(int col, int row, bool& show_state, bool& show_image, int& state_index, int& state_overlay,
                   int& image_index, int& image_overlay, bool selected) override;
  void SetSelRow(int row) override;
  // The row count follows the data set; the value given is ignored.
  void SetRows(int n) override;

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;

 private:
  void Construct();
  void DataInterfaceNotify(TMDataInterface* data_interface, TMDataInterfaceAction action, int parameter);
  // The data set when one is assigned and active.
  TMCustomDataSet* Usable() const;
  bool Updating() const { return UpdateCount() > 0; }
  // Opens a scroll update of the usable data set (none while the grid
  // updates) and closes it again; the grid remembers what it holds, so a
  // data set that leaves meanwhile is released at once.
  TMCustomDataSet* BeginScrollUpdate();
  void EndScrollUpdate(TMCustomDataSet* data_set);
  void ReleaseScrollUpdates(TMCustomDataSet* data_set);
  // Runs work with the data set at the row, inside a scroll update;
  // false when there was no usable data set or the row was not reached.
  template <class F>
  bool AtRow(int row, F&& work);
  // The column's field; from the painting pass's cache when one is held.
  TMField* FieldOf(TMCustomDataSet* data_set, int col, bool cached);
  void Refresh();

  std::vector<TMField*> field_cache_;
  TMCustomDataSet* painting_set_ = nullptr;
  std::vector<TMCustomDataSet*> held_;
  // The data set the interface is leaving (compared, never used).
  TMCustomDataSet* detaching_ = nullptr;
  TMDataInterface* data_interface_ = nullptr;
};
