// The commands that act on whole elements: arming a placing tool (the
// toolbar's text, picture, shape and line icons and the field panel's Add),
// opening the selected element's dialog, deleting an element, the element
// list, and a field caption dropped on the canvas.
#include <string>
#include <utility>

#include "editor/editor_pictures.h"
#include "editor/element_dialog.h"
#include "editor/graphic_dialog.h"
#include "editor/line_dialog.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_controls.h"

namespace {

// Goes with each text identifier in Loc, so the identifiers used below are looked up under this
// module name.
constexpr const char* kModule = "QXEDYTOR_edytor2";

// The Polish text travels with the identifier as wide text, and the answer is narrowed to an
// AnsiString, the type the message boxes below are handed.
AnsiString Loc(const char* text_id, const char* polish_utf8) {
  return WideToAnsi(TMLgTools::GetString(kModule, text_id, 0, W(polish_utf8)));
}

// The field a field element or barcode shows; a barcode of field 0 shows
// field 3.
int ShownField(const Bazowy& e) {
  if (e.kind == 3) {
    const int id = static_cast<const Barcode&>(e).field_id;
    return id == 0 ? 3 : id;
  }
  // The cast holds only for kinds 2 and 7, so callers check IsField before they ask for the shown
  // field.
  return static_cast<const Mok&>(e).field_id;
}

// Kinds 2 and 7 are Mok objects and kind 3 is a Barcode. These are the elements whose removal must
// also lower a field's count through CountField.
bool IsField(const Bazowy& e) { return e.kind == 2 || e.kind == 3 || e.kind == 7; }

}  // namespace

// pola_mokDblClick reaches sb_putClick only by clicking sb_put, so adding or dropping a field
// caption arms no tool until this has run.
void TFrmQXEdytor::WireElementEditing() {
  kartka->OnMouseDown = Bind(this, &TFrmQXEdytor::kartkaMouseDown);
  kartka->OnMouseMove = Bind(this, &TFrmQXEdytor::kartkaMouseMove);
  kartka->OnMouseUp = Bind(this, &TFrmQXEdytor::kartkaMouseUp);
  kartka->OnMouseLeave = Bind(this, &TFrmQXEdytor::kartkaMouseLeave);
  kartka->OnDblClick = Bind(this, &TFrmQXEdytor::kartkaDblClick);
  kartka->OnDragOver = Bind(this, &TFrmQXEdytor::kartkaDragOver);
  kartka->OnDragDrop = Bind(this, &TFrmQXEdytor::kartkaDragDrop);
  pm_usun->OnClick = Bind(this, &TFrmQXEdytor::pm_usunClick);
  pm_opcje->OnClick = Bind(this, &TFrmQXEdytor::pm_opcjeClick);
  sb_put->OnClick = Bind(this, &TFrmQXEdytor::sb_putClick);
  sb_erase->OnClick = Bind(this, &TFrmQXEdytor::sb_eraseClick);
  const std::pair<const char*, TNotifyEvent> icons[] = {
      {"i_text", Bind(this, &TFrmQXEdytor::sb_textClick)},
      {"i_image", Bind(this, &TFrmQXEdytor::sb_imageClick)},
      {"i_shape", Bind(this, &TFrmQXEdytor::sb_shapeClick)},
      {"i_line", Bind(this, &TFrmQXEdytor::sb_lineClick)},
      {"i_list", Bind(this, &TFrmQXEdytor::sb_listClick)}};
  // An icon the toolbar does not have is skipped and the others are still wired.
  for (const auto& [name, handler] : icons)
    if (TMToolIcon* icon = toolbar_menu->FindIcon(name)) icon->OnClick = handler;
}

// ---------------------------------------------------------------------------
// Tools

void TFrmQXEdytor::ToggleTool(unsigned char& flag, const char* icon, int kind, TCursor cursor,
                              const char* text_id, const char* caption_id) {
  // A second call with the same flag puts the tool away: 1 becomes 0, the mouse mode returns to 0
  // and the arrow comes back.
  flag = flag ? 0 : 1;
  if (!flag) {
    if (icon) MarkIcon(icon, false);
    mouse_mode = 0;
    kartka->SetCursor(crArrow);
    return;
  }
  // The limit is tested only when arming, so a full label never stops a tool from being put away.
  // The flag was already set above and must be cleared here, or the next click would count as
  // switching the tool off.
  if (static_cast<int>(label.elements.size()) >= kMaxElements) {
    Application->MessageBox(Loc(text_id, "Dozwolone maksymalnie 100 obiektów na etykiecie."),
                            Loc(caption_id, "Uwaga"), MB_OK | MB_ICONWARNING);
    flag = 0;
    return;
  }
  if (icon) MarkIcon(icon, true);
  tool_kind = kind;
  // A grip seen before the tool was armed must not turn the placing press
  // into a resize.
  handle_code = 0;
  mouse_mode = 1;
  kartka->SetCursor(cursor);
  // SetCursorPos wants screen coordinates, so the canvas point (10, 10) is converted first. The
  // pointer lands on the canvas, where the new cursor shows.
  Mouse->SetCursorPos(kartka->ClientToScreen(TPoint(10, 10)));
}

// The kinds these four icon handlers pass are the numbers dblClick switches on: 1 text, 4 line, 5
// shape, 6 picture.
void TFrmQXEdytor::sb_textClick(TObject*) {
  ToggleTool(tool_text_on, "i_text", 1, TEXT_CURSOR, "ApplicatMessageBWideStri_00016",
             "ApplicatMessageBWideStri_00017");
}

void TFrmQXEdytor::sb_imageClick(TObject*) {
  ToggleTool(tool_image_on, "i_image", 6, IMAGE_CURSO, "ApplicatMessageBWideStri_00020",
             "ApplicatMessageBWideStri_00021");
}

void TFrmQXEdytor::sb_shapeClick(TObject*) {
  ToggleTool(tool_shape_on, "i_shape", 5, SHAPE_CURSOR, "ApplicatMessageBWideStri_00022",
             "ApplicatMessageBWideStri_00023");
}

void TFrmQXEdytor::sb_lineClick(TObject*) {
  ToggleTool(tool_line_on, "i_line", 4, LINE_CURSOR, "ApplicatMessageBWideStri_00024",
             "ApplicatMessageBWideStri_00025");
}

// The chosen field decides what gets placed: field 37 gives kind 3 (barcode), 155 gives kind 7
// (field as picture), and a field not listed, such as 40, gives kind 2. pola_mokClick holds the
// same two lists for a tool already armed, so a change here belongs there too. The null icon tells
// ToggleTool that there is no toolbar icon to mark.
void TFrmQXEdytor::sb_putClick(TObject*) {
  int kind = 2;
  TCursor cursor = MOK_CURSOR;
  switch (current_field_id) {
    case 3: case 37: case 62: case 206:
      kind = 3;
      cursor = BARCODE_CURSOR;
      break;
    case 154: case 155: case 156: case 160: case 339:
      kind = 7;
      cursor = GRAPHICS_CURSOR;
      break;
    default:
      break;
  }
  ToggleTool(tool_field_on, nullptr, kind, cursor, "ApplicatMessageBWideStri_00018",
             "ApplicatMessageBWideStri_00019");
}

// ---------------------------------------------------------------------------
// The selected element's dialog

void TFrmQXEdytor::kartkaDblClick(TObject*) {
  // The mode is the only difference from pm_opcjeClick, which opens the same dialog with mode 0.
  mouse_mode = 4;
  dblClick();
}

void TFrmQXEdytor::pm_opcjeClick(TObject*) {
  mouse_mode = 0;
  dblClick();
}

void TFrmQXEdytor::dblClick() {
  Bazowy* e = Selected();
  if (!e) return;
  // The selection marks are drawn by inversion, so drawing them again on the unchanged frame and
  // point takes them off. This has to come before the dialog can change the element.
  select(sel_frame);
  cross(sel_anchor);
  restore_grid();
  // Starting from mrCancel means that a kind without a case below leaves the element and the
  // modified flag alone.
  int result = mrCancel;
  const TPoint panel = PanelOrigin();
  switch (e->kind) {
    case 1:
      text_exchange = *static_cast<TextStatic*>(e);
      result = RunDialog(d_text, panel);
      if (result != mrCancel) *static_cast<TextStatic*>(e) = text_exchange;
      break;
    case 2:
    case 7:
      mok_exchange = *static_cast<Mok*>(e);
      // The cast gives both branches of the choice the common type TForm*. Kinds 2 and 7 share the
      // work element and differ only in the dialog shown.
      result = RunDialog(e->kind == 7 ? static_cast<TForm*>(d_graphic) : d_mok, panel);
      if (result != mrCancel) *static_cast<Mok*>(e) = mok_exchange;
      break;
    case 3:
      barcode_exchange = *static_cast<Barcode*>(e);
      // Without a barcode dialog installed the command acts as if it had been cancelled. The image
      // dialog below follows the same rule.
      result = run_barcode_dialog ? run_barcode_dialog(panel) : mrCancel;
      if (result != mrCancel) *static_cast<Barcode*>(e) = barcode_exchange;
      break;
    case 4:
      line_exchange = *static_cast<Line*>(e);
      result = RunDialog(d_line, CanvasOrigin());
      if (result != mrCancel) *static_cast<Line*>(e) = line_exchange;
      break;
    case 5:
      shape_exchange = *static_cast<Shape*>(e);
      result = RunDialog(d_shape, panel);
      if (result != mrCancel) *static_cast<Shape*>(e) = shape_exchange;
      break;
    case 6:
      image_exchange = *static_cast<Image*>(e);
      image_allowance = PictureAllowanceOf(label, e);
      result = run_image_dialog ? run_image_dialog(panel) : mrCancel;
      if (result != mrCancel) *static_cast<Image*>(e) = image_exchange;
      break;
    default:
      break;
  }
  // The dialog may have closed a modal loop that deleted nothing, but the
  // element is looked up again all the same.
  e = Selected();
  if (!e) return;
  if (result != mrCancel) modified = 1;
  // Both coordinates are swapped together, which keeps a line's slope: (50, 10)-(20, 40) becomes
  // (20, 40)-(50, 10). Only x ends up ordered, and y1 may still be greater than y2.
  if (e->x2 < e->x1) {
    std::swap(e->x1, e->x2);
    std::swap(e->y1, e->y2);
  }
  e->GetFrame(nullptr);
  kartka->SetCursor(crArrow);
  kartka->Invalidate();
}

// ---------------------------------------------------------------------------
// Deleting

void TFrmQXEdytor::CountField(int field_id, int delta) {
  // A field without an entry in the panel has no count to keep.
  const int i = view.FindField(field_id);
  if (i < 0) return;
  _mok_info& entry = view.mok_info[static_cast<std::size_t>(i)];
  const int n = entry.use_count + delta;
  // use_count is a single byte, so the sum is worked out as an int and held to 0-255. Taking 1
  // from 0 stays at 0 instead of wrapping to 255.
  entry.use_count = static_cast<unsigned char>(n < 0 ? 0 : (n > 255 ? 255 : n));
  count_boxes[static_cast<std::size_t>(i)]->SetCaption(entry.use_count ? std::to_string(entry.use_count)
                                                                       : AnsiString(" "));
}

void TFrmQXEdytor::RemoveElement(int i) {
  // An index such as 255, which stands for no selection, falls out here while the label has fewer
  // elements than that. Erasing moves later elements down by one, so both callers reset
  // selected_index afterwards.
  if (i < 0 || i >= static_cast<int>(label.elements.size())) return;
  // A picture goes with its element; another element sharing it keeps it.
  label.elements.erase(label.elements.begin() + i);
}

void TFrmQXEdytor::pm_usunClick(TObject*) {
  Bazowy* e = Selected();
  if (!e) return;
  const bool field = IsField(*e);
  const int answer_now =
      field ? Application->MessageBox(Loc("ApplicatMessageBWideStri_00026", "Czy jesteś pewien, że chcesz usunąć pole?"),
                                      Loc("ApplicatMessageBWideStri_00027", "Ostrzeżenie"), MB_YESNO | MB_ICONWARNING)
            : Application->MessageBox(
                  Loc("ApplicatMessageBWideStri_00028", "Czy jesteś pewien, że chcesz usunąć obiekt graficzny?"),
                  Loc("ApplicatMessageBWideStri_00029", "Ostrzeżenie"), MB_YESNO | MB_ICONWARNING);
  if (answer_now != IDYES) return;
  // The message box runs its own message loop, so the selection is fetched again before anything
  // is deleted.
  e = Selected();
  if (!e) return;
  if (IsField(*e)) {
    // The field number is read while the element still exists; RemoveElement below destroys it.
    CountField(ShownField(*e), -1);
    sb_put->SetEnabled(true);
    sb_erase->SetEnabled(false);
  }
  RemoveElement(selected_index);
  selected_index = 255;
  modified = 1;
  kartka->Invalidate();
}

void TFrmQXEdytor::sb_eraseClick(TObject*) {
  const int answer_now =
      Application->MessageBox(Loc("ApplicatMessageBWideStri", "Czy jesteś pewien, że chcesz usunąć pole?"),
                              Loc("ApplicatMessageBWideStri_00001", "Ostrzeżenie"), MB_YESNO | MB_ICONWARNING);
  if (answer_now != IDYES) return;
  for (std::size_t i = 0; i < label.elements.size(); ++i) {
    const Bazowy& e = *label.elements[i];
    if (e.selected != 1) continue;
    const bool field = IsField(e);
    // The number is saved because e refers to the element that the next call removes.
    const int shown = field ? ShownField(e) : 0;
    RemoveElement(static_cast<int>(i));
    if (field) CountField(shown, -1);
    sb_put->SetEnabled(true);
    sb_erase->SetEnabled(false);
    // Only the first selected element is removed. Stopping here also keeps the loop from going on
    // with an index that now names the following element.
    break;
  }
  selected_index = 255;
  modified = 1;
  kartka->Invalidate();
}

// ---------------------------------------------------------------------------
// The element list

void TFrmQXEdytor::sb_listClick(TObject*) {
  if (label.elements.empty()) return;
  // The old selection is dropped and its marks taken off before the list opens, so a cancelled
  // list leaves nothing selected.
  if (Bazowy* e = Selected()) {
    e->selected = 0;
    select(sel_frame);
    cross(sel_anchor);
    selected_index = 255;
    restore_grid();
  }
  const int r = run_list_dialog ? run_list_dialog(CanvasOrigin()) : 256;
  // The list counts from 1: with 5 elements, answers 1 to 5 pick indexes 0 to 4. Others, such as
  // the 256 used when no list dialog is installed, end the command.
  if (r < 1 || r > static_cast<int>(label.elements.size())) return;
  selected_index = r - 1;
  // mok_synchro reads selected_index, so it has to follow the assignment above.
  mok_synchro();
  Bazowy* e = label.elements[static_cast<std::size_t>(selected_index)].get();
  e->selected = 1;
  MarkSelection(e);
  // The marks must be on the canvas before the dialog opens, because dblClick inverts them once
  // more to remove them.
  select(sel_frame);
  cross(sel_anchor);
  kartkaDblClick(nullptr);
  // kartkaDblClick left mode 4 behind, but no mouse press on the canvas led here.
  mouse_mode = 0;
}

// ---------------------------------------------------------------------------
// Dropping a field caption

void TFrmQXEdytor::kartkaDragOver(TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; }

void TFrmQXEdytor::kartkaDragDrop(TObject*, TObject* source, int x, int y) {
  // The field captions are the only things the editor lets the user drag.
  auto* caption = dynamic_cast<TStaticText*>(source);
  if (!caption) return;
  bool known = false;
  // The count boxes are static texts too, so the type alone is not enough; the source must be one
  // of the caption boxes.
  for (TStaticText* box : caption_boxes) known = known || box == caption;
  if (!known) return;
  // The order matters: this call chooses the field and clicks Add to arm the tool, and the
  // simulated left press then places it. Arming also moves the pointer, so the press uses the drop
  // point passed in.
  pola_mokDblClick(caption);
  kartkaMouseDown(caption, mbLeft, TShiftState(), x, y);
}
