#pragma once
// A push button whose caption runs over several lines: the caption is
// broken to fit the text rectangle, each line centred, the block centred
// vertically; a disabled button draws its lines embossed. The button draws
// itself: face, frame and focus in its four colours, then the caption.
#include <memory>

#include "platform/gui/std_controls.h"

class TMulBtn : public TButton {
  QX_PERSISTENT(TMulBtn, TButton)
 public:
  explicit TMulBtn(TComponent* owner);
  ~TMulBtn() override;
  static void Published(TPublisher<TMulBtn>& p);

  // Draws the caption into rect on the button's canvas in the look of state
  // (bsDisabled embossed, any other in the canvas's font colour).
  void DrawTextA(const TRect& rect, TButtonState state);

  // The canvas the caption is drawn on: the device context of the drawing
  // under way (AttachCanvas), else the button's own.
  TCanvas* Canvas();
  void AttachCanvas(HDC dc) { attached_ = dc; }

  TColor HighlightColor() const { return highlight_color_; }
  void SetHighlightColor(TColor v);
  TColor FaceColor() const { return face_color_; }
  void SetFaceColor(TColor v);
  TColor ShadowColor() const { return shadow_color_; }
  void SetShadowColor(TColor v);
  TColor FrameColor() const { return frame_color_; }
  void SetFrameColor(TColor v);

 protected:
  void PaintWindow(HDC dc) override;

 private:
  std::unique_ptr<TControlCanvas> canvas_;
  HDC attached_ = nullptr;
  bool flag_ = false;  // kept for owner drawing; nothing here reads it
  TColor highlight_color_ = clBtnHighlight;
  TColor face_color_ = clBtnFace;
  TColor shadow_color_ = clBtnShadow;
  TColor frame_color_ = clWindowFrame;
};
