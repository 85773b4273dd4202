#pragma once
// The label elements in the MPCL packet language of "Pitney Bowes"
// printers. While a format packet is built each element gives its format
// line (a fixed text, a line, a box, or the definition of a numbered field);
// while a batch packet is built each numbered field gives its data line
// with the current value of its label variable.
//
// Rows count upward from the bottom edge of the label, in dots at 8 dots
// per millimetre; columns count from the left edge.
#include <array>
#include <cstdint>

#include "server/core/job_state.h"
#include "server/thermal/thermal_elements.h"

namespace mpcl {

using Variables = std::array<AnsiString, MOKVANE_COUNT>;

// The printer keeps at most this many numbered fields per format.
constexpr std::uint8_t MAX_FIELDS = 14;

// What this build keeps of one element between the packets: the number the
// last format gave it (0: none), the value of its last data line and, for a
// barcode, the first letter of the value it was defined with (0 when the
// value was empty, so the barcode had no field).
struct TElementState {
  std::uint8_t field_nb = 0;
  AnsiString value;
  char bc_type = 0;
};

// The job state of the packets being built.
struct TMpclJob {
  std::uint8_t dpm = 8;
  int tag_h = 0;              // label height in dots
  bool load_format_ = false;  // building a format packet (else a batch)
  std::uint8_t field_nb = 0;  // numbered fields given so far in this format
  const Variables* Mokvane = nullptr;
  // The first barcode value refused in a batch, with its reason; the batch
  // goes out without that barcode's data line.
  AnsiString blad;
};

// The font of the printer that fits a size in points best: font 1..3 and
// the height and width magnifications.
struct TFontChoice {
  unsigned font = 2;
  unsigned height = 1;
  unsigned width = 1;
};
TFontChoice ChooseFont(std::uint8_t size, std::uint8_t width);

// A value as it may stand between the quotes of a line: Polish letters as
// plain ones when `fold`, and no quote, "|", "{", "}" or control byte, so no
// value can end the quoted text, the line or the packet.
AnsiString Quotable(const AnsiString& s, bool fold);

// The element's lines for `pass` (1 the lower layer, 0 the upper), each
// ending in CR LF; empty when it adds nothing. A format pass numbers the
// fields into `own`; a batch pass reads them from there.
AnsiString Paint(thermal::Bazowy& element, TElementState& own, std::uint8_t pass, TMpclJob& job);

// Whether the field a barcode was defined with no longer fits its value:
// the first letter (which chooses the symbology) changed, or the value
// turned empty or non-empty.
bool BarcodeOutdated(const thermal::Barcode& barcode, const TElementState& own, const Variables& vars);

}  // namespace mpcl
