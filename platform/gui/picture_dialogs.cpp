#include "platform/gui/picture_dialogs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdint>

#include "platform/gui/gui_app.h"

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) { SetFilter(GraphicFilter()); }

TSavePictureDialog::TSavePictureDialog(TComponent* owner) : TSaveDialog(owner) { SetFilter(GraphicFilter()); }

UnicodeString GraphicFilter() {
  return u"All (*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.ico)|*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.ico"
         u"|Bitmaps (*.bmp)|*.bmp|PNG images (*.png)|*.png|JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg"
         u"|GIF images (*.gif)|*.gif|Icons (*.ico)|*.ico";
}

bool PictureFileSize(const void* data, std::size_t size, int& width, int& height) {
  width = height = 0;
  if (!data || size == 0 || size > (std::size_t{1} << 31)) return false;
  // A bitmap's header is read here: its size is plain to see, and a
  // header stating a huge picture over a short file must still tell it.
  const auto* p = static_cast<const unsigned char*>(data);
  if (size >= 26 && p[0] == 'B' && p[1] == 'M') {
    auto le = [p](std::size_t at, int n) {
      std::uint32_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | p[at + static_cast<std::size_t>(i)];
      return v;
    };
    const std::uint32_t header = le(14, 4);
    long long w = 0, h = 0;
    if (header == 12) {
      w = le(18, 2), h = le(20, 2);
    } else if (header >= 40) {
      w = static_cast<std::int32_t>(le(18, 4));
      h = static_cast<std::int32_t>(le(22, 4));
      if (h < 0) h = -h;
    }
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }
  EnsureGuiApplication();  // image plug-ins are found through the application
  QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buf(&bytes);
  if (!buf.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buf);
  reader.setAutoTransform(false);
  const QByteArray format = reader.format();
  if (format != "bmp" && format != "png" && format != "jpeg" && format != "gif" && format != "ico") return false;
  const QSize s = reader.size();
  if (!s.isValid() || s.isEmpty()) return false;
  width = s.width();
  height = s.height();
  return true;
}
