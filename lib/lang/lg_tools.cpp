/*
 * Keeps the translation entries in memory, sorted by module and text identifier, and converts
 * between display text and the stored form with backslash escapes. Lookups by identifier, inserts
 * and removals first clean the identifiers with ValidateId, then run the binary search of
 * FindInList under lock_. GetString takes the database from the shared slot LgDB and either
 * decodes the translation it finds or falls back to the default text, which it may record as a new
 * entry. It holds the slot's lock shared for the whole call, while Exchange takes that lock
 * exclusively, so a database is not swapped out during a lookup. Where both locks are needed, the
 * slot's comes first.
 */
#include "lib/lang/lg_tools.h"

#include <mutex>
#include <string>

#include "lib/foundation/tx_tools.h"
#include "lib/lang/lg_file_common.h"

using lg_file::TrimBlanksAndControls;

namespace {

// Case-insensitive (ASCII) match of `name` at `pos` of `s`.
bool EscapeAt(const AnsiString& s, std::size_t pos, std::string_view name) {
  // pos must not lie behind the end, or the unsigned difference wraps round. Only the text is
  // folded to upper case, so name must be given in upper case.
  if (s.size() - pos < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = s[pos + i], b = name[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Identifiers are ASCII after the check, so the Windows-1250 comparison
// orders them by their upper-case letters.
int CompareIds(const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b); }

// An entry's fields besides its identifiers, into the out-values of the
// lookups (a fresh entry gives the values of an entry not found).
void TakeFields(const TMLgString& e, bool& argUsed, bool& dfm, AnsiString& context, TMLgToolsStringStatus& status,
                AnsiString& original, AnsiString& translation) {
  argUsed = e.ArgUsed;
  dfm = e.DFM;
  context = e.Context;
  status = e.Status;
  original = e.Original;
  translation = e.Translation;
}

// Deeper conditionals yield nothing anyway; this only bounds the recursion.
constexpr int kMaxDecodeDepth = TMLgConditionalText::MaxNestingDepth + 2;

}  // namespace

// ---- TMLgString --------------------------------------------------------------

void TMLgString::ClearList(List& list) {
  while (!list.empty()) list.pop_back();
}

// On a miss, index is the place where the entry belongs. In B, D, F a search for E meets D, then
// F, and ends with index 2, just before F. An empty list is searched with high = -1 and gives
// index 0. The list must be sorted by CompareIds, module first.
bool TMLgString::FindInList(const List& list, const AnsiString& moduleId, const AnsiString& textId, int& index,
                            int low, int high) {
  while (true) {
    if (high < low) {
      index = low;
      return false;
    }
    const int mid = low + (high - low) / 2;
    index = mid;
    const TMLgString& e = *list[static_cast<std::size_t>(mid)];
    int c = CompareIds(e.ModuleId, moduleId);
    if (c == 0) c = CompareIds(e.TextId, textId);
    if (c > 0)
      high = mid - 1;
    else if (c < 0)
      low = mid + 1;
    else
      return true;
  }
}

// ---- the slot of LgDB ----------------------------------------------------------

TMLgTools* TMLgDBSlot::Exchange(TMLgTools* db) {
  // Waits until running GetString calls have finished. The former database goes back to the
  // caller, who then has to dispose of it; Free deletes it.
  std::unique_lock lock(use_);
  return db_.exchange(db, std::memory_order_acq_rel);
}

void TMLgDBSlot::Free() { delete Exchange(nullptr); }

// ---- TMLgTools -----------------------------------------------------------------

TMLgTools::TMLgTools(TComponent* owner) : TComponent(owner) {}

TMLgTools::~TMLgTools() {
  // A database still in the slot must not be read after it is gone.
  if (LgDB.Get() == this) LgDB.Exchange(nullptr);
  std::lock_guard lock(lock_);
  TMLgString::ClearList(entries_);
}

UnicodeString TMLgTools::GetString(const AnsiString& moduleId, const AnsiString& textId, int arg,
                                   const UnicodeString& defaultText) {
  std::shared_lock use(LgDB.use_);
  TMLgTools* db = LgDB.Get();
  // When the two flags differ, the default text is returned without a lookup and nothing is
  // recorded.
  if (!db || LgDBPrintDocOnly.load() != IsPrintingDocInLg.load()) return defaultText;
  AnsiString translation;
  // An entry that is found decides the result even if its translation is empty.
  if (db->FindEncodedString(translation, moduleId, textId)) return DecodeString(translation, arg);
  // Only calls with arg 0 record their default, as EcodeStringNoPar never writes "\ARG". With all
  // update flags false, an entry that another thread added since the lookup stays as it is.
  if (arg == 0) {
    const AnsiString encoded = EcodeStringNoPar(defaultText);
    db->SetEncodedString(moduleId, textId, false, false, true, AnsiString(), false, mlgssN, false, encoded, false,
                         encoded);
  }
  return defaultText;
}

UnicodeString TMLgTools::DecodeString(const AnsiString& stored, int arg) { return Decode(stored, arg, 0); }

UnicodeString TMLgTools::Decode(const AnsiString& s, int arg, int depth) {
  UnicodeString out;
  if (depth > kMaxDecodeDepth) return out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    if (s[i] != '\\') {
      out += AnsiCharToWide(s[i]);
      ++i;
      continue;
    }
    if (EscapeAt(s, i, "\\\\")) {
      out += u'\\';
      i += 2;
    } else if (EscapeAt(s, i, "\\ENDL")) {
      out += u"\r\n";
      i += 5;
    } else if (EscapeAt(s, i, "\\TAB")) {
      out += u'\t';
      i += 4;
    } else if (EscapeAt(s, i, "\\ARG")) {
      const std::string num = std::to_string(arg);
      out.append(num.begin(), num.end());
      i += 4;
    } else if (EscapeAt(s, i, "\\HEX")) {
      // With fewer than four characters left, or with a bad digit, nothing is added. The eight
      // positions are skipped all the same; i may then pass n, which simply ends the loop.
      if (n - i >= 8) {
        bool ok = true;
        std::uint32_t v = 0;
        for (std::size_t k = i + 4; k < i + 8; ++k) v = (v << 4) | static_cast<std::uint32_t>(TxTools::Char2Hex(s[k], ok));
        if (ok) out += static_cast<char16_t>(v);
      }
      i += 8;
    } else if (EscapeAt(s, i, "\\IF(")) {
      int end = 0;
      // Reading starts just behind "\IF(" and goes on at end. Only the chosen branch is decoded,
      // with the same arg and one level deeper.
      const AnsiString branch = ExtractConditionalText(s, static_cast<int>(i + 4), arg, end);
      if (!branch.empty()) out += Decode(branch, arg, depth + 1);
      if (end <= static_cast<int>(i)) break;  // cannot happen; never loop
      i = static_cast<std::size_t>(end);
    } else {
      // An unknown escape ends the decoding and what came before it is kept: "Ok\Qx" gives "Ok".
      break;
    }
  }
  return out;
}

AnsiString TMLgTools::EcodeStringNoPar(const UnicodeString& text) {
  AnsiString out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == 0 || c > 127) {
      out += "\\HEX";
      out += TxTools::FromHexN(c, 4, true);
    } else if (c == 9) {
      out += "\\TAB";
    } else if (c == 13 || c == 10) {
      out += "\\ENDL";
      // CR LF or LF CR makes one "\ENDL", while two equal characters make two, so blank lines
      // survive.
      if (i + 1 < n && (text[i + 1] == 13 || text[i + 1] == 10) && text[i + 1] != c) ++i;
    } else if (c == 92) {
      out += "\\\\";
    } else if (c < 16) {
      out += "\\HEX00";
      out += TxTools::FromHexN(c, 2, true);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

AnsiString TMLgTools::ValidateId(const AnsiString& id) {
  // The two strings run in parallel: the position in one is used as index into the other, so they
  // must keep the same length and order.
  static const AnsiString polish = A("ĄąĆćĘęŁłŃńÓóŚśŹźŻż");
  static const AnsiString latin = "AaCcEeLlNnOoSsZzZz";
  AnsiString out;
  for (char c : id) {
    const std::size_t p = polish.find(c);
    if (p != AnsiString::npos) c = latin[p];
    const bool digit = c >= '0' && c <= '9';
    const bool keep = digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!keep) continue;
    // An identifier never starts with a digit: "1 Łąka" becomes "_1Laka". Cleaning a cleaned
    // identifier changes nothing, so callers may repeat it.
    if (out.empty() && digit) out += '_';
    out += c;
  }
  return out;
}

AnsiString TMLgTools::ValidateDescriptionText(const AnsiString& text) {
  AnsiString out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Blanks are dropped as well, so "My App" becomes "MyApp".
    if (u >= 33 && u <= 126) out += c;
  }
  return out;
}

bool TMLgTools::FindEncodedString(AnsiString& translation, const AnsiString& moduleId, const AnsiString& textId) {
  bool argUsed, dfm;
  AnsiString context, original;
  TMLgToolsStringStatus status;
  return GetEncodedString(moduleId, textId, argUsed, dfm, context, status, original, translation);
}

bool TMLgTools::GetEncodedString(const AnsiString& moduleId, const AnsiString& textId, bool& argUsed, bool& dfm,
                                 AnsiString& context, TMLgToolsStringStatus& status, AnsiString& original,
                                 AnsiString& translation) {
  // The out-values are reset before the search, so a miss leaves nothing from an earlier call in
  // them.
  TakeFields(TMLgString(), argUsed, dfm, context, status, original, translation);
  const AnsiString m = ValidateId(moduleId), t = ValidateId(textId);
  std::lock_guard lock(lock_);
  int index = 0;
  if (!TMLgString::FindInList(entries_, m, t, index, 0, static_cast<int>(entries_.size()) - 1)) return false;
  TakeFields(*entries_[static_cast<std::size_t>(index)], argUsed, dfm, context, status, original, translation);
  return true;
}

bool TMLgTools::GetEncodedStringByIdx(int index, AnsiString& moduleId, AnsiString& textId, bool& argUsed,
                                      bool& dfm, AnsiString& context, TMLgToolsStringStatus& status,
                                      AnsiString& original, AnsiString& translation) {
  moduleId.clear();
  textId.clear();
  TakeFields(TMLgString(), argUsed, dfm, context, status, original, translation);
  std::lock_guard lock(lock_);
  if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
  const TMLgString& e = *entries_[static_cast<std::size_t>(index)];
  moduleId = e.ModuleId;
  textId = e.TextId;
  TakeFields(e, argUsed, dfm, context, status, original, translation);
  return true;
}

bool TMLgTools::SetEncodedString(const AnsiString& moduleId, const AnsiString& textId, bool updateHeader,
                                 bool argUsed, bool dfm, const AnsiString& context, bool updateStatus,
                                 TMLgToolsStringStatus status, bool updateOriginal, const AnsiString& original,
                                 bool updateTranslation, const AnsiString& translation) {
  // The result tells whether the entry existed, not whether the call worked: false stands both for
  // a new entry and for an unusable identifier.
  const AnsiString m = ValidateId(moduleId), t = ValidateId(textId);
  if (m.empty() || t.empty()) return false;
  std::lock_guard lock(lock_);
  int index = 0;
  const bool existed = TMLgString::FindInList(entries_, m, t, index, 0, static_cast<int>(entries_.size()) - 1);
  TMLgString* e;
  if (existed) {
    e = entries_[static_cast<std::size_t>(index)].get();
  } else {
    auto fresh = std::make_unique<TMLgString>();
    fresh->ModuleId = m;
    fresh->TextId = t;
    e = fresh.get();
    // Inserting at the place the search gave keeps the list sorted. The pointer e stays valid,
    // since the vector moves only the owning pointers and not the entries.
    entries_.insert(entries_.begin() + index, std::move(fresh));
  }
  if (updateHeader || !existed) {
    e->ArgUsed = argUsed;
    e->DFM = dfm;
    e->Context = context;
  }
  // Unlike the other fields, the status of a new entry also obeys its flag; without it the entry
  // keeps the initial status of TMLgString.
  if (updateStatus) e->Status = status;
  if (updateOriginal || !existed) e->Original = original;
  if (updateTranslation || !existed) e->Translation = translation;
  return existed;
}

bool TMLgTools::RemoveString(const AnsiString& moduleId, const AnsiString& textId, bool& found) {
  found = false;
  const AnsiString m = ValidateId(moduleId), t = ValidateId(textId);
  if (m.empty() || t.empty()) return false;
  std::lock_guard lock(lock_);
  int index = 0;
  if (!TMLgString::FindInList(entries_, m, t, index, 0, static_cast<int>(entries_.size()) - 1)) return false;
  found = true;
  // An entry with status mlgssL is never removed here; the caller recognises this case by found
  // being true and the result false.
  if (entries_[static_cast<std::size_t>(index)]->Status == mlgssL) return false;
  entries_.erase(entries_.begin() + index);
  return true;
}

void TMLgTools::ClearStrings() {
  std::lock_guard lock(lock_);
  TMLgString::ClearList(entries_);
}

int TMLgTools::GetStringCount() {
  std::lock_guard lock(lock_);
  return static_cast<int>(entries_.size());
}

void TMLgTools::SetFilePath(const AnsiString& v) { filePath_ = TrimBlanksAndControls(v); }

void TMLgTools::SetBackupExtension(const AnsiString& v) {
  // Leading dots and the blanks around them go, so ". .bak" is kept as "bak".
  AnsiString s = TrimBlanksAndControls(v);
  while (!s.empty() && s[0] == '.') s = TrimBlanksAndControls(s.substr(1));
  backupExtension_ = s;
}
