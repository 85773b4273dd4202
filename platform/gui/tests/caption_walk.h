// What a person sees of a window's captions, for the tests that walk a
// program's windows in both languages: every caption of a label, check box
// or radio button shows its whole text inside its parent and clear of its
// neighbours; and an English window keeps the rows of its Polish one, with
// buttons of the same size and captions no farther from their controls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/buttons.h"
#include "platform/gui/check_boxes.h"
#include "platform/gui/forms.h"
#include "platform/gui/labels.h"
#include "platform/gui/panels.h"
#include "platform/gui/shape_controls.h"

namespace caption_walk {

// The text a caption shows: "&x" underlines x, "&&" is one ampersand.
inline UnicodeString Shown(const UnicodeString& caption, bool accel) {
  if (!accel) return caption;
  UnicodeString out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

inline int TextWidth(TControl* c, const UnicodeString& text) {
  TBitmap bmp(4, 4);
  bmp.Canvas()->Font()->Assign(*c->Font());
  return bmp.Canvas()->TextExtent(text).cx;
}

inline TRect BoundsOf(TControl* c) { return TRect(c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()); }

// Where a caption's text lies in its parent.
struct Caption {
  TControl* control = nullptr;
  UnicodeString text;
  TRect room;  // the part of the control the text may take
  TRect ink;   // the part it does take
};

// False for a control that shows no one-line caption.
inline bool CaptionOf(TControl* c, Caption* out) {
  const TRect b = BoundsOf(c);
  if (auto* l = dynamic_cast<TLabel*>(c)) {
    if (l->WordWrap()) return false;
    out->text = Shown(l->Caption(), l->ShowAccelChar());
    out->room = b;
    const int w = TextWidth(c, out->text);
    if (l->Alignment() == taRightJustify) out->ink = TRect(b.Right - w, b.Top, b.Right, b.Bottom);
    else if (l->Alignment() == taCenter) out->ink = TRect(b.Left + (b.Width() - w) / 2, b.Top, b.Left + (b.Width() - w) / 2 + w, b.Bottom);
    else out->ink = TRect(b.Left, b.Top, b.Left + w, b.Bottom);
  } else if (auto* k = dynamic_cast<TCheckButtonControl*>(c)) {
    if (k->WordWrap()) return false;
    // The box takes 13 pixels and a gap of 4 on its side.
    out->text = Shown(k->Caption(), true);
    const int w = TextWidth(c, out->text);
    if (k->Alignment() == taRightJustify) {
      out->room = TRect(b.Left + 17, b.Top, b.Right, b.Bottom);
      out->ink = TRect(b.Left + 17, b.Top, b.Left + 17 + w, b.Bottom);
    } else {
      out->room = TRect(b.Left, b.Top, b.Right - 17, b.Bottom);
      out->ink = TRect(b.Right - 17 - w, b.Top, b.Right - 17, b.Bottom);
    }
  } else {
    return false;
  }
  out->control = c;
  return !out->text.empty() && out->text.find_first_not_of(u' ') != UnicodeString::npos;
}

inline bool Meet(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

inline bool Holds(const TRect& outer, const TRect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right && outer.Bottom >= inner.Bottom;
}

// The control's name with its parents' up to the form.
inline std::string Describe(TControl* c) {
  std::string s = c->Name();
  for (TControl* p = c->Parent(); p && !dynamic_cast<TCustomForm*>(p); p = p->Parent()) s = p->Name() + "." + s;
  return s;
}

// Every caption of a window that is cut off (by its control or its
// parent) or runs into a neighbour.
inline std::vector<std::string> Faults(TWinControl* parent) {
  std::vector<std::string> faults;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      const std::vector<std::string> inner = Faults(w);
      faults.insert(faults.end(), inner.begin(), inner.end());
    }
    Caption cap;
    if (!CaptionOf(c, &cap)) continue;
    const std::string what = Describe(c) + " \"" + WideToUtf8(cap.text) + "\"";
    if (cap.ink.Left < cap.room.Left || cap.ink.Right > cap.room.Right)
      faults.push_back(what + ": text " + std::to_string(cap.ink.Width()) + " px, room " + std::to_string(cap.room.Width()));
    if (cap.ink.Left < 0 || cap.ink.Right > parent->ClientWidth())
      faults.push_back(what + ": text ends at " + std::to_string(cap.ink.Right) + ", its parent at " +
                       std::to_string(parent->ClientWidth()));
    // A neighbour is a visible sibling that does not hold the caption (a
    // bevel or a frame drawn around it).
    for (int j = 0; j < parent->ControlCount(); ++j) {
      TControl* n = parent->Controls(j);
      if (n == c || !n->Visible()) continue;
      const TRect nb = BoundsOf(n);
      if (Holds(nb, BoundsOf(c))) continue;
      TRect ink = cap.ink;
      // Glyphs stand a pixel inside the text's box at top and bottom.
      ink.Top += 2;
      ink.Bottom -= 2;
      if (Meet(ink, nb)) faults.push_back(what + " runs into " + Describe(n));
    }
  }
  return faults;
}

// The look of a window's rows: the size of each button, and for each label
// with a control right of it on its row (not a label, not a frame round
// other controls) the pixels between its text and that control.
struct Rows {
  std::map<std::string, TSize> buttons;
  std::map<std::string, int> caption_gaps;
};

inline bool IsFrame(TControl* c) {
  return dynamic_cast<TBevel*>(c) || dynamic_cast<TCustomGroupBox*>(c) || dynamic_cast<TCustomPanel*>(c);
}

inline void AddRows(TWinControl* parent, Rows* rows) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (auto* w = dynamic_cast<TWinControl*>(c)) AddRows(w, rows);
    if (dynamic_cast<TCustomButton*>(c) || dynamic_cast<TSpeedButton*>(c))
      rows->buttons[Describe(c)] = TSize{c->Width(), c->Height()};
    auto* l = dynamic_cast<TLabel*>(c);
    Caption cap;
    if (!l || l->Alignment() != taLeftJustify || !CaptionOf(c, &cap)) continue;
    const TRect cb = BoundsOf(c);
    TControl* next = nullptr;
    for (int j = 0; j < parent->ControlCount(); ++j) {
      TControl* n = parent->Controls(j);
      const TRect nb = BoundsOf(n);
      if (n == c || !n->Visible() || nb.Left < cap.ink.Right || Holds(nb, cb)) continue;
      // On the row: beside the text's glyphs.
      if (!(nb.Top < cb.Bottom - 2 && cb.Top + 2 < nb.Bottom)) continue;
      if (!next || nb.Left < next->Left()) next = n;
    }
    if (next && !dynamic_cast<TLabel*>(next) && !IsFrame(next))
      rows->caption_gaps[Describe(c)] = next->Left() - cap.ink.Right;
  }
}

inline Rows RowsOf(TWinControl* form) {
  Rows rows;
  AddRows(form, &rows);
  return rows;
}

// Space a caption may keep from its control whatever the Polish one keeps.
constexpr int kCaptionGap = 4;
// A label farther than this from the control right of it in Polish is not
// that control's caption.
constexpr int kCaptionReach = 12;

// Where a translated window's rows differ from the Polish ones: a button
// of another size, a caption that stands farther from its control.
inline std::vector<std::string> Untidy(const Rows& polish, const Rows& other) {
  std::vector<std::string> faults;
  for (const auto& [name, size] : polish.buttons) {
    auto it = other.buttons.find(name);
    if (it == other.buttons.end()) continue;
    if (it->second.cx != size.cx || it->second.cy != size.cy)
      faults.push_back("button " + name + " is " + std::to_string(it->second.cx) + " x " + std::to_string(it->second.cy) +
                       ", in Polish " + std::to_string(size.cx) + " x " + std::to_string(size.cy));
  }
  for (const auto& [name, gap] : polish.caption_gaps) {
    if (gap > kCaptionReach) continue;
    auto it = other.caption_gaps.find(name);
    if (it == other.caption_gaps.end()) continue;
    if (it->second > std::max(gap, kCaptionGap))
      faults.push_back("caption " + name + " ends " + std::to_string(it->second) + " px before its control, in Polish " +
                       std::to_string(gap));
  }
  return faults;
}

}  // namespace caption_walk
