#pragma once
// The themed edit, memo and date-time picker: the platform controls, whose
// border in the Aero look is repainted flat (a one-pixel frame with rounded
// corners in the colour behind, the accent colour while focused, the
// disabled palette while disabled), with the disabled contents painted by
// the control itself.
#include "lib/controls/mok_aero_look.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

class TMokEdit : public TEdit {
  QX_PERSISTENT(TMokEdit, TEdit)
  QX_MOK_AERO_LOOK_MEMBERS
 public:
  explicit TMokEdit(TComponent* owner) : TEdit(owner) {}
  static void Published(TPublisher<TMokEdit>& p);
  // Repaints the frame with the contents.
  void Invalidate() override;
  void Dispatch(TMessage& m) override;

 protected:
  void WidgetCreated() override;
  void PaintWindow(HDC dc) override;
  void MokWMNCPaint(TMessage& m);
};

class TMokMemo : public TMemo {
  QX_PERSISTENT(TMokMemo, TMemo)
  QX_MOK_AERO_LOOK_MEMBERS
 public:
  explicit TMokMemo(TComponent* owner) : TMemo(owner) {}
  static void Published(TPublisher<TMokMemo>& p);
  void Invalidate() override;
  void Dispatch(TMessage& m) override;

 protected:
  void WidgetCreated() override;
  void PaintWindow(HDC dc) override;
  void MokWMNCPaint(TMessage& m);
};

class TMokDateTimePicker : public TDateTimePicker {
  QX_PERSISTENT(TMokDateTimePicker, TDateTimePicker)
  QX_MOK_AERO_LOOK_MEMBERS
 public:
  explicit TMokDateTimePicker(TComponent* owner) : TDateTimePicker(owner) {}
  static void Published(TPublisher<TMokDateTimePicker>& p);
  void Invalidate() override;
  void Dispatch(TMessage& m) override;

 protected:
  void WidgetCreated() override;
  void PaintWindow(HDC dc) override;
  void MokWMNCPaint(TMessage& m);
};
