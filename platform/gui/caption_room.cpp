// Room for captions whose text outgrew the place a form gave them (a longer
// translation): a label or check box must neither cut its text off nor run
// under the control beside it.
#include <algorithm>
#include <vector>

#include "platform/gui/buttons.h"
#include "platform/gui/check_boxes.h"
#include "platform/gui/forms.h"
#include "platform/gui/labels.h"
#include "platform/gui/panels.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_private.h"

namespace qx::gui {
namespace {

// Space left between a caption's text and its neighbour.
constexpr int kGap = 4;
// The check mark and the space after it, before a check box's text.
constexpr int kBoxRoom = 17;
// The farthest a label stands from the control it is the caption of.
constexpr int kCaptionReach = 12;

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

bool IsButton(TControl* c) { return dynamic_cast<TCustomButton*>(c) || dynamic_cast<TSpeedButton*>(c); }

bool IsFrame(TControl* c) {
  return dynamic_cast<TBevel*>(c) || dynamic_cast<TCustomGroupBox*>(c) || dynamic_cast<TCustomPanel*>(c);
}

// Widens `parent` by `width` at x: what begins right of x moves right; what
// reaches over x grows, but a label keeps the size of its text and a button
// its size (it moves with the buttons beside it). A parent that is not a
// form makes its room in its own parent, at its right edge; `grow` is the
// child that does so here.
void Widen(TWinControl* parent, int x, int width, TControl* grow = nullptr) {
  std::vector<std::pair<TControl*, TRect>> placed;
  for (int i = 0; i < parent->ControlCount(); ++i) placed.emplace_back(parent->Controls(i), BoundsOf(parent->Controls(i)));
  if (auto* form = dynamic_cast<TCustomForm*>(parent)) form->SetClientWidth(form->ClientWidth() + width);
  else if (TWinControl* outer = parent->Parent()) Widen(outer, parent->Left() + parent->Width(), width, parent);
  else parent->SetWidth(parent->Width() + width);
  // Explicit bounds for all: anchors must not move anything twice.
  for (auto& [c, r] : placed) {
    const bool reaches_over = r.Left < x && r.Right > x && !dynamic_cast<TLabel*>(c);
    if (c == grow || (reaches_over && !IsButton(c))) c->SetBounds(r.Left, r.Top, r.Width() + width, r.Height());
    else if (r.Left >= x || reaches_over) c->SetBounds(r.Left + width, r.Top, r.Width(), r.Height());
    else c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

// The nearest control right of a caption on its row, or null.
TControl* NextInRow(const std::vector<TControl*>& mates, TControl* c) {
  TControl* next = nullptr;
  for (TControl* n : mates)
    if (n->Left() > c->Left() && (!next || n->Left() < next->Left())) next = n;
  return next;
}

// Mends one caption; true when something moved.
bool MakeRoom(TWinControl* parent, TControl* c) {
  const int right = TextRight(c);
  if (right < 0) return false;
  const std::vector<TControl*> mates = RowMates(parent, c);
  TControl* next = NextInRow(mates, c);
  int floor = 2;
  for (TControl* n : mates)
    if (n->Left() + n->Width() <= c->Left()) floor = std::max(floor, n->Left() + n->Width() + kGap);
  const bool check = dynamic_cast<TCheckButtonControl*>(c) != nullptr;
  bool moved = false;
  if (!next && right > parent->ClientWidth() - (check ? kGap : 0)) {
    // Nothing beside it, but its parent ends before its text does.
    Widen(parent, parent->ClientWidth(), right - (parent->ClientWidth() - kGap));
    moved = true;
  }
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
  if (over > 0) {
    Widen(parent, next->Left(), over);
    moved = true;
  }
  return moved;
}

// A label just left of a control on its row is that control's caption. It
// was laid out to end `gap` pixels before the control; a shorter text (a
// translation) or a control moved away by a widening must not leave it
// floating.
struct CaptionOfControl {
  TLabel* label;
  int gap;
};

std::vector<CaptionOfControl> CaptionsOfControls(TWinControl* parent) {
  std::vector<CaptionOfControl> found;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* l = dynamic_cast<TLabel*>(parent->Controls(i));
    if (!l || !l->Visible() || TextRight(l) < 0) continue;
    TControl* next = NextInRow(RowMates(parent, l), l);
    if (!next || dynamic_cast<TLabel*>(next) || IsFrame(next)) continue;
    const int width = l->LaidOutWidth() >= 0 ? l->LaidOutWidth() : l->Width();
    const int gap = next->Left() - (l->Left() + width);
    if (gap >= 0 && gap <= kCaptionReach) found.push_back({l, gap});
  }
  return found;
}

// Brings the captions back to their controls, never nearer than laid out.
void KeepBesideControls(TWinControl* parent, const std::vector<CaptionOfControl>& captions) {
  for (const CaptionOfControl& k : captions) {
    TControl* next = NextInRow(RowMates(parent, k.label), k.label);
    if (!next) continue;
    const int room = next->Left() - k.gap - (k.label->Left() + k.label->Width());
    if (room > 0) k.label->SetLeft(k.label->Left() + room);
  }
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* l = dynamic_cast<TLabel*>(parent->Controls(i))) l->SetLaidOut();
}

}  // namespace

void MakeRoomForCaptions(TWinControl* parent) {
  // Which label belongs to which control is read from the layout as it was
  // made, before anything here moves.
  const std::vector<CaptionOfControl> captions = CaptionsOfControls(parent);
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)); w && w->Visible()) MakeRoomForCaptions(w);
  // Top to bottom, left to right; a move can make room for or crowd
  // another caption, so the pass repeats a bounded number of times.
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<TControl*> texts;
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (parent->Controls(i)->Visible() && TextRight(parent->Controls(i)) >= 0) texts.push_back(parent->Controls(i));
    std::sort(texts.begin(), texts.end(), [](TControl* a, TControl* b) {
      return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    bool moved = false;
    for (TControl* c : texts) moved = MakeRoom(parent, c) || moved;
    if (!moved) break;
  }
  KeepBesideControls(parent, captions);
}

}  // namespace qx::gui
