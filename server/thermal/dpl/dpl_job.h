#pragma once
// The Datamax DPL printer language: the job text of a label and the records
// of each element, and the print worker of qxs_dpl, which stores the
// label's pictures in the printer's memory module A as PCX files named PICT
// and the element's index.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/core/job_state.h"
#include "server/thermal/label_job.h"

namespace dpl {

using Variables = std::array<AnsiString, MOKVANE_COUNT>;

// What the records of one job read besides the element: the shared
// context and the label's height, which the records count from.
struct TPaintContext : thermal::TPaintContext {
  std::uint16_t tag_h = 0;  // label height in tenths of a millimetre
};

// The font the text records use for a size in points: font number, height
// and width multipliers, cell width and height (tenths of a millimetre).
struct TFontChoice {
  int font = 1;
  int V = 1;
  int M = 1;
  int CW = 0;
  int CH = 0;
};
TFontChoice ChooseFont(std::uint8_t font_height, std::uint8_t font_width);

// The element's records for `pass` (1 the lower layer, 0 the upper), each
// ending in CR LF; empty when it prints nothing.
AnsiString Paint(thermal::Bazowy& element, std::uint8_t pass, TPaintContext& ctx);

// The label as a DPL job: head, the elements of pass 1 then pass 0, the
// quantity and the end.
struct TLabelValues {
  int height_mm = 0;
  std::array<std::uint8_t, 16> page{};
  std::uint16_t ilosc = 1;
};
AnsiString JobText(const TLabelValues& label, thermal::Bazowy* const* elements, int count, TPaintContext& ctx);

// The clear command and the picture head of the download.
AnsiString ClearPicturesCommand();
AnsiString PictureHead(int number);

class TDplMain : public thermal::TLanguageMain<TLabelValues, TPaintContext, JobText> {
 public:
  using TLanguageMain::TLanguageMain;

 protected:
  bool StoresPictures() const override { return true; }
  AnsiString ClearPicturesCommand() override { return dpl::ClearPicturesCommand(); }
  AnsiString PictureHead(int number) override { return dpl::PictureHead(number); }
  std::optional<std::vector<std::uint8_t>> Download(const thermal::Image& image) override;
};

}  // namespace dpl
