#pragma once
// The names of the 339 label variables. A variable's field id is its index
// plus 1; label files refer to variables by field id, clients by name. Names
// are matched byte for byte: letter case counts and nothing is trimmed.
#include <array>
#include <string_view>

constexpr int MOKVANE_COUNT = 339;

// Names in order of field id (index 0 is field id 1).
extern const std::array<const char*, MOKVANE_COUNT> MokvaneNames;

// Index 0..338 of the variable with exactly this name, or -1.
int MokvaneIndex(std::string_view name);
// Field id 1..339 of the variable with exactly this name, or 0.
inline int MokvaneFieldId(std::string_view name) { return MokvaneIndex(name) + 1; }
// Name of the variable at an index 0..338; nullptr outside the table.
const char* MokvaneName(int index);
