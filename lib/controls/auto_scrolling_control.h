#pragma once
// The base of the library's drawn controls whose content (the total area)
// is larger than their window: it shows flat scroll bars as needed, keeps
// the scroll positions, moves the window image when a position changes,
// scrolls in small animated steps and converts between content ("total")
// and client coordinates. A point of the total area minus the two scroll
// positions is the same point in client coordinates.
#include <cstdint>

#include "platform/gui/controls.h"
#include "platform/gui/flat_scroll_bars.h"
#include "platform/gui/range_controls.h"

class TMAutoScrollingControl;

using TMScrollPositionEvent = TClosure<TMAutoScrollingControl*, int, int>;

// The settings of one of the control's scroll bars.
class TMControlScrollBar : public TPersistent {
  QX_PERSISTENT(TMControlScrollBar, TPersistent)
 public:
  TMControlScrollBar(TMAutoScrollingControl* control, TScrollBarKind kind);
  static void Published(TPublisher<TMControlScrollBar>& p);
  // From another scroll bar: Visible, range, Position and the line step.
  void Assign(TPersistent* source) override;

  int Position() const { return position_; }
  void SetPosition(int value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Tracking() const { return tracking_; }
  void SetTracking(bool value) { tracking_ = value; }
  int Margin() const { return margin_; }
  void SetMargin(int value) { margin_ = static_cast<std::uint16_t>(value); }
  int ButtonSize() const { return button_size_; }
  void SetButtonSize(int value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool value);
  int Size() const { return size_; }
  void SetSize(int value);
  TScrollBarStyle Style() const { return style_; }
  void SetStyle(TScrollBarStyle value);
  int ThumbSize() const { return thumb_size_; }
  void SetThumbSize(int value);
  int LineDiv() const { return line_div_; }
  void SetLineDiv(int value);

  TScrollBarKind Kind() const { return kind_; }
  int Range() const { return range_; }
  int ScrollableRange() const { return scrollable_range_; }
  int LineStep() const { return line_step_; }
  int PageStep() const { return page_step_; }
  TMAutoScrollingControl* Control() const { return control_; }

  void CalcAutoRange();
  // The visible extent in this bar's direction: the client size corrected
  // for the other bar unless controlBar; assumeBar counts the other bar as
  // shown although it is not.
  int ControlSize(bool controlBar, bool assumeBar);
  bool NeedsScrollBarVisible();
  bool IsScrollBarVisible();
  // Pushes range, page, position and look to the window.
  void Update(bool controlBar, bool assumeBar);
  void ScrollMessage(TWMScroll& message);
  void WheelMessage(bool down);

 private:
  void ScrollSteps(int count, int step, int rest, bool up);
  void SetMetricValue(int& field, int value, int metric);

  TMAutoScrollingControl* control_;
  std::uint16_t line_step_ = 8;
  std::uint16_t page_step_ = 80;
  int position_ = 0;
  int range_ = 0;
  int scrollable_range_ = 0;
  TScrollBarKind kind_;
  std::uint16_t margin_ = 0;
  bool visible_ = true;
  bool tracking_ = false;
  int step_delay_ = 10;
  int button_size_ = 0;
  TColor color_ = clBtnHighlight;
  bool parent_color_ = true;
  int size_ = 0;
  TScrollBarStyle style_ = ssRegular;
  int thumb_size_ = 0;
  int line_div_ = 4;
  bool update_needed_ = true;
};

class TMAutoScrollingControl : public TCustomControl {
  QX_PERSISTENT(TMAutoScrollingControl, TCustomControl)
 public:
  explicit TMAutoScrollingControl(TComponent* owner);
  ~TMAutoScrollingControl() override;
  static void Published(TPublisher<TMAutoScrollingControl>& p);

  TMControlScrollBar* HorzScrollBar() const { return horz_; }
  void SetHorzScrollBar(TMControlScrollBar* value) { horz_->Assign(value); }
  TMControlScrollBar* VertScrollBar() const { return vert_; }
  void SetVertScrollBar(TMControlScrollBar* value) { vert_->Assign(value); }

  void UpdateScrollBars();
  virtual void CalcAutoRange();
  virtual void UpdatePosition();
  virtual void TrackPosition(TScrollBarKind kind, int position);
  virtual void AutoScrollInView(const TRect& rect);
  virtual void SetTotalWidth(int value);
  virtual void SetTotalHeight(int value);
  virtual int GetTotalWidth();
  virtual int GetTotalHeight();
  virtual bool CanScrollControlImage() { return true; }
  virtual bool ShouldEraseControlBackground() { return true; }
  // Scrolls so that the rectangle (content coordinates, widened by the
  // margins) is in view; true when a position moved.
  bool ScrollInView(const TRect& rect);

  void Invalidate() override;
  void InvalidateTotalRect(const TRect& rect);
  void InvalidateClientRect(const TRect& rect);
  void TotalPoint2ClientPoint(int& x, int& y) const;
  void ClientPoint2TotalPoint(int& x, int& y) const;
  void TotalRect2ClientRect(TRect& rect) const;
  static void MoveRectByDist(TRect& rect, int dx, int dy);
  bool IsRectOutOfClientArea(const TRect& rect);
  static bool IsRectNull(const TRect& rect) { return rect.Width() < 1 || rect.Height() < 1; }
  static void SetRectNull(TRect& rect) { rect = TRect(-1, -1, -1, -1); }
  bool CanWheelUpOrDown() const { return vert_->Visible() || horz_->Visible(); }

  TMScrollPositionEvent OnUpdatePosition;
  TMScrollPositionEvent OnTrackPosition;

  QX_BEGIN_MESSAGE_MAP
  QX_MESSAGE_HANDLER(WM_HSCROLL, TWMScroll, WMHScroll)
  QX_MESSAGE_HANDLER(WM_VSCROLL, TWMScroll, WMVScroll)
  QX_MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
  QX_END_MESSAGE_MAP(TCustomControl)

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

 private:
  friend class TMControlScrollBar;
  void WMHScroll(TWMScroll& message);
  void WMVScroll(TWMScroll& message);
  void WMSize(TWMSize& message);

  TMControlScrollBar* horz_;
  TMControlScrollBar* vert_;
  int total_width_ = 0;
  int total_height_ = 0;
  int range_suspension_ = 0;
  bool updating_ = false;
};
