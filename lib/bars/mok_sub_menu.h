#pragma once
// One drop-down level of the drawn menu bar: the children of one item of the
// bar's template, drawn with optional icons, separators, accelerator
// underlines and arrows for items with children of their own. It is a child
// control of the bar's parent (not a popup), placed below the selected bar
// item or beside the selected item of the level before, slid and shrunk into
// the parent's client area and scrolled with two arrow buttons when its
// items do not fit. It never takes the focus: the bar keeps it and routes
// keys here. Only the bar's engine creates and frees sub-menus.
#include <cstdint>
#include <memory>

#include "lib/foundation/vex_integers.h"
#include "platform/gui/controls.h"
#include "platform/gui/menus.h"

class TMokMenu;
class TMNamedPicture;

class TMokSubMenu : public TCustomControl {
  QX_PERSISTENT(TMokSubMenu, TCustomControl)
 public:
  // Creates, places and shows the sub-menu and appends it to the bar's open
  // list.
  TMokSubMenu(TComponent* owner, TMokMenu* menu, int position, TMenuItem* item);
  ~TMokSubMenu() override;

  TMokMenu* Menu() const { return menu_; }
  int Position() const { return position_; }
  TMenuItem* TemplateItem() const { return item_; }

  void SetSubmenuPosAndSize(bool recompute, bool reposition);
  void ComputeMenuNeededSize();
  // The needed size capped by the room; refreshes the scroll range.
  bool CanAutoSize(int& width, int& height);
  void SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accel, bool paint,
                       const AnsiString& caption, int imageIndex, bool greyed, TCustomImageList* images,
                       TMNamedPicture* picture);
  TRect ItemRect(int index);
  bool IsScrollable() const { return maxScrollOffset_ > 0; }
  TRect ScrollBtnRect(bool down);
  bool CanScroll(bool down) const;
  void DoScroll(bool down);
  bool ScrollSelectionIntoView();
  bool MoveSelectionToVisibleRange();
  void CorrectSelPos();
  void SetTimedScroll(bool down, int milliseconds);
  void ResetTimedScroll() { timedScroll_ = false; }
  void DoTimedScroll();
  bool TimedScrollActive() const { return timedScroll_; }
  bool IsMouseHitSubMenu(int x, int y);
  TMenuItem* TestMouseHitSubMenu(int x, int y, bool& onUp, bool& onDown);
  TMNamedPicture* GetNamedPicture(const AnsiString& name) const;
  TCustomImageList* GetParentImages() const;
  static bool CanDropDown(TMenuItem* item);
  void DrawArrow(TCanvas* canvas, const TRect& r);
  void DrawScrollBtn(TCanvas* canvas, const TRect& r, bool down, TColor symbol, TColor frame, TColor face);
  bool CanFocus() override { return false; }

  // Measured values, for the engine and tests.
  int ItemHeight() const { return itemHeight_; }
  int TextHeight() const { return textHeight_; }
  int ScrollButtonHeight() const { return scrollBtnHeight_; }
  int ItemWidth() const { return itemWidth_; }
  bool IconColumn() const { return iconColumn_; }
  int ScrollOffset() const { return scrollOffset_; }
  int MaxScrollOffset() const { return maxScrollOffset_; }
  int HotIndex() const { return hotIndex_; }
  char Accel(int index) const;

  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  bool Aero() const { return aero_; }
  int Selection() const;
  bool SelectableChild(int index) const;
  int ChildHeight(int index) const;
  void InvalidateHot(int index);
  void ClampScroll();

  TMokMenu* menu_;
  int position_;
  TMenuItem* item_;
  std::unique_ptr<TVexListOfIntegers> accels_;
  std::unique_ptr<TVexListOfIntegers> widths_;
  int textHeight_ = 1;
  int itemHeight_ = 0;
  int separatorHeight_ = 0;
  int scrollBtnHeight_ = 0;
  int minWidth_ = 0;
  int innerBorder_ = 0;
  int frame_ = 0;
  int itemWidth_ = 0;
  bool iconColumn_ = false;
  bool aero_ = false;
  int hotIndex_ = -1;
  int hoverX_ = -1;
  int hoverY_ = -1;
  int maxHeight_ = 0;
  int maxWidth_ = 0;
  int scrollOffset_ = 0;
  int maxScrollOffset_ = 0;
  // Where it was last pushed and where it landed, and when.
  int placement_[8] = {};
  std::uint64_t placementTime_ = 0;
  bool timedScroll_ = false;
  bool timedDown_ = false;
  int timedInterval_ = 1000;
  std::uint64_t timedStart_ = 0;
};
