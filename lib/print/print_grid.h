#pragma once
// The band's grid: columns and rows with their sizes in tenths of a
// millimetre and in character cells, switched on and off, with stored
// default sizes; positions are the sums of the real sizes before an item.
// A row also keeps the fields it adapts its height to.
#include <vector>

#include "lib/print/print_items.h"

class TMPrintColumn : public TMPrintItem {
  QX_PERSISTENT(TMPrintColumn, TMPrintItem)
 public:
  static const TMNameCodes Codes;  // 901..906

  explicit TMPrintColumn(TCollection* collection);
  // The fields that refer to the column are mended while it is still in
  // its collection.
  ~TMPrintColumn() override;
  static void Published(TPublisher<TMPrintColumn>& p);

  static AnsiString ValidateName(const AnsiString& name) { return TMCustomNamedItem::ValidateName(name, Codes); }
  TMPrintColumns* GetColumns() const;

  bool Active() const { return active_; }
  void SetActive(bool value);
  int TextWidth() const { return textWidth_; }
  void SetTextWidth(int value);
  int Width() const { return width_; }
  void SetWidth(int value);
  int DefaultWidth() const { return defaultWidth_; }
  void SetDefaultWidth(int value) { defaultWidth_ = value < 0 ? 0 : value; }
  int DefaultTextWidth() const { return defaultTextWidth_; }
  void SetDefaultTextWidth(int value) { defaultTextWidth_ = value < 0 ? 0 : value; }

  int GetRealWidth() const { return active_ ? width_ : 0; }
  int GetRealTextWidth() const { return active_ ? textWidth_ : 0; }
  int GetLeft() const;
  int GetTextLeft() const;

  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }

 private:
  bool active_ = true;
  int textWidth_ = 1;
  int width_ = 100;
  int defaultWidth_ = 100;
  int defaultTextWidth_ = 1;
};

class TMPrintColumns : public TMPrintItems {
  QX_PERSISTENT(TMPrintColumns, TMPrintItems)
 public:
  explicit TMPrintColumns(TMPrintBand* band);
  TMPrintColumn* GetColumns(int index) const { return ItemAt<TMPrintColumn>(index); }
  void SetColumns(int index, TMPrintColumn* item) { SetNamedItem(index, item); }
  TMPrintColumn* Find(const AnsiString& name) const { return FindAs<TMPrintColumn>(name); }
  TMPrintColumn* ByName(const AnsiString& name) const { return ByNameAs<TMPrintColumn>(name); }
  TMPrintColumn* Add() { return AddAs<TMPrintColumn>(); }
};

class TMPrintRow : public TMPrintItem {
  QX_PERSISTENT(TMPrintRow, TMPrintItem)
 public:
  static const TMNameCodes Codes;  // 911..916

  explicit TMPrintRow(TCollection* collection);
  // Drops its field list, then mends the fields that refer to the row.
  ~TMPrintRow() override;
  static void Published(TPublisher<TMPrintRow>& p);

  static AnsiString ValidateName(const AnsiString& name) { return TMCustomNamedItem::ValidateName(name, Codes); }
  TMPrintRows* GetRows() const;

  // The three setters report for all items with the saving of the rows'
  // field lists held back, so a size change never rebuilds them.
  bool Active() const { return active_; }
  void SetActive(bool value);
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int value);
  int DefaultTextHeight() const { return defaultTextHeight_; }
  void SetDefaultTextHeight(int value) { defaultTextHeight_ = value < 0 ? 0 : value; }
  int Height() const { return height_; }
  void SetHeight(int value);
  int DefaultHeight() const { return defaultHeight_; }
  void SetDefaultHeight(int value) { defaultHeight_ = value < 0 ? 0 : value; }

  int GetRealHeight() const { return active_ ? height_ : 0; }
  int GetRealTextHeight() const { return active_ ? textHeight_ : 0; }
  int GetTop() const;
  int GetTextTop() const;

  // The band's fields, in order, that have AdjustRows and a row span that
  // encloses this row (either direction).
  void SaveAutoAdjustingFields();
  void ClearAutoAdjustingFields() { autoAdjustingFields_.clear(); }
  const std::vector<TMPrintField*>& AutoAdjustingFields() const { return autoAdjustingFields_; }
  // A field that goes leaves every list it is in.
  void ForgetField(const TMPrintField* field);
  // Adapts the height to the saved fields; without any nothing changes.
  void AutoAdjustToFields(bool textMode, bool keepDefault);
  // The largest height the fields need (at least the default one when
  // keepDefault is set) becomes the row's height.
  void AdjustToFields(TMPrintField* const* fields, int count, bool textMode, bool keepDefault);

  void Assign(TPersistent* source) override;

 protected:
  const TMNameCodes& NameCodes() const override { return Codes; }

 private:
  void ChangedWithoutSaving();

  bool active_ = true;
  int textHeight_ = 1;
  int defaultTextHeight_ = 1;
  int height_ = 100;
  int defaultHeight_ = 100;
  std::vector<TMPrintField*> autoAdjustingFields_;
};

class TMPrintRows : public TMPrintItems {
  QX_PERSISTENT(TMPrintRows, TMPrintItems)
 public:
  explicit TMPrintRows(TMPrintBand* band);
  TMPrintRow* GetRows(int index) const { return ItemAt<TMPrintRow>(index); }
  void SetRows(int index, TMPrintRow* item) { SetNamedItem(index, item); }
  TMPrintRow* Find(const AnsiString& name) const { return FindAs<TMPrintRow>(name); }
  TMPrintRow* ByName(const AnsiString& name) const { return ByNameAs<TMPrintRow>(name); }
  TMPrintRow* Add() { return AddAs<TMPrintRow>(); }

  int SavingDisabledCount() const { return savingDisabledCount_; }
  void DisableSavingAutoAdjustFields() { ++savingDisabledCount_; }
  void EnableSavingAutoAdjustFields() { --savingDisabledCount_; }
  // Every row saves its fields.
  void SaveAllAutoAdjustingFields();
  // A report for all rows first makes every row save its fields, unless
  // saving is held back.
  void Update(TCollectionItem* item) override;

 protected:
  void Notify(TCollectionItem* item, TCollectionNotification action) override;

 private:
  friend class TMPrintRow;
  int savingDisabledCount_ = 0;
  // A row joins its collection before it is whole; it takes part in the
  // saving only once its constructor has run.
  TCollectionItem* joining_ = nullptr;
};
