#pragma once
// The themed panel. Declared here for the painters, which take its colour
// as the background of the controls on it unless it asks to be passed over.
#include "platform/gui/std_controls.h"

class TMokPanel : public TCustomPanel {
  QX_PERSISTENT(TMokPanel, TCustomPanel)
 public:
  explicit TMokPanel(TComponent* owner);
  static void Published(TPublisher<TMokPanel>& p);

  // True: controls on this panel take their background from what lies
  // behind the panel.
  bool IgnoreAsParentColor() const { return ignore_as_parent_color_; }
  void SetIgnoreAsParentColor(bool v) { ignore_as_parent_color_ = v; }

 private:
  bool ignore_as_parent_color_ = false;
};
