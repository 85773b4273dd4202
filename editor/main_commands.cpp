// The main window's commands that open the label-wide dialogs: grid step,
// label size, page layout and sample values, and the element list the list
// dialog reads.
#include "editor/barcode_dialog.h"
#include "editor/bc_choice_dialog.h"
#include "editor/grid_dialog.h"
#include "editor/image_dialog.h"
#include "editor/label_dialog.h"
#include "editor/list_dialog.h"
#include "editor/main_form.h"
#include "editor/moks_dialog.h"
#include "editor/page_layout_dialog.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_panel.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"

void TFrmQXEdytor::WireDocumentDialogs() {
  struct Command {
    const char* icon;
    void (TFrmQXEdytor::*handler)(TObject*);
  };
  for (const Command& c : {Command{"i_grid_size", &TFrmQXEdytor::sb_grid_sizeClick},
                           Command{"i_size", &TFrmQXEdytor::sb_label_sizeClick},
                           Command{"i_page", &TFrmQXEdytor::sb_pagelayoutClick},
                           Command{"i_example", &TFrmQXEdytor::sb_moksClick}})
    if (TMToolIcon* icon = toolbar_menu->FindIcon(c.icon)) icon->OnClick = Bind(this, c.handler);
  // The element list opens at the canvas's corner and answers the chosen
  // line (1-based) or 256.
  run_list_dialog = [](TPoint corner) -> int {
    if (!d_lista) return Td_lista::kNothingChosen;
    d_lista->SetLeft(corner.x);
    d_lista->SetTop(corner.y);
    return d_lista->ShowModal();
  };
  // The barcode, presentation-choice and picture dialogs open at the point
  // the command gives; without them a barcode field is placed as text and
  // the other two answer Cancel.
  auto at = [](TForm* dialog, TPoint corner) {
    dialog->SetLeft(corner.x);
    dialog->SetTop(corner.y);
    return dialog->ShowModal();
  };
  run_bc_choice = [at](TPoint corner) -> int { return d_bc_choice ? at(d_bc_choice, corner) : mrNo; };
  run_barcode_dialog = [at](TPoint corner) -> int { return d_barcode ? at(d_barcode, corner) : mrCancel; };
  run_image_dialog = [at](TPoint corner) -> int { return d_image ? at(d_image, corner) : mrCancel; };
}

const std::vector<std::unique_ptr<Bazowy>>& TFrmQXEdytor::lista() const { return label.elements; }

void TFrmQXEdytor::PlaceDialog(TForm* dialog, TControl* corner) {
  dialog_pos = corner->ClientToScreen(TPoint(0, 0));
  dialog->SetLeft(dialog_pos.x);
  dialog->SetTop(dialog_pos.y);
}

void TFrmQXEdytor::sb_grid_sizeClick(TObject*) {
  if (!d_grid) return;
  grid_exchange = {label.grid_x, label.grid_y};
  PlaceDialog(d_grid, kartka);
  if (d_grid->ShowModal() == mrCancel) return;
  modified = 1;
  label.grid_x = grid_exchange.x;
  label.grid_y = grid_exchange.y;
  if (label.grid_visible) kartka->Invalidate();
}

void TFrmQXEdytor::sb_label_sizeClick(TObject*) {
  if (!d_label) return;
  label_exchange = {label.label_width, label.label_height};
  PlaceDialog(d_label, kartka);
  if (d_label->ShowModal() == mrCancel) return;
  label.label_width = label_exchange.width;
  label.label_height = label_exchange.height;
  modified = 1;
  RefreshGeometry();
  kartka->Invalidate();
}

void TFrmQXEdytor::sb_pagelayoutClick(TObject*) {
  if (!d_pagelayout) return;
  label_exchange2 = {label.label_width, label.label_height};
  pagelayout_exchange = label.pagelayout;
  PlaceDialog(d_pagelayout, bl_fields);
  if (d_pagelayout->ShowModal() == mrCancel) return;
  label.pagelayout = pagelayout_exchange;
  label.label_width = label_exchange2.width;
  label.label_height = label_exchange2.height;
  modified = 1;
  RefreshGeometry();
  kartka->Invalidate();
}

void TFrmQXEdytor::sb_moksClick(TObject*) {
  if (!d_moks) return;
  d_moks->source_view = &view;
  d_moks->source_bc_type = &moks_bc_type;
  PlaceDialog(d_moks, panel_menu);
  if (d_moks->ShowModal() == mrCancel) return;
  // The elements show the new values from their next painting.
  TCanvas* canvas = kartka->Canvas();
  for (auto& element : label.elements) {
    if (element->kind == 1) static_cast<TextStatic*>(element.get())->Startup(canvas);
    if (element->kind == 2 || element->kind == 7) static_cast<Mok*>(element.get())->Startup(canvas);
  }
}
