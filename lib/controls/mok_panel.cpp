/*
 * Paints a platform panel and then redraws its border edges, with the corners taking the colour of
 * the nearest panel or form behind it.
 */
#include "lib/controls/mok_panel.h"

#include <algorithm>

#include "lib/controls/mok_painters.h"
#include "platform/gui/parent_window.h"

TMokPanel::TMokPanel(TComponent* owner) : TCustomPanel(owner) {}

TMokPanel::TMokPanel(std::nullptr_t, HWND parentWindow) : TCustomPanel(nullptr) {
  qx::gui::SetParentWindow(this, parentWindow);
}

void TMokPanel::Published(TPublisher<TMokPanel>& p) {
  PublishStyleElements(p, &TMokPanel::style_elements_);
  p.Integer("RoundedCorner", &TMokPanel::RoundedCorner, &TMokPanel::SetRoundedCorner).Default(0);
  p.Boolean("IgnoreAsParentColor", &TMokPanel::IgnoreAsParentColor, &TMokPanel::SetIgnoreAsParentColor)
      .Default(false);
}

void TMokPanel::SetRoundedCorner(int v) {
  v = std::clamp(v, 0, 2);
  if (v == rounded_corner_) return;
  rounded_corner_ = v;
  if (HandleAllocated()) Invalidate();
}

void TMokPanel::Paint() {
  TCustomPanel::Paint();
  if (BorderWidth() < 1) return;
  // The rounding stays within the border: a RoundedCorner of 2 with a BorderWidth of 1 gives 1.
  const int rounding = std::min(rounded_corner_, BorderWidth());
  // Preset to the panel's own colour, because the result of the lookup is not checked.
  TColor corner = Color();
  TMokComboBox::GetColorOfControlsParent(corner, this);
  TMokComboBox::PaintControlEdges(Canvas(), ClientRect(), corner, Color(), rounding, false, false, true, true, true,
                                  true, psSolid);
}
