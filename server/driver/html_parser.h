#pragma once
// The small markup that shops put into label values: "<html>" ... "</html>"
// switches it on and off; inside it "<b>", "</b>", "<u>", "</u>" switch bold
// and underline and "<br>" breaks the line. HTMLParser turns a value into
// its visible text and into runs of one style and one line. It measures
// text only through the device context it is given and draws nothing.
#include <cstddef>
#include <vector>

#include "platform/gui/gdi.h"
#include "platform/rtl/text.h"

namespace driver {

// One run: a piece of text that shares one style and one line.
class HTMLData {
 public:
  HTMLData() = default;
  HTMLData(AnsiString text, bool bold, bool underline) : HTMLData(std::move(text), 1, bold, underline) {}
  HTMLData(AnsiString text, int line, bool bold, bool underline)
      : text_(std::move(text)), line_(line), bold_(bold), underline_(underline) {}

  const AnsiString& getData() const { return text_; }
  int getLine() const { return line_; }
  bool getFlagBold() const { return bold_; }
  bool getFlagUnderline() const { return underline_; }

 private:
  AnsiString text_;
  int line_ = 1;
  bool bold_ = false;
  bool underline_ = false;
};

class HTMLParser {
 public:
  // At most this many characters of a value are read.
  static constexpr std::size_t INPUT_LIMIT = 25500;

  // Visible text cut after maxLength visible characters (none for a maximum
  // of 0 or less); every run on line 1.
  HTMLParser(const AnsiString& text, int maxLength);
  // Runs broken into lines no wider than `width` device pixels, measured
  // with the font and character spacing selected into dc; with charWrap
  // lines break at any character, otherwise before a word that does not fit.
  HTMLParser(const AnsiString& text, HDC dc, int width, bool charWrap);

  const AnsiString& getText() const { return text_; }
  const AnsiString& getTextAfterParse() const { return visible_; }
  bool getIsHTML() const { return is_html_; }
  int getDataCount() const { return static_cast<int>(runs_.size()); }
  // A copy of run n (from 0); an empty plain run on line 1 for any n outside
  // the runs.
  HTMLData getData(int n) const;

 private:
  AnsiString text_;
  AnsiString visible_;
  bool is_html_ = false;
  std::vector<HTMLData> runs_;
};

}  // namespace driver
