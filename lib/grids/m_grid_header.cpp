// The grid's side of the column-header link: the header's active sections
// give the columns, their real sizes the widths, its first visible section
// the left column; the grid tells the header its usable width.
#include <algorithm>

#include "lib/controls/wallpaper.h"
#include "lib/grids/m_custom_grid.h"
#include "lib/grids/m_grid_support.h"
#include "lib/grids/m_slave.h"

TMCustomHeader* TMCustomGrid::GetHeader() const { return slave_ ? slave_->Header() : nullptr; }

void TMCustomGrid::SetHeader(TMCustomHeader* header) {
  if (slave_) slave_->SetHeader(header);
}

void TMCustomGrid::SlaveGetSize(TMSlave*, int& width, int& height) {
  const TRect c = ClientRect();
  width = c.Width();
  height = c.Height();
}

void TMCustomGrid::SlaveNotify(TMSlave*, TMSlaveNotification notification, int index) {
  if (notification == msnScroll && IsAdjustedToHeader()) return;
  if (notification == msnHeaderAttached) SetBounds(Left(), Top(), Width(), Height());
  if (!(notification == msnUpdate && index >= 0 && IsAdjustedToHeader())) {
    AdjustToHeader();
    return;
  }
  TMCustomHeader* h = GetHeader();
  if (h && index < h->Sections()->Count() && h->Sections()->GetSections(index)->Active())
    InvalidateColEx(h->GetActiveIndexOfSection(index));
}

void TMCustomGrid::AdjustToHeader() {
  TMCustomHeader* h = GetHeader();
  if (!h) return;
  SetCols(h->GetActiveSectionCount());
  if (update_count_ >= 1) return;
  if (HandleAllocated())
    PostMessage(Handle(), WM_ADJUST_TO_HEADER, 0, 0);
  else
    WMAdjustToHeader();
}

void TMCustomGrid::WMAdjustToHeader() {
  TMCustomHeader* h = GetHeader();
  if (!h || update_count_ >= 1) return;
  BeginUpdate();
  qx::grids::Finally end{[&] { EndUpdate(); }};
  const int active = h->GetActiveSectionCount();
  for (int i = 0; i < cols_; ++i) {
    int w = i < active ? h->GetActiveSections(i)->GetRealSize() : 0;
    w = std::max(w, 0);
    if (ColWidths(i) != w) SetColWidths(i, w);
  }
  if (cols_ > 0) SetLeftCol(h->GetFirstVisibleActiveSection());
  SetSelCol(GetSelCol());
}

bool TMCustomGrid::IsAdjustedToHeader() {
  TMCustomHeader* h = GetHeader();
  if (!h || update_count_ > 0 || destroying_) return true;
  if (cols_ != h->GetActiveSectionCount()) return false;
  if (cols_ == 0) return true;
  const int f = std::max(0, h->GetFirstVisibleActiveSection());
  const int L = std::max(0, LeftCol());
  if (f < L) return false;
  int sum = 0;
  for (int i = L; i < ColCount(); ++i) sum += ColWidths(i);
  if (sum > ClientRect().Width() && L < f) return false;
  for (int i = 0; i < cols_; ++i)
    if (ColWidths(i) != std::max(0, h->GetActiveSections(i)->GetRealSize())) return false;
  return true;
}

TRect TMCustomGrid::GetClientRect() {
  if (destroying_) return TRect();
  if (painting_) return cell_area_;
  if (!HandleAllocated()) {
    last_width_ = last_client_width_ = -1;
    return TRect(0, 0, Width(), Height());
  }
  const TRect c = ClientRect();
  // A vertical scroll bar came or went: the header measures the grid again.
  if (GetHeader() && last_client_width_ >= 0 && Width() == last_width_ && c.Width() != last_client_width_)
    PostMessage(Handle(), WM_ADJUST_HEADER, 0, 0);
  last_width_ = Width();
  last_client_width_ = c.Width();
  return c;
}

void TMCustomGrid::SetBounds(int left, int top, int width, int height) {
  if (!HandleAllocated()) {
    TCustomGrid::SetBounds(left, top, width, height);
    return;
  }
  const int client_width = ClientWidth();
  const bool repaint = (left != Left() || top != Top()) && wallpaper_ && wallpaper_->FormPosition();
  TCustomGrid::SetBounds(left, top, width, height);
  if (slave_ && ClientWidth() != client_width)
    slave_->SizeChanged();
  else if (!IsAdjustedToHeader())
    AdjustToHeader();
  if (repaint) Invalidate();
}

void TMCustomGrid::SizeChanged(int old_col_count, int old_row_count) {
  TCustomGrid::SizeChanged(old_col_count, old_row_count);
  if (!GetHeader()) return;
  if (!IsAdjustedToHeader() && slave_) slave_->SizeChanged();
  const auto& st = ComponentState();
  if (!st.Contains(csDesigning) && !st.Contains(csLoading) && HandleAllocated()) OnSizeChanged(this);
}

void TMCustomGrid::TopLeftChanged() {
  TCustomGrid::TopLeftChanged();
  if (update_count_ >= 1) return;
  if (TMCustomHeader* h = GetHeader()) h->SetFirstVisibleActiveSection(LeftCol());
  const auto& st = ComponentState();
  if (!st.Contains(csDesigning) && !st.Contains(csLoading) && HandleAllocated()) OnTopLeftChanged(this);
}

void TMCustomGrid::Invalidate() {
  if (destroying_) return;
  if (update_count_ <= 0 && !IsAdjustedToHeader()) AdjustToHeader();
  if (HandleAllocated()) TCustomGrid::Invalidate();
}

bool TMCustomGrid::LastColumnWithoutLine(int col) const {
  TMCustomHeader* h = GetHeader();
  return h && h->LastSectionAdjust() && col == cols_ - 1;
}
