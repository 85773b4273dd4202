#pragma once
// The TSPL printer language ("Clever" printers): the job text of a label,
// stored in the printer as the program NORVEL.BAS and run at once, the
// command of each element, and the print worker of qxs_tspl, which stores the
// label's pictures in the printer as PCX files named PICT, the element's
// index and ".PCX".
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/thermal/label_job.h"
#include "server/thermal/thermal_fonts.h"

namespace tspl {

using thermal::TLabelValues;
using thermal::TPaintContext;
using thermal::Variables;

// The printer's fonts 1 to 4 and the multipliers it takes.
extern const thermal::TFontTable FONTS;

// Text as it goes between the quotes of a command: a quote as the printer's
// escape for it, Polish letters as plain ones, control bytes as blanks.
AnsiString Escape(const AnsiString& text);

// The element's command for `pass` (1 the lower layer, 0 the upper), ending
// in CR LF; empty when it prints nothing.
AnsiString Paint(thermal::Bazowy& element, std::uint8_t pass, TPaintContext& ctx);

// The label as a stored program: set-up, the elements of pass 1 then pass 0,
// the print command, the program's end and the command that runs it.
AnsiString JobText(const TLabelValues& label, thermal::Bazowy* const* elements, int count, TPaintContext& ctx);

// The download texts: the clear command, the head of picture `number`, the
// text before a PCX file of `length` bytes.
AnsiString ClearPicturesCommand();
AnsiString PictureHead(int number);
AnsiString BeforePictureData(std::uint32_t length);

class TTsplMain : public thermal::TLanguageMain<TLabelValues, TPaintContext, JobText> {
 public:
  using TLanguageMain::TLanguageMain;

 protected:
  bool StoresPictures() const override { return true; }
  AnsiString ClearPicturesCommand() override { return tspl::ClearPicturesCommand(); }
  AnsiString PictureHead(int number) override { return tspl::PictureHead(number); }
  AnsiString BeforePictureData() override { return tspl::BeforePictureData(bin_len); }
  std::optional<std::vector<std::uint8_t>> Download(const thermal::Image& image) override;
};

}  // namespace tspl
