#pragma once
// The JSON reader of the request fronts: one document, an object or an array
// at its root, read into a tree of named nodes that keeps what a flattening
// needs and a general JSON model would lose:
//   - every member in document order, repeated names included;
//   - numbers as the text they were sent in (19.99 stays "19.99").
// Texts go in and come out as 8-bit Windows-1250 text.
//
// Nodes sit in one array in document order, each before its children, so a
// whole subtree is the index range [node, SubtreeEnd(node)) and nothing needs
// recursion, however deeply the input nests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/text.h"

enum class TJsonKind : std::uint8_t { jkNull, jkObject, jkArray, jkString, jkInteger, jkFloat, jkBool };

class TJsonDocument {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Reads 8-bit (Windows-1250) text. True when it is exactly one JSON object
  // or array (standard JSON, nothing but blanks around it). On failure the
  // document is empty and, unless the text was empty, the error is set.
  bool Parse(std::string_view ansiText);
  // The same for UTF-8 text; error positions then count UTF-8 bytes.
  bool ParseUtf8(std::string_view utf8Text);
  void Clear();
  // Bounds on what a document may hold, so that its size, not its shape,
  // sets the cost of reading it: objects and arrays nested deeper than
  // maxDepth, or more than maxNodes nodes (values, objects and arrays
  // together), make Parse fail as a syntax error would. 0: no bound.
  void SetLimits(std::size_t maxDepth, std::size_t maxNodes) {
    maxDepth_ = maxDepth;
    maxNodes_ = maxNodes;
  }

  bool Empty() const { return nodes_.empty(); }
  std::size_t Count() const { return nodes_.size(); }
  // The root is node 0 when the document is not empty.
  static constexpr std::size_t Root() { return 0; }

  TJsonKind Kind(std::size_t node) const { return nodes_[node].kind; }
  bool IsContainer(std::size_t node) const {
    return Kind(node) == TJsonKind::jkObject || Kind(node) == TJsonKind::jkArray;
  }
  // Members of objects have a name; the root and array elements have none
  // (their name reads as the empty text).
  bool HasName(std::size_t node) const { return nodes_[node].hasName; }
  std::string_view Name(std::size_t node) const;
  // The value of a scalar: a string with JSON's escapes decoded (characters
  // Windows-1250 lacks become '?'), a number as written, "true", "false",
  // "null". Empty for objects and arrays.
  std::string_view Text(std::size_t node) const;

  std::size_t Parent(std::size_t node) const;
  std::size_t FirstChild(std::size_t node) const;
  std::size_t NextSibling(std::size_t node) const;
  // One past the last node of the subtree.
  std::size_t SubtreeEnd(std::size_t node) const { return nodes_[node].end; }

  // Where the reading stopped on a syntax error: an offset into the text
  // given to Parse, its line (from 1) and the reader's message.
  bool HasError() const { return hasError_; }
  std::size_t ErrorPosition() const { return errorPosition_; }
  std::int32_t ErrorLine() const { return errorLine_; }
  const std::string& ErrorDescription() const { return errorDescription_; }

 private:
  struct Node {
    std::uint32_t nameOffset = 0, nameLength = 0;
    std::uint32_t textOffset = 0, textLength = 0;
    std::uint32_t parent = 0;
    std::uint32_t end = 0;
    TJsonKind kind = TJsonKind::jkNull;
    bool hasName = false;
  };
  friend class TJsonTreeBuilder;

  bool ParseInternal(std::string_view utf8, bool fromAnsi);

  std::vector<Node> nodes_;
  std::size_t maxDepth_ = 0, maxNodes_ = 0;
  std::string pool_;  // names and texts, 8-bit
  bool hasError_ = false;
  std::size_t errorPosition_ = 0;
  std::int32_t errorLine_ = 0;
  std::string errorDescription_;
};
