#pragma once
// Where the request fronts of the server builds differ: the driver build
// (qxs_gdi) keeps a whole copy of the notes value and takes a line as
// print-shaped only when "params" and "fields" begin after its first
// character; the thermal builds keep no notes copy and look for the two
// words anywhere. Each build's main hands its policy to the fronts.
#include <cstdint>
#include <functional>

#include "platform/rtl/text.h"

// Why a print request cannot be taken now; kind None when it can.
struct TPrintRefusal {
  enum TKind { None, Busy, NoPrinter } kind = None;
  AnsiString blad;  // the reason, for `blad`
};

struct TFrontsPolicy {
  // "notatki" is also written whole into Mokvane_Notatki.
  bool notesCopy = true;
  // "params" and "fields" must begin after the line's first character for
  // the unhandled-name check to run.
  bool printShapeAfterFirstChar = true;

  // Asked before a print request ("maluj" over DDE) is answered, with the
  // printer it names and the number of jobs the worker holds back because
  // labels wait for a printer that does not take them; the fronts run it
  // without the job lock. Empty: every request is taken.
  std::function<TPrintRefusal(const AnsiString& printer, std::uint16_t heldJobs)> printRefusal;

  static TFrontsPolicy Driver() { return {}; }
  static TFrontsPolicy Thermal() { return {false, false, {}}; }
};
