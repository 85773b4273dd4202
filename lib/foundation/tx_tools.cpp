/*
 * Searches, compares, edits, splits and decodes one byte text held in value_. Searches scan with
 * FindPattern or a CharSet table; StartPos turns an int position into a size on the way in, and
 * ToPos maps npos to -1 on the way out. The editing methods build a fresh AnsiString and leave
 * value_ alone, so a result can be wrapped in another TxTools for the next step, as Str2Str and
 * NCompareFrom do. No call depends on an earlier one.
 */
#include "lib/foundation/tx_tools.h"

#include <algorithm>
#include <array>
#include <climits>

#include "lib/foundation/exception_language.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace {

using Size = std::size_t;

// Where char is signed, a byte such as 0xB9 is negative; without this cast it would index the
// 256-entry tables out of range and sort below ASCII in CompareBytes.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameChar(char a, char b, bool ignoreCase) {
  return ignoreCase ? AsciiUpper(a) == AsciiUpper(b) : a == b;
}

// Membership table of a set text.
struct CharSet {
  // One slot per byte value: a test costs the same for any size of set, and duplicates in the set
  // change nothing.
  std::array<bool, 256> in{};
  explicit CharSet(std::string_view set) {
    for (char c : set) in[U(c)] = true;
  }
  bool Has(char c) const { return in[U(c)]; }
};

// Positions handed in by callers are ints; negative ones count as 0.
Size StartPos(int start) { return start < 0 ? 0 : static_cast<Size>(start); }

// Unsigned byte order; a text that ends first is the smaller.
int CompareBytes(std::string_view a, std::string_view b) {
  Size n = std::min(a.size(), b.size());
  for (Size i = 0; i < n; ++i) {
    if (U(a[i]) != U(b[i])) return U(a[i]) < U(b[i]) ? -1 : 1;
  }
  // No difference in the shared part, so length decides: "ab" against "abc" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Search for pattern at or after start; Size(-1) when absent.
Size FindPattern(std::string_view value, std::string_view pattern, bool ignoreCase, Size start) {
  if (value.size() < pattern.size()) return std::string_view::npos;
  // An empty pattern matches at start itself when start lies inside the value. With an empty
  // value, or start at or past the end, the loop does not run and the result is npos.
  for (Size i = start; i < value.size(); ++i) {
    // i is below value.size(), so the subtraction cannot wrap. Once the rest is shorter than the
    // pattern, no later position can match either.
    if (pattern.size() > value.size() - i) return std::string_view::npos;
    Size j = 0;
    while (j < pattern.size() && SameChar(value[i + j], pattern[j], ignoreCase)) ++j;
    if (j == pattern.size()) return i;
  }
  return std::string_view::npos;
}

int ToPos(Size p) { return p == std::string_view::npos ? -1 : static_cast<int>(p); }

}  // namespace

// --- Search and count -------------------------------------------------------

int TxTools::FindStr(std::string_view pattern, bool ignoreCase, int start) const {
  return ToPos(FindPattern(value_, pattern, ignoreCase, StartPos(start)));
}

int TxTools::FindChar(char c, int start) const {
  for (Size i = StartPos(start); i < value_.size(); ++i)
    if (value_[i] == c) return static_cast<int>(i);
  return -1;
}

int TxTools::FindAnyChar(std::string_view set, int start) const {
  CharSet s(set);
  for (Size i = StartPos(start); i < value_.size(); ++i)
    if (s.Has(value_[i])) return static_cast<int>(i);
  return -1;
}

int TxTools::FindAnyOtherChar(std::string_view set, int start) const {
  CharSet s(set);
  for (Size i = StartPos(start); i < value_.size(); ++i)
    if (!s.Has(value_[i])) return static_cast<int>(i);
  return -1;
}

bool TxTools::ContainsStr(std::string_view pattern, bool ignoreCase) const {
  return FindStr(pattern, ignoreCase, 0) >= 0;
}
bool TxTools::ContainsChar(char c) const { return FindChar(c, 0) >= 0; }
bool TxTools::ContainsAnyChar(std::string_view set) const { return FindAnyChar(set, 0) >= 0; }
bool TxTools::ContainsAnyOtherChar(std::string_view set) const {
  return FindAnyOtherChar(set, 0) >= 0;
}

int TxTools::CountStr(std::string_view pattern, bool ignoreCase) const {
  // An empty pattern would match at every position without moving on.
  if (pattern.empty() || value_.size() < pattern.size()) return 0;
  int count = 0;
  Size i = 0;
  while (true) {
    Size p = FindPattern(value_, pattern, ignoreCase, i);
    if (p == std::string_view::npos) break;
    ++count;
    // Moving on by the whole match keeps occurrences apart: "aa" in "aaaa" is found at 0 and 2 and
    // counts 2, not 3.
    i = p + pattern.size();
  }
  return count;
}

int TxTools::CountAnyChar(std::string_view set) const {
  CharSet s(set);
  return static_cast<int>(std::count_if(value_.begin(), value_.end(), [&](char c) { return s.Has(c); }));
}

int TxTools::CountAnyOtherChar(std::string_view set) const {
  CharSet s(set);
  return static_cast<int>(std::count_if(value_.begin(), value_.end(), [&](char c) { return !s.Has(c); }));
}

bool TxTools::FindCharNotContained(char& c) const {
  std::array<bool, 256> seen{};
  for (char ch : value_) seen[U(ch)] = true;
  for (int b = 1; b < 256; ++b) {
    if (!seen[b]) {
      c = static_cast<char>(b);
      return true;
    }
  }
  return false;
}

// --- Comparison ---------------------------------------------------------------

int TxTools::Compare(std::string_view text, bool ignoreCase) const {
  // The upper-cased copies are temporaries that live until the full expression ends, so the views
  // of them stay valid inside CompareBytes. Views stored in variables first would dangle.
  if (ignoreCase) return CompareBytes(AnsiUpperCase(value_), AnsiUpperCase(text));
  return CompareBytes(value_, text);
}

int TxTools::NCompare(std::string_view text, int n, bool ignoreCase) const {
  if (n == 0) return 0;
  std::string_view a = value_;
  std::string_view b = text;
  if (n > 0) {
    a = a.substr(0, std::min(a.size(), static_cast<Size>(n)));
    b = b.substr(0, std::min(b.size(), static_cast<Size>(n)));
  }
  if (ignoreCase) return CompareBytes(AnsiUpperCase(a), AnsiUpperCase(b));
  return CompareBytes(a, b);
}

int TxTools::NCompareFrom(int start, std::string_view text, int n, bool ignoreCase) const {
  // Near the end of the value the extracted piece can be shorter than n and then sorts below a
  // longer text that begins with it: "abcd" from 2 with n 3 gives "cd", which is less than "cde".
  return TxTools(ExtractFrom(start, n)).NCompare(text, n, ignoreCase);
}

// --- Editing ------------------------------------------------------------------

AnsiString TxTools::InsStr(int pos, std::string_view text) const {
  AnsiString out = value_;
  if (pos < 0 || static_cast<Size>(pos) >= out.size())
    out.append(text);
  else
    out.insert(static_cast<Size>(pos), text);
  return out;
}

// The view points at the parameter c, which lives until InsStr has returned; the explicit length
// of 1 lets c be code 0.
AnsiString TxTools::InsChar(int pos, char c) const { return InsStr(pos, std::string_view(&c, 1)); }

AnsiString TxTools::CharNo2Str(int pos, std::string_view text) const {
  AnsiString out = value_;
  // Out of range nothing is replaced and the text grows: position 3 of "abc" with "X" gives
  // "abcX", while position 1 gives "aXc".
  if (pos < 0 || static_cast<Size>(pos) >= out.size())
    out.append(text);
  else
    out.replace(static_cast<Size>(pos), 1, text);
  return out;
}

AnsiString TxTools::CharNo2Char(int pos, char c) const {
  return CharNo2Str(pos, std::string_view(&c, 1));
}

AnsiString TxTools::Chars2Str(char c, std::string_view text) const {
  AnsiString out;
  out.reserve(value_.size());
  // Reads value_ and writes out, so a replacement that itself contains c is not scanned again.
  for (char ch : value_) {
    if (ch == c)
      out.append(text);
    else
      out += ch;
  }
  return out;
}

AnsiString TxTools::Chars2Char(char oldChar, char newChar) const {
  AnsiString out = value_;
  std::replace(out.begin(), out.end(), oldChar, newChar);
  return out;
}

AnsiString TxTools::AnyChar2Str(std::string_view set, std::string_view text) const {
  CharSet s(set);
  AnsiString out;
  out.reserve(value_.size());
  for (char ch : value_) {
    if (s.Has(ch))
      out.append(text);
    else
      out += ch;
  }
  return out;
}

AnsiString TxTools::AnyChar2Char(std::string_view set, char c) const {
  return AnyChar2Str(set, std::string_view(&c, 1));
}

AnsiString TxTools::Chars2Chars(std::string_view from, std::string_view to) const {
  // First pair wins for a repeated "from" character; one pass, so a
  // substituted character is not translated again.
  std::array<int, 256> map;
  // -1 marks a byte without a translation; 0 could not, because it is a possible target byte.
  map.fill(-1);
  Size n = std::min(from.size(), to.size());
  for (Size j = 0; j < n; ++j)
    if (map[U(from[j])] < 0) map[U(from[j])] = U(to[j]);
  AnsiString out = value_;
  // Each byte is looked up once in the finished map, so pairs may cross: from "ab" to "ba" turns
  // "abba" into "baab".
  for (char& ch : out)
    if (map[U(ch)] >= 0) ch = static_cast<char>(map[U(ch)]);
  return out;
}

AnsiString TxTools::Str2Str(std::string_view from, std::string_view to, bool ignoreCase) const {
  int p = FindStr(from, ignoreCase, 0);
  if (p < 0) return value_;
  // A match at the very end leaves p equal to the length of cut, which InsStr treats as an append:
  // "abc" with "c" to "X" becomes "ab", then "abX". An empty from matches at 0 in a non-empty
  // value, deletes nothing and puts to in front.
  AnsiString cut = DelCharsFrom(p, static_cast<int>(from.size()));
  return TxTools(cut).InsStr(p, to);
}

AnsiString TxTools::DelCharsFrom(int start, int count) const {
  Size s = StartPos(start);
  // A negative count must stop here: cast to Size it would be huge, and erase would remove the
  // whole rest.
  if (count <= 0 || s >= value_.size()) return value_;
  AnsiString out = value_;
  out.erase(s, static_cast<Size>(count));  // erase clamps at the end
  return out;
}

AnsiString TxTools::DelCharNo(int pos) const { return DelCharsFrom(pos, 1); }

AnsiString TxTools::DelChars(char c) const {
  AnsiString out = value_;
  // remove only shifts the kept bytes forward; erase then cuts the leftover tail, without which
  // the length would not shrink.
  out.erase(std::remove(out.begin(), out.end(), c), out.end());
  return out;
}

AnsiString TxTools::DelAnyChar(std::string_view set) const {
  CharSet s(set);
  AnsiString out = value_;
  out.erase(std::remove_if(out.begin(), out.end(), [&](char c) { return s.Has(c); }), out.end());
  return out;
}

AnsiString TxTools::DelAnyOtherChar(std::string_view set) const {
  CharSet s(set);
  AnsiString out = value_;
  out.erase(std::remove_if(out.begin(), out.end(), [&](char c) { return !s.Has(c); }), out.end());
  return out;
}

AnsiString TxTools::ExtractFrom(int start, int count) const {
  // 64 bits, because a negative start added to a negative count can fall below the int range.
  // Start -2 with count 5 becomes start 0 with count 3.
  long long c = count;
  long long s = start;
  if (s < 0) {
    c += s;
    s = 0;
  }
  // substr throws for a start past the end, so that case returns before the call; a count reaching
  // past the end is clamped by substr.
  if (c <= 0 || s >= static_cast<long long>(value_.size())) return AnsiString();
  return value_.substr(static_cast<Size>(s), static_cast<Size>(c));
}

namespace {
void PadLimits(int& min, int& max) {
  // Afterwards 0 <= min <= max holds, which the casts to Size in both pad methods rely on. min is
  // corrected first because max is then raised to it.
  if (min < 0) min = 0;
  if (max < min) max = min;
}
}  // namespace

AnsiString TxTools::PadLeft(char fill, int min, int max) const {
  PadLimits(min, max);
  Size mx = static_cast<Size>(max), mn = static_cast<Size>(min);
  // Keeps the right end: "12345" with max 3 gives "345". Filling "7" with '0' to min 3 gives
  // "007".
  if (value_.size() > mx) return value_.substr(value_.size() - mx);
  if (value_.size() >= mn) return value_;
  return AnsiString(mn - value_.size(), fill) + value_;
}

AnsiString TxTools::PadRight(char fill, int min, int max) const {
  PadLimits(min, max);
  Size mx = static_cast<Size>(max), mn = static_cast<Size>(min);
  // Keeps the left end: "12345" with max 3 gives "123".
  if (value_.size() > mx) return value_.substr(0, mx);
  if (value_.size() >= mn) return value_;
  return value_ + AnsiString(mn - value_.size(), fill);
}

// --- Words and fields ---------------------------------------------------------

AnsiString TxTools::SelectWord(int n, std::string_view separators) const {
  // Tested before n, so without separators even a negative n returns the whole value.
  if (separators.empty()) return value_;
  if (n < 0) return AnsiString();
  CharSet s(separators);
  int word = 0;
  Size i = 0;
  // Each round skips a run of separators and then takes one word, so leading or repeated
  // separators make no empty words: in ",,a,b" word 0 is "a" and word 1 is "b".
  while (i < value_.size()) {
    while (i < value_.size() && s.Has(value_[i])) ++i;
    if (i >= value_.size()) break;
    Size b = i;
    while (i < value_.size() && !s.Has(value_[i])) ++i;
    if (word == n) return value_.substr(b, i - b);
    ++word;
  }
  return AnsiString();
}

AnsiString TxTools::SelectWordEx(int n, bool& missing, std::string_view separators) const {
  missing = false;
  CharSet s(separators);
  int field = 0;
  Size fieldStart = 0;
  bool prevIsSep = false;  // before the first character: no separator
  char prev = 0;
  for (Size i = 0; i < value_.size(); ++i) {
    char c = value_[i];
    if (s.Has(c)) {
      // With the set ",;" the ';' in "a,;b" differs from the separator before it, so it only moves
      // fieldStart and "b" is field 1. In "a,,b" the second ',' repeats the first and closes an
      // empty field 1, so "b" is field 2.
      bool continuesRun = prevIsSep && prev != c;
      if (!continuesRun) {
        if (field == n) return value_.substr(fieldStart, i - fieldStart);
        ++field;
      }
      fieldStart = i + 1;
      prevIsSep = true;
    } else {
      prevIsSep = false;
    }
    prev = c;
  }
  // Text after the last separator is a field even when empty, so "a," has an empty field 1, but an
  // empty value has none. A negative n matches no field and ends as missing.
  if (!value_.empty() && field == n) return value_.substr(fieldStart);
  missing = true;
  return AnsiString();
}

std::vector<AnsiString> TxTools::SplitLineFields(char separator) const {
  std::vector<AnsiString> out;
  Size b = 0;
  for (Size i = 0; i < value_.size(); ++i) {
    if (value_[i] == separator) {
      out.push_back(value_.substr(b, i - b));
      b = i + 1;
    }
  }
  // Empty fields are kept except at the end: "a;;b;" gives "a", "" and "b".
  if (b < value_.size()) out.push_back(value_.substr(b));
  return out;
}

int TxTools::ParseLineFields(TStrings& list, char separator) const {
  list.Clear();
  for (const AnsiString& f : SplitLineFields(separator)) list.Add(AnsiToWide(f));
  return list.Count();
}

int TxTools::ParseLineFields(std::vector<UnicodeString>& list, char separator) const {
  list.clear();
  for (const AnsiString& f : SplitLineFields(separator)) list.push_back(AnsiToWide(f));
  return static_cast<int>(list.size());
}

// --- Decimal sub-strings ------------------------------------------------------

bool TxTools::DecodeSubStringToUnsignedInt(int& number, int pos, int count, const char* array,
                                           int length) {
  // Cleared first and set again only after the last digit has passed, so a failing return leaves
  // 0.
  number = 0;
  if (pos < 0) return false;
  // The range is tested before count, so count 0 at pos 5 with length 3 still fails. The 64-bit
  // sum keeps a large pos plus count from overflowing.
  if (static_cast<long long>(pos) + count > length) return false;
  if (count <= 0) return true;
  if (!array) return false;
  long long n = 0;
  for (int i = 0; i < count; ++i) {
    char c = array[pos + i];
    if (c < '0' || c > '9') return false;
    // n is at most INT_MAX when a round begins, so the product fits long long. "2147483648" gets
    // through nine digits and is refused at the tenth.
    n = n * 10 + (c - '0');
    // A number that does not fit the result is a bad number, not a wrapped one.
    if (n > INT_MAX) return false;
  }
  number = static_cast<int>(n);
  return true;
}

bool TxTools::EncodeUnsignedIntToSubString(int pos, int width, char* array, int number) {
  if (number < 0 || pos < 0 || !array) return false;
  AnsiString digits = std::to_string(number);
  // No array size is passed in, so the caller must provide width writable bytes from array + pos.
  // Number 42 with width 5 needs 3 zeros and gives "00042".
  if (width < 0 || digits.size() > static_cast<Size>(width)) return false;
  Size zeros = static_cast<Size>(width) - digits.size();
  std::fill_n(array + pos, zeros, '0');
  std::copy(digits.begin(), digits.end(), array + pos + zeros);
  return true;
}

int TxTools::SubStringToUnsignedInt(int pos, int count) const {
  int number = 0;
  // The decoder takes an int length, so for a longer value only the first INT_MAX bytes can be
  // read.
  int length = value_.size() > static_cast<Size>(INT_MAX) ? INT_MAX : static_cast<int>(value_.size());
  if (!DecodeSubStringToUnsignedInt(number, pos, count, value_.data(), length)) {
    throw Exception(qx::ExceptionTextsInEnglish()
                        ? W("[TxTools::SubStringToUnsignedInt] Invalid text format")
                        : W("[TxTools::SubStringToUnsignedInt] Zły format analizowanego tekstu"));
  }
  return number;
}
