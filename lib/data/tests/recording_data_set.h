/*
 * Every field read and write lands in a cell of Rows[Current], and Addr picks the cell for both,
 * so tests can set cells with Put and then check what a field reads or writes. Opening the set
 * builds fresh null cells, so rows must be filled after it is open, not before. Current is moved
 * by hand and the previous-value getters read the separate row Previous. Checked indexing makes a
 * wrong row or slot throw instead of reading stray memory.
 */
#pragma once
// A small data set for the field tests: records of cells kept in memory,
// addressed by the field's slot (or its bound column when the data set
// keeps the columns' types), and a log of every value written and every
// notification sent.
#include <algorithm>
#include <string>
#include <vector>

#include "lib/data/custom_data_set.h"
#include "lib/data/fields.h"
#include "platform/rtl/conversions.h"

struct TestCell {
  bool Null = true;
  AnsiString Text;
  int Integer = 0;
  double Number = 0;  // float, extended and date-time values

  // Each overload fills one value and leaves the others empty or zero. Nothing converts between
  // them: a cell made with Of(5) reads 5 as an integer but 0 as a float.
  static TestCell Of(const AnsiString& v) { return {false, v, 0, 0}; }
  static TestCell Of(int v) { return {false, "", v, 0}; }
  static TestCell Of(double v) { return {false, "", 0, v}; }
};

class TRecordingDataSet : public TMCustomDataSet {
 public:
  explicit TRecordingDataSet(int records = 1) : TMCustomDataSet(nullptr), records_(records) {}
  // Closed here because once this destructor has finished, virtual calls no longer reach
  // DoDeactivate.
  ~TRecordingDataSet() override { Close(); }

  // Cells of the current record, by slot.
  std::vector<std::vector<TestCell>> Rows;
  // One row for the whole set, whatever Current is. It is blanked on opening and no setter here
  // copies into it.
  std::vector<TestCell> Previous;
  int Current = 0;
  bool ByColumn = false;  // UseFieldDBTypes: address by bound column
  // Entries carry the slot even when ByColumn is set, as in "integer 2 5". Float, extended and
  // date entries leave the value out. Opening does not clear the log.
  std::vector<std::string> Log;

  // Takes an address already resolved by Addr; Put does that step for a field.
  TestCell& Cell(int slot) { return Rows.at(Current).at(slot); }
  void Put(TMField* f, const TestCell& c) { Cell(Addr(f->DSIndex(), f->DBIndex())) = c; }

  bool UseFieldDBTypes() const override { return ByColumn; }
  bool IsCurrentFieldNull(int ds, int db) const override { return At(ds, db).Null; }
  AnsiString GetCurrentStringFieldValue(int ds, int db) const override { return At(ds, db).Text; }
  int GetCurrentIntegerFieldValue(int ds, int db) const override { return At(ds, db).Integer; }
  double GetCurrentFloatFieldValue(int ds, int db) const override { return At(ds, db).Number; }
  mextended GetCurrentExtendedFieldValue(int ds, int db) const override { return At(ds, db).Number; }
  TDateTime GetCurrentDateTimeFieldValue(int ds, int db) const override { return At(ds, db).Number; }
  void SetCurrentFieldNull(int ds, int db) override {
    Write(ds, db) = TestCell();
    Log.push_back("null " + IntToStr(ds));
  }
  void SetCurrentStringFieldValue(int ds, int db, const AnsiString& v) override {
    Write(ds, db) = TestCell::Of(v);
    Log.push_back("text " + IntToStr(ds) + " " + v);
  }
  void SetCurrentIntegerFieldValue(int ds, int db, int v) override {
    Write(ds, db) = TestCell::Of(v);
    Log.push_back("integer " + IntToStr(ds) + " " + IntToStr(v));
  }
  void SetCurrentFloatFieldValue(int ds, int db, double v) override {
    Write(ds, db) = TestCell::Of(v);
    Log.push_back("float " + IntToStr(ds));
  }
  void SetCurrentExtendedFieldValue(int ds, int db, mextended v) override {
    Write(ds, db) = TestCell::Of(static_cast<double>(v));
    Log.push_back("extended " + IntToStr(ds));
  }
  void SetCurrentDateTimeFieldValue(int ds, int db, TDateTime v) override {
    Write(ds, db) = TestCell::Of(static_cast<double>(v));
    Log.push_back("date " + IntToStr(ds));
  }
  bool WasPreviousFieldNull(int ds, int db) const override { return Prev(ds, db).Null; }
  int GetPreviousIntegerFieldValue(int ds, int db) const override { return Prev(ds, db).Integer; }
  AnsiString GetPreviousStringFieldValue(int ds, int db) const override { return Prev(ds, db).Text; }
  double GetPreviousFloatFieldValue(int ds, int db) const override { return Prev(ds, db).Number; }
  mextended GetPreviousExtendedFieldValue(int ds, int db) const override { return Prev(ds, db).Number; }
  TDateTime GetPreviousDateTimeFieldValue(int ds, int db) const override { return Prev(ds, db).Number; }
  // Only logs: the call is not passed on to the base class.
  void NotifyInterfaces(TMDataInterfaceAction action, int parameter) override {
    Log.push_back("notify " + IntToStr(static_cast<int>(action)) + " " + IntToStr(parameter));
  }

 protected:
  int DoGetCount() const override { return static_cast<int>(Rows.size()); }
  void DoActivate() override {
    // At least 8 cells, so 3 fields still leave room for a bound column numbered up to 7.
    const int width = std::max(GetFieldCount(), 8);
    Rows.assign(records_, std::vector<TestCell>(width));
    Previous.assign(width, TestCell());
    Current = 0;
  }
  void DoDeactivate() override { Rows.clear(); }
  // -1 while closed, or when opened with no records.
  int GetRealPosition() const override { return Rows.empty() ? -1 : Current; }

 private:
  int Addr(int ds, int db) const { return ByColumn ? db : ds; }
  const TestCell& At(int ds, int db) const { return Rows.at(Current).at(Addr(ds, db)); }
  TestCell& Write(int ds, int db) { return Rows.at(Current).at(Addr(ds, db)); }
  const TestCell& Prev(int ds, int db) const { return Previous.at(Addr(ds, db)); }
  int records_;
};
