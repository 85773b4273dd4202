/*
 * Turns a label's elements into the text of one EPL2 form. JobText writes the set-up commands,
 * then calls Paint for the elements once per layer, and Paint hands each to the matching function
 * in kRenderers. These scale millimetres by the context's dpm and put positions through Dots,
 * which turns a negative one into 0. Pictures travel apart from the job: the download texts store
 * them under a PICT name, which PaintImage refers to.
 */
#include "server/thermal/epl/epl_job.h"

#include "labeldoc/label_records.h"
#include "server/thermal/pcx.h"

namespace epl {

using thermal::Bazowy;
using thermal::Dots;

// The printer has no horizontal multiplier 7.
const thermal::TFontTable FONTS{{{{8, 12}, {10, 16}, {12, 20}, {14, 24}}}, 8, 9, 7};

namespace {

constexpr const char* CRLF = "\r\n";

// Only numbers, single letters and short fixed strings pass through here; label text and barcode
// content vary in length and are appended to the result.
AnsiString Format(const char* fmt, auto... args) { return thermal::FormatCommand<96>(fmt, args...); }

// The rotations the printer numbers the four quarter turns by.
constexpr std::array<unsigned, 4> kTextRotation{0, 3, 2, 1};

// The printer counts quarter turns the other way, so text at 90 degrees gets rotation 3 and at 270
// gets 1.
thermal::TTextHead Head(const thermal::TextBase& t) { return thermal::TextHead(FONTS, t, kTextRotation); }

AnsiString TextCommand(const thermal::TextBase& t, const thermal::TTextHead& h, thermal::TDotPoint at, const AnsiString& text) {
  AnsiString r = Format("A%u,%u,%u,%u,%u,%u,%c,\"", Dots(at.x), Dots(at.y), h.rotation, unsigned(h.font.font),
                        Dots(h.xmul), Dots(h.ymul), t.opaque == 2 ? 'R' : 'N');
  // The command so far ends in an open quote, which an unescaped quote in the text would close
  // early.
  r += Escape(text);
  r += "\"";
  r += CRLF;
  return r;
}

AnsiString PaintText(const thermal::Text& t, TPaintContext& ctx) {
  return TextCommand(t, Head(t), thermal::TextStart(t, false, 0, 0, 0, ctx.dpm), AnsiString(t.text.data()));
}

AnsiString PaintMok(const thermal::Mok& m, TPaintContext& ctx) {
  if (thermal::screen_dpi == 0 || !ctx.Mokvane || m.field_id < 1 || m.field_id > MOKVANE_COUNT) return {};
  const thermal::TTextHead h = Head(m);
  const AnsiString value = thermal::FieldValue(m, *ctx.Mokvane, m.MaxLength());
  const int n = static_cast<int>(value.size());
  // Dots from one character to the next: font 2 at M 2 gives (10 + 2) * 2 = 24. M is used rather
  // than h.xmul because the multipliers swap for upright text.
  const int pitch = (h.font.W + 2) * h.font.M;
  return TextCommand(m, h, thermal::TextStart(m, m.right_aligned, m.text_width, pitch, n, ctx.dpm), value);
}

AnsiString PaintLine(const thermal::Line& l, TPaintContext& ctx) {
  // pen_width is in tenths of a millimetre and the division truncates: at 8 dots, 3 gives 24 / 10
  // = 2 and 1 gives 0.
  const int d = ctx.dpm;
  return Format("LS%u,%u,%u,%u,%u", Dots(l.x1 * d), Dots(l.y1 * d), unsigned(l.pen_width) * d / 10, Dots(l.x2 * d),
                Dots(l.y2 * d)) +
         CRLF;
}

AnsiString PaintShape(const thermal::Shape& s, TPaintContext& ctx) {
  const int d = ctx.dpm;
  // A filled rectangle is its top edge drawn as thick as the rectangle is high.
  if (s.filled)
    return Format("LS%u,%u,%u,%u,%u", Dots(s.x1 * d), Dots(s.y1 * d), Dots((s.y2 - s.y1) * d), Dots(s.x2 * d),
                  Dots(s.y1 * d)) +
           CRLF;
  return Format("X%u,%u,%u,%u,%u", Dots(s.x1 * d), Dots(s.y1 * d), unsigned(s.pen_width) * d / 10, Dots(s.x2 * d),
                Dots(s.y2 * d)) +
         CRLF;
}

AnsiString PaintBarcode(thermal::Barcode& b, TPaintContext& ctx) {
  if (!ctx.Mokvane) return {};
  const auto bars = thermal::BarcodeBars(b, *ctx.Mokvane, ctx.dpm, ctx.blad);
  if (!bars) return {};
  // Code 39, kept for a symbology the switch does not list.
  const char* selection = "3";
  switch (bars->sym) {
    case barcodes::Symbology::Ean13: selection = "E30"; break;
    case barcodes::Symbology::Ean8: selection = "E80"; break;
    case barcodes::Symbology::UpcA: selection = "UA0"; break;
    case barcodes::Symbology::UpcE: selection = "UE0"; break;
    default: break;
  }
  static constexpr unsigned kRotation[4] = {0, 3, 2, 1};
  const int d = ctx.dpm;
  // The content passed its symbology's check: digits, or Code 39's letters,
  // none of which has a meaning between quotes.
  return Format("B%u,%u,%u,%s,%u,%u,%u,%c,\"", Dots(b.x1 * d), Dots(b.y1 * d), kRotation[b.rotation < 4 ? b.rotation : 0],
                selection, Dots(bars->narrow), Dots(bars->wide), unsigned(b.height) * d, bars->readable ? 'B' : 'N') +
         bars->content + "\"" + CRLF;
}

AnsiString PaintImage(const thermal::Image& im, TPaintContext& ctx) {
  return Format("GG%u,%u,\"PICT%u\"", Dots(im.x1 * ctx.dpm), Dots(im.y1 * ctx.dpm), unsigned(im.picture_no)) + CRLF;
}

constexpr thermal::TElementRenderers<TPaintContext> kRenderers{
    .text = PaintText, .field = PaintMok, .barcode = PaintBarcode, .line = PaintLine, .shape = PaintShape,
    .image = PaintImage};

}  // namespace

AnsiString Escape(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      // Control bytes become blanks, so a CR LF in the text cannot end the command line. The cast
      // keeps bytes above 127 from turning negative where char is signed.
      out += static_cast<char>(thermal::PrintedByte(static_cast<std::uint8_t>(c)));
    }
  }
  return out;
}

AnsiString Paint(Bazowy& e, std::uint8_t pass, TPaintContext& ctx) {
  return thermal::RenderElement<kRenderers>(e, pass, ctx);
}

AnsiString JobText(const TLabelValues& label, Bazowy* const* elements, int count, TPaintContext& ctx) {
  const int d = ctx.dpm;
  // The offsets are signed millimetres held in unsigned bytes: 251 is read as -5.
  const int ox = static_cast<std::int8_t>(label.page[7]);
  const int oy = static_cast<std::int8_t>(label.page[8]);
  // The label runs centred under the print head.
  const int x = ox * d + d * (label.page[13] - label.width_mm) / 2;
  AnsiString t;
  t.reserve(128 + 64 * static_cast<std::size_t>(count));
  t += Format("Q%u,%u", Dots(label.height_mm * d), unsigned(label.page[14]) * d) + CRLF;
  t += AnsiString("N") + CRLF + "S2" + CRLF + "ZT" + CRLF;
  // For 60 mm under a 104 mm head, x is 8 * 44 / 2 = 176. An offset of -30 mm under a 60 mm head
  // gives -240, written as 0.
  t += Format("R%u,%u", Dots(x), Dots(oy * d)) + CRLF;
  for (std::uint8_t pass : {std::uint8_t(1), std::uint8_t(0)})
    for (int i = 0; i < count; ++i)
      if (elements[i]) t += Paint(*elements[i], pass, ctx);
  t += Format("P%u", unsigned(label.ilosc)) + CRLF;
  return t;
}

AnsiString ClearPicturesCommand() { return AnsiString("GK\"*\"") + CRLF; }

// Leaves the line open: BeforePictureData ends it with the size in bytes, and the PCX data follows
// directly.
AnsiString PictureHead(int number) { return Format("GM\"PICT%u\"", unsigned(number)); }

AnsiString BeforePictureData(std::uint32_t length) { return Format("%u", unsigned(length)) + CRLF; }

std::optional<std::vector<std::uint8_t>> TEplMain::Download(const thermal::Image& image) {
  return thermal::PcxDownload(image, thermal::dpm, false);
}

}  // namespace epl
