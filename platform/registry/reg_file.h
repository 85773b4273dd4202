#pragma once
// The registry's keys and values in memory, and their text form: the
// registry editor's export format ("Windows Registry Editor Version 5.00").
//
// Names and texts are kept in UTF-8 here, so that a name or text with
// characters outside Windows-1250 survives untouched; the TRegistry layer
// converts to and from 8-bit text. Value data is kept as Windows stores it:
// REG_SZ and REG_EXPAND_SZ as UTF-16LE with the terminating zero, REG_DWORD
// as four little-endian bytes, every other type as its raw bytes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;
constexpr std::uint32_t REG_QWORD = 11;

struct TRegValue {
  std::string name;  // UTF-8; empty for the key's default value ("@")
  std::uint32_t type = REG_NONE;
  std::string data;  // raw bytes as Windows keeps them
};

class TRegKey {
 public:
  TRegKey() = default;
  explicit TRegKey(std::string name) : name_(std::move(name)) {}
  TRegKey(const TRegKey& other);
  TRegKey& operator=(const TRegKey&) = delete;

  const std::string& Name() const { return name_; }
  // Sub-keys, in the order of their folded names (as the registry lists them).
  const std::map<std::string, std::unique_ptr<TRegKey>>& SubKeys() const { return subKeys_; }
  const std::vector<TRegValue>& Values() const { return values_; }

  // Matched without regard to letter case.
  TRegKey* FindSubKey(std::string_view name) const;
  TRegKey* AddSubKey(std::string_view name);  // finds or creates
  bool DeleteSubKey(std::string_view name);
  const TRegValue* FindValue(std::string_view name) const;
  // Sets a value; a new one is added after the existing ones, an existing one
  // keeps its place and the spelling of its name.
  void SetValue(std::string_view name, std::uint32_t type, std::string data);
  bool DeleteValue(std::string_view name);

  // The key at a path of names below this one, or null.
  TRegKey* Find(const std::vector<std::string>& path);
  const TRegKey* Find(const std::vector<std::string>& path) const {
    return const_cast<TRegKey*>(this)->Find(path);
  }
  TRegKey* Create(const std::vector<std::string>& path);

 private:
  std::string name_;
  std::map<std::string, std::unique_ptr<TRegKey>> subKeys_;
  std::vector<TRegValue> values_;
  // Folded value name -> its place in values_, so that a key with many
  // values is read and changed without comparing every name.
  std::unordered_map<std::string, std::size_t> valueIndex_;
};

// Keys nest at most this many levels below the root, as on Windows. The
// tree is walked and freed recursively, so a deeper key is neither read
// from a file nor created.
constexpr std::size_t kMaxRegKeyDepth = 512;

// True when a key or value name can be written to the file and read back:
// it holds no control character (a line break would end the line midway).
bool IsWritableRegName(std::string_view utf8Name);

// The folded form under which names are compared: upper case through the
// Windows-1250 table where a character has a byte there, ASCII rules
// elsewhere.
std::string FoldRegName(std::string_view utf8Name);

// Parses a registry file (UTF-8, with or without byte-order mark; UTF-16LE
// with its byte-order mark, as the Windows registry editor exports; or the
// older "REGEDIT4" form in Windows-1250) whose sections must lie under
// rootName ("HKEY_CURRENT_USER"). Returns the root key. Lines that cannot be
// understood are counted in *badLines and skipped; values of other types
// (hex(7), hex(b), ...) are kept as they are.
std::unique_ptr<TRegKey> ParseRegFile(std::string_view text, std::string_view rootName,
                                      int* badLines);
// The text of a registry file: the header, then a section for every key
// (the root only when it has values), parents first, sub-keys in registry
// order; lines end with CR LF, as the registry editor writes them.
std::string FormatRegFile(const TRegKey& root, std::string_view rootName);

// UTF-16LE (with or without the terminating zero) <-> UTF-8.
std::string Utf16LeToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LeZ(std::string_view utf8);  // with the terminating zero
