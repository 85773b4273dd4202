// Painting of TMCustomGrid: the pass over the visible cells, each cell's
// border, lines, text lines, check box and focus frame, the background
// beyond the cells, row heights and the repaint requests.
#include <algorithm>
#include <cstdio>

#include "lib/controls/wallpaper.h"
#include "lib/grids/m_custom_grid.h"
#include "platform/gui/gdi.h"

namespace {

// Runs f when the scope ends, whether by return or by exception. A copy would run f a second time,
// so objects are built in place from a lambda and not passed around.
template <class F>
struct Restore {
  F f;
  ~Restore() { f(); }
};
// C++17 does not deduce the argument of an aggregate by itself; this guide allows Restore
// x{lambda} without naming the type.
template <class F>
Restore(F) -> Restore<F>;

bool IsCheckStyle(TMEditStyle s) { return s == mesRightCheck || s == mesLeftCheck; }

}  // namespace

// Measures each text line with its own font, since DoChangeFont may choose another one per line.
// It is told the line through current_text_line_, which is put back at the end. The table has ten
// entries, so lines_per_row_ must not exceed 10.
void TMCustomGrid::ComputeTextLineHeights() {
  TCanvas* cv = ScreenCanvas();
  const int saved_line = current_text_line_;
  Restore restore{[&] { current_text_line_ = saved_line; }};
  for (int i = 0; i < 10; ++i) {
    if (i < lines_per_row_) {
      // Starts again from the grid's font for each line, so a change made for one line does not
      // carry over to the next.
      cv->Font()->Assign(Font());
      current_text_line_ = i;
      DoChangeFont(0, 0, cv->Font());
      line_heights_[static_cast<size_t>(i)] = cv->TextHeight("Wg") + 3;
    } else {
      line_heights_[static_cast<size_t>(i)] = 0;
    }
  }
}

// Adds up the text lines, takes the picture height if that is larger, then adds borders and grid
// line. Two lines of 19 give 38; a picture height of 40 wins, and borders of 1 above and below
// with a line of 1 make 43.
void TMCustomGrid::AutoAdjustRowHeight() {
  if (!auto_row_height_) return;
  ComputeTextLineHeights();
  int g = 0;
  if (picture_list_ && OnGetGraphicNames) g = graphic_height_reserve_ * (graphic_vertical_layout_ ? 2 : 1);
  int h = 0;
  for (int i = 0; i < lines_per_row_; ++i) h += line_heights_[static_cast<size_t>(i)];
  h = std::max(h, g);
  TRect widths;
  if (GetCellBorderWidths(widths, -1, -1)) h += widths.Top + widths.Bottom;
  if (show_h_line_) h += grid_line_size_;
  LastChanceAdjustAutoRowHeight(h);
  // Setting the height only on a real change spares the repaint when a font change leaves the rows
  // as they were.
  if (h != DefaultRowHeight()) {
    SetDefaultRowHeight(h);
    Repaint();
  }
}

void TMCustomGrid::FillBand(TCanvas* canvas, const TRect& r, TColor color) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(r);
}

// Lets the inherited painting draw the cells, bracketed by BeforeGroupPaint and AfterGroupPaint,
// then fills the strips to the right of and below them. painting_ stops a nested call from
// starting a second pass.
void TMCustomGrid::Paint() {
  TGridDrawInfo di;
  CalcDrawInfo(di);
  TCanvas* cv = Canvas();
  const TRect clip = cv->ClipRect();
  if (painting_) return;
  ComputeTextLineHeights();
  cell_area_ = GetClientRect();
  // Cuts the empty strips off the client rectangle, so cell_area_ covers just the cells: with a
  // boundary of 300 and an extent of 400, the right edge moves in by 100.
  if (di.Horz.GridBoundary < di.Horz.GridExtent) cell_area_.Right -= di.Horz.GridExtent - di.Horz.GridBoundary;
  if (di.Vert.GridBoundary < di.Vert.GridExtent) cell_area_.Bottom -= di.Vert.GridExtent - di.Vert.GridBoundary;
  {
    // A handler that raises must not leave the grid thinking it still
    // paints (it would never paint again), nor skip the closing bracket.
    const int saved_line = current_text_line_;
    BeforeGroupPaint();
    Restore close{[&] {
      painting_ = false;
      active_in_pass_ = -1;
      current_text_line_ = saved_line;
      AfterGroupPaint();
    }};
    // Determined once for the pass, so the cells agree on whether the grid is active; -1
    // afterwards marks that no pass is running.
    active_in_pass_ = MIsActiveControl() ? 1 : 0;
    painting_ = true;
    TCustomGrid::Paint();
  }
  const bool only_h = show_h_line_ && !show_v_line_ && grid_line_size_ > 0;
  const bool only_v = show_v_line_ && !show_h_line_ && grid_line_size_ > 0;
  if (di.Horz.GridBoundary < di.Horz.GridExtent) {
    // This strip ends at the last row, because the band below takes the full width and with it the
    // corner.
    TRect e(std::max(di.Horz.GridBoundary, clip.Left), std::max(0, clip.Top),
            std::min(di.Horz.GridExtent, clip.Right), std::min(di.Vert.GridBoundary, clip.Bottom));
    if (!e.IsEmpty()) {
      DoPaintBackground(cv, e, TPoint(e.Left, e.Top), BackgroundColor(false));
      // When only horizontal lines show, they run on across the empty strip; with both kinds
      // showing, the lines end with the cells.
      if (only_h) {
        const int n = CalcVisibleMaxRowCount();
        for (int i = 0; i < n && TopRow() + i < rows_; ++i) {
          const int b = CellRect(LeftCol(), TopRow() + i).Bottom;
          FillBand(cv, TRect(e.Left, b - grid_line_size_, e.Right, b), grid_line_color_);
        }
      }
    }
  }
  if (di.Vert.GridBoundary < di.Vert.GridExtent) {
    TRect e(std::max(0, clip.Left), std::max(di.Vert.GridBoundary, clip.Top), std::min(di.Horz.GridExtent, clip.Right),
            std::min(di.Vert.GridExtent, clip.Bottom));
    if (!e.IsEmpty()) {
      DoPaintBackground(cv, e, TPoint(e.Left, e.Top), BackgroundColor(false));
      if (only_v) {
        const int n = VisibleColCount() + 1;
        for (int i = 0; i < n && LeftCol() + i < cols_; ++i) {
          // The counterpart for vertical lines, which stops at a column that carries no line of
          // its own.
          if (LastColumnWithoutLine(LeftCol() + i)) break;
          const TRect c = CellRect(LeftCol() + i, TopRow());
          if (c.IsEmpty()) break;
          FillBand(cv, TRect(c.Right - grid_line_size_, e.Top, c.Right, e.Bottom), grid_line_color_);
        }
      }
    }
  }
}

// Draws one cell from the outside in: border, strips for the grid lines, each text line with its
// background and check box, images, then the focus frame on top. During updates nothing is drawn.
void TMCustomGrid::DrawCell(int col, int row, const TRect& R, TGridDrawState) {
  if (update_count_ > 0 || R.IsEmpty()) return;
  const bool saved_painting = painting_;
  painting_ = false;
  Restore restore{[&] { painting_ = saved_painting; }};
  TCanvas* cv = Canvas();
  const bool only_h = show_h_line_ && !show_v_line_ && grid_line_size_ > 0;
  const bool only_v = show_v_line_ && !show_h_line_ && grid_line_size_ > 0;

  // Cells outside the data, as in a grid without rows, get a background and lines only, so no
  // handler is asked about a cell that does not exist.
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) {
    DoPaintBackground(cv, R, TPoint(R.Left, R.Top), BackgroundColor(show_empty_selection_ && ActiveForPaint()));
    if (only_h) FillBand(cv, TRect(R.Left, std::max(R.Bottom - grid_line_size_, R.Top), R.Right, R.Bottom), grid_line_color_);
    if (only_v && !LastColumnWithoutLine(col))
      FillBand(cv, TRect(std::max(R.Right - grid_line_size_, R.Left), R.Top, R.Right, R.Bottom), grid_line_color_);
    return;
  }

  bool highlighted = false, focus_frame = false, wide_frame = false;
  DoGetCellStatus(col, row, highlighted, focus_frame, wide_frame);

  TRect r = R;
  TRect widths;
  const bool bordered = GetCellBorderWidths(widths, col, row);
  if (bordered) {
    DoPaintCellBorder(cv, r, BackgroundColor(highlighted));
    r = TRect(r.Left + widths.Left, r.Top + widths.Top, r.Right - widths.Right, r.Bottom - widths.Bottom);
  }

  const TRect before = r;
  // The grid lines take their room from the right and bottom of the cell. For a cell of 100 by 20
  // with lines of 1, the content is 99 by 19, V the last pixel column and H the last pixel row.
  // Without lines both strips are empty and are skipped later.
  if (show_v_line_ && grid_line_size_ > 0 && !LastColumnWithoutLine(col))
    r.Right = std::max(r.Left, r.Right - grid_line_size_);
  if (show_h_line_ && grid_line_size_ > 0) r.Bottom = std::max(r.Top, r.Bottom - grid_line_size_);
  const TRect V(r.Right, before.Top, before.Right, before.Bottom);
  const TRect H(before.Left, r.Bottom, before.Right, before.Bottom);

  if (col == 0) PaintFirstColumnDecorations(cv, r, row, highlighted && style_ != mgsCellSelect, focus_frame, wide_frame);

  TColor last_bg = BackgroundColor(false);
  if (!r.IsEmpty()) {
    const int e = GetEditedLine(col, row);
    TImageChoice images;
    const int s = FindImageSpace(col, row, highlighted, images);
    TMEditStyle es = mesStatic;
    bool allow = false;
    DoGetEditStyle(col, row, es, allow);
    editor_painting_ = false;
    const int saved_line = current_text_line_;
    Restore line_back{[&] { current_text_line_ = saved_line; }};
    std::array<TColor, 10> line_bg;
    line_bg.fill(BackgroundColor(false));
    int top = r.Top;
    for (int i = 0; i < lines_per_row_; ++i) {
      // The calls below receive no line number; this member tells them which text line is meant.
      current_text_line_ = i;
      TColor bg = BackgroundColor(highlighted), fg = ForegroundColor(highlighted);
      cv->Font()->Assign(Font());
      cv->Font()->SetColor(fg);
      DoChangeFont(col, row, cv->Font());
      // The colour is read back because DoChangeFont may have changed it. DoGetColors comes
      // afterwards and so has the last word on both colours.
      fg = cv->Font()->Color();
      DoGetColors(col, row, bg, fg, highlighted);
      cv->Brush()->SetColor(bg);
      cv->Font()->SetColor(fg);
      last_bg = bg;
      line_bg[static_cast<size_t>(i)] = bg;
      TRect L = r;
      // Cuts the cell into lines. The last one takes what is left: with heights of 19 and 19 in a
      // cell of 50, the lines cover 0 to 19 and 19 to 50. A line that would cross the bottom is
      // cut there.
      if (lines_per_row_ > 1) {
        L.Top = top;
        const int lh = line_heights_[static_cast<size_t>(i)];
        if (i != lines_per_row_ - 1 && L.Top + lh < r.Bottom) L.Bottom = L.Top + lh;
        top += lh;
      }
      if (L.Top >= r.Bottom) continue;
      DoPaintBackground(cv, L, TPoint(L.Left, L.Top), bg);
      LastChanceAdjustTextRect(L);
      TRect C = L;
      // A left check box indents each line when there are images, since those stand beside all
      // lines and the texts should start at one column. Without images only the line with the box
      // is indented.
      if (es == mesRightCheck && i == e)
        L.Right -= check_width_;
      else if (es == mesLeftCheck && (s > 0 || i == e))
        L.Left += check_width_;
      if (IsCheckStyle(es) && i == e) {
        if (es == mesLeftCheck)
          C.Right = C.Left + check_width_;
        else
          C.Left = C.Right - check_width_;
        bool checked = false, grayed = false, allow_edit = false, dimmed = false;
        GetCheckState(col, row, checked, grayed, allow_edit, dimmed);
        cv->Brush()->SetColor(bg);
        DoPaintCheckbox(cv, C, col, row, checked, grayed, dimmed, false);
      }
      L.Left += s;
      if (!L.IsEmpty()) {
        // A single line is centred in the row: a row of 20 and a text of 13 give 7 / 2 - 1, an
        // offset of 2. With more lines the measured heights do the spacing.
        if (lines_per_row_ == 1)
          L.Top += (GetRowHeight() - cv->TextHeight("Wg")) / 2 - 1;
        else
          L.Top += 1;
        AnsiString text;
        DoGetText(col, row, text);
        TMAlignment al = maLeftTop;
        DoGetAlignment(col, row, al);
        // Measured and written in the same characters: converted once.
        const UnicodeString wide = AnsiToWide(text);
        const int tw = cv->TextWidth(wide);
        // Offset from the left edge: with a width of 100 and a text of 40, right alignment gives
        // 56 and centring 29. The width is taken before the edge moves in by one.
        int d = 2;
        if (al == maRightBottom)
          d = L.Width() - tw - 4;
        else if (al == maCenter)
          d = (L.Width() - tw) / 2 - 1;
        L.Left += 1;
        // A clear brush keeps the text output from filling over the background painted above; the
        // solid style is restored for the next fill.
        cv->Brush()->SetStyle(bsClear);
        cv->TextRect(L, L.Left + d, L.Top, wide);
        cv->Brush()->SetStyle(bsSolid);
      }
    }
    if (s > 0) {
      const int lc = es == mesLeftCheck ? check_width_ : 0;
      // The program may draw the images itself; the list images follow only when it declined. They
      // get line_bg, because each text line can have a background of its own.
      if (!DoOwnerDrawImagesPaint(cv, TRect(r.Left + 1 + lc, r.Top, r.Left + 1 + lc + s, r.Bottom), col, row,
                                  highlighted) &&
          (images.show_state || images.show_image))
        PaintListImages(cv, r, lc, images, line_bg);
    }
  }

  if (!H.IsEmpty()) DoPaintBackground(cv, H, TPoint(H.Left, H.Top), grid_line_color_);
  if (!V.IsEmpty()) DoPaintBackground(cv, V, TPoint(V.Left, V.Top), grid_line_color_);

  if (focus_frame) {
    TRect F = r;
    // The wide frame reaches over the grid line to the neighbouring cells, so the frames of a row
    // read as one. The outer cells keep their own edge.
    if (wide_frame) {
      if (col > LeftCol()) F.Left -= 1;
      if (col < cols_ - 1) F.Right = R.Right - (bordered ? widths.Right : 0);
    }
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(last_bg);
    SetBkColor(cv->Handle(), ColorToRGB(last_bg));
    cv->DrawFocusRect(F);
  }
}

// ---------------------------------------------------------------------------
// Repaint requests: only the band concerned, without erasing.

namespace {

// Clamps a band [a, b) of an axis to the client size; false when nothing
// of it remains.
bool ClampBand(int& a, int& b, int size, bool last) {
  if (a < 0) a = 0;
  if (a > size) return false;
  // With last set the band runs to the client edge, so the empty area behind the last row or
  // column is repainted with it. Otherwise a band of -20 to 0 becomes 0 to 0 and is rejected.
  if (b > size || last)
    b = size;
  else if (b < 0)
    return false;
  return a < b;
}

}  // namespace

void TMCustomGrid::InvalidateRowEx(int row) {
  if (!HandleAllocated() || row < 0 || row >= rows_) return;
  const int h = GetRowHeight();
  int top = (row - TopRow()) * h;
  // A row above the first visible one gets an empty band and no repaint. Row 5 with TopRow 2 and a
  // height of 20 gives 60 to 80.
  int bottom = row >= TopRow() ? top + h : top;
  const TRect c = ClientRect();
  if (!ClampBand(top, bottom, c.Height(), row == rows_ - 1)) return;
  InvalidateBand(TRect(0, top, c.Width(), bottom));
}

void TMCustomGrid::InvalidateCellEx(int col, int row) {
  if (!HandleAllocated() || col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
  const TRect c = ClientRect();
  // Widths are summed from the first visible column. For a column scrolled out to the left the
  // loop does not run, left and right stay 0, and the clamp rejects the band.
  int left = 0;
  for (int i = LeftCol(); i < col; ++i) left += ColWidths(i);
  int right = col >= LeftCol() ? left + ColWidths(col) : left;
  if (!ClampBand(left, right, c.Width(), col == cols_ - 1)) return;
  const int h = GetRowHeight();
  int top = (row - TopRow()) * h;
  int bottom = row >= TopRow() ? top + h : top;
  if (!ClampBand(top, bottom, c.Height(), row == rows_ - 1)) return;
  InvalidateBand(TRect(left, top, right, bottom));
}

// Finds the horizontal band like InvalidateCellEx but takes the full client height, so the area
// below the last row is included.
void TMCustomGrid::InvalidateColEx(int col) {
  if (!HandleAllocated() || col < 0 || col >= cols_) return;
  const TRect c = ClientRect();
  int left = 0;
  for (int i = LeftCol(); i < col; ++i) left += ColWidths(i);
  int right = col >= LeftCol() ? left + ColWidths(col) : left;
  if (!ClampBand(left, right, c.Width(), col == cols_ - 1)) return;
  InvalidateBand(TRect(left, 0, right, c.Height()));
}
