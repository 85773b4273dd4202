// Controls: bounds, parents, look, alignment, messages, focus and keyboard.
#include "platform/gui/controls.h"

#include <algorithm>

#include <QImage>
#include <QRect>
#include <QCursor>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/canvas_paint.h"
#include "platform/gui/control_private.h"
#include "platform/gui/parent_window.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/gui_app.h"

using qx::gui::Window;

namespace {
// A function-local static is built on first use, so a hook can be set even during static
// initialisation. Until SetPopupMenuHook runs it is empty, and WMContextMenu then passes the
// request on instead of showing a menu.
TPopupMenuHook& PopupHook() {
  static TPopupMenuHook hook;
  return hook;
}

}  // namespace

void SetPopupMenuHook(TPopupMenuHook hook) { PopupHook() = std::move(hook); }

// ---------------------------------------------------------------------------
// TSizeConstraints

void TSizeConstraints::Published(TPublisher<TSizeConstraints>& p) {
  // Zero is the default because Constrain takes a maximum of 0 as no limit, and a minimum of 0
  // restricts nothing.
  p.Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
  p.Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
  p.Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
  p.Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// The limit set last wins: a maximum below the new minimum is raised to it. With a maximum of 200,
// SetMinWidth(300) leaves both at 300. A maximum of 0 means no limit and stays 0; negative input
// counts as 0.
void TSizeConstraints::SetMinWidth(int v) {
  if (v == min_w_) return;
  min_w_ = std::max(0, v);
  if (max_w_ > 0 && max_w_ < min_w_) max_w_ = min_w_;
  Changed();
}
void TSizeConstraints::SetMinHeight(int v) {
  if (v == min_h_) return;
  min_h_ = std::max(0, v);
  if (max_h_ > 0 && max_h_ < min_h_) max_h_ = min_h_;
  Changed();
}
// The mirror of SetMinWidth, where the minimum gives way. With a minimum of 300, SetMaxWidth(200)
// lowers the minimum to 200, while SetMaxWidth(0) lifts the limit and keeps the minimum.
void TSizeConstraints::SetMaxWidth(int v) {
  if (v == max_w_) return;
  max_w_ = std::max(0, v);
  if (max_w_ > 0 && min_w_ > max_w_) min_w_ = max_w_;
  Changed();
}
void TSizeConstraints::SetMaxHeight(int v) {
  if (v == max_h_) return;
  max_h_ = std::max(0, v);
  if (max_h_ > 0 && min_h_ > max_h_) min_h_ = max_h_;
  Changed();
}
// Copies the four limits before a single Changed, so the control is not resized by a half-copied
// set. control_ is not copied: the limits still belong to the same control.
void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
    min_w_ = s->min_w_;
    min_h_ = s->min_h_;
    max_w_ = s->max_w_;
    max_h_ = s->max_h_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
// Works on the caller's variables. With a minimum of 50 and a maximum of 200, 500 becomes 200 and
// 20 becomes 50. The minimum is applied last, so it would win over a smaller maximum.
void TSizeConstraints::Constrain(int& w, int& h) const {
  if (max_w_ > 0 && w > max_w_) w = max_w_;
  if (max_h_ > 0 && h > max_h_) h = max_h_;
  if (w < min_w_) w = min_w_;
  if (h < min_h_) h = min_h_;
}
// Setting the bounds the control already has sends them through Constrain again; SetBounds returns
// early if the new limits change nothing.
void TSizeConstraints::Changed() {
  if (control_) control_->SetBounds(control_->Left(), control_->Top(), control_->Width(), control_->Height());
}

// ---------------------------------------------------------------------------
// TFontProperties

namespace {
struct CharsetName {
  int value;
  const char* name;
};
// Searched by value to write a form text and by name to read one. A value or name that is not in
// the table makes the conversion return false.
constexpr CharsetName kCharsets[] = {
    {0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},   {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},  {130, "JOHAB_CHARSET"},  {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};
}  // namespace

void TFontProperties::Published(TPublisher<TFontProperties>& p) {
  p.Integer("Charset", [](const TFontProperties* f) { return static_cast<std::int64_t>(f->font_->Charset()); },
            [](TFontProperties* f, std::int64_t v) { f->font_->SetCharset(static_cast<BYTE>(v)); })
      .NoDefault()
      .Idents(
          [](std::int64_t v, AnsiString& s) {
            for (const CharsetName& c : kCharsets)
              if (c.value == v) {
                s = c.name;
                return true;
              }
            return false;
          },
          [](const AnsiString& s, std::int64_t& v) {
            for (const CharsetName& c : kCharsets)
              if (SameText(s, c.name)) {
                v = c.value;
                return true;
              }
            return false;
          });
  p.Color("Color", [](const TFontProperties* f) { return f->font_->Color(); },
          [](TFontProperties* f, std::int64_t v) { f->font_->SetColor(static_cast<TColor>(v)); })
      .NoDefault();
  p.Integer("Height", [](const TFontProperties* f) { return f->font_->Height(); },
            [](TFontProperties* f, std::int64_t v) { f->font_->SetHeight(static_cast<int>(v)); })
      .NoDefault();
  p.String("Name", [](const TFontProperties* f) { return WideToAnsi(f->font_->Name()); },
           [](TFontProperties* f, const AnsiString& v) { f->font_->SetName(v); });
  p.Enum("Pitch", {"fpDefault", "fpVariable", "fpFixed"},
         [](const TFontProperties* f) { return static_cast<std::int64_t>(f->font_->Pitch()); },
         [](TFontProperties* f, std::int64_t v) { f->font_->SetPitch(static_cast<TFontPitch>(v)); })
      .Default(fpDefault);
  // Not stored, because Height already carries the size in a form text.
  p.Integer("Size", [](const TFontProperties* f) { return f->font_->Size(); },
            [](TFontProperties* f, std::int64_t v) { f->font_->SetSize(static_cast<int>(v)); })
      .Stored(false);
  // Bit i stands for the i-th name, so the names must follow the values of TFontStyle. Bold with
  // underline is bit 0 and bit 2, 1 + 4 = 5.
  p.Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
        [](const TFontProperties* f) {
          std::int64_t bits = 0;
          for (int i = 0; i < 4; ++i)
            if (f->font_->Style().Contains(static_cast<TFontStyle>(i))) bits |= 1 << i;
          return bits;
        },
        [](TFontProperties* f, std::int64_t v) {
          TFontStyles s;
          for (int i = 0; i < 4; ++i)
            if (v & (1 << i)) s << static_cast<TFontStyle>(i);
          f->font_->SetStyle(s);
        });
}

// Copies the contents into the font this object already points to. The pointer stays, since the
// control owns that font and has wired its OnChange.
void TFontProperties::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TFontProperties*>(source)) {
    font_->Assign(*s->font_);
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner)
    : TComponent(owner),
      constraints_(std::make_unique<TSizeConstraints>(this)),
      margins_(std::make_unique<TMargins>(this)),
      font_(std::make_unique<TFont>()),
      font_props_(std::make_unique<TFontProperties>(font_.get())) {
  // Set in the body, so that building the font does not run FontOnChange on a half-built control.
  font_->OnChange = [this](TObject*) { FontOnChange(); };
  // Messages enter through WindowProc, so code may replace it to see them before WndProc does; a
  // replacement has to call the former one to keep the control working.
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

// ControlDestroyed comes first, so that a ControlWatch further up the stack reports the control as
// gone. A windowed control has already left its parent in ~TWinControl; graphic ones leave here.
// OnChange is cleared because font_ outlives this body and the callback captures this.
TControl::~TControl() {
  qx::gui::ControlDestroyed(this);
  if (parent_) parent_->RemoveControl(this);
  font_->OnChange = nullptr;
}

void TControl::Published(TPublisher<TControl>& p) {
  p.Integer("Left", &TControl::Left, &TControl::SetLeft).NoDefault();
  p.Integer("Top", &TControl::Top, &TControl::SetTop).NoDefault();
  auto size_stored = std::function<bool(const TPersistent*)>(
      [](const TPersistent* o) { return static_cast<const TControl*>(o)->StoresBoundsSize(); });
  p.Integer("Width", &TControl::Width, &TControl::SetWidth).NoDefault().Stored(size_stored);
  p.Integer("Height", &TControl::Height, &TControl::SetHeight).NoDefault().Stored(size_stored);
  // The names must stand in the order of TAlign, since a name is matched to a value by its
  // position.
  p.Enum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, &TControl::Align,
         &TControl::SetAlign)
      .Default(alNone);
  // The default 3 is {akLeft, akTop}: bit 0 plus bit 1, 1 + 2.
  p.Set("Anchors", {"akLeft", "akTop", "akRight", "akBottom"},
        [](const TControl* c) { return static_cast<std::int64_t>(c->Anchors().Bits()); },
        [](TControl* c, std::int64_t v) { c->SetAnchors(TAnchors::FromBits(static_cast<unsigned>(v))); })
      .Default(3);
  p.Object("Constraints", [](TControl* c) { return c->Constraints(); });
  p.Boolean("AlignWithMargins", &TControl::AlignWithMargins, &TControl::SetAlignWithMargins);
  p.Object("Margins", [](TControl* c) { return c->Margins(); });
  // A caption equal to the component's name is not stored, so a form text without a Caption may
  // still belong to a control that shows its name.
  p.WideString("Caption", [](const TControl* c) { return c->GetText(); },
               [](TControl* c, const UnicodeString& s) { c->SetText(s); })
      .Stored(std::function<bool(const TPersistent*)>([](const TPersistent* o) {
        auto* c = static_cast<const TControl*>(o);
        return c->ControlStyle().Contains(csSetCaption) && !c->GetText().empty() && c->GetText() != AnsiToWide(c->Name());
      }));
  // Colour, font and ShowHint are stored when they are the control's own. Reading one back goes
  // through its setter, which ends following the parent, so the matching parent flag comes out
  // right as well.
  p.Color("Color", &TControl::Color, &TControl::SetColor)
      .Stored(std::function<bool(const TPersistent*)>([](const TPersistent* o) { return !static_cast<const TControl*>(o)->ParentColor(); }));
  p.Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(1);
  p.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(1);
  p.Object("Font", [](TControl* c) { return c->FontProperties(); })
      .Stored(std::function<bool(const TPersistent*)>(
          [](const TPersistent* o) { return !static_cast<const TControl*>(o)->ParentFont(); }));
  p.Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(1);
  p.Boolean("Visible", &TControl::Visible, &TControl::SetVisible).Default(1);
  p.WideString("Hint", &TControl::Hint, [](TControl* c, const UnicodeString& s) { c->SetHint(s); });
  p.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
      .Stored(std::function<bool(const TPersistent*)>([](const TPersistent* o) { return !static_cast<const TControl*>(o)->ParentShowHint(); }));
  p.Boolean("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(1);
  p.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(0);
  p.Event("OnClick", &TControl::OnClick);
  p.Event("OnDblClick", &TControl::OnDblClick);
  p.Event("OnMouseDown", &TControl::OnMouseDown);
  p.Event("OnMouseUp", &TControl::OnMouseUp);
  p.Event("OnMouseMove", &TControl::OnMouseMove);
  p.Event("OnMouseEnter", &TControl::OnMouseEnter);
  p.Event("OnMouseLeave", &TControl::OnMouseLeave);
  p.Event("OnResize", &TControl::OnResize);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

// Margins count in the layout of aligned controls, so an unaligned one needs no new layout.
void TControl::SetAlignWithMargins(bool v) {
  if (v == align_with_margins_) return;
  align_with_margins_ = v;
  if (parent_ && align_ != alNone) parent_->Realign();
}

// A parent that is not a windowed control is ignored, as it has no list of controls to join.
void TControl::SetParentComponent(TComponent* parent) {
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

// RemoveControl and InsertControl set parent_ themselves, so it is not assigned here. Leaving the
// old parent destroys a windowed control's handle. A null parent just takes the control out.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // The limits are applied before the comparison, so a size that Constrain turns back into the
  // present one counts as no change. The early return also ends the round of SetBounds and Realign
  // once a layout has settled.
  constraints_->Constrain(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool moved = left != left_ || top != top_;
  bool resized = width != width_ || height != height_;
  if (!moved && !resized) return;
  TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // A graphic control is drawn on its parent's surface, so the parent repaints both the place it
  // left and the place it took.
  if (parent_ && !dynamic_cast<TWinControl*>(this)) {
    parent_->InvalidateRect(old, true);
    parent_->InvalidateRect(BoundsRect(), true);
  }
  BoundsChanged(moved, resized);
}

// Realign may call SetBounds on this control again with the place the alignment gives it. OnResize
// is held back while the form is loading.
void TControl::BoundsChanged(bool /*moved*/, bool resized) {
  if (parent_ && align_ != alNone) parent_->Realign();
  if (resized && !ComponentState().Contains(csLoading)) Resize();
}

TRect TControl::ClientRect() { return TRect(0, 0, width_, height_); }

void TControl::SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
void TControl::SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }
// Adds the difference between outer and client size to the size wanted: with width 200 and client
// width 196, asking for 300 sets 200 - 196 + 300 = 304. Constraints still apply to the result.
void TControl::SetClientSize(int w, int h) {
  TRect c = ClientRect();
  SetBounds(left_, top_, width_ - c.Width() + w, height_ - c.Height() + h);
}

// Climbs parent by parent. A graphic child at Left 10 in a parent whose client area starts at x
// 102 on the screen has its origin at 112.
TPoint TControl::ClientOrigin() {
  if (!parent_) return {left_, top_};
  TPoint p = parent_->ClientOrigin();
  return {p.x + left_, p.y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) {
  TPoint o = ClientOrigin();
  return {p.x + o.x, p.y + o.y};
}

TPoint TControl::ScreenToClient(TPoint p) {
  TPoint o = ClientOrigin();
  return {p.x - o.x, p.y - o.y};
}

// Goes through screen coordinates, so the parent given need not be an ancestor. Null stands for
// the direct parent, and without one the call throws.
TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) {
  if (!parent) parent = parent_;
  if (!parent) throw EInvalidOperation(W("Control has no parent window"));
  TPoint s = ClientToScreen(p);
  return parent->ScreenToClient(s);
}

TPoint TControl::ParentToClient(TPoint p, TWinControl* parent) {
  if (!parent) parent = parent_;
  if (!parent) throw EInvalidOperation(W("Control has no parent window"));
  TPoint s = parent->ClientToScreen(p);
  return ScreenToClient(s);
}

void TControl::SetAlign(TAlign a) {
  if (a == align_) return;
  TAlign old = align_;
  align_ = a;
  // Going back to alNone leaves the control where the last layout put it.
  if (a == alNone && old != alNone) return;
  if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors a) { anchors_ = a; }

// There is nothing to recompute: AnchorToParentResize works from the change in the parent's client
// size, not from stored distances.
void TControl::UpdateAnchorRules() {}

// Applies the parent's growth according to the anchors. If the parent widens from 400 to 500, dx
// is 100: left and right together add 100 to the width, right alone adds 100 to Left, left alone
// changes nothing, and neither adds 50 to Left. Heights work alike. Aligned controls are left to
// Realign.
void TControl::AnchorToParentResize(int old_w, int old_h, int new_w, int new_h) {
  if (align_ != alNone) return;
  int dx = new_w - old_w, dy = new_h - old_h;
  if (dx == 0 && dy == 0) return;
  int l = left_, t = top_, w = width_, h = height_;
  bool al = anchors_.Contains(akLeft), ar = anchors_.Contains(akRight);
  bool at = anchors_.Contains(akTop), ab = anchors_.Contains(akBottom);
  if (al && ar) w += dx;
  else if (ar) l += dx;
  else if (!al) l += dx / 2;
  if (at && ab) h += dy;
  else if (ab) t += dy;
  else if (!at) t += dy / 2;
  SetBounds(l, t, w, h);
}

// A graphic control shows through its parent, so without one it is never showing. The chain ends
// in TWinControl::Showing, which asks whether the window exists.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

// VisibleChanging runs while the old state still holds. Realign has to follow the change, because
// AlignControls passes over hidden controls and gives their space to the others.
void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  VisibleChanging();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
  if (parent_) {
    if (align_ != alNone) parent_->Realign();
    if (!dynamic_cast<TWinControl*>(this)) parent_->InvalidateRect(BoundsRect(), true);
  }
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// Asks the parents as well: an enabled button on a disabled panel yields false.
bool TControl::IsEnabledChain() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

// Setting a colour, even the present one, ends following the parent. CMParentColorChanged also
// comes through here and sets the flag again afterwards.
void TControl::SetColor(TColor c) {
  if (c == color_) {
    parent_color_ = false;
    return;
  }
  color_ = c;
  parent_color_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

// Turning it off keeps the present colour. Turning it on fetches the parent's at once; without a
// parent that waits until InsertControl sends the same message.
void TControl::SetParentColor(bool v) {
  if (v == parent_color_) return;
  parent_color_ = v;
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool v) {
  if (v == parent_font_) return;
  parent_font_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

// Runs for the control's own font changes and for a font copied from the parent; font_from_parent_
// tells them apart, so that an inherited font does not end ParentFont. In a windowed control
// FontChanged hands the font to the children before CM_FONTCHANGED reaches the control itself.
void TControl::FontOnChange() {
  if (!font_from_parent_) parent_font_ = false;
  FontChanged();
  Invalidate();
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::FontChanged() {}

void TControl::SetText(const UnicodeString& s) {
  if (s == text_) return;
  text_ = s;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool v) {
  show_hint_ = v;
  parent_show_hint_ = false;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool v) {
  if (v == parent_show_hint_) return;
  parent_show_hint_ = v;
  if (v && parent_) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* m) { popup_menu_ = m; }

// An opaque control fills its whole place, so the parent need not erase the background beneath it
// first.
void TControl::Invalidate() {
  if (parent_) parent_->InvalidateRect(BoundsRect(), !control_style_.Contains(csOpaque));
}

// Takes r in client coordinates. A windowed control shifts it to its surface; a graphic one shifts
// it to the parent's client area and cuts it to its own bounds. For a control at (10, 20) sized 50
// by 30, (40, 0)-(80, 10) becomes (50, 20)-(90, 30) and is cut to end at x 60. Without a window
// nothing is marked.
void TControl::InvalidateRect(const TRect& r, bool erase) {
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (!w->HandleAllocated()) return;
    Window* win = w->wnd_.get();
    TPoint o = win->ClientOffset();
    TRect s = r;
    OffsetRect(&s, o.x, o.y);
    win->Invalidate(s, erase);
    return;
  }
  if (!parent_) return;
  TRect s = r;
  OffsetRect(&s, left_, top_);
  TRect b = BoundsRect();
  TRect x;
  if (IntersectRect(&x, &s, &b)) parent_->InvalidateRect(x, erase);
}

void TControl::InvalidateNoErase() {
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    w->InvalidateRect(w->ClientRect(), false);
    return;
  }
  if (parent_) parent_->InvalidateRect(BoundsRect(), false);
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!parent_) return;
  parent_->InvalidateRect(BoundsRect(), !control_style_.Contains(csOpaque));
  parent_->Update();
}

// The last entry of controls_ is the topmost: ControlAtPos searches from the end and painting goes
// from the front. The tab order lives in tab_list_ and does not change.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  v.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated()) w->wnd_->SyncGeometry();
  Invalidate();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  v.insert(v.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated()) w->wnd_->SyncGeometry();
  Invalidate();
}

// Calls the window procedure directly, without a queue. The message is a local variable, so its
// result can be read even if a handler freed the control.
LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
  TMessage m{msg, wparam, lparam, 0};
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  if (qx::gui::DragMessage(this, m)) return;
  // Wheel messages lie inside this range of codes but are not button or move events, so they skip
  // this part.
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) {
    if (!control_style_.Contains(csDoubleClicks)) {
      switch (m.Msg) {
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
          // The distance from double-click to down is 2 for each of the three buttons:
          // WM_RBUTTONDBLCLK 0x0206 becomes WM_RBUTTONDOWN 0x0204. A control without
          // csDoubleClicks thus sees two plain presses, and the second can end in a Click too.
          m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
          break;
        default: break;
      }
    }
    switch (m.Msg) {
      case WM_MOUSEMOVE: Application->HintMouseMessage(this, m); break;
      // Recorded even when the control does not capture the mouse; the cancel handling in Dispatch
      // reads it to decide whether a release has to be made up.
      case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: control_state_ << csLButtonDown; break;
      case WM_LBUTTONUP: control_state_ >> csLButtonDown; break;
      default: break;
    }
  }
  Dispatch(m);
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      WMMouseButton(m);
      return;
    case WM_MOUSEMOVE: WMMouseMove(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    // A control that does not handle the wheel hands it to its parent, so a container can answer
    // for its children. A result of 1 ends the climb.
    case CM_MOUSEWHEEL: {
      TWMMouseWheel w(m);
      m.Result = 0;
      if (DoMouseWheel(KeysToShiftState(w.Keys), w.WheelDelta, w.Pos())) m.Result = 1;
      else if (parent_) m.Result = parent_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
      return;
    }
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case WM_CANCELMODE: case CM_CANCELMODE:
      // CM_CANCELMODE carries in LParam the control that was just pressed, and that one keeps its
      // capture. WM_CANCELMODE spares none.
      if (m.Msg == WM_CANCELMODE || m.LParam != reinterpret_cast<LPARAM>(this)) {
        if (MouseCapture()) {
          SetMouseCapture(false);
          // Makes up the release that the control will not get. The point (-1, -1) lies outside
          // the client area, so WMMouseButton clears csClicked without a Click, while MouseUp can
          // still run.
          if (control_state_.Contains(csLButtonDown)) Perform(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
        } else {
          control_state_ >> csLButtonDown;
        }
      }
      if (m.Msg == WM_CANCELMODE) DefaultHandler(m);
      return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(m); return;
    case CM_MOUSEENTER: CMMouseEnter(m); return;
    case CM_MOUSELEAVE: CMMouseLeave(m); return;
    case CM_HITTEST: m.Result = HTCLIENT; return;
    case CM_ENABLEDCHANGED: case CM_COLORCHANGED: case CM_TEXTCHANGED:
      Invalidate();
      return;
    case CM_FONTCHANGED: case CM_VISIBLECHANGED: case CM_CURSORCHANGED: case CM_SHOWHINTCHANGED:
      return;
    default:
      DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_SETTEXT:
      if (m.LParam) SetText(UnicodeString(reinterpret_cast<const char16_t*>(m.LParam)));
      m.Result = 1;
      break;
    case WM_GETTEXT: {
      UnicodeString t = GetText();
      auto* buf = reinterpret_cast<char16_t*>(m.LParam);
      size_t room = static_cast<size_t>(m.WParam);
      if (!buf || room == 0) {
        m.Result = 0;
        break;
      }
      // The room includes the terminator: with room 4, Hello is cut to 3 characters plus the zero,
      // and the result is 3. Zero room was answered above, so room - 1 cannot wrap around.
      size_t n = std::min(t.size(), room - 1);
      std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), buf);
      buf[n] = 0;
      m.Result = static_cast<LRESULT>(n);
      break;
    }
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(GetText().size()); break;
    // The release of the right button asks for the context menu, with the point in screen
    // coordinates as WM_CONTEXTMENU expects.
    case WM_RBUTTONUP: {
      TPoint s = ClientToScreen(LParamToPoint(m.LParam));
      Perform(WM_CONTEXTMENU, 0, PointToLParam(s));
      break;
    }
    // An unanswered request climbs to the parent, so the popup menu of a panel serves the controls
    // on it as well.
    case WM_CONTEXTMENU:
      if (parent_) m.Result = parent_->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
      break;
    default: break;
  }
}

// Relies on the codes of one button lying in a row: down, up, double-click. kind is 0, 1 or 2 in
// that order, so mbRight with kind 1 gives 0x0204 + 1, WM_RBUTTONUP.
UINT TControl::MouseMessage(TMouseButton b, int kind) {
  UINT base = b == mbLeft ? WM_LBUTTONDOWN : b == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  return base + static_cast<UINT>(kind);
}

namespace {
// A press on one control ends the capture or pending press of the form's active control. The
// sender travels in LParam, so that a receiver can tell whether the press was its own.
void SendCancelMode(TControl* sender) {
  TCustomForm* form = GetParentForm(sender);
  if (!form) return;
  if (TWinControl* a = form->ActiveControl(); a && a != sender)
    a->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}
}  // namespace

// Default handling comes first, then capture, then the event methods. A left press marks
// csClicked, and the release turns it into Click if the pointer is still inside, followed by
// MouseUp. A double-click calls DblClick and then MouseDown with ssDouble added. The other buttons
// run MouseDown and MouseUp, without capture or Click.
void TControl::WMMouseButton(TMessage& m) {
  TWMMouse mm(m);
  TMouseButton button = mbLeft;
  int kind = 0;
  switch (m.Msg) {
    case WM_LBUTTONDOWN: button = mbLeft; kind = 0; break;
    case WM_LBUTTONUP: button = mbLeft; kind = 1; break;
    case WM_LBUTTONDBLCLK: button = mbLeft; kind = 2; break;
    case WM_RBUTTONDOWN: button = mbRight; kind = 0; break;
    case WM_RBUTTONUP: button = mbRight; kind = 1; break;
    case WM_RBUTTONDBLCLK: button = mbRight; kind = 2; break;
    case WM_MBUTTONDOWN: button = mbMiddle; kind = 0; break;
    case WM_MBUTTONUP: button = mbMiddle; kind = 1; break;
    default: button = mbMiddle; kind = 2; break;
  }
  TShiftState shift = KeysToShiftState(mm.Keys);
  bool std_events = !control_style_.Contains(csNoStdEvents);
  if (button == mbLeft && kind != 1) SendCancelMode(this);
  // A click handler may free the control (or its form) on the way.
  qx::gui::ControlWatch watch(this);
  DefaultHandler(m);
  if (!watch.Alive()) return;
  if (button == mbLeft) {
    if (kind == 0 || kind == 2) {
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (kind == 0 && control_style_.Contains(csClickEvents)) control_state_ << csClicked;
      if (kind == 2 && control_style_.Contains(csClickEvents)) DblClick();
      if (std_events && watch.Alive()) MouseDown(button, kind == 2 ? (shift << ssDouble) : shift, mm.XPos, mm.YPos);
    } else {
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(false);
      // A double-click does not set csClicked, so its release gives no further Click. The flag is
      // cleared before Click because the handler may free the control, after which no member may
      // be touched.
      if (control_state_.Contains(csClicked)) {
        control_state_ >> csClicked;
        TRect cr = ClientRect();
        if (cr.Contains(mm.Pos())) Click();
      }
      if (std_events && watch.Alive()) MouseUp(button, shift, mm.XPos, mm.YPos);
    }
    return;
  }
  if (!std_events) return;
  if (kind == 1) MouseUp(button, shift, mm.XPos, mm.YPos);
  else MouseDown(button, kind == 2 ? (shift << ssDouble) : shift, mm.XPos, mm.YPos);
}

void TControl::WMMouseMove(TMessage& m) {
  TWMMouse mm(m);
  qx::gui::ControlWatch watch(this);
  DefaultHandler(m);
  if (watch.Alive() && !control_style_.Contains(csNoStdEvents)) MouseMove(KeysToShiftState(mm.Keys), mm.XPos, mm.YPos);
}

void TControl::WMMouseWheel(TMessage& m) {
  m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
  if (m.Result == 0) DefaultHandler(m);
}

// The point (-1, -1) marks a request from the keyboard. The event gets it unchanged, and a menu
// then opens at the top left corner of the client area. The event comes first and may mark the
// request handled, next comes the control's own menu, and DefaultHandler takes what is left.
void TControl::WMContextMenu(TMessage& m) {
  TWMContextMenu cm(m);
  TPoint screen{cm.XPos, cm.YPos};
  TPoint client = (cm.XPos == -1 && cm.YPos == -1) ? TPoint{-1, -1} : ScreenToClient(screen);
  bool handled = false;
  DoContextPopup(client, handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (popup_menu_ && PopupHook()) {
    if (cm.XPos == -1 && cm.YPos == -1) screen = ClientToScreen({0, 0});
    if (PopupHook()(popup_menu_, this, screen)) {
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

void TControl::DoContextPopup(TPoint mouse_pos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mouse_pos, handled);
}

// The flag is raised around Assign, so that FontOnChange does not take the copy for a font of the
// control's own.
void TControl::CMParentFontChanged(TMessage&) {
  if (!parent_font_ || !parent_) return;
  font_from_parent_ = true;
  font_->Assign(*parent_->Font());
  font_from_parent_ = false;
  parent_font_ = true;
}

// SetColor clears parent_color_, so it is set again; without that the control would follow its
// parent once and then stop.
void TControl::CMParentColorChanged(TMessage&) {
  if (!parent_color_ || !parent_) return;
  SetColor(parent_->Color());
  parent_color_ = true;
}

// Writes show_hint_ directly, because SetShowHint would end ParentShowHint and announce a change
// of the control's own.
void TControl::CMParentShowHintChanged(TMessage&) {
  if (!parent_show_hint_ || !parent_) return;
  show_hint_ = parent_->ShowHint();
  parent_show_hint_ = true;
}

void TControl::CMMouseEnter(TMessage&) {
  mouse_in_client_ = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage&) {
  mouse_in_client_ = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

// A graphic control can hold the capture too: its parent's window has the system capture, and
// g_capture_control says which control gets the messages.
bool TControl::MouseCapture() const {
  return qx::gui::g_capture_control == this;
}

void TControl::SetMouseCapture(bool v) {
  if (v == MouseCapture()) return;
  if (v) {
    // A graphic control borrows its parent's window, so without a parent it cannot capture the
    // mouse. Handle makes the window if there is none yet.
    TWinControl* w = WindowOwner();
    if (!w) return;
    HWND h = w->Handle();
    qx::gui::g_capture_control = this;
    ::SetCapture(h);
    // Set a second time because taking the capture may deliver WM_CAPTURECHANGED, on which
    // TWinControl::WndProc clears g_capture_control.
    qx::gui::g_capture_control = this;
  } else {
    // Cleared before the release, so that a WM_CAPTURECHANGED that follows finds no graphic child
    // to pass it to.
    qx::gui::g_capture_control = nullptr;
    ::ReleaseCapture();
  }
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, s, x, y);
}

// A wheel may report less than a notch at a time, so the rest is kept between messages. With
// WHEEL_DELTA 120, three messages of 40 give one DoMouseWheelUp, and a single 300 gives two and
// leaves 60. OnMouseWheel can set the result to skip the counting; otherwise the result is that of
// the last step run.
bool TControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  bool result = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheel_delta, mouse_pos, result);
  if (result) return true;
  wheel_accumulator_ += wheel_delta;
  while (std::abs(wheel_accumulator_) >= WHEEL_DELTA) {
    if (wheel_accumulator_ < 0) {
      wheel_accumulator_ += WHEEL_DELTA;
      result = DoMouseWheelDown(shift, mouse_pos);
    } else {
      wheel_accumulator_ -= WHEEL_DELTA;
      result = DoMouseWheelUp(shift, mouse_pos);
    }
  }
  return result;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) {
  bool r = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mouse_pos, r);
  return r;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) {
  bool r = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mouse_pos, r);
  return r;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// Colour and font are fetched once more, since the parent's may have changed between insertion and
// the end of loading.
void TControl::Loaded() {
  TComponent::Loaded();
  if (parent_) {
    if (parent_color_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (parent_font_) Perform(CM_PARENTFONTCHANGED, 0, 0);
    if (align_ != alNone) parent_->Realign();
  }
}

void TControl::ScaleBy(int m, int d) { ChangeScale(m, d); }

// Scales the edges and not the size, so that neighbours still touch after rounding. At 3/2 a
// control at Left 5 with width 5 gets Left 7 and right edge 15, so width 8, and its neighbour at
// 10 moves to 15; the width scaled alone would be 7 and leave a gap. The product is formed in long
// long against overflow. An inherited font is not scaled here.
void TControl::ChangeScale(int m, int d) {
  if (m == d || d == 0) return;
  auto sc = [m, d](int v) { return static_cast<int>((static_cast<long long>(v) * m) / d); };
  int l = sc(left_), t = sc(top_);
  SetBounds(l, t, sc(left_ + width_) - l, sc(top_ + height_) - t);
  if (!parent_font_) font_->SetHeight(sc(font_->Height()));
}

TCustomForm* TControl::ParentForm() const { return GetParentForm(const_cast<TControl*>(this)); }

TWinControl* TControl::WindowOwner() { return parent_; }

// ---------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() = default;

void TControlCanvas::SetControl(TControl* control) {
  control_ = control;
  prepared_ = TRect(-1, -1, -1, -1);
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
  brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
  // The focus leaves first, while the window still exists.
  if (Parent()) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->ControlRemoving(this);
  }
  Destroying();
  qx::gui::ForgetParentWindow(this);
  // Leaves the parent while still a windowed control, so that the parent's
  // tab list and the form's focus let go of it (~TControl sees a TControl).
  if (Parent()) Parent()->RemoveControl(this);
  // Children go first, while this control is still whole.
  while (!controls_.empty()) {
    // Taken out before the delete, so that the child's destructor finds no parent and does not
    // reach back into this list. Children are deleted whoever their Owner is.
    TControl* c = controls_.back();
    RemoveControl(c);
    delete c;
  }
  DestroyHandle();
}

void TWinControl::Published(TPublisher<TWinControl>& p) {
  p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).NoDefault();
  p.Event("OnEnter", &TWinControl::OnEnter);
  p.Event("OnExit", &TWinControl::OnExit);
  p.Event("OnKeyDown", &TWinControl::OnKeyDown);
  p.Event("OnKeyUp", &TWinControl::OnKeyUp);
  p.Event("OnKeyPress", &TWinControl::OnKeyPress);
}

// Reading the handle has side effects: it makes the window and those of parents that lack one. Ask
// HandleAllocated first where no window should be made.
HWND TWinControl::Handle() {
  HandleNeeded();
  return wnd_->handle;
}

// The widget decides, not the number: wnd_ and its handle outlive DestroyWnd, and CreateWnd
// registers the handle before the widget exists.
bool TWinControl::HandleAllocated() const { return wnd_ && wnd_->widget; }

// The parent comes first because a child's widget is made inside the parent's. A control under
// destruction throws here, so that no new window is made for it.
void TWinControl::HandleNeeded() {
  if (HandleAllocated()) return;
  if (ComponentState().Contains(csDestroying)) throw EInvalidOperation("Control is being destroyed");
  if (Parent()) Parent()->HandleNeeded();
  if (HandleAllocated()) return;  // the parent made ours with its children
  CreateHandle();
}

// The children get their windows before geometry and visibility are synced, so the window appears
// with its contents in place. WidgetCreated runs last, when widget, handle and child windows
// exist.
void TWinControl::CreateHandle() {
  if (HandleAllocated()) return;
  CreateWnd();
  CreateChildHandles();
  wnd_->SyncGeometry();
  wnd_->SyncVisible();
  WidgetCreated();
}

void TWinControl::CreateChildHandles() {
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
}

// Runs before a window is made, and also from NonClientInsets while there is none. It must
// therefore have no side effects and must not ask for ClientRect, which would lead back here
// without end.
void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = GetText();
  params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (tab_stop_) params.Style |= WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  if (Parent() && Parent()->HandleAllocated()) params.WndParent = Parent()->wnd_->handle;
}

void TWinControl::CreateWnd() {
  EnsureGuiApplication();
  qx::gui::EnsureMessagePump();
  if (!wnd_) wnd_ = std::make_unique<Window>(this);
  CreateParams(wnd_->params);
  // Without a parent control the window may still sit in a host, and then it is not a top-level
  // one. The host needs its window first, because its widget becomes the parent widget below.
  TWinControl* host = qx::gui::ParentWindowHost(this);
  if (host) host->HandleNeeded();
  wnd_->top_level = Parent() == nullptr && !host;
  wnd_->bars[SB_HORZ].visible = (wnd_->params.Style & WS_HSCROLL) != 0;
  wnd_->bars[SB_VERT].visible = (wnd_->params.Style & WS_VSCROLL) != 0;
  // The number is given once per Window object, so a widget made again after DestroyWnd keeps it.
  // It is registered before WM_CREATE, whose handlers may already use it.
  if (!wnd_->handle) wnd_->handle = qx::gui::RegisterWindow(this);
  qx::gui::CreateWidgetFor(wnd_.get(), Parent() ? Parent()->Widget() : host ? host->Widget() : nullptr);
  Perform(WM_CREATE, 0, 0);
  // Records the starting client size, so that the next WM_SIZE moves anchored children by the
  // change since this window was made and not since an earlier one.
  int w = ClientWidth(), h = ClientHeight();
  last_client_w_ = w;
  last_client_h_ = h;
}

void TWinControl::DestroyWnd() {
  if (!wnd_) return;
  qx::gui::DestroyWidgetOf(wnd_.get());
}

// Goes from the inside out: hosted windows, child windows, then this one. WM_DESTROY is sent while
// the widget still exists. The Window object goes last, so a new window gets a new number and a
// stored HWND turns stale; DestroyWnd alone keeps both.
void TWinControl::DestroyHandle() {
  if (!wnd_) return;
  qx::gui::DestroyParentedWindows(this);
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  if (wnd_->widget) {
    Perform(WM_DESTROY, 0, 0);
    DestroyWnd();
  }
  if (wnd_->handle) qx::gui::UnregisterWindow(wnd_->handle);
  wnd_.reset();
}

// The child windows are made again along with this one, and state kept in Window, such as scroll
// positions, starts afresh. Handles fetched earlier are no longer valid. The focus is remembered
// first, since destroying the window loses it.
void TWinControl::RecreateWnd() {
  if (!HandleAllocated()) return;
  bool had_focus = Focused();
  DestroyHandle();
  HandleNeeded();
  if (had_focus && CanFocus()) SetFocus();
}

QWidget* TWinControl::Widget() const { return wnd_ ? wnd_->widget : nullptr; }

QWidget* TWinControl::CreateWidget(QWidget*) { return nullptr; }

// True for the control itself as well; a null control gives false.
bool TWinControl::ContainsControl(TControl* control) const {
  for (TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

// The list entry and the parent are set before the messages, whose handlers read colour, font and
// hint setting from the parent. CM_CONTROLLISTCHANGE comes last, with LParam 1 for an insertion
// and 0 for a removal.
void TWinControl::InsertControl(TControl* c) {
  controls_.push_back(c);
  c->SetParentDirect(this);
  auto* w = dynamic_cast<TWinControl*>(c);
  if (w) tab_list_.push_back(w);
  if (c->ParentColor()) c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (c->ParentFont()) c->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (c->ParentShowHint()) c->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  // A window made before it had this parent (a top-level one) is made
  // again as a child window.
  if (w && w->HandleAllocated() && w->wnd_->top_level) w->DestroyHandle();
  // If the parent has no window yet, the child gets its own later from CreateChildHandles.
  if (w && HandleAllocated()) w->CreateHandle();
  if (c->Align() != alNone) Realign();
  c->Invalidate();
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 1);
}

// The form lets go of the control while its window still exists; then the window goes, then the
// list entry and the parent. The control itself is not freed, and one that is not in the list is
// ignored.
void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end()) return;
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    if (TCustomForm* f = GetParentForm(this)) f->ControlRemoving(w);
    w->DestroyHandle();
    tab_list_.erase(std::remove(tab_list_.begin(), tab_list_.end(), w), tab_list_.end());
  } else if (HandleAllocated()) {
    InvalidateRect(c->BoundsRect(), true);
  }
  // Drops the capture if the leaving control, or something inside it, holds it; mouse messages
  // would otherwise still be meant for a control that is gone.
  if (qx::gui::g_capture_control && ContainsControl(qx::gui::g_capture_control) &&
      (qx::gui::g_capture_control == c || (dynamic_cast<TWinControl*>(c) &&
                                           static_cast<TWinControl*>(c)->ContainsControl(qx::gui::g_capture_control))))
    qx::gui::g_capture_control = nullptr;
  // Searched again, because the calls above may have changed controls_ and made the first iterator
  // invalid.
  controls_.erase(std::find(controls_.begin(), controls_.end(), c));
  c->SetParentDirect(nullptr);
  if (!ComponentState().Contains(csDestroying)) {
    // The destructor of TControl comes through here too, so c may be half destroyed: a handler
    // should compare the pointer and not call into the control.
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 0);
    if (c->Align() != alNone) Realign();
  }
}

// Searches from the topmost control down, with p in client coordinates. CM_HITTEST gets the point
// relative to the child, and by answering 0 a child can decline it, so that a control beneath is
// found.
TControl* TWinControl::ControlAtPos(TPoint p, bool allow_disabled, bool allow_win_controls) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
    if (windowed && !allow_win_controls) continue;
    if (!c->Visible() || (!c->Enabled() && !allow_disabled)) continue;
    if (!c->BoundsRect().Contains(p)) continue;
    TPoint local{p.x - c->Left(), p.y - c->Top()};
    if (c->Perform(CM_HITTEST, 0, PointToLParam(local)) != 0) return c;
  }
  return nullptr;
}

// Stops at the first child that answers nonzero, which is how one child claims a dialog key. The
// index is compared with the size on each round, so a handler may add or remove children.
void TWinControl::Broadcast(TMessage& m) {
  for (size_t i = 0; i < controls_.size(); ++i) {
    controls_[i]->WindowProc(m);
    if (m.Result != 0) return;
  }
}

// Reaches the children whatever they answer, unlike Broadcast. The walk uses a copy, so that
// handlers may reorder or extend controls_.
void TWinControl::NotifyControls(UINT msg) {
  TMessage m{msg, 0, 0, 0};
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) c->WindowProc(m);
}

// Reports just the children owned by root; a child created in code with another owner is left out.
void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy)
    if (c->Owner() == root) proc(c);
}

// The order is a position in the tab list, so graphic children are passed over.
void TWinControl::SetChildOrder(TComponent* child, int order) {
  auto* c = dynamic_cast<TWinControl*>(child);
  if (c && c->Parent() == this) c->SetTabOrder(order);
}

// Calls nest and must be paired with EnableAlign. A Realign in between is noted in align_pending_
// and made good once by the outermost EnableAlign.
void TWinControl::DisableAlign() { ++align_level_; }

void TWinControl::EnableAlign() {
  if (--align_level_ == 0 && align_pending_) Realign();
}

void TWinControl::Realign() {
  if (align_level_ > 0) {
    align_pending_ = true;
    return;
  }
  align_pending_ = false;
  AlignAll();
}

// SetBounds on the children calls back into Realign; the raised level turns those calls into a
// pending mark. The mark is dropped because this pass has just done the layout, and the level is
// lowered by hand because EnableAlign would start another pass.
void TWinControl::AlignAll() {
  TRect r = ClientRect();
  AdjustClientRect(r);
  DisableAlign();
  AlignControls(nullptr, r);
  --align_level_;
  align_pending_ = false;
}

// Hands out rect from the outside in: top, bottom, left, right, and the client controls get the
// rest. In 300 by 200, a top control of height 30 and a left one of width 50 leave a client
// control at (50, 30) with 250 by 170. alNone and alCustom children keep their bounds.
void TWinControl::AlignControls(TControl*, TRect& rect) {
  auto do_align = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    // Controls on one side keep their order on the screen, and the smallest key gets the outermost
    // place. For alBottom the key is the negated lower edge, so an edge at 200 goes before one at
    // 170. Equal keys stay in the order of controls_.
    auto key = [a](TControl* c) {
      switch (a) {
        case alTop: return c->Top();
        case alBottom: return -(c->Top() + c->Height());
        case alLeft: return c->Left();
        case alRight: return -(c->Left() + c->Width());
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) { return key(x) < key(y); });
    for (TControl* c : list) {
      if (a == alCustom) continue;
      // With AlignWithMargins the control's place is the box shrunk by its
      // margins; the box as a whole is what the alignment uses up.
      int ml = 0, mt = 0, mr = 0, mb = 0;
      if (c->AlignWithMargins()) {
        ml = c->Margins()->Left();
        mt = c->Margins()->Top();
        mr = c->Margins()->Right();
        mb = c->Margins()->Bottom();
      }
      int l = rect.Left + ml, t = rect.Top + mt, w = rect.Width() - ml - mr, h = rect.Height() - mt - mb;
      switch (a) {
        case alTop: h = c->Height(); break;
        case alBottom: h = c->Height(); t = rect.Bottom - mb - h; break;
        case alLeft: w = c->Width(); break;
        case alRight: w = c->Width(); l = rect.Right - mr - w; break;
        default: break;
      }
      c->SetBounds(l, t, std::max(0, w), std::max(0, h));
      // Uses the size the control has now, not the one asked for, since its constraints may have
      // changed it. Client controls use up nothing, so several of them share one place.
      switch (a) {
        case alTop: rect.Top += c->Height() + mt + mb; break;
        case alBottom: rect.Bottom -= c->Height() + mt + mb; break;
        case alLeft: rect.Left += c->Width() + ml + mr; break;
        case alRight: rect.Right -= c->Width() + ml + mr; break;
        default: break;
      }
    }
  };
  do_align(alTop);
  do_align(alBottom);
  do_align(alLeft);
  do_align(alRight);
  do_align(alClient);
}

void TWinControl::SetTabStop(bool v) {
  if (v == tab_stop_) return;
  tab_stop_ = v;
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

TTabOrder TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& l = Parent()->tab_list_;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

// The control is taken out first, so v counts among the others: in A, B, C, giving A the order 1
// yields B, A, C. A negative or too large v means the end.
void TWinControl::SetTabOrder(TTabOrder v) {
  if (!Parent()) return;
  auto& l = Parent()->tab_list_;
  auto it = std::find(l.begin(), l.end(), this);
  if (it == l.end()) return;
  l.erase(it);
  int n = static_cast<int>(l.size());
  if (v < 0 || v > n) v = n;
  l.insert(l.begin() + v, this);
}

// Lists depth first, a container ahead of what lies in it. Hidden and disabled controls are
// included; FindNextControl filters them.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* c : tab_list_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* cur, bool go_forward, bool check_tab_stop, bool check_parent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[i] == cur) start = i;
  // Without cur in the list the search starts so that its first step lands on the first entry
  // going forward, (n - 1 + 1) % n = 0, or on the last one going back.
  if (start < 0) start = go_forward ? n - 1 : 0;
  int i = start;
  // Goes round once at most. If cur is in the list, it comes up again on the last step and ends
  // the search with null; as the sole entry it comes up at step 0 and may be returned itself.
  for (int step = 0; step < n; ++step) {
    i = go_forward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[i];
    if (c == cur && step > 0) break;
    if ((!check_tab_stop || c->TabStop()) && (!check_parent || c->Parent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

// With check_tab_stop, tab stops at any depth count; without it the search stays among the direct
// children, whether they are tab stops or not.
void TWinControl::SelectNext(TWinControl* cur, bool go_forward, bool check_tab_stop) {
  TWinControl* c = FindNextControl(cur, go_forward, check_tab_stop, !check_tab_stop);
  if (c) c->SetFocus();
}

bool TWinControl::CanFocus() {
  // Visible and enabled up to the form (the form itself may still be
  // hidden: OnShow and OnCreate choose the ActiveControl before it shows).
  TCustomForm* form = GetParentForm(this);
  if (!form) return Visible() && Enabled();
  for (TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() { return HandleAllocated() && ::GetFocus() == wnd_->handle; }

// The form keeps track of its active control, so it has to move the focus. Without a form the
// window takes the focus directly and is made if needed.
void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm(this)) {
    form->FocusControl(this);
    return;
  }
  ::SetFocus(Handle());
}

// The outer bounds stay while the client area changes, so WM_SIZE is sent by hand to let anchors,
// alignment and OnResize follow.
void TWinControl::SetBorderWidth(int v) {
  if (v == border_width_) return;
  border_width_ = std::max(0, v);
  if (HandleAllocated()) wnd_->FrameChanged();
  TRect c = ClientRect();
  Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
}

// Returns the frame's width on each side, with the scroll bars added at the bottom and right.
// WS_EX_CLIENTEDGE and a border width of 3 give 2 + 3 = 5 per side. Without a window the styles
// come from a fresh CreateParams; with one, the present state of the bars counts, since they may
// have been shown or hidden after creation.
TRect TWinControl::NonClientInsets() {
  TCreateParams p;
  if (wnd_ && wnd_->widget) p = wnd_->params;
  else CreateParams(p);
  int b = 0;
  if (p.ExStyle & WS_EX_CLIENTEDGE) b += 2;
  if (p.ExStyle & WS_EX_STATICEDGE) b += 1;
  if (p.Style & WS_BORDER) b += 1;
  // A sizing frame: its width, of which a border is part.
  if (p.Style & WS_THICKFRAME) b += GetSystemMetrics(SM_CXFRAME) - ((p.Style & WS_BORDER) ? 1 : 0);
  else if (p.Style & WS_DLGFRAME && !(p.Style & WS_BORDER)) b += GetSystemMetrics(SM_CXDLGFRAME);
  b += border_width_;
  TRect r(b, b, b, b);
  bool hbar = wnd_ && wnd_->widget ? wnd_->bars[SB_HORZ].visible : (p.Style & WS_HSCROLL) != 0;
  bool vbar = wnd_ && wnd_->widget ? wnd_->bars[SB_VERT].visible : (p.Style & WS_VSCROLL) != 0;
  if (hbar) r.Bottom += qx::gui::ScrollBarThickness(wnd_.get(), SB_HORZ);
  if (vbar) r.Right += qx::gui::ScrollBarThickness(wnd_.get(), SB_VERT);
  return r;
}

TRect TWinControl::ClientRect() {
  TRect in = NonClientInsets();
  return TRect(0, 0, std::max(0, Width() - in.Left - in.Right), std::max(0, Height() - in.Top - in.Bottom));
}

TPoint TWinControl::ClientOrigin() {
  TRect in = NonClientInsets();
  if (!Parent()) return {Left() + in.Left, Top() + in.Top};
  TPoint p = Parent()->ClientOrigin();
  return {p.x + Left() + in.Left, p.y + Top() + in.Top};
}

// Moves the window before BoundsChanged, so that handlers of WM_MOVE and WM_SIZE find it at its
// new place.
void TWinControl::SetBounds(int left, int top, int width, int height) {
  Constraints()->Constrain(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool moved = left != left_ || top != top_;
  bool resized = width != width_ || height != height_;
  if (!moved && !resized) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (HandleAllocated()) wnd_->SyncGeometry();
  BoundsChanged(moved, resized);
}

// Does not call the inherited method, because OnResize comes from WMSize here. The parent realigns
// before the client size is read, so WM_SIZE reports the size that the alignment settled on.
void TWinControl::BoundsChanged(bool moved, bool resized) {
  if (moved) Perform(WM_MOVE, 0, MAKELPARAM(Left(), Top()));
  if (Parent() && Align() != alNone) Parent()->Realign();
  if (resized) {
    TRect c = ClientRect();
    Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
  }
}

// Anchored children move first, by the change since the last recorded client size; then the
// aligned ones are laid out, and OnResize sees the finished layout. A negative last_client_w_
// means that no size has been recorded. Children are walked in a copy, as their handlers may
// change the list.
void TWinControl::WMSize(TMessage&) {
  int w = ClientWidth(), h = ClientHeight();
  if (last_client_w_ >= 0 && (w != last_client_w_ || h != last_client_h_)) {
    std::vector<TControl*> copy = controls_;
    for (TControl* c : copy) c->AnchorToParentResize(last_client_w_, last_client_h_, w, h);
  }
  last_client_w_ = w;
  last_client_h_ = h;
  Realign();
  if (!ComponentState().Contains(csLoading)) Resize();
}

bool TWinControl::Showing() const {
  if (!Visible()) return false;
  if (Parent()) return Parent()->Showing();
  return wnd_ && wnd_->widget;
}

// The form is told while the control still counts as visible, so that the focus can leave it. A
// control shown under a parent that has a window gets its own window here if it lacks one.
void TWinControl::SetVisible(bool v) {
  if (v == Visible()) return;
  if (!v) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->ControlRemoving(this);
  }
  TControl::SetVisible(v);
  if (HandleAllocated()) {
    wnd_->SyncVisible();
    SetParentShowingChanged();
  } else if (v && Parent() && Parent()->HandleAllocated()) {
    HandleNeeded();
  }
}

// Walks down the children too, since Showing of a child depends on its parents.
void TWinControl::SetParentShowingChanged() {
  ShowingChanged();
  for (TControl* c : controls_) c->SetParentShowingChanged();
}

void TWinControl::ShowingChanged() { Perform(CM_SHOWINGCHANGED, 0, 0); }

void TWinControl::SetEnabled(bool v) {
  if (v == Enabled()) return;
  if (!v) {
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->ControlRemoving(this);
  }
  TControl::SetEnabled(v);
  if (HandleAllocated()) wnd_->SyncEnabled();
}

// Children that follow this font copy it, and the copy fires their own FontOnChange, so a change
// travels down the tree. A child with ParentFont off ends it for its own branch.
void TWinControl::FontChanged() { NotifyControls(CM_PARENTFONTCHANGED); }

void TWinControl::ChangeScale(int m, int d) {
  DisableAlign();
  for (TControl* c : controls_) c->ChangeScale(m, d);
  TControl::ChangeScale(m, d);
  EnableAlign();
}

void TWinControl::Invalidate() {
  if (!HandleAllocated()) return;
  wnd_->InvalidateAll(!ControlStyle().Contains(csOpaque));
}

void TWinControl::Update() {
  if (HandleAllocated()) wnd_->PaintNow();
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// Shifts the picture, then the children, by writing left_ and top_ directly: SetBounds would send
// WM_MOVE and repaint child by child. Alignment waits until they have all moved.
void TWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  if (HandleAllocated()) ::ScrollWindow(wnd_->handle, dx, dy, nullptr, nullptr);
  DisableAlign();
  for (TControl* c : controls_) {
    c->left_ += dx;
    c->top_ += dy;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) w->wnd_->SyncGeometry();
  }
  EnableAlign();
}

// Puts the control's outer corner at (x, y). A Qt control is grabbed; a plain window is painted
// anew on its surface and copied, graphic children included. Child windows follow with their
// offsets added: x 10, a client offset of 2 and Left 5 give 17.
void TWinControl::PaintTo(HDC dc, int x, int y) {
  if (!dc) return;
  HandleNeeded();
  Window* w = wnd_.get();
  if (w->native) {
    QImage g = w->widget->grab().toImage();
    if (!g.isNull()) qx::gdi::BlitImage(dc, x, y, g.width(), g.height(), g, g.rect(), SRCCOPY);
  } else {
    w->InvalidateAll(true);
    w->PaintNow();
    QImage* img = w->Surface();
    if (img) qx::gdi::BlitImage(dc, x, y, img->width(), img->height(), *img, img->rect(), SRCCOPY);
  }
  // The child windows over it, bottom first.
  TPoint co = w->ClientOffset();
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) {
    auto* cw = dynamic_cast<TWinControl*>(c);
    if (cw && cw->Visible()) cw->PaintTo(dc, x + co.x + cw->Left(), y + co.y + cw->Top());
  }
}

void TWinControl::WndProc(TMessage& m) {
  // A scroll bar of the window holds the mouse.
  if (wnd_ && wnd_->drag_bar >= 0 &&
      ((m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) ||
       m.Msg == WM_NCMOUSEMOVE || m.Msg == WM_NCLBUTTONUP || m.Msg == WM_CAPTURECHANGED)) {
    // The loss of the capture goes on to the switch below even when the bar took it, because
    // g_capture_control has to be cleared too.
    if (qx::gui::ScrollBarMouse(this, m) && m.Msg != WM_CAPTURECHANGED) return;
  }
  // The mouse left a hot-tracked bar for the client area or the window.
  if (wnd_ && (m.Msg == WM_MOUSEMOVE || m.Msg == CM_MOUSELEAVE) &&
      (wnd_->bars[SB_HORZ].hot_part >= 0 || wnd_->bars[SB_VERT].hot_part >= 0))
    qx::gui::ScrollBarMouse(this, m);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
      // Mouse messages for a graphic child (under the pointer or captured).
      TControl* control = nullptr;
      // While this window holds the capture, the pointer's position does not choose the receiver:
      // the message goes to the capturing graphic child, or to this control if there is none.
      if (HandleAllocated() && ::GetCapture() == wnd_->handle) {
        if (qx::gui::g_capture_control && qx::gui::g_capture_control->Parent() == this &&
            !dynamic_cast<TWinControl*>(qx::gui::g_capture_control))
          control = qx::gui::g_capture_control;
      } else {
        control = ControlAtPos(LParamToPoint(m.LParam), false);
      }
      if (control) {
        TPoint p = LParamToPoint(m.LParam);
        // The point is moved into the child's coordinates: at Left 30, a pointer at x 35 arrives
        // as x 5.
        m.Result = control->Perform(m.Msg, m.WParam, MAKELPARAM(p.x - control->Left(), p.y - control->Top()));
        return;
      }
      break;
    }
    case WM_CANCELMODE:
      if (HandleAllocated() && ::GetCapture() == wnd_->handle && qx::gui::g_capture_control &&
          qx::gui::g_capture_control->Parent() == this)
        qx::gui::g_capture_control->Perform(WM_CANCELMODE, 0, 0);
      break;
    case WM_CAPTURECHANGED:
      if (qx::gui::g_capture_control && qx::gui::g_capture_control != this &&
          qx::gui::g_capture_control->Parent() == this) {
        TControl* c = qx::gui::g_capture_control;
        // Cleared before the child is told, so that the child sees the capture as gone, and one it
        // takes in its handler is not wiped out afterwards.
        qx::gui::g_capture_control = nullptr;
        c->Perform(WM_CAPTURECHANGED, m.WParam, m.LParam);
      } else if (qx::gui::g_capture_control == this) {
        qx::gui::g_capture_control = nullptr;
      }
      break;
    default: break;
  }
  TControl::WndProc(m);
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: WMPaint(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_SIZE: WMSize(m); return;
    case WM_SETFOCUS: WMSetFocus(m); return;
    case WM_KILLFOCUS: WMKillFocus(m); return;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: WMKeyDown(m); return;
    case WM_KEYUP: case WM_SYSKEYUP: WMKeyUp(m); return;
    case WM_CHAR: WMChar(m); return;
    case CN_KEYDOWN: case CN_SYSKEYDOWN: CNKeyDown(m); return;
    case CN_CHAR: case CN_SYSCHAR: CNChar(m); return;
    case CN_KEYUP: m.Result = 0; return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case CM_DIALOGCHAR: CMDialogChar(m); return;
    case CM_FOCUSCHANGED: Broadcast(m); return;
    case CM_ENTER: CMEnter(m); return;
    case CM_EXIT: CMExit(m); return;
    case CM_COLORCHANGED: CMColorChanged(m); return;
    case CM_FONTCHANGED:
      if (HandleAllocated()) wnd_->SyncFontAndColors();
      return;
    case CM_ENABLEDCHANGED:
      if (HandleAllocated()) wnd_->SyncEnabled();
      Invalidate();
      return;
    case CM_CURSORCHANGED:
      if (HandleAllocated()) wnd_->SyncCursor();
      return;
    case WM_SETCURSOR:
      // A cursor set for the whole screen wins over those of the controls.
      if (Screen && Screen->Cursor() != crDefault) {
        ::SetCursor(CursorHandle(Screen->Cursor()));
        m.Result = 1;
        return;
      }
      // Over the client area, the control found under the pointer decides, or else this one. If
      // its cursor is crDefault, DefaultHandler asks the parent first, so a child without a cursor
      // of its own shows the one set on its parent.
      if (LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT) {
        TPoint p;
        GetCursorPos(&p);
        TControl* c = ControlAtPos(ScreenToClient(p), false);
        if (!c) c = this;
        if (c->Cursor() != crDefault) {
          ::SetCursor(CursorHandle(c->Cursor()));
          m.Result = 1;
          return;
        }
      }
      DefaultHandler(m);
      return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    // The control takes over the new value first, so that its children read the right one from it.
    case CM_PARENTSHOWHINTCHANGED:
      TControl::Dispatch(m);
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case WM_HSCROLL: case WM_VSCROLL:
      // A scroll message from a control carries that control's handle, and goes back to it as a
      // CN_ message so that it can handle its own notification. An LParam of 0 means the window's
      // own bar.
      if (m.LParam != 0) {
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
          m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
          return;
        }
      }
      DefaultHandler(m);
      return;
    case WM_COMMAND:
      // Sent back to the control in the same way. A handle that names this control itself goes to
      // default handling, not round again.
      if (m.LParam != 0) {
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
          m.Result = c->Perform(CN_COMMAND, m.WParam, m.LParam);
          return;
        }
      }
      DefaultHandler(m);
      return;
    default: TControl::Dispatch(m);
  }
}

// The mark is set before anything else, so the sender of the message can tell that no handler kept
// it back. A handler that wants to keep a message from the Qt control must not call this.
void TWinControl::DefaultHandler(TMessage& m) {
  Window* w = wnd_.get();
  if (w) w->default_reached = true;
  switch (m.Msg) {
    case WM_NCHITTEST: WMNCHitTest(m); return;
    case WM_NCPAINT: WMNCPaint(m); return;
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCMOUSEMOVE:
      qx::gui::ScrollBarMouse(this, m);
      return;
    case WM_GETDLGCODE: m.Result = w && w->native ? w->native_dlg_code : 0; return;
    case WM_CANCELMODE:
      if (w && ::GetCapture() == w->handle) ::ReleaseCapture();
      return;
    // The flag holds back painting of the surface, while a Qt control has to be stopped through
    // its widget. The next WM_SETREDRAW with a nonzero WParam lifts both.
    case WM_SETREDRAW:
      if (w) {
        w->no_redraw = m.WParam == 0;
        if (w->native && w->widget) w->widget->setUpdatesEnabled(m.WParam != 0);
      }
      return;
    case CM_RECREATEWND:
      RecreateWnd();
      return;
    case WM_SETCURSOR:
      // The parent may choose first; else the window's own (class) cursor.
      if (Parent() && Parent()->Perform(WM_SETCURSOR, m.WParam, m.LParam) != 0) {
        m.Result = 1;
        return;
      }
      if (w && w->native) {
        if (QWidget* cw = qx::gui::CursorWidget(); cw == w->widget) {
          if (w->own_cursor) cw->setCursor(*w->own_cursor);
          else cw->unsetCursor();
        }
      } else {
        ::SetCursor(CursorHandle(crArrow));
      }
      // Zero tells a child window that asked that its parent made no choice, so it goes on to its
      // own cursor.
      m.Result = 0;
      return;
    case WM_MOUSEWHEEL:
      if (Parent()) m.Result = Parent()->Perform(WM_MOUSEWHEEL, m.WParam, m.LParam);
      return;
    case WM_RBUTTONUP:
      if (w && w->native) return;  // the Qt control sends its own context menu request
      TControl::DefaultHandler(m);
      return;
    case WM_CONTEXTMENU:
      if (Parent()) m.Result = Parent()->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
      return;
    default:
      TControl::DefaultHandler(m);
  }
}

void TWinControl::WMPaint(TMessage& m) { PaintHandler(m); }

// Paints in two layers: the control itself, then its graphic children. A WParam of 0 takes the
// window's paint canvas; a context passed in is used as it is.
void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (!dc) {
    if (!HandleAllocated()) return;
    dc = wnd_->PaintCanvas();
    if (!dc) return;
  }
  bool any_opaque = false;
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c) && c->Visible() && c->ControlStyle().Contains(csOpaque)) any_opaque = true;
  // Cuts opaque children out of the clip, so that their places are not painted twice, which would
  // flicker. If they cover everything, PaintWindow is skipped. The clip is restored before
  // PaintControls, since the children have to draw in just those places.
  if (any_opaque) {
    int saved = SaveDC(dc);
    int clip = SIMPLEREGION;
    for (TControl* c : controls_) {
      if (dynamic_cast<TWinControl*>(c) || !c->Visible() || !c->ControlStyle().Contains(csOpaque)) continue;
      clip = ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
      if (clip == NULLREGION) break;
    }
    if (clip != NULLREGION) PaintWindow(dc);
    RestoreDC(dc, saved);
  } else {
    PaintWindow(dc);
  }
  PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC dc) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  DefaultHandler(m);
}

// Draws in list order, so later children lie on top. Windowed ones are passed over, as they have a
// surface or widget of their own. With first given, drawing starts at that child.
void TWinControl::PaintControls(HDC, TControl* first) {
  if (!HandleAllocated()) return;
  bool started = first == nullptr;
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) {
    if (!started) {
      if (c != first) continue;
      started = true;
    }
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible()) continue;
    wnd_->PaintGraphicChild(g);
  }
}

// The brush is given the present colour on each call, and the result 1 reports the background as
// done, even when there was no context to draw on.
void TWinControl::WMEraseBkgnd(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (dc) {
    TRect r = ClientRect();
    brush_->SetColor(Color());
    ::FillRect(dc, &r, brush_->Handle());
  }
  m.Result = 1;
}

// The brush and the Qt control take the colour before the children are told; those with
// ParentColor then copy it and pass it on in the same way.
void TWinControl::CMColorChanged(TMessage&) {
  brush_->SetColor(Color());
  if (HandleAllocated()) wnd_->SyncFontAndColors();
  NotifyControls(CM_PARENTCOLORCHANGED);
  Invalidate();
}

// Works in client coordinates, where the vertical bar starts at cr.Right and the horizontal one at
// cr.Bottom. The corner where the two meet belongs to neither and gives HTBORDER.
void TWinControl::WMNCHitTest(TMessage& m) {
  TWMNCHitTest h(m);
  TPoint c = ScreenToClient({h.XPos, h.YPos});
  if (ClientRect().Contains(c)) {
    m.Result = HTCLIENT;
    return;
  }
  TRect in = NonClientInsets();
  TRect cr = ClientRect();
  if (wnd_ && wnd_->bars[SB_VERT].visible && c.x >= cr.Right &&
      c.x < cr.Right + qx::gui::ScrollBarThickness(wnd_.get(), SB_VERT) &&
      c.y >= 0 && c.y < cr.Bottom) {
    m.Result = HTVSCROLL;
    return;
  }
  if (wnd_ && wnd_->bars[SB_HORZ].visible && c.y >= cr.Bottom &&
      c.y < cr.Bottom + qx::gui::ScrollBarThickness(wnd_.get(), SB_HORZ) &&
      c.x >= 0 && c.x < cr.Right) {
    m.Result = HTHSCROLL;
    return;
  }
  (void)in;
  m.Result = HTBORDER;
}

void TWinControl::WMNCPaint(TMessage&) {
  if (!HandleAllocated()) return;
  wnd_->PaintNonClientDefault();
}

// The form is told here as well, which keeps its focused control in step when the focus arrived by
// another way than FocusControl.
void TWinControl::WMSetFocus(TMessage& m) {
  DefaultHandler(m);
  if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& m) { DefaultHandler(m); }

// True means that the key is used up and default handling is skipped. With KeyPreview the form
// sees it first. A handler uses a key up by setting it to 0, or replaces it, and the new value
// goes into k.CharCode. A control freed on the way gives true as well, since its members may not
// be touched any more.
bool TWinControl::DoKeyDown(TMessage& m) {
  // A handler that frees the control takes the key with it.
  qx::gui::ControlWatch watch(this);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  if (!watch.Alive()) return true;
  TWMKey k(m);
  if (!ControlStyle().Contains(csNoStdEvents)) {
    WORD key = static_cast<WORD>(k.CharCode);
    KeyDown(key, KeyDataToShiftState(k.KeyData));
    if (!watch.Alive()) return true;
    k.CharCode = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  // A handler that frees the control takes the key with it.
  qx::gui::ControlWatch watch(this);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  if (!watch.Alive()) return true;
  TWMKey k(m);
  if (!ControlStyle().Contains(csNoStdEvents)) {
    WORD key = static_cast<WORD>(k.CharCode);
    KeyUp(key, KeyDataToShiftState(k.KeyData));
    if (!watch.Alive()) return true;
    k.CharCode = key;
    if (key == 0) return true;
  }
  return false;
}

// Follows DoKeyDown, but for characters: a handler can exchange the character, say a small letter
// for its capital, or drop it by setting it to 0.
bool TWinControl::DoKeyPress(TMessage& m) {
  qx::gui::ControlWatch watch(this);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  if (!watch.Alive()) return true;
  TWMKey k(m);
  if (!ControlStyle().Contains(csNoStdEvents)) {
    char16_t ch = static_cast<char16_t>(k.CharCode);
    KeyPress(ch);
    if (!watch.Alive()) return true;
    k.CharCode = ch;
    if (ch == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char16_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::WMKeyDown(TMessage& m) {
  if (!DoKeyDown(m)) DefaultHandler(m);
}
void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}
void TWinControl::WMChar(TMessage& m) {
  if (!DoKeyPress(m)) DefaultHandler(m);
}

void TWinControl::WMGetDlgCode(TMessage& m) { DefaultHandler(m); }

// Lets short cuts, then the form's dialog handling, have the key before the control. The result
// starts as 1, so an early return means the key is taken; the 0 at the end leaves it to the
// control.
void TWinControl::CNKeyDown(TMessage& m) {
  m.Result = 1;
  if (qx::gui::IsShortCutKey(this, m)) return;
  LRESULT mask = 0;
  switch (m.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  // The control can claim the key by answering CM_WANTSPECIALKEY or by the mask bit. With
  // DLGC_WANTARROWS | DLGC_WANTCHARS an arrow stays with the control, while Tab lacks DLGC_WANTTAB
  // and goes to the form as CM_DIALOGKEY. Keys with a mask of 0 are not offered to the form.
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam, m.LParam) == 0 &&
      (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
    if (TCustomForm* form = GetParentForm(this)) {
      if (form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return;
    }
  }
  m.Result = 0;
}

// A control that does not ask for characters lets the form try them as accelerators first; one
// that does gets them directly.
void TWinControl::CNChar(TMessage& m) {
  m.Result = 1;
  // Alt+character is for accelerators even where characters are wanted.
  if (m.Msg == CN_SYSCHAR || (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0) {
    if (TCustomForm* form = GetParentForm(this)) {
      if (form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
    }
  }
  m.Result = 0;
}

// Offered to the children in turn until one answers nonzero. A windowed child broadcasts it
// further down, so the search covers the whole tree.
void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }
void TWinControl::CMDialogChar(TMessage& m) { Broadcast(m); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }
void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------------------
// TCustomControl and TGraphicControl

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TCustomControl::~TCustomControl() = default;

// Prepared on each call, because the control may have moved or changed its size since it was last
// drawn on.
TCanvas* TCustomControl::Canvas() {
  canvas_->Prepare();
  return canvas_.get();
}

void TCustomControl::Paint() {}

// Takes the place of the default handling of WM_PAINT. The context is not handed on, since Paint
// draws through Canvas.
void TCustomControl::PaintWindow(HDC) { Paint(); }

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() {
  canvas_->Prepare();
  return canvas_.get();
}

void TGraphicControl::Paint() {}

// A graphic control has no window to be painted by, so it draws when WM_PAINT brings a context in
// WParam and ignores the message without one.
void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    if (m.WParam) Paint();
    return;
  }
  TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------

TCustomForm* GetParentForm(TControl* control) {
  // Climbs to the outermost parent, so a form placed inside another yields the outer one, and a
  // form without a parent yields itself. The result is null if the top is not a form, as for a
  // control not yet inserted, so callers have to check it.
  TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}
