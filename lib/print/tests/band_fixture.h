#pragma once
// A band with a few named columns and rows, and an editor link that counts
// (and, when asked, refuses) the change reports it hears.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/errors/print_errors.h"
#include "lib/print/m_prn_band.h"
#include "platform/rtl/conversions.h"

class CountingEditor : public TMPrintBandEditorLink {
 public:
  explicit CountingEditor(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~CountingEditor() override {
    if (destroyed_) ++*destroyed_;
  }
  void InvalidateSelection(TPersistent* item) override {
    Items.push_back(item);
    if (Refuse) throw Exception(u"editor refused");
  }
  std::vector<TPersistent*> Items;
  bool Refuse = false;

 private:
  int* destroyed_;
};

// The code and text of the print error fn raises (code 0: none raised).
inline std::pair<int, AnsiString> PrintErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EMPrintError& e) {
    return {e.Code(), e.TextParam()};
  }
  return {0, AnsiString()};
}

// The description of a print error in both languages.
inline std::pair<AnsiString, AnsiString> DescriptionsOf(const std::function<void()>& fn) {
  std::pair<AnsiString, AnsiString> out;
  const int saved = EMException::Language;
  for (int lang : {1, 0}) {
    EMException::Language = lang;
    try {
      fn();
    } catch (const EMPrintError& e) {
      (lang == 1 ? out.first : out.second) = e.GetDescription();
    }
  }
  EMException::Language = saved;
  return out;
}

// A band with columns "Column1".."ColumnN" and rows "Row1".."RowM".
inline void AddGrid(TMPrintBand& band, int columns, int rows) {
  for (int i = 0; i < columns; ++i) band.Columns()->Add();
  for (int i = 0; i < rows; ++i) band.Rows()->Add();
}

inline TMPrintField* AddSpanField(TMPrintBand& band, int c0, int c1, int r0, int r1) {
  TMPrintField* f = band.Fields()->Add();
  f->SetColBegin(band.Columns()->GetColumns(c0));
  f->SetColEnd(band.Columns()->GetColumns(c1));
  f->SetRowBegin(band.Rows()->GetRows(r0));
  f->SetRowEnd(band.Rows()->GetRows(r1));
  return f;
}

// "Column2" style index of a reference in its collection, -1 for none.
template <class Item>
int IndexOf(const Item* item) {
  return item ? item->Index() : -1;
}
