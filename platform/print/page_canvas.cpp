// The printer page canvas draws through a painter on a paint device of its
// own. Its paint engine receives each primitive with the painter's state
// and passes it on to the printer's painter; it also keeps the page's
// primitives in order, so that an element drawn with a raster operation
// can be combined with exactly what lies beneath it on a bitmap of the
// element's size.
#include "platform/print/page_canvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>

#include <functional>
#include <vector>

namespace {

// The painter state one primitive is drawn with. Clips are kept in device
// dots.
struct State {
  QPen pen;
  QBrush brush;
  QPointF origin;
  QFont font;
  QBrush background;
  Qt::BGMode backgroundMode = Qt::TransparentMode;
  QTransform xf;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  QPainter::RenderHints hints;
  qreal opacity = 1.0;
  bool clipOn = false;
  bool clipSet = false;  // a clip was given (it may be empty: nothing shows)
  QRegion clip;
};

// Modes that a vector device draws as the bitmap canvas does: the paper
// under an opaque source does not matter.
bool DrawsAsVector(QPainter::CompositionMode m) {
  return m == QPainter::CompositionMode_SourceOver || m == QPainter::CompositionMode_Source;
}

// The dots a clip path covers. A rectangle on whole dots (what the canvas
// clips to) is taken exactly: its right and bottom edges are not dots of it.
QRegion PathRegion(const QPainterPath& path) {
  const QPolygonF poly = path.toFillPolygon();
  const QRectF box = poly.boundingRect();
  bool rect = poly.size() == 5 && box == box.toAlignedRect();
  for (const QPointF& pt : poly)
    rect = rect && (pt.x() == box.left() || pt.x() == box.right()) && (pt.y() == box.top() || pt.y() == box.bottom());
  if (rect) return QRegion(box.toAlignedRect());
  return QRegion(poly.toPolygon());
}

struct Op {
  std::shared_ptr<const State> st;
  std::function<void(QPainter*)> draw;
  QRect box;  // device dots it may touch; only for raster elements
};

class PageEngine;

class PageDevice : public QPaintDevice {
 public:
  PageDevice(int w, int h, int dpi) : w_(w), h_(h), dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return engine_; }
  void SetEngine(QPaintEngine* e) { engine_ = e; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return w_;
      case PdmHeight: return h_;
      case PdmWidthMM: return static_cast<int>(static_cast<long long>(w_) * 254 / (dpi_ * 10LL));
      case PdmHeightMM: return static_cast<int>(static_cast<long long>(h_) * 254 / (dpi_ * 10LL));
      case PdmNumColors: return 0x7FFFFFFF;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return dpi_;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return QPaintDevice::metric(m);
    }
  }

 private:
  int w_, h_, dpi_;
  QPaintEngine* engine_ = nullptr;
};

class PageEngine : public QPaintEngine {
 public:
  PageEngine(QPainter* target, QRect page, QPoint origin)
      : QPaintEngine(QPaintEngine::AllFeatures), target_(target), page_(page), origin_(origin) {
    cur_ = std::make_shared<State>();
  }

  bool begin(QPaintDevice*) override { return true; }
  bool end() override {
    Flush();
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& s) override {
    auto n = std::make_shared<State>(*cur_);
    const DirtyFlags f = s.state();
    if (f & DirtyPen) n->pen = s.pen();
    if (f & DirtyBrush) n->brush = s.brush();
    if (f & DirtyBrushOrigin) n->origin = s.brushOrigin();
    if (f & DirtyFont) n->font = s.font();
    if (f & DirtyBackground) n->background = s.backgroundBrush();
    if (f & DirtyBackgroundMode) n->backgroundMode = s.backgroundMode();
    if (f & DirtyTransform) n->xf = s.transform();
    if (f & DirtyCompositionMode) n->mode = s.compositionMode();
    if (f & DirtyHints) n->hints = s.renderHints();
    if (f & DirtyOpacity) n->opacity = s.opacity();
    if (f & (DirtyClipRegion | DirtyClipPath)) {
      if (s.clipOperation() == Qt::NoClip) {
        n->clipOn = n->clipSet = false;
        n->clip = QRegion();
      } else {
        // The clip arrives in the painter's coordinates of the moment.
        QRegion r = (f & DirtyClipRegion) ? n->xf.map(s.clipRegion()) : PathRegion(n->xf.map(s.clipPath()));
        if (s.clipOperation() == Qt::IntersectClip && n->clipOn) r = n->clip.intersected(r);
        n->clip = r;
        n->clipOn = n->clipSet = true;
      }
    }
    if (f & DirtyClipEnabled) n->clipOn = s.isClipEnabled() && n->clipSet;
    cur_ = std::move(n);
  }

  // Integer primitives stay integer: a bitmap's painter fills and strokes
  // them as the bitmap canvas does, dot for dot.
  void drawRects(const QRect* rects, int count) override {
    std::vector<QRect> v(rects, rects + count);
    QRectF b;
    if (Raster())
      for (const QRect& r : v) b |= QRectF(r);
    Add([v](QPainter* p) { p->drawRects(v.data(), static_cast<int>(v.size())); }, b);
  }
  void drawLines(const QLine* lines, int count) override {
    std::vector<QLine> v(lines, lines + count);
    QRectF b;
    if (Raster())
      for (const QLine& l : v) b |= QRectF(QPointF(l.p1()), QPointF(l.p2())).normalized();
    Add([v](QPainter* p) { p->drawLines(v.data(), static_cast<int>(v.size())); }, b, true);
  }
  void drawEllipse(const QRect& r) override {
    Add([r](QPainter* p) { p->drawEllipse(r); }, QRectF(r));
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygon poly(QList<QPoint>(points, points + count));
    Add(
        [poly, mode](QPainter* p) {
          switch (mode) {
            case PolylineMode: p->drawPolyline(poly); break;
            case ConvexMode: p->drawConvexPolygon(poly); break;
            case WindingMode: p->drawPolygon(poly, Qt::WindingFill); break;
            default: p->drawPolygon(poly, Qt::OddEvenFill); break;
          }
        },
        Raster() ? QRectF(poly.boundingRect()) : QRectF(), mode == PolylineMode);
  }
  void drawRects(const QRectF* rects, int count) override {
    std::vector<QRectF> v(rects, rects + count);
    QRectF b;
    if (Raster())
      for (const QRectF& r : v) b |= r;
    Add([v](QPainter* p) { p->drawRects(v.data(), static_cast<int>(v.size())); }, b);
  }
  void drawLines(const QLineF* lines, int count) override {
    std::vector<QLineF> v(lines, lines + count);
    QRectF b;
    if (Raster())
      for (const QLineF& l : v) b |= QRectF(l.p1(), l.p2()).normalized();
    Add([v](QPainter* p) { p->drawLines(v.data(), static_cast<int>(v.size())); }, b, true);
  }
  void drawEllipse(const QRectF& r) override {
    Add([r](QPainter* p) { p->drawEllipse(r); }, r);
  }
  void drawPath(const QPainterPath& path) override {
    Add([path](QPainter* p) { p->drawPath(path); }, Raster() ? path.controlPointRect() : QRectF());
  }
  void drawPoints(const QPointF* points, int count) override {
    std::vector<QPointF> v(points, points + count);
    QRectF b;
    if (Raster())
      for (const QPointF& pt : v) b |= QRectF(pt, QSizeF(1, 1));
    Add([v](QPainter* p) { p->drawPoints(v.data(), static_cast<int>(v.size())); }, b);
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPolygonF poly(QList<QPointF>(points, points + count));
    Add(
        [poly, mode](QPainter* p) {
          switch (mode) {
            case PolylineMode: p->drawPolyline(poly); break;
            case ConvexMode: p->drawConvexPolygon(poly); break;
            case WindingMode: p->drawPolygon(poly, Qt::WindingFill); break;
            default: p->drawPolygon(poly, Qt::OddEvenFill); break;
          }
        },
        Raster() ? poly.boundingRect() : QRectF());
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    Add([r, pm, sr](QPainter* p) { p->drawPixmap(r, pm, sr); }, r);
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& s) override {
    Add([r, pm, s](QPainter* p) { p->drawTiledPixmap(r, pm, s); }, r);
  }
  void drawImage(const QRectF& r, const QImage& img, const QRectF& sr, Qt::ImageConversionFlags flags) override {
    Add([r, img, sr, flags](QPainter* p) { p->drawImage(r, img, sr, flags); }, r);
  }
  void drawTextItem(const QPointF& at, const QTextItem& ti) override {
    // The text goes on as text in its font, so the printer's painter (a PDF
    // writer) keeps it as text with the font embedded.
    const QString text = ti.text();
    QRectF b;
    if (Raster()) b = QFontMetricsF(cur_->font).boundingRect(text).translated(at).adjusted(-2, -2, 2, 2);
    Add([at, text](QPainter* p) { p->drawText(at, text); }, b);
  }

  // The end of one drawing operation of the canvas: an element drawn with
  // a raster operation is placed now.
  void Flush() {
    if (groupStart_ < 0) return;
    QRect box = groupBox_.intersected(page_);
    groupStart_ = -1;
    groupBox_ = QRect();
    if (box.isEmpty()) return;
    QImage img(box.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter ip(&img);
      const State* prev = nullptr;
      for (const Op& op : ops_) {
        if (op.st.get() != prev) Apply(&ip, *op.st, prev, -box.topLeft(), true);
        prev = op.st.get();
        op.draw(&ip);
      }
    }
    targetState_.reset();
    target_->save();
    target_->resetTransform();
    target_->setClipRect(page_.translated(origin_));
    target_->setOpacity(1.0);
    target_->drawImage(box.topLeft() + origin_, img);
    target_->restore();
    ++rasterElements_;
  }

  int rasterElements_ = 0;

 private:
  bool Raster() const { return groupStart_ >= 0 || !DrawsAsVector(cur_->mode); }

  // stroke: a line drawn with the pen alone.
  void Add(std::function<void(QPainter*)> draw, const QRectF& logicalBox, bool stroke = false) {
    Op op{cur_, std::move(draw), QRect()};
    if (Raster()) {
      // The element's dots: its outline grown by the pen, within its clip.
      const qreal pen = std::max<qreal>(1.0, cur_->pen.widthF());
      QRect b = cur_->xf.mapRect(logicalBox).adjusted(-pen - 1, -pen - 1, pen + 1, pen + 1).toAlignedRect();
      if (cur_->clipOn) b &= cur_->clip.boundingRect();
      op.box = b;
      if (groupStart_ < 0) groupStart_ = static_cast<int>(ops_.size());
      groupBox_ |= b;
    } else {
      if (op.st != targetState_) Apply(target_, *op.st, targetState_.get(), origin_, false);
      targetState_ = op.st;
      // A dot is the square right and below its coordinate: a line of an
      // odd number of dots has its middle row on the dots' centres, where
      // the bitmap canvas puts it.
      const qreal w = op.st->pen.widthF();
      const bool centre = stroke && op.st->pen.style() != Qt::NoPen && w > 1 && static_cast<int>(w) % 2 == 1 &&
                          op.st->xf.type() <= QTransform::TxTranslate;
      if (centre) target_->translate(0.5, 0.5);
      op.draw(target_);
      if (centre) target_->translate(-0.5, -0.5);
    }
    ops_.push_back(std::move(op));
  }

  // Brings a painter to a state, setting only what differs from the state
  // it was last given (prev, null: nothing known); offset moves the page's
  // dots onto the painter's (a bitmap of an element's size).
  void Apply(QPainter* p, const State& s, const State* prev, QPoint offset, bool raster) {
    if (!prev || prev->pen != s.pen) p->setPen(s.pen);
    if (!prev || prev->brush != s.brush) p->setBrush(s.brush);
    if (!prev || prev->origin != s.origin) p->setBrushOrigin(s.origin + QPointF(offset));
    if (!prev || prev->font != s.font) p->setFont(s.font);
    if (!prev || prev->background != s.background) p->setBackground(s.background);
    if (!prev || prev->backgroundMode != s.backgroundMode) p->setBackgroundMode(s.backgroundMode);
    if (!prev || prev->hints != s.hints) {
      p->setRenderHint(QPainter::Antialiasing, s.hints.testFlag(QPainter::Antialiasing));
      p->setRenderHint(QPainter::SmoothPixmapTransform, s.hints.testFlag(QPainter::SmoothPixmapTransform));
    }
    if (!prev || prev->opacity != s.opacity) p->setOpacity(s.opacity);
    if (raster && (!prev || prev->mode != s.mode)) p->setCompositionMode(s.mode);
    const bool clipChanged = !prev || prev->clipOn != s.clipOn || (s.clipOn && prev->clip != s.clip);
    if (clipChanged) {
      p->resetTransform();
      // Nothing is drawn beyond the printable area.
      QRegion clip = s.clipOn ? s.clip.intersected(page_) : QRegion(page_);
      if (clip.isEmpty())
        p->setClipRect(QRect(offset, QSize(0, 0)));
      else
        p->setClipRegion(clip.translated(offset));
    }
    if (clipChanged || prev->xf != s.xf) p->setWorldTransform(s.xf * QTransform::fromTranslate(offset.x(), offset.y()));
  }

  QPainter* target_;
  QRect page_;
  QPoint origin_;  // the page's corner on the target
  std::shared_ptr<const State> cur_;
  std::shared_ptr<const State> targetState_;
  std::vector<Op> ops_;
  int groupStart_ = -1;
  QRect groupBox_;
};

}  // namespace

struct TPrintPageCanvas::Impl {
  Impl(QPainter* target, TSize size, int dpi, TPoint origin)
      : device(size.cx, size.cy, dpi),
        engine(target, QRect(0, 0, size.cx, size.cy), QPoint(origin.x, origin.y)),
        size(size),
        dpi(dpi) {
    device.SetEngine(&engine);
    painter.begin(&device);
  }
  PageDevice device;
  PageEngine engine;
  QPainter painter;
  TSize size;
  int dpi;
  int depth = 0;
};

TPrintPageCanvas::TPrintPageCanvas(QPainter* target, TSize size, int dpi, TPoint origin)
    : d_(std::make_unique<Impl>(target, size, dpi, origin)) {}

TPrintPageCanvas::~TPrintPageCanvas() { Finish(); }

TSize TPrintPageCanvas::DeviceSize() { return d_->size; }
int TPrintPageCanvas::DeviceDpi() { return d_->dpi; }

QPainter* TPrintPageCanvas::BeginPaint() {
  if (!d_->painter.isActive()) return nullptr;
  ++d_->depth;
  return &d_->painter;
}

void TPrintPageCanvas::EndPaint(QPainter*) {
  if (d_->depth > 0 && --d_->depth == 0) d_->engine.Flush();
}

void TPrintPageCanvas::Finish() {
  if (d_->painter.isActive()) d_->painter.end();
}

int TPrintPageCanvas::RasterElements() const { return d_->engine.rasterElements_; }
