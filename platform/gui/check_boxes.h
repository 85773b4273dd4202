#pragma once
// Check boxes and radio buttons.
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_types.h"

// What check boxes and radio buttons share: pressed by the left button or
// the space bar, toggled when released over the control.
class TCheckButtonControl : public TButtonControl {
  QX_PERSISTENT(TCheckButtonControl, TButtonControl)
 public:
  explicit TCheckButtonControl(TComponent* owner);
  static void Published(TPublisher<TCheckButtonControl>& p);
  // Box on the left (taRightJustify, the default) or on the right.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;

 protected:
  // The user toggled the control.
  virtual void Toggle() = 0;
  virtual bool IsRadio() const = 0;
  virtual UINT CheckState() const = 0;  // DFCS_CHECKED or 0, DFCS_... for grayed
  void PaintWindow(HDC dc) override;
  bool pressed_ = false;

 private:
  TAlignment alignment_ = taRightJustify;
  bool word_wrap_ = false;
};

class TCheckBox : public TCheckButtonControl {
  QX_PERSISTENT(TCheckBox, TCheckButtonControl)
 public:
  explicit TCheckBox(TComponent* owner);
  static void Published(TPublisher<TCheckBox>& p);
  bool Checked() const { return state_ == cbChecked; }
  // Setting it changes the state and fires OnClick, as a user's click does.
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool v) { allow_grayed_ = v; }

 protected:
  void Toggle() override;
  bool IsRadio() const override { return false; }
  UINT CheckState() const override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
};

class TRadioButton : public TCheckButtonControl {
  QX_PERSISTENT(TRadioButton, TCheckButtonControl)
 public:
  explicit TRadioButton(TComponent* owner);
  static void Published(TPublisher<TRadioButton>& p);
  bool Checked() const { return checked_; }
  // Checking one clears the other radio buttons of the same parent; only
  // the checked one is a tab stop.
  void SetChecked(bool v);
  void Dispatch(TMessage& m) override;

 protected:
  void Toggle() override;
  bool IsRadio() const override { return true; }
  UINT CheckState() const override;

 private:
  bool checked_ = false;
};
