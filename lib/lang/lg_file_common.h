#pragma once
// What the open-text and the scrambled language file share: status
// letters, the cleaning of contexts and header values, the record header
// test and the writing of a whole file. Used by the language code only.
#include <string_view>

#include "lib/foundation/m_file.h"
#include "lib/lang/lg_tools.h"
#include "platform/rtl/text.h"

namespace lg_file {

// Status letters by value (0..4); a file may write them in either case.
inline constexpr std::string_view kStatusLetters = "NUCLE";

char StatusLetter(TMLgToolsStringStatus status);

AnsiString TrimBlanksAndControls(std::string_view s);

// The context as a record header line can carry it: trimmed, and with no
// backslash (which would end it early on reading; written as "/") and no
// control character (which would break the line; written as a blank).
AnsiString CleanContext(const AnsiString& context);

// Trimmed, the line begins with "\MODULE:" (any letter case).
bool IsRecordHeaderLine(const AnsiString& line);

// The lines of a record block: "@" an original segment, ">" a translation
// segment, a record header line, or anything else.
enum class RecordLine { Original, Translation, Header, Other };
RecordLine KindOfRecordLine(const AnsiString& line);

// Opens the language file for reading from its start.
void OpenForReading(TMFile& file, const AnsiString& path);

// A "\PRODUCT:", "\VERSION:" or "\LANGUAGE:" line (first column, any letter
// case) sets that property of the database when it is still empty.
void TakeHeaderLine(TMLgTools& db, const AnsiString& line);

// Replaces the file with `content`: written to a temporary file beside it
// and renamed over it. Raises the file error F/109 with the system's error.
void WriteWholeLanguageFile(const AnsiString& path, std::string_view content);

}  // namespace lg_file
