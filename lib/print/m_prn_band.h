#pragma once
// The report band: one repeatable block of a report, a grid of named
// columns and rows with named text styles and named fields, each field
// covering a block of cells. One band serves every record: the host
// refills the fields per record (in OnPlacement, or from a dataset through
// the field binding) and a document places one image of the band per
// record. Graphic geometry is in tenths of a millimetre, text-mode
// geometry in character cells.
#include <memory>
#include <vector>

#include "lib/print/print_field.h"
#include "lib/print/print_grid.h"
#include "lib/print/print_style.h"
#include "lib/print/print_types.h"
#include "lib/print/mp_tx_canv.h"
#include "platform/classes/component.h"

class TMCustomDataSet;
class TMField;

// The window that edits a band while it is open: it hears of every change
// of the band's items and is freed with the band.
class TMPrintBandEditorLink : public TObject {
  QX_CLASS(TMPrintBandEditorLink, TObject)
 public:
  // item: the changed item, or none for a change of many.
  virtual void InvalidateSelection(TPersistent* item) = 0;
};

class TMPrintBand : public TComponent {
  QX_PERSISTENT(TMPrintBand, TComponent)
 public:
  explicit TMPrintBand(TComponent* owner);
  ~TMPrintBand() override;
  static void Published(TPublisher<TMPrintBand>& p);

  // Set by every change of the band's items and of TextCondensed.
  bool Modified = false;
  // The band editor showing the band, or none; freed with the band.
  TMPrintBandEditorLink* Editor = nullptr;

  TMPrintColumns* Columns() const { return columns_.get(); }
  TMPrintRows* Rows() const { return rows_.get(); }
  TMPrintStyles* Styles() const { return styles_.get(); }
  TMPrintFields* Fields() const { return fields_.get(); }
  // Copy the given collection into the band's own; none is ignored.
  void SetColumns(TMPrintColumns* value);
  void SetRows(TMPrintRows* value);
  void SetStyles(TMPrintStyles* value);
  void SetFields(TMPrintFields* value);

  bool TextCondensed() const { return textCondensed_; }
  void SetTextCondensed(bool value);

  TMPrintBandPlacementEvent OnPlacement;
  TMPrintBandPlacementEvent OnModification;
  TMPrintBandPlacementEvent OnRestore;
  TMPrintBandOwnerDrawEvent OnOwnerDraw;

  // The surface graphic text is measured on: a memory context made like
  // the screen's, at the screen's resolution.
  TCanvas* MeasureCanvas() const { return measureCanvas_; }

  // Empties fields, styles, rows and columns (each inside its own update
  // bracket), then clears TextCondensed. Events, binding and editor stay.
  void ClearAll();
  // Makes the band a copy of the source (none: an empty band). Events,
  // name, owner, Modified, Editor and the binding are not copied. A copy
  // that fails half way keeps the items copied so far.
  void ForceAssign(TMPrintBand* source);

  TMPrintColumn* ColumnByName(const AnsiString& name) const { return columns_->ByName(name); }
  TMPrintRow* RowByName(const AnsiString& name) const { return rows_->ByName(name); }
  TMPrintStyle* StyleByName(const AnsiString& name) const { return styles_->ByName(name); }
  TMPrintField* FieldByName(const AnsiString& name) const { return fields_->ByName(name); }
  TMPrintColumn* FindColumn(const AnsiString& name) const { return columns_->Find(name); }
  TMPrintRow* FindRow(const AnsiString& name) const { return rows_->Find(name); }
  TMPrintStyle* FindStyle(const AnsiString& name) const { return styles_->Find(name); }
  TMPrintField* FindField(const AnsiString& name) const { return fields_->Find(name); }

  // Sums of the real sizes of the columns or rows.
  int GetTotalWidth() const;
  int GetTotalHeight() const;
  int GetTextTotalWidth() const;
  int GetTextTotalHeight() const;
  void StoreDefaultColumnWidths();
  void RestoreDefaultColumnWidths();
  void StoreDefaultRowHeights();
  void RestoreDefaultRowHeights();
  // Rescales the graphic widths so that the active columns add up to
  // newWidth; nothing happens while they add up to less than 1.
  void AdjustColumnsToNewWidth(int newWidth);

  // Graphic painting of every field that has a rectangle, shifted by dx
  // and dy tenths of a millimetre, in field order; the printer driver
  // contexts leave out FinallyHidden fields.
  void Paint(TCanvas* canvas, int dx, int dy, int resolutionX, int resolutionY, TMPrintContext context, TRect* clip);
  // Text-mode painting of every field that has a rectangle, shifted by dx
  // columns and dy lines, in field order.
  void TextPaint(TMPrintCharMap* map, int dx, int dy);

  // Sets Modified and tells the editor, when one is open.
  void InvalidateDesignPreview(TPersistent* item);

  // Binds every field to the dataset field of the same name (none:
  // unbinds). The band follows the dataset's destruction; fields or
  // dataset fields destroyed after the binding are skipped.
  void BindFieldsByName(TMCustomDataSet* dataSet);
  void UnbindFields() { BindFieldsByName(nullptr); }
  // The display texts of the bound dataset fields become the Lines of
  // their fields.
  void PrepareBoundFields();
  // Pairs of the current binding (0 while unbound).
  int BoundFieldCount() const { return bound_ ? static_cast<int>(bound_->size()) : 0; }
  bool IsBound() const { return bound_ != nullptr; }

  // The component reading, then the read sizes become the defaults and
  // the rows save their fields.
  void ReadState(TReader& reader) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  struct Binding {
    TMPrintField* Field;
    int FieldId;
    TMField* DataField;
    int DataFieldId;
  };
  bool StillBound(const Binding& b) const;

  std::unique_ptr<TMPrintColumns> columns_;
  std::unique_ptr<TMPrintRows> rows_;
  std::unique_ptr<TMPrintFields> fields_;
  std::unique_ptr<TMPrintStyles> styles_;
  bool textCondensed_ = false;
  std::unique_ptr<std::vector<Binding>> bound_;
  TMCustomDataSet* boundDataSet_ = nullptr;
  TCanvas* measureCanvas_ = nullptr;
};
