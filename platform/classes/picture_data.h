#pragma once
// The stored form of a picture, as a picture's "Data" property keeps it in
// component streams: the graphic's class name as a short string (one
// length byte; empty for no graphic), then the graphic's own bytes. A
// bitmap's own bytes are a 32-bit length followed by the bitmap file.
#include <cstdint>
#include <vector>

#include "platform/classes/streams.h"

struct TPictureData {
  AnsiString GraphicClass;          // "TBitmap", "TIcon", ...; empty: no graphic
  std::vector<std::uint8_t> Bytes;  // the graphic's own bytes
};

// Reads the whole remaining stream. EReadError for a damaged header.
TPictureData ReadPictureData(TStream& stream);
void WritePictureData(TStream& stream, const TPictureData& picture);

// A graphic stored with a 32-bit length in front (bitmaps). The length is
// checked against what the stream holds before anything is allocated.
std::vector<std::uint8_t> ReadLengthPrefixedGraphic(TStream& stream);
void WriteLengthPrefixedGraphic(TStream& stream, const std::vector<std::uint8_t>& bytes);
