// Memory contexts, GDI bitmaps read back by rows, edges and frame controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"

namespace {

// The bytes of a pixel lie in memory as blue, green, red, while GetPixel answers with red in the
// lowest byte, so the bytes FF 00 00 read back as 0xFF0000, blue. A row is 2 * 3 = 6 bytes, an
// even number, so no padding is needed between the rows.
TEST(MemoryDc, BitmapMadeFromRowsInMemory) {
  // Two rows of two 24-bit pixels, top row first: blue, green; red, white.
  const std::uint8_t rows[12] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  HBITMAP bmp = CreateBitmap(2, 2, 1, 24, rows);
  ASSERT_NE(bmp, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  EXPECT_EQ(GetPixel(mem, 0, 0), 0xFF0000u);
  EXPECT_EQ(GetPixel(mem, 1, 0), 0x00FF00u);
  EXPECT_EQ(GetPixel(mem, 0, 1), 0x0000FFu);
  EXPECT_EQ(GetPixel(mem, 1, 1), 0xFFFFFFu);
  // The bitmap has to be out of the context before it can be deleted, so the old one goes back in
  // first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  // Depths no bitmap has are refused, not copied past the rows.
  std::uint8_t wide[64] = {};
  for (UINT bpp : {0u, 2u, 48u, 64u}) EXPECT_EQ(CreateBitmap(4, 1, 1, bpp, wide), nullptr) << bpp;
}

TEST(MemoryDc, OneBitBitmapReadBackTopRowFirst) {
  HDC mem = CreateCompatibleDC(nullptr);
  // A new memory context holds a monochrome bitmap, so a bitmap compatible with it has one bit per
  // pixel.
  HBITMAP bmp = CreateCompatibleBitmap(mem, 20, 3);
  BITMAP info;
  ASSERT_EQ(GetObjectW(bmp, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);  // compatible with a fresh memory context
  EXPECT_EQ(info.bmWidth, 20);
  HGDIOBJ old = SelectObject(mem, bmp);
  ASSERT_NE(old, nullptr);
  // A 2 x 1 picture, dark grey then light grey, stretched over the bitmap.
  struct {
    BITMAPINFOHEADER h;
    std::uint8_t bits[8];
  } dib{};
  dib.h.biWidth = 2;
  dib.h.biHeight = 1;
  dib.h.biBitCount = 24;
  // Rows of a DIB are padded to a multiple of 4 bytes: 6 bytes of pixels and 2 of padding.
  const std::uint8_t px[8] = {0x30, 0x30, 0x30, 0xD0, 0xD0, 0xD0, 0, 0};
  std::memcpy(dib.bits, px, 8);
  // Each source pixel covers 10 columns. With one bit per pixel the dark grey turns black and the
  // light grey white.
  StretchDIBits(mem, 0, 0, 20, 3, 0, 0, 2, 1, dib.bits, reinterpret_cast<const BITMAPINFO*>(&dib.h), DIB_RGB_COLORS,
                SRCCOPY);
  // GetDIBits needs the bitmap not to be selected into a context.
  SelectObject(mem, old);
  BITMAPINFOHEADER h{};
  h.biWidth = 20;
  // A negative height asks for the top row first.
  h.biHeight = -3;
  h.biBitCount = 1;
  std::uint8_t rows[12] = {};
  EXPECT_EQ(GetDIBits(mem, bmp, 0, 3, rows, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS), 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(rows[4 * y + 0], 0x00);  // a clear bit is black
    // Columns 0 to 9 are black and 10 to 19 white. The second byte holds columns 8 to 15, two
    // clear bits and six set ones, 0x3F; the third holds 16 to 19 in its upper half, 0xF0. The
    // fourth is padding.
    EXPECT_EQ(rows[4 * y + 1], 0x3F);
    EXPECT_EQ(rows[4 * y + 2], 0xF0);
    EXPECT_EQ(rows[4 * y + 3], 0x00);
  }
  // 20 bits need 3 bytes, padded to 4, times 3 rows.
  EXPECT_EQ(h.biSizeImage, 12u);
  // A buffer too small for the rows is refused.
  EXPECT_EQ(GetDIBits(mem, bmp, 0, 3, rows, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, sizeof h, 8), 0);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_FALSE(DeleteDC(mem));  // not a memory context any more
  // A deleted bitmap's handle is no longer known, so no bytes are filled in.
  EXPECT_EQ(GetObjectW(bmp, sizeof info, &info), 0);
}

TEST(MemoryDc, ScreenCompatibleBitmapAndCanvasPng) {
  HDC mem = CreateCompatibleDC(nullptr);
  // Made for the screen and not for `mem`, which would give one bit per pixel and lose the red.
  HBITMAP bmp = CreateCompatibleBitmap(nullptr, 8, 8);
  SelectObject(mem, bmp);
  HBRUSH red = CreateSolidBrush(0x0000FF);
  TRect r(0, 0, 4, 4);
  FillRect(mem, &r, red);
  EXPECT_EQ(GetPixel(mem, 3, 3), 0x0000FFu);
  // FillRect leaves out the right and bottom edges, so the pixel at (4, 4) keeps the white the
  // bitmap started with.
  EXPECT_EQ(GetPixel(mem, 4, 4), 0xFFFFFFu);
  EXPECT_EQ(BitmapOfHandle(bmp)->Width(), 8);
  // A random part in the name keeps test runs at the same time from sharing a file.
  std::string png = ::testing::TempDir() + "qx_gui_mem_" + std::to_string(std::random_device{}()) + ".png";
  EXPECT_TRUE(SaveCanvasToPng(mem, AnsiToWide(png)));
  TPicture pic;
  pic.LoadFromFile(AnsiString(png));
  EXPECT_EQ(pic.Width(), 8);
  // The screen has no bitmap of its own to save here, so the call answers false.
  EXPECT_FALSE(SaveCanvasToPng(ScreenCanvas(), AnsiToWide(png)));
  std::remove(png.c_str());
  DeleteObject(red);
  // Deleting the context first releases the bitmap, which was never selected out of it.
  DeleteDC(mem);
  DeleteObject(bmp);
}

TEST(Frames, SunkenEdgeColoursAndAdjust) {
  TBitmap b(10, 10);
  b.SetPixelFormat(pf24bit);
  HDC dc = b.Canvas()->Handle();
  TRect r(0, 0, 10, 10);
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // The edge is two pixels thick, an outer and an inner line, and BF_ADJUST shrinks the rectangle
  // by 2 on each side to what is left inside.
  EXPECT_EQ(r, Rect(2, 2, 8, 8));
  EXPECT_EQ(b.Canvas()->GetPixel(0, 5), ColorToRGB(clBtnShadow));
  EXPECT_EQ(b.Canvas()->GetPixel(9, 5), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(b.Canvas()->GetPixel(1, 5), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(b.Canvas()->GetPixel(8, 5), ColorToRGB(cl3DLight));
  // The middle is not filled, as BF_MIDDLE was not asked for.
  EXPECT_EQ(b.Canvas()->GetPixel(5, 5), clWhite);
}

TEST(Frames, CheckBoxShowsItsStates) {
  // Draws the box on a bitmap of its own for each state, so the pictures can be compared side by
  // side.
  auto draw = [](UINT state) {
    auto b = std::make_unique<TBitmap>(13, 13);
    b->SetPixelFormat(pf24bit);
    TRect r(0, 0, 13, 13);
    DrawFrameControl(b->Canvas()->Handle(), &r, DFC_BUTTON, DFCS_BUTTONCHECK | state);
    return b;
  };
  auto plain = draw(0), checked = draw(DFCS_CHECKED), dimmed = draw(DFCS_CHECKED | DFCS_INACTIVE);
  EXPECT_EQ(plain->Canvas()->GetPixel(6, 6), ColorToRGB(clWindow));
  // The point (5, 7) lies on the tick. The dimmed box draws it in the shadow colour and fills the
  // ground with the button face.
  EXPECT_EQ(checked->Canvas()->GetPixel(5, 7), ColorToRGB(clBtnText));
  EXPECT_EQ(dimmed->Canvas()->GetPixel(5, 7), ColorToRGB(clBtnShadow));
  EXPECT_EQ(dimmed->Canvas()->GetPixel(3, 3), ColorToRGB(clBtnFace));
}

}  // namespace

#include <QImage>
#include <QPainter>

namespace {

// Draws on an image directly and through a QPainter, and expects the same edge rules from both.
TEST(Surfaces, ImageAndPainterCanvasesDrawByTheSameRules) {
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    TImageCanvas c(&img);
    c.MoveTo(0, 0);
    c.LineTo(10, 0);
    // LineTo leaves out its end point: the line to 10 stops at 9.
    EXPECT_EQ(c.GetPixel(9, 0), clBlack);
    EXPECT_EQ(c.GetPixel(10, 0), clWhite);
  }
  QImage page(20, 10, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  TPainterCanvas pc(&painter, TSize(20, 10), 300);
  pc.Brush()->SetColor(clRed);
  pc.FillRect(Rect(2, 2, 5, 5));
  // The resolution given to the canvas is what the device reports, not that of the image behind
  // it.
  EXPECT_EQ(GetDeviceCaps(pc.Handle(), LOGPIXELSX), 300);
  // The painter has to finish before the image is read.
  painter.end();
  // QImage keeps red in the high byte, the reverse of GetPixel, so red is 0xFF0000 here. The mask
  // drops the alpha byte.
  EXPECT_EQ(page.pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(page.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
