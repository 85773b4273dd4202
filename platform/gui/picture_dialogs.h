#pragma once
// Open and save dialogs for picture files. They are file dialogs like
// TOpenDialog and TSaveDialog (tests answer them the same way) whose filter
// starts with the picture kinds this layer reads; a caller may set its own.
// PictureFileSize reads the size a picture file states in its header
// without decoding its pixels, so a caller can refuse a picture that would
// not fit its limits before it allocates anything.
#include <cstddef>

#include "platform/gui/dialogs.h"

class TOpenPictureDialog : public TOpenDialog {
  QX_PERSISTENT(TOpenPictureDialog, TOpenDialog)
 public:
  explicit TOpenPictureDialog(TComponent* owner);
};

class TSavePictureDialog : public TSaveDialog {
  QX_PERSISTENT(TSavePictureDialog, TSaveDialog)
 public:
  explicit TSavePictureDialog(TComponent* owner);
};

// The filter the picture dialogs start with: every kind TPicture reads.
UnicodeString GraphicFilter();

// Width and height stated by a BMP, PNG, JPEG, GIF or ICO file's header;
// false when the bytes are no picture of those kinds or state no size.
bool PictureFileSize(const void* data, std::size_t size, int& width, int& height);
