// Image lists in form streams: their size as properties and their images as
// the binary property "Bitmap": the image count (32 bits), then per image
// the bitmap's stored data (a 32-bit length and a .bmp file) followed by its
// mask, one byte per pixel (1 drawn, 0 transparent), rows top-down.
#include <cstdint>

#include "platform/classes/filer.h"
#include "platform/classes/streams.h"
#include "platform/gui/bitmap.h"

namespace {

std::uint32_t ReadU32(TStream& s) {
  std::uint8_t b[4];
  s.ReadBuffer(b, 4);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void WriteU32(TStream& s, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  s.WriteBuffer(b, 4);
}

}  // namespace

void TCustomImageList::Published(TPublisher<TCustomImageList>& p) {
  p.Integer("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16);
  p.Integer("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16);
}

void TCustomImageList::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Bitmap", [this](TStream& s) { ReadImages(s); }, [this](TStream& s) { WriteImages(s); }, Count() > 0);
}

void TCustomImageList::WriteImages(TStream& stream) {
  WriteU32(stream, static_cast<std::uint32_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    images_[static_cast<size_t>(i)]->WriteData(stream);
    const std::vector<bool>& m = masks_[static_cast<size_t>(i)];
    std::vector<std::uint8_t> bytes(m.begin(), m.end());
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
}

void TCustomImageList::ReadImages(TStream& stream) {
  const std::uint32_t count = ReadU32(stream);
  const std::int64_t pixels = static_cast<std::int64_t>(width_) * height_;
  // Each image takes at least its length word and its mask.
  if (width_ <= 0 || height_ <= 0 || count > static_cast<std::uint64_t>(stream.Remaining()) / (4 + pixels))
    throw EReadError("Invalid image list data");
  std::vector<std::unique_ptr<TBitmap>> images;
  std::vector<std::vector<bool>> masks;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->ReadData(stream);
    if (bmp->Width() != width_ || bmp->Height() != height_ || stream.Remaining() < pixels)
      throw EReadError("Invalid image list data");
    std::vector<std::uint8_t> bytes(static_cast<size_t>(pixels));
    stream.ReadBuffer(bytes.data(), pixels);
    masks.emplace_back(bytes.begin(), bytes.end());
    images.push_back(std::move(bmp));
  }
  images_ = std::move(images);
  masks_ = std::move(masks);
  if (OnChange) OnChange(this);
}
