#pragma once
// The run-time library's number <-> text conversions and trimming.
//
// 8-bit texts are Windows-1250, wide texts UTF-16. Number texts that face
// the user follow the process-wide format settings (decimal separator);
// nothing here uses the C locale. Failures raise EConvertError with the
// run-time library's message ("'x' is not a valid integer value").
#include <cstdint>
#include <string_view>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

// ---- integers
AnsiString IntToStr(int value);
AnsiString IntToStr(long value);
AnsiString IntToStr(long long value);
AnsiString IntToStr(unsigned value);
AnsiString IntToStr(unsigned long value);
AnsiString IntToStr(unsigned long long value);
UnicodeString IntToStrW(long long value);
// Upper-case hexadecimal, at least `digits` digits (left-padded with '0').
AnsiString IntToHex(unsigned long long value, int digits);

// Blanks before the number are skipped; an optional sign, then decimal
// digits, or "$", "0x" or "x" and hexadecimal digits; nothing may follow.
// Values outside the target type's range are refused.
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt(std::u16string_view s, int& value);
bool TryStrToInt64(std::string_view s, std::int64_t& value);
bool TryStrToInt64(std::u16string_view s, std::int64_t& value);
int StrToInt(std::string_view s);
int StrToInt(std::u16string_view s);
std::int64_t StrToInt64(std::string_view s);
std::int64_t StrToInt64(std::u16string_view s);
int StrToIntDef(std::string_view s, int def);
int StrToIntDef(std::u16string_view s, int def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);

// ---- floating point
// Text: optional blanks, optional sign, digits with at most one decimal
// separator (the settings' DecimalSeparator only) and at least one digit,
// an optional exponent ("E" or "e", optional sign, digits), optional
// blanks. No thousand separators. A value too large for a double is refused;
// one too small becomes zero.
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs);
bool TryStrToFloat(std::u16string_view s, double& value);
bool TryStrToFloat(std::u16string_view s, double& value, const TFormatSettings& fs);
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& fs);
double StrToFloat(std::u16string_view s);
double StrToFloat(std::u16string_view s, const TFormatSettings& fs);
double StrToFloatDef(std::string_view s, double def);

// Shortest general form with up to 15 significant digits and the
// settings' decimal separator: 1.5 -> "1,5", 1e20 -> "1E20", 1e-5 -> "1E-5",
// 0.0001 -> "0,0001". Infinities and NaN give "INF", "-INF" and "NAN".
AnsiString FloatToStr(double value);
AnsiString FloatToStr(double value, const TFormatSettings& fs);

// Formats with a picture: "0" a digit always shown, "#" a digit shown when
// significant, "." the decimal separator's place, "," thousand separators,
// "E+"/"E-"/"e+"/"e-" followed by "0"s an exponent, quoted text and other
// characters as they are, ";" separating the sections for positive,
// negative and zero values. Rounds half away from zero.
AnsiString FormatFloat(std::string_view format, double value);
AnsiString FormatFloat(std::string_view format, double value, const TFormatSettings& fs);

// ---- trimming: characters of code 0..32 at the ends.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
UnicodeString Trim(std::u16string_view s);
UnicodeString TrimLeft(std::u16string_view s);
UnicodeString TrimRight(std::u16string_view s);
