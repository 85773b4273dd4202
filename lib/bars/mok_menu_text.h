#pragma once
// Small text rules the drawn menu bar and its sub-menus share.
#include "platform/gui/menus.h"
#include "platform/rtl/text.h"

namespace mok_menu_text {

inline char LowerAccel(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline AnsiString Trimmed(const AnsiString& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == AnsiString::npos) return AnsiString();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline AnsiString CaptionOf(const TMenuItem* item) { return WideToAnsi(item->Caption()); }

// A child whose trimmed caption is "-" is a separator line.
inline bool IsSeparator(const TMenuItem* item) { return Trimmed(CaptionOf(item)) == "-"; }

// True when the item has at least one visible child: only then can it open
// a sub-menu.
inline bool HasVisibleChild(const TMenuItem* item) {
  for (int i = 0; item && i < item->Count(); ++i)
    if (item->Items(i)->Visible()) return true;
  return false;
}

}  // namespace mok_menu_text
