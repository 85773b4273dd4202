// Drawing of the data field: the value of a label variable cut to its
// visible characters, optionally split into a large integer part and a small
// fraction, in one of the layouts single line, turned single line, styled
// runs, or word-wrapped lines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "server/driver/element_font.h"
#include "server/driver/elements.h"
#include "server/driver/html_parser.h"
#include "server/driver/render_units.h"

namespace driver {
namespace {

constexpr double kFractionScale = 0.65;

// The barcode variables, whose values begin with the client's format letter.
bool IsBarcodeVariable(std::uint32_t id) { return id == 3 || id == 37 || id == 62 || id == 206; }

int TruncInt(double v) {
  double t = std::trunc(v);
  if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(t);
}
std::uint16_t TruncU16(double v) { return static_cast<std::uint16_t>(TruncInt(v)); }

// Character spacing of the small fraction and of the styled runs.
int SmallExtra(std::int8_t char_extra) { return TruncInt(char_extra * kFractionScale); }

// The text rewritten so that word breaking may also break inside words: a
// space goes before every character at which the line would grow wider than
// `width`.
AnsiString BreakInsideWords(HDC dc, const AnsiString& text, int width) {
  if (text.empty()) return text;
  int widths[256];
  std::fill(std::begin(widths), std::end(widths), -1);
  auto charWidth = [&](char c) {
    int& w = widths[static_cast<unsigned char>(c)];
    if (w < 0) w = TextSize(dc, AnsiString(1, c)).cx;
    return w;
  };
  AnsiString out;
  out.reserve(text.size() + text.size() / 8);
  out += text[0];
  long long line = charWidth(text[0]);  // width of the characters s..i
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int w = charWidth(text[i]);
    line += w;
    if (line > width) {
      line = w;
      if (text[i] != ' ') out += ' ';
    }
    out += text[i];
  }
  return out;
}

}  // namespace

void Mok::Paint(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  if (field_id < 1 || field_id > MOKVANE_COUNT) return;
  AnsiString value = label_values.Mokvane[field_id - 1];
  if (IsBarcodeVariable(field_id) && !value.empty()) value.erase(0, 1);
  if (field_id == 24 && value.size() > 1000) value = label_values.Mokvane_Notatki;
  if (kind == labelfile::kFieldPicture) {
    PaintGraphics(dc, pass);
    return;
  }
  if (value.empty()) return;
  const int weight = WeightOf(weight_code);
  if (value.size() > HTMLParser::INPUT_LIMIT) value.resize(HTMLParser::INPUT_LIMIT);

  // The visible characters, cut to the maximum length (tags do not count).
  text = HTMLParser(value, static_cast<int>(HTMLParser::INPUT_LIMIT)).getTextAfterParse();
  std::size_t visible = text.size();
  if (max_length != 255 && visible > max_length) visible = max_length;
  visible = std::min(visible, HTMLParser::INPUT_LIMIT);
  const HTMLParser P(value, static_cast<int>(visible));
  text = P.getTextAfterParse();

  if (right_aligned && !centred && lines == 1 && P.getDataCount() == 1 && !P.getIsHTML()) {
    PaintOld(dc, pass);
    return;
  }
  SetTextAlign(dc, TA_LEFT | TA_TOP);

  if (price_split) {
    const std::size_t comma = text.find(',');
    integer_part = comma == AnsiString::npos ? text : text.substr(0, comma);
    fraction_part = comma == AnsiString::npos ? AnsiString() : text.substr(comma + 1);
  }
  auto fieldFont = [&](double scale, int w, bool ul) {
    return CreateElementFont(font_height, font_width, scale, angle, w, italic, ul, strikeout, face_name.data());
  };

  // The frame: the text padded with "_" to the maximum length (half of the
  // missing characters for a centred single line without turning).
  AnsiString measuring = right_aligned && !centred ? AnsiString() : text;
  const int divisor = centred && lines == 1 && angle == 0 ? 2 : 1;
  const int pad = (static_cast<int>(max_length) - static_cast<int>(measuring.size())) / divisor;
  if (pad > 0) measuring.append(static_cast<std::size_t>(pad), '_');
  {
    TSelectedFont font(dc, fieldFont(1.0, weight, underline));
    SetTextCharacterExtra(dc, char_extra);
    const TSize e = TextSize(dc, measuring);
    text_extent[0] = static_cast<std::uint16_t>(e.cx);
    text_extent[1] = static_cast<std::uint16_t>(e.cy);
    frame_height = TruncU16(text_extent[1] * static_cast<double>(lines) / dpm + 1);
    integer_extent = static_cast<std::uint16_t>(TextSize(dc, integer_part).cx);
  }
  fraction_extent = 0;
  first_paint = 0;
  if (price_split) {
    TSelectedFont font(dc, fieldFont(kFractionScale, weight, underline));
    SetTextCharacterExtra(dc, SmallExtra(char_extra));
    fraction_extent = static_cast<std::uint16_t>(TextSize(dc, fraction_part).cx);
  }
  const TOffset textOffset = TurnedOffset(text_extent[0], angle);
  const TOffset integerOffset = TurnedOffset(integer_extent, angle);
  const TOffset fractionOffset = TurnedOffset(fraction_extent, angle);
  text_offset[0] = textOffset.dx;
  text_offset[1] = textOffset.dy;
  integer_offset[0] = integerOffset.dx;
  integer_offset[1] = integerOffset.dy;
  fraction_offset[0] = fractionOffset.dx;
  fraction_offset[1] = fractionOffset.dy;

  SetTextColor(dc, ColorOf(foreColor));
  if (opaque) {
    SetBkColor(dc, ColorOf(backColor));
    SetBkMode(dc, OPAQUE);
  } else {
    SetBkMode(dc, TRANSPARENT);
  }
  SetTextCharacterExtra(dc, char_extra);
  // A centred single line without turning ends where its half-padded
  // measuring string ends.
  const bool rightAligned = right_aligned || (centred && lines == 1 && angle == 0);

  if (lines == 1) {
    const int x0 = MmToDots(x1), y0 = MmToDots(y1);
    int x = x0, y = y0;
    if (rightAligned) Advance(x, y, textOffset, angle);
    if (price_split) {
      {
        TSelectedFont font(dc, fieldFont(1.0, weight, underline));
        if (rightAligned) {
          Retreat(x, y, fractionOffset, angle);
          SetTextAlign(dc, TA_RIGHT | TA_TOP);
        }
        WriteText(dc, x, y, integer_part);
      }
      TSelectedFont font(dc, fieldFont(kFractionScale, weight, underline));
      SetTextCharacterExtra(dc, SmallExtra(char_extra));
      int fx = x0, fy = y0;
      if (rightAligned) {
        Advance(fx, fy, textOffset, angle);
        SetTextAlign(dc, TA_RIGHT | TA_TOP);
      } else {
        Advance(fx, fy, integerOffset, angle);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
      }
      WriteText(dc, fx, fy, fraction_part);
    } else if (angle != 0) {
      TSelectedFont font(dc, fieldFont(1.0, weight, underline));
      SetTextAlign(dc, (rightAligned ? TA_RIGHT : TA_LEFT) | TA_TOP);
      WriteText(dc, x, y, text);
    } else {
      int start = x;
      if (rightAligned) {
        TSelectedFont font(dc, fieldFont(1.0, weight, underline));
        start -= TextSize(dc, text).cx;
      }
      // The runs stand on one line, each in its own weight and underline.
      for (int n = 0; n < P.getDataCount(); ++n) {
        const HTMLData run = P.getData(n);
        TSelectedFont font(dc, fieldFont(1.0, run.getFlagBold() ? 900 : weight, run.getFlagUnderline()));
        SetTextCharacterExtra(dc, SmallExtra(char_extra));
        WriteText(dc, start, y, run.getData());
        start += TextSize(dc, run.getData()).cx;
      }
    }
    return;
  }

  if (P.getDataCount() == 1 && !P.getIsHTML()) {
    // Plain text into the field's box, word-wrapped and clipped; the whole
    // value, whatever the maximum length.
    TRect box;
    box.Left = TruncInt(dpm * x1);
    box.Top = TruncInt(dpm * y1);
    box.Right = TruncInt(box.Left + dpm * width);
    box.Bottom = TruncInt(box.Top + dpm * frame_height);
    text = value;
    UINT format = DT_WORDBREAK;
    if (centred && angle == 0) format |= DT_CENTER;
    if (right_aligned && angle == 0) format = (format & ~DT_CENTER) | DT_RIGHT;
    TSelectedFont font(dc, fieldFont(1.0, weight, underline));
    if (char_wrap) text = BreakInsideWords(dc, text, box.Width());
    // Without DT_NOPREFIX: "&" underlines the next character and "&&"
    // prints one, as shops' systems expect of these fields.
    DrawTextA(dc, text.data(), static_cast<int>(text.size()), &box, format);
    return;
  }

  // Markup over several lines: runs broken into lines of the field's width,
  // as many lines as the frame holds.
  const int w = MmToDots(width);
  const int h = MmToDots(frame_height);
  const int lineHeight = text_extent[1];
  const int capacity = lineHeight > 0 && h > 0 ? h / lineHeight : 0;
  const int x = TruncInt(dpm * x1), y = TruncInt(dpm * y1);
  std::optional<HTMLParser> Q;
  {
    TSelectedFont font(dc, fieldFont(1.0, weight, underline));
    Q.emplace(value, dc, w, char_wrap != 0);
  }
  int line = 1, offset = 0;
  for (int n = 0; n < Q->getDataCount(); ++n) {
    const HTMLData run = Q->getData(n);
    TSelectedFont font(dc, fieldFont(1.0, run.getFlagBold() ? 900 : weight, run.getFlagUnderline()));
    SetTextCharacterExtra(dc, SmallExtra(char_extra));
    if (run.getLine() != line) {
      line = run.getLine();
      offset = 0;
    }
    if (line > capacity) break;
    WriteText(dc, x + offset, y + (line - 1) * lineHeight, run.getData());
    offset += TextSize(dc, run.getData()).cx;
  }
}

void Mok::PaintOld(HDC dc, std::uint8_t pass) {
  if (pass != layer) return;
  if (field_id < 1 || field_id > MOKVANE_COUNT) return;
  AnsiString value = label_values.Mokvane[field_id - 1];
  if (value.empty()) return;
  if (IsBarcodeVariable(field_id)) value.erase(0, 1);
  const int weight = WeightOf(weight_code);

  text = value;
  if (max_length != 255 && text.size() > max_length) text.resize(max_length);
  if (text.size() > 1024) text.resize(1024);
  if (price_split) {
    const std::size_t comma = text.find(',');
    integer_part = comma == AnsiString::npos ? text : text.substr(0, comma);
    fraction_part = comma == AnsiString::npos ? AnsiString() : text.substr(comma + 1);
  }
  auto fieldFont = [&](double scale) {
    return CreateElementFont(font_height, font_width, scale, angle, weight, italic, underline, strikeout,
                             face_name.data());
  };
  {
    TSelectedFont font(dc, fieldFont(1.0));
    SetTextCharacterExtra(dc, char_extra);
    // The frame of a plain right-aligned field is measured once, for the
    // first label drawn after the label was read.
    if (first_paint) {
      first_paint = 0;
      AnsiString measuring = text;
      if (measuring.size() < max_length) measuring.append(max_length - measuring.size(), '_');
      measuring.resize(std::min<std::size_t>(measuring.size(), max_length));
      const TSize e = TextSize(dc, measuring);
      text_extent[0] = static_cast<std::uint16_t>(e.cx);
      text_extent[1] = static_cast<std::uint16_t>(e.cy);
      frame_height = TruncU16(text_extent[1] * static_cast<double>(lines) / dpm + 1);
    }
    integer_extent = static_cast<std::uint16_t>(TextSize(dc, integer_part).cx);
  }
  fraction_extent = 0;
  if (price_split) {
    TSelectedFont font(dc, fieldFont(kFractionScale));
    SetTextCharacterExtra(dc, SmallExtra(char_extra));
    fraction_extent = static_cast<std::uint16_t>(TextSize(dc, fraction_part).cx);
  }
  const TOffset textOffset = TurnedOffset(text_extent[0], angle);
  const TOffset integerOffset = TurnedOffset(integer_extent, angle);
  const TOffset fractionOffset = TurnedOffset(fraction_extent, angle);
  text_offset[0] = textOffset.dx;
  text_offset[1] = textOffset.dy;
  integer_offset[0] = integerOffset.dx;
  integer_offset[1] = integerOffset.dy;
  fraction_offset[0] = fractionOffset.dx;
  fraction_offset[1] = fractionOffset.dy;

  SetTextColor(dc, ColorOf(foreColor));
  if (opaque) {
    SetBkColor(dc, ColorOf(backColor));
    SetBkMode(dc, OPAQUE);
  } else {
    SetBkMode(dc, TRANSPARENT);
  }
  SetTextCharacterExtra(dc, char_extra);

  const int x0 = MmToDots(x1), y0 = MmToDots(y1);
  int x = x0, y = y0;
  Advance(x, y, textOffset, angle);
  SetTextAlign(dc, TA_RIGHT | TA_TOP);
  if (price_split) {
    {
      TSelectedFont font(dc, fieldFont(1.0));
      Retreat(x, y, fractionOffset, angle);
      WriteText(dc, x, y, integer_part);
    }
    TSelectedFont font(dc, fieldFont(kFractionScale));
    SetTextCharacterExtra(dc, SmallExtra(char_extra));
    int fx = x0, fy = y0;
    Advance(fx, fy, textOffset, angle);
    WriteText(dc, fx, fy, fraction_part);
  } else {
    TSelectedFont font(dc, fieldFont(1.0));
    WriteText(dc, x, y, text);
  }
}

}  // namespace driver
