// Panels, group boxes and radio groups.
#include "platform/gui/panels.h"

#include <algorithm>

#include "platform/gui/std_private.h"

using namespace qx::gui;

void Frame3D(TCanvas* c, TRect& r, TColor top_color, TColor bottom_color, int width) {
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  --r.Right;
  --r.Bottom;
  for (int i = 0; i < width; ++i) {
    c->Pen()->SetColor(top_color);
    c->MoveTo(r.Left, r.Bottom);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right, r.Top);
    c->Pen()->SetColor(bottom_color);
    c->LineTo(r.Right, r.Bottom);
    c->LineTo(r.Left - 1, r.Bottom);
    InflateRect(&r, -1, -1);
  }
  ++r.Right;
  ++r.Bottom;
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                csDoubleClicks, csReplicatable});
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  SetParentColor(false);
}

void TCustomPanel::Published(TPublisher<TCustomPanel>& p) {
  p.Enum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &TCustomPanel::Alignment,
         &TCustomPanel::SetAlignment)
      .Default(taCenter);
  std::vector<AnsiString> cuts{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  p.Enum("BevelInner", cuts, &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
  p.Enum("BevelOuter", cuts, &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
  p.Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
  p.Enum("BorderStyle", {"bsNone", "bsSingle"}, &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle)
      .Default(bsNone);
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  if (v == bevel_inner_) return;
  bevel_inner_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
  if (v == bevel_outer_) return;
  bevel_outer_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int v) {
  if (v == bevel_width_ || v < 1) return;
  bevel_width_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  RecreateWnd();
}
void TCustomPanel::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}
void TCustomPanel::SetParentBackground(bool v) {
  if (v == parent_background_) return;
  parent_background_ = v;
  SetControlStyle(v ? (ControlStyle() << csParentBackground) : (ControlStyle() >> csParentBackground));
  Invalidate();
}

void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (border_style_ == bsSingle) params.Style |= WS_BORDER;
}

void TCustomPanel::AdjustClientRect(TRect& r) {
  TCustomControl::AdjustClientRect(r);
  int b = BorderWidth();
  if (bevel_outer_ != bvNone) b += bevel_width_;
  if (bevel_inner_ != bvNone) b += bevel_width_;
  InflateRect(&r, -b, -b);
}

void TCustomPanel::Dispatch(TMessage& m) {
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(m);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  auto colors = [](TBevelCut cut, TColor& top, TColor& bottom) {
    top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor top, bottom;
  if (bevel_outer_ != bvNone && bevel_outer_ != bvSpace) {
    colors(bevel_outer_, top, bottom);
    Frame3D(c, r, top, bottom, bevel_width_);
  } else if (bevel_outer_ == bvSpace) {
    InflateRect(&r, -bevel_width_, -bevel_width_);
  }
  InflateRect(&r, -BorderWidth(), -BorderWidth());
  if (bevel_inner_ != bvNone && bevel_inner_ != bvSpace) {
    colors(bevel_inner_, top, bottom);
    Frame3D(c, r, top, bottom, bevel_width_);
  } else if (bevel_inner_ == bvSpace) {
    InflateRect(&r, -bevel_width_, -bevel_width_);
  }
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  UnicodeString text = GetText();
  if (!text.empty()) {
    SelectFont(c, Font());
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    if (alignment_ == taCenter) f |= DT_CENTER;
    if (alignment_ == taRightJustify) f |= DT_RIGHT;
    DrawCaption(c, text, r, f, Font()->Color(), Enabled());
  }
}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                csReplicatable, csParentBackground});
  SetBounds(0, 0, 185, 105);
}

int TCustomGroupBox::CaptionHeight() {
  TSize s = TextSize(MeasureCanvas(Font()), u"0", DT_SINGLELINE);
  return s.cy;
}

void TCustomGroupBox::AdjustClientRect(TRect& r) {
  TCustomControl::AdjustClientRect(r);
  int h = CaptionHeight();
  r.Top += h;
  InflateRect(&r, -2, -2);
}

void TCustomGroupBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      Realign();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(m.WParam, GetText()) && CanFocus()) {
        if (TWinControl* n = FindNextControl(nullptr, true, true, false)) n->SetFocus();
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  SelectFont(c, Font());
  UnicodeString text = GetText();
  int h = CaptionHeight();
  TRect frame(0, h / 2 - 1, r.Right, r.Bottom);
  // An etched frame: shadow line with a highlight line inside it.
  TRect outer = frame;
  c->Brush()->SetColor(clBtnShadow);
  TRect f1(outer.Left, outer.Top, outer.Right - 1, outer.Bottom - 1);
  c->FrameRect(f1);
  c->Brush()->SetColor(clBtnHighlight);
  TRect f2(outer.Left + 1, outer.Top + 1, outer.Right, outer.Bottom);
  c->FrameRect(f2);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(f1);
  if (!text.empty()) {
    TSize s = TextSize(c, text, DT_SINGLELINE);
    TRect tr(8, 0, 8 + s.cx + 2, h);
    c->Brush()->SetColor(Color());
    c->FillRect(tr);
    tr.Left += 1;
    DrawCaption(c, text, tr, DT_SINGLELINE | DT_LEFT, Font()->Color(), Enabled());
  }
}

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomGroupBox(owner), items_(std::make_unique<TStringList>()) {
  items_->OnChange = [this](TObject*) {
    if (item_index_ >= items_->Count()) item_index_ = items_->Count() - 1;
    UpdateButtons();
  };
}

TRadioGroup::~TRadioGroup() {
  items_->OnChange = nullptr;
  Destroying();
}

void TRadioGroup::Published(TPublisher<TRadioGroup>& p) {
  p.Integer("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1);
  p.Integer("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1);
  p.StringList("Items", &TRadioGroup::Items);
}

void TRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  if (read_index_ >= 0) SetItemIndex(read_index_);
  read_index_ = -1;
}

TRadioButton* TRadioGroup::Buttons(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<size_t>(index)];
}

void TRadioGroup::SetItemIndex(int v) {
  // Streams hold the index before the items: it is chosen once all is read.
  if (ComponentState().Contains(csReading)) {
    read_index_ = v;
    return;
  }
  if (v < -1 || v >= items_->Count()) v = -1;
  if (v == item_index_) return;
  item_index_ = v;
  updating_ = true;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetChecked(static_cast<int>(i) == v);
  updating_ = false;
  // One Tab stop for the group, on its ticked item: the first item, which
  // held the stop while none was ticked, gives it up too.
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetTabStop(static_cast<int>(i) == v);
  // As with the system's radio group, a choice made in code is a click too.
  if (v >= 0 && !ComponentState().Contains(csLoading)) Click();
}

void TRadioGroup::SetColumns(int v) {
  v = std::clamp(v, 1, 16);
  if (v == columns_) return;
  columns_ = v;
  ArrangeButtons();
}

void TRadioGroup::UpdateButtons() {
  if (ComponentState().Contains(csDestroying)) return;
  while (static_cast<int>(buttons_.size()) > items_->Count()) {
    TRadioButton* b = buttons_.back();
    buttons_.pop_back();
    delete b;
  }
  while (static_cast<int>(buttons_.size()) < items_->Count()) {
    auto* b = new TRadioButton(nullptr);
    b->OnClick.Code = [this](TObject* s) { ButtonClick(s); };
    b->SetParent(this);
    buttons_.push_back(b);
  }
  updating_ = true;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetCaption(items_->Strings(static_cast<int>(i)));
    buttons_[i]->SetChecked(static_cast<int>(i) == item_index_);
    buttons_[i]->SetTabStop(static_cast<int>(i) == item_index_ || (item_index_ < 0 && i == 0));
    buttons_[i]->SetEnabled(Enabled());
  }
  updating_ = false;
  ArrangeButtons();
}

void TRadioGroup::Dispatch(TMessage& m) {
  TCustomGroupBox::Dispatch(m);
  // As the system's radio group: its buttons follow it, so a disabled
  // group takes no choice and shows its items greyed.
  if (m.Msg == CM_ENABLEDCHANGED)
    for (TRadioButton* b : buttons_) b->SetEnabled(Enabled());
}

void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  TRect r = ClientRect();
  AdjustClientRect(r);
  int n = static_cast<int>(buttons_.size());
  int per_col = (n + columns_ - 1) / columns_;
  int col_w = std::max(1, (r.Width() - 6) / columns_);
  int row_h = std::max(1, r.Height() / std::max(1, per_col));
  int btn_h = std::min(row_h, std::max(17, CaptionHeight() + 4));
  for (int i = 0; i < n; ++i) {
    int col = i / per_col, row = i % per_col;
    buttons_[static_cast<size_t>(i)]->SetBounds(r.Left + 6 + col * col_w, r.Top + row * row_h + (row_h - btn_h) / 2,
                                                col_w - 2, btn_h);
  }
}

void TRadioGroup::ButtonClick(TObject* sender) {
  if (updating_) return;
  auto it = std::find(buttons_.begin(), buttons_.end(), sender);
  if (it == buttons_.end()) return;
  int idx = static_cast<int>(it - buttons_.begin());
  if (idx == item_index_) return;
  item_index_ = idx;
  Click();
}

void TRadioGroup::BoundsChanged(bool moved, bool resized) {
  TCustomGroupBox::BoundsChanged(moved, resized);
  if (resized) ArrangeButtons();
}

void TRadioGroup::FontChanged() {
  TCustomGroupBox::FontChanged();
  ArrangeButtons();
}
