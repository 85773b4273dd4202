#pragma once
// Pictures a print job names by path: only a regular file with a picture
// extension (.bmp, .png, .jpg, .jpeg, .gif) is read, and only when its
// stated size is within the limit, so a client cannot make the server read
// a device or decode an image that exhausts its memory.
#include "platform/gui/bitmap.h"
#include "platform/rtl/text.h"

inline constexpr int PICTURE_MAX_SIDE = 12000;  // pixels
inline constexpr long long PICTURE_MAX_PIXELS = 40'000'000;

// Loads the picture into `out` (24-bit). False when the file is not a
// picture file that can be read within the limits; `why` then tells which.
bool LoadPictureFile(const AnsiString& path, TBitmap& out, AnsiString* why = nullptr);
