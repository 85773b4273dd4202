#include "lib/grids/m_text_grid.h"

#include "lib/grids/m_cfg_grid.h"
#include "lib/grids/m_data_grid.h"
#include "lib/grids/m_editor.h"

void RegisterGridClasses() {
  RegisterClasses<TMTextGrid, TMDataGrid, TMEditor, TMDataEditor, TMCfgGrid, TMConfig>();
}
