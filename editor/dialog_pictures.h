#pragma once
// The element dialogs' own small pictures, drawn in code so that they need
// no picture files: the glyphs of the hidden OK and Cancel buttons, kept as
// the program's bitmap resources "B_OK" and "B_CANCEL" (24 x 24, 16
// colours), and the pictures "ok" and "cancel" of the dialogs' picture
// lists that the visible buttons show.
#include <memory>

#include "platform/rtl/text.h"

class TBitmap;
class TPicture;

// The bitmap resource of that name; null for a name the program lacks.
std::unique_ptr<TBitmap> DialogGlyph(const AnsiString& resource_name);
// "ok" or "cancel"; null for another name.
std::unique_ptr<TPicture> DialogPicture(const AnsiString& name);
