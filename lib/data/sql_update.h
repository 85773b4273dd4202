#pragma once
// TMUpdate: one parameterised SQL statement that returns no rows (an
// insert, update or delete), run over a database link once or for many
// rows in batches. Its SQL lines and parameters work as a query's do: every
// change of the lines brings the parameter list in line. To run, it asks
// the link for a statement object that buffers rows and sends them in
// groups of the link's row capacity.
#include <memory>

#include "lib/data/db_link.h"
#include "lib/data/query_params.h"
#include "platform/rtl/string_list.h"

class TMUpdate : public TComponent {
  QX_PERSISTENT(TMUpdate, TComponent)
 public:
  explicit TMUpdate(TComponent* owner);
  // Ends a running batch (errors dropped).
  ~TMUpdate() override;

  TMParams* Params() const { return params_.get(); }
  TStringList* SQL() const { return sql_.get(); }
  // The SQL lines as one text.
  AnsiString SQLText() const;
  const AnsiString& TypeTable() const { return typeTable_; }
  void SetTypeTable(const AnsiString& text);
  TMCustomDBLink* Link() const { return link_; }
  // Stored whatever the state; the parameters are rescanned by the link's
  // dialect.
  void SetLink(TMCustomDBLink* link);
  TMCustomSQLUpdate* Statement() const { return statement_.get(); }
  int ArraySize() const { return arraySize_; }
  void SetArraySize(int value) { arraySize_ = value; }

  // DT 386 when absent.
  TMParam* ParamByName(const AnsiString& name) const { return params_->ByName(name); }
  TMParam* FindParam(const AnsiString& name) const { return params_->Find(name); }

  // Starts a batch (a running one is ended first). DT 397 without a
  // connected link, DT 398 when the link has no parameterised statements.
  void BeginUpdate();
  // Inside a batch: stores the current values as the next row, sending
  // the buffered rows when the capacity is reached. Outside one: runs the
  // statement once for the current values. When a group fails to go, the
  // batch ends (its other buffered rows are not sent either) and the error
  // tells how many rows went unsent.
  void ExecSQL();
  // Sends the rows still buffered and frees the statement; nothing without
  // a batch.
  void EndUpdate();

 private:
  void FSQLChange(TObject* sender);
  void Rescan();
  // Frees the statement without sending anything.
  void DropStatement();

  std::unique_ptr<TMParams> params_;
  std::unique_ptr<TStringList> sql_;
  AnsiString typeTable_;
  TMCustomDBLink* link_ = nullptr;
  std::unique_ptr<TMCustomSQLUpdate> statement_;
  int arraySize_ = 20;
};
