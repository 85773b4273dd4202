// Pictures read from PNG, JPEG, GIF and ICO files, the picture holder and
// image lists.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstring>

#include "platform/classes/filer.h"
#include "platform/classes/streams.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas_paint.h"
#include "platform/gui/file_io.h"
#include "platform/gui/gui_app.h"

using namespace qx::gdi;

struct TRasterImage::Impl {
  std::vector<std::uint8_t> bytes;  // the file as read
  QImage image;                     // ARGB32 premultiplied
};

TRasterImage::TRasterImage() : d_(std::make_unique<Impl>()) {}
TRasterImage::~TRasterImage() = default;
int TRasterImage::Width() const { return d_->image.width(); }
int TRasterImage::Height() const { return d_->image.height(); }
void TRasterImage::SetWidth(int) {}
void TRasterImage::SetHeight(int) {}

void TRasterImage::LoadFromMemory(const void* data, size_t size) {
  if (!data || size == 0 || size > (size_t{1} << 31)) throw EInvalidGraphic("Empty or too large picture");
  EnsureGuiApplication();  // image plug-ins are found through the application
  QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, Format());
  QSize sz = reader.size();
  if (sz.isValid() && static_cast<long long>(sz.width()) * sz.height() > (1LL << 28))
    throw EInvalidGraphic("Picture too large");
  QImage img = reader.read();
  if (img.isNull()) throw EInvalidGraphic(reader.errorString().toStdString().c_str());
  d_->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  d_->bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  Changed();
}

std::vector<std::uint8_t> TRasterImage::SaveToMemory() {
  if (!d_->bytes.empty() || d_->image.isNull()) return d_->bytes;
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  d_->image.save(&buf, Format());
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

void TRasterImage::ReadData(TStream& stream) {
  std::int64_t n = stream.Remaining();
  if (n > (std::int64_t{1} << 31)) throw EInvalidGraphic("Picture too large");
  std::vector<std::uint8_t> data(static_cast<size_t>(n));
  stream.ReadBuffer(data.data(), n);
  size_t skip = 0;
  if (data.size() >= 4) {
    std::uint32_t len = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    if (len == data.size() - 4) skip = 4;
  }
  LoadFromMemory(data.data() + skip, data.size() - skip);
}

void TRasterImage::WriteData(TStream& stream) {
  std::vector<std::uint8_t> data = SaveToMemory();
  if (std::strcmp(Format(), "JPEG") == 0 || std::strcmp(Format(), "ICO") == 0) {
    std::uint32_t n = static_cast<std::uint32_t>(data.size());
    std::uint8_t len[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    stream.WriteBuffer(len, 4);
  }
  stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

void TRasterImage::Assign(const TGraphic& other) {
  if (&other == this) return;
  if (auto* r = dynamic_cast<const TRasterImage*>(&other); r && std::strcmp(r->Format(), Format()) == 0) {
    d_->bytes = r->d_->bytes;
    d_->image = r->d_->image;
  } else {
    QImage img;
    other.ToImage(img);
    d_->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    d_->bytes.clear();
  }
  TGraphic::Assign(other);
}

void TRasterImage::Draw(TCanvas* canvas, const TRect& r) {
  if (!canvas || d_->image.isNull()) return;
  BlitImage(canvas, r.Left, r.Top, r.Width(), r.Height(), d_->image, d_->image.rect(), SRCCOPY);
}

std::unique_ptr<TGraphic> TRasterImage::Clone() const { return nullptr; }
void TRasterImage::ToImage(QImage& out) const { out = d_->image; }

namespace {
template <class T>
std::unique_ptr<TGraphic> CloneOf(const T& g) {
  auto c = std::make_unique<T>();
  c->Assign(g);
  return c;
}
}  // namespace

std::unique_ptr<TGraphic> TPngImage::Clone() const { return CloneOf(*this); }
std::unique_ptr<TGraphic> TJPEGImage::Clone() const { return CloneOf(*this); }
std::unique_ptr<TGraphic> TGIFImage::Clone() const { return CloneOf(*this); }
std::unique_ptr<TGraphic> TIcon::Clone() const { return CloneOf(*this); }

std::unique_ptr<TGraphic> LoadGraphicFromMemory(const void* data, size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::unique_ptr<TGraphic> g;
  if (p && size >= 2 && p[0] == 'B' && p[1] == 'M') g = std::make_unique<TBitmap>();
  else if (p && size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) g = std::make_unique<TPngImage>();
  else if (p && size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) g = std::make_unique<TJPEGImage>();
  else if (p && size >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) g = std::make_unique<TGIFImage>();
  else if (p && size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0) g = std::make_unique<TIcon>();
  else throw EInvalidGraphic("Unknown picture format");
  g->LoadFromMemory(data, size);
  return g;
}

std::unique_ptr<TGraphic> CreateGraphicByClassName(std::string_view name) {
  if (SameText(name, "TBitmap")) return std::make_unique<TBitmap>();
  if (SameText(name, "TPngImage") || SameText(name, "TPNGObject")) return std::make_unique<TPngImage>();
  if (SameText(name, "TJPEGImage")) return std::make_unique<TJPEGImage>();
  if (SameText(name, "TGIFImage")) return std::make_unique<TGIFImage>();
  if (SameText(name, "TIcon")) return std::make_unique<TIcon>();
  return nullptr;
}

// ---- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> g) {
  graphic_ = std::move(g);
  if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(const TGraphic* g) { Take(g ? g->Clone() : nullptr); }

TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(graphic_.get())) return b;
  Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const UnicodeString& name) {
  std::vector<std::uint8_t> data = qx::gui::ReadWholeFile(name);
  LoadFromMemory(data.data(), data.size());
}

void TPicture::LoadFromMemory(const void* data, size_t size) { Take(LoadGraphicFromMemory(data, size)); }

void TPicture::SaveToFile(const UnicodeString& name) {
  if (graphic_) graphic_->SaveToFile(name);
}

void TPicture::Assign(const TPicture* other) { SetGraphic(other ? other->Graphic() : nullptr); }

void TPicture::Assign(TPersistent* source) {
  if (!source) SetGraphic(nullptr);
  else if (auto* p = dynamic_cast<TPicture*>(source)) Assign(static_cast<const TPicture*>(p));
  else if (auto* g = dynamic_cast<TGraphic*>(source)) SetGraphic(g);
  else TPersistent::Assign(source);
}

std::vector<std::uint8_t> TPicture::StoredData() const {
  TMemoryStream s;
  if (!graphic_) return {};
  std::string name = graphic_->ClassType()->Name();
  std::uint8_t len = static_cast<std::uint8_t>(std::min<size_t>(name.size(), 255));
  s.WriteBuffer(&len, 1);
  s.WriteBuffer(name.data(), len);
  graphic_->WriteData(s);
  return s.Bytes();
}

void TPicture::LoadStoredData(TStream& stream) {
  std::uint8_t len = 0;
  stream.ReadBuffer(&len, 1);
  std::string name(len, '\0');
  stream.ReadBuffer(name.data(), len);
  std::unique_ptr<TGraphic> g = CreateGraphicByClassName(name);
  if (!g) throw EInvalidGraphic(AnsiString("Unknown picture class ") + name);
  g->ReadData(stream);
  Take(std::move(g));
}

void TPicture::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Data", [this](TStream& s) { LoadStoredData(s); },
      [this](TStream& s) {
        std::vector<std::uint8_t> d = StoredData();
        s.WriteBuffer(d.data(), static_cast<std::int64_t>(d.size()));
      },
      graphic_ != nullptr && !graphic_->Empty());
}

// ---- image lists

TCustomImageList::TCustomImageList(int width, int height) : TComponent(nullptr), width_(width), height_(height) {}
TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner), width_(16), height_(16) {}
TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetSize(int w, int h) {
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  Clear();
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image) return -1;
  auto b = std::make_unique<TBitmap>(width_, height_);
  b->SetPixelFormat(pf24bit);
  QImage src;
  image->ToImage(src);
  QImage scaled = src.scaled(width_, height_);
  b->FromImage(scaled);
  std::vector<bool> m(static_cast<size_t>(width_) * height_, true);
  if (mask) {
    QImage mi;
    mask->ToImage(mi);
    mi = mi.scaled(width_, height_);
    // Set (white) mask pixels are transparent, as in Windows image lists.
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) m[static_cast<size_t>(y) * width_ + x] = (mi.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  }
  images_.push_back(std::move(b));
  masks_.push_back(std::move(m));
  if (OnChange) OnChange(this);
  return Count() - 1;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor mask_color) {
  int i = Add(image);
  if (i < 0) return i;
  TColor c = ColorToRGB(mask_color);
  QImage img;
  images_[i]->ToImage(img);
  QRgb key = qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == key) masks_[i][static_cast<size_t>(y) * width_ + x] = false;
  return i;
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  images_.erase(images_.begin() + index);
  masks_.erase(masks_.begin() + index);
  if (OnChange) OnChange(this);
}

void TCustomImageList::Clear() {
  images_.clear();
  masks_.clear();
  if (OnChange) OnChange(this);
}

bool TCustomImageList::GetBitmap(int index, TBitmap* out) {
  if (index < 0 || index >= Count() || !out) return false;
  out->Assign(*images_[index]);
  return true;
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  if (!canvas || index < 0 || index >= Count()) return;
  QImage img;
  images_[index]->ToImage(img);
  QImage argb = img.convertToFormat(QImage::Format_ARGB32);
  for (int yy = 0; yy < height_; ++yy)
    for (int xx = 0; xx < width_; ++xx) {
      QRgb v = argb.pixel(xx, yy);
      if (!masks_[index][static_cast<size_t>(yy) * width_ + xx]) {
        argb.setPixel(xx, yy, 0);
      } else if (!enabled) {
        int g = (qGray(v) + 255 * 2) / 3;  // greyed and lightened
        argb.setPixel(xx, yy, qRgb(g, g, g));
      }
    }
  BlitImage(canvas, x, y, width_, height_, argb, argb.rect(), SRCCOPY);
}
