#pragma once
// The sectioned tool panel: a scrollable panel of large buttons, each an
// icon above up to ten lines of title, under collapsible section headers.
// Buttons flow left to right into as many columns as fit; a header takes a
// full row. The background is the panel colour with an optional stretched
// picture and an application-drawn logo, kept in a client-sized cache; each
// item is drawn as a soft glow of its state colour, strongest around its
// icon and text and fading towards its edges. The glow is computed on the
// 24-bit rows of a work bitmap covering only the repainted area, which
// reaches the window in one copy.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "lib/bars/tool_panel_buttons.h"
#include "lib/controls/auto_scrolling_control.h"
#include "lib/controls/named_pictures.h"
#include "lib/foundation/vex_integers.h"
#include "platform/gui/bitmap.h"

class TStrings;

using TMToolPanelDrawLogoEvent = TClosure<TMToolPanel*, TCanvas*, const TRect&>;
using TMToolPanelCanMoveEvent = TClosure<TMToolPanel*, bool&, int, int, int>;
using TMToolPanelMovedEvent = TClosure<TMToolPanel*, int, int, int>;
using TMToolPanelCanBeginDragEvent = TClosure<TMToolPanel*, bool&, int>;
using TMToolPanelActionEvent = TClosure<TMToolPanel*, TMToolPanelButton*, int, TShiftState>;
using TMToolPanelClickEvent = TClosure<TMToolPanel*, TMouseButton, TShiftState, int, int>;

class TMToolPanel : public TMAutoScrollingControl {
  QX_PERSISTENT(TMToolPanel, TMAutoScrollingControl)
 public:
  explicit TMToolPanel(TComponent* owner);
  ~TMToolPanel() override;
  static void Published(TPublisher<TMToolPanel>& p);

  // --- properties
  TMToolPanelButtons* Buttons() const { return buttons_.get(); }
  void SetButtons(TMToolPanelButtons* value);
  TPicture* BackgroundPicture() const { return backgroundPicture_.get(); }
  void SetBackgroundPicture(TPicture* value);
  TFont* SectionFont() const { return sectionFont_.get(); }
  TFontProperties* SectionFontProperties() const { return sectionFontProps_.get(); }
  void SetSectionFont(TFont* value);
  int BtnWidth() const { return btnWidth_; }
  void SetBtnWidth(int value);
  int BtnHeight() const { return btnHeight_; }
  void SetBtnHeight(int value);
  int SectionHeight() const { return sectionHeight_; }
  void SetSectionHeight(int value);
  int IconTitleSpacing() const { return iconTitleSpacing_; }
  void SetIconTitleSpacing(int value);
  int IconWidth() const { return iconWidth_; }
  void SetIconWidth(int value);
  int IconHeight() const { return iconHeight_; }
  void SetIconHeight(int value);
  int BtnHorzSpace() const { return btnHorzSpace_; }
  void SetBtnHorzSpace(int value);
  int BtnVertSpace() const { return btnVertSpace_; }
  void SetBtnVertSpace(int value);
  int LinesOfText() const { return linesOfText_; }
  void SetLinesOfText(int value);
  bool ShowAmps() const { return showAmps_; }
  void SetShowAmps(bool value);
  // Held by reference; forgotten when the list is freed.
  TMPicList* PictureList() const { return pictureList_; }
  void SetPictureList(TMPicList* value);
  TColor BgStdColor() const { return bgStdColor_; }
  void SetBgStdColor(TColor value);
  TColor BgSelColor() const { return bgSelColor_; }
  void SetBgSelColor(TColor value);
  TColor BgDropColor() const { return bgDropColor_; }
  void SetBgDropColor(TColor value) { bgDropColor_ = value; }
  TColor BgNoDropColor() const { return bgNoDropColor_; }
  void SetBgNoDropColor(TColor value) { bgNoDropColor_ = value; }
  TColor BgDropTargetColor() const { return bgDropTargetColor_; }
  void SetBgDropTargetColor(TColor value) { bgDropTargetColor_ = value; }
  bool EnableBtnPlacement() const { return enableBtnPlacement_; }
  void SetEnableBtnPlacement(bool value) { enableBtnPlacement_ = value; }
  int SelBtn() const { return GetSelBtn(); }
  void SetSelBtn(int value);

  TMToolPanelDrawLogoEvent OnDrawLogo;
  TMToolPanelCanMoveEvent OnCanMoveButton;
  TMToolPanelMovedEvent OnButtonMoved;
  TMToolPanelCanBeginDragEvent OnCanBeginDrag;
  TMToolPanelButtonEvent OnSectionExpandOrCollapse;
  TMToolPanelButtonDeleteEvent OnButtonDelete;
  TMToolPanelActionEvent OnButtonAction;
  TMToolPanelClickEvent OnPanelClick;

  TMToolPanelButton* FindButton(const AnsiString& name) const { return buttons_->Find(name); }
  TMToolPanelButton* ButtonByName(const AnsiString& name) const { return buttons_->ByName(name); }

  // --- selection and hot item
  // -1 without items, else the stored index clamped to the items: with
  // items there is always a selected item.
  int GetSelBtn() const;
  // The item under the mouse, -1 for none (always -1 while dragging).
  int GetHotBtnIdx();
  // The panel's hint follows the hot item.
  void SetHotBtnIdx(int index);

  // --- the pressed selected item and the mouse capture
  bool BeginSelBtnClicked();
  void EndSelBtnClicked();
  bool IsSelBtnClicked();
  // Holds the capture while a drag, a press, a hot item or a click that may
  // become a double click needs the mouse's moves outside the panel.
  void AdjustMouseCapture();
  // Expands the section of a hidden button and scrolls the item into view.
  void ScrollButtonInView(int index);
  // Shows the selected button pressed for a moment (the thread waits).
  bool EmulateSelBtnClick();
  // A section toggles; an enabled button fires OnButtonAction.
  bool DoClickSelBtn(TShiftState shift, bool emulate);
  bool PressFlash() const { return pressFlash_; }
  void SetPressFlash(bool value);

  // --- press bookkeeping (clicks and double clicks)
  void NotifyMouseWasMoved(int x, int y, bool& inside);
  void NotifyMouseButtonIsDown(int x, int y, bool isLeft, bool& inside, bool& isDouble);
  void NotifyMouseLButtonDoubleClickWasHandled();
  void NotifyMouseButtonIsUp(int x, int y, bool isLeft, bool& inside, bool& clicked, bool& movedOut);
  // The item under a client point (not covered by a child), or none.
  TMToolPanelButton* TestButtonHit(int x, int y, bool& inSymbol);

  // --- reordering and dragging
  // how: 0 one place back, 1 one place on, 2 one row up, 3 one row down,
  // 4 to the client point (x, y).
  enum { hmBack = 0, hmOn = 1, hmRowUp = 2, hmRowDown = 3, hmToPoint = 4 };
  // Ends a drag whose capture was lost.
  bool InDragMode();
  // Where the selected item (a button, or a section with its buttons)
  // would go: the block s..last moves by distance; the drop indicator is in
  // client coordinates.
  bool CanMoveSelBtn(int& last, int& distance, int how, int x, int y, TRect* indicator);
  bool CommitMoveSelBtn(int last, int distance);
  bool BeginOrContinueDragMode(int x, int y);
  // Drops the dragged item at (x, y); (-1, -1) cancels the drag.
  bool EndDragMode(int x, int y);
  // Enters the drag look with a ghost and a drop indicator rectangle in
  // client coordinates (an empty indicator: no place to drop); for tests
  // of the painting.
  void SetDragState(const TRect& ghost, const TRect& dropIndicator);
  const TRect& GhostRect() const { return ghostRect_; }
  const TRect& DropIndicatorRect() const { return dropRect_; }
  const TPoint& DragStart() const { return dragStart_; }
  int AutoScrollCounter() const { return autoScrollCounter_; }

  // --- layout
  int LayoutWidth() const { return layoutWidth_; }
  int SectionTextHeight() const { return sectionTextHeight_; }
  int ButtonTextHeight() const { return buttonTextHeight_; }
  int LineStep() const { return lineStep_; }
  int UnderlineTop() const { return underlineTop_; }
  int UnderlineBottom() const { return underlineBottom_; }
  void InvalidateButton(int index);
  int MaxButtonsInRow() const;
  int GetTotalWidth() override;
  int GetTotalHeight() override;
  void CalcAutoRange() override;
  void ComputeTextAccelParams();
  bool CanScrollControlImage() override { return false; }
  bool ShouldEraseControlBackground() override { return false; }
  // The rows of a rendered "_" in a font: top and bottom (exclusive) below
  // a text line's top, -1 when nothing was drawn.
  static void ComputeUnderlineRows(TFont* font, int width, int textHeight, int& top, int& bottom);

  // --- the parts of an item
  void GetNonsectionButtonParts(TCanvas* canvas, TRect& iconRect, TPoint& iconPos, TRect& textRect,
                                TStrings* lines, TVexListOfIntegers* xs, TVexListOfIntegers* ys,
                                TRect& underlineRect, const AnsiString& title);
  void GetSectionSymbolPart(TRect& rect) const;
  void GetSectionTitlePart(TCanvas* canvas, TRect& rect, int& textTop, const AnsiString& title) const;
  void PrepareForButtonPainting(TCanvas* canvas, TRect& symbolRect, TRect& iconRect, TPoint& iconPos,
                                TRect& textRect, TStrings* lines, TVexListOfIntegers* xs,
                                TVexListOfIntegers* ys, TRect& underlineRect, const TRect& itemRect,
                                bool isSection, const AnsiString& title, bool enabled);

  // --- background and painting
  TBitmap* GetOrPrepareBackgroundBmp();
  void DestroyBackgroundBmp() { backgroundBmp_.reset(); }
  bool HasBackgroundBmp() const { return backgroundBmp_ != nullptr; }
  void Invalidate() override;

  static int DistanceToNearestPointOutsideRect(int x, int y, const TRect& r);
  static int DistanceToNearestPointInsideRect(int x, int y, const TRect& r);
  static int ComputeBgIntensity(int x, int y, const TRect& item, const TRect& symbol, const TRect& icon,
                                const TRect& text);
  static int ComputeDropTargetBgIntensity(int x, int y, const TRect& r);
  static void ComputeRGBChannels(int& red, int& green, int& blue, TColor color);
  static int CombineColorChannel(int oldValue, int target, int percent);
  static void SetClipRect(TCanvas* canvas, const TRect& r);

 protected:
  void Paint() override;
  // A new window lays the items out with its own size and fonts.
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MToolPanelGetDlgCode(TWMGetDlgCode& message);
  void WMTimerScrollInDragMode(TWMTimer& message);

 public:
  void Dispatch(TMessage& message) override;

 private:
  // The item above or below the selected one for the arrow keys, -1 for none.
  int ItemAbove() const;
  int ItemBelow() const;
  void MoveSelBtn(int how);
  void StopAutoScroll();
  void BackgroundPictureChanged(TObject* sender);
  void SectionFontChange(TObject* sender);
  void SetRelayoutInt(int& field, int value);
  void SetRepaintInt(int& field, int value);
  // The parts of one item (or the ghost) where it is drawn on the work
  // bitmap, measured once for its glow and its drawing.
  struct TItemLayout;
  void LayOutItem(TItemLayout& layout, TMToolPanelButton* item, const TRect& r, TColor color, bool drawSymbol);
  // The symbol, icon and text over the item's glow.
  void DrawItem(TBitmap* work, const TItemLayout& layout);
  // plainBackground: the bytes (blue, green, red from the lowest) of the
  // one colour the background shows under the item, -1 when it shows more.
  void Glow(TBitmap* work, const TRect& r, const TRect& symbol, const TRect& icon, const TRect& text, TColor color,
            std::int32_t plainBackground);
  // The glow levels of one shape of item (its size and its parts relative
  // to its corner), made once and shared by every item of that shape; none
  // for a shape too large to keep.
  struct TGlowMap {
    std::array<int, 14> key;
    std::vector<std::uint8_t> levels;
  };
  const TGlowMap* GlowMapFor(const TRect& r, const TRect& symbol, const TRect& icon, const TRect& text);
  // For an item colour: what CombineColorChannel gives for every level (0
  // to 100) and byte, blue, green and red tables one after the other.
  static constexpr int kGlowBlendChannel = 101 * 256;
  struct TGlowBlend {
    TColor color;
    std::vector<std::uint8_t> table;
  };
  const std::uint8_t* GlowBlendFor(TColor rgb);
  // An item's glowed pixels over a plain background, for one shape, item
  // colour and background colour: rows of 24-bit pixels.
  struct TGlowBlock {
    const TGlowMap* map;
    TColor color;
    std::int32_t background;
    std::vector<std::uint8_t> pixels;
  };
  const std::uint8_t* GlowBlockFor(const TGlowMap* map, TColor rgb, std::int32_t background);
  void BlendDropTarget(TBitmap* work, TRect t);

  std::unique_ptr<TMToolPanelButtons> buttons_;
  std::unique_ptr<TPicture> backgroundPicture_;
  std::unique_ptr<TFont> sectionFont_;
  std::unique_ptr<TFontProperties> sectionFontProps_;
  int btnWidth_ = 64;
  int btnHeight_ = 64;
  int sectionHeight_ = 32;
  int iconTitleSpacing_ = 3;
  int iconWidth_ = 32;
  int iconHeight_ = 32;
  int btnHorzSpace_ = 8;
  int btnVertSpace_ = 8;
  int linesOfText_ = 1;
  bool showAmps_ = false;
  TMPicList* pictureList_ = nullptr;
  TColor bgStdColor_ = static_cast<TColor>(0xD0D0D0);
  TColor bgSelColor_ = static_cast<TColor>(0xFFEFDF);
  TColor bgDropColor_ = static_cast<TColor>(0xE0F0D0);
  TColor bgNoDropColor_ = static_cast<TColor>(0xE0D0F0);
  TColor bgDropTargetColor_ = static_cast<TColor>(0xD7E7C7);
  bool enableBtnPlacement_ = true;

  bool dragEndGuard_ = false;
  std::unique_ptr<TBitmap> backgroundBmp_;
  // The bitmap a repaint draws on, kept for the next repaint of that size.
  std::unique_ptr<TBitmap> workBmp_;
  // A deque: the blocks point at their maps, which stay where they are
  // while more are added.
  std::deque<TGlowMap> glowMaps_;
  std::vector<TGlowBlend> glowBlends_;
  std::vector<TGlowBlock> glowBlocks_;
  // The background cache is the panel colour alone (no picture, no logo).
  bool plainBackground_ = false;
  int layoutWidth_ = 64;
  int sectionTextHeight_ = 1;
  int buttonTextHeight_ = 1;
  int lineStep_ = 1;
  int underlineTop_ = -1;
  int underlineBottom_ = -1;
  int selBtn_ = -1;
  bool pressed_ = false;
  bool pressFlash_ = false;
  int hotBtn_ = -1;
  TPoint dragStart_{-1, -1};
  bool dragMode_ = false;
  TRect dropRect_{-1, -1, -1, -1};
  TRect ghostRect_{-1, -1, -1, -1};
  int autoScrollCounter_ = 0;
  TPoint lastMouse_{-1, -1};
  TPoint lastLeftDown_{-1, -1};
  // Monotonic milliseconds of the last counted left press (-1: none).
  std::int64_t lastLeftDownTime_ = -1;
  bool leftDownPending_ = false;
  bool clickCompleted_ = false;
  bool moved_ = false;
  bool destroying_ = false;
  // Set by the destructor, so that code after an event handler knows the
  // panel is gone.
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

// Makes the panel and its items known to form streams.
void RegisterToolPanelClasses();
