#pragma once
// The themed check box and radio button: the platform controls, which in
// the Aero look paint their whole window themselves (a flat box or circle,
// the caption beside it, a focus rectangle).
#include "lib/controls/mok_aero_look.h"
#include "lib/controls/mok_painters.h"
#include "platform/gui/std_controls.h"

// Paints a check box or radio button in the Aero look on `dc`.
void PaintMokCheckButton(TCheckButtonControl* control, HDC dc, const TMokAeroLook& look,
                         TMokFunctionBtnSymbol symbol, bool focused);

class TMokCheckBox : public TCheckBox {
  QX_PERSISTENT(TMokCheckBox, TCheckBox)
  QX_MOK_AERO_LOOK_MEMBERS
 public:
  explicit TMokCheckBox(TComponent* owner) : TCheckBox(owner) {}
  static void Published(TPublisher<TMokCheckBox>& p);

 protected:
  void PaintWindow(HDC dc) override;
};

class TMokRadioButton : public TRadioButton {
  QX_PERSISTENT(TMokRadioButton, TRadioButton)
  QX_MOK_AERO_LOOK_MEMBERS
 public:
  explicit TMokRadioButton(TComponent* owner) : TRadioButton(owner) {}
  static void Published(TPublisher<TMokRadioButton>& p);

 protected:
  void PaintWindow(HDC dc) override;
};

