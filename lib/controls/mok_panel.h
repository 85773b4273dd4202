#pragma once
// The themed panel: a platform panel that can round its corners in the
// colour of whatever it stands on, and that tells the controls on it
// whether to take its colour as their background.
#include <cstddef>

#include "platform/gui/std_controls.h"
#include "platform/gui/style_elements.h"

class TMokPanel : public TCustomPanel {
  QX_PERSISTENT(TMokPanel, TCustomPanel)
 public:
  explicit TMokPanel(TComponent* owner);
  // A panel without owner whose window is the child of another window.
  TMokPanel(std::nullptr_t, HWND parentWindow);
  static TMokPanel* CreateParented(HWND parentWindow) { return new TMokPanel(nullptr, parentWindow); }
  static void Published(TPublisher<TMokPanel>& p);

  TStyleElements StyleElements() const { return style_elements_; }
  void SetStyleElements(TStyleElements v) { style_elements_ = v; }
  // 0..2; the corners are rounded by at most BorderWidth.
  int RoundedCorner() const { return rounded_corner_; }
  void SetRoundedCorner(int v);
  // True: controls on this panel take their background from what lies
  // behind the panel.
  bool IgnoreAsParentColor() const { return ignore_as_parent_color_; }
  void SetIgnoreAsParentColor(bool v) { ignore_as_parent_color_ = v; }

 protected:
  void Paint() override;

 private:
  TStyleElements style_elements_;
  int rounded_corner_ = 0;
  bool ignore_as_parent_color_ = false;
};
