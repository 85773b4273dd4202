#pragma once
// Types the band and everything that prints bands share: what a graphic
// painter paints for, the record a band image shows, the text rotation and
// the hooks a host gives a band.
#include <cstdint>

#include "lib/data/data_types.h"
#include "platform/classes/persistent.h"
#include "platform/gui/geometry.h"

class TCanvas;
class TMPrintBand;
class TMPrintColumn;
class TMPrintColumns;
class TMPrintRow;
class TMPrintRows;
class TMPrintStyle;
class TMPrintStyles;
class TMPrintField;
class TMPrintFields;
class TMPrintDocument;

// What a graphic paint is for.
enum TMPrintContext : std::int32_t {
  pctxBandDesigner = 0,
  pctxDocPreview = 1,
  pctxDriver = 2,
  pctxDriverNoRaster = 3,
  pctxEMF = 4,
};

// Text turned counter-clockwise in graphic mode.
enum TMPrintFontRotation : std::int32_t {
  frot0 = 0,
  frot90 = 1,
  frot180 = 2,
  frot270 = 3,
};

// Identifies the record a band image shows. Kind and Key are the host's
// own and pass through unchanged; the document fills the rest.
struct TMPrintRecordDescription {
  std::int32_t Kind = 0;
  AnsiString Key;
  std::int32_t PageIndex = 0;
  std::int32_t SubpageIndex = -1;  // -1: a main page
  std::int32_t RecordIndex = 0;
  std::int32_t RecordCount = 1;
  std::int32_t IndexOnPage = 0;
  bool LastOnPage = true;
  std::int32_t PageColumn = 0;
  bool LastPageColumn = true;
};

using TMPrintBandPlacementEvent = TClosure<TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&>;
// Field rectangle in tenths of a millimetre as the field's paint got it,
// the device's pixels per inch across and down, the output and the clip
// rectangle (or none).
using TMPrintBandOwnerDrawEvent =
    TClosure<TMPrintBand*, TMPrintField*, TCanvas*, const TRect&, int, int, TMPrintContext, TRect*>;
