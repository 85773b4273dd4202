#pragma once
// A grid of cells drawn by its owner: it keeps the counts, the current and
// the top-left cell, column widths and one default row height, and calls
// DrawCell for each visible cell while painting. It keeps no cell data and
// draws no lines of its own when the line width is 0. Descendants add the
// content, the keys and the mouse.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/edit_mask.h"
#include "platform/gui/std_controls.h"

enum TGridOption : std::uint8_t {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TSmallSet<TGridOption>;

enum TGridDrawStateItem : std::uint8_t { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSmallSet<TGridDrawStateItem>;

// One axis of the painting geometry: where the last visible cell ends
// (GridBoundary), the client size along the axis (GridExtent), the last
// cell wholly inside the client area and the first scrolling cell.
struct TGridAxisDrawInfo {
  int EffectiveLineWidth = 0;
  int FixedBoundary = 0;
  int GridBoundary = 0;
  int GridExtent = 0;
  int LastFullVisibleCell = 0;
  int FullVisBoundary = 0;
  int FixedCellCount = 0;
  int FirstGridCell = 0;
  int GridCellCount = 0;
};
struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

// What a mouse press started: nothing, or a selection dragged across the
// cells (the other states belong to sizing and moving, which this grid
// does not offer).
enum TGridState : std::uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

struct TGridCoord {
  int X = 0;
  int Y = 0;
};

class TCustomGrid;

// The cell editor: an edit control placed over the current cell. The keys
// that move between cells (up, down, the page keys, Esc and Tab) and the
// typed characters go to the grid first.
class TInplaceEdit : public TEdit {
  QX_PERSISTENT(TInplaceEdit, TEdit)
 public:
  explicit TInplaceEdit(TComponent* owner);
  TCustomGrid* Grid() const { return grid_; }
  void SetGrid(TCustomGrid* g) { grid_ = g; }
  // With a mask the edit shows every position of it and takes only what
  // the mask allows; Text is the masked text (see TEditMask), EditText
  // what the edit shows.
  AnsiString EditMask() const { return edit_mask_; }
  void SetEditMask(const AnsiString& m);
  bool IsMasked() const { return !mask_.Empty(); }
  UnicodeString EditText() const { return TEdit::GetText(); }
  UnicodeString GetText() const override;
  void SetText(const UnicodeString& s) override;
  using TControl::SetText;
  void Dispatch(TMessage& m) override;
  // Loads the current cell's mask, length limit and text from the grid.
  virtual void UpdateContents();

 protected:
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;

 private:
  TCustomGrid* grid_ = nullptr;
  AnsiString edit_mask_;
  TEditMask mask_;
};

class TCustomGrid : public TCustomControl {
  QX_PERSISTENT(TCustomGrid, TCustomControl)
 public:
  explicit TCustomGrid(TComponent* owner);
  ~TCustomGrid() override;

  // --- counts (never below 1) and fixed cells (none here)
  int ColCount() const { return col_count_; }
  int RowCount() const { return row_count_; }
  void SetColCount(int v);
  void SetRowCount(int v);
  int FixedCols() const { return fixed_cols_; }
  int FixedRows() const { return fixed_rows_; }
  void SetFixedCols(int v);
  void SetFixedRows(int v);

  // --- current and top-left cell
  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int v) { FocusCell(v, row_); }
  void SetRow(int v) { FocusCell(col_, v); }
  int LeftCol() const { return left_col_; }
  int TopRow() const { return top_row_; }
  void SetLeftCol(int v) { MoveTopLeft(v, top_row_); }
  void SetTopRow(int v) { MoveTopLeft(left_col_, v); }

  // --- sizes
  int DefaultColWidth() const { return default_col_width_; }
  void SetDefaultColWidth(int v);
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultRowHeight(int v);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int GridLineWidth() const { return grid_line_width_; }
  void SetGridLineWidth(int v);
  TGridOptions Options() const { return options_; }
  void SetOptions(const TGridOptions& v);
  bool DefaultDrawing() const { return default_drawing_; }
  void SetDefaultDrawing(bool v) { default_drawing_ = v; }

  // --- geometry
  void CalcDrawInfo(TGridDrawInfo& info);
  TRect CellRect(int col, int row);
  int VisibleColCount();
  int VisibleRowCount();
  TGridCoord MouseCoord(int x, int y);
  void MouseToCell(int x, int y, int& col, int& row);
  void InvalidateCell(int col, int row);
  // The scroll bars' positions, ranges and thumb tracking, as a user
  // drags the thumb (position 0 .. range).
  int HorzScrollRange();
  int VertScrollRange();
  void ScrollTo(int col_pos, int row_pos, bool thumb_tracking_drag);
  // The window's own scroll bars (both by default): each shows while its
  // cells do not all fit, its thumb at the left column or top row.
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle v);
  void UpdateScrollBars();

  // --- editor host
  bool EditorMode() const { return editor_mode_; }
  void SetEditorMode(bool v);
  TInplaceEdit* InplaceEditor() const { return editor_; }
  void ShowEditor();
  void HideEditor();
  void InvalidateEditor();

  // The client area the painting loop keeps to; descendants may answer a
  // smaller one while painting.
  virtual TRect GetClientRect() { return ClientRect(); }

  // What the mouse is doing: gsSelecting from a left press on a cell until
  // the release, with the auto-scroll timer (timer 1 of the window) running.
  TGridState GridState() const { return grid_state_; }
  void Dispatch(TMessage& m) override;

 protected:
  friend class TInplaceEdit;
  // --- keyboard: arrows, page keys, Home/End, Tab (with goTabs) and F2 move
  // the current cell or open the editor, each only when CanGridAcceptKey
  // agrees; Enter opens and closes the editor; a typed character opens it
  // (with goEditing) and goes into it.
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  virtual bool CanGridAcceptKey(WORD key, TShiftState shift);
  void WMChar(TMessage& m);
  void WMGetDlgCode(TMessage& m);
  void ShowEditorChar(char16_t ch);
  // --- mouse: a left press moves the current cell (or opens the editor on
  // the current cell) and starts the drag selection; while it lasts, moves
  // follow the mouse and the timer scrolls towards a mouse outside.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) override;
  void WMTimer(TMessage& m);
  void WMScroll(int bar, TMessage& m);
  void WidgetCreated() override;
  // Ends a drag selection: the timer stops and the state returns to normal.
  void EndSelecting();

  void Paint() override;
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
  virtual bool SelectCell(int col, int row);
  virtual void TopLeftChanged();
  virtual void SizeChanged(int old_col_count, int old_row_count);
  virtual TInplaceEdit* CreateEditor();
  virtual bool CanEditShow();
  virtual AnsiString GetEditText(int col, int row);
  virtual void SetEditText(int col, int row, const AnsiString& value);
  virtual AnsiString GetEditMask(int col, int row);
  virtual int GetEditLimit();
  void Resize() override;

  // Makes (col, row) the current cell when SelectCell allows it and
  // scrolls it into view.
  void FocusCell(int col, int row);
  void MoveTopLeft(int left, int top);
  void ClampInView();
  void UpdateEdit();

 private:
  void CalcAxis(TGridAxisDrawInfo& a, int extent, int first, int count, bool horz);
  int AxisSize(int index, bool horz) const { return horz ? ColWidths(index) : default_row_height_; }

  int col_count_ = 5;
  int row_count_ = 5;
  int fixed_cols_ = 0;
  int fixed_rows_ = 0;
  int col_ = 0;
  int row_ = 0;
  int left_col_ = 0;
  int top_row_ = 0;
  int default_col_width_ = 64;
  int default_row_height_ = 24;
  int grid_line_width_ = 1;
  std::vector<int> col_widths_;
  TGridOptions options_;
  bool default_drawing_ = true;
  bool editor_mode_ = false;
  TInplaceEdit* editor_ = nullptr;
  TGridState grid_state_ = gsNormal;
  TPoint last_mouse_{0, 0};
  TScrollStyle scroll_bars_ = ssBoth;
  bool updating_bars_ = false;
  bool bars_shown_[2] = {false, false};
};
