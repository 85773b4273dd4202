#include "editor/editor_settings.h"

#include <cmath>
#include <memory>

#include "platform/registry/registry.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_time.h"
#include "platform/system/file_system.h"

namespace {

std::unique_ptr<TRegistry> OpenForReading(const char* key) {
  auto reg = std::make_unique<TRegistry>(KEY_READ | KEY_WOW64_32KEY);
  reg->SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg->OpenKeyReadOnly(key)) return nullptr;
  return reg;
}

bool ReadStringValue(TRegistry& reg, const AnsiString& name, AnsiString& out) {
  const TRegDataType type = reg.GetDataType(name);
  if (type != rdString && type != rdExpandString) return false;
  try {
    out = reg.ReadString(name);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool ReadIntegerValue(TRegistry& reg, const AnsiString& name, int& out) {
  if (reg.GetDataType(name) != rdInteger) return false;
  try {
    out = reg.ReadInteger(name);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool IsLangOption(const AnsiString& word) {
  if (word.size() < 6) return false;
  const AnsiString head = word.substr(1, 5);
  return (word[0] == '-' || word[0] == '/') && (head == "lang:" || head == "LANG:" || head == "Lang:");
}

}  // namespace

AnsiString EditorCommandLine() {
  AnsiString line;
  for (int i = 1; i <= ParamCount(); ++i) {
    if (i > 1) line += ' ';
    line += ParamStr(i);
  }
  return line;
}

AnsiString LabelFileArgument(const AnsiString& command_line) {
  // Drop the language option words, keep everything else as written.
  AnsiString rest;
  std::size_t i = 0;
  while (i < command_line.size()) {
    std::size_t end = command_line.find_first_of(" \t", i);
    if (end == AnsiString::npos) end = command_line.size();
    const AnsiString word = command_line.substr(i, end - i);
    if (IsLangOption(word)) {
      // The blank after the option goes with it.
      i = end < command_line.size() ? end + 1 : end;
      continue;
    }
    rest += command_line.substr(i, end - i);
    if (end < command_line.size()) rest += command_line[end];
    i = end + 1;
  }
  AnsiString name = Trim(rest);
  if (name.empty() || FileExists(name)) return name;
  AnsiString unquoted;
  for (char c : name)
    if (c != '"') unquoted += c;
  return Trim(unquoted);
}

unsigned char BaseDpmFor(int pixels_per_inch) {
  const int dpm = static_cast<int>(std::ceil(pixels_per_inch * 0.03937));
  return static_cast<unsigned char>(dpm < 1 ? 1 : dpm > 255 ? 255 : dpm);
}

AnsiString ReadInstallFolder() {
  try {
    auto reg = OpenForReading(kInstallKey);
    AnsiString folder;
    if (reg && ReadStringValue(*reg, "Binaria", folder)) return folder;
  } catch (const Exception&) {
  }
  return "";
}

AnsiString TodaySample() {
  try {
    return FormatDateTime("yyyy'-'MM'-'dd", Now());
  } catch (const Exception&) {
    return "2000-01-01";
  }
}

AnsiString NowTimeSample() { return FormatDateTime("hh:nn", Now()); }

void LoadSampleValues(EditorView& view, char& moks_bc_type) {
  view.moks[34] = TodaySample();
  view.moks[35] = NowTimeSample();
  for (int i = 0; i < kFieldCount; ++i)
    if (i != 34 && i != 35) view.moks[static_cast<std::size_t>(i)] = view.mok_info[static_cast<std::size_t>(i)].example;
  moks_bc_type = 'A';

  std::unique_ptr<TRegistry> reg;
  try {
    reg = OpenForReading(kEditorKey);
  } catch (const Exception&) {
    return;
  }
  // Without the marker no saved set exists: the examples stay.
  if (!reg || !reg->ValueExists("mok_45")) return;
  for (int i = 0; i < kFieldCount; ++i) {
    if (i == 34 || i == 35) continue;
    AnsiString value;
    if (ReadStringValue(*reg, "mok_" + std::to_string(i), value)) view.moks[static_cast<std::size_t>(i)] = value;
  }
  for (int i : {2, 4}) {
    AnsiString letter;
    moks_bc_type = ReadStringValue(*reg, "mok_" + std::to_string(i) + "_type", letter) && !letter.empty()
                       ? letter[0]
                       : 'A';
  }
}

TNewLabelDefaults ReadNewLabelDefaults() {
  TNewLabelDefaults d;
  try {
    auto reg = OpenForReading(kEditorKey);
    if (!reg) return d;
    int value = 0;
    if (ReadIntegerValue(*reg, "Grid", value)) {
      const int x = value & 0xFF, y = (value >> 8) & 0xFF;
      if (x >= 2 && x <= 10 && y >= 2 && y <= 10 && (static_cast<unsigned>(value) >> 16) == 0) {
        d.grid_x_mm = x;
        d.grid_y_mm = y;
      }
    }
    if (ReadIntegerValue(*reg, "Label", value)) {
      const int w = value & 0xFFFF, h = (static_cast<unsigned>(value) >> 16) & 0xFFFF;
      if (w >= 10 && w <= 1189 && h >= 10 && h <= 1189) {
        d.label_width_mm = w;
        d.label_height_mm = h;
      }
    }
  } catch (const Exception&) {
  }
  return d;
}
