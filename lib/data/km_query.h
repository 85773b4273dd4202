#pragma once
// TKMQuery: a data set whose records are the rows of an SQL query run over
// a database link. It owns its SQL lines, the parameters that follow them,
// a record cache and, while open, the result the link made for it. Two
// modes, chosen before opening:
//
// - direct (CachedUpdates false): read-only; every record access goes
//   straight to the result, and fields read in their column types;
// - cached (CachedUpdates true): rows are copied into the cache as they are
//   reached, their values loaded lazily (DelayLoad) or at once, and
//   records are inserted, changed and deleted in the cache, to be applied
//   later through OnUpdateRecord or undone.
//
// Cache record states: a row index >= 0 (values still come from the
// result), -1 unchanged, -2 inserted, -3 modified, -4 deleted. Deleted
// records stay in the cache, hidden, until their deletion is accepted or
// undone; data set positions count only visible records, and HiddenBefore
// is the number of hidden records before the current cache record.
//
// Values reach the SQL only as bound parameters. Macro parameters are
// pasted into the text as they are, so they are for SQL the program itself
// writes, never for values that come from outside.
#include <cstdint>
#include <memory>

#include "lib/data/custom_data_set.h"
#include "lib/data/db_link.h"
#include "lib/data/query_params.h"
#include "platform/rtl/string_list.h"

class TMDataCache;
class TKMQuery;

enum TMUpdateKind : std::int32_t { mukModify = 0, mukInsert = 1, mukDelete = 2 };
enum TMUpdateResult : std::int32_t { murAccept = 0, murUndo = 1, murSkip = 2 };
// mumAll: every pending change in cache order; mumOrdered: the deletions,
// then the modifications, then the insertions; mumDeleteOnly and anything
// above mumInsertOnly: the deletions alone.
enum TMUpdateMethod : std::int32_t {
  mumAll = 0,
  mumOrdered = 1,
  mumModifyOnly = 2,
  mumInsertOnly = 3,
  mumDeleteOnly = 4,
};

// A portion of long data a link asks of the application.
struct TMLongDataPortion {
  unsigned char* Buffer = nullptr;
  int Size = 0;
};

// (query, kind, result by reference, abort by reference).
using TKMQueryUpdateEvent = TClosure<TKMQuery*, TMUpdateKind, TMUpdateResult&, bool&>;
// (parameter, portion, length, and three link-defined numbers).
using TMParamGetLongDataEvent = TClosure<TMParam*, TMLongDataPortion*, int*, int, int, int>;

class TKMQuery : public TMCustomDataSet, public TMLinkedQuery {
  QX_PERSISTENT(TKMQuery, TMCustomDataSet)
 public:
  explicit TKMQuery(TComponent* owner);
  ~TKMQuery() override;
  static void Published(TPublisher<TKMQuery>& p);

  // --- SQL and parameters
  TStringList* SQL() const { return sql_.get(); }
  TStringList* GetSQL() const { return sql_.get(); }
  // Copies the lines; the parameters follow.
  void SetSQL(TStrings* lines);
  AnsiString SQLText() const { return sql_->TextA(); }
  TMParams* Params() const { return params_.get(); }
  void SetParams(TMParams* params);
  // DT 386 when absent.
  TMParam* ParamByName(const AnsiString& name) const { return params_->ByName(name); }
  TMParam* FindParam(const AnsiString& name) const { return params_->Find(name); }

  // --- link
  TMCustomDBLink* Link() const { return link_; }
  // DT 342 on an open query when the link changes.
  void SetLink(TMCustomDBLink* link);
  TMCustomResultSet* ResultSet() const { return resultSet_.get(); }
  // A slot for the link's own per-query object; owned.
  TObject* LinkObject() const { return linkObject_.get(); }
  void SetLinkObject(TObject* object) { linkObject_.reset(object); }
  // Runs the SQL lines as a statement without result; DT 396 without a
  // connected link. The query need not be open.
  void ExecSQL();

  // --- properties (DT 342 where a change needs a closed query)
  bool CachedUpdates() const { return cachedUpdates_; }
  // Refused on an open query even when the value stays.
  void SetCachedUpdates(bool value);
  bool ForwardOnly() const { return forwardOnly_; }
  void SetForwardOnly(bool value);
  bool OpenEmpty() const { return openEmpty_; }
  void SetOpenEmpty(bool value);
  bool DelayLoad() const { return delayLoad_; }
  // Switching it off on an open cached query loads every copied record;
  // on a failure it stays on and the position is kept. DT 345 while
  // updating.
  void SetDelayLoad(bool value);
  int MaxRows() const { return maxRows_; }
  void SetMaxRows(int value);
  int LongDataColumnCount() const { return longDataColumnCount_; }
  void SetLongDataColumnCount(int value);
  const AnsiString& TypeTable() const { return typeTable_; }
  void SetTypeTable(const AnsiString& text);
  TMCustomDataSet* ValueDataSet() const { return valueDataSet_; }
  void SetValueDataSet(TMCustomDataSet* value) { valueDataSet_ = value; }
  bool AutoUndo() const { return autoUndo_; }
  void SetAutoUndo(bool value) { autoUndo_ = value; }

  TKMQueryUpdateEvent OnUpdateRecord;
  TMParamGetLongDataEvent OnParamGetLongData;

  // --- state
  TMDataCache* Cache() const { return cache_.get(); }
  int RowsFetched() const { return rowsFetched_; }
  int HiddenBefore() const { return hiddenBefore_; }
  int UpdatePosition() const { return updatePosition_; }
  bool Updating() const { return updating_; }
  int ModifiedCount() const { return modifiedCount_; }
  int InsertedCount() const { return insertedCount_; }
  int DeletedCount() const { return deletedCount_; }

  // A new record before the current one (cached mode), current afterwards.
  void Insert();

  // DT 341 when the query is not open or has no result.
  void ReadLongDataPortion(unsigned char* buffer, bool& flag, int& count, int size, bool first, int column,
                           int* total);

  // --- pending changes (nothing in direct mode)
  // DT 345 while changes are applied or undone.
  void CheckNotUpdating() const;
  // Hands every pending change the method selects to OnUpdateRecord and
  // records its answer. DT 349 when changes are pending and no handler is
  // assigned (nothing is accepted then). An error of the handler ends the
  // walk: changes answered before it keep their answer, the rest stay
  // pending; wrap the call in the link's transaction and roll back.
  void ApplyUpdates(TMUpdateMethod method);
  void UndoUpdates(TMUpdateMethod method);
  bool GotoFirstModification(TMUpdateKind& kind);
  bool GotoNextModification(TMUpdateKind& kind, bool stay);
  void AcceptModification(bool& removed);
  void UndoModification(bool& removed);

  // --- loading rows and values (cached mode)
  bool CopyOneRecord();
  void ImportAllFieldValues();
  void ImportOneFieldValue(int slot, int column);

  // --- data set hooks
  bool GetReadOnly() const override { return !cachedUpdates_; }
  bool UseFieldDBTypes() const override { return !cachedUpdates_; }
  bool GetCountKnown() const override;
  bool GetIsEmpty() const override;
  bool IsCurrentFieldNull(int dsIndex, int dbIndex) const override;
  AnsiString GetCurrentStringFieldValue(int dsIndex, int dbIndex) const override;
  int GetCurrentIntegerFieldValue(int dsIndex, int dbIndex) const override;
  double GetCurrentFloatFieldValue(int dsIndex, int dbIndex) const override;
  mextended GetCurrentExtendedFieldValue(int dsIndex, int dbIndex) const override;
  TDateTime GetCurrentDateTimeFieldValue(int dsIndex, int dbIndex) const override;
  void SetCurrentFieldNull(int dsIndex, int dbIndex) override;
  void SetCurrentStringFieldValue(int dsIndex, int dbIndex, const AnsiString& value) override;
  void SetCurrentIntegerFieldValue(int dsIndex, int dbIndex, int value) override;
  void SetCurrentFloatFieldValue(int dsIndex, int dbIndex, double value) override;
  void SetCurrentExtendedFieldValue(int dsIndex, int dbIndex, mextended value) override;
  void SetCurrentDateTimeFieldValue(int dsIndex, int dbIndex, TDateTime value) override;
  bool WasPreviousFieldNull(int dsIndex, int dbIndex) const override;
  AnsiString GetPreviousStringFieldValue(int dsIndex, int dbIndex) const override;
  int GetPreviousIntegerFieldValue(int dsIndex, int dbIndex) const override;
  double GetPreviousFloatFieldValue(int dsIndex, int dbIndex) const override;
  mextended GetPreviousExtendedFieldValue(int dsIndex, int dbIndex) const override;
  TDateTime GetPreviousDateTimeFieldValue(int dsIndex, int dbIndex) const override;
  void* GetData() const override;
  // Stored with the current cache record; nothing (and no error) without.
  void SetData(void* data) override;
  void* GetExternalIndexData() const override;
  void* UseExternalIndex(void* data) override;

  // --- what the link asks of its queries
  AnsiString LinkSQLText() const override { return SQLText(); }
  TMParams* LinkParams() const override { return params_.get(); }
  void LinkCloseQuery() override { Close(); }
  void LinkDetachQuery() override;
  void LinkDialectChanged() override { Rescan(); }

 protected:
  int DoGetCount() const override;
  void DoInsert() override;
  void DoAppend() override;
  void DoDelete() override;
  void DoExchange(int index) override;
  void DoActivate() override;
  void DoDeactivate() override;
  void DoSetPosition(int index) override;
  int GetRealPosition() const override;

 private:
  TKMQuery* Self() const { return const_cast<TKMQuery*>(this); }
  void FSQLChange(TObject* sender);
  void Rescan();
  void FCacheDeleteData(TMDataCache* cache, void* data);
  void BindColumns();
  void ImportValue(int slot, int column);
  // The cached read of one value: loaded first when it comes from the
  // result; false when there is no record to read.
  bool PrepareRead(int slot, int column) const;
  bool HasCurrent() const;
  int State() const;
  bool MoreRowsPossible() const;
  // Copies every remaining row; the cache position is kept, also on error.
  void CopyAllRows() const;
  void CachedSetPosition(int target);
  // Moves off a hidden current record to the nearest visible one (forward,
  // a fetched row, backward) and counts the hidden records before it again.
  void SettleOnVisible(bool fetch);
  template <class F>
  void ChangeValue(int slot, F&& store);
  template <class T, class Direct, class Cached>
  T ReadCurrent(int slot, int column, T none, Direct direct, Cached cached) const;
  bool FindModification(int index, TMUpdateKind& kind);
  void RunUpdates(TMUpdateMethod method, bool apply);
  void SaveUpdatePosition();
  void RestoreUpdatePosition();

  bool forwardOnly_ = false;
  int longDataColumnCount_ = 0;
  bool delayLoad_ = true;
  bool openEmpty_ = false;
  int updatePosition_ = -1;
  int rowsFetched_ = 0;
  int hiddenBefore_ = 0;
  std::unique_ptr<TMDataCache> cache_;
  bool autoUndo_ = false;
  bool cachedUpdates_ = false;
  bool updating_ = false;
  int modifiedCount_ = 0;
  int insertedCount_ = 0;
  int deletedCount_ = 0;
  std::unique_ptr<TStringList> sql_;
  std::unique_ptr<TMParams> params_;
  TMCustomDBLink* link_ = nullptr;
  std::unique_ptr<TMCustomResultSet> resultSet_;
  std::unique_ptr<TObject> linkObject_;
  int maxRows_ = 0;
  AnsiString typeTable_;
  TMCustomDataSet* valueDataSet_ = nullptr;
};
