#include "server/driver/html_parser.h"

#include <array>
#include <string_view>

#include "platform/gui/canvas.h"

namespace driver {
namespace {

enum class Tag { None, Html, EndHtml, Bold, EndBold, Under, EndUnder, Break };

struct TagName {
  std::string_view text;
  Tag tag;
};
constexpr TagName kTags[] = {
    {"<html>", Tag::Html}, {"</html>", Tag::EndHtml}, {"<b>", Tag::Bold},   {"</b>", Tag::EndBold},
    {"<u>", Tag::Under},   {"</u>", Tag::EndUnder},   {"<br>", Tag::Break},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The tag that stands complete at `pos` (letters in either case, brackets
// and slash exactly), and its length.
Tag MatchTag(std::string_view in, std::size_t pos, std::size_t& length) {
  if (in[pos] != '<') return Tag::None;
  for (const TagName& t : kTags) {
    if (in.size() - pos < t.text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < t.text.size() && same; ++k) same = Lower(in[pos + k]) == t.text[k];
    if (same) {
      length = t.text.size();
      return t.tag;
    }
  }
  return Tag::None;
}

bool IsStyleTag(Tag t) { return t == Tag::Bold || t == Tag::EndBold || t == Tag::Under || t == Tag::EndUnder; }

// The state of one parse: switches, the run being collected and its line.
struct Runs {
  explicit Runs(std::vector<HTMLData>& o) : out(o) {}
  std::vector<HTMLData>& out;
  bool bold = false;
  bool underline = false;
  int line = 1;
  AnsiString buffer;

  void Close() {
    if (buffer.empty()) return;
    out.emplace_back(buffer, line, bold, underline);
    buffer.clear();
  }
  void Switch(Tag t) {
    if (t == Tag::Bold) bold = true;
    if (t == Tag::EndBold) bold = false;
    if (t == Tag::Under) underline = true;
    if (t == Tag::EndUnder) underline = false;
  }
};

std::string_view Input(const AnsiString& text) {
  return std::string_view(text).substr(0, HTMLParser::INPUT_LIMIT);
}

}  // namespace

HTMLParser::HTMLParser(const AnsiString& text, int maxLength) : text_(text) {
  const std::string_view in = Input(text_);
  Runs r(runs_);
  bool markup = false;
  int visible = 0;
  std::size_t i = 0;
  while (i < in.size() && visible < maxLength) {
    std::size_t len = 0;
    Tag t = MatchTag(in, i, len);
    if (t == Tag::Html) {
      markup = is_html_ = true;
    } else if (t == Tag::EndHtml) {
      markup = false;
    } else if (markup && IsStyleTag(t)) {
      r.Close();
      r.Switch(t);
    } else if (markup && t == Tag::Break) {
      // One line only in this form: the break is dropped.
    } else {
      visible_ += in[i];
      r.buffer += in[i];
      ++visible;
      len = 1;
    }
    i += len;
  }
  r.Close();
}

HTMLParser::HTMLParser(const AnsiString& text, HDC dc, int width, bool charWrap) : text_(text) {
  const std::string_view in = Input(text_);
  // Widths of single characters in the selected font and spacing. Text on
  // the canvas is laid out character by character without kerning, so the
  // width of a piece is the sum of its characters' widths.
  std::array<int, 256> widths;
  widths.fill(-1);
  auto charWidth = [&](char c) {
    int& w = widths[static_cast<unsigned char>(c)];
    if (w < 0) {
      TSize s;
      w = GetTextExtentPoint32A(dc, &c, 1, &s) ? s.cx : 0;
    }
    return w;
  };

  Runs r(runs_);
  bool markup = false;
  long long used = 0;        // width of the closed runs of the current line
  long long bufferWidth = 0;  // width of the run being collected
  auto close = [&] {
    r.Close();
    bufferWidth = 0;
  };
  auto newLine = [&] {
    ++r.line;
    used = 0;
  };

  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t len = 0;
    Tag t = MatchTag(in, i, len);
    if (t == Tag::Html) {
      markup = is_html_ = true;
      i += len;
      continue;
    }
    if (t == Tag::EndHtml) {
      markup = false;
      i += len;
      continue;
    }
    if (markup && IsStyleTag(t)) {
      used += bufferWidth;
      close();
      r.Switch(t);
      i += len;
      continue;
    }
    if (markup && t == Tag::Break) {
      close();
      newLine();
      i += len;
      continue;
    }
    const char c = in[i];
    if (c == '\n') {
      close();
      newLine();
      visible_ += c;
      ++i;
      continue;
    }
    if (!charWrap && c == ' ') {
      // Look ahead at the next word (up to the next space or the end; tags
      // left out) and begin a new line when it would not fit after the space.
      long long word = charWidth(' ');
      for (std::size_t k = i + 1; k < in.size() && in[k] != ' ';) {
        std::size_t tagLen = 0;
        if (MatchTag(in, k, tagLen) != Tag::None) {
          k += tagLen;
          continue;
        }
        word += charWidth(in[k]);
        ++k;
      }
      if (used + bufferWidth + word > width) {
        close();
        newLine();
      }
    }
    const int w = charWidth(c);
    if (used + bufferWidth + w > width) {
      close();
      newLine();
    }
    r.buffer += c;
    bufferWidth += w;
    visible_ += c;
    ++i;
  }
  close();
}

HTMLData HTMLParser::getData(int n) const {
  if (n < 0 || n >= getDataCount()) return HTMLData();
  return runs_[static_cast<std::size_t>(n)];
}

}  // namespace driver
