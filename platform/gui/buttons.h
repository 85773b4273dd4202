#pragma once
// Push, bitmap and speed buttons, and the glyph and face drawing they share.
#include <memory>

#include "platform/gui/bitmap.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_types.h"

class TButton : public TCustomButton {
  QX_PERSISTENT(TButton, TCustomButton)
 public:
  explicit TButton(TComponent* owner);
  // True while the button is shown held down (mouse or space bar).
  bool Pressed() const { return down_; }
  void WndProc(TMessage& m) override;

 private:
  bool down_ = false;
};

// Draws a glyph cell (one of NumGlyphs side by side; the lower-left pixel
// is the transparent colour) and a caption as the bitmap and speed buttons
// lay them out. Shared by the button classes; `offset` moves the content of
// a pressed button.
void DrawButtonFace(TCanvas* canvas, const TRect& client, TBitmap* glyph, int num_glyphs, int glyph_index,
                    TButtonLayout layout, int margin, int spacing, const UnicodeString& caption, TFont* font,
                    bool enabled, int offset);

// The glyph of a button and where it goes beside the caption, shared by
// the bitmap and speed buttons. Each setter answers whether anything
// changed, so the button repaints only then.
struct TButtonGlyph {
  std::unique_ptr<TBitmap> bitmap = std::make_unique<TBitmap>();
  int num_glyphs = 1;  // 1..4 cells: up, disabled, down, latched
  TButtonLayout layout = blGlyphLeft;
  int margin = -1;  // -1 centres glyph and caption together
  int spacing = 4;

  void SetBitmap(TBitmap* b);
  bool SetNumGlyphs(int n);
  bool SetLayout(TButtonLayout l);
  bool SetMargin(int m);
  bool SetSpacing(int s);
  // Draws glyph cell `index` (the up cell when there is no such cell) and
  // the caption inside `inner`.
  void Draw(TCanvas* canvas, const TRect& inner, int index, const UnicodeString& caption, TFont* font,
            bool enabled, int offset) const;
};

class TBitBtn : public TButton {
  QX_PERSISTENT(TBitBtn, TButton)
 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;
  static void Published(TPublisher<TBitBtn>& p);
  // A kind sets the caption, modal result and Default/Cancel of the
  // standard button; bkClose closes the form when clicked.
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind k);
  TBitmap* Glyph() { return glyph_.bitmap.get(); }
  void SetGlyph(TBitmap* b);
  int NumGlyphs() const { return glyph_.num_glyphs; }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return glyph_.layout; }
  void SetLayout(TButtonLayout l);
  int Margin() const { return glyph_.margin; }
  void SetMargin(int m);
  int Spacing() const { return glyph_.spacing; }
  void SetSpacing(int s);
  void Click() override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  TBitBtnKind kind_ = bkCustom;
  TButtonGlyph glyph_;
};

// A button without a window: latches down in a group (GroupIndex), flat or
// raised.
class TSpeedButton : public TGraphicControl {
  QX_PERSISTENT(TSpeedButton, TGraphicControl)
 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;
  static void Published(TPublisher<TSpeedButton>& p);
  bool Down() const { return down_; }
  void SetDown(bool v);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int v);
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  TBitmap* Glyph() { return glyph_.bitmap.get(); }
  void SetGlyph(TBitmap* b);
  int NumGlyphs() const { return glyph_.num_glyphs; }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return glyph_.layout; }
  void SetLayout(TButtonLayout l);
  int Margin() const { return glyph_.margin; }
  void SetMargin(int m);
  int Spacing() const { return glyph_.spacing; }
  void SetSpacing(int s);
  // The state shown: up, disabled, held down by the mouse, latched.
  TButtonState State() const { return state_; }
  bool MouseInControl() const { return MouseInClient(); }
  void Click() override;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  TButtonState state_ = bsUp;

 private:
  void UpdateExclusive();
  bool down_ = false;
  bool dragging_ = false;
  int group_index_ = 0;
  bool allow_all_up_ = false;
  bool flat_ = false;
  TButtonGlyph glyph_;
};
