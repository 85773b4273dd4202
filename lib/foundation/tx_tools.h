#pragma once
// TxTools: the library's text value helper. A small value built around one
// 8-bit (Windows-1250) text, made on the stack for one expression; every
// operation reads the value and returns a position, a count, a flag or a new
// text. Nothing changes the helper's own value except assignment.
//
// Positions are 0-based, -1 means "not found". A "set" argument is a text
// whose characters are the members. Characters of code 0 are ordinary bytes
// here (the value carries its own length).
//
// Two rules for ignoring case:
//  - searches (FindStr, ContainsStr, CountStr, Str2Str) fold ASCII letters
//    only; every other byte, Polish letters included, must be equal;
//  - comparisons (Compare, NCompare, NCompareFrom) upper-case both sides with
//    the Windows-1250 mapping (Polish letters included) and compare bytes.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/classes/persistent.h"
#include "platform/rtl/text.h"

class TStrings;
class TCanvas;
class TVexListOfIntegers;

class TxTools {
 public:
  TxTools() = default;
  explicit TxTools(std::string_view value) : value_(value) {}
  explicit TxTools(const char* value) : value_(value ? value : "") {}
  TxTools(const TxTools&) = default;
  TxTools& operator=(const TxTools&) = default;

  const AnsiString& Value() const { return value_; }

  // --- Search and count -------------------------------------------------
  // A negative start counts as 0.
  int FindStr(std::string_view pattern, bool ignoreCase = false, int start = 0) const;
  int FindChar(char c, int start = 0) const;
  int FindAnyChar(std::string_view set, int start = 0) const;
  int FindAnyOtherChar(std::string_view set, int start = 0) const;
  bool ContainsStr(std::string_view pattern, bool ignoreCase = false) const;
  bool ContainsChar(char c) const;
  bool ContainsAnyChar(std::string_view set) const;
  bool ContainsAnyOtherChar(std::string_view set) const;
  // Non-overlapping occurrences; an empty pattern counts 0.
  int CountStr(std::string_view pattern, bool ignoreCase = false) const;
  int CountAnyChar(std::string_view set) const;
  int CountAnyOtherChar(std::string_view set) const;
  // Smallest byte 1..255 absent from the value; false (c untouched) when all
  // 255 occur.
  bool FindCharNotContained(char& c) const;

  // --- Comparison: -1, 0 or 1, value against text ---------------------------
  int Compare(std::string_view text, bool ignoreCase = false) const;
  // Over at most the first n characters; n == 0 gives 0, n < 0 compares all.
  int NCompare(std::string_view text, int n, bool ignoreCase = false) const;
  // NCompare(text, n, ignoreCase) on ExtractFrom(start, n) of the value.
  int NCompareFrom(int start, std::string_view text, int n, bool ignoreCase = false) const;

  // --- Editing (each returns a new text) ---------------------------------
  // A pos outside 0..length-1 appends at the end.
  AnsiString InsStr(int pos, std::string_view text) const;
  AnsiString InsChar(int pos, char c) const;
  AnsiString CharNo2Str(int pos, std::string_view text) const;
  AnsiString CharNo2Char(int pos, char c) const;
  AnsiString Chars2Str(char c, std::string_view text) const;
  AnsiString Chars2Char(char oldChar, char newChar) const;
  AnsiString AnyChar2Str(std::string_view set, std::string_view text) const;
  AnsiString AnyChar2Char(std::string_view set, char c) const;
  // One-pass translation of from[j] to to[j] for j below the shorter length.
  AnsiString Chars2Chars(std::string_view from, std::string_view to) const;
  // The first occurrence of from replaced by to.
  AnsiString Str2Str(std::string_view from, std::string_view to, bool ignoreCase = false) const;
  // A negative start counts as 0 and does not shorten count.
  AnsiString DelCharsFrom(int start, int count) const;
  AnsiString DelCharNo(int pos) const;
  AnsiString DelChars(char c) const;
  AnsiString DelAnyChar(std::string_view set) const;
  AnsiString DelAnyOtherChar(std::string_view set) const;
  // A negative start shortens count by its amount and counts as 0.
  AnsiString ExtractFrom(int start, int count) const;
  // Cut (on the left / on the right) to at most max, filled up to at least
  // min; min < 0 counts as 0, max < min counts as min.
  AnsiString PadLeft(char fill, int min, int max) const;
  AnsiString PadRight(char fill, int min, int max) const;

  // --- Words and fields --------------------------------------------------
  // Word n (0-based) between runs of separators; an empty set gives the
  // whole value.
  AnsiString SelectWord(int n, std::string_view separators) const;
  // Field n: a repeat of the same separator ends a further (empty) field, a
  // run of different separators ends one field. missing tells it is absent.
  AnsiString SelectWordEx(int n, bool& missing, std::string_view separators) const;
  // Clears the list and splits the value at every separator into wide
  // items; the text after the last separator is added only when not empty.
  // Returns the number of items in the list.
  int ParseLineFields(TStrings& list, char separator) const;
  int ParseLineFields(std::vector<UnicodeString>& list, char separator) const;

  // --- Decimal sub-strings -----------------------------------------------
  // True and the number when the count characters of array from pos are all
  // decimal digits inside length and the number fits 0..2147483647; false
  // (number 0) otherwise. A count of 0 or less gives 0 and true.
  static bool DecodeSubStringToUnsignedInt(int& number, int pos, int count, const char* array,
                                           int length);
  // Writes number as width digits with leading zeros at array+pos (no
  // terminator). False, writing nothing, when it does not fit or number < 0.
  static bool EncodeUnsignedIntToSubString(int pos, int width, char* array, int number);
  // The number the count characters from pos spell; raises Exception
  // ("[TxTools::SubStringToUnsignedInt] ...") on anything else.
  int SubStringToUnsignedInt(int pos, int count) const;

  // --- Hexadecimal -------------------------------------------------------
  // The digit of the lowest 4 bits of v.
  static char Hex2Char(std::uint32_t v, bool upperCase = true);
  // 0..15 for a hexadecimal digit; 0 and ok = false for anything else; 0 and
  // nothing read when ok is false on entry.
  static int Char2Hex(char c, bool& ok);
  // min(digits, 8) digits of v, most significant first; digits <= 0: empty.
  static AnsiString FromHexN(std::uint32_t v, int digits, bool upperCase = true);
  // The first min(digits, 8) characters read as a hexadecimal number; a bad
  // digit or a short value gives 0 and ok = false.
  std::uint32_t ToHexN(int digits, bool& ok) const;

  // --- SQL literals --------------------------------------------------------
  // Selects the form of ToDBField: 1 plus-joined ("'a' + char(9)"), 2 MySQL
  // (Chars2StrMySQL), 3 PostgreSQL (Chars2StrPostgre), 5 SQLite ('it''s',
  // backslashes kept, control bytes as char(N) joined by ||), anything else the
  // escaped form ('it''s', backslashes doubled, CR/LF as \x0D / \x0A).
  static inline int DBLiterals = 0;
  // Whether the character may stand unchanged inside a quoted literal.
  static bool DBPrintableChar(char c);
  // The value (cut to maxLength when 0 <= maxLength < length) as an SQL
  // string expression in the form DBLiterals selects.
  AnsiString ToDBField(int maxLength = -1) const;
  AnsiString Chars2StrPostgre() const;
  AnsiString Chars2StrMySQL() const;
  // Trimmed of codes 0..32; one blank when nothing is left.
  AnsiString ToASEParam() const;

  // --- Code pages and letters ----------------------------------------------
  // Windows-1250 <-> OEM code page 852, same length.
  AnsiString ToOEM() const;
  AnsiString FromOEM() const;
  // Polish letters to their plain Latin letters.
  AnsiString NoPl() const;
  // Without the characters of codes 0..31 and 127.
  AnsiString DelControlCodes() const;
  // One character between UTF-16 and Windows-1250; unrepresentable
  // characters become the conversion's '?'.
  static char ConvertWchartToChar(char16_t w);
  static char16_t ConvertCharToWchart(char c);

  // --- Word wrap (word_wrap.cpp) ---------------------------------------------
  // Widths are measured with the canvas's TextWidth in its current font; a
  // null canvas measures every text as 0 wide (nothing is broken for width).
  //
  // The value broken into lines that fit width, joined by CR LF. Tabs become
  // tabSize blanks (none for tabSize <= 0); with accelerators a single "&"
  // is not measured and "&&" measures as one "&", but the lines keep them.
  // A line breaks after its last blank (the blank is dropped), else before
  // its last character; every line keeps at least one character.
  AnsiString AutoBreak(TCanvas* canvas, int width, int tabSize, bool accelerators) const;
  // The same with a character count in place of the measured width.
  AnsiString AutoBreakText(int maxChars, int tabSize) const;
  // Lays the value out as display lines: leading blanks of a line dropped,
  // tabs as tabSize (1..64) blanks, "&&" shown as "&", the first single "&"
  // taken as the accelerator (when accelerators). A line breaks after a
  // blank that follows a word (the blank stays at its end), or anywhere in
  // its first word. With maxLines > 0 the last allowed line is not broken
  // for width; hard line ends always make lines. Each list is optional and
  // cleared first: lines gets the display lines, lineWidths their widths,
  // accelerator the line, left and right edge of the accelerator character.
  // Returns the number of lines.
  int AutoBreakEx(TCanvas* canvas, int width, int tabSize, TStrings* lines, TVexListOfIntegers* lineWidths,
                  TVexListOfIntegers* accelerator, bool accelerators, int maxLines) const;

  // --- Path parts (path_parts.cpp) --------------------------------------------
  // Splitting accepts '/' and '\\' alike; joining writes '/'. A drive is two
  // characters ending in ':' at the start ("C:"), kept for paths written the
  // Windows way. Only the first MaxPathLength characters are looked at.
  static constexpr int MaxPathLength = 4096;
  static constexpr int MaxNameLength = 255;
  // drive (first character and ':'), directory (with a '/' added unless it
  // ends with a separator), file name, extension (a '.' added unless it
  // starts with one); each only when not empty. Cut to MaxPathLength.
  static AnsiString MakePath(std::string_view drive, std::string_view directory, std::string_view fileName,
                             std::string_view extension);
  AnsiString Drive() const;          // "C:" or ""
  AnsiString Directory() const;      // with its final separator; a final "." or ".." belongs here
  AnsiString FileName() const;       // without extension
  AnsiString FileExtension() const;  // from the last dot, the dot included
  bool IsFileMask() const;           // the part after the directory holds '*' or '?'
  // The process's current directory ("" when it cannot be read).
  static AnsiString CurrentDirectory();
  // Makes directory the process's current directory; false when that fails.
  static bool SetCurrentDirectoryA(std::string_view directory);

  // --- Message box (msg_box.cpp) ----------------------------------------------
  // A replacement for the message box: called with the result preset to 2
  // (cancel), the text, the caption and the MB_ flags; the result it leaves
  // is the button pressed. Set when its object or its function is.
  using TMsgBoxEvent = TClosure<int&, const AnsiString&, const AnsiString&, long>;
  static inline TMsgBoxEvent OnMsgBox;
  // Asks through OnMsgBox when it is set, else through the application's
  // message box (modal; the main thread only). Returns the ID of the button
  // pressed (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, ...).
  static int MsgBox(std::string_view text, std::string_view caption, long flags);

 private:
  std::vector<AnsiString> SplitLineFields(char separator) const;

  AnsiString value_;
};
