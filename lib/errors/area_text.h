#pragma once
// Pieces the error areas build their texts from: the area code, the choice
// between the English and Polish text, and the per-code description tables.
// Texts are written in UTF-8 here and given out as Windows-1250.
#include <cstdint>
#include <span>

#include "lib/foundation/class_tools.h"
#include "platform/rtl/object.h"
#include "platform/rtl/text.h"

namespace errors_detail {

// One language's text of a table row: `before`, then (when `after` is not
// null) the text parameter and `after`. The parameter is inserted exactly as
// stored, never scanned for placeholders.
struct AreaText {
  const char* before;
  const char* after = nullptr;
};

// A description shared by the codes first..last.
struct AreaRow {
  std::int32_t first;
  std::int32_t last;
  AreaText en;
  AreaText pl;
};

// `prefix` followed by the code in plain signed decimal ("CTRLS/" -> "CTRLS/-1").
AnsiString AreaCode(const char* prefix, std::int32_t code);

// The English text when the library language is English, else the Polish
// one (UTF-8 source) converted to Windows-1250.
AnsiString Pick(const char* en, const char* pl);

// The row text for `code` in the current language with `param` put in; the
// empty text for a code without a row.
AnsiString Describe(std::span<const AreaRow> table, std::int32_t code, const AnsiString& param);

// The source as an E when its class is E's (by name) or derives from it;
// null otherwise. Classes are recognised by name, as everywhere in the
// library; the cast only guards against a stranger that merely shares it.
template <class E>
const E* SourceOfClass(const TObject* source) {
  if (!IsNameOfObjectParentClass(source, E::StaticClass()->Name(), true)) return nullptr;
  return dynamic_cast<const E*>(source);
}

// True when the text holds nothing but blanks and control characters.
bool IsBlank(const AnsiString& s);

}  // namespace errors_detail
