/*
 * Turns JSON text into a flat node array plus one shared character pool, and answers tree
 * navigation from node indexes alone. ParseInternal clears the document, then runs the SAX parser,
 * whose events drive a builder that writes straight into the document's nodes_ and pool_. A
 * builder handler that returns false stops the parse. On failure the partial tree is dropped, and
 * the builder's error state becomes a description, a line and a position counted in the caller's
 * encoding.
 */
#include "platform/json/json_reader.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace {

// Stored as the root's parent; Parent() turns it into npos. The input size bound in ParseInternal
// is derived from it too.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// True when every byte is ASCII: the text is then the same in UTF-8 and in
// Windows-1250 and needs no conversion.
bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Goes by spelling, not value: 3.0 and 1e3 are floats, a 30-digit whole number is not.
bool WrittenAsFloat(std::string_view number) {
  return number.find_first_of(".eE") != std::string_view::npos;
}

}  // namespace

// Builds the node array from nlohmann's event interface, which reads without
// recursion and reports numbers with the text they were written in.
class TJsonTreeBuilder {
 public:
  using json = nlohmann::ordered_json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit TJsonTreeBuilder(TJsonDocument& doc) : doc_(doc) {}

  bool null() { return Scalar(TJsonKind::jkNull, "null"); }
  bool boolean(bool v) { return Scalar(TJsonKind::jkBool, v ? "true" : "false"); }
  bool number_integer(number_integer_t v) { return Scalar(TJsonKind::jkInteger, std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) { return Scalar(TJsonKind::jkInteger, std::to_string(v)); }
  bool number_float(number_float_t, const string_t& text) {
    // Integers too long for 64 bits arrive here too, with their text.
    return Scalar(WrittenAsFloat(text) ? TJsonKind::jkFloat : TJsonKind::jkInteger, text);
  }
  bool string(string_t& v) {
    if (IsAscii(v)) return Scalar(TJsonKind::jkString, v);
    return Scalar(TJsonKind::jkString, Utf8ToAnsi(v));
  }
  bool binary(binary_t&) { return false; }  // not part of JSON text
  // Creates no node: the name waits here until the value's own event reaches Add.
  bool key(string_t& name) {
    if (IsAscii(name))
      pendingName_.assign(name);
    else
      pendingName_ = Utf8ToAnsi(name);
    hasPendingName_ = true;
    return true;
  }
  bool start_object(std::size_t) { return Open(TJsonKind::jkObject); }
  bool start_array(std::size_t) { return Open(TJsonKind::jkArray); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    errorPosition_ = position;
    errorMessage_ = ex.what();
    syntaxError_ = true;
    return false;
  }

  void Fail(const std::string& message) {
    errorMessage_ = message;
    syntaxError_ = true;
  }

  bool rootRefused() const { return rootRefused_; }
  bool syntaxError() const { return syntaxError_; }
  std::size_t errorPosition() const { return errorPosition_; }
  const std::string& errorMessage() const { return errorMessage_; }

 private:
  // Must run before Add: with maxNodes_ at 6, the seventh node finds six stored and is refused.
  bool Room() {
    if (doc_.maxNodes_ && doc_.nodes_.size() >= doc_.maxNodes_) {
      Fail("the JSON document holds too many values");
      return false;
    }
    return true;
  }
  // Records offsets rather than pointers, because pool_ may move as it grows. The parent is the
  // innermost container still open.
  std::uint32_t Add(TJsonKind kind, std::string_view text) {
    TJsonDocument::Node n;
    n.kind = kind;
    n.parent = open_.empty() ? kNone : open_.back();
    if (hasPendingName_) {
      n.hasName = true;
      n.nameOffset = static_cast<std::uint32_t>(doc_.pool_.size());
      n.nameLength = static_cast<std::uint32_t>(pendingName_.size());
      doc_.pool_ += pendingName_;
      // Uses the name up, so that in {"a":[1]} the array takes "a" and the element 1 stays
      // unnamed.
      hasPendingName_ = false;
    }
    n.textOffset = static_cast<std::uint32_t>(doc_.pool_.size());
    n.textLength = static_cast<std::uint32_t>(text.size());
    doc_.pool_ += text;
    auto index = static_cast<std::uint32_t>(doc_.nodes_.size());
    // Final for a scalar or an empty container; Close moves it past the descendants of any other
    // container.
    n.end = index + 1;
    doc_.nodes_.push_back(n);
    return index;
  }
  bool Scalar(TJsonKind kind, std::string_view text) {
    // A container root would already have added node 0, so a scalar arriving now is itself the
    // root.
    if (doc_.nodes_.empty()) {
      rootRefused_ = true;  // the root must be an object or an array
      return false;
    }
    if (!Room()) return false;
    Add(kind, text);
    return true;
  }
  bool Open(TJsonKind kind) {
    if (!Room()) return false;
    if (doc_.maxDepth_ && open_.size() >= doc_.maxDepth_) {
      Fail("the JSON document is nested too deeply");
      return false;
    }
    // Add runs before the push, while open_.back() is still the parent; otherwise the container
    // would be stored under another node.
    open_.push_back(Add(kind, {}));
    return true;
  }
  bool Close() {
    // The parser reports an end only after its matching start, so open_ has an entry here.
    std::uint32_t index = open_.back();
    open_.pop_back();
    doc_.nodes_[index].end = static_cast<std::uint32_t>(doc_.nodes_.size());
    return true;
  }

  TJsonDocument& doc_;
  std::vector<std::uint32_t> open_;
  std::string pendingName_;
  bool hasPendingName_ = false;
  bool rootRefused_ = false;
  bool syntaxError_ = false;
  std::size_t errorPosition_ = 0;
  std::string errorMessage_;
};

// Leaves maxDepth_ and maxNodes_ alone, so limits set once hold for later parses.
void TJsonDocument::Clear() {
  nodes_.clear();
  pool_.clear();
  hasError_ = false;
  errorPosition_ = 0;
  errorLine_ = 0;
  errorDescription_.clear();
}

bool TJsonDocument::Parse(std::string_view ansiText) {
  return ParseInternal(AnsiToUtf8(ansiText), true);
}

bool TJsonDocument::ParseUtf8(std::string_view utf8Text) { return ParseInternal(utf8Text, false); }

bool TJsonDocument::ParseInternal(std::string_view utf8, bool fromAnsi) {
  Clear();
  if (utf8.empty()) return false;  // no document and no error
  // Node offsets are 32-bit; names and texts never outgrow the input much.
  if (utf8.size() >= kNone / 4) {
    hasError_ = true;
    errorDescription_ = "JSON text too long";
    errorLine_ = 1;
    return false;
  }
  // Names and texts together are never much longer than the input.
  pool_.reserve(utf8.size());
  TJsonTreeBuilder builder(*this);
  bool ok = false;
  try {
    ok = nlohmann::ordered_json::sax_parse(utf8, &builder, nlohmann::ordered_json::input_format_t::json,
                                           /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    builder.Fail(e.what());
  }
  if (ok) return true;

  // Events before the failure may already have stored nodes and text; a failed parse must leave
  // the document empty.
  nodes_.clear();
  pool_.clear();
  hasError_ = true;
  std::size_t utf8Offset = 0;
  if (builder.rootRefused()) {
    errorDescription_ = "the JSON root is neither an object nor an array";
  } else {
    errorDescription_ = builder.errorMessage();
    // The reader counts the characters it has read; the last one is at fault.
    utf8Offset = std::min(builder.errorPosition() > 0 ? builder.errorPosition() - 1 : 0, utf8.size());
  }
  std::string_view before = utf8.substr(0, utf8Offset);
  errorLine_ = 1 + static_cast<std::int32_t>(std::count(before.begin(), before.end(), '\n'));
  if (!fromAnsi) {
    errorPosition_ = utf8Offset;
  } else {
    // One 8-bit character per UTF-8 sequence.
    errorPosition_ = static_cast<std::size_t>(std::count_if(
        before.begin(), before.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  }
  return false;
}

// The view points into pool_, so it must not be used after the next parse or Clear. The same goes
// for Text.
std::string_view TJsonDocument::Name(std::size_t node) const {
  const Node& n = nodes_[node];
  return std::string_view(pool_).substr(n.nameOffset, n.nameLength);
}

std::string_view TJsonDocument::Text(std::size_t node) const {
  const Node& n = nodes_[node];
  return std::string_view(pool_).substr(n.textOffset, n.textLength);
}

std::size_t TJsonDocument::Parent(std::size_t node) const {
  std::uint32_t p = nodes_[node].parent;
  return p == kNone ? npos : p;
}

// Children directly follow their container, so the first is node + 1; an empty container ends
// there and has none.
std::size_t TJsonDocument::FirstChild(std::size_t node) const {
  return IsContainer(node) && nodes_[node].end > node + 1 ? node + 1 : npos;
}

// Skips the whole subtree. In {"a":[1,2],"b":3} the array is node 1 and ends at 4, below the
// root's end of 5, so its sibling is node 4. Node 3 ends at 4, which is also its parent's end, so
// it is the last child.
std::size_t TJsonDocument::NextSibling(std::size_t node) const {
  std::size_t p = Parent(node);
  if (p == npos) return npos;
  std::size_t next = nodes_[node].end;
  return next < nodes_[p].end ? next : npos;
}
