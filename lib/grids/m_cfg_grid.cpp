#include "lib/grids/m_cfg_grid.h"

#include <algorithm>

#include "lib/grids/m_text_grid.h"

TMCfgGrid::TMCfgGrid(TComponent* owner) : TMCustomGrid(owner) { Construct(); }

TMCfgGrid::TMCfgGrid(HWND parent) : TMCustomGrid(parent) { Construct(); }

void TMCfgGrid::Construct() {
  SetMode(mgmPreferEdit);
  SetStyle(mgsRowSelect);
}

TMCfgGrid::~TMCfgGrid() { SetConfig(nullptr); }

void TMCfgGrid::Published(TPublisher<TMCfgGrid>& p) {
  using G = TMCfgGrid;
  qx::grids::PublishGrid(p, qx::grids::gpNoRows, mgmPreferEdit, mgsRowSelect);
  p.Integer("TitleCol", &G::TitleCol, &G::SetTitleCol).Default(0);
  p.Integer("ValueCol", &G::ValueCol, &G::SetValueCol).Default(1);
  p.Component<TMConfig>("Config", &G::Config, &G::SetConfig);
}

void TMCfgGrid::SetTitleCol(int v) {
  if (v == title_col_) return;
  title_col_ = v;
  Invalidate();
}

void TMCfgGrid::SetValueCol(int v) {
  if (v == value_col_) return;
  value_col_ = v;
  Invalidate();
}

void TMCfgGrid::SetConfig(TMConfig* config) {
  if (config == config_) return;
  if (config_) {
    auto& list = config_->grids_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  config_ = config;
  if (config_) config_->grids_.push_back(this);
  AdjustToConfig();
}

void TMCfgGrid::AdjustToConfig() {
  const int n = config_ ? config_->Params()->GetVisibleCount() : 0;
  if (n == Rows())
    Invalidate();
  else
    SetRows(n);
}

TMCfgParam* TMCfgGrid::RowToParam(int row) const {
  if (!config_ || row < 0) return nullptr;
  TMCfgParams* params = config_->Params();
  int n = 0;
  for (int i = 0; i < params->Count(); ++i) {
    TMCfgParam* p = params->GetParams(i);
    if (!p->Visible()) continue;
    if (n == row) return p;
    ++n;
  }
  return nullptr;
}

bool TMCfgGrid::CellText(int col, int row, AnsiString& text, bool edit) {
  TMCfgParam* p = RowToParam(row);
  if (!p) return false;
  if (col == title_col_)
    text = p->Title();
  else if (col == value_col_)
    text = edit ? p->GetEditText() : WideToAnsi(p->GetDisplayText());
  return true;
}

void TMCfgGrid::DoGetText(int col, int row, AnsiString& text) {
  if (CellText(col, row, text, false)) OnGetText(this, col, row, text);
}

void TMCfgGrid::DoGetEditText(int col, int row, AnsiString& text) {
  if (!CellText(col, row, text, true)) return;
  if (OnGetEditText)
    OnGetEditText(this, col, row, text);
  else
    OnGetText(this, col, row, text);
}

void TMCfgGrid::DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) {
  TMCfgParam* p = RowToParam(row);
  if (!p) return;
  if (OnAcceptText)
    OnAcceptText(this, col, row, text, item_index);
  else if (col == value_col_)
    p->SetFromDropList(text, item_index);
}
