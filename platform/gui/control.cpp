// Controls: bounds, parents, look, messages and the mouse (TControl), its
// size constraints, font properties and canvas.
#include "platform/gui/control.h"

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/forms.h"

using qx::gui::Window;

namespace {
// Keeps the bounds, look, text and events of a control and turns window messages into calls of its
// methods. Perform sends a message through WindowProc to WndProc, then Dispatch, and what is left
// over goes to DefaultHandler. Most property setters return early on an equal value, store the new
// one and then announce it with a CM_ message. Size changes meet in SetBounds, which applies the
// size constraints. Colour, font and hint display can follow the parent, each under a flag that a
// value of the control's own clears.
TPopupMenuHook& PopupHook() {
  static TPopupMenuHook hook;
  return hook;
}

}  // namespace

// One hook serves all controls. WMContextMenu tests it before the call, so an empty function
// leaves popup menus unshown and the request goes on to the parent.
void SetPopupMenuHook(TPopupMenuHook hook) { PopupHook() = std::move(hook); }

// ---------------------------------------------------------------------------
// TSizeConstraints

void TSizeConstraints::Published(TPublisher<TSizeConstraints>& p) {
  // For the maxima 0 means no limit.
  p.Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
  p.Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
  p.Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
  p.Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// The limit set last wins: with a maximum of 100, a minimum of 150 raises the maximum to 150 too.
// This keeps minimum <= maximum, on which Constrain relies; a maximum of 0 stays unlimited.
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
// The mirror of SetMinWidth: a maximum below the minimum pulls the minimum down with it.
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
// Copies the fields directly, as the source's limits already agree with one another, and applies
// them once instead of after each field.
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
// A minimum of 0 still has an effect, as it lifts a negative size to 0. With limits 50 and 200, a
// width of 300 becomes 200 and one of 20 becomes 50.
void TSizeConstraints::Constrain(int& w, int& h) const {
  if (max_w_ > 0 && w > max_w_) w = max_w_;
  if (max_h_ > 0 && h > max_h_) h = max_h_;
  if (w < min_w_) w = min_w_;
  if (h < min_h_) h = min_h_;
}
// Setting the present bounds again runs them through Constrain. A size that already fits changes
// nothing, so loosening a limit does not bring an earlier size back.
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
// Searched in both directions by the Charset property below, so each value and each name must
// appear once.
constexpr CharsetName kCharsets[] = {
    {0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},   {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},  {130, "JOHAB_CHARSET"},  {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};
}  // namespace

// The accessors work on the font behind font_, which belongs to the control, so a change made
// through a property reaches the control's own font.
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
            // A value outside the table has no name; false tells the caller so, with the string
            // left untouched.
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
  // Not stored, because Height already is and both describe the same measure.
  p.Integer("Size", [](const TFontProperties* f) { return f->font_->Size(); },
            [](TFontProperties* f, std::int64_t v) { f->font_->SetSize(static_cast<int>(v)); })
      .Stored(false);
  // Bit i stands for the style at place i in the list: bold with underline is 1 + 4 = 5.
  p.Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
        [](const TFontProperties* f) {
          std::int64_t bits = 0;
          for (int i = 0; i < 4; ++i)
            if (f->font_->Style().Contains(static_cast<TFontStyle>(i))) bits |= 1 << i;
          return bits;
        },
        [](TFontProperties* f, std::int64_t v) {
          TFontStyles s;
          // Bits above the fourth are ignored.
          for (int i = 0; i < 4; ++i)
            if (v & (1 << i)) s << static_cast<TFontStyle>(i);
          f->font_->SetStyle(s);
        });
}

// Copies the contents into the font already held and keeps the object, since the control points to
// the same one.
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
  // Each change of the font reaches FontOnChange, which decides whether the control still follows
  // its parent's font.
  font_->OnChange = [this](TObject*) { FontOnChange(); };
  // A replaceable entry point: Perform calls whatever is stored here, so a replacement sees
  // messages ahead of WndProc.
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
  qx::gui::ControlDestroyed(this);
  if (parent_) parent_->RemoveControl(this);
  // The callback holds this, so it is cut before the members are destroyed.
  font_->OnChange = nullptr;
}

void TControl::Published(TPublisher<TControl>& p) {
  p.Integer("Left", &TControl::Left, &TControl::SetLeft).NoDefault();
  p.Integer("Top", &TControl::Top, &TControl::SetTop).NoDefault();
  auto size_stored = std::function<bool(const TPersistent*)>(
      [](const TPersistent* o) { return static_cast<const TControl*>(o)->StoresBoundsSize(); });
  p.Integer("Width", &TControl::Width, &TControl::SetWidth).NoDefault().Stored(size_stored);
  p.Integer("Height", &TControl::Height, &TControl::SetHeight).NoDefault().Stored(size_stored);
  p.Enum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, &TControl::Align,
         &TControl::SetAlign)
      .Default(alNone);
  // The set is stored as bits in the order of the names, so the default 3 is akLeft and akTop.
  p.Set("Anchors", {"akLeft", "akTop", "akRight", "akBottom"},
        [](const TControl* c) { return static_cast<std::int64_t>(c->Anchors().Bits()); },
        [](TControl* c, std::int64_t v) { c->SetAnchors(TAnchors::FromBits(static_cast<unsigned>(v))); })
      .Default(3);
  p.Object("Constraints", [](TControl* c) { return c->Constraints(); });
  p.Boolean("AlignWithMargins", &TControl::AlignWithMargins, &TControl::SetAlignWithMargins);
  p.Object("Margins", [](TControl* c) { return c->Margins(); });
  p.WideString("Caption", [](const TControl* c) { return c->GetText(); },
               [](TControl* c, const UnicodeString& s) { c->SetText(s); })
      .Stored(std::function<bool(const TPersistent*)>([](const TPersistent* o) {
        auto* c = static_cast<const TControl*>(o);
        // A caption equal to the component's name is not stored, nor is an empty one.
        return c->ControlStyle().Contains(csSetCaption) && !c->GetText().empty() && c->GetText() != AnsiToWide(c->Name());
      }));
  // Colour, font and hint display are stored only when they are the control's own. Reading a
  // stored colour back goes through SetColor, which would clear ParentColor.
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

void TControl::SetAlignWithMargins(bool v) {
  if (v == align_with_margins_) return;
  align_with_margins_ = v;
  // Margins matter only to an aligned control, so others cause no new layout.
  if (parent_ && align_ != alNone) parent_->Realign();
}

// A parent that is not a TWinControl is ignored without an error.
void TControl::SetParentComponent(TComponent* parent) {
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

// The control leaves its old parent before it enters the new one, so it is never listed in two.
// Null only takes it out.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

// The size is constrained before it is compared, so a request that the limits turn back into the
// present size counts as no change. That early return also stops a layout from going round in
// circles when the parent sets the same bounds again.
void TControl::SetBounds(int left, int top, int width, int height) {
  constraints_->Constrain(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool moved = left != left_ || top != top_;
  bool resized = width != width_ || height != height_;
  if (!moved && !resized) return;
  // Taken before the fields change, since the place left behind must be repainted as well as the
  // new one.
  TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // A control without a window is painted by its parent, so the parent's area is what must be
  // redrawn.
  if (parent_ && !dynamic_cast<TWinControl*>(this)) {
    parent_->InvalidateRect(old, true);
    parent_->InvalidateRect(BoundsRect(), true);
  }
  BoundsChanged(moved, resized);
}

// An aligned control may not keep the bounds just set, so the parent lays out again first. Resize
// follows a change of size, not a mere move, and stays silent while loading.
void TControl::BoundsChanged(bool /*moved*/, bool resized) {
  if (parent_ && align_ != alNone) parent_->Realign();
  if (resized && !ComponentState().Contains(csLoading)) Resize();
}

TRect TControl::ClientRect() { return TRect(0, 0, width_, height_); }

void TControl::SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
void TControl::SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }
// Keeps whatever lies between the outer and client size: a width of 200 with a client width of
// 192, asked for 300, becomes 200 - 192 + 300 = 308.
void TControl::SetClientSize(int w, int h) {
  TRect c = ClientRect();
  SetBounds(left_, top_, width_ - c.Width() + w, height_ - c.Height() + h);
}

// Adds up the positions along the chain of parents: a parent at (100, 50) and a control at (10,
// 20) give (110, 70). Without a parent the control's own position ends the sum.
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

// Goes by way of screen coordinates, so the given parent need not be the direct one. Null means
// the direct parent, and having none raises an exception.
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
  // A control released from its alignment stays where the last layout put it.
  if (a == alNone && old != alNone) return;
  if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors a) { anchors_ = a; }

// Nothing to record: AnchorToParentResize works from the change in the parent's size alone.
void TControl::UpdateAnchorRules() {}

// When the parent becomes 100 wider, a control anchored left and right grows by 100, one anchored
// right only moves by 100, one anchored to neither side moves by 50, and one anchored left only
// stays. Heights follow the same rule.
void TControl::AnchorToParentResize(int old_w, int old_h, int new_w, int new_h) {
  // Aligned controls get their bounds from the parent's layout, and moving them here would count
  // the change twice.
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

// True only if the whole chain of parents shows; a control without a parent does not.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  // Runs while Visible still has its old value; the message below is sent with the new one in
  // place.
  VisibleChanging();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
  if (parent_) {
    if (align_ != alNone) parent_->Realign();
    // Showing and hiding both need the parent to redraw this area, as there is no window of its
    // own to do it.
    if (!dynamic_cast<TWinControl*>(this)) parent_->InvalidateRect(BoundsRect(), true);
  }
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// A control counts as enabled only if every parent above it is enabled as well.
bool TControl::IsEnabledChain() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

void TControl::SetColor(TColor c) {
  // Even an unchanged colour becomes the control's own, so it stops following the parent.
  if (c == color_) {
    parent_color_ = false;
    return;
  }
  color_ = c;
  parent_color_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool v) {
  if (v == parent_color_) return;
  parent_color_ = v;
  // Turning the flag on fetches the parent's colour at once; without a parent, Loaded can do it
  // later.
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool v) {
  if (v == parent_font_) return;
  parent_font_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::FontOnChange() {
  // A change made by CMParentFontChanged keeps the link to the parent's font; a change from
  // elsewhere breaks it.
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

// There is no early return for an equal value, because the call must still make the setting the
// control's own.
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

void TControl::Invalidate() {
  // An opaque control paints its whole area, so the background need not be erased first, which
  // avoids flicker.
  if (parent_) parent_->InvalidateRect(BoundsRect(), !control_style_.Contains(csOpaque));
}

void TControl::InvalidateRect(const TRect& r, bool erase) {
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    // Without a window handle there is nothing on screen to redraw.
    if (!w->HandleAllocated()) return;
    Window* win = w->wnd_.get();
    // The rectangle is in client coordinates and the window wants its own, so it is moved by the
    // offset of the client area.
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
  // The area is cut to the control's bounds before it goes to the parent, so a control cannot make
  // its neighbours redraw; what lies wholly outside is dropped.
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

// Unlike Invalidate, also has the parent paint now rather than with the next paint message.
void TControl::Repaint() {
  if (!parent_) return;
  parent_->InvalidateRect(BoundsRect(), !control_style_.Contains(csOpaque));
  parent_->Update();
}

// The order in controls_ is the stacking order, with the last in front. A control with a window
// must also have that window brought in line, or the screen would keep the old order.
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

// Runs the handlers before it returns, and the result is 0 unless one of them sets it.
LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
  TMessage m{msg, wparam, lparam, 0};
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  // A drag gets each message first, and what it takes goes no further.
  if (qx::gui::DragMessage(this, m)) return;
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) {
    if (!control_style_.Contains(csDoubleClicks)) {
      switch (m.Msg) {
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
          // Turns a double click into a plain press for controls that do not want one. The
          // distance is 2 for all three buttons, so one subtraction serves them all.
          m.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
          break;
        default: break;
      }
    }
    switch (m.Msg) {
      case WM_MOUSEMOVE: Application->HintMouseMessage(this, m); break;
      // Remembers the button for CM_CANCELMODE, which must know whether a press is still open.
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
    case CM_MOUSEWHEEL: {
      TWMMouseWheel w(m);
      m.Result = 0;
      // An unhandled turn climbs from parent to parent until one takes it or the chain ends.
      if (DoMouseWheel(KeysToShiftState(w.Keys), w.WheelDelta, w.Pos())) m.Result = 1;
      else if (parent_) m.Result = parent_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
      return;
    }
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case WM_CANCELMODE: case CM_CANCELMODE:
      // CM_CANCELMODE carries its sender in LParam, and the sender itself must not lose its own
      // press.
      if (m.Msg == WM_CANCELMODE || m.LParam != reinterpret_cast<LPARAM>(this)) {
        if (MouseCapture()) {
          SetMouseCapture(false);
          // Ends the open press with a release at (-1, -1). That point lies outside the client
          // area, so WMMouseButton clears its state without calling Click.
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
    // Nothing is left to do here: the setters behind the font and visibility messages have already
    // asked for the repaint.
    case CM_FONTCHANGED: case CM_VISIBLECHANGED: case CM_CURSORCHANGED: case CM_SHOWHINTCHANGED:
      return;
    default:
      DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_SETTEXT:
      // A null pointer leaves the text as it is, though the result still reports success.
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
      // The room given includes the closing zero: 10 places for a text of 12 take 9 characters and
      // the zero, and the result is 9.
      size_t n = std::min(t.size(), room - 1);
      std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), buf);
      buf[n] = 0;
      m.Result = static_cast<LRESULT>(n);
      break;
    }
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(GetText().size()); break;
    case WM_RBUTTONUP: {
      TPoint s = ClientToScreen(LParamToPoint(m.LParam));
      // The release of the right button becomes a request for the context menu, which carries
      // screen coordinates.
      Perform(WM_CONTEXTMENU, 0, PointToLParam(s));
      break;
    }
    case WM_CONTEXTMENU:
      // The position is on the screen, so each parent can take the message unchanged.
      if (parent_) m.Result = parent_->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
      break;
    default: break;
  }
}

// Relies on each button's messages being numbered down, up, double click: kind 1 for the right
// button gives WM_RBUTTONDOWN + 1, which is WM_RBUTTONUP.
UINT TControl::MouseMessage(TMouseButton b, int kind) {
  UINT base = b == mbLeft ? WM_LBUTTONDOWN : b == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  return base + static_cast<UINT>(kind);
}

namespace {
void SendCancelMode(TControl* sender) {
  TCustomForm* form = GetParentForm(sender);
  if (!form) return;
  // The sender goes along in LParam so that a receiver can tell a press on itself from one
  // elsewhere.
  if (TWinControl* a = form->ActiveControl(); a && a != sender)
    a->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}
}  // namespace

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
  // The default handling comes before the events, so OnMouseDown and OnMouseUp find the control in
  // its new state.
  DefaultHandler(m);
  if (!watch.Alive()) return;
  if (button == mbLeft) {
    if (kind == 0 || kind == 2) {
      // The capture brings the release here even when the mouse has left the control, so the press
      // can be closed.
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
      // Set by a plain press only. A double click thus gives Click on the first release and
      // DblClick on the second press, while the second release gives no further Click.
      if (kind == 0 && control_style_.Contains(csClickEvents)) control_state_ << csClicked;
      if (kind == 2 && control_style_.Contains(csClickEvents)) DblClick();
      if (std_events && watch.Alive()) MouseDown(button, kind == 2 ? (shift << ssDouble) : shift, mm.XPos, mm.YPos);
    } else {
      // The capture is given up before Click, so a handler that opens another window does not do
      // so with the mouse still held.
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(false);
      if (control_state_.Contains(csClicked)) {
        control_state_ >> csClicked;
        TRect cr = ClientRect();
        // A release outside the control clears the press but is no click.
        if (cr.Contains(mm.Pos())) Click();
      }
      // Click may have destroyed the control, so it is checked again before the next event.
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
  // The turn goes round as CM_MOUSEWHEEL first, and the default handling follows only if neither
  // this control nor a parent took it.
  m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
  if (m.Result == 0) DefaultHandler(m);
}

void TControl::WMContextMenu(TMessage& m) {
  TWMContextMenu cm(m);
  TPoint screen{cm.XPos, cm.YPos};
  // The position (-1, -1) marks a request from the keyboard. It is passed on as it stands, since
  // converting it would make it look like a real point.
  TPoint client = (cm.XPos == -1 && cm.YPos == -1) ? TPoint{-1, -1} : ScreenToClient(screen);
  bool handled = false;
  DoContextPopup(client, handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (popup_menu_ && PopupHook()) {
    // A keyboard request has no mouse position, so the menu opens at the control's top left
    // corner.
    if (cm.XPos == -1 && cm.YPos == -1) screen = ClientToScreen({0, 0});
    // If the hook shows nothing and returns false, the request goes on to the parent through
    // DefaultHandler.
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

void TControl::CMParentFontChanged(TMessage&) {
  if (!parent_font_ || !parent_) return;
  // Tells FontOnChange, which runs during the assignment, that the new font is the parent's.
  // Without it ParentFont would be cleared by the very act of following the parent.
  font_from_parent_ = true;
  font_->Assign(*parent_->Font());
  font_from_parent_ = false;
  parent_font_ = true;
}

void TControl::CMParentColorChanged(TMessage&) {
  if (!parent_color_ || !parent_) return;
  SetColor(parent_->Color());
  // SetColor treats the colour as the control's own and clears the flag, so it is set again here.
  parent_color_ = true;
}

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

bool TControl::MouseCapture() const {
  return qx::gui::g_capture_control == this;
}

void TControl::SetMouseCapture(bool v) {
  // A control that does not hold the capture returns here when asked to give it up, so it cannot
  // take it from another.
  if (v == MouseCapture()) return;
  if (v) {
    // A control without a window captures through the window of its owner, and g_capture_control
    // records which control the mouse belongs to.
    TWinControl* w = WindowOwner();
    if (!w) return;
    HWND h = w->Handle();
    qx::gui::g_capture_control = this;
    ::SetCapture(h);
    // Set once more, because taking the capture notifies the window that loses it, and the
    // handling of that may change the variable.
    qx::gui::g_capture_control = this;
  } else {
    // Cleared before the release, so whatever runs on the loss of the capture finds no control
    // holding it.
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

bool TControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  bool result = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheel_delta, mouse_pos, result);
  if (result) return true;
  // Small turns are saved up until they make a full step of WHEEL_DELTA, which is 120: three turns
  // of 40 give one step, and a turn of 250 gives two with 10 kept. The result is that of the last
  // step, and a turn that completes none counts as unhandled.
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

// While loading, the parent's own colour and font may be read after the child is placed, so they
// are fetched again now that all properties are in.
void TControl::Loaded() {
  TComponent::Loaded();
  if (parent_) {
    if (parent_color_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (parent_font_) Perform(CM_PARENTFONTCHANGED, 0, 0);
    if (align_ != alNone) parent_->Realign();
  }
}

void TControl::ScaleBy(int m, int d) { ChangeScale(m, d); }

void TControl::ChangeScale(int m, int d) {
  if (m == d || d == 0) return;
  // Multiplies in 64 bits, so a large coordinate does not overflow before the division.
  auto sc = [m, d](int v) { return static_cast<int>((static_cast<long long>(v) * m) / d); };
  int l = sc(left_), t = sc(top_);
  // Scales the right and bottom edges rather than the size, so controls that touch still touch. At
  // 5/4, a control from 3 to 6 becomes 3 to 7, and a neighbour starting at 6 also moves to 7;
  // scaling the width 3 alone would leave a gap.
  SetBounds(l, t, sc(left_ + width_) - l, sc(top_ + height_) - t);
  // A font taken from the parent is left alone, or it would become the control's own.
  if (!parent_font_) font_->SetHeight(sc(font_->Height()));
}

TCustomForm* TControl::ParentForm() const { return GetParentForm(const_cast<TControl*>(this)); }

TWinControl* TControl::WindowOwner() { return parent_; }

// ---------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() = default;

void TControlCanvas::SetControl(TControl* control) {
  control_ = control;
  // Drops the area noted for the former control by setting a value that no ordinary client area
  // has.
  prepared_ = TRect(-1, -1, -1, -1);
}
