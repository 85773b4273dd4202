#pragma once

namespace qx::rtl::tables {

extern const char16_t kCp1250ToUnicode[256];
extern const char16_t kCp852ToUnicode[256];
extern const char16_t kMazoviaToUnicode[256];
extern const unsigned char kCp1250Upper[256];
extern const unsigned char kCp1250Lower[256];

// A Windows-1250 letter printed as base letter, backspace, mark.
struct OverstrikeLetter {
  unsigned char ansi;
  char base;
  char mark;
};
extern const OverstrikeLetter kGeneralAsciiOverstrikes[18];

}  // namespace qx::rtl::tables
