// Page controls, status bars, scroll boxes and splitters.
#include "platform/gui/layout_controls.h"

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_private.h"

using namespace qx::gui;

namespace {

// Implements containers and bars that arrange or frame other controls: tabbed pages, a status bar,
// a scrolling area and a splitter. A page control's pages_ and each sheet's page_control_ must
// agree, so InsertPage and RemovePage change both. Tab positions are not stored; TabRects works
// them out for painting, hit testing and the page area alike. A scrolling area keeps a position
// for each bar and moves its children by the difference, so their coordinates are already
// scrolled. The splitter resizes its neighbour during the drag.
TSize Extent(TCanvas* c, const UnicodeString& s) {
  TRect r(0, 0, 0, 0);
  // An empty text is measured as a blank so that the height is still that of a line.
  UnicodeString t = s.empty() ? UnicodeString(u" ") : s;
  DrawTextW(c, t.c_str(), static_cast<int>(t.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return {r.Width(), r.Height()};
}

// Leaves the pen in the given colour, so later drawing has to set its own.
void Line(TCanvas* c, TColor color, int x1, int y1, int x2, int y2) {
  c->Pen()->SetColor(color);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

}  // namespace

// ---------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csClickEvents, csSetCaption, csDoubleClicks, csParentBackground});
  // A sheet stays hidden until SetActivePage shows it.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  Destroying();
  // Leaves the page list while the sheet is still a whole TTabSheet; otherwise pages_ would keep a
  // dangling pointer. If the page control was destroyed first, it has already cleared
  // page_control_.
  if (page_control_) page_control_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == page_control_ && Parent() == pc) return;
  SetParent(pc);
  // Setting the parent may already have registered the sheet through CM_CONTROLLISTCHANGE; then
  // page_control_ equals pc and this step is skipped.
  if (pc && page_control_ != pc) pc->InsertPage(this);
}

// Counts pages with hidden tabs too, unlike TabIndex, which counts only the visible ones. Both
// give -1 for a sheet without a page control.
int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  auto& v = page_control_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TTabSheet::SetPageIndex(int v) {
  if (!page_control_) return;
  auto& pages = page_control_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  if (it == pages.end()) return;
  pages.erase(it);
  // The limit is taken after the erase, so it is the end of the shortened list. Moving A in A, B,
  // C to 9 leaves two pages, clamps to 2 and gives B, C, A. The active page is held by pointer and
  // stays active.
  v = std::clamp(v, 0, static_cast<int>(pages.size()));
  pages.insert(pages.begin() + v, this);
  page_control_->Invalidate();
}

void TTabSheet::SetTabVisible(bool v) {
  if (v == tab_visible_) return;
  tab_visible_ = v;
  if (page_control_) {
    // tab_visible_ is already false here, so the search passes over this sheet. If no other tab is
    // visible, or OnChanging refuses, the sheet stays active without a tab.
    if (!v && page_control_->active_ == this) page_control_->SelectNextPage(true, true);
    page_control_->Invalidate();
  }
}

void TTabSheet::SetHighlighted(bool v) {
  if (v == highlighted_) return;
  highlighted_ = v;
  if (page_control_) page_control_->Invalidate();
}

int TTabSheet::TabIndex() const {
  if (!page_control_ || !tab_visible_) return -1;
  auto tabs = page_control_->VisibleTabs();
  auto it = std::find(tabs.begin(), tabs.end(), this);
  return it == tabs.end() ? -1 : static_cast<int>(it - tabs.begin());
}

void TTabSheet::Dispatch(TMessage& m) {
  // The caption is drawn by the page control, and its length shifts the tabs after it, so the page
  // control is repainted rather than the sheet.
  if (m.Msg == CM_TEXTCHANGED) {
    if (page_control_) page_control_->Invalidate();
    return;
  }
  TCustomControl::Dispatch(m);
}

void TTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

// ---------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetColor(clBtnFace);
  SetParentColor(false);
}

TPageControl::~TPageControl() {
  Destroying();
  // Sheets destroyed after this point must not call RemovePage on a page control that is partly
  // gone.
  for (TTabSheet* p : pages_) p->page_control_ = nullptr;
  pages_.clear();
  active_ = nullptr;
}

std::vector<TTabSheet*> TPageControl::VisibleTabs() const {
  std::vector<TTabSheet*> v;
  for (TTabSheet* p : pages_)
    if (p->tab_visible_) v.push_back(p);
  return v;
}

// May be reached twice for one sheet, from SetPageControl and from CM_CONTROLLISTCHANGE; the
// second call finds it in the list and does nothing.
void TPageControl::InsertPage(TTabSheet* p) {
  if (std::find(pages_.begin(), pages_.end(), p) != pages_.end()) return;
  pages_.push_back(p);
  // Has to precede SetActivePage, which turns away sheets that belong elsewhere.
  p->page_control_ = this;
  if (!active_ && p->tab_visible_) {
    SetActivePage(p);
  } else {
    p->SetVisible(false);
  }
  // Another tab can start a new row, which makes the page area smaller.
  Realign();
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* p) {
  auto it = std::find(pages_.begin(), pages_.end(), p);
  if (it == pages_.end()) return;
  int index = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  p->page_control_ = nullptr;
  if (active_ == p) {
    // Cleared before the next page is chosen, so SetActivePage does not hide the departing sheet
    // or raise its OnHide.
    active_ = nullptr;
    if (!ComponentState().Contains(csDestroying)) {
      TTabSheet* next = nullptr;
      // After the erase, index points at the page that followed, so the search goes right first
      // and then left. With B removed from A, B, C, index 1 is now C; if the tab of C is hidden, A
      // is taken. With no visible tab left, no page is active.
      for (int i = index; i < PageCount() && !next; ++i)
        if (pages_[static_cast<size_t>(i)]->tab_visible_) next = pages_[static_cast<size_t>(i)];
      for (int i = index - 1; i >= 0 && !next; --i)
        if (pages_[static_cast<size_t>(i)]->tab_visible_) next = pages_[static_cast<size_t>(i)];
      SetActivePage(next);
    }
  }
  Invalidate();
}

// Switches without asking OnChanging or raising OnChange; ChangeActivePage adds those. Null is
// allowed and leaves no page showing.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->page_control_ != this) return;
  if (page == active_) return;
  TTabSheet* old = active_;
  active_ = page;
  if (page) {
    // The new page gets its size before it is shown, and is in front before the old one is hidden,
    // so at no moment are both out of sight.
    TRect d = DisplayRect();
    page->SetBounds(d.Left, d.Top, d.Width(), d.Height());
    page->SetVisible(true);
    page->BringToFront();
  }
  if (old) {
    // The focus on the page being hidden goes to the page control.
    if (TWinControl* f = FindControl(GetFocus()); f && old->ContainsControl(f) && CanFocus()) SetFocus();
    old->SetVisible(false);
    if (old->OnHide) old->OnHide(old);
  }
  if (page && page->OnShow) page->OnShow(page);
  Invalidate();
}

// An index out of range selects no page; it is not clamped to the nearest one.
void TPageControl::SetActivePageIndex(int v) {
  SetActivePage(v >= 0 && v < PageCount() ? pages_[static_cast<size_t>(v)] : nullptr);
}

bool TPageControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

// The path for switches made by the user: ask, switch, then report. Choosing the page that is
// already active succeeds without events; false means that OnChanging refused.
bool TPageControl::ChangeActivePage(TTabSheet* page) {
  if (page == active_) return true;
  if (!CanChange()) return false;
  SetActivePage(page);
  Change();
  return true;
}

void TPageControl::SelectNextPage(bool go_forward, bool check_tab_visible) {
  int n = PageCount();
  if (n == 0) return;
  // Without an active page the start lies one step before the wanted end: forwards n - 1, so the
  // first step reaches 0, and backwards 0, so it reaches n - 1.
  int start = active_ ? active_->PageIndex() : (go_forward ? n - 1 : 0);
  int i = start;
  for (int step = 0; step < n; ++step) {
    // Adding n keeps the remainder from going negative at the first page. The walk takes at most n
    // steps and ends back at the start, so it stops even if no tab qualifies.
    i = go_forward ? (i + 1) % n : (i - 1 + n) % n;
    TTabSheet* p = pages_[static_cast<size_t>(i)];
    if (!check_tab_visible || p->tab_visible_) {
      if (p != active_) ChangeActivePage(p);
      return;
    }
  }
}

void TPageControl::SetTabHeight(int v) {
  tab_height_ = std::max(0, v);
  Realign();
  Invalidate();
}

int TPageControl::ActualTabHeight() {
  if (tab_height_ > 0) return tab_height_;
  // A height of 0 means automatic. The sample has a tall letter and one that reaches below the
  // line; a text height of 15 gives tabs 21 high.
  return Extent(MeasureCanvas(Font()), u"Wg").cy + 6;
}

void TPageControl::SetTabPosition(TTabPosition v) {
  if (v == tab_position_) return;
  tab_position_ = v;
  Realign();
  Invalidate();
}

void TPageControl::SetMultiLine(bool v) {
  if (v == multi_line_) return;
  multi_line_ = v;
  Realign();
  Invalidate();
}

// Entry i belongs to entry i of VisibleTabs, not of pages_. Paint and MouseDown depend on this
// pairing.
std::vector<TRect> TPageControl::TabRects() {
  auto tabs = VisibleTabs();
  std::vector<TRect> rects;
  if (tabs.empty()) return rects;
  TCanvas* c = MeasureCanvas(Font());
  const int th = ActualTabHeight();
  TRect cr = ClientRect();
  // Two pixels stay free at each end, which is also why along starts at 2.
  const int room = (Vertical() ? cr.Height() : cr.Width()) - 4;
  // Along the edge first: each tab's start and end, and its row.
  std::vector<int> from(tabs.size()), to(tabs.size()), row(tabs.size());
  int along = 2, rows = 1, active_row = 0;
  for (size_t i = 0; i < tabs.size(); ++i) {
    // The ampersand of an accelerator takes no room in the drawn caption, so it is left out before
    // measuring.
    const int len = Extent(c, StripAccel(tabs[i]->Caption())).cx + 12;
    // The test along > 2 keeps at least one tab in each row, even one wider than the room. With a
    // room of 200 and three tabs of 90, they start at 2, at 92 and, since 182 + 90 is too much, at
    // 2 in a second row.
    if (multi_line_ && along > 2 && along + len > room) {
      along = 2;
      ++rows;
    }
    from[i] = along;
    to[i] = along + len;
    row[i] = rows - 1;
    if (tabs[i] == active_) active_row = rows - 1;
    along += len;
  }
  // The row of the active tab lies next to the pages; the others keep
  // their order around it, as the system's tab control turns them.
  for (size_t i = 0; i < tabs.size(); ++i) {
    // The active row always lands in band rows - 1, the one beside the pages. With three rows and
    // row 0 active, rows 0, 1 and 2 go to bands 2, 0 and 1.
    const int band = (row[i] - active_row + rows - 1 + rows) % rows;
    const int a = 2 + band * th, b = a + th;
    rects.push_back(Vertical() ? TRect(a, from[i], b, to[i]) : TRect(from[i], a, to[i], b));
  }
  return rects;
}

int TPageControl::RowCount() {
  int rows = 1;
  // At least 1, as it is a divisor below. With tabs 21 high, a top of 2 means one row and a top of
  // 23 means two.
  const int th = std::max(1, ActualTabHeight());
  for (const TRect& r : TabRects()) rows = std::max(rows, ((Vertical() ? r.Left : r.Top) - 2) / th + 1);
  return rows;
}

TRect TPageControl::TabRect(int index) {
  auto rects = TabRects();
  if (index < 0 || index >= static_cast<int>(rects.size())) return TRect();
  return rects[static_cast<size_t>(index)];
}

int TPageControl::IndexOfTabAt(int x, int y) {
  auto rects = TabRects();
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].Contains({x, y})) return static_cast<int>(i);
  return -1;
}

// The area inside the page frame, past all tab rows. A client area of 289 by 193 with one row of
// 21 gives 4, 27, 285, 189. The max calls keep the rectangle from turning inside out when the
// control is smaller than its tabs.
TRect TPageControl::DisplayRect() {
  TRect r = ClientRect();
  int band = ActualTabHeight() * RowCount();
  if (Vertical()) return TRect(band + 6, 4, std::max(band + 6, r.Right - 4), std::max(4, r.Bottom - 4));
  return TRect(4, band + 6, std::max(4, r.Right - 4), std::max(band + 6, r.Bottom - 4));
}

// The incoming rectangle is replaced, not narrowed.
void TPageControl::AdjustClientRect(TRect& rect) { rect = DisplayRect(); }

void TPageControl::AlignControls(TControl* control, TRect& rect) {
  TRect d = DisplayRect();
  // Hidden sheets are sized as well, so they follow a resize before they are next shown.
  for (TTabSheet* p : pages_) p->SetBounds(d.Left, d.Top, d.Width(), d.Height());
  TCustomControl::AlignControls(control, rect);
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  int i = IndexOfTabAt(x, y);
  if (i < 0) return;
  // The hit index counts visible tabs, so it must be looked up in VisibleTabs; in pages_ it would
  // be off after a hidden tab.
  TTabSheet* p = VisibleTabs()[static_cast<size_t>(i)];
  if (p != active_) ChangeActivePage(p);
  // The focus is taken even when the tab was already active or the change was refused.
  if (CanFocus() && !Focused()) SetFocus();
}

void TPageControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_CONTROLLISTCHANGE: {
      auto* c = reinterpret_cast<TControl*>(m.WParam);
      // A nonzero LParam means the child was added, zero that it was removed; other kinds of
      // children are ignored. A sheet whose own destructor has finished no longer casts to
      // TTabSheet, but it has left the list there.
      if (auto* sheet = dynamic_cast<TTabSheet*>(c)) {
        if (m.LParam) InsertPage(sheet);
        else RemovePage(sheet);
      }
      return;
    }
    case CM_DIALOGKEY:
      // A negative key state means the key is down. The focus must be on the tabs or inside the
      // active page, so Ctrl+Tab elsewhere on the form leaves this control alone.
      if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && active_ &&
          (Focused() || active_->ContainsControl(FindControl(GetFocus())))) {
        SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
        m.Result = 1;
        return;
      }
      break;
    case CM_DIALOGCHAR: {
      auto tabs = VisibleTabs();
      // The first tab with the letter wins, and the key counts as used even if OnChanging refuses
      // the switch.
      for (TTabSheet* p : tabs)
        if (IsAccel(m.WParam, p->Caption()) && CanFocus()) {
          ChangeActivePage(p);
          m.Result = 1;
          return;
        }
      break;
    }
    case WM_GETDLGCODE:
      // Without this answer, dialog handling would use the arrow keys to move between controls.
      m.Result = DLGC_WANTARROWS;
      return;
    case WM_KEYDOWN: {
      // The arrows along the tabs: left and right, or up and down for
      // tabs down the side.
      const WPARAM back = Vertical() ? VK_UP : VK_LEFT, next = Vertical() ? VK_DOWN : VK_RIGHT;
      if (m.WParam == back || m.WParam == next) {
        // The base class runs first so that a key handler can swallow the key by setting it to
        // zero, which is why WParam is read again afterwards.
        TCustomControl::Dispatch(m);
        if (m.WParam) SelectNextPage(m.WParam == next);
        return;
      }
      break;
    }
    case WM_SETFOCUS: case WM_KILLFOCUS: case CM_FONTCHANGED:
      // Gaining or losing the focus changes the focus rectangle on the active tab, and a new font
      // changes the size of the tabs.
      TCustomControl::Dispatch(m);
      Invalidate();
      return;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

void TPageControl::Paint() {
  TCanvas* c = Canvas();
  TRect cr = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(cr);
  const int band = ActualTabHeight() * RowCount();
  const bool vertical = Vertical();
  // The frame starts at band + 2, exactly where the last row of tabs ends.
  TRect body = vertical ? TRect(band + 2, 0, cr.Right, cr.Bottom) : TRect(0, band + 2, cr.Right, cr.Bottom);
  DrawEdge(c, &body, EDGE_RAISED, BF_RECT);
  c->Font()->Assign(*Font());
  // Captions of tabs down the left edge read upwards.
  HFONT turned = nullptr;
  if (vertical) {
    LOGFONTW lf;
    GetFontRecord(Font()->Handle(), &lf);
    // Angles are in tenths of a degree, so 900 is a quarter turn. The font made from this record
    // belongs to Paint, which deletes it at the end.
    lf.lfEscapement = lf.lfOrientation = 900;
    turned = CreateFontIndirectW(&lf);
  }
  SelectObject(c, vertical ? turned : Font()->Handle());
  SetBkMode(c, TRANSPARENT);
  auto tabs = VisibleTabs();
  auto rects = TabRects();
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    TTabSheet* p = tabs[static_cast<size_t>(i)];
    TRect r = rects[static_cast<size_t>(i)];
    bool active = p == active_;
    // The active tab grows by 2 on three sides and by 3 towards the pages, where it covers the
    // frame's edge and so joins its page.
    if (active) r = vertical ? TRect(r.Left - 2, r.Top - 2, r.Right + 3, r.Bottom + 2)
                             : TRect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 3);
    c->Brush()->SetColor(p->Highlighted() ? clWindow : Color());
    c->FillRect(TRect(r.Left, r.Top, r.Right, r.Bottom));
    if (vertical) {
      // Light lines run along the top and left, dark ones along the bottom; the side facing the
      // pages stays open.
      Line(c, clBtnHighlight, r.Right - 1, r.Top, r.Left + 2, r.Top);
      Line(c, clBtnHighlight, r.Left + 2, r.Top, r.Left, r.Top + 2);
      Line(c, clBtnHighlight, r.Left, r.Top + 2, r.Left, r.Bottom - 2);
      Line(c, cl3DDkShadow, r.Left + 1, r.Bottom - 2, r.Left + 2, r.Bottom - 1);
      Line(c, cl3DDkShadow, r.Left + 2, r.Bottom - 1, r.Right, r.Bottom - 1);
      Line(c, clBtnShadow, r.Left + 2, r.Bottom - 2, r.Right, r.Bottom - 2);
    } else {
      Line(c, clBtnHighlight, r.Left, r.Bottom - 1, r.Left, r.Top + 2);
      Line(c, clBtnHighlight, r.Left, r.Top + 2, r.Left + 2, r.Top);
      Line(c, clBtnHighlight, r.Left + 2, r.Top, r.Right - 2, r.Top);
      Line(c, cl3DDkShadow, r.Right - 2, r.Top + 1, r.Right - 1, r.Top + 2);
      Line(c, cl3DDkShadow, r.Right - 1, r.Top + 2, r.Right - 1, r.Bottom);
      Line(c, clBtnShadow, r.Right - 2, r.Top + 2, r.Right - 2, r.Bottom);
    }
    UnicodeString text = p->Caption();
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(p->Enabled() && Enabled() ? Font()->Color() : clGrayText)));
    TRect t = r;
    if (vertical) {
      // The sizes swap roles for turned text: its height is centred across the tab's width, and
      // its length along the tab's height. TextOutW knows no accelerator prefix, so the ampersand
      // is stripped first.
      const TSize size = Extent(c, StripAccel(text));
      // Turned a quarter to the left, the text runs up from its reference
      // point and its cell lies to the right of it.
      const UnicodeString shown = StripAccel(text);
      ::TextOutW(c, r.Left + (r.Width() - size.cy) / 2 + (active ? 0 : 1), r.Bottom - (r.Height() - size.cx) / 2,
                 shown.c_str(), static_cast<int>(shown.size()));
    } else {
      // Captions of inactive tabs sit one pixel lower, which makes the active one look raised.
      if (!active) OffsetRect(&t, 0, 1);
      DrawTextW(c, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    if (active && Focused()) {
      TRect f = t;
      InflateRect(&f, -3, -3);
      DrawFocusRect(c, &f);
    }
  }
  if (turned) {
    // A font must be selected out of the device context before it is deleted.
    SelectObject(c, Font()->Handle());
    DeleteObject(turned);
  }
}

// ---------------------------------------------------------------------------
// Status bar

void TStatusPanel::Changed() {
  if (bar_) bar_->Invalidate();
}
void TStatusPanel::SetText(const UnicodeString& s) {
  // Setting the same text again costs no repaint.
  if (s == text_) return;
  text_ = s;
  Changed();
}
void TStatusPanel::SetWidth(int w) {
  width_ = std::max(0, w);
  Changed();
}
void TStatusPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Changed();
}
void TStatusPanel::SetBevel(TStatusPanelBevel b) {
  bevel_ = b;
  Changed();
}
void TStatusPanel::SetStyle(TStatusPanelStyle s) {
  style_ = s;
  Changed();
}

// The list owns the panel; the returned pointer is good until Delete or Clear removes it.
TStatusPanel* TStatusPanels::Add() {
  auto p = std::make_unique<TStatusPanel>();
  p->bar_ = bar_;
  // Taken before the push, so the first panel gets 0.
  p->index_ = Count();
  panels_.push_back(std::move(p));
  bar_->Invalidate();
  return panels_.back().get();
}

void TStatusPanels::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  panels_.erase(panels_.begin() + index);
  // The panels after the gap move down by one, and their stored indexes have to follow. An index
  // out of range was ignored above.
  for (int i = 0; i < Count(); ++i) panels_[static_cast<size_t>(i)]->index_ = i;
  bar_->Invalidate();
}

void TStatusPanels::Clear() {
  panels_.clear();
  bar_->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner), panels_(std::make_unique<TStatusPanels>(this)) {
  SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(0, 0, 200, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool v) {
  simple_panel_ = v;
  Invalidate();
}
void TStatusBar::SetSimpleText(const UnicodeString& s) {
  simple_text_ = s;
  Invalidate();
}
void TStatusBar::SetSizeGrip(bool v) {
  size_grip_ = v;
  Invalidate();
}

TRect TStatusBar::PanelRect(int index) {
  TRect cr = ClientRect();
  if (index < 0 || index >= panels_->Count()) return TRect();
  int x = 0;
  // Each panel is followed by a gap of 2.
  for (int i = 0; i < index; ++i) x += panels_->Items(i)->Width() + 2;
  // The last panel ignores its own width and runs to the edge, less 16 for the size grip. With
  // widths 50 and 80 in a bar 200 wide with a grip, the panels span 0 to 50 and 52 to 184.
  int right = index == panels_->Count() - 1 ? cr.Right - (size_grip_ ? 16 : 0)
                                            : x + panels_->Items(index)->Width();
  return TRect(x, 2, std::max(x, right), cr.Bottom);
}

void TStatusBar::DrawPanel(TStatusPanel* panel, const TRect& rect) {
  if (OnDrawPanel) OnDrawPanel(this, panel, rect);
}

void TStatusBar::Dispatch(TMessage& m) {
  if (m.Msg == CM_FONTCHANGED || m.Msg == CM_TEXTCHANGED) {
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(m);
}

void TStatusBar::Paint() {
  TCanvas* c = Canvas();
  TRect cr = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(cr);
  c->Font()->Assign(*Font());
  // The rectangle comes by value, so shrinking it leaves the caller's copy alone. DT_NOPREFIX
  // shows an ampersand as it is.
  auto text_in = [&](const UnicodeString& s, TRect r, TAlignment a) {
    InflateRect(&r, -2, -1);
    SelectObject(c, Font()->Handle());
    SetBkMode(c, TRANSPARENT);
    SetTextColor(c, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
             (a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT);
    DrawTextW(c, s.c_str(), static_cast<int>(s.size()), &r, f);
  };
  if (simple_panel_ || panels_->Count() == 0) {
    TRect r(0, 2, cr.Right - (size_grip_ ? 16 : 0), cr.Bottom);
    // Reached with no panels and simple mode off: an empty text goes into an empty rectangle, so
    // only the background shows.
    if (!simple_panel_) r = TRect();
    text_in(simple_panel_ ? simple_text_ : UnicodeString(), r, taLeftJustify);
  } else {
    for (int i = 0; i < panels_->Count(); ++i) {
      TStatusPanel* p = panels_->Items(i);
      TRect r = PanelRect(i);
      if (p->Bevel() != pbNone) {
        TRect e = r;
        DrawEdge(c, &e, p->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      }
      if (p->Style() == psOwnerDraw) {
        TRect in = r;
        InflateRect(&in, -1, -1);
        // An owner-drawn panel gets its bevel here but its content only from OnDrawPanel; without
        // a handler it stays blank.
        DrawPanel(p, in);
      } else {
        text_in(p->Text(), r, p->Alignment());
      }
    }
  }
  if (size_grip_) {
    // Three diagonal ridges in the corner.
    for (int k = 0; k < 3; ++k) {
      // The offsets are 4, 8 and 12; each ridge is one light line with two dark ones beside it.
      int o = 4 + k * 4;
      Line(c, clBtnHighlight, cr.Right - o - 1, cr.Bottom - 1, cr.Right - 1, cr.Bottom - o - 1);
      Line(c, clBtnShadow, cr.Right - o, cr.Bottom - 1, cr.Right - 1, cr.Bottom - o);
      Line(c, clBtnShadow, cr.Right - o + 1, cr.Bottom - 1, cr.Right - 1, cr.Bottom - o + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Scroll box

void TControlScrollBar::SetPosition(int v) { owner_->ScrollTo(bar_, v); }

// A range above 0 overrides the one worked out from the children; 0 goes back to that one when
// AutoScroll is on.
void TControlScrollBar::SetRange(int v) {
  range_ = std::max(0, v);
  owner_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool v) {
  visible_ = v;
  owner_->UpdateScrollBars();
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(std::make_unique<TControlScrollBar>(this, SB_HORZ)),
      vert_(std::make_unique<TControlScrollBar>(this, SB_VERT)) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool v) {
  auto_scroll_ = v;
  UpdateScrollBars();
}

void TScrollingWinControl::CalcAutoRange() {
  int w = 0, h = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    // Children have already been moved by the scroll position, so it is added back. A child at
    // Left 50 with width 100 and position 30 reaches to 180, wherever the view is scrolled.
    w = std::max(w, c->Left() + c->Width() + horz_->position_);
    h = std::max(h, c->Top() + c->Height() + vert_->position_);
  }
  horz_->calc_range_ = w;
  vert_->calc_range_ = h;
}

void TScrollingWinControl::UpdateScrollBars() {
  // Showing a bar changes the client size and can lead back here, so updating_ stops a nested run.
  // Without a window there is nothing to set up; WidgetCreated calls again once it exists.
  if (updating_ || !HandleAllocated() || ComponentState().Contains(csDestroying)) return;
  updating_ = true;
  CalcAutoRange();
  auto range = [this](TControlScrollBar* b) { return b->range_ > 0 ? b->range_ : (auto_scroll_ ? b->calc_range_ : 0); };
  // The client size without any bar, then the bars each other make needed.
  TRect in = NonClientInsets();
  int full_w = Width() - in.Left - in.Right + (horz_->shown_ ? 0 : 0);
  int full_h = Height() - in.Top - in.Bottom;
  // The insets count the bars now showing, so their thickness is put back to get the room without
  // bars.
  if (vert_->shown_) full_w += GetSystemMetrics(SM_CXVSCROLL);
  if (horz_->shown_) full_h += GetSystemMetrics(SM_CYHSCROLL);
  bool show_v = vert_->visible_ && range(vert_.get()) > full_h;
  bool show_h = horz_->visible_ && range(horz_.get()) > full_w - (show_v ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  // A horizontal bar takes height and may make the vertical one necessary. With bars of 17, a view
  // of 100 by 100 and content of 110 by 90, the width calls for the first bar, and 90 no longer
  // fits into 83. No third round is needed, as both bars then show.
  if (!show_v && show_h) show_v = vert_->visible_ && range(vert_.get()) > full_h - GetSystemMetrics(SM_CYHSCROLL);
  HWND h = Handle();
  if (show_v != vert_->shown_) {
    vert_->shown_ = show_v;
    ShowScrollBar(h, SB_VERT, show_v);
  }
  if (show_h != horz_->shown_) {
    horz_->shown_ = show_h;
    ShowScrollBar(h, SB_HORZ, show_h);
  }
  // Read only now, because the bars shown or hidden above have changed the client area.
  TRect cr = ClientRect();
  for (TControlScrollBar* b : {horz_.get(), vert_.get()}) {
    int page = b->bar_ == SB_HORZ ? cr.Width() : cr.Height();
    int r = range(b);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    // The maximum is inclusive: a range of 300 runs from 0 to 299, and with a page of 200 the
    // thumb stops at 100.
    si.nMax = std::max(0, r - 1);
    si.nPage = static_cast<UINT>(std::max(0, page));
    si.nPos = b->position_;
    SetScrollInfo(h, b->bar_, &si, TRUE);
  }
  updating_ = false;
  // A shorter range pulls the position back.
  for (TControlScrollBar* b : {horz_.get(), vert_.get()}) {
    // With a range of 300 and a page grown to 200, a position of 150 drops to 100. A hidden bar
    // forces 0, since the user could not scroll back with it.
    int page = b->bar_ == SB_HORZ ? cr.Width() : cr.Height();
    int maxpos = std::max(0, range(b) - page);
    if (!b->shown_) maxpos = 0;
    if (b->position_ > maxpos) ScrollTo(b->bar_, maxpos);
  }
}

// Bar messages, the wheel, ScrollInView and SetPosition all end here, so the limits are applied in
// one place and callers may pass any position.
void TScrollingWinControl::ScrollTo(int bar, int pos) {
  TControlScrollBar* b = bar == SB_HORZ ? horz_.get() : vert_.get();
  TRect cr = ClientRect();
  int page = bar == SB_HORZ ? cr.Width() : cr.Height();
  int r = b->range_ > 0 ? b->range_ : b->calc_range_;
  pos = std::clamp(pos, 0, std::max(0, r - page));
  if (pos == b->position_) return;
  // Old minus new: going from 30 to 50 gives -20, which moves the children 20 towards the start.
  int delta = b->position_ - pos;
  b->position_ = pos;
  if (bar == SB_HORZ) ScrollBy(delta, 0);
  else ScrollBy(0, delta);
  if (HandleAllocated()) SetScrollPos(Handle(), bar, pos, TRUE);
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  if (!control || !ContainsControl(control) || control == this) return;
  // The control may be nested several levels down, so its corner is converted to this control's
  // coordinates.
  TPoint tl = control->ClientToParent({0, 0}, this);
  TRect cr = ClientRect();
  int x = horz_->position_, y = vert_->position_;
  if (tl.x < 0) x += tl.x;
  else if (tl.x + control->Width() > cr.Right) x += std::min(tl.x, tl.x + control->Width() - cr.Right);
  // Above the view, the position goes back by the part cut off. Below it, the smaller of two
  // distances is used: in a view 100 high, a control at 80 with height 50 scrolls by 30; with
  // height 200 it scrolls by 80 rather than 180, so its top stays visible.
  if (tl.y < 0) y += tl.y;
  else if (tl.y + control->Height() > cr.Bottom) y += std::min(tl.y, tl.y + control->Height() - cr.Bottom);
  ScrollTo(SB_HORZ, x);
  ScrollTo(SB_VERT, y);
}

void TScrollingWinControl::ScrollMessage(int bar, TMessage& m) {
  TControlScrollBar* b = bar == SB_HORZ ? horz_.get() : vert_.get();
  TRect cr = ClientRect();
  int page = bar == SB_HORZ ? cr.Width() : cr.Height();
  int pos = b->position_;
  switch (static_cast<int>(LOWORD(m.WParam))) {
    case SB_LINEUP: pos -= b->increment_; break;
    case SB_LINEDOWN: pos += b->increment_; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    // Simply a large number, which ScrollTo brings down to the last position.
    case SB_BOTTOM: pos = 1 << 30; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: {
      // Without tracking, the content stays still during the drag and moves once, when the thumb
      // is let go.
      if (LOWORD(m.WParam) == SB_THUMBTRACK && !b->tracking_) return;
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      // The bar reports the full position, while the message carries only 16 bits of it and serves
      // as the fallback.
      if (GetScrollInfo(Handle(), bar, &si)) pos = si.nTrackPos;
      else pos = HIWORD(m.WParam);
      break;
    }
    default: return;
  }
  ScrollTo(bar, pos);
}

void TScrollingWinControl::BoundsChanged(bool moved, bool resized) {
  TWinControl::BoundsChanged(moved, resized);
  if (resized) UpdateScrollBars();
}

void TScrollingWinControl::WidgetCreated() {
  TWinControl::WidgetCreated();
  UpdateScrollBars();
}

void TScrollingWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_HSCROLL: case WM_VSCROLL:
      // A nonzero LParam names a scroll bar control among the children; that message is not about
      // this window's own bars.
      if (m.LParam == 0) {
        ScrollMessage(m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, m);
        m.Result = 0;
        return;
      }
      break;
    case WM_MOUSEWHEEL: {
      if (vert_->shown_) {
        int delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
        // Turning the wheel forward gives a positive delta and scrolls up. One notch of 120 moves
        // three increments, so 24 for an increment of 8. Multiplying before dividing keeps finer
        // steps: a delta of 40 still moves 8.
        ScrollTo(SB_VERT, vert_->position_ - delta * vert_->increment_ * 3 / WHEEL_DELTA);
        m.Result = 1;
        return;
      }
      break;
    }
    case CM_CONTROLLISTCHANGE:
      TWinControl::Dispatch(m);
      UpdateScrollBars();
      return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  SetParentColor(false);
}

void TScrollBox::SetBorderStyle(TBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  // CreateParams turns the border into a window style, so it takes effect only on a new window.
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

// ---------------------------------------------------------------------------
// Splitter

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  // With the mouse captured, moves keep arriving after the pointer has left the narrow strip.
  SetControlStyle(TControlStyle{csCaptureMouse});
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

// Finds the control being resized: visible, aligned to the same side and touching the splitter
// exactly. For an alLeft splitter at 100, a control at 0 with width 100 matches; a gap of one
// pixel gives null, and MouseDown then starts no drag.
TControl* TSplitter::FindControl() {
  TWinControl* p = Parent();
  if (!p) return nullptr;
  for (int i = 0; i < p->ControlCount(); ++i) {
    TControl* c = p->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    switch (Align()) {
      case alLeft: if (c->Left() + c->Width() == Left()) return c; break;
      case alRight: if (c->Left() == Left() + Width()) return c; break;
      case alTop: if (c->Top() + c->Height() == Top()) return c; break;
      case alBottom: if (c->Top() == Top() + Height()) return c; break;
      default: break;
    }
  }
  return nullptr;
}

void TSplitter::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}

void TSplitter::Dispatch(TMessage& m) {
  // Chosen on entry because Align may have changed since the constructor set the cursor for
  // alLeft.
  if (m.Msg == CM_MOUSEENTER) SetCursor(Align() == alTop || Align() == alBottom ? crVSplit : crHSplit);
  TGraphicControl::Dispatch(m);
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  dragging_ = true;
  // Screen coordinates are needed because the splitter itself moves as its neighbour is resized,
  // which would shift client coordinates during the drag.
  down_ = ClientToScreen({x, y});
  bool horizontal = Align() == alLeft || Align() == alRight;
  // Each move is reckoned from this size and not from the last one, so reductions to the limits do
  // not add up over the drag.
  start_size_ = horizontal ? control_->Width() : control_->Height();
}

void TSplitter::UpdateSize(int delta) {
  TWinControl* p = Parent();
  if (!p || !control_) return;
  bool horizontal = Align() == alLeft || Align() == alRight;
  // Room: the parent's client size minus what the other aligned controls take.
  int total = horizontal ? p->ClientWidth() : p->ClientHeight();
  int used = 0;
  for (int i = 0; i < p->ControlCount(); ++i) {
    TControl* c = p->Controls(i);
    if (c == control_ || !c->Visible()) continue;
    if (horizontal && (c->Align() == alLeft || c->Align() == alRight)) used += c->Width();
    if (!horizontal && (c->Align() == alTop || c->Align() == alBottom)) used += c->Height();
  }
  // The splitter's own thickness is part of used. With a client width of 400, a splitter of 3,
  // another side panel of 100 and a minimum of 30, the limit is 400 - 103 - 30 = 267. The outer
  // max keeps the upper bound from falling below the lower one, which clamp requires.
  int max_size = std::max(min_size_, total - used - min_size_);
  int size = std::clamp(start_size_ + delta, min_size_, max_size);
  bool accept = true;
  // The handler is asked after the limits are applied; a refusal leaves the last accepted size in
  // place.
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept) return;
  if (horizontal) control_->SetWidth(size);
  else control_->SetHeight(size);
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  TPoint cur = ClientToScreen({x, y});
  int delta = 0;
  switch (Align()) {
    case alLeft: delta = cur.x - down_.x; break;
    // For right and bottom alignment the sign turns round: dragging from 300 to 280 makes a
    // right-hand control 20 wider.
    case alRight: delta = down_.x - cur.x; break;
    case alTop: delta = cur.y - down_.y; break;
    case alBottom: delta = down_.y - cur.y; break;
    default: break;
  }
  UpdateSize(delta);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!dragging_ || button != mbLeft) return;
  dragging_ = false;
  // The pointer is kept only for the length of a drag; the next MouseDown looks for the neighbour
  // again. The size was already applied during the moves, so OnMoved only reports the end.
  control_ = nullptr;
  if (OnMoved) OnMoved(this);
}
