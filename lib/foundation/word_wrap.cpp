// TxTools word wrap: breaking the value into lines that fit a width measured
// on a canvas (AutoBreak, AutoBreakEx) or counted in characters
// (AutoBreakText).
#include <algorithm>
#include <functional>
#include <string>

#include "lib/foundation/tx_tools.h"
#include "lib/foundation/vex_integers.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/string_list.h"

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kBlank = ' ';
constexpr char kTab = '\t';

int Measure(TCanvas* canvas, const AnsiString& text) {
  if (!canvas || text.empty()) return 0;
  return canvas->TextWidth(text);
}

// The text a caption shows: its first "&&" stands for one "&", every other
// "&" only marks the accelerator. marker is a byte the text does not hold.
AnsiString WithoutAccelerators(const AnsiString& line, char marker) {
  AnsiString s = line;
  const auto dd = s.find("&&");
  if (dd != AnsiString::npos) s.replace(dd, 2, 1, marker);
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  std::replace(s.begin(), s.end(), marker, '&');
  return s;
}

// The common scan of AutoBreak and AutoBreakText; tooLong tells whether the
// current line has to be broken.
AnsiString BreakLines(const AnsiString& text, const std::function<bool(const AnsiString&)>& tooLong) {
  AnsiString result;
  AnsiString line;
  int lastBlank = -1;  // position of the line's last blank
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == kCR || (c == kLF && !(i > 0 && text[i - 1] == kCR))) {
      result += line;
      result += "\r\n";
      line.clear();
      lastBlank = -1;
      ++i;
      continue;
    }
    if (c == kLF) {  // the line feed of a CR LF pair
      ++i;
      continue;
    }
    line += c;
    if (c == kBlank) lastBlank = static_cast<int>(line.size()) - 1;
    const int len = static_cast<int>(line.size());
    // The cut that moves to the next line: from the last blank on, else the
    // last character; the line always keeps its first character. A line of
    // one character has nothing to hand on: it is broken by the next
    // character instead, so no empty line is made after it.
    if (len < 2 || !tooLong(line)) {
      ++i;
      continue;
    }
    const int keep = std::max(1, lastBlank >= 0 ? lastBlank : len - 1);
    result.append(line, 0, static_cast<size_t>(keep));
    result += "\r\n";
    line.clear();
    lastBlank = -1;
    // line[keep] was read at text position i - (len - 1 - keep).
    i -= len - 1 - keep;
    if (i < n && text[i] == kBlank) ++i;
  }
  result += line;
  return result;
}

AnsiString ExpandTabs(const AnsiString& value, int tabSize) {
  const AnsiString blanks(static_cast<size_t>(std::max(0, tabSize)), kBlank);
  AnsiString s;
  s.reserve(value.size());
  for (char c : value) {
    if (c == kTab)
      s += blanks;
    else
      s += c;
  }
  return s;
}

}  // namespace

AnsiString TxTools::AutoBreak(TCanvas* canvas, int width, int tabSize, bool accelerators) const {
  const AnsiString text = ExpandTabs(value_, tabSize);
  char marker = 0;
  if (accelerators && !TxTools(text).FindCharNotContained(marker)) accelerators = false;
  return BreakLines(text, [&](const AnsiString& line) {
    return Measure(canvas, accelerators ? WithoutAccelerators(line, marker) : line) > width;
  });
}

AnsiString TxTools::AutoBreakText(int maxChars, int tabSize) const {
  return BreakLines(ExpandTabs(value_, tabSize),
                    [&](const AnsiString& line) { return static_cast<int>(line.size()) > maxChars; });
}

int TxTools::AutoBreakEx(TCanvas* canvas, int width, int tabSize, TStrings* lines, TVexListOfIntegers* lineWidths,
                         TVexListOfIntegers* accelerator, bool accelerators, int maxLines) const {
  const int tab = std::clamp(tabSize, 1, 64);
  if (lines) lines->Clear();
  if (lineWidths) lineWidths->Clear();
  if (accelerator) accelerator->Clear();

  const AnsiString& v = value_;
  const int n = static_cast<int>(v.size());
  AnsiString line;
  int count = 0;
  int breakLength = 0;
  int breakPosition = 0;
  bool blankSeen = false;
  // Where the accelerator taken on the current line stands (-1: none there),
  // so that a break that hands it on to the next line can take it back.
  int acceleratorIndex = -1;

  for (int p = 0;; ++p) {
    bool added = false, blank = false, acceleratorTaken = false, lineEnd = false;
    if (p >= n) {
      lineEnd = !line.empty();
    } else {
      const char c = v[p];
      const char next = p + 1 < n ? v[p + 1] : '\0';
      const bool hasNext = p + 1 < n;
      if (c == kCR) {
        if (hasNext && next == kLF) ++p;
        lineEnd = true;
      } else if (c == kLF) {
        if (hasNext && next == kCR) ++p;
        lineEnd = true;
      } else if (c == kBlank) {
        if (!line.empty()) {
          line += kBlank;
          added = blank = true;
        }
      } else if (c == kTab) {
        if (!line.empty()) {
          line.append(static_cast<size_t>(tab), kBlank);
          added = blank = true;
        }
      } else if (c == '&' && accelerators) {
        if (hasNext && next == '&') {
          ++p;
          line += '&';
        } else if (hasNext && next != kCR && next != kLF && next != kBlank && next != kTab) {
          ++p;
          line += next;
          acceleratorTaken = true;
        } else {
          line += '&';
        }
        added = true;
      } else {
        line += c;
        added = true;
      }
    }

    if (added && width > 0 && breakLength > 0 && (maxLines <= 0 || count < maxLines - 1) &&
        Measure(canvas, line) > width) {
      added = false;
      line.resize(static_cast<size_t>(breakLength));
      p = breakPosition;
      lineEnd = true;
      if (acceleratorIndex >= breakLength) {
        // The accelerator's character moves to the next line: it is taken
        // again there when the scan comes back to it.
        accelerators = true;
        acceleratorIndex = -1;
        if (accelerator)
          for (int k = 0; k < 3 && accelerator->GetCount() > 0; ++k) accelerator->Delete(accelerator->GetCount() - 1);
      }
    }

    if (added) {
      const int len = static_cast<int>(line.size());
      if (!blankSeen && !blank) {
        breakLength = len;  // the first word can be broken anywhere
        breakPosition = p;
      }
      if (blank && len >= 2 && line[static_cast<size_t>(len - 2)] != kBlank) {
        breakLength = len;  // after this blank, which stays at the line's end
        breakPosition = p;
      }
      if (blank) blankSeen = true;
      if (acceleratorTaken) {
        accelerators = false;
        acceleratorIndex = len - 1;
        if (accelerator) {
          accelerator->Add(count);
          accelerator->Add(Measure(canvas, line.substr(0, static_cast<size_t>(len - 1))));
          accelerator->Add(Measure(canvas, line));
        }
      }
    }

    if (lineEnd) {
      if (lines) lines->Add(AnsiToWide(line));
      if (lineWidths) lineWidths->Add(Measure(canvas, line));
      ++count;
      line.clear();
      blankSeen = false;
      breakLength = 0;
      acceleratorIndex = -1;
    }
    if (p >= n) return count;
  }
}
