#pragma once
// Shapes and bevels: controls without a window that only draw. A shape is a
// figure in its own pen and brush (a colour swatch is a rectangle without
// outline); a bevel is a lowered or raised frame or line that groups other
// controls.
#include <memory>

#include "platform/gui/controls.h"
#include "platform/gui/graphics.h"

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
  QX_PERSISTENT(TShape, TGraphicControl)
 public:
  explicit TShape(TComponent* owner);
  ~TShape() override;
  static void Published(TPublisher<TShape>& p);
  TPen* Pen() const { return pen_.get(); }
  TBrush* Brush() const { return brush_.get(); }
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType s);

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  TShapeType shape_ = stRectangle;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  QX_PERSISTENT(TBevel, TGraphicControl)
 public:
  explicit TBevel(TComponent* owner);
  static void Published(TPublisher<TBevel>& p);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape s);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle s);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};
