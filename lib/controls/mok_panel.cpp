#include "lib/controls/mok_panel.h"

TMokPanel::TMokPanel(TComponent* owner) : TCustomPanel(owner) {}

void TMokPanel::Published(TPublisher<TMokPanel>& p) {
  p.Boolean("IgnoreAsParentColor", &TMokPanel::IgnoreAsParentColor, &TMokPanel::SetIgnoreAsParentColor);
}
