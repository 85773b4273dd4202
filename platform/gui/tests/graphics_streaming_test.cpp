// Fonts, pens, brushes and pictures streamed as sub-objects of components.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/classes/component.h"
#include "platform/classes/streams.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/graphics.h"

namespace {

class TDrawnThing : public TComponent {
  QX_PERSISTENT(TDrawnThing, TComponent)
 public:
  explicit TDrawnThing(TComponent* owner) : TComponent(owner) {}
  static void Published(TPublisher<TDrawnThing>& p) {
    p.Object("Font", [](TDrawnThing* t) { return &t->font; });
    p.Object("Pen", [](TDrawnThing* t) { return &t->pen; });
    p.Object("Picture", [](TDrawnThing* t) { return &t->picture; });
  }
  TFont font;
  TPen pen;
  TPicture picture;
};

TEST(GraphicsStreaming, FontPenAndPictureRoundTrip) {
  TDrawnThing a(nullptr);
  a.SetName("Thing");
  a.font.SetName("Courier New");
  a.font.SetHeight(-13);
  a.font.SetColor(clNavy);
  a.font.SetStyle(TFontStyles() << fsBold << fsUnderline);
  a.font.SetCharset(EASTEUROPE_CHARSET);
  a.pen.SetStyle(psDot);
  a.pen.SetWidth(3);
  TBitmap bmp(5, 4);
  bmp.SetPixelFormat(pf4bit);
  bmp.Canvas()->SetPixel(2, 1, clRed);
  a.picture.SetGraphic(&bmp);

  TMemoryStream s;
  s.WriteComponent(&a);
  s.SetPosition(0);
  TDrawnThing b(nullptr);
  s.ReadComponent(&b);
  EXPECT_EQ(b.font.Name(), u"Courier New");
  EXPECT_EQ(b.font.Height(), -13);
  EXPECT_EQ(b.font.Color(), clNavy);
  EXPECT_TRUE(b.font.Style().Contains(fsUnderline));
  EXPECT_FALSE(b.font.Style().Contains(fsItalic));
  EXPECT_EQ(b.font.Charset(), EASTEUROPE_CHARSET);
  EXPECT_EQ(b.pen.Style(), psDot);
  EXPECT_EQ(b.pen.Width(), 3);
  ASSERT_NE(b.picture.Graphic(), nullptr);
  auto* got = dynamic_cast<TBitmap*>(b.picture.Graphic());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->PixelFormat(), pf4bit);
  EXPECT_EQ(got->Canvas()->GetPixel(2, 1), clRed);
  EXPECT_EQ(got->SaveToMemory(), bmp.SaveToMemory());
}

TEST(GraphicsStreaming, StoredPictureDataLayout) {
  TBitmap bmp(32, 32);
  bmp.SetPixelFormat(pf4bit);
  TPicture pic;
  pic.SetGraphic(&bmp);
  std::vector<std::uint8_t> d = pic.StoredData();
  // Class name as a short string, the file length, then the file.
  ASSERT_GE(d.size(), 8u + 4 + 2);
  EXPECT_EQ(d[0], 7);
  EXPECT_EQ(std::string(d.begin() + 1, d.begin() + 8), "TBitmap");
  std::uint32_t len = d[8] | (d[9] << 8) | (d[10] << 16) | (d[11] << 24);
  EXPECT_EQ(len, 630u);  // 32 x 32 at 4 bits: 14 + 40 + 64 + 512
  EXPECT_EQ(d.size(), 12u + 630);
  EXPECT_EQ(d[12], 'B');
  // Read back; damaged data is refused.
  TMemoryStream s;
  s.WriteBuffer(d.data(), static_cast<std::int64_t>(d.size()));
  s.SetPosition(0);
  TPicture back;
  back.LoadStoredData(s);
  EXPECT_EQ(back.Width(), 32);
  for (size_t cut : {size_t{3}, size_t{10}, size_t{300}}) {
    TMemoryStream t;
    t.WriteBuffer(d.data(), static_cast<std::int64_t>(cut));
    t.SetPosition(0);
    TPicture p;
    EXPECT_ANY_THROW(p.LoadStoredData(t)) << cut;
  }
  TMemoryStream u;
  const std::uint8_t unknown[] = {9, 'T', 'M', 'e', 't', 'a', 'f', 'i', 'l', 'e', 0, 0, 0, 0};
  u.WriteBuffer(unknown, sizeof unknown);
  u.SetPosition(0);
  TPicture p;
  EXPECT_THROW(p.LoadStoredData(u), EInvalidGraphic);
}

TEST(GraphicsStreaming, GraphicsObjectsAssignThroughPersistent) {
  TFont f, g;
  f.SetName("Arial");
  f.SetHeight(-20);
  TPersistent* src = &f;
  g.Assign(src);
  EXPECT_EQ(g.Height(), -20);
  TPen pen;
  EXPECT_ANY_THROW(pen.Assign(src));  // a font is not a pen
}

}  // namespace
