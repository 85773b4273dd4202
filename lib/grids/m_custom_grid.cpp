/*
 * Keeps the grid's own state and turns it into answers for painting and editing. Setters skip an
 * unchanged value in most cases, store the new one, then recompute the row height or repaint only
 * where the change can show. Cols and rows are counted here and mirrored into the base grid, which
 * gets at least one of each, so the selection getters clamp the base position to the real counts.
 * The data hooks give a default, fire the matching event and then correct answers that break the
 * grid's mode. Handlers may free the grid or change its counts, so code that runs them midway
 * checks again before going on.
 */
#include "lib/grids/m_custom_grid.h"

#include <algorithm>

#include "lib/controls/named_pictures.h"
#include "lib/controls/wallpaper.h"
#include "lib/foundation/class_tools.h"
#include "lib/grids/m_grid_support.h"
#include "lib/grids/m_slave.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"

using qx::grids::IsCheckStyle;

// Both constructors end up in Construct, so any setup shared by them belongs there.
TMCustomGrid::TMCustomGrid(TComponent* owner) : TCustomGrid(owner) { Construct(); }

// No component owns a grid made this way. If the handle belongs to no known control, the grid is
// left without a parent.
TMCustomGrid::TMCustomGrid(HWND parent) : TCustomGrid(nullptr) {
  Construct();
  if (TWinControl* p = FindControl(parent)) SetParent(p);
}

// The base starts with one column and one row while cols_ and rows_ stay 0, which is how an empty
// grid is represented. Fixed cells, base grid lines and default drawing are switched off because
// this class draws all of that itself. goEditing matches the initial mode_, mgmNormal; SetMode
// keeps the two in step later.
void TMCustomGrid::Construct() {
  check_width_ = GetSystemMetrics(SM_CXVSCROLL);
  SetFixedCols(0);
  SetFixedRows(0);
  SetColCount(1);
  SetRowCount(1);
  SetOptions(TGridOptions{goEditing, goTabs});
  SetGridLineWidth(0);
  SetDefaultDrawing(false);
  SetTabStop(true);
  // Inside a constructor this call reaches this class's own SetBounds, and it does so while slave_
  // is still null.
  SetBounds(Left(), Top(), 128, 128);
  slave_ = new TMSlave(this, this);
  // The closures capture this, so the slave must not outlive the grid; the destructor deletes it
  // explicitly for that reason.
  slave_->OnNotify.Code = [this](TObject* s, TMSlaveNotification n, int i) {
    SlaveNotify(static_cast<TMSlave*>(s), n, i);
  };
  slave_->OnGetSize.Code = [this](TObject* s, int& w, int& h) { SlaveGetSize(static_cast<TMSlave*>(s), w, h); };
  AutoAdjustRowHeight();
}

// destroying_ is raised first so that Notification and SetPictureList stop repainting and
// measuring a grid that is going away. The setters then drop the links to shared components while
// the grid is still whole, so none of them keeps a pointer to it.
TMCustomGrid::~TMCustomGrid() {
  destroying_ = true;
  delete slave_;  // leaves its header without a word
  slave_ = nullptr;
  SetWallpaper(nullptr);
  SetImages(nullptr);
  SetStateImages(nullptr);
  SetPictureList(nullptr);
}

// The grid itself publishes its look and its pictures; the rest of its
// properties and events are published by the grids made from it.
void TMCustomGrid::Published(TPublisher<TMCustomGrid>& p) {
  using G = TMCustomGrid;
  // Each Default in this list equals the initial value of its field in the class, for example 16
  // for graphic_height_reserve_. Change both together.
  p.Enum("ControlDrawStyle", {"mokcdsClassic", "mokcdsAero"}, &G::ControlDrawStyle, &G::SetControlDrawStyle)
      .Default(mokcdsClassic);
  p.Color("AeroColorFocusFrame", &G::AeroColorFocusFrame, &G::SetAeroColorFocusFrame).Default(14120960);
  p.Color("AeroColorDisabledBk", &G::AeroColorDisabledBk, &G::SetAeroColorDisabledBk).Default(14737632);
  p.Color("AeroColorDisabledText", &G::AeroColorDisabledText, &G::SetAeroColorDisabledText).Default(5263440);
  p.Color("AeroColorDisabledFrame", &G::AeroColorDisabledFrame, &G::SetAeroColorDisabledFrame).Default(10526880);
  p.Integer("GraphicHeightReserve", &G::GraphicHeightReserve, &G::SetGraphicHeightReserve).Default(16);
  p.Boolean("GraphicVerticalLayout", &G::GraphicVerticalLayout, &G::SetGraphicVerticalLayout).Default(false);
  p.Boolean("UniformImageBackground", &G::UniformImageBackground, &G::SetUniformImageBackground).Default(false);
  p.Component<TMPicList>("PictureList", &G::PictureList, &G::SetPictureList);
  p.Event("OnGetGraphicNames", &G::OnGetGraphicNames);
}

// ---------------------------------------------------------------------------
// Counts and selection

void TMCustomGrid::SetCols(int v) {
  // A negative count is taken as 0. The editor is cancelled before the count changes because its
  // cell may no longer exist afterwards.
  v = std::max(v, 0);
  if (v == cols_) return;
  CancelEditor();
  cols_ = v;
  SetColCount(std::max(v, 1));
  Repaint();
}

// Shrinking drops selected rows past the end and pulls the anchor back: going from 5 rows to 3
// with the anchor on 4 leaves it on 2, and going to 0 rows leaves it on -1. rows_ is set before
// GetSelRow is asked, since that clamps to the new count.
void TMCustomGrid::SetRows(int v) {
  v = std::max(v, 0);
  if (v == rows_) return;
  CancelEditor();
  const int old_rows = rows_;
  rows_ = v;
  SetRowCount(std::max(v, 1));
  // Runs from the last entry down so that a deletion does not shift the entries still to be
  // visited.
  for (int i = selected_.GetCount() - 1; i >= 0; --i)
    if (selected_.GetValues(i) >= rows_) selected_.Delete(i);
  // A multi-row grid that gets its first rows starts with its current row selected, so the
  // selection is not empty while a current row exists.
  if (style_ == mgsMultiRowSelect && old_rows == 0 && rows_ > 0) {
    anchor_ = GetSelRow();
    MultiSelectRow(anchor_, true, false);
  } else if (anchor_ == -1 && rows_ > 0) {
    anchor_ = GetSelRow();
  } else if (anchor_ >= rows_) {
    anchor_ = rows_ - 1;
  }
  Repaint();
}

// Returns -1 for a grid without columns, which also keeps clamp from getting an upper bound below
// its lower one. While selecting_ is set, the pending column is reported instead of the base's.
int TMCustomGrid::GetSelCol() {
  if (cols_ == 0) return -1;
  return std::clamp(selecting_ ? pending_col_ : Col(), 0, cols_ - 1);
}

// Same scheme as GetSelCol: with 3 rows and the base on row 5 the answer is 2, and with no rows it
// is -1.
int TMCustomGrid::GetSelRow() {
  if (rows_ == 0) return -1;
  return std::clamp(selecting_ ? pending_row_ : Row(), 0, rows_ - 1);
}

// Requests made while a selection is in progress are dropped. An out-of-range column goes to the
// nearest real one, so 9 in a grid of 4 columns becomes 3.
void TMCustomGrid::SetSelCol(int v) {
  if (selecting_) return;
  auto clamp = [this](int x) { return cols_ == 0 ? -1 : std::clamp(x, 0, cols_ - 1); };
  v = clamp(v);
  if (v == -1 || v == Col()) return;
  if (EditorMode()) {
    // Hiding stores the text; its handler may free the grid.
    qx::grids::AliveWatch watch(this);
    HideEditor();
    if (!watch.Alive()) return;
  }
  // The handlers run by HideEditor may have changed the column count, so the target is clamped
  // once more.
  v = clamp(v);
  SetCol(v);
}

// Outside multi-row style the anchor follows the current row, even when the row does not change.
// In multi-row style it is left alone, because it marks where a range starts.
void TMCustomGrid::SetSelRow(int v) {
  if (selecting_) return;
  auto clamp = [this](int x) { return rows_ == 0 ? -1 : std::clamp(x, 0, rows_ - 1); };
  v = clamp(v);
  if (style_ != mgsMultiRowSelect) anchor_ = v;
  if (v == -1 || v == Row()) return;
  if (EditorMode()) {
    qx::grids::AliveWatch watch(this);
    HideEditor();
    if (!watch.Alive()) return;
  }
  v = clamp(v);
  if (style_ != mgsMultiRowSelect) anchor_ = v;
  // In a static row-selecting grid the current column has no visible meaning. It is moved to the
  // leftmost visible column before the row changes, and the view is pinned there, so that SetRow
  // does not scroll sideways to a column out of sight.
  if (mode_ == mgmStatic && style_ != mgsCellSelect && cols_ > 0 && Col() != LeftCol()) {
    const int left = LeftCol();
    SetSelCol(left);
    SetLeftCol(left);
  }
  SetRow(v);
}

// ---------------------------------------------------------------------------
// Property setters

void TMCustomGrid::SetMode(TMGridMode v) {
  if (v == mode_) return;
  mode_ = v;
  TGridOptions o = Options();
  if (v == mgmStatic)
    o >> goEditing;
  else
    o << goEditing;
  SetOptions(o);
}

void TMCustomGrid::SetStyle(TMGridStyle v) {
  if (v == style_) return;
  style_ = v;
  // The multi-row selection is emptied on every style change, and the anchor restarts at the
  // current row. The hook is virtual and may answer null, hence the test.
  if (TVexSetOfIntegers* set = InternalMultiSelectedRows()) set->Clear();
  SetMRAnchor(GetSelRow());
  InvalidateRowEx(GetSelRow());
}

void TMCustomGrid::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  CancelEditor();
  // After the open editor is cancelled, a pass without a move lets Navigate settle the editor
  // under the new flag; mrcNone and the false anchor argument leave the multi-row selection out of
  // it.
  Navigate(mgnNoMove, false, mrcNone, false);
}

void TMCustomGrid::SetThumbTracking(bool v) {
  thumb_tracking_ = v;
  // The flag is kept here and mirrored into the base options, which are written only if they
  // differ.
  if (Options().Contains(goThumbTracking) != v) SetOptions(v ? Options() << goThumbTracking : Options() >> goThumbTracking);
}

void TMCustomGrid::SetHideSelection(bool v) {
  if (v == hide_selection_) return;
  hide_selection_ = v;
  Repaint();
}

void TMCustomGrid::SetShowEmptySelection(bool v) {
  if (v == show_empty_selection_) return;
  show_empty_selection_ = v;
  // The setting shows only in an empty grid that is the active control, so other grids are not
  // repainted.
  if ((rows_ == 0 || cols_ == 0) && MIsActiveControl()) Repaint();
}

void TMCustomGrid::SetGridLineSize(int v) {
  // Limits the thickness to 0 to 3 pixels, so 7 becomes 3. Horizontal lines take part of the row
  // height, which is why it is recomputed when they are shown; vertical lines need only a repaint.
  v = std::clamp(v, 0, 3);
  if (v == grid_line_size_) return;
  grid_line_size_ = v;
  if (show_h_line_) AutoAdjustRowHeight();
  if (show_h_line_ || show_v_line_) Repaint();
}

void TMCustomGrid::SetShowHorizontalLine(bool v) {
  if (v == show_h_line_) return;
  show_h_line_ = v;
  if (grid_line_size_ > 0) {
    AutoAdjustRowHeight();
    Repaint();
  }
}

void TMCustomGrid::SetShowVerticalLine(bool v) {
  if (v == show_v_line_) return;
  show_v_line_ = v;
  if (grid_line_size_ > 0) Repaint();
}

void TMCustomGrid::SetGridLineColor(TColor v) {
  if (v == grid_line_color_) return;
  grid_line_color_ = v;
  if (grid_line_size_ > 0 && (show_h_line_ || show_v_line_)) Repaint();
}

void TMCustomGrid::SetAutoRowHeight(bool v) {
  auto_row_height_ = v;
  AutoAdjustRowHeight();
}

void TMCustomGrid::SetLinesPerRow(int v) {
  // The upper limit of 10 matches the ten entries of line_heights_ and of the per-line colour
  // arrays. Raising it means enlarging those too.
  v = std::clamp(v, 1, 10);
  if (v == lines_per_row_) return;
  lines_per_row_ = v;
  AutoAdjustRowHeight();
}

// An explicit height turns automatic height off, which also makes StoresRowHeight true. Passing
// the height already in use changes nothing, so automatic height stays on.
void TMCustomGrid::SetRowHeight(int v) {
  if (v == GetRowHeight()) return;
  auto_row_height_ = false;
  SetDefaultRowHeight(v);
  Repaint();
}

void TMCustomGrid::SetStateImages(TCustomImageList* v) {
  if (v == state_images_) return;
  // One list may serve both as images and as state images. The notification is then kept until the
  // second use ends: the destructor clears images_ first and leaves it in place, and clearing
  // state_images_ afterwards removes it.
  if (state_images_ && state_images_ != images_) state_images_->RemoveFreeNotification(this);
  state_images_ = v;
  if (v) v->FreeNotification(this);
  InvalidateColEx(0);
}

void TMCustomGrid::SetImages(TCustomImageList* v) {
  if (v == images_) return;
  // The same sharing rule as in SetStateImages, seen from the other side.
  if (images_ && images_ != state_images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (v) v->FreeNotification(this);
  InvalidateColEx(0);
}

void TMCustomGrid::SetPictureList(TMPicList* v) {
  if (v == picture_list_) return;
  if (picture_list_) picture_list_->RemoveFreeNotification(this);
  picture_list_ = v;
  if (v) v->FreeNotification(this);
  // The link is already released here; a grid being destroyed skips the measuring and the repaint.
  if (destroying_) return;
  AutoAdjustRowHeight();
  Repaint();
}

void TMCustomGrid::SetGraphicHeightReserve(int v) {
  v = std::clamp(v, 1, 256);
  if (v == graphic_height_reserve_) return;
  graphic_height_reserve_ = v;
  AutoAdjustRowHeight();
  Repaint();
}

void TMCustomGrid::SetGraphicVerticalLayout(bool v) {
  if (v == graphic_vertical_layout_) return;
  graphic_vertical_layout_ = v;
  AutoAdjustRowHeight();
  Repaint();
}

void TMCustomGrid::SetUniformImageBackground(bool v) {
  if (v == uniform_image_background_) return;
  uniform_image_background_ = v;
  Repaint();
}

void TMCustomGrid::SetControlDrawStyle(TMokControlDrawStyle v) {
  if (v == draw_style_) return;
  draw_style_ = v;
  if (HandleAllocated()) {
    SetBounds(Left(), Top(), Width(), Height());
    Repaint();
  }
}

// Tells whether a changed Aero colour is worth a repaint now. The focus colour asks with true and
// the three disabled colours with false, so a colour for the other state is stored and waits for a
// later paint.
bool TMCustomGrid::CanRepaintAero(bool enabled_state) {
  const auto& st = ComponentState();
  return !st.Contains(csDesigning) && !st.Contains(csLoading) && Enabled() == enabled_state &&
         HandleAllocated() && Showing();
}

void TMCustomGrid::SetAeroColorFocusFrame(TColor v) {
  if (v == aero_focus_frame_) return;
  aero_focus_frame_ = v;
  if (CanRepaintAero(true)) Repaint();
}
void TMCustomGrid::SetAeroColorDisabledBk(TColor v) {
  if (v == aero_disabled_bk_) return;
  aero_disabled_bk_ = v;
  if (CanRepaintAero(false)) Repaint();
}
void TMCustomGrid::SetAeroColorDisabledText(TColor v) {
  if (v == aero_disabled_text_) return;
  aero_disabled_text_ = v;
  if (CanRepaintAero(false)) Repaint();
}
void TMCustomGrid::SetAeroColorDisabledFrame(TColor v) {
  if (v == aero_disabled_frame_) return;
  aero_disabled_frame_ = v;
  if (CanRepaintAero(false)) Repaint();
}

// The wallpaper repaints the grid when it registers it, and tells it when
// it goes away.
void TMCustomGrid::SetWallpaper(TMWallpaper* w) {
  if (w == wallpaper_) return;
  if (wallpaper_) {
    wallpaper_->UnregisterControl(this);
    wallpaper_->RemoveFreeNotification(this);
  }
  // The field is set before RegisterControl, because registering repaints the grid and that paint
  // must already find the new wallpaper.
  wallpaper_ = w;
  if (w) {
    w->FreeNotification(this);
    w->RegisterControl(this, Bind(this, &TMCustomGrid::WallpaperDetach));
  }
}

// The current wallpaper goes through SetWallpaper, which undoes both the registration and the free
// notification. Any other wallpaper is just unregistered, leaving the current one in place.
void TMCustomGrid::WallpaperDetach(TMWallpaper* w) {
  if (w == wallpaper_)
    SetWallpaper(nullptr);
  else if (w)
    w->UnregisterControl(this);
}

// A freed image list, picture list or wallpaper must not be drawn from.
void TMCustomGrid::Notification(TComponent* component, TOperation operation) {
  TCustomGrid::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // The tests are separate rather than chained because one component can fill two roles, such as a
  // list used for both images and state images. The fields are cleared directly, since the
  // component is on its way out.
  if (component == images_) {
    images_ = nullptr;
    if (!destroying_) InvalidateColEx(0);
  }
  if (component == state_images_) {
    state_images_ = nullptr;
    if (!destroying_) InvalidateColEx(0);
  }
  if (component == picture_list_) {
    picture_list_ = nullptr;
    if (!destroying_) {
      AutoAdjustRowHeight();
      Repaint();
    }
  }
  if (component == wallpaper_) {
    wallpaper_ = nullptr;
    if (!destroying_) Repaint();
  }
}

// ---------------------------------------------------------------------------
// Operations

void TMCustomGrid::BeginUpdate() { ++update_count_; }

// Calls nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1 and the
// second repaints. A surplus call leaves the count at 0 rather than below it.
void TMCustomGrid::EndUpdate() {
  if (--update_count_ <= 0) {
    update_count_ = 0;
    if (HandleAllocated()) Invalidate();
  }
}

bool TMCustomGrid::MIsActiveControl() {
  if (!HandleAllocated()) return false;
  if (TCustomForm* form = GetParentForm(this)) return form->ActiveControl() == this;
  // Without a parent form, the search starts at the focused control and climbs its parents, so a
  // focused child such as the cell editor also makes the grid active.
  for (TWinControl* c = FindControl(GetFocus()); c; c = c->Parent())
    if (c == this) return true;
  return false;
}



// ---------------------------------------------------------------------------
// Data hooks

TColor TMCustomGrid::BackgroundColor(bool selected) {
  if (!selected) return Color();
  if (draw_style_ == mokcdsClassic) return clHighlight;
  return VexShiftColor(Color(), aero_focus_frame_, 20, 0);
}

TColor TMCustomGrid::ForegroundColor(bool selected) {
  if (selected && draw_style_ == mokcdsClassic) return clHighlightText;
  return Font()->Color();
}

bool TMCustomGrid::GetCellBorderWidths(TRect& widths, int, int) {
  widths = TRect(2, 2, 2, 2);
  return false;
}

// The classic look draws a sunken edge and ignores color. The Aero look draws an inner edge in
// color, then an outer one whose colour depends on state: the focus colour when active, color when
// merely enabled, the disabled frame colour otherwise.
void TMCustomGrid::DoPaintCellBorder(TCanvas* canvas, const TRect& rect, TColor color) {
  if (draw_style_ == mokcdsClassic) {
    TRect r = rect;
    DrawEdge(canvas->Handle(), &r, EDGE_SUNKEN, BF_RECT);
    return;
  }
  TColor p = Color();
  TMokComboBox::GetColorOfControlsParent(p, this);
  const TColor f = MIsActiveControl() ? aero_focus_frame_ : (Enabled() ? color : aero_disabled_frame_);
  TMokComboBox::PaintControlEdges(canvas, TRect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 2), p,
                                  color, 0, false, false, true, true, true, true, psSolid);
  TMokComboBox::PaintControlEdges(canvas, rect, p, f, 1, true, false, true, true, true, true, psSolid);
}

bool TMCustomGrid::CanProcessKeyDown(WORD key, TShiftState shift) {
  // Starts as true so that a grid whose event is not handled lets every key through.
  bool allow = true;
  OnCanProcessKeyDown(this, allow, key, shift);
  return allow;
}

void TMCustomGrid::ExpandOrCollapseTreeBranch(int row, bool expand) {
  // The row to select travels to the handler by reference, because opening or closing a branch
  // shifts the rows below it. If row 2 opens with three children while row 5 is current, the
  // handler can answer 8 and the same node stays selected.
  int s = GetSelRow();
  qx::grids::AliveWatch watch(this);
  OnExpandOrCollapseTreeBranch(this, row, s, expand);
  if (watch.Alive()) SetSelRow(s);
}

void TMCustomGrid::DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) {
  OnAcceptText(this, col, row, text, item_index);
}

void TMCustomGrid::DoEditButtonClick(int col, int row, bool& value) { OnButtonClick(this, col, row, value); }

// Only the most detailed event assigned is fired: tri-state, then extended, then plain. Values its
// signature lacks keep their defaults, so grayed stays false with the two simpler events.
void TMCustomGrid::GetCheckState(int col, int row, bool& checked, bool& grayed, bool& allow_edit, bool& dimmed) {
  checked = false;
  grayed = false;
  allow_edit = !read_only_;
  dimmed = read_only_;
  if (OnGetCheckTriState)
    OnGetCheckTriState(this, col, row, checked, grayed, allow_edit, dimmed);
  else if (OnGetCheckStateEx)
    OnGetCheckStateEx(this, col, row, checked, allow_edit, dimmed);
  else if (OnGetCheckState)
    OnGetCheckState(this, col, row, checked, allow_edit);
  // The handler cannot lift read-only, and a box that cannot be changed is shown dimmed. A plain
  // handler answering allow_edit false therefore gets dimmed true without setting it.
  if (read_only_) allow_edit = false;
  if (!allow_edit) dimmed = true;
}

void TMCustomGrid::DoAcceptDateTime(int col, int row, TDateTime value) { OnAcceptDateTime(this, col, row, value); }

void TMCustomGrid::DoGetDropList(int col, int row, TStrings* items, int& visible_rows) {
  OnGetDropList(this, col, row, items, visible_rows);
}

void TMCustomGrid::DoPrepareCalendar(int col, int row, TMCalendarData& data) {
  OnPrepareCalendar(this, col, row, data);
}

void TMCustomGrid::DoGetBoldDays(int col, int row, int year, int month, TVexSetOfIntegers* days) {
  OnGetBoldDays(this, col, row, year, month, days);
}

int TMCustomGrid::GetFirstColTab(int row) {
  int w = 0;
  OnGetFirstColTab(this, row, w);
  return w;
}

// The handler is asked only when rows have several text lines, and its answer is clamped: with 3
// lines per row, 5 becomes 2.
int TMCustomGrid::GetEditedLine(int col, int row) {
  int line = 0;
  if (lines_per_row_ > 1 && OnGetEditedLine) {
    OnGetEditedLine(this, col, row, line);
    line = std::clamp(line, 0, lines_per_row_ - 1);
  }
  return line;
}

void TMCustomGrid::DoChangeFont(int col, int row, TFont* font) { OnChangeFont(this, col, row, font); }

// The handler's answer is brought in line with the grid's mode, so callers can rely on the pair.
// Cells outside the counts, including the base's placeholder cell of an empty grid, are static and
// not editable.
void TMCustomGrid::DoGetEditStyle(int col, int row, TMEditStyle& style, bool& allow_edit) {
  style = mesStatic;
  allow_edit = false;
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
  OnGetEditStyle(this, col, row, style, allow_edit);
  if (style == mesStatic) {
    allow_edit = false;
  } else if (IsCheckStyle(style)) {
    if (mode_ == mgmStatic) allow_edit = false;
  } else if (mode_ == mgmStatic) {
    style = mesStatic;
    allow_edit = false;
  } else if (read_only_) {
    // A read-only cell of an editable grid falls back to a plain edit style with editing off, so a
    // drop-down style loses its list.
    style = mesEdit;
    allow_edit = false;
  }
}


void TMCustomGrid::DoGetEditLimit(int col, int row, int& limit) { OnGetEditLimit(this, col, row, limit); }

void TMCustomGrid::DoGetText(int col, int row, AnsiString& text) { OnGetText(this, col, row, text); }

void TMCustomGrid::DoGetEditText(int col, int row, AnsiString& text) {
  if (OnGetEditText)
    OnGetEditText(this, col, row, text);
  else
    OnGetText(this, col, row, text);
}

void TMCustomGrid::DoGetEditMask(int col, int row, AnsiString& mask) { OnGetEditMask(this, col, row, mask); }

void TMCustomGrid::DoGetAlignment(int col, int row, TMAlignment& alignment) {
  // Outside the counts the caller's alignment is left as it came in.
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
  // The header section supplies the column's alignment first; the event runs after it and can
  // override it for a single cell.
  if (TMCustomHeader* h = GetHeader())
    if (TMSection* s = h->FindActiveSection(col)) alignment = s->Alignment();
  OnGetAlignment(this, col, row, alignment);
}

void TMCustomGrid::DoGetColors(int col, int row, TColor& background, TColor& foreground, bool selected) {
  OnGetColors(this, col, row, background, foreground, selected);
}

void TMCustomGrid::DoGetImages(int col, int row, bool& show_state, bool& show_image, int& state_index,
                               int& state_overlay, int& image_index, int& image_overlay, bool selected) {
  // The extended event replaces the simple one for the whole grid. The simple one serves column 0
  // only and has no show flags, so those keep the values the caller passed in.
  if (OnGetImagesEx)
    OnGetImagesEx(this, col, row, show_state, show_image, state_index, state_overlay, image_index, image_overlay,
                  selected);
  else if (col == 0 && OnGetImages)
    OnGetImages(this, row, state_index, state_overlay, image_index, image_overlay, selected);
}

// Decides how a cell shows the selection. highlighted asks for the selected colours, focus_frame
// for a frame, and wide_frame makes that frame span the row instead of one cell.
void TMCustomGrid::DoGetCellStatus(int col, int row, bool& highlighted, bool& focus_frame, bool& wide_frame) {
  highlighted = focus_frame = wide_frame = false;
  const bool active = ActiveForPaint();
  const int sel_col = GetSelCol(), sel_row = GetSelRow();
  const bool sel_cell = col == sel_col && row == sel_row;
  switch (style_) {
    case mgsCellSelect:
      if (sel_cell) {
        // With hide_selection_ on, an active grid highlights the cell and an inactive one only
        // frames it. With it off, the cell is highlighted in both cases and the frame marks the
        // active grid.
        highlighted = !hide_selection_ || active;
        focus_frame = hide_selection_ != active;
      }
      break;
    case mgsRowSelect:
      if (row != sel_row) break;
      if (!active) {
        if (!hide_selection_)
          highlighted = true;
        else
          focus_frame = wide_frame = true;
      } else if (mode_ == mgmStatic) {
        highlighted = true;
        // When the highlight stays after the focus leaves, the row frame is what tells an active
        // grid from an inactive one; when it is hidden, the highlight alone is enough.
        if (!hide_selection_) focus_frame = wide_frame = true;
      } else {
        highlighted = true;
        focus_frame = sel_cell;
      }
      break;
    case mgsMultiRowSelect:
      if (!active) {
        if (!hide_selection_)
          highlighted = IsRowMultiSelected(row);
        else if (row == sel_row)
          focus_frame = wide_frame = true;
      } else {
        highlighted = IsRowMultiSelected(row);
        // The current row need not be among the selected ones, so an active grid frames it, or its
        // current cell outside static mode, whether or not it is highlighted.
        if (mode_ == mgmStatic) {
          if (row == sel_row) focus_frame = wide_frame = true;
        } else {
          focus_frame = sel_cell;
        }
      }
      break;
  }
}

// Both events are required: a tree that can be drawn but not opened or closed does not count as
// one.
bool TMCustomGrid::TreeCapable() { return OnGetTreeNodeState && OnExpandOrCollapseTreeBranch; }

int TMCustomGrid::GetTreeNodeLevelAndState(int row, bool& has_children, bool& expanded) {
  has_children = expanded = false;
  if (!TreeCapable()) return -1;
  // A level of -1 means the row is no tree node. It is also the answer for rows outside the counts
  // and for a handler that sets no level.
  int level = -1;
  if (row >= 0 && row < rows_) OnGetTreeNodeState(this, row, level, has_children, expanded);
  return level;
}

void TMCustomGrid::DoPaintCheckbox(TCanvas* canvas, const TRect& rect, int col, int row, bool checked, bool grayed,
                                   bool dimmed, bool pressed) {
  if (OnPaintCheckbox)
    OnPaintCheckbox(this, canvas, rect, col, row, checked, grayed, dimmed, pressed);
  else
    DefaultPaintCheckbox(canvas, rect, checked, grayed, dimmed, pressed);
}

void TMCustomGrid::DefaultPaintCheckbox(TCanvas* canvas, const TRect& rect, bool checked, bool grayed, bool dimmed,
                                        bool pressed) {
  if (draw_style_ == mokcdsClassic) {
    // The frame control centres its box; grayed and pressed are not shown.
    TRect box = rect;
    UINT state = DFCS_BUTTONCHECK;
    if (checked) state |= DFCS_CHECKED;
    if (dimmed) state |= DFCS_INACTIVE;
    DrawFrameControl(canvas->Handle(), &box, DFC_BUTTON, state);
    return;
  }
  // grayed wins over checked, and below dimmed wins over pressed, so a dimmed box does not show
  // the press.
  const TMokFunctionBtnSymbol sym =
      grayed ? fbsCheckboxTriState : (checked ? fbsCheckboxChecked : fbsCheckboxUnchecked);
  const TColor frame = dimmed ? aero_disabled_frame_ : (pressed ? aero_focus_frame_ : clBlack);
  const TColor fill = dimmed ? aero_disabled_bk_ : clWhite;
  const TColor mark = dimmed ? aero_disabled_text_ : RGB(0, 0, 255);
  TMokComboBox::PaintFunctionBtn(canvas, TRect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1), sym,
                                 clNone, frame, fill, mark, 1, true, true, true, true);
}

void TMCustomGrid::DoPaintBackground(TCanvas* canvas, const TRect& rect, TPoint origin, TColor color) {
  canvas->Brush()->SetColor(color);
  if (wallpaper_) {
    // The wallpaper point is counted from the first cell of the grid, not the first visible one,
    // so the picture scrolls with the cells. With two columns of 50 and 70 scrolled off, TopRow 3
    // and a row height of 20, an origin of (0, 0) becomes (120, 60). The row part relies on all
    // rows sharing one height.
    TPoint p = origin;
    for (int i = 0; i < LeftCol(); ++i) p.x += ColWidths(i);
    p.y += TopRow() * GetRowHeight();
    wallpaper_->PaintControlBackground(this, canvas, rect, p, color);
  } else {
    canvas->FillRect(rect);
  }
}

// ---------------------------------------------------------------------------
// Base hooks




