#pragma once
// Edit masks of the masked edits: "mask;save-literals;blank".
//
// The mask's characters: L and l a letter (required, optional), A and a a
// letter or digit, C and c any character, 0 and 9 a digit, # a digit or a
// sign (optional); > turns what follows to upper case, < to lower case, <>
// back to as typed; \ takes the next character literally; : and / stand
// for the time and the date separator of the format settings, _ for a
// blank; ! is accepted and ignored; any other character is a literal. The
// second field "0" keeps the literals out of the text (they are kept
// otherwise), the third field is the character shown in empty positions
// ('_' by default).
//
// The edit shows the display text (every position, literals included,
// empty ones as the blank character); its text is the display text with
// empty positions as spaces and trailing spaces removed, with or without
// the literals as the mask says.
#include <vector>

#include "platform/rtl/text.h"

class TEditMask {
 public:
  TEditMask() = default;
  explicit TEditMask(const UnicodeString& mask);

  bool Empty() const { return pos_.empty(); }
  bool SaveLiterals() const { return save_literals_; }
  char16_t Blank() const { return blank_; }
  int Length() const { return static_cast<int>(pos_.size()); }

  // The display text of an empty edit.
  UnicodeString EmptyText() const;
  // A value (with or without literals) laid into the display text.
  UnicodeString Format(const UnicodeString& value) const;
  // Typing ch with the caret at `caret`: the character goes into the first
  // position at or after the caret that takes it (literals typed over are
  // stepped across); false when it is refused.
  bool Type(UnicodeString& display, int& caret, char16_t ch) const;
  // Backspace empties the position before the caret; Delete the one at it.
  void Backspace(UnicodeString& display, int& caret) const;
  void Delete(UnicodeString& display, int caret) const;
  // The text of a display text, as stored.
  UnicodeString Text(const UnicodeString& display) const {
    return save_literals_ ? TextWithLiterals(display) : TextWithoutLiterals(display);
  }
  UnicodeString TextWithLiterals(const UnicodeString& display) const;
  UnicodeString TextWithoutLiterals(const UnicodeString& display) const;
  // Every required position is filled.
  bool Complete(const UnicodeString& display) const;

 private:
  enum Case { kAsTyped, kUpper, kLower };
  struct Pos {
    bool literal = false;
    char16_t ch = 0;    // the literal, or the mask character of a slot
    bool required = false;
    Case shift = kAsTyped;
  };
  // The character as the slot takes it (case applied), 0 when refused.
  char16_t Accept(const Pos& p, char16_t ch) const;
  std::vector<Pos> pos_;
  bool save_literals_ = true;
  char16_t blank_ = u'_';
};
