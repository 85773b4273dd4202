#include "platform/gui/nonclient_frame.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/gui/control_private.h"
#include "platform/gui/gdi_private.h"
#include "platform/gui/nonclient_private.h"

namespace qx::gui {

namespace {

std::set<HWND>& OwnFrames() {
  static std::set<HWND> s;
  return s;
}

// The widget being painted over right now, per control.
struct ActivePaint {
  TWinControl* control;
  QPainter* painter;
  TSize size;     // of the outer widget
  TPoint offset;  // of the painted widget in the outer one
};
std::vector<ActivePaint>& Active() {
  static std::vector<ActivePaint> v;
  return v;
}

// Window DCs handed out over a native widget.
std::vector<std::unique_ptr<PainterCanvas>>& FrameDcs() {
  static std::vector<std::unique_ptr<PainterCanvas>> v;
  return v;
}

// Runs Qt's painting of an inner widget, then the control's painting over it.
class InnerPaintFilter : public QObject {
 public:
  InnerPaintFilter(TWinControl* control, QWidget* outer, QObject* parent)
      : QObject(parent), control_(control), outer_(outer) {}
  void Detach() { control_ = nullptr; }

  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::Paint || busy_ || !control_) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || !outer_) return false;
    HWND h = control_->HandleAllocated() ? control_->Handle() : nullptr;
    busy_ = true;
    // Qt's own painting first: the event once more, past this filter to
    // the others (a scroll area paints its text area from its own filter).
    QCoreApplication::sendEvent(w, e);
    busy_ = false;
    if (h && ControlOfHandle(h) == control_) PaintOverNativeWidget(control_, w, outer_);
    return true;
  }

 private:
  TWinControl* control_;
  QPointer<QWidget> outer_;
  bool busy_ = false;
};

}  // namespace

void UseOwnFrame(TWinControl* control) {
  if (!control || !control->HandleAllocated()) return;
  Window* w = control->WindowData();
  if (!w || !w->widget || !w->native) return;
  // Handles are never reused: those of destroyed windows just go.
  auto& own = OwnFrames();
  for (auto it = own.begin(); it != own.end();) it = ControlOfHandle(*it) ? std::next(it) : own.erase(it);
  own.insert(w->handle);
  QWidget* outer = w->widget;
  // Edits and combo boxes paint over themselves already; composite Qt
  // controls get the same for their outer widget and the inner one.
  std::vector<QWidget*> parts;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(outer)) {
    parts = {outer, area->viewport()};
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(outer)) {
    parts.push_back(outer);
    if (auto* edit = spin->findChild<QLineEdit*>()) parts.push_back(edit);
  }
  if (parts.empty() || outer->property("qx_paint_over").toBool()) return;
  outer->setProperty("qx_paint_over", true);
  auto* f = new InnerPaintFilter(control, outer, outer);
  for (QWidget* p : parts) p->installEventFilter(f);
}

bool UsesOwnFrame(TWinControl* control) {
  return control && control->HandleAllocated() && OwnFrames().count(control->Handle()) != 0;
}

void PaintOverNativeWidget(TWinControl* control, QWidget* painted, QWidget* outer) {
  if (!control || !painted || !outer || !control->HandleAllocated()) return;
  HWND h = control->Handle();
  QPainter p(painted);
  QPoint o = painted == outer ? QPoint(0, 0) : painted->mapTo(outer, QPoint(0, 0));
  Active().push_back(ActivePaint{control, &p, TSize{outer->width(), outer->height()}, TPoint{o.x(), o.y()}});
  struct Pop {
    ~Pop() { Active().pop_back(); }
  } pop;
  if (painted == outer && OwnFrames().count(h)) {
    Guarded(control, [&] { control->Perform(WM_NCPAINT, 1, 0); });
    if (ControlOfHandle(h) != control) return;
  }
  PainterCanvas c(&p, TSize{outer->width(), outer->height()});
  c.Dc().vp_org = {-o.x(), -o.y()};
  c.Font()->Assign(*control->Font());
  c.Brush()->SetColor(control->Color());
  Guarded(control, [&] { control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(static_cast<HDC>(&c)), 0); });
}

HDC NativeWindowDC(TWinControl* control) {
  Window* w = WindowOf(control);
  if (!w || !w->native || !OwnFrames().count(w->handle)) return nullptr;
  auto& act = Active();
  auto it = std::find_if(act.rbegin(), act.rend(), [control](const ActivePaint& a) { return a.control == control; });
  std::unique_ptr<PainterCanvas> dc;
  if (it != act.rend()) {
    dc = std::make_unique<PainterCanvas>(it->painter, it->size);
    dc->Dc().vp_org = {-it->offset.x, -it->offset.y};
  } else {
    // Not inside a paint: this drawing goes nowhere, the paint that follows
    // sends WM_NCPAINT again and draws it.
    dc = std::make_unique<PainterCanvas>(nullptr, TSize{control->Width(), control->Height()});
    if (w->widget) w->widget->update();
  }
  HDC h = dc.get();
  FrameDcs().push_back(std::move(dc));
  return h;
}

bool ReleaseNativeWindowDC(HDC dc) {
  auto& v = FrameDcs();
  auto it = std::find_if(v.begin(), v.end(), [dc](const auto& p) { return p.get() == dc; });
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

}  // namespace qx::gui
