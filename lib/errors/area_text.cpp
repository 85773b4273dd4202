/*
 * Builds the texts of the error classes: a code or short message directly, or a description from
 * the first table row whose inclusive range holds the code.
 */
#include "lib/errors/area_text.h"

#include <string>

#include "lib/errors/em_exception.h"

namespace errors_detail {

AnsiString AreaCode(const char* prefix, std::int32_t code) {
  return AnsiString(prefix) + std::to_string(code);
}

AnsiString Pick(const char* en, const char* pl) {
  return EMException::IsEnglish() ? AnsiString(en) : A(pl);
}

AnsiString Describe(std::span<const AreaRow> table, std::int32_t code, const AnsiString& param) {
  for (const AreaRow& row : table) {
    if (code < row.first || code > row.last) continue;
    const bool en = EMException::IsEnglish();
    const AreaText& t = en ? row.en : row.pl;
    AnsiString out = en ? AnsiString(t.before) : A(t.before);
    // Only a null after leaves the parameter out; an empty one still lets it in, so "index " with
    // "7" gives "index 7".
    if (t.after) {
      out += param;
      out += en ? AnsiString(t.after) : A(t.after);
    }
    return out;
  }
  return AnsiString();
}

bool IsBlank(const AnsiString& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

}  // namespace errors_detail
