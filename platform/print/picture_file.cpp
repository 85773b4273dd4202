/*
 * Turns a picture file into an opaque 24-bit bitmap, with checks running from cheap to costly:
 * name, kind of file, stated size, then decoding. The caller's bitmap is touched only after the
 * last check, so a failed load leaves it as it was.
 */
#include "platform/print/picture_file.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include "platform/system/files.h"

namespace {

bool Fail(AnsiString* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool LoadPictureFile(const AnsiString& path, TBitmap& out, AnsiString* why) {
  const std::string kernel = ToKernelPath(path);
  const QString name = QString::fromUtf8(kernel.data(), static_cast<qsizetype>(kernel.size()));
  const QFileInfo info(name);
  // Only the part after the last dot counts, in any case: "scan.v2.PNG" gives "png".
  const QString ext = info.suffix().toLower();
  if (ext != "bmp" && ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "gif")
    return Fail(why, "not a picture file");
  if (!info.exists()) return Fail(why, "missing");
  if (!info.isFile()) return Fail(why, "not a regular file");
  QImageReader reader(name);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return Fail(why, "unreadable");
  // Tested before decoding allocates the pixels. Both limits count: 12000 x 4000 passes the side
  // limit but has 48,000,000 pixels and is refused.
  if (size.width() > PICTURE_MAX_SIDE || size.height() > PICTURE_MAX_SIDE ||
      static_cast<long long>(size.width()) * size.height() > PICTURE_MAX_PIXELS)
    return Fail(why, "too large");
  QImage image;
  if (!reader.read(&image) || image.isNull()) return Fail(why, "unreadable");
  // Transparent parts print as the paper.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    // The inner block ends the painter before the image is handed on.
    QPainter p(&flat);
    p.drawImage(0, 0, image);
  }
  out.SetPixelFormat(pf24bit);
  out.FromImage(flat);
  return true;
}
