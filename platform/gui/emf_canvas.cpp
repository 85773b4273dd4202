// The metafile canvas draws through a painter on a paint device of its own,
// whose paint engine turns each primitive into EMF records: rectangles,
// ellipses, polygons and lines with a pen and a brush, runs of characters as
// one text record each (with their advances), pictures as 24-bit
// device-independent bitmaps, and clip regions as rectangle lists.
#include "platform/gui/emf_canvas.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QSaveFile>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Record types.
enum : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_EOF = 14,
  EMR_SETBKMODE = 18,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_MOVETOEX = 27,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
};
constexpr std::uint32_t kNullPen = 0x80000008;
constexpr std::uint32_t kNullBrush = 0x80000005;
constexpr std::uint32_t kPenSlot = 1, kBrushSlot = 2, kFontSlot = 3, kHandles = 4;

// Little-endian record builder.
class Record {
 public:
  explicit Record(std::uint32_t type) {
    U32(type);
    U32(0);
  }
  Record& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Record& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Record& U16(std::uint16_t v) {
    b_ += static_cast<char>(v & 0xFF);
    b_ += static_cast<char>(v >> 8);
    return *this;
  }
  Record& U8(std::uint8_t v) {
    b_ += static_cast<char>(v);
    return *this;
  }
  Record& F32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  Record& Rect(const QRect& r) {  // inclusive bounds
    return I32(r.left()).I32(r.top()).I32(r.right()).I32(r.bottom());
  }
  Record& Bytes(const std::string& s) {
    b_ += s;
    return *this;
  }
  Record& Pad() {
    while (b_.size() % 4) b_ += '\0';
    return *this;
  }
  size_t Size() const { return b_.size(); }
  std::string Done() {
    Pad();
    const auto n = static_cast<std::uint32_t>(b_.size());
    for (int i = 0; i < 4; ++i) b_[4 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return b_;
  }

 private:
  std::string b_;
};

std::uint32_t ColorRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

class EmfEngine;

class EmfDevice : public QPaintDevice {
 public:
  EmfDevice(int w, int h, int dpi);
  ~EmfDevice() override;
  QPaintEngine* paintEngine() const override;
  EmfEngine* Engine() const { return engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return w_;
      case PdmHeight: return h_;
      case PdmWidthMM: return static_cast<int>(w_ * 254 / (dpi_ * 10));
      case PdmHeightMM: return static_cast<int>(h_ * 254 / (dpi_ * 10));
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
  EmfEngine* engine_;
};

class EmfEngine : public QPaintEngine {
 public:
  explicit EmfEngine(int dpi) : QPaintEngine(QPaintEngine::AllFeatures), dpi_(dpi) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override {
    FlushText();
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& s) override {
    const QPaintEngine::DirtyFlags f = s.state();
    if (f & DirtyTransform) xf_ = s.transform();
    if (f & DirtyPen) pen_ = s.pen();
    if (f & DirtyBrush) brush_ = s.brush();
    if (f & DirtyFont) font_ = s.font();
    if (f & DirtyClipRegion) ApplyClip(xf_.map(s.clipRegion()), s.clipOperation());
    if (f & DirtyClipPath) {
      const QPolygonF poly = xf_.map(s.clipPath().toFillPolygon());
      ApplyClip(QRegion(poly.toPolygon()), s.clipOperation());
    }
    if ((f & DirtyClipEnabled) && !s.isClipEnabled()) clipOn_ = false;
  }

  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) DrawRect(QRectF(rects[i]));
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) DrawRect(rects[i]);
  }
  void drawLines(const QLine* lines, int count) override {
    for (int i = 0; i < count; ++i) DrawLine(QLineF(lines[i]));
  }
  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) DrawLine(lines[i]);
  }
  void drawEllipse(const QRectF& r) override {
    if (!xf_.isRotating()) {
      if (!Begin(true, true)) return;
      Record rec(EMR_ELLIPSE);
      out_ += rec.Rect(Device(r)).Done();
      ++records_;
    } else {
      QPainterPath path;
      path.addEllipse(r);
      drawPath(path);
    }
  }
  void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPolygonF poly;
    for (int i = 0; i < count; ++i) poly << points[i];
    Poly(xf_.map(poly), mode != PolylineMode);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF poly;
    for (int i = 0; i < count; ++i) poly << QPointF(points[i]);
    Poly(xf_.map(poly), mode != PolylineMode);
  }
  void drawPath(const QPainterPath& path) override {
    const QPainterPath device = xf_.map(path);
    for (const QPolygonF& poly : device.toSubpathPolygons()) Poly(poly, true);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    FlushText();
    const QImage part = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB888);
    if (part.isNull()) return;
    SyncClip();
    const QRect dest = xf_.mapRect(r).toAlignedRect();
    const int w = part.width(), h = part.height();
    const int stride = (w * 3 + 3) & ~3;
    std::string bits(static_cast<size_t>(stride) * static_cast<size_t>(h), '\0');
    for (int y = 0; y < h; ++y) {
      const uchar* src = part.constScanLine(h - 1 - y);  // bottom-up rows
      char* row = &bits[static_cast<size_t>(y) * static_cast<size_t>(stride)];
      for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<char>(src[3 * x + 2]);
        row[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
        row[3 * x + 2] = static_cast<char>(src[3 * x]);
      }
    }
    Record rec(EMR_STRETCHDIBITS);
    rec.Rect(dest).I32(dest.left()).I32(dest.top()).I32(0).I32(0).I32(w).I32(h);
    rec.U32(80).U32(40).U32(120).U32(static_cast<std::uint32_t>(bits.size())).U32(0).U32(0x00CC0020);
    rec.I32(dest.width()).I32(dest.height());
    // BITMAPINFOHEADER
    rec.U32(40).I32(w).I32(h).U16(1).U16(24).U32(0).U32(static_cast<std::uint32_t>(bits.size()));
    rec.I32(3780).I32(3780).U32(0).U32(0);
    rec.Bytes(bits);
    out_ += rec.Done();
    ++records_;
  }

  // Characters drawn one by one (as the canvas does) join one text record
  // while they follow each other on one baseline in one font and colour.
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    const QColor color = pen_.color();
    const bool upright = xf_.m12() == 0 && xf_.m21() == 0 && xf_.m11() > 0 && xf_.m22() > 0;
    // Upright text is kept in device units, turned text in the painter's.
    const QTransform local = upright ? QTransform::fromScale(xf_.m11(), xf_.m22()) : xf_;
    const QPointF at = upright ? xf_.map(p) : p;
    const double scale = upright ? xf_.m11() : 1.0;
    const QFontMetricsF fm(font);
    const bool joins = run_.active && run_.font == font && run_.color == color && run_.upright == upright &&
                       (upright ? run_.scale == scale : run_.xf == xf_) && at.y() == run_.y && at.x() > run_.xs.back();
    if (!joins) {
      FlushText();
      run_ = TextRun();
      run_.active = true;
      run_.font = font;
      run_.color = color;
      run_.upright = upright;
      run_.scale = scale;
      run_.xf = upright ? QTransform() : xf_;
      run_.fontScale = std::hypot(local.m11(), local.m12());
      run_.y = at.y();
    } else {
      // The canvas leaves blanks undrawn: put them back into the run.
      const double space = fm.horizontalAdvance(QLatin1Char(' ')) * scale;
      const double end = run_.xs.back() + run_.advs.back();
      if (space > 0) {
        const int blanks = static_cast<int>(std::lround((at.x() - end) / space));
        for (int k = 0; k < blanks; ++k) {
          run_.text += QLatin1Char(' ');
          run_.xs.push_back(end + k * space);
          run_.advs.push_back(space);
        }
      }
    }
    double x = at.x();
    for (const QChar ch : text) {
      run_.text += ch;
      run_.xs.push_back(x);
      const double adv = fm.horizontalAdvance(ch) * scale;
      run_.advs.push_back(adv);
      x += adv;
    }
  }

  // Writes what is pending and returns the records.
  std::string Finish(int& records) {
    FlushText();
    records = records_;
    return out_;
  }

 private:
  struct TextRun {
    bool active = false;
    bool upright = true;
    double scale = 1;      // device units per unit of xs, upright runs
    double fontScale = 1;  // font size factor of the transform
    QFont font;
    QColor color;
    QTransform xf;  // from the run's units to the device
    double y = 0;
    QString text;
    std::vector<double> xs, advs;
  };

  QRect Device(const QRectF& r) const { return xf_.mapRect(r).toRect(); }

  void ApplyClip(const QRegion& r, Qt::ClipOperation op) {
    if (op == Qt::NoClip) {
      clipOn_ = false;
    } else if (op == Qt::IntersectClip && clipOn_) {
      clip_ &= r;
    } else {
      clip_ = r;
      clipOn_ = true;
    }
  }

  void SyncClip() {
    if (clipOn_ == sentClipOn_ && (!clipOn_ || clip_ == sentClip_)) return;
    sentClipOn_ = clipOn_;
    sentClip_ = clip_;
    Record rec(EMR_EXTSELECTCLIPRGN);
    if (!clipOn_) {
      rec.U32(0).U32(5);  // RGN_COPY without data: no clip
    } else {
      std::vector<QRect> rects(clip_.begin(), clip_.end());
      const QRect bound = clip_.boundingRect();
      rec.U32(static_cast<std::uint32_t>(32 + 16 * rects.size())).U32(5);
      rec.U32(32).U32(1).U32(static_cast<std::uint32_t>(rects.size())).U32(static_cast<std::uint32_t>(16 * rects.size()));
      rec.I32(bound.left()).I32(bound.top()).I32(bound.right() + 1).I32(bound.bottom() + 1);
      for (const QRect& r : rects) rec.I32(r.left()).I32(r.top()).I32(r.right() + 1).I32(r.bottom() + 1);
    }
    out_ += rec.Done();
    ++records_;
  }

  // Selects the pen and brush a primitive draws with; false when it draws
  // nothing.
  bool Begin(bool usePen, bool useBrush) {
    FlushText();
    const bool pen = usePen && pen_.style() != Qt::NoPen;
    const bool brush = useBrush && brush_.style() != Qt::NoBrush;
    if (!pen && !brush) return false;
    SyncClip();
    SelectPen(pen);
    SelectBrush(brush);
    return true;
  }

  void SelectPen(bool on) {
    if (!on) {
      if (penKey_ != "null") Emit(Record(EMR_SELECTOBJECT).U32(kNullPen));
      penKey_ = "null";
      return;
    }
    const int width = pen_.isCosmetic() ? 1 : std::max(1, static_cast<int>(std::lround(pen_.widthF())));
    std::uint32_t style = 0;
    switch (pen_.style()) {
      case Qt::DashLine: style = 1; break;
      case Qt::DotLine: style = 2; break;
      case Qt::DashDotLine: style = 3; break;
      case Qt::DashDotDotLine: style = 4; break;
      default: break;
    }
    const std::uint32_t color = ColorRef(pen_.color());
    const std::string key = std::to_string(style) + "/" + std::to_string(width) + "/" + std::to_string(color);
    if (key == penKey_) return;
    if (penMade_) Emit(Record(EMR_SELECTOBJECT).U32(kNullPen));
    if (penMade_) Emit(Record(EMR_DELETEOBJECT).U32(kPenSlot));
    Emit(Record(EMR_CREATEPEN).U32(kPenSlot).U32(style).I32(width).I32(0).U32(color));
    Emit(Record(EMR_SELECTOBJECT).U32(kPenSlot));
    penMade_ = true;
    penKey_ = key;
  }

  void SelectBrush(bool on) {
    if (!on) {
      if (brushKey_ != "null") Emit(Record(EMR_SELECTOBJECT).U32(kNullBrush));
      brushKey_ = "null";
      return;
    }
    std::uint32_t style = 0, hatch = 0;  // BS_SOLID
    switch (brush_.style()) {
      case Qt::HorPattern: style = 2; hatch = 0; break;
      case Qt::VerPattern: style = 2; hatch = 1; break;
      case Qt::FDiagPattern: style = 2; hatch = 2; break;
      case Qt::BDiagPattern: style = 2; hatch = 3; break;
      case Qt::CrossPattern: style = 2; hatch = 4; break;
      case Qt::DiagCrossPattern: style = 2; hatch = 5; break;
      default: break;
    }
    const std::uint32_t color = ColorRef(brush_.color());
    const std::string key = std::to_string(style) + "/" + std::to_string(hatch) + "/" + std::to_string(color);
    if (key == brushKey_) return;
    if (brushMade_) Emit(Record(EMR_SELECTOBJECT).U32(kNullBrush));
    if (brushMade_) Emit(Record(EMR_DELETEOBJECT).U32(kBrushSlot));
    Emit(Record(EMR_CREATEBRUSHINDIRECT).U32(kBrushSlot).U32(style).U32(color).U32(hatch));
    Emit(Record(EMR_SELECTOBJECT).U32(kBrushSlot));
    brushMade_ = true;
    brushKey_ = key;
  }

  void Emit(Record r) {
    out_ += r.Done();
    ++records_;
  }

  void DrawRect(const QRectF& r) {
    if (xf_.isRotating()) {
      Poly(xf_.map(QPolygonF(r)), true);
      return;
    }
    const bool outline = pen_.style() != Qt::NoPen;
    if (!Begin(true, true)) return;
    QRect d = Device(r);
    // Without a pen the rectangle fills one pixel less each way.
    const int grow = outline ? 0 : 1;
    Emit(Record(EMR_RECTANGLE).I32(d.left()).I32(d.top()).I32(d.left() + d.width() + grow).I32(d.top() + d.height() + grow));
  }

  void DrawLine(const QLineF& l) {
    if (!Begin(true, false)) return;
    const QPointF a = xf_.map(l.p1()), b = xf_.map(l.p2());
    Emit(Record(EMR_MOVETOEX).I32(static_cast<int>(std::lround(a.x()))).I32(static_cast<int>(std::lround(a.y()))));
    Emit(Record(EMR_LINETO).I32(static_cast<int>(std::lround(b.x()))).I32(static_cast<int>(std::lround(b.y()))));
  }

  void Poly(const QPolygonF& poly, bool closed) {
    if (poly.size() < 2) return;
    if (!Begin(true, closed)) return;
    const QRect bound = poly.boundingRect().toAlignedRect();
    Record rec(closed ? EMR_POLYGON : EMR_POLYLINE);
    rec.Rect(bound).U32(static_cast<std::uint32_t>(poly.size()));
    for (const QPointF& p : poly) rec.I32(static_cast<int>(std::lround(p.x()))).I32(static_cast<int>(std::lround(p.y())));
    Emit(rec);
  }

  void FlushText() {
    if (!run_.active) return;
    TextRun run = std::move(run_);
    run_ = TextRun();
    SyncClip();
    // The font: height in device pixels, turned by the run's transform.
    const double angle = -std::atan2(run.xf.m12(), run.xf.m11()) * 180.0 / M_PI;
    const int escapement = static_cast<int>(std::lround(angle * 10));
    const double scale = run.fontScale;
    QFontInfo info(run.font);
    const int pixels = run.font.pixelSize() > 0 ? run.font.pixelSize()
                                                : static_cast<int>(std::lround(info.pointSizeF() * dpi_ / 72.0));
    Record font(EMR_EXTCREATEFONTINDIRECTW);
    font.U32(kFontSlot);
    font.I32(-static_cast<int>(std::lround(pixels * scale))).I32(0).I32(escapement).I32(escapement);
    font.I32(run.font.bold() ? 700 : 400);
    font.U8(run.font.italic() ? 1 : 0).U8(run.font.underline() ? 1 : 0).U8(run.font.strikeOut() ? 1 : 0);
    font.U8(1).U8(0).U8(0).U8(0).U8(0);
    const std::u16string face = run.font.family().toStdU16String();
    for (int i = 0; i < 32; ++i) font.U16(i < 31 && i < static_cast<int>(face.size()) ? face[static_cast<size_t>(i)] : 0);
    if (fontMade_) Emit(Record(EMR_DELETEOBJECT).U32(kFontSlot));
    Emit(font);
    Emit(Record(EMR_SELECTOBJECT).U32(kFontSlot));
    fontMade_ = true;
    const std::uint32_t color = ColorRef(run.color);
    if (!textColorSent_ || color != textColor_) {
      Emit(Record(EMR_SETTEXTCOLOR).U32(color));
      textColor_ = color;
      textColorSent_ = true;
    }
    const QPointF origin = run.xf.map(QPointF(run.xs.front(), run.y));
    const std::u16string chars = run.text.toStdU16String();
    const auto n = static_cast<std::uint32_t>(chars.size());
    const double width = run.xs.back() + run.advs.back() - run.xs.front();
    const QRect bounds = run.xf.mapRect(QRectF(run.xs.front(), run.y - pixels, width, pixels * 1.3)).toAlignedRect();
    const std::uint32_t offString = 76;
    const std::uint32_t offDx = offString + ((n * 2 + 3) & ~3u);
    Record rec(EMR_EXTTEXTOUTW);
    rec.Rect(bounds).U32(1).F32(0).F32(0);
    rec.I32(static_cast<int>(std::lround(origin.x()))).I32(static_cast<int>(std::lround(origin.y())));
    rec.U32(n).U32(offString).U32(0).I32(0).I32(0).I32(-1).I32(-1).U32(offDx);
    for (char16_t c : chars) rec.U16(c);
    rec.Pad();
    for (size_t i = 0; i < chars.size(); ++i) {
      const double next = i + 1 < chars.size() ? run.xs[i + 1] : run.xs[i] + run.advs[i];
      rec.I32(static_cast<int>(std::lround((next - run.xs[i]) * (run.upright ? 1.0 : scale))));
    }
    Emit(rec);
  }

  int dpi_;
  std::string out_;
  int records_ = 0;
  QTransform xf_;
  QPen pen_;
  QBrush brush_;
  QFont font_;
  QRegion clip_;
  bool clipOn_ = false;
  QRegion sentClip_;
  bool sentClipOn_ = false;
  std::string penKey_, brushKey_;
  bool penMade_ = false, brushMade_ = false, fontMade_ = false;
  bool textColorSent_ = false;
  std::uint32_t textColor_ = 0;
  TextRun run_;
};

EmfDevice::EmfDevice(int w, int h, int dpi) : w_(w), h_(h), dpi_(dpi), engine_(new EmfEngine(dpi)) {}
EmfDevice::~EmfDevice() { delete engine_; }
QPaintEngine* EmfDevice::paintEngine() const { return engine_; }

}  // namespace

struct TMetafileCanvas::Impl {
  QSaveFile file;
  bool ok = false;
  bool closed = false;
  TRect frame;
  std::u16string description;
  int dpi = 96;
  TSize size;
  std::unique_ptr<EmfDevice> device;
  std::unique_ptr<QPainter> painter;
};

TMetafileCanvas::TMetafileCanvas(const AnsiString& fileName, const TRect& frame, const AnsiString& description)
    : d_(std::make_unique<Impl>()) {
  d_->frame = frame;
  d_->dpi = std::max(1, ScreenPixelsPerInch());
  const auto toPixels = [this](int hundredthsMm) {
    return std::max(1, static_cast<int>(std::lround(hundredthsMm / 2540.0 * d_->dpi)));
  };
  d_->size = TSize{toPixels(frame.Width()), toPixels(frame.Height())};
  const UnicodeString desc = AnsiToWide(description);
  d_->description = u"Vx5Print" + std::u16string(1, u'\0') + std::u16string(desc.begin(), desc.end()) +
                    std::u16string(2, u'\0');
  d_->file.setFileName(QString::fromStdString(AnsiToUtf8(fileName)));
  d_->ok = !fileName.empty() && d_->file.open(QIODevice::WriteOnly);
  if (!d_->ok) return;
  d_->device = std::make_unique<EmfDevice>(d_->size.cx, d_->size.cy, d_->dpi);
  d_->painter = std::make_unique<QPainter>(d_->device.get());
}

TMetafileCanvas::~TMetafileCanvas() {
  if (d_->painter && d_->painter->isActive()) d_->painter->end();
  d_->painter.reset();
  if (d_->ok && !d_->closed) d_->file.cancelWriting();
}

bool TMetafileCanvas::Ok() const { return d_->ok; }

TSize TMetafileCanvas::DeviceSize() { return d_->size; }
int TMetafileCanvas::DeviceDpi() { return d_->dpi; }

QPainter* TMetafileCanvas::BeginPaint() { return d_->ok && !d_->closed ? d_->painter.get() : nullptr; }
void TMetafileCanvas::EndPaint(QPainter*) {}

bool TMetafileCanvas::Close() {
  if (!d_->ok || d_->closed) return false;
  d_->closed = true;
  d_->painter->end();
  int count = 0;
  std::string body = static_cast<EmfDevice*>(d_->device.get())->Engine()->Finish(count);
  // Fixed state for the records: transparent text on its baseline.
  std::string prologue = Record(EMR_SETBKMODE).U32(1).Done() + Record(EMR_SETTEXTALIGN).U32(24).Done();
  std::string eof = Record(EMR_EOF).U32(0).U32(16).U32(20).Done();
  const int records = count + 2 + 1 + 1;
  TSize screen = ScreenSize();
  if (screen.cx <= 0 || screen.cy <= 0) screen = TSize{1920, 1080};
  const int mmX = static_cast<int>(std::lround(screen.cx * 25.4 / d_->dpi));
  const int mmY = static_cast<int>(std::lround(screen.cy * 25.4 / d_->dpi));
  Record header(EMR_HEADER);
  header.I32(0).I32(0).I32(d_->size.cx - 1).I32(d_->size.cy - 1);
  header.I32(d_->frame.Left).I32(d_->frame.Top).I32(d_->frame.Right).I32(d_->frame.Bottom);
  header.U32(0x464D4520).U32(0x00010000);
  const size_t headerSize = 108 + ((d_->description.size() * 2 + 3) & ~size_t{3});
  const size_t total = headerSize + prologue.size() + body.size() + eof.size();
  header.U32(static_cast<std::uint32_t>(total)).U32(static_cast<std::uint32_t>(records));
  header.U16(kHandles).U16(0);
  header.U32(static_cast<std::uint32_t>(d_->description.size())).U32(108).U32(0);
  header.I32(screen.cx).I32(screen.cy).I32(mmX).I32(mmY);
  header.U32(0).U32(0).U32(0);
  header.I32(mmX * 1000).I32(mmY * 1000);
  for (char16_t c : d_->description) header.U16(c);
  const std::string all = header.Done() + prologue + body + eof;
  if (d_->file.write(all.data(), static_cast<qint64>(all.size())) != static_cast<qint64>(all.size())) {
    d_->file.cancelWriting();
    return false;
  }
  return d_->file.commit();
}
