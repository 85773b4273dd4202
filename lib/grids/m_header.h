#pragma once
// The column header: shows the active sections as the buttons of a hosted
// header control, draws every button itself (background or wallpaper,
// separators, two images and the title), turns the hosted control's mouse,
// resize, track and drag events into section events, and scrolls by moving
// the hosted control to the left.
#include "lib/controls/mok_painters.h"
#include "lib/grids/m_slave.h"
#include "platform/gui/header_control.h"

class TMWallpaper;

class TMHeader : public TMCustomHeader {
  QX_PERSISTENT(TMHeader, TMCustomHeader)
 public:
  explicit TMHeader(TComponent* owner);
  // A header without an owner built straight inside a parent window; its
  // border colour stays black (0).
  static TMHeader* CreateParented(TWinControl* parent);
  ~TMHeader() override;
  static void Published(TPublisher<TMHeader>& p);

  THeaderControl* HCtrl() const { return hctrl_; }
  TMWallpaper* Wallpaper() const { return wallpaper_; }
  void SetWallpaper(TMWallpaper* w);
  void WallpaperDetach(TMWallpaper* w);
  TMokControlDrawStyle ControlDrawStyle() const { return draw_style_; }
  void SetControlDrawStyle(TMokControlDrawStyle v);
  TColor SectionBorderColor() const { return section_border_color_; }
  void SetSectionBorderColor(TColor c);
  static TColor MakeSectionBorderColor(TColor color, int percent);

  int GetBeginPos() override { return 0; }
  int GetFullSize() override { return Width(); }
  void SetBounds(int left, int top, int width, int height) override;
  void DefaultDrawSection(TCanvas* canvas, TMSection* section, const TRect& rect, bool pressed);
  virtual void DoPaintBackground(TCanvas* canvas, const TRect& rect, TPoint origin, TColor color);
  // The press the click rule compares a release with.
  TPoint MouseDownPoint() const { return down_; }

 protected:
  void RedrawSection(int index) override;
  void ChangeScale(int m, int d) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Init(bool with_border_color);
  void HCtrlSectionResize(THeaderControl* c, THeaderSection* s);
  void HCtrlSectionTrack(THeaderControl* c, THeaderSection* s, int width, TSectionTrackState state);
  void HCtrlSectionDrag(TObject* c, THeaderSection* from, THeaderSection* to, bool& allow);
  void HCtrlSectionEndDrag(TObject* c);
  void HCtrlMouseMove(TObject* c, TShiftState shift, int x, int y);
  void HCtrlMouseDown(TObject* c, TMouseButton button, TShiftState shift, int x, int y);
  void HCtrlMouseUp(TObject* c, TMouseButton button, TShiftState shift, int x, int y);
  void HCtrlDrawSection(THeaderControl* c, THeaderSection* s, const TRect& rect, bool pressed);
  void HCtrlFontChange(TObject* sender);
  void FollowCursor();
  int MapIndex(THeaderSection* s) const;

  TMWallpaper* wallpaper_ = nullptr;
  TNotifyEvent saved_font_change_;
  THeaderControl* hctrl_ = nullptr;
  TPoint down_{-1, -1};
  TMokControlDrawStyle draw_style_ = mokcdsClassic;
  TColor section_border_color_ = 0;
};
