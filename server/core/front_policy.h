#pragma once
// Where the request fronts of the server builds differ: the driver build
// (qxs_gdi) keeps a whole copy of the notes value and takes a line as
// print-shaped only when "params" and "fields" begin after its first
// character; the thermal builds keep no notes copy and look for the two
// words anywhere. Each build's main hands its policy to the fronts.
struct TFrontsPolicy {
  // "notatki" is also written whole into Mokvane_Notatki.
  bool notesCopy = true;
  // "params" and "fields" must begin after the line's first character for
  // the unhandled-name check to run.
  bool printShapeAfterFirstChar = true;

  static TFrontsPolicy Driver() { return {}; }
  static TFrontsPolicy Thermal() { return {false, false}; }
};
