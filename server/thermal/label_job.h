#pragma once
// The scaffolding of the languages' job builders: the printf-style command
// text, the dispatch of an element to its language's renderer in its pass,
// and the print worker that hands the label read, the job's variables and
// the elements to the language's job text. A language fills in its
// renderers, its label values and its JobText.
#include <array>
#include <cstddef>
#include <cstdio>

#include "labeldoc/label_records.h"
#include "server/thermal/label_reader.h"
#include "server/thermal/thermal_fonts.h"

namespace thermal {

// The command text printf would write, cut to Size - 1 bytes.
template <std::size_t Size>
AnsiString FormatCommand(const char* fmt, auto... args) {
  char buf[Size];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return AnsiString(buf, n < 0 ? 0 : static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// What the commands of one job read besides the element. A language whose
// commands read more has a context of its own with these members.
struct TPaintContext {
  const Variables* Mokvane = nullptr;
  std::uint8_t dpm = 8;
  // The first barcode refused for its value, with its reason; the job goes
  // on without that barcode.
  AnsiString blad;
};

// The label's values a job text is built from: its size, the page bytes of
// its file and the copies asked for. A language that needs less has values
// of its own with these members.
struct TLabelValues {
  int width_mm = 0;
  int height_mm = 0;
  std::array<std::uint8_t, 16> page{};
  std::uint16_t ilosc = 1;
};

// A language's renderer of each element kind; a kind it leaves out (null)
// prints nothing.
template <class Context>
struct TElementRenderers {
  AnsiString (*text)(const Text&, Context&) = nullptr;
  AnsiString (*field)(const Mok&, Context&) = nullptr;
  AnsiString (*barcode)(Barcode&, Context&) = nullptr;
  AnsiString (*line)(const Line&, Context&) = nullptr;
  AnsiString (*shape)(const Shape&, Context&) = nullptr;
  AnsiString (*image)(const Image&, Context&) = nullptr;
};

// One renderer's text; nothing for a kind left out.
template <auto Renderer, class Element, class Context>
AnsiString Render(Element& e, Context& ctx) {
  if constexpr (Renderer == nullptr)
    return {};
  else
    return Renderer(e, ctx);
}

// The element's text for `pass` (1 the lower layer, 0 the upper); empty
// outside its pass or for a kind the language does not print. The
// renderers are a constant of the language's, so each call is a direct one.
template <const auto& Renderers, class Context>
AnsiString RenderElement(Bazowy& e, std::uint8_t pass, Context& ctx) {
  if (e.layer != pass) return {};
  switch (e.kind) {
    case labelfile::kText: return Render<Renderers.text>(static_cast<Text&>(e), ctx);
    case labelfile::kField: return Render<Renderers.field>(static_cast<Mok&>(e), ctx);
    case labelfile::kBarcode: return Render<Renderers.barcode>(static_cast<Barcode&>(e), ctx);
    case labelfile::kLine: return Render<Renderers.line>(static_cast<Line&>(e), ctx);
    case labelfile::kShape: return Render<Renderers.shape>(static_cast<Shape&>(e), ctx);
    case labelfile::kImage: return Render<Renderers.image>(static_cast<Image&>(e), ctx);
    default: return {};
  }
}

// The print worker of a language whose job is one text built from the
// label: the label's size, page bytes and copies (Values), the job's
// variables and the dots per millimetre (Context) go to JobText with the
// elements read; the first barcode refused on the way becomes the job's
// error, and the job goes on without it.
template <class Values, class Context, AnsiString (*JobText)(const Values&, Bazowy* const*, int, Context&)>
class TLanguageMain : public TLabelMain {
 public:
  using TLabelMain::TLabelMain;

  AnsiString BuildJobText() override {
    Values label;
    if constexpr (requires { label.width_mm; }) label.width_mm = label_size.x;
    label.height_mm = label_size.y;
    label.page = page;
    label.ilosc = Job().ilosc;
    Context ctx;
    ctx.Mokvane = &Job().Mokvane;
    ctx.dpm = dpm;
    std::array<Bazowy*, MAX_ELEMENTS> list{};
    for (int i = 0; i < elements_cnt; ++i) list[i] = elements[i].get();
    AnsiString text = JobText(label, list.data(), elements_cnt, ctx);
    if (!ctx.blad.empty()) SetBlad(ctx.blad);
    return text;
  }
};

}  // namespace thermal
