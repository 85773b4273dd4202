/*
 * Turns the stored form of a picture into a class name and raw bytes and back, and does the same
 * for a graphic with its length in front. The two layers nest: a bitmap's length and file sit
 * inside Bytes, which the picture functions pass on unread, so a bad length in there shows only
 * when ReadLengthPrefixedGraphic is given those bytes.
 */
#include "platform/classes/picture_data.h"

#include <string>

TPictureData ReadPictureData(TStream& stream) {
  TPictureData p;
  std::uint8_t len = 0;
  if (stream.Read(&len, 1) != 1) return p;  // an empty stream: no graphic
  p.GraphicClass.assign(len, '\0');
  if (stream.Read(p.GraphicClass.data(), len) != len)
    throw EReadError("Invalid picture data: the graphic class name is cut short");
  std::int64_t rest = stream.Remaining();
  p.Bytes.resize(static_cast<std::size_t>(rest));
  stream.ReadBuffer(p.Bytes.data(), rest);
  return p;
}

void WritePictureData(TStream& stream, const TPictureData& picture) {
  // The length is one byte, so 256 would be stored as 0 and the name's letters would be read as
  // graphic data.
  if (picture.GraphicClass.size() > 255) throw EWriteError("Graphic class name too long");
  auto len = static_cast<std::uint8_t>(picture.GraphicClass.size());
  stream.WriteBuffer(&len, 1);
  stream.WriteBuffer(picture.GraphicClass.data(), len);
  stream.WriteBuffer(picture.Bytes.data(), static_cast<std::int64_t>(picture.Bytes.size()));
}

std::vector<std::uint8_t> ReadLengthPrefixedGraphic(TStream& stream) {
  std::uint8_t b[4];
  if (stream.Read(b, 4) != 4) throw EReadError("Invalid picture data: the graphic length is cut short");
  // Low byte first: 04 00 00 00 gives 4. The top byte is made unsigned before its shift, because
  // 0x80 << 24 does not fit in a signed int.
  std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  if (n > stream.Remaining())
    throw EReadError("Invalid picture data: length " + std::to_string(n) + " beyond the end of the data");
  std::vector<std::uint8_t> bytes(n);
  stream.ReadBuffer(bytes.data(), n);
  return bytes;
}

void WriteLengthPrefixedGraphic(TStream& stream, const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > UINT32_MAX) throw EWriteError("Graphic too large");
  auto n = static_cast<std::uint32_t>(bytes.size());
  std::uint8_t b[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  stream.WriteBuffer(b, 4);
  stream.WriteBuffer(bytes.data(), n);
}
