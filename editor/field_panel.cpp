// The field panel's behaviour: choosing a field with a click (which also
// switches an armed placing tool to it), adding it with a double click,
// dragging its caption onto the canvas, scrolling the sheets with the
// wheel, the highlighted tab, and following the element chosen on the
// canvas.
#include "editor/editor_pictures.h"
#include "editor/main_form.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/style_elements.h"

void TFrmQXEdytor::WireFieldPanel() {
  bl_fields->SetTabPosition(tpLeft);
  bl_fields->SetMultiLine(true);
  bl_fields->Font()->SetName("Arial");
  bl_fields->Font()->SetHeight(-11);
  bl_fields->Font()->SetColor(clBlack);
  bl_fields->Font()->SetStyle(TFontStyles() << fsBold);
  for (TStaticText* caption : caption_boxes) {
    caption->OnClick = Bind(this, &TFrmQXEdytor::pola_mokClick);
    caption->OnDblClick = Bind(this, &TFrmQXEdytor::pola_mokDblClick);
    caption->OnMouseDown = Bind(this, &TFrmQXEdytor::pola_mokMouseDown);
  }
  for (int i = 0; i < bl_fields->PageCount(); ++i) {
    TTabSheet* sheet = bl_fields->Pages(i);
    for (int j = 0; j < sheet->ControlCount(); ++j)
      if (auto* box = dynamic_cast<TScrollBox*>(sheet->Controls(j)))
        box->OnMouseWheel = Bind(this, &TFrmQXEdytor::mok_scrollMouseWheel);
  }
  bl_fields->OnChange = Bind(this, &TFrmQXEdytor::bl_fieldsChange);
  if (bl_fields->PageCount() > 0) bl_fields->Pages(0)->SetHighlighted(true);
}

void TFrmQXEdytor::ShowChosen(int i, bool on) {
  for (TStaticText* box : {caption_boxes[static_cast<std::size_t>(i)], count_boxes[static_cast<std::size_t>(i)]}) {
    if (on) {
      box->SetStyleElements(TStyleElements{seBorder});
      box->SetColor(clBlack);
      box->SetTransparent(false);
      box->Font()->SetColor(clWhite);
    } else {
      box->SetStyleElements(StyleElementsDefault);
      box->Font()->SetColor(clWindowText);
      box->SetColor(clWhite);
      box->SetTransparent(true);
    }
  }
}

void TFrmQXEdytor::pola_mokClick(TObject* sender) {
  current_field_id = static_cast<int>(static_cast<TComponent*>(sender)->Tag());
  if (selected_index != 255) {
    if (selected_index >= 0 && selected_index < static_cast<int>(label.elements.size()))
      label.elements[static_cast<std::size_t>(selected_index)]->selected = 0;
    // The marks are drawn again on the same frame and point, which
    // inverts them away; the grid dots under them come back.
    select(sel_frame);
    cross(sel_anchor);
    restore_grid();
    selected_index = 255;
  }
  for (int i = 0; i < kFieldCount; ++i) {
    _mok_info& entry = view.mok_info[static_cast<std::size_t>(i)];
    entry.chosen = entry.field_id == current_field_id ? 1 : 0;
    ShowChosen(i, entry.chosen);
  }
  sb_put->SetEnabled(true);
  sb_erase->SetEnabled(false);
  const TCursor cursor = kartka->Cursor();
  if (cursor == crDefault || cursor == crArrow) return;
  // An armed placing tool now places the chosen field.
  switch (current_field_id) {
    case 3: case 37: case 62: case 206:
      tool_kind = 3;
      kartka->SetCursor(BARCODE_CURSOR);
      break;
    case 154: case 155: case 156: case 160: case 339:
      tool_kind = 7;
      kartka->SetCursor(GRAPHICS_CURSOR);
      break;
    default:
      tool_kind = 2;
      kartka->SetCursor(MOK_CURSOR);
      break;
  }
}

void TFrmQXEdytor::pola_mokDblClick(TObject* sender) {
  current_field_id = static_cast<int>(static_cast<TComponent*>(sender)->Tag());
  for (_mok_info& entry : view.mok_info) entry.chosen = entry.field_id == current_field_id ? 1 : 0;
  // The Add command (the button's OnClick, set by the element commands)
  // runs whether or not its button is enabled.
  sb_put->Click();
}

void TFrmQXEdytor::pola_mokMouseDown(TObject* sender, TMouseButton, TShiftState, int, int) {
  static_cast<TControl*>(sender)->BeginDrag(false);
}

void TFrmQXEdytor::mok_scrollMouseWheel(TObject* sender, TShiftState, int wheel_delta, TPoint, bool& handled) {
  auto* box = dynamic_cast<TScrollBox*>(static_cast<TComponent*>(sender));
  if (!box) return;
  TControlScrollBar* bar = box->VertScrollBar();
  bar->SetPosition(bar->Position() + (wheel_delta > 0 ? -20 : 20));
  // The step is 20 pixels whatever the delta: the box's own wheel
  // scrolling must not add to it.
  handled = true;
}

void TFrmQXEdytor::bl_fieldsChange(TObject*) {
  for (int i = 0; i < bl_fields->PageCount(); ++i) bl_fields->Pages(i)->SetHighlighted(false);
  if (TTabSheet* active = bl_fields->ActivePage()) active->SetHighlighted(true);
}

void TFrmQXEdytor::mok_synchro() {
  for (_mok_info& entry : view.mok_info) entry.chosen = 0;
  if (selected_index < 0 || selected_index >= static_cast<int>(label.elements.size())) return;
  const Bazowy* element = label.elements[static_cast<std::size_t>(selected_index)].get();
  if (element->kind != 2 && element->kind != 7 && element->kind != 3) return;
  sb_erase->SetEnabled(true);
  sb_put->SetEnabled(true);
  if (element->kind == 3) return;
  const int field_id = static_cast<const Mok*>(element)->field_id;
  for (_mok_info& entry : view.mok_info) {
    if (entry.field_id != field_id) continue;
    entry.chosen = 1;
    current_field_id = field_id;
    break;
  }
}
