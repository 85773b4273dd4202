#pragma once
// TMCustomGrid: an event-driven grid that keeps no cell data. Every piece
// of a cell (text, colours, font, alignment, edit style, check state,
// images, tree level) comes from a virtual hook whose base behaviour fires
// an event, so a subclass can answer from another source and a form from
// its handlers. It keeps its own counts, which may be 0 (the base grid
// always has one cell, painted as empty background), draws its own lines,
// text lines, selection, focus frame and wallpaper, in a classic and an
// Aero look.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "lib/controls/mok_painters.h"
#include "lib/data/data_types.h"
#include "lib/foundation/vex_integers.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/custom_grid.h"

class TMWallpaper;
class TMPicList;
class TMCustomHeader;
class TMSlave;
enum TMSlaveNotification : std::uint8_t;
class TStrings;

enum TMGridMode : std::uint8_t { mgmStatic = 0, mgmNormal = 1, mgmPreferEdit = 2 };
enum TMGridStyle : std::uint8_t { mgsCellSelect = 0, mgsRowSelect = 1, mgsMultiRowSelect = 2 };
enum TMGridMultiRowCode : std::uint8_t {
  mrcNone = 0, mrcAddRow = 1, mrcSelectRowOnly = 2, mrcToggleRow = 3, mrcAddRange = 4, mrcSelectRangeOnly = 5
};
// The moves of the current cell, the view and the editor that Navigate
// applies (their default effects are DefaultNavigation's).
enum TMGridNavigation : std::uint8_t {
  mgnNoMove = 0, mgnEnter = 1, mgnClick = 2, mgnDblClick = 3, mgnReturn = 4, mgnNext = 5, mgnPrevious = 6,
  mgnLeft = 7, mgnRight = 8, mgnUp = 9, mgnDown = 10, mgnPgLeft = 11, mgnPgRight = 12, mgnPgUp = 13,
  mgnPgDown = 14, mgnScrollLeft = 15, mgnScrollRight = 16, mgnScrollUp = 17, mgnScrollDown = 18,
  mgnScrollFirstCol = 19, mgnScrollLastCol = 20, mgnScrollFirstRow = 21, mgnScrollLastRow = 22,
  mgnFirstCol = 23, mgnLastCol = 24, mgnFirstRow = 25, mgnLastRow = 26, mgnFirstCell = 27, mgnLastCell = 28,
  mgnEditAccepted = 29, mgnEditCancelled = 30
};

// The parts of a cell a point hits; line is the text line (-1: none).
struct TMCellHit {
  bool border = false;
  bool vertical_line = false;
  bool horizontal_line = false;
  bool tab = false;
  bool tree = false;
  bool tree_button = false;
  bool check_area = false;
  bool check_on_line = false;
  bool state_image = false;
  bool image = false;
  int line = -1;
};

class TMCustomGrid;

using TMGridNavigationEvent =
    TClosure<TObject*, TMGridNavigation, int&, int&, int&, int&, bool&, bool&>;
using TMGridAcceptTextEvent = TClosure<TObject*, int, int, const AnsiString&, int>;
using TMGridButtonClickEvent = TClosure<TObject*, int, int, bool&>;
using TMGridGetCheckStateEvent = TClosure<TObject*, int, int, bool&, bool&>;
using TMGridGetCheckStateExEvent = TClosure<TObject*, int, int, bool&, bool&, bool&>;
using TMGridGetCheckTriStateEvent = TClosure<TObject*, int, int, bool&, bool&, bool&, bool&>;
using TMGridAcceptDateTimeEvent = TClosure<TObject*, int, int, TDateTime>;
using TMGridGetDropListEvent = TClosure<TObject*, int, int, TStrings*, int&>;
using TMGridPrepareCalendarEvent = TClosure<TObject*, int, int, TMCalendarData&>;
using TMGridGetBoldDaysEvent = TClosure<TObject*, int, int, int, int, TVexSetOfIntegers*>;
using TMGridGetEditStyleEvent = TClosure<TObject*, int, int, TMEditStyle&, bool&>;
using TMGridCellClickEvent = TClosure<TObject*, int, int, int, int, TMouseButton, TShiftState>;
using TMGridGetEditLimitEvent = TClosure<TObject*, int, int, int&>;
using TMGridGetTextEvent = TClosure<TObject*, int, int, AnsiString&>;
using TMGridGetAlignmentEvent = TClosure<TObject*, int, int, TMAlignment&>;
using TMGridGetColorsEvent = TClosure<TObject*, int, int, TColor&, TColor&, bool>;
using TMGridGetImagesEvent = TClosure<TObject*, int, int&, int&, int&, int&, bool>;
using TMGridGetImagesExEvent = TClosure<TObject*, int, int, bool&, bool&, int&, int&, int&, int&, bool>;
using TMGridCanProcessKeyEvent = TClosure<TObject*, bool&, WORD, TShiftState>;
using TMGridGetFirstColTabEvent = TClosure<TObject*, int, int&>;
using TMGridChangeFontEvent = TClosure<TObject*, int, int, TFont*>;
using TMGridGetTreeNodeStateEvent = TClosure<TObject*, int, int&, bool&, bool&>;
using TMGridExpandOrCollapseTreeBranchEvent = TClosure<TObject*, int, int&, bool>;
using TMGridPaintTreeStructureEvent =
    TClosure<TObject*, TCanvas*, const TRect&, int, bool, bool, bool, bool, bool, bool, bool>;
using TMGridPaintCheckboxEvent = TClosure<TObject*, TCanvas*, const TRect&, int, int, bool, bool, bool, bool>;
using TMGridOwnerDrawImagesSpaceEvent = TClosure<TObject*, int&, int, int>;
using TMGridOwnerDrawImagesPaintEvent = TClosure<TObject*, TCanvas*, const TRect&, int, int, bool>;
// The branch flags of the painted row, one per tree level, handed over as a
// bounded span; the handler answers whether it filled them.
using TMGridTreeBranches = std::function<bool(int row, std::span<bool> flags, int level)>;
using TMGridGetGraphicNamesEvent =
    TClosure<TObject*, int&, int&, AnsiString&, AnsiString&, bool&, int&, int&, AnsiString&, AnsiString&, bool&,
             int, int>;

class TMCustomGrid : public TCustomGrid {
  QX_PERSISTENT(TMCustomGrid, TCustomGrid)
  friend class TMInplaceEdit;

 public:
  explicit TMCustomGrid(TComponent* owner);
  // A grid made as a child of an existing window.
  explicit TMCustomGrid(HWND parent);
  ~TMCustomGrid() override;
  static void Published(TPublisher<TMCustomGrid>& p);

  // --- counts and selection
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  virtual void SetCols(int v);
  virtual void SetRows(int v);
  virtual int GetSelCol();
  virtual int GetSelRow();
  virtual void SetSelCol(int v);
  virtual void SetSelRow(int v);
  int MRAnchor() const { return anchor_; }
  void SetMRAnchor(int row);
  bool IsRowMultiSelected(int row);
  // The multi-row selection (in mgsMultiRowSelect; elsewhere a selected
  // row is the current row).
  void MultiSelectRow(int row, bool select, bool exclusive);
  void MultiSelectRange(int from, int to, bool select, bool exclusive);
  void MultiSelectAll(bool select);
  TVexSetOfIntegers& SelectedRows() { return selected_; }
  virtual TVexSetOfIntegers* InternalMultiSelectedRows() { return &selected_; }
  virtual void InternalMultiSelectRow(int row, bool select);

  // --- properties
  TMGridMode Mode() const { return mode_; }
  void SetMode(TMGridMode v);
  TMGridStyle Style() const { return style_; }
  void SetStyle(TMGridStyle v);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);
  bool ThumbTracking() const { return thumb_tracking_; }
  void SetThumbTracking(bool v);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool v);
  bool ShowEmptySelection() const { return show_empty_selection_; }
  void SetShowEmptySelection(bool v);
  bool AlwaysWantChars() const { return always_want_chars_; }
  void SetAlwaysWantChars(bool v) { always_want_chars_ = v; }
  bool Report() const { return report_; }
  void SetReport(bool v) { report_ = v; }
  int GridLineSize() const { return grid_line_size_; }
  void SetGridLineSize(int v);
  bool ShowHorizontalLine() const { return show_h_line_; }
  void SetShowHorizontalLine(bool v);
  bool ShowVerticalLine() const { return show_v_line_; }
  void SetShowVerticalLine(bool v);
  TColor GridLineColor() const { return grid_line_color_; }
  void SetGridLineColor(TColor v);
  bool AutoRowHeight() const { return auto_row_height_; }
  void SetAutoRowHeight(bool v);
  int LinesPerRow() const { return lines_per_row_; }
  void SetLinesPerRow(int v);
  int RowHeight() { return GetRowHeight(); }
  void SetRowHeight(int v);
  bool StoresRowHeight() const { return !auto_row_height_; }
  TCustomImageList* StateImages() const { return state_images_; }
  void SetStateImages(TCustomImageList* v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  TMWallpaper* Wallpaper() const { return wallpaper_; }
  void SetWallpaper(TMWallpaper* w);
  void WallpaperDetach(TMWallpaper* w);
  TMPicList* PictureList() const { return picture_list_; }
  void SetPictureList(TMPicList* v);
  int GraphicHeightReserve() const { return graphic_height_reserve_; }
  void SetGraphicHeightReserve(int v);
  bool GraphicVerticalLayout() const { return graphic_vertical_layout_; }
  void SetGraphicVerticalLayout(bool v);
  bool UniformImageBackground() const { return uniform_image_background_; }
  void SetUniformImageBackground(bool v);
  TMokControlDrawStyle ControlDrawStyle() const { return draw_style_; }
  void SetControlDrawStyle(TMokControlDrawStyle v);
  TColor AeroColorFocusFrame() const { return aero_focus_frame_; }
  void SetAeroColorFocusFrame(TColor v);
  TColor AeroColorDisabledBk() const { return aero_disabled_bk_; }
  void SetAeroColorDisabledBk(TColor v);
  TColor AeroColorDisabledText() const { return aero_disabled_text_; }
  void SetAeroColorDisabledText(TColor v);
  TColor AeroColorDisabledFrame() const { return aero_disabled_frame_; }
  void SetAeroColorDisabledFrame(TColor v);
  int CheckWidth() const { return check_width_; }
  void SetCheckWidth(int v) { check_width_ = v; }
  int CurrentTextLine() const { return current_text_line_; }
  void SetCurrentTextLine(int v) { current_text_line_ = v; }
  bool EditorPainting() const { return editor_painting_; }
  int TextLineHeight(int line) const { return (line >= 0 && line < 10) ? line_heights_[line] : 0; }
  int UpdateCount() const { return update_count_; }
  bool Painting() const { return painting_; }
  // --- the column header the grid follows (through its slave)
  TMCustomHeader* GetHeader() const;
  void SetHeader(TMCustomHeader* header);
  TMSlave* Slave() const { return slave_; }
  void AdjustToHeader();
  bool IsAdjustedToHeader();
  // The last column of a grid whose header stretches its last section to
  // the edge draws no vertical line of its own.
  bool LastColumnWithoutLine(int col) const;
  void SetBounds(int left, int top, int width, int height) override;
  static constexpr UINT WM_ADJUST_TO_HEADER = WM_USER + 401;
  static constexpr UINT WM_ADJUST_HEADER = WM_USER + 402;
  void Dispatch(TMessage& m) override;
  void SetFocus() override;
  // Messages the grid posts to itself to finish work after the current one.
  static constexpr UINT WM_AFTER_GRID_ENTER = WM_USER + 403;
  static constexpr UINT WM_GRID_HANDLE_CREATED = WM_USER + 404;

  // --- operations
  void BeginUpdate();
  void EndUpdate();
  bool MIsActiveControl();
  void CancelEditor();
  void HideEditorGoForward();
  void HideEditorNoMove();
  bool EditButtonClick(int col, bool value);
  // Reloads the open editor from its cell.
  void UpdateEditorContents();
  // A drop-down choice, a calendar date, and what the drop-down list and
  // calendar of the selected cell are filled with.
  void DropSelect(int item_index, const AnsiString& text);
  void DateTimeSelect(TDateTime value);
  void GetDropList(TStrings* items, int& visible_rows);
  void PrepareCalendar(TMCalendarData& data);
  void GetBoldDays(int year, int month, TVexSetOfIntegers* days);
  // The text a cell shows in the editor now (its edit text when closed).
  AnsiString CurrentEditorText(int col, int row);
  // The editor reports each change of its text.
  void EditorChanged() { OnEditorChange(this); }
  // The editor is shown with its drop-down open.
  bool GetExtendedEdition();
  // Every move of the current cell, the view and the editor: the handler
  // (or DefaultNavigation) computes the target, Navigate clamps and applies
  // it together with the multi-row code.
  void Navigate(TMGridNavigation move, bool skip_if_unmoved, TMGridMultiRowCode code, bool set_anchor);
  // The next control of parent's tab order after current that can take the
  // focus (none after a whole round).
  static TWinControl* FindNextControlForParent(TWinControl* parent, TWinControl* current, bool forward,
                                               bool need_tab_stop, bool need_same_parent);
  int CalcVisibleMaxRowCount();
  void ComputeTextLineHeights();
  void AutoAdjustRowHeight();
  int GetRowHeight() const { return DefaultRowHeight(); }
  void InvalidateRowEx(int row);
  void InvalidateCellEx(int col, int row);
  void InvalidateColEx(int col);
  TRect GetClientRect() override;
  void Invalidate() override;

  // --- data hooks
  virtual TColor BackgroundColor(bool selected);
  virtual TColor ForegroundColor(bool selected);
  virtual void BeforeGroupPaint() {}
  virtual void AfterGroupPaint() {}
  virtual bool GetCellBorderWidths(TRect& widths, int col, int row);
  virtual void DoPaintCellBorder(TCanvas* canvas, const TRect& rect, TColor color);
  virtual bool CanProcessKeyDown(WORD key, TShiftState shift);
  virtual void ExpandOrCollapseTreeBranch(int row, bool expand);
  virtual void LastChanceAdjustAutoRowHeight(int& height) { (void)height; }
  virtual void LastChanceAdjustTextRect(TRect& rect) { (void)rect; }
  virtual void DoNavigation(TMGridNavigation move, int& col, int& row, int& left, int& top, bool& editor_open);
  virtual void DefaultNavigation(TMGridNavigation move, int& col, int& row, int& left, int& top,
                                 bool& editor_open);
  virtual bool CellHit(int x, int y, int col, int row, TMCellHit& hit);
  virtual bool IsClickableCellArea(const TMCellHit& hit);
  virtual void DoAcceptEditText(int col, int row, const AnsiString& text, int item_index);
  virtual void DoEditButtonClick(int col, int row, bool& value);
  virtual void GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed);
  virtual void DoAcceptDateTime(int col, int row, TDateTime value);
  virtual void DoGetDropList(int col, int row, TStrings* items, int& visible_rows);
  virtual void DoPrepareCalendar(int col, int row, TMCalendarData& data);
  virtual void DoGetBoldDays(int col, int row, int year, int month, TVexSetOfIntegers* days);
  virtual int GetFirstColTab(int row);
  virtual int GetEditedLine(int col, int row);
  virtual void DoChangeFont(int col, int row, TFont* font);
  virtual void DoGetEditStyle(int col, int row, TMEditStyle& style, bool& allow_edit);
  virtual void DoCellClick(int col, int row, int x, int y, TMouseButton button, TShiftState shift);
  virtual void DoGetEditLimit(int col, int row, int& limit);
  virtual void DoGetText(int col, int row, AnsiString& text);
  virtual void DoGetEditText(int col, int row, AnsiString& text);
  virtual void DoGetEditMask(int col, int row, AnsiString& mask);
  virtual void DoGetAlignment(int col, int row, TMAlignment& alignment);
  virtual void DoGetColors(int col, int row, TColor& background, TColor& foreground, bool selected);
  virtual void DoGetImages(int col, int row, bool& show_state, bool& show_image, int& state_index,
                           int& state_overlay, int& image_index, int& image_overlay, bool selected);
  virtual void DoGetCellStatus(int col, int row, bool& highlighted, bool& focus_frame, bool& wide_frame);
  virtual bool TreeCapable();
  virtual int GetTreeNodeLevelAndState(int row, bool& has_children, bool& expanded);
  virtual void DoPaintCheckbox(TCanvas* canvas, const TRect& rect, int col, int row, bool checked, bool grayed,
                               bool dimmed, bool pressed);
  virtual void DefaultPaintCheckbox(TCanvas* canvas, const TRect& rect, bool checked, bool grayed, bool dimmed,
                                    bool pressed);
  virtual void DoPaintBackground(TCanvas* canvas, const TRect& rect, TPoint origin, TColor color);
  virtual void DoPaintFirstColTab(TCanvas* canvas, const TRect& rect, int row, bool row_look, bool focus_frame,
                                  bool wide_frame);
  virtual int GetTreeButtonSize();
  virtual void DoPaintTreeStructure(TCanvas* canvas, const TRect& rect, int row, bool line_up, bool line_down,
                                    bool node_level, bool has_children, bool expanded, bool row_look,
                                    bool focus_frame, bool wide_frame);
  bool DoOwnerDrawImagesGetSpace(int& width, int col, int row);
  bool DoOwnerDrawImagesPaint(TCanvas* canvas, const TRect& rect, int col, int row, bool highlighted);
  // The image space of a cell: owner-drawn images first, else the two image
  // lists (with the flags and indexes DoGetImages answered).
  struct TImageChoice {
    bool show_state = false, show_image = false;
    int state_index = -1, state_overlay = -1, image_index = -1, image_overlay = -1;
  };
  int FindImageSpace(int col, int row, bool highlighted, TImageChoice& choice);
  // Draws the list images of a cell into rect over the lines' backgrounds.
  void PaintListImages(TCanvas* canvas, const TRect& content, int left_check, const TImageChoice& choice,
                       const std::array<TColor, 10>& line_backgrounds);
  // The two named pictures of a cell as OnGetGraphicNames gives them.
  struct TGraphicNames {
    int width[2], height[2];
    AnsiString name[2], second[2];
    bool effect[2] = {false, false};
  };
  bool GetGraphicNames(int col, int row, TGraphicNames& g);
  // The branch flags hold at least count entries afterwards.
  void GrantTreeBranches(int count);
  int TreeBranchCapacity() const { return branch_capacity_; }
  bool TreeBranchFlag(int level) const { return level >= 0 && level < branch_capacity_ && branches_[level]; }
  // Fills the branch flags of a tree row of that level (from the handler,
  // or from the rows below).
  void ComputeTreeBranches(int row, int level);
  // Paints the tab and the tree structure of a cell of column 0 at the left
  // of r and moves r's left edge past them.
  void PaintFirstColumnDecorations(TCanvas* canvas, TRect& r, int row, bool row_look, bool focus_frame,
                                   bool wide_frame);

  // --- events
  TMGridNavigationEvent OnNavigation;
  TMGridAcceptTextEvent OnAcceptText;
  TMGridButtonClickEvent OnButtonClick;
  TMGridGetCheckStateEvent OnGetCheckState;
  TMGridGetCheckStateExEvent OnGetCheckStateEx;
  TMGridGetCheckTriStateEvent OnGetCheckTriState;
  TMGridAcceptDateTimeEvent OnAcceptDateTime;
  TMGridGetDropListEvent OnGetDropList;
  TMGridPrepareCalendarEvent OnPrepareCalendar;
  TMGridGetBoldDaysEvent OnGetBoldDays;
  TNotifyEvent OnTopLeftChanged;
  TNotifyEvent OnSizeChanged;
  TMGridGetEditStyleEvent OnGetEditStyle;
  TNotifyEvent OnSelectCell;
  TMGridCellClickEvent OnCellClick;
  TMGridGetEditLimitEvent OnGetEditLimit;
  TMGridGetTextEvent OnGetEditMask;
  TMGridGetTextEvent OnGetEditText;
  TMGridGetTextEvent OnGetText;
  TMGridGetAlignmentEvent OnGetAlignment;
  TMGridGetColorsEvent OnGetColors;
  TMGridGetImagesEvent OnGetImages;
  TMGridGetImagesExEvent OnGetImagesEx;
  TNotifyEvent OnAfterEdit;
  TNotifyEvent OnEditorChange;
  TMGridCanProcessKeyEvent OnCanProcessKeyDown;
  TMGridGetFirstColTabEvent OnGetFirstColTab;
  TMGridGetEditLimitEvent OnGetEditedLine;
  TMGridChangeFontEvent OnChangeFont;
  TMGridGetTreeNodeStateEvent OnGetTreeNodeState;
  TMGridExpandOrCollapseTreeBranchEvent OnExpandOrCollapseTreeBranch;
  TMGridPaintTreeStructureEvent OnPaintTreeStructure;
  TMGridPaintCheckboxEvent OnPaintCheckbox;
  TMGridOwnerDrawImagesSpaceEvent OnOwnerDrawImagesGetSpace;
  TMGridOwnerDrawImagesPaintEvent OnOwnerDrawImagesPaint;
  TMGridTreeBranches OnTreeBranches;
  TMGridGetGraphicNamesEvent OnGetGraphicNames;

 protected:
  void Paint() override;
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  void TopLeftChanged() override;
  void SizeChanged(int old_col_count, int old_row_count) override;
  bool CanEditShow() override;
  TInplaceEdit* CreateEditor() override;
  // The selection looks different with and without the focus.
  void DoEnter() override;
  void DoExit() override;
  void CreateWnd() override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  // Keys: every move goes through Navigate; the base sees only the keys
  // left over.
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  bool CanGridAcceptKey(WORD key, TShiftState shift) override;
  // Mouse: CellHit decides what a press and a release do.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) override;
  AnsiString GetEditMask(int col, int row) override;
  int GetEditLimit() override;
  void Notification(TComponent* component, TOperation operation) override;
  // Repaints a band of the client area without erasing it.
  virtual void InvalidateBand(const TRect& r) { InvalidateRect(r, false); }

 private:
  void Construct();
  void GridWMChar(TMessage& m);
  void RepaintSelection();
  void SlaveNotify(TMSlave* slave, TMSlaveNotification notification, int index);
  void SlaveGetSize(TMSlave* slave, int& width, int& height);
  void WMAdjustToHeader();
  void WMGridHandleCreated();
  bool Finishing() const;
  void TabOutOfGrid(bool forward);
  bool TreeKey(WORD& key, TShiftState shift);
  bool WheelMove(bool down, TShiftState shift);
  void Repaint() { Invalidate(); }
  void PaintCellText(int col, int row, const TRect& r, bool highlighted, int image_space, TMEditStyle es,
                     std::array<TColor, 10>& line_backgrounds);
  void FillBand(TCanvas* canvas, const TRect& r, TColor color);
  bool CanRepaintAero(bool enabled_state);

  int pressed_col_ = -1, pressed_row_ = -1;
  int check_width_ = 0;
  TVexSetOfIntegers selected_{100};
  int anchor_ = -1;
  bool hide_selection_ = true;
  bool show_empty_selection_ = false;
  bool always_want_chars_ = false;
  bool read_only_ = false;
  bool cancel_mark_ = false;
  bool accepting_ = false;
  TMEditStyle SelectedEditStyle();
  int update_count_ = 0;
  TMGridMode mode_ = mgmNormal;
  TMGridStyle style_ = mgsCellSelect;
  bool thumb_tracking_ = false;
  int pending_col_ = -1, pending_row_ = -1;
  bool selecting_ = false;
  int cols_ = 0;
  int rows_ = 0;
  bool double_click_ = false;
  bool auto_row_height_ = true;
  int lines_per_row_ = 1;
  TCustomImageList* state_images_ = nullptr;
  TCustomImageList* images_ = nullptr;
  int grid_line_size_ = 1;
  bool show_h_line_ = true;
  bool show_v_line_ = true;
  TColor grid_line_color_ = clBtnFace;
  TMWallpaper* wallpaper_ = nullptr;
  bool report_ = false;
  std::array<int, 10> line_heights_{};
  int current_text_line_ = 0;
  bool editor_painting_ = false;
  TRect cell_area_{};
  bool painting_ = false;
  // Whether the grid was the active control when the painting pass began
  // (-1 outside a pass): every cell asks, and the answer walks the form.
  int active_in_pass_ = -1;
  bool ActiveForPaint() { return active_in_pass_ >= 0 ? active_in_pass_ != 0 : MIsActiveControl(); }
  bool destroying_ = false;
  TMokControlDrawStyle draw_style_ = mokcdsClassic;
  TColor aero_focus_frame_ = 14120960;
  TColor aero_disabled_bk_ = 14737632;
  TColor aero_disabled_text_ = 5263440;
  TColor aero_disabled_frame_ = 10526880;
  int graphic_height_reserve_ = 16;
  bool graphic_vertical_layout_ = false;
  bool uniform_image_background_ = false;
  TMPicList* picture_list_ = nullptr;
  std::unique_ptr<bool[]> branches_;
  std::unique_ptr<TBitmap> image_bmp_, state_image_bmp_;
  int branch_capacity_ = 0;
  TMSlave* slave_ = nullptr;
  int last_width_ = -1, last_client_width_ = -1;
};
