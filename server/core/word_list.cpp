/*
 * Splits a text into words and joins them again, with column widths kept apart as "i=width" texts.
 * Init uses the separator set at that moment and drops the old widths, so the separator has to be
 * set before it and the widths after it. The join asks GetSize about every word. Reads past the
 * end set endReached, and no read clears it; Init does.
 */
#include "server/core/word_list.h"

#include <cstdint>
#include <string>

namespace {

// A decimal integer, as the width entries are written; false for anything else.
bool ParseInt(const AnsiString& s, int& out) {
  // An int takes at most 11 characters, as in "-2147483648"; refusing longer text also keeps v
  // from overflowing before the range check.
  if (s.empty() || s.size() > 11) return false;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int TLJWords::Init(const AnsiString& text) {
  endReached = false;
  words.clear();
  sizes.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t at = separator.empty() ? AnsiString::npos : text.find(separator, start);
    if (at == AnsiString::npos) {
      words.push_back(text.substr(start));
      break;
    }
    words.push_back(text.substr(start, at - start));
    // Skips the whole separator. For "a:b:" start goes 0, 2, 4 and then equals the size, so no
    // empty last word is added.
    start = at + separator.size();
  }
  return Count();
}

TLJWords::operator AnsiString() const {
  AnsiString out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const AnsiString& word = words[i];
    int w = GetSize(static_cast<int>(i));
    if (w == -1) {
      out += word;
    } else if (w >= 0) {
      auto width = static_cast<std::size_t>(w);
      if (word.size() > width) out += word.substr(0, width);
      else out += AnsiString(width - word.size(), ' ') + word;
    }
    // Any other negative width is a column too narrow for anything: empty.
    if (i + 1 < words.size()) out += separator;
  }
  return out;
}

AnsiString TLJWords::operator[](int i) {
  if (i < 0) return AnsiString();
  if (static_cast<std::size_t>(i) >= words.size()) {
    endReached = true;
    return AnsiString();
  }
  return words[static_cast<std::size_t>(i)];
}

AnsiString TLJWords::Get(int i) {
  AnsiString w = (*this)[i];
  // Covers the last word, which operator[] reads without setting the flag, so a loop using Get can
  // stop right after it.
  if (i >= 0 && static_cast<std::size_t>(i) + 1 == words.size()) endReached = true;
  return w;
}

void TLJWords::Put(int i, const AnsiString& text) {
  if (i < 0) return;
  if (static_cast<std::size_t>(i) < words.size()) words[static_cast<std::size_t>(i)] = text;
  else words.push_back(text);
}

int TLJWords::GetSize(int i) const {
  // The "=" closes the number, so word 1 does not match the entry "12=5".
  const AnsiString name = std::to_string(i) + "=";
  for (const AnsiString& e : sizes) {
    if (e.compare(0, name.size(), name) == 0) {
      int w;
      // An entry that is no valid int counts as no width.
      return ParseInt(e.substr(name.size()), w) ? w : -1;
    }
  }
  return -1;
}

void TLJWords::SetSize(int i, int width) {
  const AnsiString name = std::to_string(i) + "=";
  const AnsiString entry = name + std::to_string(width);
  for (AnsiString& e : sizes) {
    if (e.compare(0, name.size(), name) == 0) {
      e = entry;
      return;
    }
  }
  sizes.push_back(entry);
}
