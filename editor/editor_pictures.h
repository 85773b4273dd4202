#pragma once
// The editor's own small pictures, drawn in code so that they need no
// picture files: the 23 toolbar icons (24 x 24) and the field panel's
// "add", "add2", "remove" and "remove2" (16 x 16).
#include <memory>

#include "platform/rtl/text.h"

class TPicture;

inline constexpr int kToolIconCount = 23;
inline constexpr int kToolIconSize = 24;

// The picture of toolbar icon `index` (0..22).
std::unique_ptr<TPicture> ToolIconPicture(int index);
// "add", "add2", "remove" or "remove2"; null for another name.
std::unique_ptr<TPicture> PanelPicture(const AnsiString& name);

// The placing tools' canvas cursors, registered in the screen's cursor
// list under these indexes by RegisterToolCursors. There is no picture for
// the field drawn as a picture: its index shows the default cursor.
inline constexpr int TEXT_CURSOR = 101;
inline constexpr int MOK_CURSOR = 102;
inline constexpr int IMAGE_CURSO = 103;
inline constexpr int SHAPE_CURSOR = 104;
inline constexpr int LINE_CURSOR = 105;
inline constexpr int BARCODE_CURSOR = 106;
inline constexpr int GRAPHICS_CURSOR = 107;

// A 32 x 32 monochrome picture of the named tool cursor ("TEXT_CURSOR",
// "MOK_CURSOR", "IMAGE_CURSOR", "SHAPE_CURSOR", "LINE_CURSOR",
// "BARCODE_CURSOR"), with its hot spot; null for any other name.
struct TToolCursorPicture {
  std::unique_ptr<TPicture> picture;
  int hot_x = 0;
  int hot_y = 0;
};
TToolCursorPicture ToolCursorPicture(const AnsiString& name);
// Registers every tool cursor that has a picture.
void RegisterToolCursors();
