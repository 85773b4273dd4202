/*
 * Builds the text of a label job in the TSPL printer language. JobText writes the set-up commands,
 * then walks the element list twice, and Paint hands an element to the painter that kRenderers
 * names for its kind. A painter returns a command ending in CR LF, or an empty string when there
 * is nothing to print, so results can simply be joined. Element coordinates are multiplied by
 * ctx.dpm to get dots, and texts pass through Escape before they go between quotes. Pictures are
 * printed by name only, so their files must be in the printer before the job runs.
 */
#include "server/thermal/tspl/tspl_job.h"

#include "labeldoc/label_records.h"
#include "server/thermal/pcx.h"

namespace tspl {

using thermal::Bazowy;
using thermal::Dots;

const thermal::TFontTable FONTS{{{{8, 12}, {12, 20}, {16, 24}, {24, 32}}}, 8, 8};

namespace {

constexpr const char* CRLF = "\r\n";

AnsiString Format(const char* fmt, auto... args) { return thermal::FormatCommand<96>(fmt, args...); }

// The rotations the printer numbers the four quarter turns by.
constexpr std::array<unsigned, 4> kTextRotation{0, 270, 180, 90};

thermal::TTextHead Head(const thermal::TextBase& t) { return thermal::TextHead(FONTS, t, kTextRotation); }

AnsiString TextCommand(const thermal::TTextHead& h, thermal::TDotPoint at, const AnsiString& text) {
  AnsiString r = Format("TEXT %u,%u,\"%u\",%u,%u,%u,\"", Dots(at.x), Dots(at.y), unsigned(h.font.font), h.rotation,
                        Dots(h.xmul), Dots(h.ymul));
  // A bare quote in the data would end the command's string early, hence Escape before the closing
  // quote is added.
  r += Escape(text);
  r += "\"";
  r += CRLF;
  return r;
}

// Static text is not right-aligned here, so the width, pitch and length that TextStart takes are
// passed as zero.
AnsiString PaintText(const thermal::Text& t, TPaintContext& ctx) {
  return TextCommand(Head(t), thermal::TextStart(t, false, 0, 0, 0, ctx.dpm), AnsiString(t.text.data()));
}

// Field ids count from 1; an id outside 1 to MOKVANE_COUNT, missing variables or a zero screen_dpi
// gives no command.
AnsiString PaintMok(const thermal::Mok& m, TPaintContext& ctx) {
  if (thermal::screen_dpi == 0 || !ctx.Mokvane || m.field_id < 1 || m.field_id > MOKVANE_COUNT) return {};
  const thermal::TTextHead h = Head(m);
  const AnsiString value = thermal::FieldValue(m, *ctx.Mokvane, m.MaxLength());
  // Counted before Escape, so a quote is one character here although four bytes are sent for it.
  const int n = static_cast<int>(value.size());
  // The two extra dots are scaled with the font: a 12-dot font at multiplier 2 gives (12 + 2) x 2
  // = 28.
  const int pitch = (h.font.W + 2) * h.font.M;
  return TextCommand(h, thermal::TextStart(m, m.right_aligned, m.text_width, pitch, n, ctx.dpm), value);
}

// BAR takes a width and height, BOX the opposite corner. With d = 8, the shape 10,5 to 30,15 gives
// BAR 80,40,160,80 or, with pen 3, BOX 80,40,240,120,3. The added 1 keeps a thin pen visible: pen
// 1 gives 8 / 10 + 1 = 1 dot.
AnsiString PaintShape(const thermal::Shape& s, TPaintContext& ctx) {
  const int d = ctx.dpm;
  if (s.filled)
    return Format("BAR %u,%u,%u,%u", Dots(s.x1 * d), Dots(s.y1 * d), Dots((s.x2 - s.x1) * d), Dots((s.y2 - s.y1) * d)) +
           CRLF;
  return Format("BOX %u,%u,%u,%u,%u", Dots(s.x1 * d), Dots(s.y1 * d), Dots(s.x2 * d), Dots(s.y2 * d),
                unsigned(s.pen_width) * d / 10 + 1) +
         CRLF;
}

AnsiString PaintBarcode(thermal::Barcode& b, TPaintContext& ctx) {
  if (!ctx.Mokvane) return {};
  const auto bars = thermal::BarcodeBars(b, *ctx.Mokvane, ctx.dpm, ctx.blad);
  // A refused barcode is left out, while the label's other elements still print.
  if (!bars) return {};
  // Any symbology without a case below goes out as Code 39, so a new one needs its own case.
  const char* type = "39";
  switch (bars->sym) {
    case barcodes::Symbology::Ean13: type = "EAN13"; break;
    case barcodes::Symbology::Ean8: type = "EAN8"; break;
    case barcodes::Symbology::UpcA: type = "UPCA"; break;
    case barcodes::Symbology::UpcE: type = "UPCE"; break;
    default: break;
  }
  // Indexed by quarter turns, in the same order as kTextRotation; a rotation above 3 prints
  // unturned.
  static constexpr const char* kRotation[4] = {"0", "270", "180", "90"};
  const int d = ctx.dpm;
  // The content passed its symbology's check: digits, or Code 39's letters,
  // none of which has a meaning between quotes.
  return Format("BARCODE %u,%u,\"%s\",%u,%c,%s,%u,%u,\"", Dots(b.x1 * d), Dots(b.y1 * d), type,
                unsigned(b.height) * d, bars->readable ? '1' : '0', kRotation[b.rotation < 4 ? b.rotation : 0],
                Dots(bars->narrow), Dots(bars->wide)) +
         bars->content + "\"" + CRLF;
}

// The name must match the one PictureHead stores the file under.
AnsiString PaintImage(const thermal::Image& im, TPaintContext& ctx) {
  return Format("PUTPCX %u,%u,\"PICT%u.PCX\"", Dots(im.x1 * ctx.dpm), Dots(im.y1 * ctx.dpm),
                unsigned(im.picture_no)) +
         CRLF;
}

// Lines are not printed by this build.
constexpr thermal::TElementRenderers<TPaintContext> kRenderers{
    .text = PaintText, .field = PaintMok, .barcode = PaintBarcode, .shape = PaintShape, .image = PaintImage};

}  // namespace

AnsiString Escape(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    // One quote becomes four bytes, so a"b grows from three bytes to six.
    if (c == '"') out += "\\[\"]";
    else out += static_cast<char>(thermal::PrintedByte(static_cast<std::uint8_t>(c)));
  }
  return out;
}

AnsiString Paint(Bazowy& e, std::uint8_t pass, TPaintContext& ctx) {
  return thermal::RenderElement<kRenderers>(e, pass, ctx);
}

AnsiString JobText(const TLabelValues& label, Bazowy* const* elements, int count, TPaintContext& ctx) {
  // The offsets are signed bytes: 0xFB is read as -5, not 251.
  const int ox = static_cast<std::int8_t>(label.page[7]);
  const int oy = static_cast<std::int8_t>(label.page[8]);
  AnsiString t;
  t.reserve(256 + 64 * static_cast<std::size_t>(count));
  t += AnsiString("DOWNLOAD \"NORVEL.BAS\"") + CRLF;
  // SIZE and GAP are given in millimetres, so ctx.dpm is not applied as it is for REFERENCE.
  t += Format("SIZE %u mm,%u mm", Dots(label.width_mm), Dots(label.height_mm)) + CRLF;
  t += Format("GAP %u mm,0 mm", unsigned(label.page[14])) + CRLF;
  t += AnsiString("DIRECTION 1") + CRLF;
  t += Format("REFERENCE %u,%u", Dots(ox * ctx.dpm), Dots(oy * ctx.dpm)) + CRLF;
  t += AnsiString("SPEED 2") + CRLF + "DENSITY 10" + CRLF + "CLS" + CRLF;
  // Pass 1 goes first so that the upper layer is drawn over it; null entries are skipped.
  for (std::uint8_t pass : {std::uint8_t(1), std::uint8_t(0)})
    for (int i = 0; i < count; ++i)
      if (elements[i]) t += Paint(*elements[i], pass, ctx);
  t += Format("PRINT %u", unsigned(label.ilosc)) + CRLF;
  t += AnsiString("EOP") + CRLF + "NORVEL" + CRLF;
  return t;
}

AnsiString ClearPicturesCommand() { return AnsiString("KILL\"*\"") + CRLF; }

// Ends in a comma without CR LF because BeforePictureData and the file's bytes follow directly, as
// in DOWNLOAD "PICT3.PCX",1234, and then the data.
AnsiString PictureHead(int number) { return Format("DOWNLOAD \"PICT%u.PCX\",", unsigned(number)); }

AnsiString BeforePictureData(std::uint32_t length) { return Format("%u,", unsigned(length)); }

std::optional<std::vector<std::uint8_t>> TTsplMain::Download(const thermal::Image& image) {
  return thermal::PcxDownload(image, thermal::dpm, false);
}

}  // namespace tspl
