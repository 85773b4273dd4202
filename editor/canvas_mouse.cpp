// The mouse on the label canvas: the position text, the cursor over the
// selected element's grips, selecting, moving and resizing the selected
// element, placing the element of an armed tool with its dialog, the
// rubber band of a new line or rectangle, and the element menu on the
// right button.
#include <algorithm>
#include <cstdint>
#include <new>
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
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

namespace {

constexpr const char* kModule = "QXEDYTOR_edytor2";

AnsiString Loc(const char* text_id, const char* polish_utf8) {
  return WideToAnsi(TMLgTools::GetString(kModule, text_id, 0, W(polish_utf8)));
}

// Code 1 is the body of an element. Code 2 is the corner (x2, y1) and 3 the corner (x1, y2), on
// one diagonal; 4 is (x1, y1) and 5 is (x2, y2), on the other. Code 6 is the edge that sets a
// field's width.
TCursor CursorOf(unsigned char code) {
  switch (code) {
    case 1: return crSizeAll;
    case 2: case 3: return crSizeNESW;
    case 4: case 5: return crSizeNWSE;
    case 6: return crSizeWE;
    default: return crArrow;
  }
}

// The grip codes after the two corners of one axis changed places.
unsigned char SwapAcross(unsigned char code) {
  // Left and right change places while the height stays: 2 at (x2, y1) becomes 4 at (x1, y1), and
  // 3 becomes 5. Codes without a corner come back unchanged.
  switch (code) {
    case 2: return 4;
    case 4: return 2;
    case 3: return 5;
    case 5: return 3;
    default: return code;
  }
}
// Top and bottom change places while the side stays: 2 at (x2, y1) becomes 5 at (x2, y2), and 3
// becomes 4.
unsigned char SwapUpDown(unsigned char code) {
  switch (code) {
    case 2: return 5;
    case 5: return 2;
    case 3: return 4;
    case 4: return 3;
    default: return code;
  }
}

void CreationFailed(const char* text_id, const char* caption_id) {
  Application->MessageBox(Loc(text_id, "Błąd przydziału pamięci przez system."), Loc(caption_id, "Błąd"),
                          MB_OK | MB_ICONERROR);
}

}  // namespace

// The value 255 stands for no selection and fails the range test, since a label is kept to far
// fewer elements. The pointer is borrowed: the list owns the element, so it must not be kept
// across a removal.
Bazowy* TFrmQXEdytor::Selected() {
  if (selected_index < 0 || selected_index >= static_cast<int>(label.elements.size())) return nullptr;
  return label.elements[static_cast<std::size_t>(selected_index)].get();
}

// Layer 0 is searched through before layer 1, matching RepaintElements, which paints layer 0 last
// and so on top. Within a layer the lowest index wins; -1 means nothing was hit.
int TFrmQXEdytor::HitTest(int x, int y) {
  for (unsigned char pass : {0, 1})
    for (std::size_t i = 0; i < label.elements.size(); ++i)
      if (label.elements[i]->IsClicked(x, y, pass)) return static_cast<int>(i);
  return -1;
}

TPoint TFrmQXEdytor::PanelOrigin() { return bl_fields->ClientToScreen(TPoint(0, 0)); }
TPoint TFrmQXEdytor::CanvasOrigin() { return kartka->ClientToScreen(TPoint(0, 0)); }

int TFrmQXEdytor::RunDialog(TForm* dialog, TPoint at) {
  // A dialog that was not created counts as cancelled, so the callers drop the element instead of
  // adding it unedited.
  if (!dialog) return mrCancel;
  // A dialog opened by a press must not run with the canvas still holding
  // the mouse.
  if (kartka->MouseCapture()) kartka->SetMouseCapture(false);
  dialog->SetTop(at.y);
  dialog->SetLeft(at.x);
  return dialog->ShowModal();
}

void TFrmQXEdytor::ClearTools() {
  tool_text_on = tool_field_on = tool_line_on = tool_shape_on = tool_image_on = 0;
  for (const char* icon : {"i_line", "i_shape", "i_image", "i_text"}) MarkIcon(icon, false);
}

// Turns label coordinates into canvas pixels by taking off the scroll position, which is in
// millimetres. With x1 = 30, a scroll of 10 and 4 pixels per millimetre, the anchor is at 80 and
// the frame shifts left by 40.
void TFrmQXEdytor::MarkSelection(Bazowy* element) {
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  element->GetFrame(&sel_frame);
  sel_anchor = TPoint((element->x1 - sx) * d, (element->y1 - sy) * d);
  OffsetRect(&sel_frame, -d * sx, -d * sy);
}

void TFrmQXEdytor::RepaintElements() {
  TCanvas* c = kartka->Canvas();
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  for (unsigned char pass : {1, 0})
    for (auto& element : label.elements) element->Paint(c, sx, sy, 3, pass);
}

// Paints the element in mode 1 clipped to the label and in mode 2 clipped to the area outside it,
// then sets the canvas region again for later drawing. It uses the element's present coordinates
// and sel_frame, so it has to run before either of them changes.
void TFrmQXEdytor::Wipe(Bazowy* element) {
  TCanvas* c = kartka->Canvas();
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  SelectClipRgn(c->Handle(), label_rgn);
  element->Paint(c, sx, sy, 1, element->layer);
  SelectClipRgn(c->Handle(), outside_rgn);
  element->Paint(c, sx, sy, 2, element->layer);
  SelectClipRgn(c->Handle(), canvas_rgn);
  if (!label.grid_visible) return;
  // The lower bound of 1 keeps a grid step of 0 from dividing by zero and from looping without
  // end.
  const int sxs = std::max(1, view.dpm * std::max(1, label.grid_x));
  const int sys = std::max(1, view.dpm * std::max(1, label.grid_y));
  // Widens the repaired area by up to 30 pixels but not past the canvas edge: a frame starting at
  // 100 is repaired from 70, one at 12 or at -5 from 0. A negative start would turn into a large
  // number in the 16-bit cast below.
  const int mx = std::min(static_cast<int>(sel_frame.Left), 30);
  const int my = std::min(static_cast<int>(sel_frame.Top), 30);
  for (int x = sel_frame.Left - mx; x <= sel_frame.Right + 30; x += sxs)
    for (int y = sel_frame.Top - my; y <= sel_frame.Bottom + 30; y += sys) {
      // Rounds down to a whole grid step, so the dots land on the label's grid and not on one
      // counted from the frame: 70 with a step of 40 gives 40.
      const int gx = static_cast<std::uint16_t>(x) / sxs * sxs;
      const int gy = static_cast<std::uint16_t>(y) / sys * sys;
      c->SetPixel(gx, gy, clBlack);
    }
}

// ---------------------------------------------------------------------------
// Press

void TFrmQXEdytor::kartkaMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  // What a press does hangs on mouse_mode: 0 selects, 1 places the element of the armed tool, 2 is
  // a line or rectangle being drawn, 3 a move and 5 a resize, while in 4 the press just returns to
  // 0. The right button is handled first and ends whatever mode is active.
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  // Rounds down to a whole millimetre and adds the scroll offset. At 4 pixels per millimetre and a
  // scroll of 10, x = 37 becomes 36 + 40 = 76.
  const int xp = x / d * d + d * sx, yp = y / d * d + d * sy;
  if (button == mbRight) {
    // A line or rectangle still being drawn is dropped, its band with it.
    if (mouse_mode == 2) {
      DropNewElement();
      kartka->Invalidate();
    }
    mouse_mode = 0;
    ClearTools();
    kartka->SetCursor(crArrow);
    if (Bazowy* s = Selected()) s->selected = 0;
    const int hit = HitTest(xp, yp);
    if (hit < 0) {
      selected_index = 255;
      return;
    }
    selected_index = hit;
    mok_synchro();
    label.elements[static_cast<std::size_t>(hit)]->selected = 1;
    dialog_pos = kartka->ClientToScreen(TPoint(xp - d * sx, yp - d * sy));
    pm_object->Popup(dialog_pos.x, dialog_pos.y);
    sb_refreshClick(nullptr);
    return;
  }
  if (mouse_mode == 4) {
    mouse_mode = 0;
    return;
  }
  // handle_code was left by the last hover in kartkaMouseMove. Code 1, the body, falls through to
  // selecting and moving. Modes 1 and 2 are left out so that an armed tool can still place an
  // element over a grip.
  if (Bazowy* s = Selected(); s && handle_code >= 2 && mouse_mode != 1 && mouse_mode != 2) {
    // The resize follows the grabbed element's own kind.
    tool_kind = s->kind;
    mouse_mode = 5;
    return;
  }
  if (mouse_mode == 1) {
    Place(x, y);
    return;
  }
  if (mouse_mode != 0) return;

  // Works with the old sel_frame and sel_anchor, so it must come before MarkSelection replaces
  // them with those of the new element.
  if (Bazowy* s = Selected()) {
    s->selected = 0;
    select(sel_frame);
    cross(sel_anchor);
    restore_grid();
  }
  const int hit = HitTest(xp, yp);
  // A press on empty canvas clears the selection, the chosen marks of the field catalogue and the
  // two buttons.
  if (hit < 0) {
    for (_mok_info& entry : view.mok_info) entry.chosen = 0;
    sb_put->SetEnabled(false);
    sb_erase->SetEnabled(false);
    selected_index = 255;
    return;
  }
  selected_index = hit;
  mok_synchro();
  Bazowy* e = label.elements[static_cast<std::size_t>(hit)].get();
  e->selected = 1;
  MarkSelection(e);
  select(sel_frame);
  cross(sel_anchor);
  mouse_mode = 3;
  tool_kind = e->kind;
  // Remembers where inside the element the press fell, so that it does not jump to the pointer.
  // With x1 = 20 at 4 pixels per millimetre and a press at 92, the offset is 12.
  grab_offset = TPoint(xp - d * e->x1, yp - d * e->y1);
  last_drag_pos = TPoint(xp, yp);
}

void TFrmQXEdytor::DropNewElement() { new_element.reset(); }

// Handles a press in mode 1. A new element is copied to its exchange object, the dialog edits that
// copy, and a result other than mrCancel copies it back. Until it joins the label the element
// belongs to `made`, so each early way out frees it. Lines and rectangles go another way: they
// wait in new_element for the drag, and FinishBand shows their dialog.
void TFrmQXEdytor::Place(int x, int y) {
  kartka->SetCursor(crArrow);
  click_pos = TPoint(x, y);
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  const auto xm = static_cast<std::int16_t>(ToGridx(x) / d + sx);
  const auto ym = static_cast<std::int16_t>(ToGridy(y) / d + sy);

  // A tool armed before a full label was opened must not add a 101st
  // element.
  if (static_cast<int>(label.elements.size()) >= kMaxElements) {
    Application->MessageBox(Loc("ApplicatMessageBWideStri_00018", "Dozwolone maksymalnie 100 obiektów na etykiecie."),
                            Loc("ApplicatMessageBWideStri_00019", "Uwaga"), MB_OK | MB_ICONWARNING);
    ClearTools();
    mouse_mode = 0;
    kartka->Invalidate();
    return;
  }

  std::unique_ptr<Bazowy> made;
  int result = mrCancel;
  auto fail = [&](const char* t, const char* c) {
    CreationFailed(t, c);
    kartka->Invalidate();
  };
  try {
    switch (tool_kind) {
      case 1: {
        tool_text_on = 0;
        MarkIcon("i_text", false);
        auto e = std::make_unique<TextStatic>();
        e->x1 = xm;
        e->y1 = ym;
        // Mode 1 ends before the dialog opens, so a press reaching the canvas from then on does
        // not place a second element. The other cases do the same.
        mouse_mode = 0;
        text_exchange = *e;
        made = std::move(e);
        dialog_pos = PanelOrigin();
        result = RunDialog(d_text, dialog_pos);
        if (result != mrCancel) *static_cast<TextStatic*>(made.get()) = text_exchange;
        break;
      }
      case 2:
      case 7: {
        tool_field_on = 0;
        auto e = std::make_unique<Mok>();
        e->x1 = xm;
        e->y1 = ym;
        e->field_id = current_field_id;
        // Kind 7 is a Mok as well and shares mok_exchange; it differs in the dialog that edits it.
        if (tool_kind == 7) e->kind = 7;
        if (tool_kind == 2 && current_field_id == 20) e->max_length = 14;
        mouse_mode = 0;
        mok_exchange = *e;
        made = std::move(e);
        dialog_pos = PanelOrigin();
        result = RunDialog(tool_kind == 7 ? static_cast<TForm*>(d_graphic) : d_mok, dialog_pos);
        if (result != mrCancel) *static_cast<Mok*>(made.get()) = mok_exchange;
        break;
      }
      case 3: {
        tool_field_on = 0;
        // Without a choice hook the field is placed as text. Without a barcode dialog hook the
        // result below is mrCancel and the barcode is dropped.
        const int choice = run_bc_choice ? run_bc_choice(kartka->ClientToScreen(click_pos)) : mrNo;
        dialog_pos = PanelOrigin();
        mouse_mode = 0;
        if (choice == mrYes) {
          auto e = std::make_unique<Barcode>();
          e->x1 = xm;
          e->y1 = ym;
          e->field_id = current_field_id;
          barcode_exchange = *e;
          made = std::move(e);
          result = run_barcode_dialog ? run_barcode_dialog(dialog_pos) : mrCancel;
          if (result != mrCancel) *static_cast<Barcode*>(made.get()) = barcode_exchange;
        } else {
          auto e = std::make_unique<Mok>();
          e->x1 = xm;
          e->y1 = ym;
          e->max_length = 13;
          e->field_id = current_field_id;
          mok_exchange = *e;
          made = std::move(e);
          result = RunDialog(d_mok, dialog_pos);
          if (result != mrCancel) *static_cast<Mok*>(made.get()) = mok_exchange;
        }
        break;
      }
      case 4:
      case 5: {
        std::unique_ptr<Bazowy> e;
        if (tool_kind == 4) {
          tool_line_on = 0;
          MarkIcon("i_line", false);
          e = std::make_unique<Line>();
        } else {
          tool_shape_on = 0;
          MarkIcon("i_shape", false);
          e = std::make_unique<Shape>();
        }
        // Both corners start at the press point, so the band begins with no extent and grows in
        // kartkaMouseMove.
        e->x1 = e->x2 = xm;
        e->y1 = e->y2 = ym;
        new_element = std::move(e);
        mouse_mode = 2;
        return;
      }
      case 6: {
        tool_image_on = 0;
        MarkIcon("i_image", false);
        auto e = std::make_unique<Image>();
        e->x1 = xm;
        e->y1 = ym;
        // A new picture starts as a box of 10 by 10 mm, which the dialog may change.
        e->x2 = static_cast<std::int16_t>(xm + 10);
        e->y2 = static_cast<std::int16_t>(ym + 10);
        mouse_mode = 0;
        image_exchange = *e;
        made = std::move(e);
        dialog_pos = PanelOrigin();
        result = run_image_dialog ? run_image_dialog(dialog_pos) : mrCancel;
        if (result != mrCancel) *static_cast<Image*>(made.get()) = image_exchange;
        break;
      }
      default:
        kartka->Invalidate();
        return;
    }
  } catch (const std::bad_alloc&) {
    switch (tool_kind) {
      case 1: fail("ApplicatMessageBWideStri_00002", "ApplicatMessageBWideStri_00003"); break;
      case 2: case 7: fail("ApplicatMessageBWideStri_00004", "ApplicatMessageBWideStri_00005"); break;
      case 3: fail("ApplicatMessageBWideStri_00006", "ApplicatMessageBWideStri_00007"); break;
      case 4: fail("ApplicatMessageBWideStri_00010", "ApplicatMessageBWideStri_00011"); break;
      case 5: fail("ApplicatMessageBWideStri_00012", "ApplicatMessageBWideStri_00013"); break;
      default: fail("ApplicatMessageBWideStri_00014", "ApplicatMessageBWideStri_00015"); break;
    }
    // tool_kind is still set, so the next press tries the same element again.
    mouse_mode = 1;
    return;
  }

  if (result != mrCancel && made) {
    // A picture the work element shares stays with the elements that use
    // it; dropping `made` on Cancel releases only this element's share.
    TBitmap measure(8, 8);
    // Texts and fields are measured on a canvas first, because the frame worked out below depends
    // on their size.
    if (made->kind == 1) static_cast<TextStatic*>(made.get())->Startup(measure.Canvas());
    if (made->kind == 2 || made->kind == 7) static_cast<Mok*>(made.get())->Startup(measure.Canvas());
    made->selected = 0;
    made->GetFrame(nullptr);
    // Only the kinds that carry a field id are counted. The test has to come before the move into
    // the list, which leaves `made` empty.
    if (made->kind == 2 || made->kind == 3 || made->kind == 7) CountField(current_field_id, +1);
    modified = 1;
    label.elements.push_back(std::move(made));
  }
  kartka->Invalidate();
}

// ---------------------------------------------------------------------------
// Motion

void TFrmQXEdytor::kartkaMouseMove(TObject*, TShiftState, int x, int y) {
  // The position text is refreshed in each mode; what follows depends on mouse_mode. The dragging
  // modes turn the pointer into whole millimetres snapped to the grid.
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  const int xm = ToGridx(x) / d + sx, ym = ToGridy(y) / d + sy;
  pos_text->SetCaption("X:" + std::to_string(xm) + " Y: " + std::to_string(ym));
  TCanvas* c = kartka->Canvas();
  c->Pen()->SetWidth(1);

  if (mouse_mode == 0) {
    const int xh = x + d * sx, yh = y + d * sy;
    const int hit = HitTest(xh, yh);
    Bazowy* s = Selected();
    // Grips answer only where the selected element is also the one a press would hit. Elsewhere
    // the code drops to 0, so that kartkaMouseDown does not start a resize from an old value.
    if (s && hit == selected_index) {
      handle_code = s->IsClicked(xh, yh, s->layer);
      if (handle_code) kartka->SetCursor(CursorOf(handle_code));
    } else {
      kartka->SetCursor(crArrow);
      handle_code = 0;
    }
    return;
  }

  if (mouse_mode == 5) {
    Bazowy* e = Selected();
    // The selected element may be gone in the middle of a drag; the drag then ends instead of
    // using a null pointer.
    if (!e) {
      mouse_mode = 0;
      return;
    }
    const TPoint r(ToGridx(x), ToGridy(y));
    // Movement within one grid step changes nothing, so the repainting is skipped.
    if (r == last_drag_pos) return;
    last_drag_pos = r;
    // The order matters: the marks and Wipe need the old frame and coordinates, and only then may
    // the element change. MarkSelection afterwards works out the new frame for the marks drawn on
    // top.
    select(sel_frame);
    cross(sel_anchor);
    Wipe(e);
    const auto mx = static_cast<std::int16_t>(r.x / d + sx), my = static_cast<std::int16_t>(r.y / d + sy);
    switch (e->kind) {
      case 4:
        if (handle_code == 2 || handle_code == 5) {
          e->x2 = mx;
          e->y2 = my;
        } else if (handle_code == 3 || handle_code == 4) {
          e->x1 = mx;
          e->y1 = my;
        }
        // Keeps a line running from left to right. Swapping both coordinates leaves the same
        // segment, and the grip code follows the end being dragged. With a line from x 10 to 30,
        // dragging grip 5 to x 4 gives 4 to 10 and code 3, so the next move changes the start
        // point.
        if (e->x2 <= e->x1) {
          std::swap(e->x1, e->x2);
          std::swap(e->y1, e->y2);
          handle_code = SwapAcross(handle_code);
          kartka->SetCursor(CursorOf(handle_code));
        }
        break;
      case 5:
      case 6:
        switch (handle_code) {
          case 2: e->x2 = mx; e->y1 = my; break;
          case 3: e->x1 = mx; e->y2 = my; break;
          case 4: e->x1 = mx; e->y1 = my; break;
          case 5: e->x2 = mx; e->y2 = my; break;
          default: break;
        }
        // The axes are swapped separately here, so x1 <= x2 and y1 <= y2 hold after each step.
        // Grip 2 pulled past the left side becomes 4, and the drag goes on with the right corner.
        if (e->x2 < e->x1) {
          std::swap(e->x1, e->x2);
          handle_code = SwapAcross(handle_code);
          kartka->SetCursor(CursorOf(handle_code));
        }
        if (e->y2 < e->y1) {
          std::swap(e->y1, e->y2);
          handle_code = SwapUpDown(handle_code);
          kartka->SetCursor(CursorOf(handle_code));
        }
        break;
      case 2:
        if (handle_code == 6) {
          auto* m = static_cast<Mok*>(e);
          m->x2 = mx;
          // A field stays at least 10 mm wide. With x1 = 20 and the pointer at 25, x2 becomes 30,
          // and the pointer is put back on that edge at its present height so that the two stay
          // together.
          if (m->x2 < m->x1 + 10) {
            m->x2 = static_cast<std::int16_t>(m->x1 + 10);
            const TPoint edge = kartka->ClientToScreen(TPoint((m->x2 - sx) * d, y));
            Mouse->SetCursorPos(TPoint(edge.x, Mouse->CursorPos().y));
          }
          m->box_width = static_cast<std::uint16_t>(m->x2 - m->x1);
        }
        break;
      default:
        break;
    }
    MarkSelection(e);
    RepaintElements();
    select(sel_frame);
    cross(sel_anchor);
    // Painting the elements again over themselves leaves smoothed text
    // heavier than before; a repaint from a clean background follows when
    // the window is idle.
    kartka->Invalidate();
    return;
  }

  if (mouse_mode == 3) {
    Bazowy* e = Selected();
    if (!e) {
      mouse_mode = 0;
      return;
    }
    // The start point stops at the left and top edge of the visible canvas; there is no such limit
    // on the right or at the bottom.
    const TPoint v(std::max(0, ToGridx(x - grab_offset.x)), std::max(0, ToGridy(y - grab_offset.y)));
    if (v == last_drag_pos) return;
    last_drag_pos = v;
    select(sel_frame);
    cross(sel_anchor);
    Wipe(e);
    const int w = sel_frame.Right - sel_frame.Left, h = sel_frame.Bottom - sel_frame.Top;
    // The sizes and the direction are taken before x1 and y1 change, because they are differences
    // from the old start point.
    const bool downwards = e->y2 > e->y1;
    const int dx = e->x2 - e->x1, dy = e->y2 - e->y1;
    e->x1 = static_cast<std::int16_t>(v.x / d + sx);
    e->y1 = static_cast<std::int16_t>(v.y / d + sy);
    // The far corner travels with the start point: the element keeps its
    // size in millimetres whatever margin its frame carries.
    if (e->kind == 4 || e->kind == 5 || e->kind == 6) {
      e->x2 = static_cast<std::int16_t>(e->x1 + dx);
      e->y2 = static_cast<std::int16_t>(e->y1 + dy);
    } else {
      // For the other kinds the far corner comes from the frame's size in pixels. An element whose
      // y2 lies above y1 keeps that direction.
      e->x2 = static_cast<std::int16_t>((v.x + w) / d + sx);
      e->y2 = static_cast<std::int16_t>((downwards ? v.y + h : v.y - h) / d + sy);
    }
    MarkSelection(e);
    RepaintElements();
    select(sel_frame);
    cross(sel_anchor);
    kartka->Invalidate();
    return;
  }

  if (mouse_mode == 2 && new_element) {
    Bazowy* e = new_element.get();
    // The first call takes the old band off and the second draws the new one, so x2 and y2 may
    // change only between the two.
    DrawBand();
    e->x2 = static_cast<std::int16_t>(xm);
    e->y2 = static_cast<std::int16_t>(ym);
    DrawBand();
    kartka->Invalidate();
  }
}

void TFrmQXEdytor::DrawBand() {
  if (mouse_mode != 2 || !new_element) return;
  const Bazowy* e = new_element.get();
  TCanvas* c = kartka->Canvas();
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  const TPoint p1((e->x1 - sx) * d, (e->y1 - sy) * d), p2((e->x2 - sx) * d, (e->y2 - sy) * d);
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  // In this mode drawing the same shape twice restores the pixels below it, which is how a band is
  // removed. The pen goes back to pmCopy at the end, because other painting shares this canvas.
  c->Pen()->SetMode(pmNotXor);
  c->Pen()->SetColor(clBlack);
  if (e->kind == 4) {
    c->MoveTo(p1.x, p1.y);
    c->LineTo(p2.x, p2.y);
  } else {
    // Leaves the inside unfilled; a filled band would cover the elements below it.
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(p1.x, p1.y, p2.x, p2.y);
  }
  c->Pen()->SetMode(pmCopy);
}

// ---------------------------------------------------------------------------
// Release

void TFrmQXEdytor::kartkaMouseUp(TObject*, TMouseButton, TShiftState, int x, int y) {
  // The moves have already written the coordinates into the element, so the release only ends the
  // drag and marks the label as changed.
  if (mouse_mode == 3 || mouse_mode == 5) {
    kartka->SetMouseCapture(false);
    modified = 1;
    mouse_mode = 0;
    return;
  }
  if (mouse_mode == 2) FinishBand(x, y);
}

void TFrmQXEdytor::FinishBand(int x, int y) {
  // Leaves mode 2 before the dialog runs, so DrawBand draws nothing more and a further release
  // does not come back here.
  mouse_mode = 0;
  if (!new_element) return;
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  Bazowy* e = new_element.get();
  e->x2 = static_cast<std::int16_t>(ToGridx(x) / d + sx);
  e->y2 = static_cast<std::int16_t>(ToGridy(y) / d + sy);
  // Orders the corners from left to right before the dialog sees them: a drag from (30, 10) to (5,
  // 20) becomes (5, 20) to (30, 10), the same segment.
  if (e->x2 < e->x1) {
    std::swap(e->x1, e->x2);
    std::swap(e->y1, e->y2);
  }
  int result;
  if (e->kind == 5) {
    shape_exchange = *static_cast<Shape*>(e);
    dialog_pos = PanelOrigin();
    result = RunDialog(d_shape, dialog_pos);
    if (result != mrCancel) *static_cast<Shape*>(e) = shape_exchange;
  } else {
    line_exchange = *static_cast<Line*>(e);
    dialog_pos = CanvasOrigin();
    result = RunDialog(d_line, dialog_pos);
    if (result != mrCancel) *static_cast<Line*>(e) = line_exchange;
  }
  // A line or rectangle of no extent is not kept, nor one that no longer
  // fits the label.
  if (result == mrCancel || (e->x1 == e->x2 && e->y1 == e->y2) ||
      static_cast<int>(label.elements.size()) >= kMaxElements) {
    // Both coordinates have to match for an element to count as having no extent, so a horizontal
    // or vertical line is kept.
    DropNewElement();
    kartka->Invalidate();
    return;
  }
  // Checked again because the dialog's values have been copied over the element since the first
  // swap.
  if (e->x2 < e->x1) {
    std::swap(e->x1, e->x2);
    std::swap(e->y1, e->y2);
  }
  e->selected = 0;
  e->GetFrame(nullptr);
  modified = 1;
  // The move leaves new_element empty, so a later DropNewElement cannot free an element that the
  // label now owns.
  label.elements.push_back(std::move(new_element));
  kartka->Invalidate();
}

void TFrmQXEdytor::kartkaMouseLeave(TObject*) { pos_text->SetCaption("X: - Y: -"); }
