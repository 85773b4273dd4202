#pragma once
// The system's text types and their conversions.
//
// AnsiString holds Windows-1250 bytes, exactly as the originals stored them
// (label files, language files, requests after decoding, DDE data);
// UnicodeString holds UTF-16. Text becomes UTF-8 only where it leaves for
// Linux (file names, Qt, TCP lines, the terminal). All conversions use our
// own fixed tables, never the process locale.
#include <string>
#include <string_view>

using AnsiString = std::string;
using UnicodeString = std::u16string;
using Utf8String = std::string;

// Windows-1250 <-> UTF-16. Characters Windows-1250 cannot hold become '?'.
UnicodeString AnsiToWide(std::string_view ansi);
AnsiString WideToAnsi(std::u16string_view wide);
char16_t AnsiCharToWide(char c);
// false when the character has no Windows-1250 byte.
bool WideCharToAnsi(char16_t w, char& out);

// UTF-8 <-> UTF-16. Malformed UTF-8 and lone surrogates become U+FFFD.
UnicodeString Utf8ToWide(std::string_view utf8);
Utf8String WideToUtf8(std::u16string_view wide);

// Windows-1250 <-> UTF-8, for text that leaves or enters the process.
Utf8String AnsiToUtf8(std::string_view ansi);
AnsiString Utf8ToAnsi(std::string_view utf8);

// Code page 852 (the OEM code page) <-> Windows-1250, as CharToOem and
// OemToChar convert; characters the target cannot hold become '?'.
AnsiString CharToOem(std::string_view ansi);
AnsiString OemToChar(std::string_view oem);
// Mazovia (the Polish DOS code page 667) <-> Windows-1250, in the same way.
AnsiString AnsiToMazovia(std::string_view ansi);
AnsiString MazoviaToAnsi(std::string_view mazovia);
// The "general ASCII" of printers without national characters: each Polish
// letter becomes its plain letter, followed (overstrike) by a backspace and
// its mark; every other byte stays.
AnsiString AnsiToGeneralAscii(std::string_view ansi, bool overstrike);

// Windows-1250 letter case, Polish letters included.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
// Comparisons through the upper-case mapping: <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// ASCII-only letter case.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// UTF-16 letter case through Windows-1250 where the character has a byte
// there, ASCII rules elsewhere.
UnicodeString WideUpperCase(std::u16string_view s);
UnicodeString WideLowerCase(std::u16string_view s);

// Handy literals for tests and built-in texts written in UTF-8 source.
inline AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8); }
inline UnicodeString W(std::string_view utf8) { return Utf8ToWide(utf8); }
