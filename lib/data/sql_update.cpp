#include "lib/data/sql_update.h"

#include "lib/errors/data_errors.h"
#include "platform/rtl/conversions.h"

TMUpdate::TMUpdate(TComponent* owner)
    : TComponent(owner), params_(std::make_unique<TMParams>(this)), sql_(std::make_unique<TStringList>()) {
  sql_->OnChange = [this](TObject* sender) { FSQLChange(sender); };
}

TMUpdate::~TMUpdate() {
  if (statement_) {
    try {
      EndUpdate();
    } catch (...) {
      // Nothing can report it here; the statement goes all the same.
    }
    statement_.reset();
  }
  link_ = nullptr;
  sql_->OnChange = nullptr;
}

AnsiString TMUpdate::SQLText() const { return sql_->TextA(); }

void TMUpdate::SetTypeTable(const AnsiString& text) { typeTable_ = Trim(text); }

void TMUpdate::FSQLChange(TObject* /*sender*/) { Rescan(); }

void TMUpdate::Rescan() {
  if (!params_) return;
  params_->AdjustToQueryText(SQLText(), nullptr, false, link_ ? link_->BackslashEscapes() : true);
}

void TMUpdate::SetLink(TMCustomDBLink* link) {
  const bool rescan = (link_ ? link_->BackslashEscapes() : true) != (link ? link->BackslashEscapes() : true);
  link_ = link;
  if (rescan) Rescan();
}

void TMUpdate::DropStatement() {
  if (!statement_) return;
  statement_->DestroyArrays();
  statement_.reset();
}

void TMUpdate::BeginUpdate() {
  EndUpdate();
  if (!link_ || !link_->Connected()) EMException::Raise<EMDataError>(397, "");
  statement_.reset(link_->CreateSQLUpdate(this, arraySize_));
  try {
    statement_->CreateArrays();
  } catch (...) {
    statement_.reset();
    throw;
  }
}

namespace {

// The error of a group that could not be sent names the rows lost with it.
void TellUnsent(Exception& e, int rows) {
  if (rows <= 0) return;
  e.SetMessage(e.Message() + AnsiToWide(" (" + IntToStr(rows) + " rows not sent)"));
}

}  // namespace

void TMUpdate::ExecSQL() {
  if (statement_) {
    statement_->Prepare();
    const int pending = statement_->RowCount + 1;
    try {
      statement_->AddRow();
    } catch (Exception& e) {
      // A group that failed is gone; running on would make the caller
      // believe the later rows of the batch and this group went together.
      DropStatement();
      TellUnsent(e, pending);
      throw;
    } catch (...) {
      DropStatement();
      throw;
    }
    return;
  }
  BeginUpdate();
  try {
    statement_->Prepare();
    statement_->AddRow();
    statement_->FetchRows();
  } catch (...) {
    DropStatement();
    throw;
  }
  EndUpdate();
}

void TMUpdate::EndUpdate() {
  if (!statement_) return;
  const int pending = statement_->RowCount;
  try {
    statement_->FetchRows();
  } catch (Exception& e) {
    DropStatement();
    TellUnsent(e, pending);
    throw;
  } catch (...) {
    DropStatement();
    throw;
  }
  DropStatement();
}
