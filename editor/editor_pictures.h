#pragma once
// The editor's own small pictures, drawn in code so that they need no
// picture files, and kept as the program's named resources: the 23 toolbar
// icons (pictures "i_new" .. "i_empty", 24 x 24), the field panel's pictures
// "add", "add2", "remove" and "remove2" (16 x 16), the six tool cursors
// (32 x 32 monochrome, with a hot spot) and the dialogs' pictures.

inline constexpr int kToolIconCount = 23;
inline constexpr int kToolIconSize = 24;

// Registers every picture above under its resource name. The program does
// it at start-up; the forms do it too (at no cost after the first time), so
// that a form made without the program still finds its pictures.
void RegisterEditorResources();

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

// Loads each tool cursor resource ("TEXT_CURSOR", "MOK_CURSOR",
// "IMAGE_CURSOR", "SHAPE_CURSOR", "LINE_CURSOR", "BARCODE_CURSOR",
// "GRAPHICS_CURSOR") and registers it in the screen's cursor list under its
// index; a cursor the program lacks ("GRAPHICS_CURSOR") registers nothing.
void RegisterToolCursors();
