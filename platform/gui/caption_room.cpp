// Room for captions whose text outgrew the place a form gave them (a longer
// translation): a label or check box must neither cut its text off nor run
// under the control beside it.
#include <algorithm>
#include <vector>

#include "platform/gui/check_boxes.h"
#include "platform/gui/forms.h"
#include "platform/gui/labels.h"
#include "platform/gui/panels.h"
#include "platform/gui/std_private.h"

namespace qx::gui {
namespace {

// Space left between a caption's text and its neighbour.
constexpr int kGap = 4;
// The check mark and the space after it, before a check box's text.
constexpr int kBoxRoom = 17;

TRect BoundsOf(TControl* c) { return TRect(c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()); }

bool Holds(const TRect& outer, const TRect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right && outer.Bottom >= inner.Bottom;
}

// Where the text of a caption would end, or -1 for a control whose text
// does not lie in one line after its left edge.
int TextRight(TControl* c) {
  if (auto* l = dynamic_cast<TLabel*>(c)) {
    if (!l->AutoSize() || l->WordWrap() || l->Alignment() != taLeftJustify) return -1;
    return l->Left() + l->Width();
  }
  if (auto* k = dynamic_cast<TCheckButtonControl*>(c)) {
    // A radio group lays its buttons out itself.
    if (k->WordWrap() || k->Alignment() != taRightJustify || dynamic_cast<TRadioGroup*>(k->Parent())) return -1;
    const UnicodeString text = StripAccel(k->Caption());
    if (text.empty()) return -1;
    return k->Left() + kBoxRoom + MeasureCanvas(k->Font())->TextExtent(text).cx + 1;
  }
  return -1;
}

// The controls of the caption's row that do not hold it, with their
// glyphs' band: a pixel or two of a text's box above and below is empty.
std::vector<TControl*> RowMates(TWinControl* parent, TControl* c) {
  std::vector<TControl*> mates;
  const TRect cb = BoundsOf(c);
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* n = parent->Controls(i);
    if (n == c || !n->Visible()) continue;
    const TRect nb = BoundsOf(n);
    if (Holds(nb, cb)) continue;
    if (nb.Top < cb.Bottom - 2 && cb.Top + 2 < nb.Bottom) mates.push_back(n);
  }
  return mates;
}

// Widens the form by `width` at x: what begins right of x moves right,
// what reaches over x grows (a label keeps the size of its text).
void InsertColumn(TCustomForm* form, int x, int width) {
  std::vector<std::pair<TControl*, TRect>> placed;
  for (int i = 0; i < form->ControlCount(); ++i) placed.emplace_back(form->Controls(i), BoundsOf(form->Controls(i)));
  form->SetClientWidth(form->ClientWidth() + width);
  // Explicit bounds for all: anchors must not move anything twice.
  for (auto& [c, r] : placed) {
    if (r.Left >= x) c->SetBounds(r.Left + width, r.Top, r.Width(), r.Height());
    else if (r.Right > x && !dynamic_cast<TLabel*>(c)) c->SetBounds(r.Left, r.Top, r.Width() + width, r.Height());
    else c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

// Mends one caption; true when something moved.
bool MakeRoom(TWinControl* parent, TControl* c) {
  const int right = TextRight(c);
  if (right < 0) return false;
  const std::vector<TControl*> mates = RowMates(parent, c);
  TControl* next = nullptr;
  int floor = 2;
  for (TControl* n : mates) {
    if (n->Left() > c->Left() && (!next || n->Left() < next->Left())) next = n;
    if (n->Left() + n->Width() <= c->Left()) floor = std::max(floor, n->Left() + n->Width() + kGap);
  }
  const bool check = dynamic_cast<TCheckButtonControl*>(c) != nullptr;
  bool moved = false;
  if (check && right > c->Left() + c->Width()) {
    // A check box grows to its text as far as its row lets it.
    const int limit = next ? next->Left() - kGap : parent->ClientWidth() - kGap;
    const int width = std::min(right, limit) - c->Left();
    if (width > c->Width()) {
      c->SetWidth(width);
      moved = true;
    }
  }
  if (!next || right <= next->Left()) return moved;
  // Leftwards into free room first, so the caption still ends at its control.
  int over = right - (next->Left() - kGap);
  const int shift = std::min(over, std::max(0, c->Left() - floor));
  if (shift > 0) {
    c->SetLeft(c->Left() - shift);
    over -= shift;
    moved = true;
  }
  auto* form = dynamic_cast<TCustomForm*>(parent);
  if (over > 0 && form) {
    InsertColumn(form, next->Left(), over);
    moved = true;
  }
  return moved;
}

}  // namespace

void MakeRoomForCaptions(TWinControl* parent) {
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)); w && w->Visible()) MakeRoomForCaptions(w);
  // Top to bottom, left to right; a move can make room for or crowd
  // another caption, so the pass repeats a bounded number of times.
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<TControl*> captions;
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (parent->Controls(i)->Visible() && TextRight(parent->Controls(i)) >= 0) captions.push_back(parent->Controls(i));
    std::sort(captions.begin(), captions.end(), [](TControl* a, TControl* b) {
      return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    bool moved = false;
    for (TControl* c : captions) moved = MakeRoom(parent, c) || moved;
    if (!moved) return;
  }
}

}  // namespace qx::gui
