// Fonts made from logical-font records, text output with alignment, turning
// and character spacing, text measurement and DrawText.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/gui/canvas_paint.h"
#include "platform/gui/gui_app.h"

using namespace qx::gdi;

namespace qx::gdi {

std::u16string PlainFamilyName(const std::u16string& face) {
  if (face.empty() || face.back() != u']') return face;
  const std::size_t open = face.rfind(u" [");
  if (open == std::u16string::npos || open == 0) return face;
  std::size_t end = open;
  while (end > 0 && face[end - 1] == u' ') --end;
  return end == 0 ? face : face.substr(0, end);
}

}  // namespace qx::gdi

namespace {

QColor Q(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Faces the programs name, served by installed fonts of the same metrics.
QString FamilyFor(const LOGFONTW& lf) {
  const std::u16string face = PlainFamilyName(lf.lfFaceName);
  std::u16string low;
  for (char16_t c : face) low += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  static const std::map<std::u16string, const char*> kFaces = {
      {u"", "Liberation Sans"},
      {u"arial", "Liberation Sans"},
      {u"arial narrow", "Liberation Sans Narrow"},
      {u"helvetica", "Liberation Sans"},
      {u"ms sans serif", "Liberation Sans"},
      {u"microsoft sans serif", "Liberation Sans"},
      {u"ms shell dlg", "Liberation Sans"},
      {u"ms shell dlg 2", "Liberation Sans"},
      {u"tahoma", "Liberation Sans"},
      {u"segoe ui", "Liberation Sans"},
      {u"verdana", "Liberation Sans"},
      {u"system", "Liberation Sans"},
      {u"times new roman", "Liberation Serif"},
      {u"times", "Liberation Serif"},
      {u"ms serif", "Liberation Serif"},
      {u"courier new", "Liberation Mono"},
      {u"courier", "Liberation Mono"},
      {u"lucida console", "Liberation Mono"},
      {u"consolas", "Liberation Mono"},
  };
  auto it = kFaces.find(low);
  if (it != kFaces.end()) return QString::fromLatin1(it->second);
  if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH) return QStringLiteral("Liberation Mono");
  return QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size()));
}

// A device font and its GDI-style metrics, in device pixels.
struct DeviceFont {
  QFont font;
  int em = 0;
  int ascent = 0;
  int descent = 0;
  int height = 0;
  int external_leading = 0;
  int avg_width = 0;
  int max_width = 0;
  int weight = FW_NORMAL;
  int underline_pos = 0;  // below the baseline
  int line_width = 1;
  int strike_pos = 0;     // above the baseline
  bool underline = false;
  bool strikeout = false;
  // Glyphs drawn on pixels as filled outlines (see FontFor).
  bool outline = false;
  int escapement = 0;     // tenths of a degree
  std::unordered_map<char32_t, int> advances;
  // The font's own glyph of each character, 0 where the face has none and
  // the text engine has to find a substitute.
  QRawFont raw;
  bool raw_ready = false;
  std::unordered_map<char32_t, quint32> glyphs;
  // Where each glyph leaves ink about its pen position on the baseline,
  // widened by two pixels for what hinting and smoothing may add.
  std::unordered_map<quint32, QRect> inks;
  // The characters of Central European texts, looked up without hashing.
  static constexpr char32_t kSmall = 0x180;
  std::array<int, kSmall> small_advance = Unset<int>();
  std::array<qint64, kSmall> small_glyph = Unset<qint64>();
  // The ink of the glyphs of those characters, looked up the same way.
  std::array<QRect, kSmall> small_ink{};
  std::array<bool, kSmall> small_ink_known{};
  // The glyph run the direct text output fills for each text: made once,
  // not for every text.
  QGlyphRun run;
  bool run_ready = false;

  template <class T>
  static std::array<T, kSmall> Unset() {
    std::array<T, kSmall> a;
    a.fill(-1);
    return a;
  }

  // The ink of the glyph g of the character c.
  QRect InkOf(char32_t c, quint32 g) {
    if (c < kSmall) {
      if (!small_ink_known[c]) {
        small_ink[c] = Ink(g);
        small_ink_known[c] = true;
      }
      return small_ink[c];
    }
    return Ink(g);
  }

  QRect Ink(quint32 g) {
    auto it = inks.find(g);
    if (it != inks.end()) return it->second;
    const QRect r = raw.boundingRect(g).toAlignedRect().adjusted(-2, -2, 2, 2);
    inks.emplace(g, r);
    return r;
  }

  // The common characters are answered inline, the others looked up.
  quint32 Glyph(char32_t c) {
    if (c < kSmall && small_glyph[c] >= 0) return static_cast<quint32>(small_glyph[c]);
    return GlyphLookedUp(c);
  }
  int Advance(char32_t c) {
    if (c < kSmall && small_advance[c] >= 0) return small_advance[c];
    return AdvanceLookedUp(c);
  }

  [[gnu::noinline]] quint32 GlyphLookedUp(char32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    if (!raw_ready) {
      raw = QRawFont::fromFont(font);
      raw_ready = true;
    }
    quint32 g = 0;
    if (raw.isValid() && raw.supportsCharacter(static_cast<uint>(c))) {
      QString s = c > 0xFFFF ? QString::fromUcs4(&c, 1) : QString(QChar(static_cast<char16_t>(c)));
      QList<quint32> ids = raw.glyphIndexesForString(s);
      if (ids.size() == 1) g = ids[0];
    }
    glyphs.emplace(c, g);
    if (c < kSmall) small_glyph[c] = g;
    return g;
  }

  [[gnu::noinline]] int AdvanceLookedUp(char32_t c) {
    auto it = advances.find(c);
    if (it != advances.end()) return it->second;
    QFontMetricsF fm(font);
    QString s = c > 0xFFFF ? QString::fromUcs4(&c, 1) : QString(QChar(static_cast<char16_t>(c)));
    int a = static_cast<int>(std::lround(fm.horizontalAdvance(s)));
    advances.emplace(c, a);
    if (c < kSmall && a >= 0) small_advance[c] = a;
    return a;
  }
};

// The average character width as Windows computes it for TrueType faces:
// lower-case letters and the space weighted by their frequency in English.
double WeightedAverageWidth(const QFont& f) {
  static const int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
                                   56, 56, 17, 4,  49, 56, 71, 31, 10, 18, 3, 18, 2, 166};
  QFontMetricsF fm(f);
  double sum = 0;
  for (int i = 0; i < 26; ++i) sum += fm.horizontalAdvance(QChar(u'a' + i)) * kWeights[i];
  sum += fm.horizontalAdvance(QChar(u' ')) * kWeights[26];
  return sum / 1000.0;
}

using FaceKey = std::array<char16_t, LF_FACESIZE>;
using FontKey = std::tuple<FaceKey, int, int, int, int, int, int, int, int, int, long long, long long>;

// Changes whenever a thread's font cache lets its fonts go, and differs
// between threads: a device font remembered under another epoch is gone.
std::atomic<unsigned long long> g_font_epochs{0};
thread_local unsigned long long t_font_epoch = ++g_font_epochs;

// The largest height (of the character, or of the cell) and average width
// a device font is made at.
constexpr int kMaxFontPixels = 16384;

DeviceFont& FontFor(const LOGFONTW& lf, double sx, double sy) {
  thread_local std::map<FontKey, DeviceFont> cache;
  FaceKey face{};
  std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), face.begin());
  FontKey key{face, lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfWeight, lf.lfItalic,
              lf.lfUnderline, lf.lfStrikeOut, lf.lfQuality, lf.lfPitchAndFamily, std::llround(sx * 1e6),
              std::llround(sy * 1e6)};
  // Painting asks for the same font many times in a row.
  thread_local const FontKey* last_key = nullptr;
  thread_local DeviceFont* last = nullptr;
  if (last && *last_key == key) return *last;
  auto it = cache.find(key);
  if (it != cache.end()) {
    last_key = &it->first;
    last = &it->second;
    return it->second;
  }
  if (cache.size() > 256) {
    cache.clear();
    last_key = nullptr;
    last = nullptr;
    t_font_epoch = ++g_font_epochs;
  }
  EnsureGuiApplication();

  DeviceFont d;
  QFont f(FamilyFor(lf));
  f.setKerning(false);
  int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp(static_cast<int>(lf.lfWeight), 1, 1000);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(lf.lfItalic != 0);
  if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH) f.setStyleHint(QFont::Monospace);
  if (lf.lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
  // Device pixels of a size, rounded; a size past any drawable one stays
  // past it without overflowing.
  const auto pixels = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9))); };
  int em;
  if (lf.lfHeight < 0) {
    em = pixels(-static_cast<double>(lf.lfHeight) * sy);
  } else {
    // A positive height is the cell height, ascent plus descent.
    int cell = lf.lfHeight == 0 ? 16 : pixels(lf.lfHeight * sy);
    QFont probe = f;
    probe.setPixelSize(1000);
    QFontMetricsF pm(probe);
    double ratio = (pm.ascent() + pm.descent()) / 1000.0;
    em = static_cast<int>(std::lround(cell / (ratio > 0 ? ratio : 1.0)));
  }
  // A label may ask for 65,535 points either way. A font is made no larger
  // than 16,384 device pixels in height or width, where the Windows font
  // mapper caps them too, so a label asking for more still prints.
  em = std::clamp(em, 1, kMaxFontPixels);
  f.setPixelSize(em);
  double avg = WeightedAverageWidth(f);
  if (lf.lfWidth != 0 && avg > 0) {
    double want = std::min(std::fabs(lf.lfWidth * sx), double{kMaxFontPixels});
    f.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * want / avg)), 1, 4000));
    avg = want;
  }
  // Qt renders glyphs of up to 64 pixels through its glyph cache, judging by
  // the height alone; a small font stretched many times makes glyphs
  // thousands of pixels wide there, which its rasteriser fails on (and the
  // process with it). Such glyphs are filled as outlines instead, as Qt
  // draws large text itself.
  const int stretch = f.stretch() > 0 ? f.stretch() : 100;
  d.outline = em <= 64 && em * stretch > 1024 * 100;
  QFontMetricsF fm(f);
  d.font = f;
  d.em = em;
  d.ascent = static_cast<int>(std::lround(fm.ascent()));
  d.descent = static_cast<int>(std::lround(fm.descent()));
  d.height = d.ascent + d.descent;
  d.external_leading = std::max(0, static_cast<int>(std::lround(fm.leading())));
  d.avg_width = std::max(1, static_cast<int>(std::lround(avg)));
  d.max_width = static_cast<int>(std::lround(fm.maxWidth()));
  d.weight = weight;
  d.line_width = std::max(1, static_cast<int>(std::lround(fm.lineWidth())));
  d.underline_pos = std::max(1, static_cast<int>(std::lround(fm.underlinePos())));
  d.strike_pos = std::max(1, static_cast<int>(std::lround(fm.strikeOutPos())));
  d.underline = lf.lfUnderline != 0;
  d.strikeout = lf.lfStrikeOut != 0;
  d.escapement = lf.lfEscapement;
  return cache.emplace(key, std::move(d)).first->second;
}

DeviceFont& CurrentFont(TCanvas::DcState& dc) {
  static const LOGFONTW kDefault = [] {
    LOGFONTW lf;
    lf.lfHeight = -11;
    return lf;
  }();
  if (!dc.font) return FontFor(kDefault, dc.ScaleX(), dc.ScaleY());
  // Every text call of a painting asks for the font of the context: the
  // answer stays while the font object, the scale and the cache do.
  const double sx = dc.ScaleX(), sy = dc.ScaleY();
  TCanvas::DcState::DeviceFontMemo& m = dc.device_font;
  if (m.device && m.font == dc.font && m.sx == sx && m.sy == sy && m.epoch == t_font_epoch)
    return *static_cast<DeviceFont*>(m.device);
  DeviceFont& f = FontFor(dc.font->lf, sx, sy);
  m.font = dc.font;
  m.sx = sx;
  m.sy = sy;
  m.epoch = t_font_epoch;
  m.device = &f;
  return f;
}

// Calls f with each code point of a UTF-16 text; a surrogate pair is one
// character.
template <class F>
void EachCodePoint(const char16_t* s, int n, F&& f) {
  for (int i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    f(c);
  }
}

std::vector<char32_t> CodePoints(const char16_t* s, int n) {
  std::vector<char32_t> out;
  out.reserve(static_cast<size_t>(n));
  EachCodePoint(s, n, [&out](char32_t c) { out.push_back(c); });
  return out;
}

int DeviceExtra(TCanvas::DcState& dc) {
  return dc.char_extra == 0 ? 0 : static_cast<int>(std::lround(dc.char_extra * dc.ScaleX()));
}

// Device width of a text with the context's character spacing.
int DeviceWidth(TCanvas::DcState& dc, DeviceFont& f, const std::vector<char32_t>& cps) {
  int extra = DeviceExtra(dc), w = 0;
  for (char32_t c : cps) w += f.Advance(c) + extra;
  return w;
}

// The painter as the canvas's own drawing leaves it between operations:
// pixels, no turning, plain composition, no smoothing.
bool PlainRaster(QPainter* p) {
  return p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster &&
         p->worldTransform().type() == QTransform::TxNone &&
         p->compositionMode() == QPainter::CompositionMode_SourceOver && p->opacity() == 1.0 &&
         !(p->renderHints() & (QPainter::Antialiasing | QPainter::SmoothPixmapTransform));
}

// a | b as QRect gives it (a null rectangle adds nothing, one of negative
// size counts from its other corner), without a call into Qt per glyph.
inline QRect United(const QRect& a, const QRect& b) {
  if (a.isNull()) return b;
  if (b.isNull()) return a;
  auto span = [](int lo, int hi, int& from, int& to) {
    from = hi - lo + 1 < 0 ? hi : lo;
    to = hi - lo + 1 < 0 ? lo : hi;
  };
  int l1, r1, t1, b1, l2, r2, t2, b2;
  span(a.left(), a.right(), l1, r1);
  span(a.top(), a.bottom(), t1, b1);
  span(b.left(), b.right(), l2, r2);
  span(b.top(), b.bottom(), t2, b2);
  return QRect(QPoint(std::min(l1, l2), std::min(t1, t2)), QPoint(std::max(r1, r2), std::max(b1, b2)));
}

// Text drawn without saving, clipping and restoring the painter: a grid
// writes a thousand short texts per paint, each well inside its cell, and
// a clip that cuts nothing off changes no pixel. Taken only on pixels, for
// unturned text whose characters the face has all, when every pixel the
// text can touch lies inside the context's clip and the text's rectangle.
// False when the general way has to draw it.
bool OutputDirect(TCanvas* canvas, TCanvas::DcState& dc, DeviceFont& f, TPoint ref, int x0, int top, int width,
                  const std::vector<char32_t>& cps, UINT options, const TRect* device_rect, int underline_index) {
  if (f.outline || f.escapement % 3600 != 0 || (dc.has_clip && dc.clip.size() != 1)) return false;
  TRect clip(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28);
  if (dc.has_clip && !IntersectRect(&clip, &clip, &dc.clip.front())) return false;
  TRect text_clip = clip;
  if (device_rect && (options & ETO_CLIPPED) && !IntersectRect(&text_clip, &clip, device_rect)) return false;
  const int extra = DeviceExtra(dc);
  const int baseline = ref.y + top + f.ascent;
  thread_local std::vector<quint32> ids;
  thread_local std::vector<QPointF> at;
  ids.clear();
  at.clear();
  if (!cps.empty()) {
    if (!f.raw_ready) {
      f.raw = QRawFont::fromFont(f.font);
      f.raw_ready = true;
    }
    if (!f.raw.isValid()) return false;
    // Everything the text covers: its cell, its lines and each glyph's ink.
    QRect ink(ref.x + x0, ref.y + top, width, f.height);
    int x = ref.x + x0;
    for (char32_t c : cps) {
      if (c != u' ' && c != u'\t') {
        const quint32 g = f.Glyph(c);
        if (!g) return false;
        ids.push_back(g);
        at.push_back(QPointF(x, baseline));
        ink = United(ink, f.InkOf(c, g).translated(x, baseline));
      }
      x += f.Advance(c) + extra;
    }
    if (f.underline || underline_index >= 0)
      ink |= QRect(ref.x + x0, baseline + f.underline_pos, std::max(width, 1), f.line_width);
    if (f.strikeout) ink |= QRect(ref.x + x0, baseline - f.strike_pos, std::max(width, 1), f.line_width);
    if (ink.left() < text_clip.Left || ink.top() < text_clip.Top || ink.right() >= text_clip.Right ||
        ink.bottom() >= text_clip.Bottom)
      return false;
  }
  QPainter* p = canvas->BeginPaint();
  if (!p) return true;
  struct End {
    TCanvas* c;
    QPainter* p;
    ~End() { c->EndPaint(p); }
  } end{canvas, p};
  if (!PlainRaster(p)) return false;
  if (device_rect && (options & ETO_OPAQUE)) {
    TRect o;
    if (IntersectRect(&o, device_rect, &clip)) p->fillRect(QRect(o.Left, o.Top, o.Width(), o.Height()), Q(dc.bk_color));
  }
  if (cps.empty()) return true;
  const QColor ink = Q(dc.text_color);
  if (dc.bk_mode == OPAQUE) p->fillRect(QRect(ref.x + x0, ref.y + top, width, f.height), Q(dc.bk_color));
  if (!ids.empty()) {
    // The painter's pen is left as it was found.
    const QPen& pen = p->pen();
    const bool own_pen = pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern &&
                         pen.color() == ink;
    std::optional<QPen> saved;
    if (!own_pen) {
      saved = pen;
      p->setPen(ink);
    }
    if (!f.run_ready) {
      f.run.setRawFont(f.raw);
      f.run_ready = true;
    }
    f.run.setRawData(ids.data(), at.data(), static_cast<int>(ids.size()));
    p->drawGlyphRun(QPointF(0, 0), f.run);
    if (saved) p->setPen(*saved);
  }
  const int left = ref.x + x0;
  if (f.underline) p->fillRect(QRect(left, baseline + f.underline_pos, width, f.line_width), ink);
  if (f.strikeout) p->fillRect(QRect(left, baseline - f.strike_pos, width, f.line_width), ink);
  if (underline_index >= 0 && static_cast<size_t>(underline_index) < cps.size()) {
    int ux = left;
    for (int i = 0; i < underline_index; ++i) ux += f.Advance(cps[static_cast<size_t>(i)]) + extra;
    const int uw = f.Advance(cps[static_cast<size_t>(underline_index)]);
    if (uw > 0) p->fillRect(QRect(ux, baseline + f.underline_pos, uw, f.line_width), ink);
  }
  return true;
}

// Writes a text at a device point with the context's alignment (or the
// given one), colours, background mode and font turning.
void Output(TCanvas* canvas, TPoint ref, UINT align, const std::vector<char32_t>& cps, UINT options,
            const TRect* device_rect, int underline_index = -1) {
  TCanvas::DcState& dc = canvas->Dc();
  DeviceFont& f = CurrentFont(dc);
  int extra = DeviceExtra(dc);
  int width = DeviceWidth(dc, f, cps);
  int x0 = 0;
  switch (align & TA_CENTER) {
    case TA_RIGHT: x0 = -width; break;
    case TA_CENTER: x0 = -width / 2; break;
    default: break;
  }
  int top = 0;
  switch (align & TA_BASELINE) {
    case TA_BASELINE: top = -f.ascent; break;
    case TA_BOTTOM: top = -f.height; break;
    default: break;
  }
  if (OutputDirect(canvas, dc, f, ref, x0, top, width, cps, options, device_rect, underline_index)) return;
  PaintScope ps(canvas);
  if (!ps) return;
  QPainter* p = ps.painter();
  if (device_rect && (options & ETO_OPAQUE)) {
    p->fillRect(QRect(device_rect->Left, device_rect->Top, device_rect->Width(), device_rect->Height()), Q(dc.bk_color));
  }
  if (device_rect && (options & ETO_CLIPPED)) ps.ClipTo(*device_rect);
  if (cps.empty()) return;
  p->translate(ref.x, ref.y);
  int esc = f.escapement % 3600;
  if (esc != 0) p->rotate(-esc / 10.0);
  if (dc.bk_mode == OPAQUE) p->fillRect(QRect(x0, top, width, f.height), Q(dc.bk_color));
  QColor ink = Q(dc.text_color);
  p->setFont(f.font);
  p->setPen(ink);
  int x = x0, baseline = top + f.ascent;
  int ul_x = 0, ul_w = 0;
  // Each character sits at its own GDI advance. On pixels the face's glyphs
  // go out in one run (shaping every character apart is what text drawing
  // costs most); a character the face lacks goes through the text engine,
  // which finds a face that has it. Recording devices (metafiles, PDF) get
  // the characters as text, so the text stays readable in what they write.
  const bool runs = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
  const bool outlines = runs && f.outline;
  QList<quint32> ids;
  QList<QPointF> at;
  ids.reserve(static_cast<qsizetype>(cps.size()));
  at.reserve(static_cast<qsizetype>(cps.size()));
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    int adv = f.Advance(c);
    if (c != u' ' && c != u'\t') {
      if (outlines) {
        const QString s = c > 0xFFFF ? QString::fromUcs4(&c, 1) : QString(QChar(static_cast<char16_t>(c)));
        QPainterPath path;
        path.addText(QPointF(x, baseline), f.font, s);
        p->fillPath(path, ink);
      } else if (quint32 g = runs ? f.Glyph(c) : 0) {
        ids.push_back(g);
        at.push_back(QPointF(x, baseline));
      } else {
        QString s = c > 0xFFFF ? QString::fromUcs4(&c, 1) : QString(QChar(static_cast<char16_t>(c)));
        p->drawText(QPoint(x, baseline), s);
      }
    }
    if (static_cast<int>(i) == underline_index) {
      ul_x = x;
      ul_w = adv;
    }
    x += adv + extra;
  }
  if (!ids.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setGlyphIndexes(ids);
    run.setPositions(at);
    p->drawGlyphRun(QPointF(0, 0), run);
  }
  if (f.underline) p->fillRect(QRect(x0, baseline + f.underline_pos, width, f.line_width), ink);
  if (f.strikeout) p->fillRect(QRect(x0, baseline - f.strike_pos, width, f.line_width), ink);
  if (ul_w > 0) p->fillRect(QRect(ul_x, baseline + f.underline_pos, ul_w, f.line_width), ink);
}

}  // namespace

// ---- GDI text calls

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const TRect* r, const char16_t* text, int count, const int*) {
  if (!dc || count < 0 || (count > 0 && !text)) return 0;
  TCanvas::DcState& s = dc->Dc();
  bool update_cp = (s.text_align & TA_UPDATECP) != 0;
  TPoint ref = update_cp ? s.ToDevice(s.pos.x, s.pos.y) : s.ToDevice(x, y);
  TRect dr;
  if (r) {
    TPoint a = s.ToDevice(r->Left, r->Top), b = s.ToDevice(r->Right, r->Bottom);
    dr = TRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  }
  // The thread's buffer holds the characters (a grid writes a thousand
  // texts per paint); a call made while it is in use has its own.
  thread_local std::vector<char32_t> shared;
  thread_local bool shared_busy = false;
  std::vector<char32_t> own;
  const bool mine = !shared_busy;
  std::vector<char32_t>& cps = mine ? shared : own;
  struct Release {
    bool mine;
    ~Release() { if (mine) shared_busy = false; }
  } release{mine};
  shared_busy = true;
  cps.clear();
  EachCodePoint(text, count, [&cps](char32_t c) { cps.push_back(c); });
  Output(dc, ref, s.text_align, cps, options, r ? &dr : nullptr);
  if (update_cp) {
    TSize ext;
    GetTextExtentPoint32W(dc, text, count, &ext);
    s.pos.x += ext.cx;
  }
  return 1;
}

BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count) {
  return ExtTextOutW(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
  if (count < 0 || (count > 0 && !text)) return 0;
  UnicodeString w = AnsiToWide(std::string_view(text ? text : "", static_cast<size_t>(count)));
  return TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, TSize* out) {
  if (!dc || !out || count < 0 || (count > 0 && !text)) return 0;
  TCanvas::DcState& s = dc->Dc();
  DeviceFont& f = CurrentFont(s);
  // Measured as the characters come: measuring runs for every cell a grid
  // paints.
  const int extra = DeviceExtra(s);
  int w = 0;
  EachCodePoint(text, count, [&](char32_t c) { w += f.Advance(c) + extra; });
  const double sx = s.ScaleX(), sy = s.ScaleY();
  *out = TSize(sx == 1.0 ? w : static_cast<int>(std::lround(w / sx)),
               sy == 1.0 ? f.height : static_cast<int>(std::lround(f.height / sy)));
  return 1;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, TSize* out) {
  if (count < 0 || (count > 0 && !text)) return 0;
  UnicodeString w = AnsiToWide(std::string_view(text ? text : "", static_cast<size_t>(count)));
  return GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), out);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
  if (!dc || !tm) return 0;
  TCanvas::DcState& s = dc->Dc();
  DeviceFont& f = CurrentFont(s);
  double sy = s.ScaleY(), sx = s.ScaleX();
  auto ly = [sy](int v) { return static_cast<LONG>(std::lround(v / sy)); };
  auto lx = [sx](int v) { return static_cast<LONG>(std::lround(v / sx)); };
  tm->tmAscent = ly(f.ascent);
  tm->tmDescent = ly(f.descent);
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = ly(f.height - f.em);
  tm->tmExternalLeading = ly(f.external_leading);
  tm->tmAveCharWidth = lx(f.avg_width);
  tm->tmMaxCharWidth = lx(f.max_width);
  tm->tmWeight = f.weight;
  LOGFONTW lf = s.font ? s.font->lf : LOGFONTW();
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = static_cast<BYTE>((lf.lfPitchAndFamily & 3) == FIXED_PITCH ? 0 : 1);
  tm->tmCharSet = lf.lfCharSet;
  return 1;
}

// ---- DrawText

namespace {

struct Line {
  std::u16string text;
  int width = 0;
  int underline = -1;  // index of the character marked with '&'
};

class Layout {
 public:
  Layout(HDC dc, UINT format) : dc_(dc), format_(format) {
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    line_height_ = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    tab_ = std::max(1, static_cast<int>(tm.tmAveCharWidth) * 8);
  }
  int line_height() const { return line_height_; }

  // Width of a piece of one line, tabs expanded when asked.
  int Width(const std::u16string& s) const {
    if (!(format_ & DT_EXPANDTABS) || s.find(u'\t') == std::u16string::npos) return Plain(s);
    int x = 0;
    size_t start = 0;
    for (;;) {
      size_t t = s.find(u'\t', start);
      x += Plain(s.substr(start, t == std::u16string::npos ? std::u16string::npos : t - start));
      if (t == std::u16string::npos) return x;
      x = (x / tab_ + 1) * tab_;
      start = t + 1;
    }
  }
  int tab() const { return tab_; }

 private:
  int Plain(const std::u16string& s) const {
    if (s.empty()) return 0;
    TSize sz;
    GetTextExtentPoint32W(dc_, s.data(), static_cast<int>(s.size()), &sz);
    return sz.cx;
  }
  HDC dc_;
  UINT format_;
  int line_height_ = 0;
  int tab_ = 8;
};

// Removes the '&' marks: "&&" gives one '&', "&x" underlines x.
std::u16string StripPrefix(const std::u16string& s, std::vector<int>* marks) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
        continue;
      }
      if (i + 1 < s.size()) marks->push_back(static_cast<int>(out.size()));
      continue;
    }
    out += s[i];
  }
  return out;
}

std::vector<Line> BreakLines(const Layout& lay, const std::u16string& text, const std::vector<int>& marks,
                             UINT format, int width) {
  std::vector<Line> lines;
  // Paragraphs: split at CR LF, LF or CR unless single line.
  std::vector<std::pair<size_t, size_t>> paras;  // start, end in text
  if (format & DT_SINGLELINE) {
    paras.emplace_back(0, text.size());
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
        paras.emplace_back(start, i);
        if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
  }
  auto add = [&](size_t a, size_t b) {
    Line l;
    for (size_t i = a; i < b; ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') continue;  // single line: not shown
      for (int m : marks)
        if (static_cast<size_t>(m) == i) l.underline = static_cast<int>(l.text.size());
      l.text += text[i];
    }
    l.width = lay.Width(l.text);
    lines.push_back(std::move(l));
  };
  bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  for (auto [a, b] : paras) {
    if (!wrap) {
      add(a, b);
      continue;
    }
    size_t pos = a;
    do {
      // Take words while the line fits; a word wider than the box stays
      // alone on its line.
      size_t best = pos, scan = pos;
      while (scan < b) {
        size_t we = scan;
        while (we < b && text[we] == u' ') ++we;
        while (we < b && text[we] != u' ') ++we;
        int w = lay.Width(text.substr(pos, we - pos));
        if (w > width && best > pos) break;
        best = scan = we;
        if (w > width) break;
      }
      add(pos, best);
      pos = best;
      while (pos < b && text[pos] == u' ') ++pos;  // spaces at a break vanish
    } while (pos < b);
  }
  return lines;
}

std::u16string Ellipsize(const Layout& lay, const std::u16string& s, int width) {
  if (lay.Width(s) <= width) return s;
  std::u16string dots = u"...";
  for (size_t n = s.size(); n > 0; --n) {
    std::u16string t = s.substr(0, n - 1) + dots;
    if (lay.Width(t) <= width) return t;
  }
  return dots;
}

}  // namespace

int DrawTextW(HDC dc, const char16_t* text, int count, TRect* r, UINT format) {
  if (!dc || !r || !text) return 0;
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  std::u16string s(text, static_cast<size_t>(count));
  std::vector<int> marks;
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s, &marks);
  if (format & DT_HIDEPREFIX) marks.clear();
  Layout lay(dc, format);
  int width = r->Width();
  std::vector<Line> lines;
  if (!s.empty()) lines = BreakLines(lay, s, marks, format, width);
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    for (Line& l : lines) {
      if (l.width > width) {
        l.text = Ellipsize(lay, l.text, width);
        l.width = lay.Width(l.text);
        l.underline = -1;
      }
    }
  }
  int height = static_cast<int>(lines.size()) * lay.line_height();
  if (format & DT_CALCRECT) {
    int maxw = 0;
    for (const Line& l : lines) maxw = std::max(maxw, l.width);
    if (lines.empty()) {
      r->Right = r->Left;
      r->Bottom = r->Top;
      return 0;
    }
    r->Right = r->Left + maxw;
    r->Bottom = r->Top + height;
    return height;
  }
  if (lines.empty()) return 0;
  int y = r->Top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = r->Top + (r->Height() - height) / 2;
    else if (format & DT_BOTTOM) y = r->Bottom - height;
  }
  int result = height + (y - r->Top);
  TCanvas::DcState& st = dc->Dc();
  TPoint a = st.ToDevice(r->Left, r->Top), b = st.ToDevice(r->Right, r->Bottom);
  TRect clip(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  for (const Line& l : lines) {
    int x = r->Left;
    if (format & DT_CENTER) x = r->Left + (width - l.width) / 2;
    else if (format & DT_RIGHT) x = r->Right - l.width;
    if (format & DT_EXPANDTABS && l.text.find(u'\t') != std::u16string::npos) {
      // Tab-separated pieces at their tab stops.
      int px = 0;
      size_t start = 0;
      for (;;) {
        size_t t = l.text.find(u'\t', start);
        std::u16string piece = l.text.substr(start, t == std::u16string::npos ? std::u16string::npos : t - start);
        int u = l.underline >= static_cast<int>(start) && (t == std::u16string::npos || l.underline < static_cast<int>(t))
                    ? l.underline - static_cast<int>(start)
                    : -1;
        std::vector<char32_t> cps = CodePoints(piece.data(), static_cast<int>(piece.size()));
        Output(dc, st.ToDevice(x + px, y), TA_LEFT | TA_TOP, cps, options, &clip, u);
        px += lay.Width(piece);
        if (t == std::u16string::npos) break;
        px = (px / lay.tab() + 1) * lay.tab();
        start = t + 1;
      }
    } else {
      std::vector<char32_t> cps = CodePoints(l.text.data(), static_cast<int>(l.text.size()));
      Output(dc, st.ToDevice(x, y), TA_LEFT | TA_TOP, cps, options, &clip, l.underline);
    }
    y += lay.line_height();
  }
  return result;
}

int DrawTextA(HDC dc, const char* text, int count, TRect* r, UINT format) {
  if (!text) return 0;
  std::string_view v = count < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(count));
  UnicodeString w = AnsiToWide(v);
  return DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), r, format);
}

// ---- canvas text

void TCanvas::TextOut(int x, int y, const UnicodeString& text) {
  Changing();
  RequireFont();
  RequireBrush();
  TextOutW(this, x, y, text.data(), static_cast<int>(text.size()));
  MoveTo(x + TextWidth(text), y);
  Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const UnicodeString& text) {
  Changing();
  RequireFont();
  RequireBrush();
  UINT options = ETO_CLIPPED;
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutW(this, x, y, options, &r, text.data(), static_cast<int>(text.size()), nullptr);
  Changed();
}

TSize TCanvas::TextExtent(const UnicodeString& text) {
  RequireFont();
  TSize s;
  GetTextExtentPoint32W(this, text.data(), static_cast<int>(text.size()), &s);
  return s;
}

int TCanvas::FontCellHeight() {
  RequireFont();
  TSize s;
  GetTextExtentPoint32W(this, u"", 0, &s);
  return s.cy;
}

TCanvas* ScreenCanvas() {
  thread_local TCanvas canvas;
  return &canvas;
}

namespace qx::gdi {
// The Qt font the canvas would draw a logical font with (at the screen's
// resolution), for Qt controls that show text themselves.
QFont WidgetFont(const LOGFONTW& lf) { return FontFor(lf, 1.0, 1.0).font; }
}  // namespace qx::gdi
