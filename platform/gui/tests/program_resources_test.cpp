// Named program resources: registered by name, loaded by name.
#include <gtest/gtest.h>

#include "platform/gui/program_resources.h"
#include "platform/system/last_error.h"

namespace {

std::unique_ptr<TBitmap> Blank(int w, int h, bool mono) {
  auto bmp = std::make_unique<TBitmap>(w, h);
  if (mono) bmp->SetMonochrome(true);
  return bmp;
}

TEST(ProgramResources, LoadByNameGivesTheRegisteredPicture) {
  RegisterCursorResource("T_PEN_CURSOR", [] { return Blank(32, 32, true); }, 5, 7);
  RegisterBitmapResource("T_GLYPH", [] { return Blank(24, 24, false); });
  RegisterPictureResource("t_icon", [] { return Blank(16, 16, false); });

  // Names are matched without regard to case.
  TCursorImage cursor = LoadCursorImage("t_pen_cursor");
  ASSERT_TRUE(cursor.image);
  EXPECT_EQ(cursor.image->Width(), 32);
  EXPECT_EQ(cursor.image->Height(), 32);
  EXPECT_TRUE(dynamic_cast<TBitmap*>(cursor.image.get())->Monochrome());
  EXPECT_EQ(cursor.hot_x, 5);
  EXPECT_EQ(cursor.hot_y, 7);
  EXPECT_NE(LoadCursor(nullptr, AnsiString("T_PEN_CURSOR")), nullptr);

  std::unique_ptr<TBitmap> glyph = LoadBitmapResource("T_GLYPH");
  EXPECT_EQ(glyph->Width(), 24);
  // Each load is a new copy: changing one leaves the resource as it was.
  glyph->SetWidth(3);
  EXPECT_EQ(LoadBitmapResource("t_glyph")->Width(), 24);
  EXPECT_EQ(LoadPictureResource("T_ICON")->Height(), 16);

  // A later registration replaces the earlier one.
  RegisterPictureResource("t_icon", [] { return Blank(8, 8, false); });
  EXPECT_EQ(LoadPictureResource("t_icon")->Width(), 8);
}

TEST(ProgramResources, AnUnknownNameIsAClearError) {
  RegisterCursorResource("T_ONLY_A_CURSOR", [] { return Blank(32, 32, true); }, 0, 0);
  SetLastError(0);
  EXPECT_EQ(LoadCursor(nullptr, AnsiString("T_NO_SUCH_CURSOR")), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_THROW(LoadCursorImage("T_NO_SUCH_CURSOR"), EResNotFound);
  // A cursor is not a bitmap or a picture of the same name.
  EXPECT_FALSE(ResourceExists(TResourceType::bitmap, "T_ONLY_A_CURSOR"));
  try {
    LoadBitmapResource("T_ONLY_A_CURSOR");
    ADD_FAILURE() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.MessageA(), "Resource T_ONLY_A_CURSOR not found");
  }
  EXPECT_THROW(LoadPictureResource("T_ONLY_A_CURSOR"), EResNotFound);
  // A maker that gives nothing counts as missing.
  RegisterCursorResource("T_EMPTY_CURSOR", [] { return nullptr; }, 0, 0);
  EXPECT_EQ(LoadCursor(nullptr, AnsiString("T_EMPTY_CURSOR")), nullptr);
}

}  // namespace
