#pragma once
// A text split at a separator into numbered words, joined back with optional
// column widths. The servers read their ":"-separated settings value with it.
#include <vector>

#include "platform/rtl/text.h"

class TLJWords {
 public:
  TLJWords() = default;

  // Clears endReached, the words and the widths, then splits the text at
  // every occurrence of the whole separator. A separator at the very end adds
  // no empty last word; an empty separator or text gives one word or none.
  // Returns the number of words.
  int Init(const AnsiString& text);
  const AnsiString& operator=(const AnsiString& text) {
    Init(text);
    return text;
  }
  // The words joined with the separator; a word with a width is cut to it or
  // right-aligned in it with spaces.
  operator AnsiString() const;

  // Word i; "" for i < 0, and "" with endReached set past the last word.
  AnsiString operator[](int i);
  // As operator[], and also sets endReached when i is the last word.
  AnsiString Get(int i);
  // i < 0: nothing; within the list: replaces word i; past it: appends.
  void Put(int i, const AnsiString& text);
  // Width of word i, -1 when it has none.
  int GetSize(int i) const;
  void SetSize(int i, int width);

  int Count() const { return static_cast<int>(words.size()); }

  AnsiString separator;
  bool endReached = false;

 private:
  std::vector<AnsiString> words;
  // One "i=width" entry per word that has a width.
  std::vector<AnsiString> sizes;
};
