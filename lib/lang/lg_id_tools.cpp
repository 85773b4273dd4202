// Maintenance of the language database: identifiers made from texts, form
// properties and code contexts, identifiers made unique with numbered
// endings, listings of modules and identifiers, and the comparison of an
// entry with the text the program has. A tool that builds language files
// uses these; the programs themselves do not.
#include <memory>
#include <mutex>
#include <string>

#include "lib/foundation/exception_language.h"
#include "lib/foundation/tx_tools.h"
#include "lib/foundation/vex_integers.h"
#include "lib/lang/lg_file_common.h"
#include "lib/lang/lg_tools.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

using lg_file::TrimBlanksAndControls;

namespace {

constexpr std::string_view kIdChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

bool IsIdChar(char c) { return kIdChars.find(c) != std::string_view::npos; }

UnicodeString TrimWide(const UnicodeString& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Trimmed and, when longer than `part`, its first `part` characters trimmed.
AnsiString CutPart(const AnsiString& s, int part) {
  AnsiString t = TrimBlanksAndControls(s);
  if (static_cast<int>(t.size()) > part) t = TrimBlanksAndControls(t.substr(0, static_cast<std::size_t>(part)));
  return t;
}

// "_" and `digits` decimal digits at the end.
bool EndsWithNumber(const AnsiString& id, int digits) {
  const std::size_t n = id.size(), d = static_cast<std::size_t>(digits);
  if (n < d + 1 || id[n - d - 1] != '_') return false;
  for (std::size_t k = n - d; k < n; ++k)
    if (id[k] < '0' || id[k] > '9') return false;
  return true;
}

AnsiString Numbered(const AnsiString& base, int number, int digits) {
  AnsiString s = std::to_string(number);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return base + "_" + s;
}

// Finds the first identifier base, base_1, base_2 ... (numbered with
// `digits` digits up to `limit` - 1) that `used` does not hold. The
// validated identifier itself is tried first. True when a numbered form was
// taken; raises when every form is in use.
bool MakeUnique(AnsiString& id, const TStringList& used, int digits, int limit, const char* operation) {
  AnsiString base = id;
  if (EndsWithNumber(id, digits))
    base = id.substr(0, id.size() - static_cast<std::size_t>(digits) - 1);
  int index = 0;
  for (int i = 0; i < limit; ++i) {
    const AnsiString candidate = i == 0 ? id : Numbered(base, i, digits);
    if (!used.Find(candidate, index)) {
      id = candidate;
      return i > 0;
    }
  }
  // Every numbered form is taken. Handing back one that is in use as if it
  // were free would make two entries share an identifier.
  const AnsiString what = AnsiString("[TMLgTools::") + operation + "] ";
  if (qx::ExceptionTextsInEnglish())
    throw Exception(what + "No free identifier is left for " + id + ".");
  throw Exception(what + A("Brak wolnego identyfikatora dla ") + id + ".");
}

std::unique_ptr<TStringList> SortedCaseFreeList() {
  auto list = std::make_unique<TStringList>();
  list->SetCaseSensitive(false);
  list->SetDuplicates(dupIgnore);
  list->SetSorted(true);
  return list;
}

}  // namespace

AnsiString TMLgTools::MakeStringIdFromOriginalText(const UnicodeString& text, int maxLength) {
  if (maxLength <= 0) maxLength = 1;
  const AnsiString ansi = WideToAnsi(TrimWide(text));
  AnsiString id = TxTools(TxTools(ansi).NoPl()).DelAnyOtherChar(kIdChars);
  if (static_cast<int>(id.size()) > maxLength) id.resize(static_cast<std::size_t>(maxLength));
  return TrimBlanksAndControls(id);
}

AnsiString TMLgTools::MakeStringIdFromDFMProperty(const AnsiString& componentName, const AnsiString& innerName,
                                                  int itemIndex, const AnsiString& itemName,
                                                  const AnsiString& propertyName, int partLength) {
  if (partLength <= 0) partLength = 1;
  AnsiString id = CutPart(componentName, partLength);
  if (!TrimBlanksAndControls(innerName).empty()) {
    id += CutPart(innerName, partLength);
    id += itemIndex >= 0 ? AnsiString(std::to_string(itemIndex)) : CutPart(itemName, partLength);
  }
  id += CutPart(propertyName, partLength);
  return id;
}

AnsiString TMLgTools::MakeStringIdFromContext(const AnsiString& context, int wordLength, int maxLength) {
  if (wordLength <= 0) wordLength = 1;
  if (maxLength < wordLength) maxLength = wordLength;

  // Where each word (a longest run of identifier characters) begins.
  TVexSetOfIntegers starts(100);
  const int n = static_cast<int>(context.size());
  for (int i = 0; i < n; ++i)
    if (IsIdChar(context[static_cast<std::size_t>(i)]) && (i == 0 || !IsIdChar(context[static_cast<std::size_t>(i - 1)])))
      starts.Add(i);

  AnsiString result;
  for (int w = starts.GetCount() - 1; w >= 0 && static_cast<int>(result.size()) < maxLength; --w) {
    const int begin = starts.GetValues(w);
    int end = begin;
    while (end < n && end - begin < wordLength && IsIdChar(context[static_cast<std::size_t>(end)])) ++end;
    AnsiString word = context.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    while (!word.empty() && static_cast<int>(word.size() + result.size()) > maxLength) word.erase(0, 1);
    result.insert(0, word);
  }
  return result;
}

bool TMLgTools::MakeModuleIdUnique(AnsiString& moduleId) {
  moduleId = ValidateId(moduleId);
  auto used = SortedCaseFreeList();
  EnumModules(used.get());
  return MakeUnique(moduleId, *used, 3, 1000, "MakeModuleIdUnique");
}

bool TMLgTools::MakeStringIdUniqueInModule(AnsiString& textId, const AnsiString& moduleId) {
  textId = ValidateId(textId);
  auto used = SortedCaseFreeList();
  EnumStringsInModule(used.get(), ValidateId(moduleId));
  return MakeUnique(textId, *used, 5, 100000, "MakeStringIdUniqueInModule");
}

int TMLgTools::EnumModules(TStrings* list) {
  list->Clear();
  AnsiString moduleId, textId, context, original, translation, previous, ahead;
  bool argUsed = false, dfm = false;
  TMLgToolsStringStatus status = mlgssN;
  int i = 0;
  while (GetEncodedStringByIdx(i, moduleId, textId, argUsed, dfm, context, status, original, translation)) {
    if (i == 0 || moduleId != previous) list->Add(moduleId);
    previous = moduleId;
    // Long runs of one module: jump ahead while the entry 19 places on
    // still belongs to it.
    if (GetEncodedStringByIdx(i + 19, ahead, textId, argUsed, dfm, context, status, original, translation) &&
        AnsiSameText(ahead, moduleId))
      i += 20;
    else
      ++i;
  }
  return list->Count();
}

int TMLgTools::EnumStringsInModule(TStrings* list, const AnsiString& moduleId) {
  const AnsiString m = ValidateId(moduleId);
  list->Clear();
  std::lock_guard lock(lock_);
  const int count = static_cast<int>(entries_.size());
  if (count == 0) return list->Count();
  int index = 0;
  TMLgString::FindInList(entries_, m, AnsiString(), index, 0, count - 1);
  if (index > count - 1) index = count - 1;
  auto belongs = [&](int k) { return AnsiSameText(entries_[static_cast<std::size_t>(k)]->ModuleId, m); };
  while (index > 0 && belongs(index - 1)) --index;
  for (; index < count && belongs(index); ++index) list->Add(entries_[static_cast<std::size_t>(index)]->TextId);
  return list->Count();
}

int TMLgTools::EnumModulesWithStringId(TStrings* list, const AnsiString& textId) {
  const AnsiString t = ValidateId(textId);
  list->Clear();
  TStringList modules;
  EnumModules(&modules);
  bool argUsed = false, dfm = false;
  TMLgToolsStringStatus status = mlgssN;
  AnsiString context, original, translation;
  for (int k = 0; k < modules.Count(); ++k) {
    const AnsiString m = modules.StringsA(k);
    if (GetEncodedString(m, t, argUsed, dfm, context, status, original, translation)) list->Add(m);
  }
  return list->Count();
}

int TMLgTools::MustUpdate(const AnsiString& moduleId, const AnsiString& textId, bool argUsed, bool dfm,
                          const AnsiString& context, const UnicodeString& original, TMLgToolsStringStatus& status) {
  bool entryArgUsed = false, entryDfm = false;
  AnsiString entryContext, entryOriginal, entryTranslation;
  if (!GetEncodedString(ValidateId(moduleId), ValidateId(textId), entryArgUsed, entryDfm, entryContext, status,
                        entryOriginal, entryTranslation)) {
    status = mlgssN;
    return 1;
  }
  const int level = status == mlgssL ? 2 : 3;
  if (entryArgUsed != argUsed || entryDfm != dfm) return level;
  if (entryContext != context) return level;
  const AnsiString given = EcodeStringNoPar(original);
  if (EcodeStringNoPar(DecodeString(entryOriginal, 0)) != given) return level;
  if (status == mlgssL) return 0;
  return EcodeStringNoPar(DecodeString(entryTranslation, 0)) != given ? 3 : 0;
}
