#include "server/thermal/tspl/tspl_job.h"

#include <cstdio>

#include "labeldoc/label_records.h"
#include "server/thermal/pcx.h"

namespace tspl {

using thermal::Bazowy;
using thermal::Dots;

const thermal::TFontTable FONTS{{{{8, 12}, {12, 20}, {16, 24}, {24, 32}}}, 8, 8};

namespace {

constexpr const char* CRLF = "\r\n";

AnsiString Format(const char* fmt, auto... args) {
  char buf[96];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return AnsiString(buf, n < 0 ? 0 : static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// The font, the rotation and the two multipliers in the order the printer
// reads them for that rotation.
struct TTextHead {
  thermal::TFontPick font;
  unsigned rotation = 0;
  int xmul = 0, ymul = 0;
};

TTextHead Head(const thermal::TextBase& t) {
  TTextHead h;
  h.font = thermal::ChooseFont(FONTS, t.font_height, t.font_width);
  static constexpr unsigned kRotation[4] = {0, 270, 180, 90};
  const int q = thermal::Quarter(t.angle);
  h.rotation = kRotation[q];
  const bool turned = q == 1 || q == 3;
  h.xmul = turned ? h.font.V : h.font.M;
  h.ymul = turned ? h.font.M : h.font.V;
  return h;
}

AnsiString TextCommand(const TTextHead& h, thermal::TDotPoint at, const AnsiString& text) {
  AnsiString r = Format("TEXT %u,%u,\"%u\",%u,%u,%u,\"", Dots(at.x), Dots(at.y), unsigned(h.font.font), h.rotation,
                        Dots(h.xmul), Dots(h.ymul));
  r += Escape(text);
  r += "\"";
  r += CRLF;
  return r;
}

AnsiString PaintText(const thermal::Text& t, TPaintContext& ctx) {
  return TextCommand(Head(t), thermal::TextStart(t, false, 0, 0, 0, ctx.dpm), AnsiString(t.text.data()));
}

AnsiString PaintMok(const thermal::Mok& m, TPaintContext& ctx) {
  if (thermal::screen_dpi == 0 || !ctx.Mokvane || m.field_id < 1 || m.field_id > MOKVANE_COUNT) return {};
  const TTextHead h = Head(m);
  AnsiString value = (*ctx.Mokvane)[m.field_id - 1];
  if ((m.field_id == 3 || m.field_id == 37) && !value.empty()) value.erase(0, 1);
  if (value.size() > m.MaxLength()) value.resize(m.MaxLength());
  const int n = static_cast<int>(value.size());
  const int pitch = (h.font.W + 2) * h.font.M;
  return TextCommand(h, thermal::TextStart(m, m.right_aligned, m.text_width, pitch, n, ctx.dpm), value);
}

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
  if (!bars) return {};
  const char* type = "39";
  switch (bars->sym) {
    case barcodes::Symbology::Ean13: type = "EAN13"; break;
    case barcodes::Symbology::Ean8: type = "EAN8"; break;
    case barcodes::Symbology::UpcA: type = "UPCA"; break;
    case barcodes::Symbology::UpcE: type = "UPCE"; break;
    default: break;
  }
  static constexpr const char* kRotation[4] = {"0", "270", "180", "90"};
  const int d = ctx.dpm;
  // The content passed its symbology's check: digits, or Code 39's letters,
  // none of which has a meaning between quotes.
  return Format("BARCODE %u,%u,\"%s\",%u,%c,%s,%u,%u,\"", Dots(b.x1 * d), Dots(b.y1 * d), type,
                unsigned(b.height) * d, bars->readable ? '1' : '0', kRotation[b.rotation < 4 ? b.rotation : 0],
                Dots(bars->narrow), Dots(bars->wide)) +
         bars->content + "\"" + CRLF;
}

AnsiString PaintImage(const thermal::Image& im, TPaintContext& ctx) {
  return Format("PUTPCX %u,%u,\"PICT%u.PCX\"", Dots(im.x1 * ctx.dpm), Dots(im.y1 * ctx.dpm),
                unsigned(im.picture_no)) +
         CRLF;
}

}  // namespace

AnsiString Escape(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '"') out += "\\[\"]";
    else out += static_cast<char>(thermal::PrintedByte(static_cast<std::uint8_t>(c)));
  }
  return out;
}

AnsiString Paint(Bazowy& e, std::uint8_t pass, TPaintContext& ctx) {
  if (e.layer != pass) return {};
  switch (e.kind) {
    case labelfile::kText: return PaintText(static_cast<thermal::Text&>(e), ctx);
    case labelfile::kField: return PaintMok(static_cast<thermal::Mok&>(e), ctx);
    case labelfile::kBarcode: return PaintBarcode(static_cast<thermal::Barcode&>(e), ctx);
    case labelfile::kShape: return PaintShape(static_cast<thermal::Shape&>(e), ctx);
    case labelfile::kImage: return PaintImage(static_cast<thermal::Image&>(e), ctx);
    default: return {};  // lines are not printed by this build
  }
}

AnsiString JobText(const TLabelValues& label, Bazowy* const* elements, int count, TPaintContext& ctx) {
  const int ox = static_cast<std::int8_t>(label.page[7]);
  const int oy = static_cast<std::int8_t>(label.page[8]);
  AnsiString t;
  t.reserve(256 + 64 * static_cast<std::size_t>(count));
  t += AnsiString("DOWNLOAD \"NORVEL.BAS\"") + CRLF;
  t += Format("SIZE %u mm,%u mm", Dots(label.width_mm), Dots(label.height_mm)) + CRLF;
  t += Format("GAP %u mm,0 mm", unsigned(label.page[14])) + CRLF;
  t += AnsiString("DIRECTION 1") + CRLF;
  t += Format("REFERENCE %u,%u", Dots(ox * ctx.dpm), Dots(oy * ctx.dpm)) + CRLF;
  t += AnsiString("SPEED 2") + CRLF + "DENSITY 10" + CRLF + "CLS" + CRLF;
  for (std::uint8_t pass : {std::uint8_t(1), std::uint8_t(0)})
    for (int i = 0; i < count; ++i)
      if (elements[i]) t += Paint(*elements[i], pass, ctx);
  t += Format("PRINT %u", unsigned(label.ilosc)) + CRLF;
  t += AnsiString("EOP") + CRLF + "NORVEL" + CRLF;
  return t;
}

AnsiString ClearPicturesCommand() { return AnsiString("KILL\"*\"") + CRLF; }

AnsiString PictureHead(int number) { return Format("DOWNLOAD \"PICT%u.PCX\",", unsigned(number)); }

AnsiString BeforePictureData(std::uint32_t length) { return Format("%u,", unsigned(length)); }

AnsiString TTsplMain::BuildJobText() {
  TLabelValues label;
  label.width_mm = label_size.x;
  label.height_mm = label_size.y;
  label.page = page;
  label.ilosc = Job().ilosc;
  TPaintContext ctx;
  ctx.Mokvane = &Job().Mokvane;
  ctx.dpm = thermal::dpm;
  std::array<Bazowy*, MAX_ELEMENTS> list{};
  for (int i = 0; i < elements_cnt; ++i) list[i] = elements[i].get();
  AnsiString text = JobText(label, list.data(), elements_cnt, ctx);
  if (!ctx.blad.empty()) SetBlad(ctx.blad);
  return text;
}

std::optional<std::vector<std::uint8_t>> TTsplMain::Download(const thermal::Image& image) {
  return thermal::PcxDownload(image, thermal::dpm, false);
}

}  // namespace tspl
