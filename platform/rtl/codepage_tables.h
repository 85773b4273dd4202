#pragma once

namespace qx::rtl::tables {

extern const char16_t kCp1250ToUnicode[256];
extern const char16_t kCp852ToUnicode[256];
extern const unsigned char kCp1250Upper[256];
extern const unsigned char kCp1250Lower[256];

}  // namespace qx::rtl::tables
