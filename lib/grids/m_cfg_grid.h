#pragma once
// TMCfgGrid: shows the visible parameters of a TMConfig, one a row, the
// title in TitleCol and the value in ValueCol, and writes edited values
// back. It feeds the core grid through its text hooks only; everything
// else is the grid's.
#include "lib/grids/m_cfg_param.h"
#include "lib/grids/m_custom_grid.h"

class TMCfgGrid : public TMCustomGrid {
  QX_PERSISTENT(TMCfgGrid, TMCustomGrid)
 public:
  explicit TMCfgGrid(TComponent* owner);
  explicit TMCfgGrid(HWND parent);
  // Leaves its configuration first.
  ~TMCfgGrid() override;
  static void Published(TPublisher<TMCfgGrid>& p);

  int TitleCol() const { return title_col_; }
  void SetTitleCol(int v);
  int ValueCol() const { return value_col_; }
  void SetValueCol(int v);
  TMConfig* Config() const { return config_; }
  // Leaves the old configuration's grid list and joins the new one's.
  void SetConfig(TMConfig* config);
  // The row count becomes the number of visible parameters.
  void AdjustToConfig();
  // The parameter of the row, counting visible parameters only.
  TMCfgParam* RowToParam(int row) const;

  void DoAcceptEditText(int col, int row, const AnsiString& text, int item_index) override;
  void DoGetText(int col, int row, AnsiString& text) override;
  void DoGetEditText(int col, int row, AnsiString& text) override;

 private:
  void Construct();
  // The title or value of a cell; false when the row has no parameter.
  bool CellText(int col, int row, AnsiString& text, bool edit);

  int title_col_ = 0;
  int value_col_ = 1;
  TMConfig* config_ = nullptr;
};
