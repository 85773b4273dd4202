#pragma once
// Inside the GUI layer only: whole-file reads and writes for pictures.
#include <cstdint>
#include <vector>

#include "platform/rtl/text.h"

namespace qx::gui {
// Throws EOSError when the file cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const UnicodeString& name);
// Writes a temporary file in the same folder and renames it over `name`;
// throws EOSError on failure (the old file is then untouched).
void WriteWholeFile(const UnicodeString& name, const std::vector<std::uint8_t>& data);
}  // namespace qx::gui
