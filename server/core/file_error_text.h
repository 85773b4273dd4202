#pragma once
// The print servers' words for a file call that failed: the message, then a
// line naming the cause and the file.
#include <cstdint>

#include "platform/rtl/text.h"

// `code` is the Windows error number of the failed call.
AnsiString FileErrorText(const AnsiString& message, const AnsiString& path, std::uint32_t code);
// A text of the driver worker's language module (the file of waiting labels
// is said in the same words in every build).
AnsiString SpoolText(const char* textId, const char* polishUtf8);
