#pragma once
// The status button bar: a status strip at the bottom of a form whose
// first part is a row of drawn text buttons, each with its short cut in
// bold before its caption and a thin separator after it. When the row does
// not fit, two arrow buttons at its ends scroll it (a held arrow repeats
// with a growing step). The short cuts work wherever the focus is on the
// form; a right click opens a menu that lists every button with its short
// cut. The second part of the strip stays empty and leaves room for the
// size grip of a sizeable form.
#include <cstdint>
#include <memory>

#include "lib/bars/status_buttons.h"
#include "lib/controls/mok_painters.h"
#include "platform/gui/status_window.h"

class TMPicList;

class TMStatusButtonBar : public TStatusWindow {
  QX_PERSISTENT(TMStatusButtonBar, TStatusWindow)
 public:
  // Item identifiers besides the button indices 0 to 127.
  static constexpr int kNone = -1;
  static constexpr int kArea = 1000;
  static constexpr int kBackward = 1001;
  static constexpr int kForward = 1002;
  static constexpr int kButtonArea = 1003;
  static constexpr int kMaxButtons = 128;
  static constexpr int kMinHeight = 19;
  static constexpr std::uintptr_t kScrollTimer = 1;
  static constexpr unsigned kScrollTick = 100;
  static constexpr int kFirstScrollStep = 16;
  static constexpr int kFirstScrollDelay = 500;
  static constexpr int kFlashMs = 50;

  explicit TMStatusButtonBar(TComponent* owner);
  ~TMStatusButtonBar() override;
  static void Published(TPublisher<TMStatusButtonBar>& p);

  // --- buttons, click dispatch, short cuts and the help menu
  TMStatusButtons* Buttons() const { return buttons_.get(); }
  void SetButtons(TMStatusButtons* value);
  TMStatusButton* ButtonByName(const AnsiString& name) const { return buttons_->ByName(name); }
  TMStatusButton* FindButton(const AnsiString& name) const { return buttons_->Find(name); }
  void SortButtons();
  static int DoCompareButtons(TMStatusButton* a, TMStatusButton* b);
  bool DoButtonClick(TMStatusButton* button);
  void EmulateButtonPressed(TMStatusButton* button);
  void SetShortCuts();
  void ActionExecute(TBasicAction* action, bool& handled);
  void DoShowHelp(int x, int y);
  bool DoPrepareHelpMenu();
  void ClearButtonHelps();
  void AddButtonHelp(TMStatusButton* button);
  void InsertButtonHelp(int index, TMStatusButton* button);
  void HelpMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
  void HelpMenuDrawItem(TObject* sender, TCanvas* canvas, TRect rect, bool selected);
  int SizeOrPaintMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint, bool selected);
  TActionList* ShortCutActions() const { return actions_; }
  TPopupMenu* HelpMenu() const { return help_menu_.get(); }
  int WidestHelpCaption() const { return widest_caption_; }
  int WidestHelpShortCut() const { return widest_short_cut_; }

  WORD HelpShortCut() const { return help_short_cut_; }
  void SetHelpShortCut(WORD value) { help_short_cut_ = value; }
  TFont* MenuFont() const { return menu_font_.get(); }
  void SetMenuFont(TFont* value);
  TColor MenuColor() const { return menu_color_; }
  void SetMenuColor(TColor value) { menu_color_ = value; }

  TMStatusButtonBarClickEvent OnButtonClick;
  TNotifyEvent OnHelpPopup;
  TMStatusButtonBarCompareEvent OnCompareButtons;

  // --- layout
  // Refresh after a change: a button index or a scroll button repaints
  // that item; -1 measures everything again and repaints the whole bar.
  virtual void UpdateButton(int id);
  void ComputeButtons(bool measure);
  bool ComputeButtonPosition(int id, int& left, int& right);
  int MaxScrollShift() const;
  bool ScrollBtnsVisible() const { return MaxScrollShift() > 0; }
  int ScrollArrowHeight() const;
  int ScrollButtonWidth() const { return 2 * ScrollArrowHeight(); }
  void SetParts();
  void AdjustBarHeight();

  // --- painting
  int SizeOrPaintButton(TMStatusButton* button, TCanvas* canvas, const TRect& rect, bool paint, bool pressed,
                        bool hot);
  void PaintSeparator(TCanvas* canvas, const TRect& rect);
  void PaintScrollButton(bool forward, bool enabled, TCanvas* canvas, const TRect& rect, bool pressed, bool hot);

  // --- hit testing and scrolling
  int ButtonHit(int x, int y, bool& enabled);
  bool CanScroll(bool forward) const;
  void DoScroll(bool forward);
  void SetTimedScroll(bool forward, int delayMs);
  void ResetTimedScroll();
  void DoTimedScroll();

  // --- state, for hosts and tests
  int ButtonWidth(int index) const;
  int TotalWidth() const { return total_width_; }
  int PartWidth() const { return part_width_; }
  int ScrollShift() const { return scroll_shift_; }
  int ScrollStep() const { return scroll_step_; }
  int PressedItem() const { return pressed_; }
  bool ShownPressed() const { return shown_pressed_; }
  int HotItem() const { return hot_; }
  TPoint RightClickPoint() const { return right_click_; }
  bool SizeGrip() const { return size_grip_; }
  bool TimedScrollRunning() const { return timer_running_; }
  int TextHeight() const { return text_height_; }
  int UnderlineTop() const { return underline_top_; }
  int UnderlineBottom() const { return underline_bottom_; }

  // --- properties
  TColor SeparatorColor() const { return separator_color_; }
  void SetSeparatorColor(TColor value);
  TColor DisabledFgColor() const { return disabled_fg_color_; }
  void SetDisabledFgColor(TColor value);
  int MarginPic() const { return margin_pic_; }
  void SetMarginPic(int value);
  int MarginLR() const { return margin_lr_; }
  void SetMarginLR(int value);
  int MarginTB() const { return margin_tb_; }
  void SetMarginTB(int value);
  int SeparatorWidth() const { return separator_width_; }
  void SetSeparatorWidth(int value);
  TMokControlDrawStyle ControlDrawStyle() const { return draw_style_; }
  void SetControlDrawStyle(TMokControlDrawStyle value);
  TColor AeroColorFocusFrame() const { return aero_focus_frame_; }
  void SetAeroColorFocusFrame(TColor value);
  TMPicList* PictureList() const { return picture_list_; }
  void SetPictureList(TMPicList* value);
  int PictureWidth() const { return picture_width_; }
  void SetPictureWidth(int value);
  int PictureHeight() const { return picture_height_; }
  void SetPictureHeight(int value);
  bool IsFontStored() const { return !ParentFont(); }

  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void CNDrawItem(TMessage& message);
  void WMSize(TMessage& message);
  void FreeShortCutActions();
  void EnsureHelpMenu();
  void SetHot(int id);
  void SetPressed(int id, bool shown);
  void RecreateIfWindow();
  bool Alive() const { return !ComponentState().Contains(csDestroying); }
  bool Designing() const { return ComponentState().Contains(csDesigning); }

  TActionList* actions_ = nullptr;
  std::unique_ptr<TMStatusButtons> buttons_;
  int text_height_ = 1;
  int underline_top_ = -1;
  int underline_bottom_ = -1;
  bool size_grip_ = false;
  int part_width_ = 5;
  int grip_reserve_ = 3;
  int widths_[kMaxButtons] = {};
  int total_width_ = 0;
  int scroll_shift_ = 0;
  int scroll_step_ = kFirstScrollStep;
  int pressed_ = kNone;
  bool shown_pressed_ = false;
  int hot_ = kNone;
  WORD help_short_cut_ = 0;
  TPoint right_click_{-1, -1};
  // Shared with a showing in progress, which a click may outlive the bar in.
  std::shared_ptr<TPopupMenu> help_menu_;
  int widest_caption_ = 0;
  int widest_short_cut_ = 0;
  std::unique_ptr<TFont> menu_font_;
  std::unique_ptr<TFontProperties> menu_font_props_;
  TColor menu_color_ = clBtnFace;
  TMPicList* picture_list_ = nullptr;
  int picture_width_ = 16;
  int picture_height_ = 16;
  TMokControlDrawStyle draw_style_ = mokcdsClassic;
  TColor aero_focus_frame_ = AeroColorFocusFrameDefault;
  TColor separator_color_ = clBtnShadow;
  TColor disabled_fg_color_ = clGrayText;
  int margin_pic_ = 1;
  int margin_lr_ = 1;
  int margin_tb_ = 0;
  int separator_width_ = 1;
  bool timer_running_ = false;
  bool scroll_forward_ = false;
  int scroll_delay_ = 1000;
  std::uint64_t last_scroll_ = 0;
  // Set by the destructor, so that code after a click handler knows the
  // bar is gone.
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

// Makes the bar and its buttons known to form streams.
void RegisterStatusBarClasses();
