#include "platform/gui/margins.h"

#include "platform/gui/controls.h"

void TMargins::Published(TPublisher<TMargins>& p) {
  p.Integer("Left", &TMargins::Left, &TMargins::SetLeft).Default(3);
  p.Integer("Top", &TMargins::Top, &TMargins::SetTop).Default(3);
  p.Integer("Right", &TMargins::Right, &TMargins::SetRight).Default(3);
  p.Integer("Bottom", &TMargins::Bottom, &TMargins::SetBottom).Default(3);
}

void TMargins::Set(int& field, int v) {
  if (field == v) return;
  field = v;
  Changed();
}

void TMargins::SetBounds(int left, int top, int right, int bottom) {
  if (left == left_ && top == top_ && right == right_ && bottom == bottom_) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  Changed();
}

void TMargins::Assign(TPersistent* source) {
  if (auto* m = dynamic_cast<TMargins*>(source)) {
    SetBounds(m->left_, m->top_, m->right_, m->bottom_);
    return;
  }
  TPersistent::Assign(source);
}

void TMargins::Changed() {
  if (control_ && control_->AlignWithMargins() && control_->Parent()) control_->Parent()->Realign();
}
