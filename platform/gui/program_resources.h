#pragma once
// The program's named resources: the cursors, bitmaps and pictures a Windows
// program carried inside its own file and loaded by name. Here a program
// registers each one by name at start-up, with a function that makes it;
// code then loads it by name as it did from the program file. Names are
// matched without regard to case, as resource names are; a cursor, a bitmap
// and a picture may share one name.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

// Raised when a bitmap or picture of that name is not among the resources.
QX_EXCEPTION(EResNotFound, Exception)

constexpr std::uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr std::uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

using TGraphicMaker = std::function<std::unique_ptr<TGraphic>()>;

// A later registration under the same name replaces the earlier one.
void RegisterCursorResource(const AnsiString& name, TGraphicMaker make, int hot_x, int hot_y);
void RegisterBitmapResource(const AnsiString& name, std::function<std::unique_ptr<TBitmap>()> make);
void RegisterPictureResource(const AnsiString& name, TGraphicMaker make);

enum class TResourceType { cursor, bitmap, picture };
bool ResourceExists(TResourceType type, const AnsiString& name);

// A cursor's picture and hot spot; EResNotFound for an unknown name.
struct TCursorImage {
  std::unique_ptr<TGraphic> image;
  int hot_x = 0;
  int hot_y = 0;
};
TCursorImage LoadCursorImage(const AnsiString& name);

// The cursor of that name; null, with the last error
// ERROR_RESOURCE_NAME_NOT_FOUND, when the program has none.
HCURSOR LoadCursor(void* instance, const AnsiString& name);
// A new bitmap or picture of that name; EResNotFound when the program has none.
std::unique_ptr<TBitmap> LoadBitmapResource(const AnsiString& name);
std::unique_ptr<TPicture> LoadPictureResource(const AnsiString& name);
