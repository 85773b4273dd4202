// The metafile canvas: drawing read back by an independent EMF reader
// (emf2svg-conv), the header's frame and description, and files that
// cannot be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/emf_canvas.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int32_t I32At(const std::string& b, size_t off) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + static_cast<size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

class EmfCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("qx_emf_") + info->name() + "_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The SVG emf2svg-conv makes of a metafile; empty when it fails.
  std::string ToSvg(const fs::path& emf) {
    const fs::path svg = emf.string() + ".svg";
    const std::string cmd = "timeout 60 emf2svg-conv -i '" + emf.string() + "' -o '" + svg.string() + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return ReadAll(svg);
  }

  fs::path dir_;
};

TEST_F(EmfCanvasTest, DrawingReadsBackAsVectors) {
  const fs::path path = dir_ / "page.emf";
  {
    TMetafileCanvas c(path.string(), TRect(0, 0, 21000, 29700), "Invoice page 3A / 10");
    ASSERT_TRUE(c.Ok());
    EXPECT_EQ(c.DeviceDpi(), ScreenPixelsPerInch());
    c.Brush()->SetColor(clRed);
    c.FillRect(TRect(10, 20, 110, 70));
    c.Pen()->SetColor(clBlue);
    c.MoveTo(5, 200);
    c.LineTo(300, 200);
    c.Brush()->SetStyle(bsClear);
    c.Font()->SetName("Arial");
    c.Font()->SetHeight(-20);
    c.Font()->SetColor(clGreen);
    c.TextOut(150, 100, "Invoice total");
    c.Font()->SetOrientation(900);
    c.TextOut(400, 400, "Up");
    TBitmap bmp;
    bmp.SetSize(16, 8);
    bmp.Canvas()->Brush()->SetColor(clYellow);
    bmp.Canvas()->FillRect(TRect(0, 0, 16, 8));
    HRGN clip = CreateRectRgn(0, 0, 500, 500);
    SelectClipRgn(c.Handle(), clip);
    DeleteObject(clip);
    c.Draw(250, 300, &bmp);
    ASSERT_TRUE(c.Close());
  }
  const std::string emf = ReadAll(path);
  ASSERT_GT(emf.size(), 108u);
  EXPECT_EQ(I32At(emf, 0), 1);
  EXPECT_EQ(I32At(emf, 40), 0x464D4520);
  EXPECT_EQ(I32At(emf, 24), 0);
  EXPECT_EQ(I32At(emf, 32), 21000);
  EXPECT_EQ(I32At(emf, 36), 29700);
  EXPECT_EQ(static_cast<size_t>(I32At(emf, 48)), emf.size());
  // Description: application part, then the text, each closed by a NUL.
  const size_t count = static_cast<size_t>(I32At(emf, 60)), offset = static_cast<size_t>(I32At(emf, 64));
  std::u16string desc;
  for (size_t i = 0; i < count; ++i) desc += static_cast<char16_t>(static_cast<unsigned char>(emf[offset + 2 * i]) |
                                                                    (static_cast<unsigned char>(emf[offset + 2 * i + 1]) << 8));
  EXPECT_EQ(desc, std::u16string(u"Vx5Print\0Invoice page 3A / 10\0\0", 31));

  const std::string svg = ToSvg(path);
  ASSERT_FALSE(svg.empty());
  // The texts at their reference points (on the baseline), the turned one
  // turned; the fill and the picture where they were drawn.
  const size_t text = svg.find("[Invoice total]");
  ASSERT_NE(text, std::string::npos) << svg;
  const std::string textElement = svg.substr(svg.rfind("<text", text), text - svg.rfind("<text", text));
  EXPECT_NE(textElement.find("x=\"150.0000\""), std::string::npos) << textElement;
  EXPECT_NE(textElement.find("fill=\"#008000\""), std::string::npos) << textElement;
  const size_t up = svg.find("[Up]");
  ASSERT_NE(up, std::string::npos) << svg;
  EXPECT_NE(svg.substr(svg.rfind("<text", up), up - svg.rfind("<text", up)).find("rotate(-90"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"10.0000\" y=\"20.0000\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"#FF0000\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<image width=\"16.0000\" height=\"8.0000\" x=\"250.0000\" y=\"300.0000\""), std::string::npos)
      << svg;
}

TEST_F(EmfCanvasTest, FileThatCannotBeMade) {
  TMetafileCanvas c((dir_ / "missing" / "x.emf").string(), TRect(0, 0, 100, 100), "x");
  EXPECT_FALSE(c.Ok());
  EXPECT_EQ(c.BeginPaint(), nullptr);
  c.FillRect(TRect(0, 0, 5, 5));  // draws nothing, no crash
  EXPECT_FALSE(c.Close());
  // A canvas freed without Close leaves no file.
  { TMetafileCanvas gone((dir_ / "gone.emf").string(), TRect(0, 0, 100, 100), "x"); }
  EXPECT_FALSE(fs::exists(dir_ / "gone.emf"));
}

}  // namespace
