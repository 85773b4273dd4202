// Check boxes and radio buttons.
#include "platform/gui/check_boxes.h"

#include <algorithm>

#include "platform/gui/menus.h"
#include "platform/gui/std_private.h"

using qx::gui::Window;
using namespace qx::gui;

// Draws check boxes and radio buttons itself and turns the mouse, the space bar and the
// accelerator into one call, Toggle, which each kind maps to its next state. Messages pass through
// Dispatch and then DefaultHandler, which tracks a press in pressed_; PaintWindow reads that flag
// and asks CheckState for the mark. OnClick comes from the change of state, not from the mouse, so
// setting a state from code fires it too, except while the form is loading.
TCheckButtonControl::TCheckButtonControl(TComponent* owner) : TButtonControl(owner) {
  EnsureMenuHooks();
  // csClickEvents is left out on purpose: with it TControl::WMMouseButton would call Click on
  // release as well, and one press would fire OnClick twice.
  SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 97, 17);
}

void TCheckButtonControl::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}
void TCheckButtonControl::SetWordWrap(bool v) {
  if (v == word_wrap_) return;
  word_wrap_ = v;
  Invalidate();
}

void TCheckButtonControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_BUTTON | (IsRadio() ? DLGC_RADIOBUTTON : 0);
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, GetText()) && CanFocus()) {
        SetFocus();
        // Taking the focus can fail or be undone by a handler, so the control toggles only if the
        // focus really arrived.
        if (Focused()) Toggle();
        m.Result = 1;
        return;
      }
      m.Result = 0;
      return;
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      Invalidate();
      return;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      // The base handles the focus change first, so the repaint draws or drops the focus rectangle
      // by the new state.
      TButtonControl::Dispatch(m);
      Invalidate();
      return;
    default: break;
  }
  TButtonControl::Dispatch(m);
}

// TControl::WMMouseButton calls this before its own mouse events, so on a release the toggle and
// its OnClick come before OnMouseUp.
void TCheckButtonControl::DefaultHandler(TMessage& m) {
  Window* w = WindowData();
  if (w && Enabled()) {
    switch (m.Msg) {
      case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
        pressed_ = true;
        SetCapture(Handle());
        if (CanFocus() && !Focused()) SetFocus();
        Invalidate();
        break;
      case WM_LBUTTONUP: {
        // The flag is saved and cleared before the capture goes, because losing the capture comes
        // back here as WM_CAPTURECHANGED and clears it.
        bool was = pressed_;
        pressed_ = false;
        if (GetCapture() == Handle()) ReleaseCapture();
        Invalidate();
        // With the capture held, a release outside also arrives here; it ends the press without
        // toggling. Toggle comes last, as an OnClick handler may free the control.
        if (was && ClientRect().Contains(LParamToPoint(m.LParam))) Toggle();
        return;
      }
      case WM_KEYDOWN:
        if (m.WParam == VK_SPACE) {
          pressed_ = true;
          Invalidate();
        }
        break;
      case WM_KEYUP:
        // A key released here but pressed elsewhere finds pressed_ false and does not toggle.
        if (m.WParam == VK_SPACE && pressed_) {
          pressed_ = false;
          Invalidate();
          Toggle();
          return;
        }
        break;
      // Losing the capture or the focus in mid-press cancels it; the later release then toggles
      // nothing.
      case WM_CAPTURECHANGED: case WM_KILLFOCUS:
        if (pressed_) {
          pressed_ = false;
          Invalidate();
        }
        break;
      default: break;
    }
  }
  TButtonControl::DefaultHandler(m);
}

void TCheckButtonControl::PaintWindow(HDC dc) {
  TRect r = ClientRect();
  const int box = 13;
  bool left = alignment_ == taRightJustify;
  // The box is centred in the height: a control 17 high gives (17 - 13) / 2 = 2, so the box spans
  // 2 to 15.
  TRect b = left ? TRect(0, (r.Height() - box) / 2, box, (r.Height() - box) / 2 + box)
                 : TRect(r.Right - box, (r.Height() - box) / 2, r.Right, (r.Height() - box) / 2 + box);
  UINT state = (IsRadio() ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | CheckState();
  if (pressed_) state |= DFCS_PUSHED;
  if (!Enabled()) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &b, DFC_BUTTON, state);
  // Box and space take 13 + 4 = 17 pixels, which kBoxRoom in caption_room.cpp must match to
  // measure the text rightly.
  TRect t = left ? TRect(box + 4, 0, r.Right, r.Bottom) : TRect(0, 0, r.Right - box - 4, r.Bottom);
  SelectFont(dc, Font());
  UnicodeString text = GetText();
  UINT flags = word_wrap_ ? DT_WORDBREAK : DT_SINGLELINE;
  TSize s = TextSize(dc, text, flags, word_wrap_ ? t.Width() : 0);
  TRect tr = t;
  tr.Top = (r.Height() - s.cy) / 2;
  tr.Bottom = tr.Top + s.cy;
  if (!left) tr.Left = std::max(t.Left, t.Right - s.cx);
  tr.Right = std::min(t.Right, tr.Left + s.cx);
  DrawCaption(dc, text, tr, flags, Font()->Color(), Enabled());
  if (Focused() && !text.empty()) {
    TRect f = tr;
    InflateRect(&f, 1, 1);
    // The rectangle is one pixel larger than the text on each side, so it is held off the box and
    // inside the control.
    f.Left = std::max(f.Left, left ? box + 2 : 0);
    f.Top = std::max(0, f.Top);
    f.Bottom = std::min(r.Bottom, f.Bottom);
    f.Right = std::min(r.Right, f.Right);
    SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnFace)));
    DrawFocusRect(dc, &f);
  }
}

void TCheckButtonControl::Published(TPublisher<TCheckButtonControl>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TCheckButtonControl::Alignment,
         &TCheckButtonControl::SetAlignment)
      .Default(taRightJustify);
  p.Boolean("WordWrap", &TCheckButtonControl::WordWrap, &TCheckButtonControl::SetWordWrap).Default(false);
}

TCheckBox::TCheckBox(TComponent* owner) : TCheckButtonControl(owner) {}

void TCheckBox::Published(TPublisher<TCheckBox>& p) {
  p.Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
  p.Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
  p.Enum("State", {"cbUnchecked", "cbChecked", "cbGrayed"}, &TCheckBox::State, &TCheckBox::SetState)
      .Default(cbUnchecked);
}

// Setting the present state again does nothing, so OnClick fires on real changes only.
void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  Invalidate();
  if (!ComponentState().Contains(csLoading)) Click();
}

// With grayed allowed the cycle is unchecked, grayed, checked, unchecked. A grayed state set from
// code still leads to checked when grayed is not allowed.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allow_grayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

UINT TCheckBox::CheckState() const {
  if (state_ == cbChecked) return DFCS_CHECKED;
  if (state_ == cbGrayed) return DFCS_CHECKED | DFCS_INACTIVE;
  return 0;
}

TRadioButton::TRadioButton(TComponent* owner) : TCheckButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  SetTabStop(false);
}

void TRadioButton::Published(TPublisher<TRadioButton>& p) {
  p.Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
}

// Clearing the siblings calls this method with false, which neither walks the parent again nor
// clicks, so the recursion ends after one level. OnClick fires for the newly checked button alone,
// once the others are clear.
void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  SetTabStop(v);
  Invalidate();
  if (v) {
    if (TWinControl* p = Parent()) {
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r != this) r->SetChecked(false);
    }
    if (!ComponentState().Contains(csLoading)) Click();
  }
}

// Clicking a button that is already checked changes nothing, since SetChecked returns early.
void TRadioButton::Toggle() { SetChecked(true); }

UINT TRadioButton::CheckState() const { return checked_ ? DFCS_CHECKED : 0; }

void TRadioButton::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // DLGC_WANTARROWS asks for the arrow keys to be sent here instead of being used for dialog
    // navigation.
    m.Result = DLGC_BUTTON | DLGC_RADIOBUTTON | DLGC_WANTARROWS;
    return;
  }
  if (m.Msg == WM_KEYDOWN && (m.WParam == VK_UP || m.WParam == VK_DOWN || m.WParam == VK_LEFT ||
                              m.WParam == VK_RIGHT)) {
    // Arrows move to the next radio button of the group and check it.
    bool fwd = m.WParam == VK_DOWN || m.WParam == VK_RIGHT;
    if (TWinControl* p = Parent()) {
      std::vector<TRadioButton*> group;
      for (int i = 0; i < p->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r->CanFocus()) group.push_back(r);
      // Stable, so buttons with equal tab orders keep their order within the parent.
      std::stable_sort(group.begin(), group.end(),
                       [](TRadioButton* a, TRadioButton* b) { return a->TabOrder() < b->TabOrder(); });
      auto it = std::find(group.begin(), group.end(), this);
      if (it != group.end() && group.size() > 1) {
        size_t i = static_cast<size_t>(it - group.begin());
        size_t n = group.size();
        // Wraps at both ends: with three buttons, going back from index 0 gives (0 + 3 - 1) % 3 =
        // 2. Adding n keeps the unsigned index from going below zero.
        TRadioButton* next = group[fwd ? (i + 1) % n : (i + n - 1) % n];
        next->SetFocus();
        next->SetChecked(true);
      }
    }
    // The key is cleared so that whoever sees the message afterwards does not act on the arrow
    // again.
    m.WParam = 0;
    return;
  }
  TCheckButtonControl::Dispatch(m);
}
