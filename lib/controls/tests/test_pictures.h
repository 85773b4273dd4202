#pragma once
// Test pictures: bitmaps drawn through the canvas and PNG files with an
// alpha channel written byte by byte (stored deflate blocks), so tests need
// no picture files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/bitmap.h"

namespace test_pictures {

inline std::uint32_t Crc32(const std::uint8_t* p, size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// A PNG of RGBA pixels (rows top-down, 4 bytes per pixel: r, g, b, a).
inline std::vector<std::uint8_t> MakePng(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4);
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
    if (n == 0) break;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

// An 8 x 8 PNG: a disc-like figure of `r, g, b`, clear corners, a half
// transparent ring.
inline std::vector<std::uint8_t> FigurePng(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int dx = 2 * x - 7, dy = 2 * y - 7, d = dx * dx + dy * dy;
      const std::uint8_t alpha = d <= 20 ? 255 : d <= 50 ? 128 : 0;
      px.insert(px.end(), {r, g, b, alpha});
    }
  return MakePng(8, 8, px);
}

// An 8 x 8 bitmap: a cross of `color` on fuchsia, fuchsia being its
// transparent colour (the bottom-left pixel).
inline std::unique_ptr<TBitmap> CrossBitmap(TColor color) {
  auto bmp = std::make_unique<TBitmap>(8, 8);
  bmp->SetPixelFormat(pf24bit);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(Rect(0, 0, 8, 8));
  c->Brush()->SetColor(color);
  c->FillRect(Rect(3, 0, 5, 8));
  c->FillRect(Rect(0, 3, 8, 5));
  return bmp;
}

}  // namespace test_pictures
