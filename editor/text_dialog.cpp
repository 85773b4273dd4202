/*
 * Builds the text form in code, fills it from text_exchange when it is shown, and writes the
 * settings back there when OK is clicked. A changed setting repaints the preview, and that
 * painting also measures the text, leaving pixel_height, pixel_width, cx and cy for b_okClick to
 * store. painted_ tells whether those numbers belong to the current showing; if not, b_okClick
 * measures once more without drawing. FormShow must therefore have run before a confirmation,
 * since it loads the settings and resets that flag.
 */
#include "editor/text_dialog.h"

#include <algorithm>
#include <cmath>

#include "labeldoc/editor_view.h"
#include "labeldoc/text_geometry.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

Td_text* d_text = nullptr;

// The order matters: controls first, then their handlers, then DoCreate, which needs OnCreate
// already assigned, and last Localise, which finds the controls by the names given here.
Td_text::Td_text(TComponent* owner)
    : TElementDialog(owner, "d_text", "QXEDYTOR_dtext", "Tekst", 513, 335, TPoint(338, 286), TPoint(424, 286)) {
  Bevel2 = new TBevel(this);
  Bevel2->SetName("Bevel2");
  Bevel2->SetParent(this);
  Bevel2->SetBounds(10, 10, 204, 204);
  preview = new TPaintBox(this);
  preview->SetName("preview");
  preview->SetParent(this);
  preview->SetBounds(12, 12, 200, 200);

  Label10 = AddLabel("Label10", 230, 8, "Położenie  X:");
  e_x = AddPositionEdit("e_x", 312, 8, Bind(this, &Td_text::e_xExit));
  e_x->Clear();
  Label12 = AddLabel("Label12", 348, 8, "mm");
  Label11 = AddLabel("Label11", 382, 10, "Y:");
  e_y = AddPositionEdit("e_y", 399, 7, Bind(this, &Td_text::e_yExit));
  e_y->Clear();
  Label13 = AddLabel("Label13", 434, 8, "mm");

  Label1 = AddLabel("Label1", 278, 36, "Tekst:");
  e_text = AddEdit("e_text", 312, 35, 192, 21, 50);
  Label2 = AddLabel("Label2", 248, 62, "Czcionka:");
  // Left empty here; FormCreate fills it with the screen's fonts.
  cb_fonty = AddDropDownList("cb_fonty", 312, 62, 192, 22);

  Label3 = AddLabel("Label3", 245, 98, "Wysokość:");
  e_height = AddEdit("e_height", 317, 93, 29, 21, 3, "5");
  // The last three numbers are the lowest, highest and starting value, and the start agrees with
  // the text given to the edit. Rotation ends at 359, since 360 would be 0 again, and spacing may
  // be negative to draw letters closer together.
  ud_height = AddUpDown("ud_height", e_height, 346, 93, 15, 21, 4, 999, 5);
  Label4 = AddLabel("Label4", 245, 125, "Szerokość:");
  e_width = AddEdit("e_width", 317, 120, 29, 21, 3, "5");
  ud_width = AddUpDown("ud_width", e_width, 346, 120, 15, 21, 2, 999, 5);
  Label5 = AddLabel("Label5", 258, 147, "Odstępy:");
  e_space = AddEdit("e_space", 317, 147, 29, 21, 3, "0");
  ud_space = AddUpDown("ud_space", e_space, 346, 147, 15, 21, -10, 40, 0);
  Label6 = AddLabel("Label6", 263, 174, "Rotacja:");
  e_rotation = AddEdit("e_rotation", 317, 174, 29, 21, 3, "0");
  ud_rotation = AddUpDown("ud_rotation", e_rotation, 346, 174, 15, 21, 0, 359, 0);

  Label7 = AddLabel("Label7", 253, 207, "Grubość:");
  // The position in this list is what gets stored and what DrawAndMeasure turns into a font
  // weight. The captions are translated, so they may change, but their order may not.
  cb_thickness = AddDropDownList("cb_thickness", 312, 201, 192, 22, {"Normalna", "Pogrubione", "Mocno pogrubione"});

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetBounds(390, 90, 114, 105);
  Label8 = AddLabel("Label8", 390, 100, "  Efekty  ");
  cb_italic = AddCheckBox("cb_italic", 399, 122, 97, 17, "Pochylenie");
  cb_underline = AddCheckBox("cb_underline", 399, 145, 97, 17, "Podkreślenie");
  cb_strikeout = AddCheckBox("cb_strikeout", 399, 168, 97, 17, "Przekreślenie");

  // Both groups are also stored by index, so the order of their items is part of the stored data.
  // For rg_colors, 0 is without background and 1 is with it.
  rg_layer = AddRadioGroup("rg_layer", 10, 220, 80, 60, " Warstwa:  ", {"górna", "dolna"}, 1);
  rg_colors = AddRadioGroup("rg_colors", 96, 220, 118, 60, "  Tryb pisania:  ", {"Bez tła", "Z tłem"}, 0);

  Label14 = AddLabel("Label14", 375, 229, "Kolor:");
  ink_ = AddColorRow("s_ink", TPoint(415, 229), "b_ink", TPoint(479, 227), "cd_ink", clBlack,
                     Bind(this, &Td_text::b_inkClick));
  Label15 = AddLabel("Label15", 357, 258, "Kolor tła:");
  paper_ = AddColorRow("s_paper", TPoint(415, 258), "b_paper", TPoint(479, 256), "cd_paper", clWhite,
                       Bind(this, &Td_text::b_paperClick));
  // The public pointers name the same controls that the two colour rows hold; the rows are what
  // LoadColor, PickColor and StoredColor work on.
  s_ink = ink_.swatch;
  b_ink = ink_.button;
  cd_ink = ink_.dialog;
  s_paper = paper_.swatch;
  b_paper = paper_.button;
  cd_paper = paper_.dialog;
  // The paper row belongs to the "Z tłem" mode.
  for (TControl* c : {static_cast<TControl*>(Label15), static_cast<TControl*>(s_paper),
                      static_cast<TControl*>(b_paper)})
    c->SetVisible(false);

  // Wired once every control exists: the preview follows each setting it
  // shows; the positions do not repaint it.
  preview->OnPaint = Bind(this, &Td_text::previewPaint);
  for (TEdit* e : {e_text, e_height, e_width, e_space, e_rotation}) e->OnChange = Bind(this, &Td_text::do_preview);
  cb_fonty->OnChange = Bind(this, &Td_text::do_preview);
  cb_thickness->OnChange = Bind(this, &Td_text::do_preview);
  for (TCheckBox* b : {cb_italic, cb_underline, cb_strikeout}) b->OnClick = Bind(this, &Td_text::do_preview);
  rg_colors->OnClick = Bind(this, &Td_text::rg_colorsClick);
  e_height->OnExit = Bind(this, &Td_text::e_heightExit);
  e_width->OnExit = Bind(this, &Td_text::e_widthExit);
  e_space->OnExit = Bind(this, &Td_text::e_spaceExit);
  e_rotation->OnExit = Bind(this, &Td_text::e_rotationExit);
  b_ok->OnClick = Bind(this, &Td_text::b_okClick);
  OnCreate = Bind(this, &Td_text::FormCreate);
  OnShow = Bind(this, &Td_text::FormShow);

  DoCreate();
  // A control renamed above must be renamed here as well. cb_fonty is not listed, because its
  // items are font names and not words to translate.
  Localise({{nullptr, "Caption"},        {"Label1", "Caption"},      {"Label2", "Caption"},
            {"Label3", "Caption"},       {"Label4", "Caption"},      {"Label5", "Caption"},
            {"Label6", "Caption"},       {"Label7", "Caption"},      {"Label8", "Caption"},
            {"Label10", "Caption"},      {"Label11", "Caption"},     {"Label12", "Caption"},
            {"Label13", "Caption"},      {"Label14", "Caption"},     {"Label15", "Caption"},
            {"cb_italic", "Caption"},    {"cb_underline", "Caption"}, {"cb_strikeout", "Caption"},
            {"b_ok", "Caption"},         {"b_cancel", "Caption"},    {"cb_thickness", "Items"},
            {"rg_colors", "Caption"},    {"rg_colors", "Items"},     {"rg_layer", "Caption"},
            {"rg_layer", "Items"}});
}

void Td_text::FormCreate(TObject*) {
  LoadGlyphs();
  // Must be done before the first showing, as FormShow looks the element's face up in this list.
  cb_fonty->Items()->Assign(*Screen->Fonts());
}

void Td_text::FormShow(TObject*) {
  const TextStatic& te = text_exchange;
  SelectItem(cb_thickness, te.thickness);
  ud_height->SetPosition(te.height);
  ud_width->SetPosition(te.width);
  ud_rotation->SetPosition(te.rotation);
  ud_space->SetPosition(te.space);
  ShowPosition(e_x, te.x1);
  ShowPosition(e_y, te.y1);
  cb_italic->SetChecked(te.italic != 0);
  cb_underline->SetChecked(te.underline != 0);
  cb_strikeout->SetChecked(te.strikeout != 0);
  SelectItem(cb_thickness, te.thickness);
  SelectItem(rg_colors, te.colors);
  // The paper row is matched to the mode here too, so that it does not depend on whether selecting
  // an item from code calls rg_colorsClick.
  const bool paper = rg_colors->ItemIndex() != 0;
  Label15->SetVisible(paper);
  s_paper->SetVisible(paper);
  b_paper->SetVisible(paper);

  // The element's face, else "Arial", else none.
  int font_index = -1;
  for (const AnsiString& face : {te.Font(), AnsiString("Arial")}) {
    // The test on font_index ends the loop at the first match. Names are compared without regard
    // to case, and the wanted face goes through FontFamilyName first. If neither face is in the
    // list, the index stays -1, and drawing and storing then use an empty face name.
    for (int i = 0; i < cb_fonty->Items()->Count() && font_index < 0; ++i)
      if (AnsiSameText(WideToAnsi(cb_fonty->Items()->Strings(i)), WideToAnsi(FontFamilyName(AnsiToWide(face)))))
        font_index = i;
    if (font_index >= 0) break;
  }
  cb_fonty->SetItemIndex(font_index);

  e_text->SetText(AnsiToWide(te.Text()));
  SelectItem(rg_layer, te.layer);
  LoadColor(ink_, te.ink_color);
  LoadColor(paper_, te.paper_color);
  // Whatever the loading painted on the way used partly loaded settings:
  // only a painting from here on counts as measured.
  painted_ = false;
}

// Repainting leads to previewPaint, so the measurements are renewed together with the picture.
void Td_text::do_preview(TObject*) { preview->Repaint(); }

void Td_text::previewPaint(TObject*) {
  DrawAndMeasure(preview->Canvas(), true);
  painted_ = true;
}

// A text up to 200 pixels wide stays centred. One of 300 has shift 50: at rotation 0 the anchor is
// (150, 100), so the text runs from x 0 to 300, and at 90 it is (100, 50), so the text starts at
// the bottom edge, y 200, and runs upwards. At other angles the start is likewise 100 pixels from
// the centre along the baseline, apart from rounding.
TPoint PreviewAnchor(int text_width, int rotation) {
  constexpr int kHalf = 100;  // the preview is 200 x 200
  if (text_width <= 2 * kHalf) return TPoint(kHalf, kHalf);
  const double shift = (text_width - 2 * kHalf) / 2.0;
  const double a = rotation * 3.14159265358979323846 / 180.0;
  // Counter-clockwise on a screen whose y grows downwards.
  return TPoint(kHalf + static_cast<int>(std::lround(shift * std::cos(a))),
                kHalf - static_cast<int>(std::lround(shift * std::sin(a))));
}

// Measures on every call and draws only on request, so a confirmation without a painting gets its
// numbers by the same steps as the preview.
void Td_text::DrawAndMeasure(TCanvas* canvas, bool draw) {
  const int thickness = cb_thickness->ItemIndex();
  // No selection (-1) falls through to the normal weight.
  const int weight = thickness == 1 ? FW_BOLD : thickness == 2 ? FW_HEAVY : FW_NORMAL;
  // The pixel sizes follow the resolution of the current view, so a change of ppi changes the
  // measurements too.
  const int ppi = CurrentView().ppi;
  pixel_height = TextPixelSize(ud_height->Position(), ppi);
  pixel_width = TextPixelSize(ud_width->Position(), ppi);
  const int font_index = cb_fonty->ItemIndex();
  const AnsiString face = font_index >= 0 ? WideToAnsi(cb_fonty->Items()->Strings(font_index)) : AnsiString();
  // GDI counts angles in tenths of a degree: 45 becomes 450. The same value turns the baseline and
  // the letters.
  const int escapement = ud_rotation->Position() * 10;

  HDC dc = canvas->Handle();
  // The minus sign asks for a font by the height of its characters; a positive value would mean
  // the whole cell, with internal leading.
  HFONT font = CreateFontA(-pixel_height, pixel_width, escapement, escapement, weight, cb_italic->Checked(),
                           cb_underline->Checked(), cb_strikeout->Checked(), DEFAULT_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  HGDIOBJ old_font = SelectObject(dc, font);
  // The spacing is in points like the sizes: -10 gives -10 pixels, 40 gives 42.
  const int old_extra = SetTextCharacterExtra(dc, static_cast<int>(ud_space->Position() * 1.058));
  const AnsiString text = WideToAnsi(e_text->GetText());
  const int n = static_cast<int>(text.size());
  TSize size;
  // The font and the spacing have to be set before this call, as both enter into the width. GDI
  // measures as if the text were horizontal, so cx and cy describe the unturned line whatever the
  // rotation.
  GetTextExtentPoint32A(dc, text.c_str(), n, &size);
  if (draw) {
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(cd_ink->Color())));
    int old_mode;
    // Opaque mode fills the cell behind the letters with the paper colour; transparent mode leaves
    // the canvas showing through.
    if (rg_colors->ItemIndex() != 0) {
      SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(cd_paper->Color())));
      old_mode = SetBkMode(dc, OPAQUE);
    } else {
      old_mode = SetBkMode(dc, TRANSPARENT);
    }
    // The middle of the baseline on the box's centre; a turned text turns
    // about it. A text longer than the box is moved along its baseline so
    // that it begins at the box's edge: its start is what the user reads,
    // and its end is cut instead of both ends.
    TPoint anchor = PreviewAnchor(size.cx, ud_rotation->Position());
    // This alignment makes the given point the middle of the baseline, which is what PreviewAnchor
    // computes. The two must change together.
    const UINT old_align = SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    TextOutA(dc, anchor.x, anchor.y, text.c_str(), n);
    SetTextAlign(dc, old_align);
    SetBkMode(dc, old_mode);
  }
  // Kept in the members, because b_okClick may run long after this painting.
  cx = size.cx;
  cy = size.cy;
  SetTextCharacterExtra(dc, old_extra);
  // The old font goes back first, since GDI does not delete a font that is still selected into a
  // device context.
  SelectObject(dc, old_font);
  DeleteObject(font);
}

void Td_text::b_okClick(TObject*) {
  // Comes first so that a value still being edited is settled before the measuring and storing
  // below read it.
  ApplyFocusedExit();
  // A confirmation before the preview painted in this showing (a key that
  // was already waiting) must not store an earlier element's measurements.
  if (!painted_) DrawAndMeasure(ScreenCanvas(), false);
  // Uses the members left by the latest measuring, so it has to follow the check above.
  const TextTurn turn = TurnTextGeometry(static_cast<unsigned>(ud_rotation->Position()), cx, cy, pixel_height);

  TextStatic& te = text_exchange;
  // Without the lower bound, no selection (-1) would be stored as 255 in the unsigned byte.
  te.thickness = static_cast<unsigned char>(std::max(cb_thickness->ItemIndex(), 0));
  te.height = ud_height->Position();
  te.width = ud_width->Position();
  // Angles go up to 359 and do not fit in a byte; the spacing below does, but needs a sign for
  // values down to -10.
  te.rotation = static_cast<std::uint16_t>(ud_rotation->Position());
  te.space = static_cast<signed char>(ud_space->Position());
  te.x1 = ReadPosition(e_x);
  te.y1 = ReadPosition(e_y);
  te.italic = cb_italic->Checked() ? 1 : 0;
  te.underline = cb_underline->Checked() ? 1 : 0;
  te.strikeout = cb_strikeout->Checked() ? 1 : 0;
  te.colors = static_cast<unsigned char>(rg_colors->ItemIndex());
  const int font_index = cb_fonty->ItemIndex();
  te.SetFont(font_index >= 0 ? WideToAnsi(cb_fonty->Items()->Strings(font_index)) : AnsiString());
  te.SetText(WideToAnsi(e_text->GetText()));
  te.turned_extent = turn.turned_extent;
  te.slope = turn.slope;
  te.cross_slope = turn.cross_slope;
  te.line_offset = turn.line_offset;
  te.height_px = pixel_height;
  te.width_px = pixel_width;
  te.extent_cx = static_cast<std::uint16_t>(cx);
  te.extent_cy = static_cast<std::uint16_t>(cy);
  te.layer = static_cast<unsigned char>(rg_layer->ItemIndex());
  // Both colours are stored in either mode, so a paper colour survives while the text is written
  // without background.
  te.ink_color = StoredColor(ink_);
  te.paper_color = StoredColor(paper_);
}

// Here text_exchange still holds the position the dialog was opened with, because b_okClick is
// what writes to it.
void Td_text::e_xExit(TObject*) { LeavePosition(e_x, text_exchange.x1); }
void Td_text::e_yExit(TObject*) { LeavePosition(e_y, text_exchange.y1); }
// This and the next three handlers leave the typed value to the spinner, because drawing and
// storing read its Position and not the edit's text.
void Td_text::e_heightExit(TObject*) { ud_height->Normalize(); }
void Td_text::e_widthExit(TObject*) { ud_width->Normalize(); }
void Td_text::e_spaceExit(TObject*) { ud_space->Normalize(); }
void Td_text::e_rotationExit(TObject*) { ud_rotation->Normalize(); }

void Td_text::b_inkClick(TObject*) {
  // Nothing is repainted when PickColor returns false.
  if (PickColor(ink_)) do_preview(this);
}

void Td_text::b_paperClick(TObject*) {
  if (PickColor(paper_)) do_preview(this);
}

// Index 0 hides the paper row, by the same rule as in FormShow. The repaint is needed because the
// background mode is read while drawing.
void Td_text::rg_colorsClick(TObject*) {
  const bool paper = rg_colors->ItemIndex() != 0;
  Label15->SetVisible(paper);
  s_paper->SetVisible(paper);
  b_paper->SetVisible(paper);
  do_preview(this);
}
