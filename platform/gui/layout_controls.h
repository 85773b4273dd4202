#pragma once
// Controls that lay out others: page controls with their tab sheets, the
// status bar, the scroll box and the splitter. All paint themselves.
#include <memory>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/std_controls.h"

class TPageControl;

class TTabSheet : public TCustomControl {
  QX_PERSISTENT(TTabSheet, TCustomControl)
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return page_control_; }
  // Puts the sheet on a page control (its parent) as its last page.
  void SetPageControl(TPageControl* pc);
  int PageIndex() const;
  void SetPageIndex(int v);
  bool TabVisible() const { return tab_visible_; }
  void SetTabVisible(bool v);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v) { image_index_ = v; }
  // A highlighted tab is drawn in the highlight colours.
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool v);
  // Index among the visible tabs (-1 when its tab is hidden).
  int TabIndex() const;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  friend class TPageControl;
  TPageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
  int image_index_ = -1;
  bool highlighted_ = false;
};

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };

using TTabChangingEvent = TClosure<TObject*, bool&>;

class TPageControl : public TCustomControl {
  QX_PERSISTENT(TPageControl, TCustomControl)
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return active_; }
  // Shows the page (no OnChanging / OnChange: those come from the user).
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
  void SetActivePageIndex(int v);
  // The next (or previous) page with a visible tab, as Ctrl+Tab selects it;
  // asks OnChanging and fires OnChange.
  void SelectNextPage(bool go_forward, bool check_tab_visible = true);
  // Changes the page as a click on its tab does (OnChanging may refuse).
  bool ChangeActivePage(TTabSheet* page);
  int TabHeight() const { return tab_height_; }
  void SetTabHeight(int v);
  // Tabs along the top (the default) or down the left edge, where their
  // captions read upwards. Bottom and right are drawn as top and left.
  TTabPosition TabPosition() const { return tab_position_; }
  void SetTabPosition(TTabPosition v);
  // Tabs that do not fit in one row wrap into further rows.
  bool MultiLine() const { return multi_line_; }
  void SetMultiLine(bool v);
  // Rows of tabs as laid out now (1 without MultiLine).
  int RowCount();
  // The tab under a client point (index among visible tabs), -1 when none.
  int IndexOfTabAt(int x, int y);
  // A visible tab's rectangle (index among visible tabs).
  TRect TabRect(int index);
  // The area the pages fill.
  TRect DisplayRect();
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& rect) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  virtual bool CanChange();
  virtual void Change();

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* p);
  void RemovePage(TTabSheet* p);
  std::vector<TTabSheet*> VisibleTabs() const;
  int ActualTabHeight();
  bool Vertical() const { return tab_position_ == tpLeft || tab_position_ == tpRight; }
  // The tabs' rectangles, laid out in rows.
  std::vector<TRect> TabRects();
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
  int tab_height_ = 0;
  TTabPosition tab_position_ = tpTop;
  bool multi_line_ = false;
};

// ---------------------------------------------------------------------------
// Status bar

class TStatusBar;
enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusPanel {
 public:
  UnicodeString Text() const { return text_; }
  void SetText(const UnicodeString& s);
  void SetText(const AnsiString& s) { SetText(AnsiToWide(s)); }
  void SetText(const char* s) { SetText(AnsiString(s)); }
  int Width() const { return width_; }
  void SetWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel b);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle s);
  int Index() const { return index_; }

 private:
  friend class TStatusPanels;
  void Changed();
  TStatusBar* bar_ = nullptr;
  UnicodeString text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  TStatusPanelStyle style_ = psText;
  int index_ = 0;
};

class TStatusPanels {
 public:
  explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
  TStatusPanel* Add();
  int Count() const { return static_cast<int>(panels_.size()); }
  TStatusPanel* Items(int index) const { return panels_.at(static_cast<size_t>(index)).get(); }
  TStatusPanel* operator[](int index) const { return Items(index); }
  void Delete(int index);
  void Clear();

 private:
  TStatusBar* bar_;
  std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

using TDrawPanelEvent = TClosure<TStatusBar*, TStatusPanel*, TRect>;

class TStatusBar : public TCustomControl {
  QX_PERSISTENT(TStatusBar, TCustomControl)
 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  TStatusPanels* Panels() const { return panels_.get(); }
  bool SimplePanel() const { return simple_panel_; }
  void SetSimplePanel(bool v);
  UnicodeString SimpleText() const { return simple_text_; }
  void SetSimpleText(const UnicodeString& s);
  void SetSimpleText(const AnsiString& s) { SetSimpleText(AnsiToWide(s)); }
  void SetSimpleText(const char* s) { SetSimpleText(AnsiString(s)); }
  bool SizeGrip() const { return size_grip_; }
  void SetSizeGrip(bool v);
  // A panel's rectangle in client coordinates.
  TRect PanelRect(int index);
  TDrawPanelEvent OnDrawPanel;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  virtual void DrawPanel(TStatusPanel* panel, const TRect& rect);

 private:
  std::unique_ptr<TStatusPanels> panels_;
  bool simple_panel_ = false;
  UnicodeString simple_text_;
  bool size_grip_ = true;
};

// ---------------------------------------------------------------------------
// Scroll box

class TScrollingWinControl;

class TControlScrollBar {
 public:
  TControlScrollBar(TScrollingWinControl* owner, int bar) : owner_(owner), bar_(bar) {}
  int Position() const { return position_; }
  void SetPosition(int v);
  // The scrolled extent (0: computed from the children with AutoScroll).
  int Range() const { return range_; }
  void SetRange(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = std::max(1, v); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Tracking() const { return tracking_; }
  void SetTracking(bool v) { tracking_ = v; }
  // Shown now (the range exceeds the client size).
  bool IsScrollBarVisible() const { return shown_; }

 private:
  friend class TScrollingWinControl;
  TScrollingWinControl* owner_;
  int bar_;
  int position_ = 0;
  int range_ = 0;
  int calc_range_ = 0;
  int increment_ = 8;
  bool visible_ = true;
  bool tracking_ = false;
  bool shown_ = false;
};

class TScrollingWinControl : public TWinControl {
  QX_PERSISTENT(TScrollingWinControl, TWinControl)
 public:
  explicit TScrollingWinControl(TComponent* owner);
  ~TScrollingWinControl() override;
  TControlScrollBar* HorzScrollBar() const { return horz_.get(); }
  TControlScrollBar* VertScrollBar() const { return vert_.get(); }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool v);
  // Scrolls so that the control (a child at any depth) is in view.
  void ScrollInView(TControl* control);
  // Recomputes the ranges and shows or hides the bars.
  void UpdateScrollBars();
  void Dispatch(TMessage& m) override;

 protected:
  friend class TControlScrollBar;
  void ScrollTo(int bar, int pos);
  void BoundsChanged(bool moved, bool resized) override;
  void WidgetCreated() override;

 private:
  void CalcAutoRange();
  void ScrollMessage(int bar, TMessage& m);
  std::unique_ptr<TControlScrollBar> horz_;
  std::unique_ptr<TControlScrollBar> vert_;
  bool auto_scroll_ = true;
  bool updating_ = false;
};

class TScrollBox : public TScrollingWinControl {
  QX_PERSISTENT(TScrollBox, TScrollingWinControl)
 public:
  explicit TScrollBox(TComponent* owner);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle s);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  TBorderStyle border_style_ = bsSingle;
};

// ---------------------------------------------------------------------------
// Splitter

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
using TCanResizeEvent = TClosure<TObject*, int&, bool&>;

// Drags the edge of the control aligned next to it (the one before it in
// the direction of its own alignment).
class TSplitter : public TGraphicControl {
  QX_PERSISTENT(TSplitter, TGraphicControl)
 public:
  explicit TSplitter(TComponent* owner);
  int MinSize() const { return min_size_; }
  void SetMinSize(int v) { min_size_ = std::max(1, v); }
  TResizeStyle ResizeStyle() const { return resize_style_; }
  void SetResizeStyle(TResizeStyle s) { resize_style_ = s; }
  // The control the splitter resizes (null when none is beside it).
  TControl* FindControl();
  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& m) override;

 private:
  void UpdateSize(int delta);
  int min_size_ = 30;
  TResizeStyle resize_style_ = rsPattern;
  TControl* control_ = nullptr;
  bool dragging_ = false;
  TPoint down_;  // screen point of the press
  int start_size_ = 0;
};
