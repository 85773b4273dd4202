#pragma once
// The Zebra ZPL printer language: the format of a label and the fields of
// each element, and the print worker of qxs_zpl, which stores the label's
// pictures in the printer's memory R as hexadecimal graphics named PICT and
// the element's index, and recalls them by name.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/core/job_state.h"
#include "server/thermal/label_job.h"

namespace zpl {

using Variables = std::array<AnsiString, MOKVANE_COUNT>;

using thermal::TLabelValues;
using thermal::TPaintContext;

// The element's fields for `pass` (1 the lower layer, 0 the upper), each
// line ending in CR LF; empty when it prints nothing.
AnsiString Paint(thermal::Bazowy& element, std::uint8_t pass, TPaintContext& ctx);

// A printed text as a field's data command: Polish letters as plain ones,
// control bytes as blanks, "^FD" and the text. A text that holds the
// command prefixes "^" or "~" goes hexadecimal-escaped after "^FH", so that
// they print as themselves and start no command.
AnsiString FieldData(const AnsiString& text);

// The label as a ZPL format: media, label length and home, the elements of
// pass 1 then pass 0, the quantity and the end.
AnsiString JobText(const TLabelValues& label, thermal::Bazowy* const* elements, int count, TPaintContext& ctx);

// The texts of the download: the erase, the head of picture `number` and
// the line with the graphic's total and row bytes before its rows.
AnsiString ClearPicturesCommand();
AnsiString PictureHead(int number);
AnsiString GraphicHead(std::uint32_t total_bytes, std::uint32_t row_bytes);

class TZplMain : public thermal::TLanguageMain<TLabelValues, TPaintContext, JobText> {
 public:
  using TLanguageMain::TLanguageMain;

 protected:
  bool StoresPictures() const override { return true; }
  AnsiString ClearPicturesCommand() override { return zpl::ClearPicturesCommand(); }
  AnsiString PictureHead(int number) override { return zpl::PictureHead(number); }
  // The graphic converted last goes with its sizes.
  AnsiString BeforePictureData() override { return GraphicHead(total_bytes_, row_bytes_); }
  std::optional<std::vector<std::uint8_t>> Download(const thermal::Image& image) override;

 private:
  std::uint32_t total_bytes_ = 0;
  std::uint32_t row_bytes_ = 0;
};

}  // namespace zpl
