// Up-down, scroll bar, track bar and date-time picker.
#include "platform/gui/range_controls.h"

#include <QDateTimeEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "platform/gui/application.h"
#include "platform/gui/control_private.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/std_private.h"
#include "platform/rtl/format_settings.h"

using namespace qx::gui;

// ---------------------------------------------------------------------------
// TUpDown

namespace {
constexpr std::uintptr_t kRepeatTimer = 1;
}

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
  SetBounds(0, 0, 17, 25);
  SetColor(clBtnFace);
  SetParentColor(false);
}

TUpDown::~TUpDown() {
  Destroying();
  Unhook();
}

void TUpDown::Published(TPublisher<TUpDown>& p) {
  p.Enum("AlignButton", {"udLeft", "udRight"}, &TUpDown::AlignButton, &TUpDown::SetAlignButton).Default(udRight);
  p.Boolean("ArrowKeys", &TUpDown::ArrowKeys, &TUpDown::SetArrowKeys).Default(true);
  p.Integer("Increment", &TUpDown::Increment, &TUpDown::SetIncrement).Default(1);
  p.Integer("Max", &TUpDown::Max, &TUpDown::SetMax).Default(100);
  p.Integer("Min", &TUpDown::Min, &TUpDown::SetMin).Default(0);
  p.Enum("Orientation", {"udHorizontal", "udVertical"}, &TUpDown::Orientation, &TUpDown::SetOrientation)
      .Default(udVertical);
  p.Integer("Position", [](const TUpDown* u) { return const_cast<TUpDown*>(u)->Position(); }, &TUpDown::SetPosition)
      .Default(0);
  p.Boolean("Thousands", &TUpDown::Thousands, &TUpDown::SetThousands).Default(true);
  p.Boolean("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap).Default(false);
}

void TUpDown::SetMin(int v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Invalidate();
}

void TUpDown::SetMax(int v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  Invalidate();
}

int TUpDown::Position() {
  // As the system's up-down reads its buddy: a text that is no whole number
  // within the range leaves the position as it was.
  int v;
  if (associate_ && ReadAssociate(v) && v >= std::min(min_, max_) && v <= std::max(min_, max_)) position_ = v;
  return position_;
}

void TUpDown::SetPosition(int v) {
  position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  WriteAssociate();
}

void TUpDown::SetThousands(bool v) {
  thousands_ = v;
  WriteAssociate();
}

void TUpDown::SetAlignButton(TUDAlignButton a) {
  align_button_ = a;
  PlaceAtAssociate(false);
}

void TUpDown::SetOrientation(TUDOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

UnicodeString TUpDown::FormatValue(int v) const {
  std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : static_cast<long long>(v));
  UnicodeString out;
  char16_t sep = GetFormatSettings().ThousandSeparator;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (thousands_ && i > 0 && (digits.size() - i) % 3 == 0 && sep) out.push_back(sep);
    out.push_back(static_cast<char16_t>(digits[i]));
  }
  if (v < 0) out.insert(out.begin(), u'-');
  return out;
}

bool TUpDown::ReadAssociate(int& value) {
  if (!associate_) return false;
  UnicodeString t = associate_->GetText();
  long long v = 0;
  bool neg = false, any = false;
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == 0xA0)) ++i;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c >= u'0' && c <= u'9') {
      v = v * 10 + (c - u'0');
      if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
      any = true;
    } else if (c == u' ' || c == 0xA0 || c == GetFormatSettings().ThousandSeparator || c == u',' || c == u'.') {
      continue;  // separators of thousands
    } else {
      return false;
    }
  }
  if (!any) return false;
  value = static_cast<int>(neg ? -v : v);
  return true;
}

void TUpDown::WriteAssociate() {
  if (!associate_) return;
  UnicodeString t = FormatValue(position_);
  if (associate_->GetText() != t) associate_->SetText(t);
}

void TUpDown::Normalize() {
  if (!associate_) return;
  Position();
  WriteAssociate();
}

void TUpDown::Step(TUDBtnType button) {
  int pos = Position();
  long long next = static_cast<long long>(pos) + (button == btNext ? increment_ : -increment_);
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (next > hi) next = wrap_ ? lo : hi;
  if (next < lo) next = wrap_ ? hi : lo;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  position_ = static_cast<int>(next);
  WriteAssociate();
  if (OnClick) OnClick(this, button);
}

void TUpDown::Unhook() {
  if (!associate_) return;
  if (old_proc_) associate_->WindowProc = old_proc_;
  old_proc_ = nullptr;
  associate_->RemoveFreeNotification(this);
  associate_ = nullptr;
}

void TUpDown::SetAssociate(TWinControl* c) {
  if (c == associate_) return;
  Unhook();
  if (!c || c == this) return;
  associate_ = c;
  c->FreeNotification(this);
  old_proc_ = c->WindowProc;
  c->WindowProc = [this](TMessage& m) {
    TWndMethod old = old_proc_;
    switch (m.Msg) {
      case WM_KEYDOWN:
        if (arrow_keys_ && (m.WParam == VK_UP || m.WParam == VK_DOWN) && Enabled()) {
          Step(m.WParam == VK_UP ? btNext : btPrev);
          m.WParam = 0;
          m.Result = 0;
          return;
        }
        break;
      case CM_EXIT:
        Normalize();
        break;
      default: break;
    }
    old(m);
  };
  PlaceAtAssociate(true);
  WriteAssociate();
}

void TUpDown::PlaceAtAssociate(bool shrink) {
  if (!associate_ || associate_->Parent() != Parent()) return;
  int w = Width();
  TWinControl* e = associate_;
  // As the system's up-down does: the edit gives up the room it sits in.
  if (align_button_ == udRight) {
    if (shrink) e->SetWidth(std::max(0, e->Width() - w));
    SetBounds(e->Left() + e->Width(), e->Top(), w, e->Height());
  } else {
    if (shrink) e->SetBounds(e->Left() + w, e->Top(), std::max(0, e->Width() - w), e->Height());
    SetBounds(e->Left() - w, e->Top(), w, e->Height());
  }
}

void TUpDown::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op == TOperation::opRemove && c == associate_) {
    associate_ = nullptr;
    old_proc_ = nullptr;
  }
}

void TUpDown::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  bool vert = orientation_ == udVertical;
  TRect a = r, b = r;
  if (vert) {
    a.Bottom = r.Top + r.Height() / 2;
    b.Top = a.Bottom;
  } else {
    a.Right = r.Left + r.Width() / 2;
    b.Left = a.Right;
  }
  UINT dis = Enabled() ? 0 : DFCS_INACTIVE;
  DrawFrameControl(c, &a, DFC_SCROLL, (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | dis | (pressed_ == 1 ? DFCS_PUSHED : 0));
  DrawFrameControl(c, &b, DFC_SCROLL,
                   (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | dis | (pressed_ == -1 ? DFCS_PUSHED : 0));
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  bool first = orientation_ == udVertical ? y < Height() / 2 : x < Width() / 2;
  pressed_ = first ? 1 : -1;
  Invalidate();
  // The upper (vertical) or right (horizontal) button counts up.
  bool up = orientation_ == udVertical ? first : !first;
  if (associate_ && associate_->CanFocus() && !associate_->Focused()) associate_->SetFocus();
  Step(up ? btNext : btPrev);
  if (HandleAllocated()) {
    SetTimer(Handle(), kRepeatTimer, 400, nullptr);
    timer_on_ = true;
  }
}

void TUpDown::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  pressed_ = 0;
  if (timer_on_ && HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
  timer_on_ = false;
  Invalidate();
}

void TUpDown::Dispatch(TMessage& m) {
  if (m.Msg == WM_TIMER && m.WParam == kRepeatTimer) {
    if (pressed_ == 0) {
      KillTimer(Handle(), kRepeatTimer);
      timer_on_ = false;
      return;
    }
    SetTimer(Handle(), kRepeatTimer, 100, nullptr);
    bool up = orientation_ == udVertical ? pressed_ == 1 : pressed_ == -1;
    Step(up ? btNext : btPrev);
    return;
  }
  if (m.Msg == WM_CAPTURECHANGED && pressed_ != 0) {
    pressed_ = 0;
    Invalidate();
  }
  TCustomControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TScrollBar

struct TScrollBar::Impl {
  QPointer<QScrollBar> bar;
};

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner), d_(std::make_unique<Impl>()) {
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
  SetTabStop(true);
}

TScrollBar::~TScrollBar() {
  Destroying();
  DestroyHandle();
}

void TScrollBar::Published(TPublisher<TScrollBar>& p) {
  p.Enum("Kind", {"sbHorizontal", "sbVertical"}, &TScrollBar::Kind, &TScrollBar::SetKind).Default(sbHorizontal);
  p.Integer("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(1);
  p.Integer("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
  p.Integer("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
  p.Integer("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
  p.Integer("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
  p.Integer("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange).Default(1);
  p.Event("OnChange", &TScrollBar::OnChange);
}

void TScrollBar::SetKind(TScrollBarKind k) {
  if (k == kind_) return;
  kind_ = k;
  SetBounds(Left(), Top(), Height(), Width());
  SyncWidget();
}

void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, std::max(min, max - std::max(page_size_ - 1, 0)));
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  SyncWidget();
  if (changed) Change();
}

void TScrollBar::SetSmallChange(int v) {
  small_change_ = std::max(1, v);
  SyncWidget();
}
void TScrollBar::SetLargeChange(int v) {
  large_change_ = std::max(1, v);
  SyncWidget();
}
void TScrollBar::SetPageSize(int v) {
  page_size_ = std::clamp(v, 0, std::max(0, max_ - min_ + 1));
  SetParams(position_, min_, max_);
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& pos) {
  if (OnScroll) OnScroll(this, code, pos);
}

QWidget* TScrollBar::CreateWidget(QWidget* parent) {
  auto* b = new QScrollBar(parent);
  d_->bar = b;
  QObject::connect(b, &QAbstractSlider::actionTriggered, b, [this](int action) {
    if (syncing_) return;
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: break;
    }
    if (code < 0 || !d_->bar) return;
    int pos = d_->bar->sliderPosition();
    Guarded(this, [&] { NotifyScroll(code, pos); });
    if (d_->bar) d_->bar->setSliderPosition(position_);
  });
  SyncWidget();
  return b;
}

void TScrollBar::NotifyScroll(int code, int pos) {
  UINT msg = kind_ == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
  HWND h = Handle();
  if (Parent() && Parent()->HandleAllocated())
    SendMessage(Parent()->Handle(), msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
  else
    Perform(CN_BASE + msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

void TScrollBar::KeyDown(WORD& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  int code = -1;
  switch (key) {
    case VK_LEFT: case VK_UP: code = SB_LINEUP; break;
    case VK_RIGHT: case VK_DOWN: code = SB_LINEDOWN; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return;
  }
  NotifyScroll(code, position_);
  NotifyScroll(SB_ENDSCROLL, position_);
  key = 0;
}

void TScrollBar::DestroyWnd() {
  if (d_->bar) {
    QObject::disconnect(d_->bar, nullptr, nullptr, nullptr);
    d_->bar = nullptr;
  }
  TWinControl::DestroyWnd();
}

void TScrollBar::SyncWidget() {
  QScrollBar* b = d_->bar;
  if (!b) return;
  syncing_ = true;
  b->setOrientation(kind_ == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  b->setRange(min_, std::max(min_, max_ - std::max(page_size_ - 1, 0)));
  b->setPageStep(page_size_ > 0 ? page_size_ : large_change_);
  b->setSingleStep(small_change_);
  b->setValue(position_);
  b->setSliderPosition(position_);
  syncing_ = false;
}

void TScrollBar::Dispatch(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
    TWMScroll s(m);
    int pos = position_;
    TScrollCode code = scEndScroll;
    int top = max_ - std::max(page_size_ - 1, 0);
    switch (s.ScrollCode) {
      case SB_LINEUP: code = scLineUp; pos -= small_change_; break;
      case SB_LINEDOWN: code = scLineDown; pos += small_change_; break;
      case SB_PAGEUP: code = scPageUp; pos -= large_change_; break;
      case SB_PAGEDOWN: code = scPageDown; pos += large_change_; break;
      case SB_THUMBPOSITION: code = scPosition; pos = s.Pos; break;
      case SB_THUMBTRACK: code = scTrack; pos = s.Pos; break;
      case SB_TOP: code = scTop; pos = min_; break;
      case SB_BOTTOM: code = scBottom; pos = top; break;
      default: break;
    }
    pos = std::clamp(pos, min_, std::max(min_, top));
    Scroll(code, pos);
    SetPosition(pos);
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TTrackBar

struct TTrackBar::Impl {
  QPointer<QSlider> slider;
};

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner), d_(std::make_unique<Impl>()) {
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

TTrackBar::~TTrackBar() {
  Destroying();
  DestroyHandle();
}

void TTrackBar::Published(TPublisher<TTrackBar>& p) {
  p.Integer("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1);
  p.Integer("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize).Default(1);
  p.Integer("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10);
  p.Integer("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0);
  p.Enum("Orientation", {"trHorizontal", "trVertical"}, &TTrackBar::Orientation, &TTrackBar::SetOrientation)
      .Default(trHorizontal);
  p.Integer("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize).Default(2);
  p.Integer("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0);
  p.Event("OnChange", &TTrackBar::OnChange);
}

void TTrackBar::SetMin(int v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, min_, max_);
  SyncWidget();
}
void TTrackBar::SetMax(int v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  position_ = std::clamp(position_, min_, max_);
  SyncWidget();
}
void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  SyncWidget();
  Changed();
}
void TTrackBar::SetFrequency(int v) {
  frequency_ = std::max(1, v);
  SyncWidget();
}
void TTrackBar::SetLineSize(int v) {
  line_size_ = std::max(1, v);
  SyncWidget();
}
void TTrackBar::SetPageSize(int v) {
  page_size_ = std::max(1, v);
  SyncWidget();
}
void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  SetBounds(Left(), Top(), Height(), Width());
  SyncWidget();
}
void TTrackBar::SetTickMarks(TTickMark t) {
  tick_marks_ = t;
  SyncWidget();
}
void TTrackBar::SetTickStyle(TTickStyle t) {
  tick_style_ = t;
  SyncWidget();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

QWidget* TTrackBar::CreateWidget(QWidget* parent) {
  auto* s = new QSlider(parent);
  d_->slider = s;
  QObject::connect(s, &QSlider::valueChanged, s, [this](int v) {
    if (syncing_) return;
    position_ = v;
    Guarded(this, [&] {
      UINT msg = orientation_ == trHorizontal ? WM_HSCROLL : WM_VSCROLL;
      HWND h = Handle();
      if (Parent() && Parent()->HandleAllocated())
        SendMessage(Parent()->Handle(), msg, MAKEWPARAM(SB_THUMBPOSITION, v), reinterpret_cast<LPARAM>(h));
      else
        Perform(CN_BASE + msg, MAKEWPARAM(SB_THUMBPOSITION, v), reinterpret_cast<LPARAM>(h));
    });
  });
  SyncWidget();
  return s;
}

void TTrackBar::DestroyWnd() {
  if (d_->slider) {
    QObject::disconnect(d_->slider, nullptr, nullptr, nullptr);
    d_->slider = nullptr;
  }
  TWinControl::DestroyWnd();
}

void TTrackBar::SyncWidget() {
  QSlider* s = d_->slider;
  if (!s) return;
  syncing_ = true;
  s->setOrientation(orientation_ == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  s->setRange(min_, max_);
  s->setValue(position_);
  s->setSingleStep(line_size_);
  s->setPageStep(page_size_);
  s->setTickInterval(frequency_);
  if (tick_style_ == tsNone) s->setTickPosition(QSlider::NoTicks);
  else if (tick_marks_ == tmBoth) s->setTickPosition(QSlider::TicksBothSides);
  else if (tick_marks_ == tmTopLeft) s->setTickPosition(QSlider::TicksAbove);
  else s->setTickPosition(QSlider::TicksBelow);
  syncing_ = false;
}

void TTrackBar::Dispatch(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
    Changed();
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TDateTimePicker

namespace {

QDateTime ToQt(TDateTime v) {
  double days = std::floor(v);
  double frac = v - days;
  if (v < 0) frac = std::fabs(v - std::ceil(v));  // negative values keep the time as a positive fraction
  QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(v < 0 ? std::ceil(v) : days));
  qint64 ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

TDateTime FromQt(const QDateTime& q) {
  qint64 days = QDate(1899, 12, 30).daysTo(q.date());
  double frac = q.time().msecsSinceStartOfDay() / 86400000.0;
  return days >= 0 ? days + frac : days - frac;
}

}  // namespace

struct TDateTimePicker::Impl {
  QPointer<QDateTimeEdit> edit;
};

TDateTimePicker::TDateTimePicker(TComponent* owner)
    : TWinControl(owner), d_(std::make_unique<Impl>()), value_(Now()) {
  SetBounds(0, 0, 186, 21);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TDateTimePicker::~TDateTimePicker() {
  Destroying();
  DestroyHandle();
}

void TDateTimePicker::Published(TPublisher<TDateTimePicker>& p) {
  p.Enum("DateFormat", {"dfShort", "dfLong"}, &TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat)
      .Default(dfShort);
  p.Enum("Kind", {"dtkDate", "dtkTime"}, &TDateTimePicker::Kind, &TDateTimePicker::SetKind).Default(dtkDate);
  p.Event("OnChange", &TDateTimePicker::OnChange);
}

TDateTime TDateTimePicker::DateTime() const {
  if (d_->edit) return FromQt(d_->edit->dateTime());
  return value_;
}

void TDateTimePicker::SetDateTime(TDateTime v) {
  if (min_date_ != 0 && v < min_date_) v = min_date_;
  if (max_date_ != 0 && v > max_date_) v = max_date_;
  value_ = v;
  if (d_->edit) {
    syncing_ = true;
    d_->edit->setDateTime(ToQt(v));
    syncing_ = false;
  }
}

void TDateTimePicker::SetKind(TDateTimeKind k) {
  if (k == kind_) return;
  kind_ = k;
  SyncWidget();
}
void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
  if (f == date_format_) return;
  date_format_ = f;
  SyncWidget();
}
void TDateTimePicker::SetMinDate(TDateTime v) {
  min_date_ = v;
  SyncWidget();
}
void TDateTimePicker::SetMaxDate(TDateTime v) {
  max_date_ = v;
  SyncWidget();
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

QWidget* TDateTimePicker::CreateWidget(QWidget* parent) {
  auto* e = new QDateTimeEdit(parent);
  d_->edit = e;
  e->setDateTime(ToQt(value_));
  QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [this](const QDateTime& q) {
    if (syncing_) return;
    value_ = FromQt(q);
    Guarded(this, [&] { Change(); });
  });
  SyncWidget();
  return e;
}

void TDateTimePicker::DestroyWnd() {
  if (d_->edit) {
    value_ = FromQt(d_->edit->dateTime());
    QObject::disconnect(d_->edit, nullptr, nullptr, nullptr);
    d_->edit = nullptr;
  }
  TWinControl::DestroyWnd();
}

void TDateTimePicker::FontChanged() {
  TWinControl::FontChanged();
  SyncWidget();
}

void TDateTimePicker::SyncWidget() {
  QDateTimeEdit* e = d_->edit;
  if (!e) return;
  syncing_ = true;
  ApplyLook(e, this, true);
  TFormatSettings fs = GetFormatSettings();
  if (kind_ == dtkDate) {
    e->setDisplayFormat(QString::fromStdU16String(date_format_ == dfShort ? fs.ShortDateFormat : fs.LongDateFormat));
    e->setCalendarPopup(true);
  } else {
    e->setDisplayFormat(QString::fromStdU16String(fs.LongTimeFormat));
    e->setCalendarPopup(false);
  }
  if (min_date_ != 0) e->setMinimumDateTime(ToQt(min_date_));
  else e->clearMinimumDateTime();
  if (max_date_ != 0) e->setMaximumDateTime(ToQt(max_date_));
  else e->clearMaximumDateTime();
  e->setDateTime(ToQt(value_));
  syncing_ = false;
}

void TDateTimePicker::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  if (m.Msg == CM_COLORCHANGED || m.Msg == CM_ENABLEDCHANGED) {
    TWinControl::Dispatch(m);
    SyncWidget();
    return;
  }
  TWinControl::Dispatch(m);
}
