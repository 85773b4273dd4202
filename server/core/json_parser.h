#pragma once
// Flattening of a JSON request: every member is found by its bare name,
// whatever object or array it sits in.
//   - keyList holds the name of every node met, in document order (the root
//     and array elements with the empty name);
//   - valueMap maps the name of every scalar member to its value text; the
//     first occurrence in document order wins;
//   - getKey ignores letter case, getValue needs the exact name.
// Strings come out with JSON's escapes decoded, numbers as the text they were
// sent in, and true, false and null as those words.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/json/json_reader.h"
#include "platform/rtl/text.h"

class JSONParser {
 public:
  // A request nested deeper, or holding more values (objects and arrays
  // included), is refused as no JSON: a line of the longest length then
  // costs about as much as any other, whatever it holds.
  static constexpr std::size_t MAX_DEPTH = 256;
  static constexpr std::size_t MAX_VALUES = 65536;

  JSONParser() = default;
  JSONParser(const JSONParser&) = delete;
  JSONParser& operator=(const JSONParser&) = delete;

  // Parses the request text (8-bit) and flattens it. False, with an empty map
  // and the error members set, when the text is not one JSON object or array
  // (an empty text sets no error).
  bool Init(const AnsiString& text);
  // The same from a document already read (with the limits above, by the
  // caller); false when it holds no document.
  bool Init(const TJsonDocument& doc);
  // The value under exactly that name; "" when there is none.
  AnsiString getValue(const AnsiString& name) const;
  // True when some node carries the name, letter case ignored.
  bool getKey(const AnsiString& name) const;

  // Where the reader stopped on a syntax error (an offset into the text),
  // its message and line; npos, empty and 0 otherwise.
  static constexpr std::size_t npos = TJsonDocument::npos;
  std::size_t errorPos = npos;
  std::string errorDesc;
  std::int32_t errorLine = 0;

  std::unordered_map<AnsiString, AnsiString> valueMap;
  std::vector<AnsiString> keyList;

 private:
  // Flattens a node and its subtree.
  void fillMap(const TJsonDocument& doc, std::size_t node);
};
