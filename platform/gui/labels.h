#pragma once
// Texts on a dialog: labels (no window of their own) and static texts.
#include "platform/gui/controls.h"
#include "platform/gui/std_types.h"
#include "platform/gui/style_elements.h"

class TLabel : public TGraphicControl {
  QX_PERSISTENT(TLabel, TGraphicControl)
 public:
  explicit TLabel(TComponent* owner);
  static void Published(TPublisher<TLabel>& p);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool ShowAccelChar() const { return show_accel_; }
  void SetShowAccelChar(bool v);
  // The control the label's accelerator key gives the focus to.
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* c) {
    focus_control_ = c;
    if (c) c->FreeNotification(this);
  }
  void Dispatch(TMessage& m) override;
  // Fits the size to the text (AutoSize).
  void AdjustBounds();
  // The width the label was laid out for: its width before its text first
  // changed (a design text replaced by a translation), or -1 while its text
  // is still the one it was laid out with. The caption fitting of its
  // form's first showing uses it to keep a caption beside its control, and
  // then takes the label's place as laid out for good (SetLaidOut): texts
  // changed later, while the program runs, are not followed.
  int LaidOutWidth() const { return laid_out_ ? -1 : laid_out_width_; }
  void SetLaidOut() { laid_out_ = true; }

 protected:
  void Paint() override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  UINT TextFlags() const;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool auto_size_ = true;
  bool word_wrap_ = false;
  bool transparent_ = false;
  bool show_accel_ = true;
  TWinControl* focus_control_ = nullptr;
  int laid_out_width_ = -1;
  bool had_text_ = false;
  bool laid_out_ = false;
};

class TStaticText : public TWinControl {
  QX_PERSISTENT(TStaticText, TWinControl)
 public:
  explicit TStaticText(TComponent* owner);
  static void Published(TPublisher<TStaticText>& p);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TStaticBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TStaticBorderStyle s);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  bool ShowAccelChar() const { return show_accel_; }
  void SetShowAccelChar(bool v) { show_accel_ = v; Invalidate(); }
  // Transparent: the parent's colour shows behind the text instead of Color.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // Which parts a visual style would paint (there are none here: kept only).
  TStyleElements StyleElements() const { return style_elements_; }
  void SetStyleElements(TStyleElements v) { style_elements_ = v; }
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* c) {
    focus_control_ = c;
    if (c) c->FreeNotification(this);
  }
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  void AdjustBounds();
  TAlignment alignment_ = taLeftJustify;
  TStaticBorderStyle border_style_ = sbsNone;
  bool auto_size_ = true;
  bool show_accel_ = true;
  bool transparent_ = false;
  TStyleElements style_elements_ = StyleElementsDefault;
  TWinControl* focus_control_ = nullptr;
};
