#pragma once
// The icon toolbar: one row of self-drawn command buttons. Each button
// shows its icon's picture with the title under it, lights up under the
// mouse, looks pressed while held and runs the icon's OnClick when
// clicked. Buttons that do not fit are reached through two scroll arrows in
// a strip at the right edge (upper forward, lower back) that repeat while
// held. A host can learn of right clicks and of dragging a held button.
#include <cstdint>
#include <memory>

#include "lib/bars/tool_items.h"
#include "platform/gui/auto_size_control.h"
#include "platform/gui/controls.h"

enum TMToolBarDrawStyle : std::int32_t { mtbdsClassic = 0, mtbdsAero = 1 };

class TMToolBar;
using TMToolBarBtnClickEvent = TClosure<TMToolBar*, TMToolButton*>;
// The point is in screen coordinates.
using TMToolDragEvent = TClosure<TMToolBar*, TMToolButton*, int, int>;

class TMToolBar : public TAutoSizeControl {
  QX_PERSISTENT(TMToolBar, TAutoSizeControl)
 public:
  // Hot index values of the two scroll arrows and of nothing.
  static constexpr int kHotNone = -1;
  static constexpr int kHotForward = -2;
  static constexpr int kHotBack = -3;
  static constexpr int kScrollStep = 15;
  static constexpr std::uintptr_t kRepeatTimer = 1;
  static constexpr unsigned kRepeatInterval = 60;

  explicit TMToolBar(TComponent* owner);
  ~TMToolBar() override;
  static void Published(TPublisher<TMToolBar>& p);

  // --- collections
  TMToolIcons* Icons() const { return icons_.get(); }
  TMToolButtons* Buttons() const { return buttons_.get(); }
  void SetIcons(TMToolIcons* value);
  void SetButtons(TMToolButtons* value);
  TMToolIcon* FindIcon(const AnsiString& name) const { return icons_->Find(name); }
  // EMCtrlsError 546 when there is no such icon.
  TMToolIcon* IconByName(const AnsiString& name) const { return icons_->ByName(name); }

  // --- properties
  // Image lists are referred to, not owned; the bar forgets one that is
  // destroyed.
  TCustomImageList* HotImages() const { return hotImages_; }
  void SetHotImages(TCustomImageList* value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  int SeparatorWidth() const { return separatorWidth_; }
  void SetSeparatorWidth(int value);
  int MinButtonWidth() const { return minButtonWidth_; }
  void SetMinButtonWidth(int value);
  int MaxButtonWidth() const { return maxButtonWidth_; }
  void SetMaxButtonWidth(int value);
  int RightAlignedButtons() const { return rightAlignedButtons_; }
  void SetRightAlignedButtons(int value);
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool value);
  bool CanClickSep() const { return canClickSep_; }
  void SetCanClickSep(bool value) { canClickSep_ = value; }
  int SelBtn() const { return selBtn_; }
  void SetSelBtn(int value);
  bool RoundedEdges() const { return roundedEdges_; }
  void SetRoundedEdges(bool value) { roundedEdges_ = value; }
  TMToolBarDrawStyle ToolBarDrawStyle() const { return drawStyle_; }
  void SetToolBarDrawStyle(TMToolBarDrawStyle value) { drawStyle_ = value; }
  int MoreHeight() const { return moreHeight_; }
  void SetMoreHeight(int value);
  TColor HotBkColor() const { return hotBkColor_; }
  void SetHotBkColor(TColor value);
  TColor ColdFgColor() const { return coldFgColor_; }
  void SetColdFgColor(TColor value);
  TColor DisabledFgColor() const { return disabledFgColor_; }
  void SetDisabledFgColor(TColor value);

  // With AutoSize on, the proposed height becomes the content's height;
  // the width stays.
  bool CanAutoSize(int& newWidth, int& newHeight) override;

  // --- state, for hosts and tests
  int HotIndex() const { return hotIndex_; }
  bool Pressed() const { return pressed_; }
  bool Inside() const { return inside_; }
  int ScrollOffset() const { return scrollOffset_; }
  int ScrollAreaWidth() const { return scrollAreaWidth_; }
  bool AllFit() const { return allFit_; }
  int RepeatTicks() const { return repeatTicks_; }
  bool IsDragging() const { return dragging_; }
  // x in client pixels of a two-pixel insertion mark; -1 hides it.
  int DropMark = -1;

  // --- events
  TMouseMoveEvent OnRightClick;
  TMToolBarBtnClickEvent OnButtonClick;
  TMToolDragEvent OnDrag;
  TNotifyEvent OnDragCancel;
  TMToolDragEvent OnDrop;

  // --- operations the collections and hosts call
  // New layout and full repaint; forResize skips the auto-sizing. Both are
  // virtual so that a host can follow what the bar repaints.
  virtual void RebuildButtons(bool forResize);
  // Repaints one button, or the scroll strip for -2 and -3.
  virtual void InvalidateButton(int index);
  int ComputeButtonWidth(TMToolIcon* icon);
  int ComputeButtonHeight();
  // The item under a client point: a button index, -2, -3 or -1.
  int TestButtonHit(int x, int y);
  // A click of a button, or one scroll step for -2 and -3.
  void DoClickButton(int index);

  // --- painting helpers
  void PaintButtonBg(TCanvas* canvas, const TRect& rect, bool hot);
  void PaintButtonEdge(TCanvas* canvas, const TRect& rect, bool raised);
  void PaintScrollButton(TCanvas* canvas, const TRect& rect, bool forward, bool hot, bool pressed);
  void PaintIconButton(TCanvas* canvas, const TRect& rect, TMToolIcon* icon, bool hot, bool pressed);
  // Tint of one pixel: dark pixels take t, light ones the background.
  static TColor MakeColorSepi(TColor t, TColor background, TColor pixel);

  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Resize() override;
  void FontChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void OverridenFontChange();
  void WMTimerScroll(TMessage& message);
  void MToolbarGetDlgCode(TMessage& message);
  void Dragging(int x, int y);
  void DragEnd(int x, int y);
  void DragCancel();
  bool IsClickable(int hit) const;
  TMToolButton* HitButton(int hit) const;
  void SetHintFor(int hit);
  void StartRepeat();
  void StopRepeat();
  int VisibleTotal() const;
  bool ValidButton(int index) const { return index >= 0 && index < buttons_->Count(); }

  std::unique_ptr<TBitmap> measure_;  // measuring canvas, works without a window
  TCustomImageList* hotImages_ = nullptr;
  TCustomImageList* images_ = nullptr;
  std::unique_ptr<TMToolIcons> icons_;
  std::unique_ptr<TMToolButtons> buttons_;
  int separatorWidth_ = 10;
  int minButtonWidth_ = 20;
  int maxButtonWidth_ = 1000;
  int rightAlignedButtons_ = 0;
  int scrollAreaWidth_ = 0;
  bool allFit_ = false;
  int scrollOffset_ = 0;
  int hotIndex_ = kHotNone;
  bool pressed_ = false;
  bool inside_ = false;
  int repeatTicks_ = 0;
  bool showCaptions_ = true;
  bool canClickSep_ = false;
  TPoint rightPress_{-1, -1};
  int selBtn_ = -1;
  bool dragging_ = false;
  bool roundedEdges_ = false;
  TMToolBarDrawStyle drawStyle_ = mtbdsClassic;
  int moreHeight_ = 0;
  TColor hotBkColor_ = clWhite;
  TColor coldFgColor_ = clMenuHighlight;
  TColor disabledFgColor_ = clGrayText;
  // Set by the destructor, so that code running a handler learns the bar
  // is gone.
  bool* destroyedFlag_ = nullptr;
};

// Makes the bar and its items known to form streams.
void RegisterBarsClasses();
