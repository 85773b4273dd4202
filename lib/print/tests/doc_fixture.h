#pragma once
// Bands of fixed sizes that log every placement, for paginating documents
// in graphic and text mode alike (the same numbers serve as tenths of a
// millimetre and as character cells).
#include <memory>
#include <vector>

#include "lib/print/m_prn_doc.h"
#include "lib/print/tests/band_fixture.h"

struct LoggedBand {
  LoggedBand(const char* name, int width, int height) : band(std::make_unique<TMPrintBand>(nullptr)) {
    band->SetName(name);
    AddGrid(*band, 1, 1);
    SetSize(width, height);
    field = AddSpanField(*band, 0, 0, 0, 0);
    band->OnPlacement.Code = [this](TMPrintBand* b, TMPrintDocument* doc, const TMPrintRecordDescription& d) {
      EXPECT_EQ(b, band.get());
      Document = doc;
      Log.push_back(d);
      if (Placement) Placement(d);
    };
  }
  void SetSize(int width, int height) {
    band->Columns()->GetColumns(0)->SetWidth(width);
    band->Columns()->GetColumns(0)->SetTextWidth(width);
    band->Rows()->GetRows(0)->SetHeight(height);
    band->Rows()->GetRows(0)->SetTextHeight(height);
  }
  TMPrintBand* operator->() const { return band.get(); }
  TMPrintBand& operator*() const { return *band; }
  TMPrintBand* get() const { return band.get(); }

  std::unique_ptr<TMPrintBand> band;
  TMPrintField* field;
  TMPrintDocument* Document = nullptr;
  std::vector<TMPrintRecordDescription> Log;
  std::function<void(const TMPrintRecordDescription&)> Placement;
};

// A document of the mode with pages `width` x `height` in its units.
inline std::unique_ptr<TMPrintDocument> MakeDocument(bool textMode, int width, int height) {
  auto doc = std::make_unique<TMPrintDocument>(textMode);
  if (textMode) {
    doc->SetTextNormalWidth(width);
    doc->SetTextHeight(height);
  } else {
    doc->SetPageWidth(width);
    doc->SetPageHeight(height);
  }
  return doc;
}

inline TRect PlacementOf(TMPrintPage* page, int index) { return page->GetBandImages(index)->Placement(); }
