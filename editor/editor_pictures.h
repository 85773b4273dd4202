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
