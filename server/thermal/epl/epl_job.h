#pragma once
// The Eltron EPL2 printer language: the job text of a label, the command of
// each element, and the print worker of qxs_epl, which stores the label's
// pictures in the printer as PCX graphics named PICT and the element's
// index.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/thermal/label_job.h"
#include "server/thermal/thermal_fonts.h"

namespace epl {

using thermal::TLabelValues;
using thermal::TPaintContext;
using thermal::Variables;

// The printer's fonts 1 to 4 and the multipliers it takes.
extern const thermal::TFontTable FONTS;

// Text as it goes between the quotes of a command: a quote and a backslash
// behind the printer's backslash, Polish letters as plain ones, control
// bytes as blanks.
AnsiString Escape(const AnsiString& text);

// The element's command for `pass` (1 the lower layer, 0 the upper), ending
// in CR LF; empty when it prints nothing.
AnsiString Paint(thermal::Bazowy& element, std::uint8_t pass, TPaintContext& ctx);

// The label as one EPL2 form: set-up with the label centred under the print
// head, the elements of pass 1 then pass 0, and the print command.
AnsiString JobText(const TLabelValues& label, thermal::Bazowy* const* elements, int count, TPaintContext& ctx);

// The download texts: the clear command, the head of picture `number`, the
// text before a PCX file of `length` bytes.
AnsiString ClearPicturesCommand();
AnsiString PictureHead(int number);
AnsiString BeforePictureData(std::uint32_t length);

class TEplMain : public thermal::TLanguageMain<TLabelValues, TPaintContext, JobText> {
 public:
  using TLanguageMain::TLanguageMain;

 protected:
  bool StoresPictures() const override { return true; }
  AnsiString ClearPicturesCommand() override { return epl::ClearPicturesCommand(); }
  AnsiString PictureHead(int number) override { return epl::PictureHead(number); }
  AnsiString BeforePictureData() override { return epl::BeforePictureData(bin_len); }
  std::optional<std::vector<std::uint8_t>> Download(const thermal::Image& image) override;
};

}  // namespace epl
