// Picture dialogs answered like the other file dialogs, and the picture
// size read from a file's header without decoding it.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/picture_dialogs.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

TEST(PictureDialogs, AreAnsweredLikeFileDialogs) {
  ClearDialogAnswers();
  ClearFileDialogLog();
  TOpenPictureDialog open(nullptr);
  TSavePictureDialog save(nullptr);
  EXPECT_EQ(open.Filter(), GraphicFilter());
  save.SetFilter("Bitmaps (*.bmp)|*.bmp");
  save.SetOptions(TOpenOptions{ofHideReadOnly});
  CancelNextFileDialog();
  EXPECT_FALSE(open.Execute());
  AnswerNextFileDialog(u"/tmp/qx-picture-dialog-answer.bmp");
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), u"/tmp/qx-picture-dialog-answer.bmp");
  ASSERT_EQ(FileDialogLog().size(), 2u);
  EXPECT_FALSE(FileDialogLog()[0].Save);
  EXPECT_TRUE(FileDialogLog()[1].Save);
  EXPECT_EQ(FileDialogLog()[1].Filter, u"Bitmaps (*.bmp)|*.bmp");
}

TEST(PictureDialogs, PictureFileSizeReadsTheHeaderOnly) {
  // Real files of each kind the layer writes.
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(37, 21);
  b.Canvas()->FillRect(TRect(0, 0, 37, 21));
  TPngImage png;
  png.Assign(b);
  TJPEGImage jpeg;
  jpeg.Assign(b);
  for (TGraphic* g : {static_cast<TGraphic*>(&b), static_cast<TGraphic*>(&png), static_cast<TGraphic*>(&jpeg)}) {
    const std::vector<std::uint8_t> data = g->SaveToMemory();
    int w = 0, h = 0;
    EXPECT_TRUE(PictureFileSize(data.data(), data.size(), w, h)) << g->ClassType()->Name();
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
  }
  // A bitmap header stating a huge top-down picture over nothing: told, not decoded.
  std::string huge = "BM" + std::string(52, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(14, 40), put32(18, 30000), put32(22, static_cast<std::uint32_t>(-20000));
  int w = 0, h = 0;
  EXPECT_TRUE(PictureFileSize(huge.data(), huge.size(), w, h));
  EXPECT_EQ(w, 30000);
  EXPECT_EQ(h, 20000);
  for (const std::string& bad : {std::string("no picture"), std::string("BM"), std::string()})
    EXPECT_FALSE(PictureFileSize(bad.data(), bad.size(), w, h)) << bad;
}

}  // namespace
