// Bitmaps and their .bmp files, block transfers between canvases and the
// drawing of device-independent bitmaps.
#include "platform/gui/bitmap.h"

#include "platform/classes/streams.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "platform/gui/canvas_paint.h"
#include "platform/gui/file_io.h"

using namespace qx::gdi;

namespace {

// Sizes are multiplied in 64 bits before they are held against this limit, so large sides cannot
// wrap round and pass. At four bytes a pixel the limit stands for 512 MB.
constexpr long long kMaxPixels = 1LL << 27;  // e.g. 16384 x 8192

// Reads byte by byte, so the address needs no alignment and the result is the same on any machine.
// The top byte is widened to unsigned first, since shifting it by 24 as an int could reach the
// sign bit.
std::uint32_t Rd32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t Rd16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Appends the lowest byte first, the order Rd32 reads back.
void Wr32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Wr16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// The 15-bit and 16-bit formats share one layout here, five bits a channel. Formats without a case
// of their own, pfDevice among them, count as 32 bits.
int BitsOf(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

// Rows are padded to a multiple of four bytes. Ten pixels of 24 bits are 240 bits: (240 + 31) / 32
// = 8 words, so 32 bytes, of which the last two are padding. The product is taken in 64 bits to
// keep wide rows from overflowing.
long long RowBytesFor(int w, int bits) { return ((static_cast<long long>(w) * bits + 31) / 32) * 4; }

// Default colour tables: black and white; the 16 VGA colours; the VGA
// colours, a 6x6x6 colour cube and a grey ramp.
std::vector<std::uint32_t> DefaultPalette(int bits) {
  static const std::uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};  // 0xRRGGBB
  std::vector<std::uint32_t> p;
  if (bits == 1) return {0x000000, 0xFFFFFF};
  p.assign(kVga, kVga + 16);
  if (bits == 4) return p;
  // Six levels a channel in steps of 51 run from 0 to 255 and add 216 entries to the first 16,
  // which makes 232.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back((r * 51) << 16 | (g * 51) << 8 | (b * 51));
  // The 24 entries still free become greys from 8 to 238 in steps of 10.
  for (int i = 0; p.size() < 256; ++i) {
    int v = 8 + i * 10;
    p.push_back(static_cast<std::uint32_t>(v << 16 | v << 8 | v));
  }
  return p;
}

// Maps colours onto a colour table as Windows does for a bitmap with one:
// a colour of the table stays that entry, any other becomes the nearest
// entry by squared RGB distance (the first of equals). On a black and white
// table this takes red, blue and green to black and yellow, cyan and the
// greys from 128 up to white. Results are remembered per colour.
class PaletteMatcher {
 public:
  // The table is held by reference and results are remembered, so it must outlive the matcher and
  // stay unchanged while the matcher is in use.
  explicit PaletteMatcher(const std::vector<std::uint32_t>& palette) : palette_(palette) {}
  int IndexOf(std::uint32_t c) {  // c: 0xRRGGBB
    // Neighbouring pixels often share a colour; a repeat of the last searched colour skips both
    // the table scan and the hash lookup.
    if (have_last_ && c == last_in_) return last_out_;
    if (palette_.size() <= 16) {
      // Small tables (one-bit pictures above all): colours of the table
      // itself are found directly.
      for (size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == c) return static_cast<int>(i);
    }
    // Reached with a larger table, or with a small one that lacks the colour. With an empty table
    // the loop below finds nothing and the index is 0.
    auto it = known_.find(c);
    int best = 0;
    if (it != known_.end()) {
      best = it->second;
    } else {
      // -1 means that no entry has been measured yet, so the first one is taken whatever its
      // distance.
      long long best_d = -1;
      for (size_t i = 0; i < palette_.size(); ++i) {
        std::uint32_t p = palette_[i];
        long long dr = static_cast<int>((p >> 16) & 255) - static_cast<int>((c >> 16) & 255);
        long long dg = static_cast<int>((p >> 8) & 255) - static_cast<int>((c >> 8) & 255);
        long long db = static_cast<int>(p & 255) - static_cast<int>(c & 255);
        long long dd = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equally near entries. Grey 128 on a black and
        // white table is 3 * 128 * 128 = 49152 from black and 3 * 127 * 127 = 48387 from white, so
        // it turns white.
        if (best_d < 0 || dd < best_d) { best_d = dd; best = static_cast<int>(i); }
      }
      known_.emplace(c, best);
    }
    have_last_ = true;
    last_in_ = c;
    last_out_ = best;
    return best;
  }
  // An empty table gives black, in agreement with PaletteAt.
  std::uint32_t ColorOf(std::uint32_t c) {
    int i = IndexOf(c);
    return static_cast<size_t>(i) < palette_.size() ? palette_[static_cast<size_t>(i)] : 0;
  }

 private:
  const std::vector<std::uint32_t>& palette_;
  std::unordered_map<std::uint32_t, int> known_;
  bool have_last_ = false;
  std::uint32_t last_in_ = 0;
  int last_out_ = 0;
};

}  // namespace

// ---- the bitmap's storage

struct TBitmap::Impl {
  class Canvas : public TCanvas {
   public:
    // Keeps the bitmap and not its Impl, because LoadFromMemory replaces the Impl while this
    // canvas lives on. The methods therefore look up d_ afresh.
    explicit Canvas(TBitmap* b) : bmp_(b) {}
    TSize DeviceSize() override { return {bmp_->Width(), bmp_->Height()}; }
    // Calls may nest: the outermost one makes the painter and inner ones share it, as an image can
    // have just one active painter. For an empty bitmap the result is null and depth_ is not
    // raised, so such a call must not be matched by EndPaint.
    QPainter* BeginPaint() override {
      Impl& d = *bmp_->d_;
      if (d.w <= 0 || d.h <= 0) return nullptr;
      if (depth_++ == 0) {
        // The drawing image must be current before the painter opens on it, or the drawing would
        // land on an outdated picture.
        d.EnsureImage();
        painter_ = new QPainter(&d.image);
        // Text on a bitmap with a colour table is not smoothed, as on
        // Windows: its pixels are colours of the table.
        if (d.bits() <= 8) painter_->setRenderHint(QPainter::TextAntialiasing, false);
      }
      return painter_;
    }
    // The outermost call closes the painter before the pixels are touched, snaps them to the
    // colour table and then marks the rows stale. Observers thus hear once of a whole nested
    // group, with the picture already final.
    void EndPaint(QPainter*) override {
      if (--depth_ > 0) return;
      painter_->end();
      delete painter_;
      painter_ = nullptr;
      Impl& d = *bmp_->d_;
      d.SnapImageToPalette();
      d.raw_valid = false;
      bmp_->Changed();
    }
    // Hands out the drawing image itself. A caller that means to write must say so, since
    // otherwise raw stays marked valid and a later save or ScanLine would miss the change.
    QImage* RasterImage(bool for_write) override {
      Impl& d = *bmp_->d_;
      if (d.w <= 0 || d.h <= 0) return nullptr;
      d.EnsureImage();
      // Marked before the caller writes, so the rows are rebuilt at their next use and not here.
      if (for_write) d.raw_valid = false;
      return &d.image;
    }

   private:
    TBitmap* bmp_;
    QPainter* painter_ = nullptr;
    int depth_ = 0;
  };

  // The picture is held twice, as packed rows in raw and as an image for drawing, and each is
  // rebuilt from the other on demand. A change first brings its own side up to date and then marks
  // the other stale. At least one flag must stay true, or the picture is lost.
  int w = 0, h = 0;
  TPixelFormat format = pfDevice;
  // Filled for depths up to 8 bits and empty for deeper ones. It may hold fewer entries than the
  // depth allows; PaletteAt reads the others as black.
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<std::uint8_t> raw;       // bottom-up rows
  // Both flags start true because an empty bitmap has nothing to convert.
  bool raw_valid = true;
  QImage image;                        // top-down RGB32, for drawing
  bool image_valid = true;
  // Made on first use by TBitmap::Canvas and carried over to the new Impl when a file is loaded,
  // so pointers handed out earlier stay good.
  std::unique_ptr<Canvas> canvas;

  int bits() const { return BitsOf(format); }
  long long row_bytes() const { return RowBytesFor(w, bits()); }

  // Reads raw without refreshing it: raw_valid must hold, and x and y must lie inside the picture,
  // as neither is checked.
  std::uint32_t RawPixel(int x, int y) const {  // y from the top; 0xRRGGBB
    const std::uint8_t* row = raw.data() + (h - 1 - y) * row_bytes();
    switch (bits()) {
      // The leftmost pixel sits in the highest bit. For x = 10 that is byte 1, shifted right by 7
      // - 2 = 5.
      case 1: return PaletteAt((row[x >> 3] >> (7 - (x & 7))) & 1);
      // An even x is the high half of its byte, an odd x the low half.
      case 4: return PaletteAt((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
      case 8: return PaletteAt(row[x]);
      case 16: {
        std::uint16_t v = Rd16(row + 2 * x);
        // Five bits are widened by repeating their top bits below, so that 31 becomes 248 | 7 =
        // 255 and 16 becomes 128 | 4 = 132. A plain shift would leave white at 248.
        int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return static_cast<std::uint32_t>((r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2));
      }
      case 24: return static_cast<std::uint32_t>(row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
      default: return static_cast<std::uint32_t>(row[4 * x + 2] << 16 | row[4 * x + 1] << 8 | row[4 * x]);
    }
  }
  std::uint32_t PaletteAt(unsigned i) const { return i < palette.size() ? palette[i] : 0; }

  void EnsureImage() {
    // Rebuilding over a valid image would throw away drawing that has not reached raw yet.
    if (image_valid) return;
    // Every pixel is written below: an image of the same size that nobody
    // else holds is reused rather than allocated again.
    if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB32 || !image.isDetached())
      image = QImage(w, h, QImage::Format_RGB32);
    if (bits() == 24 || bits() == 32) {
      // Pixels as bytes in blue, green, red order: one tight loop a row
      // (these are the formats painting works on). On a little-endian
      // machine four bytes read at once are blue, green, red and the next
      // byte, so a pixel is one load and a mask; the last of a 24-bit row
      // is read byte by byte, as the row may end there.
      const long long rb = row_bytes();
      // The stride reaches the loop below as a type, so its value is known at compile time and
      // each of the two depths gets a loop of its own.
      const int step = bits() / 8;
      constexpr bool little = std::endian::native == std::endian::little;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = raw.data() + (h - 1 - y) * rb;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        int x = 0;
        auto loads = [&](auto stride) {
          // With three-byte pixels the last one is left out. In a 24-bit row four pixels wide it
          // fills bytes 9 to 11 of 12, and the top row of the picture comes last in raw, so a
          // four-byte read there would run past the vector.
          for (const int whole = stride == 4 ? w : w - 1; x < whole; ++x, row += stride) {
            std::uint32_t v;
            std::memcpy(&v, row, 4);
            // The mask drops the fourth byte, which is the next pixel's blue or the spare byte of
            // a 32-bit pixel, and full alpha takes its place.
            line[x] = 0xFF000000u | (v & 0xFFFFFFu);
          }
        };
        if (little && step == 4) loads(std::integral_constant<int, 4>());
        if (little && step == 3) loads(std::integral_constant<int, 3>());
        // Goes on from where x and row were left: the last pixel of a 24-bit row, nothing for 32
        // bits, or the whole row on a big-endian machine.
        for (; x < w; ++x, row += step)
          line[x] = 0xFF000000u | static_cast<std::uint32_t>(row[2] << 16 | row[1] << 8 | row[0]);
      }
      image_valid = true;
      return;
    }
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | RawPixel(x, y);
    }
    image_valid = true;
  }

  // Drawing on a bitmap with a colour table leaves only colours of the
  // table: every pixel becomes the table's nearest colour.
  void SnapImageToPalette() {
    // Deeper formats have no table to snap to, and a stale image will be rebuilt from indices in
    // any case.
    if (bits() > 8 || !image_valid || image.isNull()) return;
    PaletteMatcher match(palette);
    // Most pixels already hold a colour of the table (one of two in a
    // one-bit picture): those are passed over quickly.
    const QRgb first = 0xFF000000u | (palette.empty() ? 0 : palette[0]);
    // With a single entry both shortcuts test the same colour.
    const QRgb second = 0xFF000000u | (palette.size() > 1 ? palette[1] : first);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) {
        // The high byte is set before comparing, so that whatever drawing left there cannot hide a
        // match.
        const QRgb v = line[x] | 0xFF000000u;
        if (v == first || v == second) continue;
        line[x] = 0xFF000000u | match.ColorOf(v & 0xFFFFFF);
      }
    }
  }

  // The counterpart of EnsureImage: packs the image into bottom-up rows of the current format. For
  // table formats each colour becomes the index of the nearest entry, so detail the format cannot
  // hold is lost here.
  void EnsureRaw() {
    if (raw_valid) return;
    const long long rb = row_bytes();
    std::vector<std::uint8_t> alpha;
    // The size test tells whether raw still holds rows of this shape. Reshape and FromImage clear
    // it, and then there are no fourth bytes to save.
    if (bits() == 32 && raw.size() == static_cast<size_t>(rb * h)) {
      // Keep the fourth byte of 32-bit pixels that drawing did not change.
      alpha.resize(static_cast<size_t>(w) * h);
      // Stored from the top row down, to match the order in which the image is read below, while
      // raw itself runs from the bottom up.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y) * w + x] = raw[(h - 1 - y) * rb + 4 * x + 3];
    }
    if (bits() == 24) {
      // Every byte is written: the pixels, then the row's padding as zeros.
      raw.resize(static_cast<size_t>(rb * h));
      for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* row = raw.data() + (h - 1 - y) * rb;
        std::uint8_t* p = row;
        for (int x = 0; x < w; ++x, p += 3) {
          const std::uint32_t c = line[x];
          p[0] = static_cast<std::uint8_t>(c);
          p[1] = static_cast<std::uint8_t>(c >> 8);
          p[2] = static_cast<std::uint8_t>(c >> 16);
        }
        // p stands just past the last pixel. The zeros keep leftovers of former contents out of
        // saved files.
        for (; p < row + rb; ++p) *p = 0;
      }
      raw_valid = true;
      return;
    }
    // The zero fill is needed, not just tidy: the 1-bit and 4-bit cases below OR their pixels into
    // bytes shared with neighbours.
    raw.assign(static_cast<size_t>(rb * h), 0);
    PaletteMatcher match(palette);
    auto index_of = [&](std::uint32_t c) { return match.IndexOf(c); };
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      std::uint8_t* row = raw.data() + (h - 1 - y) * rb;
      for (int x = 0; x < w; ++x) {
        std::uint32_t c = line[x] & 0xFFFFFF;
        switch (bits()) {
          // Index 0 needs no write, as the bit is already clear.
          case 1: if (index_of(c)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7)); break;
          case 4: row[x >> 1] |= static_cast<std::uint8_t>(index_of(c) << ((x & 1) ? 0 : 4)); break;
          case 8: row[x] = static_cast<std::uint8_t>(index_of(c)); break;
          case 16: {
            // Keeps the top five bits of each channel. A value widened by RawPixel comes back
            // unchanged: 16 became 132, and 132 >> 3 is 16 again.
            std::uint16_t v = static_cast<std::uint16_t>(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
            row[2 * x] = static_cast<std::uint8_t>(v);
            row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
          }
          case 24:
            row[3 * x] = static_cast<std::uint8_t>(c);
            row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
            break;
          default:
            row[4 * x] = static_cast<std::uint8_t>(c);
            row[4 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(c >> 16);
            // The saved byte returns to its pixel by position, whether or not the colour there
            // changed; without saved bytes it is 0.
            row[4 * x + 3] = alpha.empty() ? 0 : alpha[static_cast<size_t>(y) * w + x];
        }
      }
    }
    raw_valid = true;
  }

  // New size or format; the picture is kept at the top left, new area white.
  void Reshape(int nw, int nh, TPixelFormat nf) {
    // Must come before w, h and format change, because it decodes raw by the old layout.
    EnsureImage();
    // Shares the pixels with image; giving image a new buffer below leaves these intact.
    QImage old = image;
    int ow = w, oh = h;
    w = std::max(0, nw);
    h = std::max(0, nh);
    if (static_cast<long long>(w) * h > kMaxPixels) throw EInvalidGraphic("Bitmap too large");
    // A change of size at the same depth keeps the present colour table. A new depth gets its
    // default table, or none above 8 bits, and EnsureRaw then maps the old colours onto it.
    if (BitsOf(nf) != bits() || palette.empty()) palette = BitsOf(nf) <= 8 ? DefaultPalette(BitsOf(nf)) : std::vector<std::uint32_t>();
    format = nf;
    image = QImage(w, h, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    // A painter cannot open on an empty image, and without old pixels there is nothing to copy.
    if (ow > 0 && oh > 0 && w > 0 && h > 0) {
      QPainter p(&image);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, old, 0, 0, std::min(ow, w), std::min(oh, h));
    }
    image_valid = true;
    // Rows of the old shape must not be taken for current ones. It also means that the fourth
    // bytes of 32-bit pixels start again at 0.
    raw.clear();
    raw_valid = false;
    EnsureRaw();
    // Snap the drawing image to what the format can hold.
    image_valid = false;
  }
};

// ---- TGraphic

TGraphic::~TGraphic() = default;

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphic::SetTransparent(bool t) {
  if (t != transparent_) {
    transparent_ = t;
    Changed();
  }
}

// Reads the whole file first and leaves the format to LoadFromMemory, the path streams take too.
void TGraphic::LoadFromFile(const UnicodeString& name) {
  std::vector<std::uint8_t> data = qx::gui::ReadWholeFile(name);
  LoadFromMemory(data.data(), data.size());
}

void TGraphic::SaveToFile(const UnicodeString& name) { qx::gui::WriteWholeFile(name, SaveToMemory()); }

void TGraphic::SaveToPngFile(const UnicodeString& name) {
  QImage img;
  ToImage(img);
  if (img.isNull()) throw EInvalidGraphic("Empty picture");
  QByteArray bytes;
  {
    // The inner block ends the buffer's life before bytes is read.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
  }
  qx::gui::WriteWholeFile(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Takes all that is left in the stream as one picture, so nothing may follow it there.
// TBitmap::ReadData overrides this with a length in front.
void TGraphic::LoadFromStream(TStream& stream) {
  std::int64_t n = stream.Remaining();
  // Checked before the vector is made, so that a huge stream is refused without allocating for it.
  // The limit is 2 GB.
  if (n > (std::int64_t{1} << 31)) throw EInvalidGraphic("Picture too large");
  std::vector<std::uint8_t> data(static_cast<size_t>(n));
  stream.ReadBuffer(data.data(), n);
  LoadFromMemory(data.data(), data.size());
}

void TGraphic::SaveToStream(TStream& stream) {
  std::vector<std::uint8_t> data = SaveToMemory();
  stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

void TGraphic::ReadData(TStream& stream) { LoadFromStream(stream); }
void TGraphic::WriteData(TStream& stream) { SaveToStream(stream); }

void TGraphic::Assign(TPersistent* source) {
  // A source that is no graphic goes to the base class, which deals with unsupported assignments.
  if (auto* g = dynamic_cast<TGraphic*>(source)) Assign(*g);
  else TPersistent::Assign(source);
}

// Copies just the transparency flag and reports the change. TBitmap::Assign calls it last, when
// the pixels are already in place.
void TGraphic::Assign(const TGraphic& other) {
  transparent_ = other.transparent_;
  Changed();
}

// ---- TBitmap

TBitmap::TBitmap() : d_(std::make_unique<Impl>()) {}
TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }
TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return d_->w; }
int TBitmap::Height() const { return d_->h; }
void TBitmap::SetWidth(int w) { SetSize(w, d_->h); }
void TBitmap::SetHeight(int h) { SetSize(d_->w, h); }
void TBitmap::SetSize(int w, int h) {
  // Without this an unchanged size would still rebuild the picture and notify observers.
  if (w == d_->w && h == d_->h) return;
  d_->Reshape(w, h, d_->format);
  Changed();
}
TPixelFormat TBitmap::PixelFormat() const { return d_->format; }
void TBitmap::SetPixelFormat(TPixelFormat f) {
  // pfCustom names no layout of its own, so it is stored as pfDevice, and PixelFormat then returns
  // that.
  if (f == pfCustom) f = pfDevice;
  if (f == d_->format) return;
  d_->Reshape(d_->w, d_->h, f);
  Changed();
}

// Entries are kept as 0xRRGGBB while TColor has red in the low byte, hence the repacking. Above 8
// bits the result is empty.
std::vector<TColor> TBitmap::Palette() const {
  std::vector<TColor> out;
  for (std::uint32_t c : d_->palette) out.push_back(RGB((c >> 16) & 255, (c >> 8) & 255, c & 255));
  return out;
}

void TBitmap::SetPalette(const std::vector<TColor>& colors) {
  // Formats above 8 bits hold colours in their pixels, so the call does nothing.
  if (d_->bits() > 8) return;
  // Pixel indices must be worked out with the old table before it goes. Afterwards they stay as
  // they are and just take on new colours: in a 1-bit picture, replacing black with red turns the
  // black pixels red.
  d_->EnsureRaw();
  // Extra colours are dropped: a 1-bit bitmap takes two, a 4-bit one sixteen.
  size_t n = std::min<size_t>(colors.size(), size_t{1} << d_->bits());
  d_->palette.clear();
  for (size_t i = 0; i < n; ++i) {
    TColor c = ColorToRGB(colors[i]);
    d_->palette.push_back(static_cast<std::uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)));
  }
  d_->image_valid = false;
  Changed();
}

TCanvas* TBitmap::Canvas() {
  if (!d_->canvas) d_->canvas = std::make_unique<Impl::Canvas>(this);
  return d_->canvas.get();
}

// Gives direct access to the packed bytes of a row, with y counted from the top. The image is
// marked stale on the call, not on the write, so a caller must fetch the pointer again after
// drawing on the canvas. Changing the size or loading a picture also ends its use, and Changed is
// not called for what is written.
std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= d_->h) throw EInvalidGraphic("Scan line index out of range");
  d_->EnsureRaw();
  d_->image_valid = false;
  // Rows are stored bottom-up: in a picture 10 high, y = 0 is stored row 9. Subtracting the row
  // size moves down one line.
  return d_->raw.data() + (d_->h - 1 - y) * d_->row_bytes();
}

int TBitmap::RowBytes() const { return static_cast<int>(d_->row_bytes()); }

TColor TBitmap::TransparentColor() {
  // A fixed mode that still has clDefault falls through to the automatic colour.
  if (transparent_mode_ == tmFixed && transparent_color_ != clDefault) return transparent_color_;
  if (d_->w <= 0 || d_->h <= 0) return clDefault;
  // Automatic: the colour of the bottom-left pixel.
  d_->EnsureImage();
  // The image runs top-down, so its last row is the bottom one.
  QRgb v = d_->image.pixel(0, d_->h - 1);
  return RGB(qRed(v), qGreen(v), qBlue(v));
}

void TBitmap::SetTransparentColor(TColor c) {
  transparent_color_ = c;
  // Colour and mode move together: clDefault selects the automatic colour, anything else fixes it.
  transparent_mode_ = c == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
  // Going automatic forgets the fixed colour. Going fixed without one takes the present corner
  // colour, so later drawing on that corner no longer changes which colour is transparent.
  if (m == tmAuto) transparent_color_ = clDefault;
  else if (transparent_color_ == clDefault) transparent_color_ = TransparentColor();
  transparent_mode_ = m;
  Changed();
}

// Const to callers, though it may refresh the cached image. The result shares its pixels until one
// side is changed, so it is cheap and keeps its contents.
void TBitmap::ToImage(QImage& out) const {
  d_->EnsureImage();
  out = d_->image;
}

void TBitmap::FromImage(const QImage& img) {
  // The bitmap has no alpha of its own, so the pixels are brought to RGB32. Assign composes
  // transparent pictures onto white before they get here.
  QImage src = img.convertToFormat(QImage::Format_RGB32);
  if (static_cast<long long>(src.width()) * src.height() > kMaxPixels) throw EInvalidGraphic("Bitmap too large");
  d_->w = src.width();
  d_->h = src.height();
  // The bitmap keeps its format, and a table format needs entries before EnsureRaw can look for
  // the nearest ones.
  if (d_->bits() <= 8 && d_->palette.empty()) d_->palette = DefaultPalette(d_->bits());
  d_->image = src;
  d_->image_valid = true;
  d_->raw_valid = false;
  d_->raw.clear();
  // Table formats are packed at once and the image is dropped, so the next drawing starts from the
  // table's colours and not from those of the source.
  if (d_->bits() <= 8) {
    d_->EnsureRaw();
    d_->image_valid = false;
  }
  Changed();
}

void TBitmap::Assign(const TGraphic& other) {
  // Copying onto itself would gain nothing, and observers are not notified.
  if (&other == this) return;
  if (auto* b = dynamic_cast<const TBitmap*>(&other)) {
    // The source's rows may lag behind its drawing. They are copied rather than its image, so
    // indices and fourth bytes come across exactly.
    b->d_->EnsureRaw();
    d_->w = b->d_->w;
    d_->h = b->d_->h;
    d_->format = b->d_->format;
    d_->palette = b->d_->palette;
    d_->raw = b->d_->raw;
    d_->raw_valid = true;
    d_->image_valid = false;
    transparent_color_ = b->transparent_color_;
    transparent_mode_ = b->transparent_mode_;
  } else {
    QImage img;
    other.ToImage(img);
    // Pictures with transparency are composed onto white.
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(0xFFFFFFFFu);
    if (!img.isNull()) {
      QPainter p(&flat);
      p.drawImage(0, 0, img);
    }
    // Set before FromImage, which packs by the format it finds; a table format left here would
    // reduce the picture to few colours.
    d_->format = pf24bit;
    d_->palette.clear();
    FromImage(flat);
  }
  TGraphic::Assign(other);
}

// Goes through Assign, so size, format, table and transparency are copied. The copy has no
// OnChange handler and makes its own canvas when asked.
std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto b = std::make_unique<TBitmap>();
  b->Assign(*this);
  return b;
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  if (!canvas || Empty()) return;
  d_->EnsureImage();
  // -1 tells BlitImage that no colour is transparent; real keys are 0xRRGGBB and never negative.
  long long key = -1;
  if (transparent_) {
    TColor c = ColorToRGB(TransparentColor());
    key = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
  }
  QImage copy = d_->image;  // the canvas may be this bitmap's own
  BlitImage(canvas, r.Left, r.Top, r.Width(), r.Height(), copy, QRect(0, 0, d_->w, d_->h), canvas->CopyMode(), key);
}

// ---- .bmp files

void TBitmap::LoadFromMemory(const void* data, size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // 14 bytes of file header and the smallest info header, 12 bytes, must be present before any
  // field is read.
  if (!p || size < 14 + 12 || p[0] != 'B' || p[1] != 'M') throw EInvalidGraphic("Not a bitmap file");
  std::uint32_t off = Rd32(p + 10);
  std::uint32_t hsize = Rd32(p + 14);
  // Written as a subtraction so that a huge header size cannot overflow; size is known to be at
  // least 26. It also makes the sum in the next check fit.
  if (hsize > size - 14) throw EInvalidGraphic("Bitmap header cut short");
  if (off < 14 + hsize || off > size) throw EInvalidGraphic("Bad pixel offset");
  // The header and the size of the pixel data are checked first; pixels
  // kept as the file holds them are never turned into an image here.
  QImage img;
  std::string err;
  // The last argument asks for the checks alone. They cover size, depth, compression and the
  // lengths of table and rows, on which the direct copies below rely.
  if (!DecodeDib(p + 14, off - 14, p + off, size - off, img, &err, false)) throw EInvalidGraphic(err.c_str());
  int bpp = hsize == 12 ? Rd16(p + 14 + 10) : Rd16(p + 14 + 14);
  std::uint32_t compression = hsize >= 40 ? Rd32(p + 14 + 16) : BI_RGB;
  // Table formats keep their own indices and plain 32-bit files their fourth byte, both of which
  // an image would lose. The others are decoded to an image and packed again.
  const bool keepRaw = bpp <= 8 || (bpp == 32 && compression == BI_RGB);
  if (!keepRaw && !DecodeDib(p + 14, off - 14, p + off, size - off, img, &err)) throw EInvalidGraphic(err.c_str());
  // The header is known good now; keep the pixel layout exactly.
  TPixelFormat f = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 24 ? pf24bit : pf32bit;
  // 16-bit files are widened to 24 bits, which has room for the channel values whatever masks the
  // file uses.
  if (bpp == 16) f = pf24bit;
  // The new state is built aside and put in place at the end, so a file that turns out damaged
  // leaves the present picture as it was.
  auto nd = std::make_unique<Impl>();
  nd->w = hsize == 12 ? Rd16(p + 14 + 4) : static_cast<std::int32_t>(Rd32(p + 14 + 4));
  nd->h = hsize == 12 ? static_cast<std::int16_t>(Rd16(p + 14 + 6)) : static_cast<std::int32_t>(Rd32(p + 14 + 8));
  // A negative height means that the rows are stored from the top; the sign is read again below
  // where the order matters.
  if (nd->h < 0) nd->h = -nd->h;
  nd->format = f;
  if (bpp <= 8) {
    // Keep the file's own colour table and indices.
    int entry = hsize == 12 ? 3 : 4;
    std::uint32_t used = hsize >= 40 ? Rd32(p + 14 + 32) : 0;
    // A count of 0 stands for the full table, and a larger one is cut to what the depth can
    // address: a 4-bit file claiming 200 colours keeps 16.
    std::uint32_t count = used ? std::min<std::uint32_t>(used, 1u << bpp) : 1u << bpp;
    const std::uint8_t* pal = p + 14 + hsize;
    for (std::uint32_t i = 0; i < count && pal + (i + 1) * entry <= p + off; ++i)
      nd->palette.push_back(static_cast<std::uint32_t>(pal[i * entry + 2] << 16 | pal[i * entry + 1] << 8 | pal[i * entry]));
    long long rb = RowBytesFor(nd->w, bpp);
    bool top_down = hsize != 12 && static_cast<std::int32_t>(Rd32(p + 14 + 8)) < 0;
    // New elements are zero. Compressed data needs that, since 4-bit pixels are ORed in and
    // skipped pixels are to have index 0.
    nd->raw.resize(static_cast<size_t>(rb * nd->h));
    if (compression == BI_RLE8 || compression == BI_RLE4) {
      // Unpacked straight into the rows; pixels the data skips take the
      // first colour.
      size_t limit = size - off;
      // The header may give the compressed length; the smaller of it and the bytes at hand is
      // used, so reading cannot leave the file.
      if (Rd32(p + 14 + 20) != 0) limit = std::min<size_t>(limit, Rd32(p + 14 + 20));
      std::uint8_t* rows = nd->raw.data();
      const size_t stride = static_cast<size_t>(rb);
      const char* why = "Damaged compressed bitmap";
      const bool ok = WalkRle(
          p + off, limit, nd->w, nd->h, bpp,
          [&](size_t x, size_t y, std::uint8_t v) {
            std::uint8_t* row = rows + y * stride;
            if (bpp == 8) row[x] = v;
            else row[x >> 1] |= static_cast<std::uint8_t>(v << ((x & 1) ? 0 : 4));
          },
          &why);
      if (!ok) throw EInvalidGraphic(why);
    } else {
      for (int y = 0; y < nd->h; ++y) {
        // Rows stored from the top are turned over. With three rows, y = 0 takes source row 2 and
        // y = 2 takes row 0.
        int src_row = top_down ? nd->h - 1 - y : y;  // stored bottom-up
        std::memcpy(nd->raw.data() + y * rb, p + off + src_row * rb, static_cast<size_t>(rb));
      }
    }
    nd->raw_valid = true;
    nd->image_valid = false;
  } else if (bpp == 32 && compression == BI_RGB) {
    long long rb = RowBytesFor(nd->w, 32);
    bool top_down = static_cast<std::int32_t>(Rd32(p + 14 + 8)) < 0;
    // Rows are copied whole, fourth bytes included, where the image path would reset those to 0.
    nd->raw.resize(static_cast<size_t>(rb * nd->h));
    for (int y = 0; y < nd->h; ++y) {
      int src_row = top_down ? nd->h - 1 - y : y;
      std::memcpy(nd->raw.data() + y * rb, p + off + src_row * rb, static_cast<size_t>(rb));
    }
    nd->raw_valid = true;
    nd->image_valid = false;
  } else {
    nd->image = img.convertToFormat(QImage::Format_RGB32);
    nd->image_valid = true;
    nd->raw_valid = false;
    // Packed at once while the image stays valid too, so both forms are ready.
    nd->EnsureRaw();
  }
  // Moved before d_ is replaced, or the canvas would be destroyed with the old Impl and pointers
  // that callers hold would dangle.
  nd->canvas = std::move(d_->canvas);
  d_ = std::move(nd);
  Changed();
}

// Reads the form WriteData produces: a four-byte length, lowest byte first, then a .bmp image of
// that length. The length lets other data follow the bitmap in the stream.
void TBitmap::ReadData(TStream& stream) {
  std::uint8_t len[4];
  stream.ReadBuffer(len, 4);
  std::uint32_t n = Rd32(len);
  // Checked before allocating, so a damaged length cannot ask for up to 4 GB.
  if (n > stream.Remaining()) throw EInvalidGraphic("Bitmap data cut short");
  // Length 0 stands for an empty bitmap, which has no file image to parse.
  if (n == 0) {
    SetSize(0, 0);
    return;
  }
  std::vector<std::uint8_t> data(n);
  stream.ReadBuffer(data.data(), n);
  LoadFromMemory(data.data(), data.size());
}

void TBitmap::WriteData(TStream& stream) {
  std::vector<std::uint8_t> data;
  // An empty bitmap is written as length 0 and nothing else; LoadFromMemory would refuse a file
  // with no pixels.
  if (!Empty()) data = SaveToMemory();
  std::vector<std::uint8_t> len;
  Wr32(len, static_cast<std::uint32_t>(data.size()));
  stream.WriteBuffer(len.data(), 4);
  stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

// Writes an uncompressed .bmp with a 40-byte info header. The table and rows go out as they are
// held, so formats other than the 16-bit ones keep their exact bytes.
std::vector<std::uint8_t> TBitmap::SaveToMemory() {
  d_->EnsureRaw();
  int bits = d_->bits();
  if (bits == 16) {
    // Written as 24 bits; 16-bit pixels are not kept by this layer.
    bits = 24;
  }
  std::vector<std::uint8_t> raw = d_->raw;
  // True just for the 16-bit formats, whose pixels are unpacked one by one into 24-bit rows.
  if (bits != d_->bits()) {
    long long rb = RowBytesFor(d_->w, 24);
    raw.assign(static_cast<size_t>(rb * d_->h), 0);
    for (int y = 0; y < d_->h; ++y)
      for (int x = 0; x < d_->w; ++x) {
        std::uint32_t c = d_->RawPixel(x, y);
        std::uint8_t* px = raw.data() + (d_->h - 1 - y) * rb + 3 * x;
        px[0] = static_cast<std::uint8_t>(c);
        px[1] = static_cast<std::uint8_t>(c >> 8);
        px[2] = static_cast<std::uint8_t>(c >> 16);
      }
  }
  std::uint32_t colors = bits <= 8 ? (1u << bits) : 0;
  // The pixels start after both headers and the table: at 14 + 40 + 8 = 62 for 1 bit, and at 1078
  // for 8 bits.
  std::uint32_t off = 14 + 40 + 4 * colors;
  std::vector<std::uint8_t> out;
  out.reserve(off + raw.size());
  out.push_back('B');
  out.push_back('M');
  Wr32(out, static_cast<std::uint32_t>(off + raw.size()));
  Wr32(out, 0);
  Wr32(out, off);
  Wr32(out, 40);
  Wr32(out, static_cast<std::uint32_t>(d_->w));
  // A positive height marks the rows as bottom-up, the order raw has.
  Wr32(out, static_cast<std::uint32_t>(d_->h));
  Wr16(out, 1);
  Wr16(out, static_cast<std::uint16_t>(bits));
  Wr32(out, BI_RGB);
  Wr32(out, static_cast<std::uint32_t>(raw.size()));
  // Dots per inch become dots per metre, rounded: 96 / 0.0254 + 0.5 gives 3780.
  std::uint32_t ppm = static_cast<std::uint32_t>(ScreenPixelsPerInch() / 0.0254 + 0.5);
  Wr32(out, ppm);
  Wr32(out, ppm);
  // A colour count of 0 means a full table, which is what the loop below writes.
  Wr32(out, 0);
  Wr32(out, 0);
  for (std::uint32_t i = 0; i < colors; ++i) {
    // Entries the table lacks are written as black, so the table has the length that off was
    // worked out with.
    std::uint32_t c = d_->PaletteAt(i);
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(0);
  }
  out.insert(out.end(), raw.begin(), raw.end());
  return out;
}

// ---- device-independent bitmaps

namespace qx::gdi {

// Unpacks run-length data into one index a pixel, in the row order WalkRle reports. drawn holds 1
// where the data set a pixel and 0 where it skipped one, which index alone cannot tell from a real
// index 0. A null data pointer is accepted with size 0.
bool DecodeRle(const std::uint8_t* data, size_t size, int w, int h, int bpp, std::vector<std::uint8_t>& index,
               std::vector<std::uint8_t>& drawn, const char** why) {
  if (w <= 0 || h <= 0 || (bpp != 4 && bpp != 8) || (!data && size)) {
    if (why) *why = "Bad bitmap size";
    return false;
  }
  // Compressed data of a few bytes can claim a huge picture, so the size is refused before the two
  // arrays are allocated.
  if (static_cast<long long>(w) * h > kMaxPicturePixels) {
    if (why) *why = "Compressed bitmap too large";
    return false;
  }
  const size_t width = static_cast<size_t>(w);
  index.assign(width * static_cast<size_t>(h), 0);
  drawn.assign(index.size(), 0);
  return WalkRle(
      data, size, w, h, bpp,
      [&](size_t x, size_t y, std::uint8_t v) {
        index[y * width + x] = v;
        drawn[y * width + x] = 1;
      },
      why);
}

// Decodes a header with its masks, colour table and pixels into an image. hdr_size must cover the
// masks and table as well as the header. With pixels false it stops after the checks and leaves
// out alone; out is also unchanged on failure, when error, if given, receives the reason.
bool DecodeDib(const std::uint8_t* hdr, size_t hdr_size, const std::uint8_t* bits, size_t bits_size, QImage& out,
               std::string* error, bool pixels) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!hdr || hdr_size < 12) return fail("Bitmap header cut short");
  std::uint32_t hsize = Rd32(hdr);
  // The fields read below lie at fixed places in these headers, so another size is refused rather
  // than guessed at.
  if (hsize != 12 && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 64 && hsize != 108 && hsize != 124)
    return fail("Unknown bitmap header");
  if (hdr_size < hsize) return fail("Bitmap header cut short");
  // 64 bits let the lowest 32-bit height be negated and the product of both sides be taken without
  // overflow.
  long long w, h;
  int bpp;
  std::uint32_t compression = BI_RGB, used = 0;
  // The 12-byte header has 16-bit sides and no fields for compression or colour count, so the
  // defaults stand.
  if (hsize == 12) {
    w = Rd16(hdr + 4);
    h = static_cast<std::int16_t>(Rd16(hdr + 6));
    bpp = Rd16(hdr + 10);
  } else {
    w = static_cast<std::int32_t>(Rd32(hdr + 4));
    h = static_cast<std::int32_t>(Rd32(hdr + 8));
    bpp = Rd16(hdr + 14);
    compression = Rd32(hdr + 16);
    used = Rd32(hdr + 32);
  }
  bool top_down = h < 0;
  if (top_down) h = -h;
  if (w <= 0 || h <= 0) return fail("Bad bitmap size");
  if (w * h > kMaxPixels) return fail("Bitmap too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail("Unsupported bit depth");
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) &&
      !(compression == BI_RLE8 && bpp == 8) && !(compression == BI_RLE4 && bpp == 4))
    return fail("Unsupported bitmap compression");
  if (rle && top_down) return fail("Compressed bitmap stored top-down");
  // A few bytes may claim any size: refused before anything is unpacked.
  if (rle && w * h > kMaxPicturePixels) return fail("Compressed bitmap too large");
  // Colour table or bit masks follow the header.
  size_t pos = hsize;
  // Without masks in the file, 16-bit pixels have five bits a channel with red on top, and 32-bit
  // ones have blue in the lowest byte.
  std::uint32_t rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  if (bpp == 32) { rmask = 0xFF0000; gmask = 0xFF00; bmask = 0xFF; }
  if (compression == BI_BITFIELDS) {
    // Offset 40 serves both cases: after a 40-byte header the masks follow as 12 extra bytes,
    // while the longer headers contain them at the same place.
    const std::uint8_t* m = hdr + 40;
    if (hsize == 40) {
      if (hdr_size < 52) return fail("Bit masks cut short");
      pos = 52;
    }
    rmask = Rd32(m);
    gmask = Rd32(m + 4);
    bmask = Rd32(m + 8);
  }
  std::vector<QRgb> table;
  if (bpp <= 8) {
    std::uint32_t count = used ? used : 1u << bpp;
    if (count > 256) return fail("Bad colour count");
    int entry = hsize == 12 ? 3 : 4;
    // Tested before reading, as the table's length comes from the file: 256 entries after a
    // 40-byte header need 40 + 1024 bytes.
    if (hdr_size < pos + static_cast<size_t>(count) * entry) return fail("Colour table cut short");
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* c = hdr + pos + i * entry;
      table.push_back(qRgb(c[2], c[1], c[0]));
    }
    // Filled up with black to 256 entries, so any pixel value, at most 255, can be looked up
    // without a check.
    table.resize(256, qRgb(0, 0, 0));
  }
  if (rle) {
    if (!bits) return fail("Bitmap pixels cut short");
    if (!pixels) return true;
    // The compressed data is as long as the header says, when it says.
    size_t limit = bits_size;
    if (hsize >= 40 && Rd32(hdr + 20) != 0) limit = std::min<size_t>(limit, Rd32(hdr + 20));
    // Unpacked straight into the image. Pixels the data skips are left out
    // (transparent), so drawing leaves what is under them, as Windows does.
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
    if (img.isNull()) return fail("Bitmap too large");
    img.fill(0u);
    // Taken once, because asking the image for a writable row at each pixel would repeat its
    // sharing check.
    uchar* top = img.bits();
    const size_t line = static_cast<size_t>(img.bytesPerLine());
    const size_t last = static_cast<size_t>(h - 1);
    long long set = 0;
    const char* why = nullptr;
    if (!WalkRle(
            bits, limit, static_cast<int>(w), static_cast<int>(h), bpp,
            [&](size_t x, size_t y, std::uint8_t v) {
              reinterpret_cast<QRgb*>(top + (last - y) * line)[x] = table[v];
              ++set;
            },
            &why))
      return fail(why);
    // No pixel is set twice: every one set means none is left out.
    if (set == w * h) img.reinterpretAsFormat(QImage::Format_RGB32);
    out = img;
    return true;
  }
  long long rb = RowBytesFor(static_cast<int>(w), bpp);
  // Checked for the full height here, so the loops below can read rows without further tests.
  if (!bits || static_cast<long long>(bits_size) < rb * h) return fail("Bitmap pixels cut short");
  if (!pixels) return true;
  // Scales the bits under a mask to 0 to 255. With mask 0x7C00 the shift is 10 and the maximum 31,
  // so a channel of 16 gives 16 * 255 / 31 = 131. An empty mask gives 0, which also keeps the
  // search for the lowest set bit from running on.
  auto channel = [](std::uint32_t v, std::uint32_t mask) -> int {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t max = mask >> shift;
    return static_cast<int>(((v & mask) >> shift) * 255 / max);
  };
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  for (long long y = 0; y < h; ++y) {
    // The image is filled from the top, so bottom-up data is read from its last row backwards.
    const std::uint8_t* row = bits + (top_down ? y : h - 1 - y) * rb;
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
    for (long long x = 0; x < w; ++x) {
      switch (bpp) {
        case 1: line[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: line[x] = table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: line[x] = table[row[x]]; break;
        case 16: {
          std::uint32_t v = Rd16(row + 2 * x);
          line[x] = qRgb(channel(v, rmask), channel(v, gmask), channel(v, bmask));
          break;
        }
        case 24: line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: {
          std::uint32_t v = Rd32(row + 4 * x);
          line[x] = qRgb(channel(v, rmask), channel(v, gmask), channel(v, bmask));
        }
      }
    }
  }
  out = img;
  return true;
}

// Draws the part src of img into a rectangle given in the canvas's logical units, stretching and
// mirroring as needed. transparent is a 0xRRGGBB key whose pixels are left out, or negative for
// none. Empty input draws nothing.
void BlitImage(TCanvas* dest, int x, int y, int w, int h, const QImage& img, const QRect& src, DWORD rop,
               long long transparent) {
  if (!dest || img.isNull() || w == 0 || h == 0) return;
  TCanvas::DcState& s = dest->Dc();
  // Both corners are mapped, so the mapping's scale and direction are already in a and b; what
  // follows works in device pixels.
  TPoint a = s.ToDevice(x, y), b = s.ToDevice(x + w, y + h);
  QRect clipped = src.intersected(img.rect());
  if (clipped.isEmpty()) return;
  // Outside the image stays black, as GDI reads it. The whole image is
  // shared rather than copied: changing it below makes a copy then.
  QImage part = src == img.rect() ? img : img.copy(src);
  if (transparent >= 0) {
    // Left-out pixels need an alpha channel. They are cleared before any stretching, while colours
    // still match the key exactly.
    part = part.convertToFormat(QImage::Format_ARGB32);
    for (int yy = 0; yy < part.height(); ++yy) {
      auto* line = reinterpret_cast<QRgb*>(part.scanLine(yy));
      for (int xx = 0; xx < part.width(); ++xx)
        if ((line[xx] & 0xFFFFFF) == static_cast<QRgb>(transparent)) line[xx] = 0;
    }
  }
  PaintScope ps(dest);
  if (!ps) return;
  QPainter* p = ps.painter();
  // Mirroring: a negative extent flips the picture on that axis.
  bool fx = (b.x < a.x), fy = (b.y < a.y);
  if (fx || fy) part = part.mirrored(fx, fy);
  QRect target(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
  if (target.isEmpty()) return;
  QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
  switch (rop) {
    // Blending is needed for pixels left out by the key or by compressed data; a plain copy would
    // write them over what is underneath.
    case SRCCOPY: mode = part.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source; break;
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; break;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
    case SRCERASE: mode = QPainter::RasterOp_SourceAndNotDestination; break;
    case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; break;
    case NOTSRCERASE: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case MERGEPAINT: mode = QPainter::RasterOp_NotSourceOrDestination; break;
    case DSTINVERT: mode = QPainter::RasterOp_NotDestination; break;
    case MERGECOPY: mode = QPainter::CompositionMode_Source; break;
    default: break;
  }
  // These two ignore the picture and just fill the target.
  if (rop == BLACKNESS || rop == WHITENESS) {
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(target, rop == BLACKNESS ? Qt::black : Qt::white);
    return;
  }
  p->setCompositionMode(mode);
  if (s.stretch_mode == HALFTONE) p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(target, part);
}

}  // namespace qx::gdi

// ---- block transfers and DIBs on canvases

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!dest) return 0;
  // These codes use no source, so they are dealt with before src is tested and may come with a
  // null src.
  if (rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS)
    return PatBlt(dest, x, y, w, h, rop);
  if (!src) return 0;
  // Asked for reading, so the source's packed rows stay valid. An empty bitmap has no image, and
  // the call reports failure.
  QImage* img = src->RasterImage(false);
  if (!img) return 0;
  TCanvas::DcState& s = src->Dc();
  TPoint a = s.ToDevice(sx, sy), b = s.ToDevice(sx + sw, sy + sh);
  // The source corners are put in order, as a QRect with negative sides would count as empty.
  QRect sr(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
  // Nothing to copy still counts as success.
  if (sr.isEmpty()) return 1;
  QImage copy = img->copy();  // source and destination may be one surface
  BlitImage(dest, x, y, w, h, copy, sr, rop);
  return 1;
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dest, x, y, w, h, src, sx, sy, w, h, rop);
}

// Decodes the whole bitmap and draws the wanted part. info_size and bits_size bound what DecodeDib
// may read. Returns sh once the data is decoded, and 0 if a pointer is null or decoding fails.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop, size_t info_size, size_t bits_size) {
  if (!dc || !info || !bits) return 0;
  QImage img;
  if (!DecodeDib(reinterpret_cast<const std::uint8_t*>(info), info_size, static_cast<const std::uint8_t*>(bits),
                 bits_size, img))
    return 0;
  (void)usage;
  // Source rows count from the bottom in a bottom-up bitmap.
  bool bottom_up = info->bmiHeader.biSize == 12 || info->bmiHeader.biHeight > 0;
  // The decoded image runs from the top, so the band is counted back from its lower edge: in a
  // picture 100 high, sy = 0 and sh = 10 give top = 90.
  int top = bottom_up ? img.height() - sy - sh : sy;
  BlitImage(dc, x, y, w, h, img, QRect(sx, top, sw, sh), rop);
  return sh;
}

int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  // As GDI: the header and the rows are taken to be as long as the header
  // says; compressed data has no length of its own but the header's.
  if (info && info->bmiHeader.biSize >= 40 &&
      (info->bmiHeader.biCompression == BI_RLE8 || info->bmiHeader.biCompression == BI_RLE4) &&
      info->bmiHeader.biSizeImage == 0)
    return 0;
  // The two lengths are far larger than real data, so they set no real bound: the caller must
  // supply the header, table and rows in full.
  return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop, size_t{1} << 20, size_t{1} << 40);
}

// ---- canvas pictures

void TCanvas::Draw(int x, int y, TGraphic* g) {
  // Tested before Changing, so drawing nothing sends no notifications.
  if (!g || g->Empty()) return;
  Changing();
  g->Draw(this, Bounds(x, y, g->Width(), g->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* g) {
  if (!g || g->Empty()) return;
  Changing();
  // The graphic fills r whatever its own size, unlike Draw, which uses its width and height.
  g->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const TRect& d, TCanvas* src, const TRect& s) {
  Changing();
  RequireBrush();
  // The canvas's copy mode decides how source and destination combine. Source and destination may
  // be the same canvas, since StretchBlt works from a copy.
  StretchBlt(this, d.Left, d.Top, d.Width(), d.Height(), src, s.Left, s.Top, s.Width(), s.Height(), copy_mode_);
  Changed();
}
