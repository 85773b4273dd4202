// The label canvas of the main window: the label drawn in millimetres at
// one of four zoom steps, the grid dots, the inverting selection marks, the
// two rulers, scrolling in whole millimetres, and the layout of the canvas
// area when the window changes size.
#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/main_form.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_panel.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/canvas.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/menus.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

namespace {

constexpr TColor kSilver = static_cast<TColor>(0xC0C0C0);

// A grid step from a damaged file may be 0: the dots and the snapping
// then work on whole millimetres instead of dividing by nothing.
int Step(int grid_mm) { return std::max(1, grid_mm); }

}  // namespace

void TFrmQXEdytor::BuildCanvas() {
  // The bevels first: the rulers are painted over them.
  tlo_poziom = new TBevel(this);
  // The bounds in this method are only the starting layout. FormResize replaces the widths and
  // heights: at its minimum form height of 890 the canvas gets 890 - 145 = 745, the height used
  // here.
  tlo_poziom->SetParent(this);
  tlo_poziom->SetStyle(bsRaised);
  tlo_poziom->SetBounds(368, 63, 615, 20);
  tlo_pion = new TBevel(this);
  tlo_pion->SetParent(this);
  tlo_pion->SetStyle(bsRaised);
  tlo_pion->SetBounds(342, 89, 20, 745);

  linika_pozioma = new TPaintBox(this);
  linika_pozioma->SetParent(this);
  linika_pozioma->SetBounds(368, 63, 615, 20);
  linika_pozioma->OnPaint = Bind(this, &TFrmQXEdytor::linika_poziomaPaint);
  linika_pionowa = new TPaintBox(this);
  linika_pionowa->SetParent(this);
  linika_pionowa->SetBounds(342, 89, 20, 745);
  linika_pionowa->OnPaint = Bind(this, &TFrmQXEdytor::linika_pionowaPaint);

  // The canvas's mouse handlers and its OnDragOver / OnDragDrop, which
  // take a field caption dropped on it, belong to the element editing.
  kartka = new TPaintBox(this);
  kartka->SetParent(this);
  kartka->SetBounds(368, 89, 615, 745);
  kartka->OnPaint = Bind(this, &TFrmQXEdytor::kartkaPaint);

  sb_poziom = new TScrollBar(this);
  sb_poziom->SetParent(this);
  sb_poziom->SetKind(sbHorizontal);
  sb_poziom->SetBounds(368, 834, 615, 16);
  // The range is empty until UpdateScrollRanges knows the label and the canvas size. One unit is a
  // millimetre, so an arrow scrolls 1 mm and a click in the trough 10 mm.
  sb_poziom->SetParams(0, 0, 0);
  sb_poziom->SetSmallChange(1);
  sb_poziom->SetLargeChange(10);
  sb_poziom->SetPageSize(0);
  sb_poziom->OnChange = Bind(this, &TFrmQXEdytor::sb_poziomChange);
  sb_pion = new TScrollBar(this);
  sb_pion->SetParent(this);
  sb_pion->SetKind(sbVertical);
  sb_pion->SetBounds(985, 89, 17, 745);
  sb_pion->SetParams(0, 0, 0);
  sb_pion->SetSmallChange(1);
  sb_pion->SetLargeChange(10);
  sb_pion->SetPageSize(0);
  sb_pion->OnChange = Bind(this, &TFrmQXEdytor::sb_pionChange);

  pos_text = new TStaticText(this);
  pos_text->SetParent(this);
  pos_text->SetAutoSize(false);
  pos_text->SetAlignment(taCenter);
  pos_text->SetBorderStyle(sbsSingle);
  pos_text->Font()->SetName("Arial");
  pos_text->Font()->SetHeight(-12);
  pos_text->SetBounds(900, 800, 71, 17);
  pos_text->SetCaption("...");

  pm_object = new TPopupMenu(this);
  // The menu doesn't open on a right click by itself; code has to open it.
  pm_object->SetAutoPopup(false);
  pm_usun = new TMenuItem(this);
  pm_usun->SetCaption(A("Usuń"));
  pm_object->Items()->Add(pm_usun);
  pm_opcje = new TMenuItem(this);
  pm_opcje->SetCaption(A("Opcje"));
  pm_object->Items()->Add(pm_opcje);

  // Bound last, when the controls that FormResize moves exist.
  OnResize = Bind(this, &TFrmQXEdytor::FormResize);
}

void TFrmQXEdytor::CreateCanvasObjects() {
  // These fonts and regions are plain GDI objects without an owner: each call must be matched by
  // DeleteCanvasObjects, or the handles leak.
  hruler_font = CreateFontA(14, 0, 0, 0, 400, 1, 0, 0, EASTEUROPE_CHARSET, 0, 0, 0, 0, "Arial");
  // Turned a quarter to the left: the figures read upwards.
  vruler_font = CreateFontA(12, 0, 900, 900, 400, 1, 0, 0, EASTEUROPE_CHARSET, 0, 0, 0, 0, "Arial");
  // The regions start empty and are only reshaped later by UpdateClipRegions, which keeps the same
  // handles.
  label_rgn = CreateRectRgn(0, 0, 0, 0);
  canvas_rgn = CreateRectRgn(0, 0, 0, 0);
  outside_rgn = CreateRectRgn(0, 0, 0, 0);
}

void TFrmQXEdytor::DeleteCanvasObjects() {
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(hruler_font), static_cast<HGDIOBJ>(vruler_font),
                    static_cast<HGDIOBJ>(label_rgn), static_cast<HGDIOBJ>(canvas_rgn),
                    static_cast<HGDIOBJ>(outside_rgn)})
    if (o) DeleteObject(o);
  // Cleared so that a second call deletes nothing twice, and so that UpdateClipRegions can tell
  // from label_rgn that there are no regions to update.
  hruler_font = vruler_font = nullptr;
  label_rgn = canvas_rgn = outside_rgn = nullptr;
}

// ---------------------------------------------------------------------------
// Painting

void TFrmQXEdytor::kartkaPaint(TObject*) {
  // Painted from back to front: grey surround, white label, grid, elements, selection marks, band.
  // The marks and the band invert what is beneath them, so they have to come after everything
  // else.
  TCanvas* c = kartka->Canvas();
  const int d = view.dpm;
  const int sx = sb_poziom->Position(), sy = sb_pion->Position();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(kSilver);
  c->FillRect(Rect(0, 0, kartka->Width(), kartka->Height()));
  c->Brush()->SetColor(clWhite);
  // The label's corner moves up and left as the user scrolls: at 4 pixels per millimetre and a
  // position of 10 it starts at -40. The canvas clips what lies outside.
  c->FillRect(Bounds(-d * sx, -d * sy, d * label.label_width, d * label.label_height));
  c->Pen()->SetMode(pmCopy);
  if (label.grid_visible) paint_grid();
  // The whole list is gone through for pass 1 before pass 0, so whatever is drawn in pass 0 lies
  // over what pass 1 drew, whatever the order in the list.
  for (unsigned char pass : {1, 0})
    for (auto& element : label.elements) element->Paint(c, sx, sy, 3, pass);
  for (auto& element : label.elements) {
    if (!element->selected) continue;
    // The frame comes without the scroll offset, which is taken off below; the anchor has it taken
    // off in its own formula. Both are members: select compares the anchor with the frame, so it
    // must be set first, and restore_grid later reads the frame.
    element->GetFrame(&sel_frame);
    sel_anchor = TPoint((element->x1 - sx) * d, (element->y1 - sy) * d);
    OffsetRect(&sel_frame, -d * sx, -d * sy);
    select(sel_frame);
    cross(sel_anchor);
  }
  // The band of a line or rectangle being drawn stays on the canvas through
  // repaints, so the next motion can invert it off again.
  DrawBand();
}

void TFrmQXEdytor::paint_grid() {
  TCanvas* c = kartka->Canvas();
  // At 4 pixels per millimetre and a step of 3 mm the dots are 12 pixels apart. They are counted
  // from the canvas corner, and restore_grid has to use the same origin and steps to hit them.
  const int s = view.dpm * Step(label.grid_x), t = view.dpm * Step(label.grid_y);
  const int w = kartka->Width(), h = kartka->Height();
  for (int x = 0; x < w; x += s)
    for (int y = 0; y < h; y += t) c->SetPixel(x, y, clBlack);
}

void TFrmQXEdytor::restore_grid() {
  if (!label.grid_visible) return;
  TCanvas* c = kartka->Canvas();
  const int s = view.dpm * Step(label.grid_x), t = view.dpm * Step(label.grid_y);
  const TPoint corners[4] = {{sel_frame.Left, sel_frame.Top},
                             {sel_frame.Right, sel_frame.Top},
                             {sel_frame.Left, sel_frame.Bottom},
                             {sel_frame.Right, sel_frame.Bottom}};
  for (const TPoint& p : corners) {
    // A corner scrolled off the canvas has no dot to repair.
    if (p.x < 0 || p.y < 0 || p.x >= kartka->Width() || p.y >= kartka->Height()) continue;
    // Finds the dot at or before the corner: with dots 12 pixels apart, a corner at (29, 17) gives
    // (24, 12). Only that one dot per corner is redrawn.
    c->SetPixel(p.x / s * s, p.y / t * t, clBlack);
  }
}

void TFrmQXEdytor::select(const TRect& frame) {
  TCanvas* c = kartka->Canvas();
  // A black pen in this mode inverts the pixels under it, so drawing the same marks a second time
  // takes them off without a repaint.
  c->Pen()->SetMode(pmNotXor);
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetStyle(psSolid);
  // The index is checked first, as it may be negative or past the end; then the marks are drawn as
  // for any other element, on all four corners.
  const bool line = selected_index >= 0 && selected_index < static_cast<int>(label.elements.size()) &&
                    label.elements[static_cast<std::size_t>(selected_index)]->kind == 4;
  // Covers 7 x 7 pixels around the point. LineTo leaves out its end pixel, hence + 4 for a last
  // row at + 3. The columns don't overlap, since a pixel inverted twice would look untouched.
  auto square = [c](int cx, int cy) {
    for (int dx = -3; dx <= 3; ++dx) {
      c->MoveTo(cx + dx, cy - 3);
      c->LineTo(cx + dx, cy + 4);
    }
  };
  // A line gets the squares of the diagonal through its start point only.
  if (!line || frame.Top == sel_anchor.y) {
    square(frame.Left, frame.Top);
    square(frame.Right, frame.Bottom);
  }
  if (!line || frame.Bottom == sel_anchor.y) {
    square(frame.Left, frame.Bottom);
    square(frame.Right, frame.Top);
  }
  // Later drawing on this canvas would invert too if the mode were left as it is.
  c->Pen()->SetMode(pmCopy);
}

void TFrmQXEdytor::cross(const TPoint& p) {
  TCanvas* c = kartka->Canvas();
  // Inverting, as in select: a second call at the same point removes the cross.
  c->Pen()->SetMode(pmNotXor);
  c->Pen()->SetWidth(2);
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetStyle(psSolid);
  c->MoveTo(p.x - 3, p.y - 3);
  c->LineTo(p.x + 3, p.y + 3);
  c->MoveTo(p.x - 3, p.y + 3);
  c->LineTo(p.x + 3, p.y - 3);
  c->Pen()->SetMode(pmCopy);
}

int TFrmQXEdytor::ToGridx(int x) {
  // With 4 pixels per millimetre, a 3 mm step and snapping on, 29 becomes 24; with snapping off it
  // goes to the whole millimetre, 28. The division needs at least one pixel per millimetre, which
  // Zoom insists on.
  const int s = label.grid_snap ? Step(label.grid_x) * view.dpm : view.dpm;
  return s * (x / s);
}

int TFrmQXEdytor::ToGridy(int y) {
  // The vertical step is separate, so the two axes may snap to different distances.
  const int s = label.grid_snap ? Step(label.grid_y) * view.dpm : view.dpm;
  return s * (y / s);
}

// ---------------------------------------------------------------------------
// Rulers

namespace {

// Distances in millimetres between the long marks with figures and between the short marks.
struct RulerSteps {
  int major;
  int minor;
};

RulerSteps StepsOf(float mag) {
  // Smaller zooms get wider spacing so the figures don't run together: 2.0 gives 5 and 1, 1.0
  // gives 10 and 1, 0.5 gives 20 and 2, 0.25 gives 40 and 4. The lower bound of 1 matters at 2.0,
  // where 1 / 2 truncates to 0 and the painters would take a remainder by zero.
  const int major = static_cast<int>(10.0f / mag), minor = static_cast<int>(1.0f / mag);
  return {major > 0 ? major : 1, minor > 0 ? minor : 1};
}

void RulerLine(TCanvas* c, int x1, int y1, int x2, int y2) {
  // The end point itself isn't drawn: a line from 9 to 20 fills pixels 9 to 19, the last row or
  // column of a 20-pixel ruler.
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

void PrepareRuler(TCanvas* c) {
  c->Pen()->SetMode(pmCopy);
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetColor(clBlack);
  HDC dc = c->Handle();
  // Figures bring their own background in the button colour, so a figure stays readable over what
  // is already there.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnFace)));
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clWindowText)));
}

void Figure(TCanvas* c, int x, int y, int value) {
  const UnicodeString text = AnsiToWide(std::to_string(value));
  TextOutW(c->Handle(), x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void TFrmQXEdytor::linika_poziomaPaint(TObject*) {
  TCanvas* c = linika_pozioma->Canvas();
  PrepareRuler(c);
  // The previous font is put back at the end, because a font still selected in a device context
  // must not be deleted, as DeleteCanvasObjects will do.
  HGDIOBJ kept = SelectObject(c->Handle(), hruler_font);
  const RulerSteps steps = StepsOf(view.mag);
  // The ruler starts at the scroll position, so its first pixel stands for the same millimetre as
  // the canvas edge beside it. Each turn of the loop moves on by one millimetre, that is view.dpm
  // pixels.
  std::uint16_t m = static_cast<std::uint16_t>(sb_poziom->Position());
  for (int x = 0; x < linika_pozioma->Width(); x += view.dpm, ++m) {
    if (m % steps.major == 0) {
      RulerLine(c, x, 9, x, 20);
      Figure(c, x + 2, 1, m);
    }
    // Multiples of the long spacing pass this test as well; the short mark then merely falls on
    // the long one.
    if (m % steps.minor == 0) RulerLine(c, x, 16, x, 20);
  }
  SelectObject(c->Handle(), kept);
}

void TFrmQXEdytor::linika_pionowaPaint(TObject*) {
  TCanvas* c = linika_pionowa->Canvas();
  PrepareRuler(c);
  HGDIOBJ kept = SelectObject(c->Handle(), vruler_font);
  const RulerSteps steps = StepsOf(view.mag);
  std::uint16_t m = static_cast<std::uint16_t>(sb_pion->Position());
  // As in the horizontal ruler, but the marks grow from the right edge, next to the canvas, and
  // the turned font makes the figures run upwards.
  for (int y = 0; y < linika_pionowa->Height(); y += view.dpm, ++m) {
    if (m % steps.major == 0) {
      RulerLine(c, 9, y, 20, y);
      Figure(c, 2, y - 1, m);
    }
    if (m % steps.minor == 0) RulerLine(c, 17, y, 20, y);
  }
  SelectObject(c->Handle(), kept);
}

// ---------------------------------------------------------------------------
// Scrolling, zoom and layout

void TFrmQXEdytor::UpdateScrollRanges() {
  const int d = view.dpm;
  auto maximum = [d](int label_mm, int canvas_px) {
    // Scrolling may go on until the canvas edge reaches twice the label's size. With 4 pixels per
    // millimetre, a 100 mm label and a 615-pixel canvas, the maximum is (800 - 615) / 4 = 46. A 50
    // mm label gives a negative result, so 0 and no scrolling.
    const auto m = static_cast<std::int16_t>((2 * d * label_mm - canvas_px) / d);
    return m < 0 ? 0 : static_cast<int>(m);
  };
  // A position beyond the new maximum is pulled back, and the change
  // handler runs for it.
  sb_poziom->SetParams(sb_poziom->Position(), 0, maximum(label.label_width, kartka->Width()));
  sb_pion->SetParams(sb_pion->Position(), 0, maximum(label.label_height, kartka->Height()));
}

void TFrmQXEdytor::UpdateClipRegions() {
  if (!label_rgn) return;
  const int d = view.dpm;
  // Measured in the coordinates of the canvas's parent, not from the canvas's own corner, so the
  // regions go stale whenever the canvas is moved or resized.
  const int l = kartka->Left(), t = kartka->Top(), w = kartka->Width(), h = kartka->Height();
  // The visible part of the label: empty once it is scrolled past its far
  // edge, and never beyond the canvas.
  const int r = std::clamp(l + (label.label_width - sb_poziom->Position()) * d, l, l + w);
  const int b = std::clamp(t + (label.label_height - sb_pion->Position()) * d, t, t + h);
  if (r == l || b == t) {
    SetRectRgn(label_rgn, 0, 0, 0, 0);
  } else {
    SetRectRgn(label_rgn, l, t, r, b);
  }
  SetRectRgn(canvas_rgn, l, t, l + w, t + h);
  // Canvas minus label: the grey surround. It is built from the other two regions and has to come
  // after both.
  CombineRgn(outside_rgn, canvas_rgn, label_rgn, RGN_DIFF);
}

void TFrmQXEdytor::RefreshGeometry() {
  // The ranges go first because they can pull a scroll position back, and the clip regions are
  // calculated from those positions.
  UpdateScrollRanges();
  UpdateClipRegions();
}

void TFrmQXEdytor::sb_poziomChange(TObject*) {
  UpdateClipRegions();
  // Only the ruler along the scrolled axis changes its figures; the other one needn't be
  // repainted.
  linika_pozioma->Invalidate();
  kartka->Invalidate();
}

void TFrmQXEdytor::sb_pionChange(TObject*) {
  UpdateClipRegions();
  linika_pionowa->Invalidate();
  kartka->Invalidate();
}

void TFrmQXEdytor::set_mag() {
  // The scale has to be set before anything else here, as the ranges and regions work in its
  // pixels per millimetre.
  view.SetMag(view.mag);
  // No rectangle is passed to receive the frame, so the call is made for its effect on the
  // element.
  for (auto& element : label.elements) element->GetFrame(nullptr);
  UpdateScrollRanges();
  UpdateClipRegions();
  linika_pozioma->Invalidate();
  linika_pionowa->Invalidate();
  kartka->Invalidate();
}

void TFrmQXEdytor::Zoom(float m, const char* icon) {
  // Below one pixel per millimetre every pixel division of the canvas
  // would divide by zero: such a step is refused and stays unmarked.
  if (static_cast<int>(m * view.base_dpm) < 1) return;
  // Stored before set_mag, which takes the zoom from the view and not from an argument.
  view.mag = m;
  set_mag();
  // The four zoom icons act as a group: the chosen one gets its own picture as mask picture and
  // the others get none. An icon missing from the tool bar is skipped.
  for (const char* name : {"i_2_1", "i_1_1", "i_1_2", "i_1_4"}) {
    TMToolIcon* found = toolbar_menu->FindIcon(name);
    if (found) found->SetMaskPicture(std::string(name) == icon ? found->Picture() : nullptr);
  }
}

void TFrmQXEdytor::sb_mag_2_1Click(TObject*) { Zoom(2.0f, "i_2_1"); }
void TFrmQXEdytor::sb_mag_1_1Click(TObject*) { Zoom(1.0f, "i_1_1"); }
void TFrmQXEdytor::sb_mag_1_2Click(TObject*) { Zoom(0.5f, "i_1_2"); }
void TFrmQXEdytor::sb_mag_1_4Click(TObject*) { Zoom(0.25f, "i_1_4"); }

// Repaint draws at once, where Invalidate would wait for the next paint message.
void TFrmQXEdytor::sb_refreshClick(TObject*) { kartka->Repaint(); }

void TFrmQXEdytor::FormResize(TObject*) {
  // A resize can arrive before BuildCanvas has created the controls.
  if (!kartka || !sb_poziom) return;
  // Never so narrow that the tool bar's last buttons fall off its edge.
  int buttons = 0;
  for (int i = 0; i < toolbar_menu->Buttons()->Count(); ++i)
    if (TMToolButton* b = toolbar_menu->Buttons()->GetButtons(i); b->Visible()) buttons += b->LayoutWidth();
  // The buttons' widths are topped up by what the panel has beyond the tool bar and by the
  // window's frame. For 900 pixels of buttons, 12 of panel and 8 of frame the minimum is 920;
  // fewer buttons fall back to 820.
  const int min_width = std::max(820, buttons + (panel_menu->Width() - toolbar_menu->Width()) + (Width() - ClientWidth()));
  if (Width() < min_width) SetWidth(min_width);
  if (Height() < 890) SetHeight(890);
  // Read again after the minimum has been applied, so the layout below works with the size the
  // window really got.
  const int w = Width(), h = Height();
  // The canvas, its ruler and its scroll bar get one common width here and one common height
  // below; the rulers would no longer match the canvas if one were left out.
  for (TControl* c : std::initializer_list<TControl*>{tlo_poziom, linika_pozioma, kartka, sb_poziom})
    c->SetWidth(w - 400);
  for (TControl* c : std::initializer_list<TControl*>{tlo_pion, linika_pionowa, kartka, sb_pion, bl_fields})
    c->SetHeight(h - 145);
  sb_pion->SetLeft(w - 30);
  sb_poziom->SetTop(h - 55);
  pos_text->SetBounds(w - 135, h - 90, pos_text->Width(), pos_text->Height());
  sb_put->SetTop(h - 75);
  sb_erase->SetTop(h - 75);
  // A larger canvas shows more of the label, which lowers the scroll maxima; the regions follow
  // from the new bounds and positions.
  UpdateScrollRanges();
  UpdateClipRegions();
}
