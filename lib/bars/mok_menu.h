#pragma once
// The drawn menu bar: a row of captions taken from the root items of an
// ordinary main menu (its template), drawn by the library in a classic or
// an Aero look. Choosing a root item without sub-items runs its OnClick;
// Alt with an item's accelerator letter selects or runs it from anywhere on
// the form. The selection of the bar is kept in the Tag of the template's
// root item, so that it survives the bar losing and regaining the focus.
//
// Two helpers serve other self-drawn controls too: ProcessAmpText (caption
// without "&" marks, its accelerator and where to underline it) and
// ComputeFontSizes (text height and the rows of a font's underline).
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/controls/named_pictures.h"
#include "lib/foundation/vex_integers.h"
#include "platform/gui/auto_size_control.h"
#include "platform/gui/controls.h"
#include "platform/gui/menus.h"

enum TMokMenuDrawStyle : std::int32_t { mendsClassic = 0, mendsAero = 1 };

class TMokMenu;
class TMokSubMenu;
using TMokMenuDefocusEvent = TClosure<TMokMenu*, TWinControl*>;
using TMokMenuExecutionEvent = TClosure<TMokMenu*, TMenuItem*>;

class TMokMenu : public TAutoSizeControl {
  QX_PERSISTENT(TMokMenu, TAutoSizeControl)
 public:
  static constexpr TColor kDefaultSelBkColor = RGB(0, 120, 215);

  explicit TMokMenu(TComponent* owner);
  ~TMokMenu() override;
  static void Published(TPublisher<TMokMenu>& p);

  // --- helpers for every self-drawn control with accelerators
  // The display text of a caption: the first single "&" marks the
  // accelerator (returned in accel, else 0), "&&" shows one "&". With a
  // canvas the pixel columns of the accelerator character within the
  // display text go to the optional out-pointers (else -1).
  static AnsiString ProcessAmpText(const AnsiString& text, bool process, char& accel, TCanvas* canvas,
                                   int* underlineStart, int* underlineEnd);
  // Text height of the font and the rows (from the top of a text line) of
  // its underline; underlineBottom is exclusive.
  static void ComputeFontSizes(const TFont* font, int& textHeight, int& underlineTop, int& underlineBottom);
  static void DrawMenuItemEdge(TCanvas* canvas, const TRect& r, bool raised);
  static void DrawMenuItemAeroEdge(TCanvas* canvas, const TRect& r, TColor color);
  static void DrawMenuItemRoundedEdge(TCanvas* canvas, const TRect& r, bool raised);

  // --- properties
  TMainMenu* MenuTemplate() const { return template_; }
  void SetMenuTemplate(TMainMenu* value);
  TMPicList* PictureList() const { return pictureList_; }
  void SetPictureList(TMPicList* value);
  int Margins() const { return margins_; }
  void SetMargins(int value);
  int IconWidth() const { return iconWidth_; }
  void SetIconWidth(int value);
  int IconHeight() const { return iconHeight_; }
  void SetIconHeight(int value);
  bool RoundedEdges() const { return roundedEdges_; }
  void SetRoundedEdges(bool value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  int BorderMargins() const { return borderMargins_; }
  void SetBorderMargins(int value);
  int SeparatorHeight() const { return separatorHeight_; }
  void SetSeparatorHeight(int value);
  TMokMenuDrawStyle MenuDrawStyle() const { return drawStyle_; }
  void SetMenuDrawStyle(TMokMenuDrawStyle value);
  int MoreHeight() const { return moreHeight_; }
  void SetMoreHeight(int value);
  TColor SelBkColor() const { return selBkColor_; }
  void SetSelBkColor(TColor value);
  TColor DisabledFgColor() const { return disabledFgColor_; }
  void SetDisabledFgColor(TColor value);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor value);

  TMokMenuDefocusEvent OnDefocus;
  TMokMenuExecutionEvent OnBeforeExecute;
  TMokMenuExecutionEvent OnAfterExecute;

  // --- measuring and geometry
  void ComputeItemWidthsAndHeights(bool forceRepaint);
  void SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accel, bool paint,
                       const AnsiString& caption);
  TRect RootItemRect(int index) const;
  TMenuItem* TestMouseHit(int x, int y);
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  int BarHeight() const { return barHeight_; }
  int UnderlineTop() const { return underlineTop_; }
  int UnderlineBottom() const { return underlineBottom_; }
  int RootWidthCount() const { return widths_->GetCount(); }
  int RootWidth(int index) const;
  // The lower-cased accelerator of a root item, or 0.
  char RootAccel(int index) const;
  TActionList* AccelActions() const { return actions_; }
  int HotIndex() const { return hotIndex_; }

  // --- Alt short cuts and focus
  void ActionExecute(TBasicAction* action, bool& handled);
  void StorePrevControl(HWND h);
  void RefocusPrevControl();
  TWinControl* PrevControl() const { return prevControl_; }

  // --- the engine
  // Level 0 is the bar; the sub-menu at position L of the open list shows
  // the children of GetSelectedMenuItem(L), level L + 1. The selection of a
  // level is the Tag of the item whose children form it.
  // The item selected at a level (clamping and writing back every Tag on
  // the way), or null.
  TMenuItem* GetSelectedMenuItem(int level);
  // Selects index at a level, closing what no longer belongs to the path;
  // open opens the item's sub-menu or runs a leaf. An index outside the
  // level keeps its selection and opens nothing.
  void DoSelectItem(int level, int index, bool open);
  // Closes the sub-menus from position `from` on (0: all, and the menu
  // timer stops), recording the open path first.
  void CloseUp(int from);
  // Reopens the path recorded by the last CloseUp.
  void DropDown();
  bool GetExecuting() const { return executing_ > 0; }
  int GetSubMenuCount() const { return static_cast<int>(subMenus_.size()); }
  TMokSubMenu* GetSubMenu(int position) const;
  // The topmost open sub-menu holding a point of the parent's client area.
  TMokSubMenu* FindMouseHitSubMenu(int x, int y);
  // The indexes recorded by the last CloseUp.
  int ReopenPathCount() const { return reopenPath_->GetCount(); }
  int ReopenPath(int i) const { return reopenPath_->GetValues(i); }
  // Click tracking: a release within kClickMs and a squared distance of
  // kClickDistance2 of the press executes the pressed leaf.
  static constexpr std::uint64_t kClickMs = 1000;
  static constexpr int kClickDistance2 = 5;
  void BeginItemClick(int level, int index, int x, int y);
  bool ContinueItemClick(int level, int index, int x, int y);
  bool EndItemClick(int level, int index, int x, int y);
  void ResetItemClick();
  void BeginExecuting(TMenuItem* item);
  void EndExecuting(TMenuItem* item);
  // The 100 ms timer that keeps the sub-menus placed and scrolls by time.
  static constexpr unsigned kMenuTimerMs = 100;
  void StartMenuTimer();
  void StopMenuTimer();
  bool MenuTimerRunning() const { return timerRunning_; }
  // Re-measures and raises every open sub-menu.
  void BringSubMenusToTop(bool doIt);

  void Dispatch(TMessage& message) override;
  void WndProc(TMessage& message) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  // The 8-bit key press the wide one is turned into.
  virtual void KeyPress(char& key);
  void FontChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void MenuTemplateChange(TObject* sender, TMenuItem* item, bool rebuild);
  void MokMenuGetDlgCode(TMessage& message);
  friend class TMokSubMenu;
  void ExecuteItem(TMenuItem* item, int level, int index);
  // How many open sub-menus still show the selected path up to a level.
  int CountStayingSubMenus(int level, bool resetTimedScroll);
  void FreeSubMenusDownTo(int count);
  void CloseDeepest();
  void WheelScroll(bool down);
  void WMMenuTimer(TMessage& message);
  // The box of a level's item in that level's container, if it is open.
  void InvalidateLevelItem(int level, int index, bool update);
  void UpdateLevel(int level);
  bool ItemAlive(const TMenuItem* item) const;
  void InvalidateRoot(int index);
  bool Alive() const { return !ComponentState().Contains(csDestroying); }
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  int RootCount() const;
  int RootTag() const;
  bool Selectable(int index) const;

  TMainMenu* template_ = nullptr;
  TMPicList* pictureList_ = nullptr;
  std::unique_ptr<TVexListOfIntegers> widths_;
  std::unique_ptr<TVexListOfIntegers> accels_;
  std::unique_ptr<TVexListOfIntegers> reopenPath_;
  int barHeight_ = 29;
  int margins_ = 16;
  int iconWidth_ = 16;
  int iconHeight_ = 16;
  int hotIndex_ = -1;
  int underlineTop_ = -1;
  int underlineBottom_ = -1;
  TActionList* actions_ = nullptr;
  int executing_ = 0;
  std::vector<TMokSubMenu*> subMenus_;
  bool timerRunning_ = false;
  int hoverX_ = -1;
  int hoverY_ = -1;
  WORD lastKeyDown_ = 0;
  bool roundedEdges_ = false;
  TMokMenuDrawStyle drawStyle_ = mendsClassic;
  int moreHeight_ = 2;
  TColor selBkColor_ = kDefaultSelBkColor;
  TColor disabledFgColor_ = clGrayText;
  TColor borderColor_ = clBtnShadow;
  int borderWidth_ = 0;
  int borderMargins_ = 0;
  int separatorHeight_ = 9;
  TWinControl* prevControl_ = nullptr;
  // A press on a root leaf, executed by a release close to it in time and place.
  int clickLevel_ = -1;
  int clickIndex_ = -1;
  int clickX_ = -1;
  int clickY_ = -1;
  std::uint64_t clickTime_ = 0;
  // Set by the destructor, so that code after an OnClick knows the bar is gone.
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

// Registers the bar and the classes its forms refer to for form streaming.
void RegisterMenuBarClasses();
