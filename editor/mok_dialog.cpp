/*
 * Edits one text field element of the label: FormShow copies mok_exchange into the controls, and
 * b_okClick writes the controls and the measured geometry back. In between, control changes go
 * through do_preview to a repaint, where DrawAndMeasure draws the sample and leaves its sizes in
 * members such as E1, E3, laid_out and pixel_height. b_okClick stores those members, so a
 * measurement has to follow every showing before OK; painted_ keeps track of that. mok_exchange
 * must be filled before the form is shown, and the zoom-independent scale, the catalogue and the
 * samples come from CurrentView().
 */
#include "editor/mok_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "labeldoc/editor_view.h"
#include "labeldoc/text_geometry.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"

Td_mok* d_mok = nullptr;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr const char* kModule = "QXEDYTOR_dmok";
// Limits each part in SplitCents and again when b_okClick copies the parts into the element's
// fixed arrays.
constexpr std::size_t kPartLength = 50;  // integer part and fraction
constexpr int kLaidOutLength = 511;      // the laid-out text's buffer

// The default is the unturned direction, sine 0 and cosine 1.
struct Turn {
  double s = 0, c = 1;
};

// The rotation reduced below 90 degrees, as sine and cosine.
Turn Reduced(int rotation) {
  double a = rotation;
  // Three subtractions are enough for 0 to 359: 359 becomes 89 and 200 becomes 20. The quadrant is
  // lost here, so callers have to take it from the full rotation.
  for (int i = 0; i < 4 && a >= 90; ++i) a -= 90;
  return {std::sin(a * kPi / 180), std::cos(a * kPi / 180)};
}

// Cuts toward zero and goes through int, so a value above 32767 wraps instead of being converted
// straight from double to 16 bits. 40000 becomes -25536, and a later cast to uint16_t gives 40000
// again.
std::int16_t Trunc16(double v) { return static_cast<std::int16_t>(static_cast<int>(v)); }

// Measures with the font and character spacing currently selected in dc, so both must be set
// first. GDI treats the text as horizontal here, so the result is the unrotated width and height
// even for a turned font.
TCellSize Extent(HDC dc, const AnsiString& text) {
  TSize s;
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return {s.cx, s.cy};
}

HFONT BuildFont(int height, int width, int rotation, int weight, bool italic, bool underline, bool strikeout,
                const AnsiString& face) {
  // GDI takes the angles in tenths of a degree, and escapement and orientation get the same value
  // so that the glyphs turn with the line. A negative height asks for character height, a positive
  // one for cell height. The caller owns the font and must deselect it before deleting it.
  return CreateFontA(height, width, rotation * 10, rotation * 10, weight, italic, underline, strikeout,
                     DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

}  // namespace

// Finds where the text's top-left corner must lie so that the turned cell is centred on (100,
// 100), the middle of the 200 by 200 preview. The starting point is on a circle of half the cell's
// diagonal, R, and is then moved by rho to the real corner. For a cell of 80 by 60 at 0 degrees, h
// is 30, R is 50 and d is 10, which gives x = 100 - 50 + 10 = 60 and y = 100 - 30 = 70. At 90
// degrees the same cell starts at (70, 140) and runs upwards.
TPoint MokTextOrigin(TCellSize shown, int rotation) {
  double a = rotation;
  for (int i = 0; i < 4 && a >= 90; ++i) a -= 90;
  const double s = std::sin(a * kPi / 180), c = std::cos(a * kPi / 180);
  const long long h = shown.cy / 2;
  const double R = std::sqrt(static_cast<double>(static_cast<long long>(shown.cx) * shown.cx / 4 + h * h));
  const double d = R - static_cast<double>(shown.cx / 2);
  // The corner's direction from the centre; an empty cell has none.
  const double bend = (d == 0 && h == 0) ? 0 : std::atan(static_cast<double>(h) / d) * (-180.0) / kPi;
  const double phi = ((180 - a) + bend) * kPi / 180;
  const double rho = std::sqrt(d * d + static_cast<double>(h * h));
  double x, y;
  // The angle was reduced to its quadrant, so each branch swaps or negates sine and cosine to turn
  // the result back. Screen y grows downwards, which is why the signs differ from the usual
  // formulas.
  if (rotation < 90) {
    x = (100 - R * c) - rho * std::cos(phi);
    y = (100 + R * s) - rho * std::sin(phi);
  } else if (rotation < 180) {
    x = (100 + R * s) - rho * std::sin(phi);
    y = (100 + R * c) + rho * std::cos(phi);
  } else if (rotation < 270) {
    x = (100 + R * c) + rho * std::cos(phi);
    y = (100 - R * s) + rho * std::sin(phi);
  } else {
    x = (100 - R * s) + rho * std::sin(phi);
    y = (100 - R * c) - rho * std::cos(phi);
  }
  return TPoint(Trunc16(x), Trunc16(y));
}

// Cuts at the first comma or dot and drops that character: "12,50" gives "12" and "50", while
// "1.234,50" gives "1" and "234,50". Without a separator, the first 50 characters become the whole
// part and the fraction stays empty.
TCentsSplit SplitCents(const AnsiString& value) {
  const std::size_t sep = value.find_first_of(",.");
  TCentsSplit out;
  out.whole = value.substr(0, std::min(sep, kPartLength));
  if (sep != AnsiString::npos) out.fraction = value.substr(sep + 1, kPartLength);
  return out;
}

// Puts spaces into long runs so that DrawTextA with DT_WORDBREAK finds a place to break them. If
// four equally wide characters fit, "ABCDEFGHIJ" becomes "ABCD EFGH IJ". The font to measure with
// must already be selected in dc.
AnsiString BreakForWidth(HDC dc, const AnsiString& text, int width) {
  if (text.empty()) return AnsiString();
  AnsiString out(1, text[0]);
  std::size_t start = 0;
  // Ends after index 50, so at most 51 characters of the text reach the result.
  for (std::size_t p = 1; p < text.size() && p <= 50; ++p) {
    TSize run;
    GetTextExtentPoint32A(dc, text.c_str() + start, static_cast<int>(p - start + 1), &run);
    // The character that no longer fits starts the next run. If it is a space itself, it already
    // serves as the break and no second one is added.
    if (run.cx > width) {
      start = p;
      if (text[p] != ' ') out += ' ';
    }
    out += text[p];
  }
  return out;
}

// Builds the controls first and binds the preview handlers last: do_preview and e_rowsChange read
// controls all over the form, so a change event during building would meet pointers that are not
// set yet.
Td_mok::Td_mok(TComponent* owner)
    : TElementDialog(owner, "d_mok", kModule, "Pole: ", 515, 369, TPoint(339, 320), TPoint(425, 321)) {
  Bevel2 = new TBevel(this);
  Bevel2->SetName("Bevel2");
  Bevel2->SetParent(this);
  Bevel2->SetBounds(10, 10, 204, 204);
  preview = new TPaintBox(this);
  preview->SetName("preview");
  preview->SetParent(this);
  preview->SetBounds(12, 12, 200, 200);

  Label10 = AddLabel("Label10", 229, 8, "Położenie  X:");
  e_x = AddPositionEdit("e_x", 310, 5, Bind(this, &Td_mok::e_xExit));
  e_x->Clear();
  Label12 = AddLabel("Label12", 340, 6, "mm");
  Label11 = AddLabel("Label11", 374, 8, "Y:");
  e_y = AddPositionEdit("e_y", 391, 5, Bind(this, &Td_mok::e_yExit));
  e_y->Clear();
  Label13 = AddLabel("Label13", 420, 6, "mm");

  Label1 = AddLabel("Label1", 223, 38, "Ilość znaków:");
  e_lenght = AddEdit("e_lenght", 309, 35, 28, 21, 3, "10");
  ud_lenght = AddUpDown("ud_lenght", e_lenght, 337, 35, 15, 21, 1, 50, 10);
  l_lenght = AddLabel("l_lenght", 358, 36, "(max.:10 znaków)");
  cb_word_break = AddCheckBox("cb_word_break", 369, 54, 120, 17, "Łam wyrazy");
  l_rows = AddLabel("l_rows", 223, 66, "Ilość wierszy:");
  e_rows = AddEdit("e_rows", 309, 63, 28, 21, 2, "1");
  ud_rows = AddUpDown("ud_rows", e_rows, 337, 63, 15, 21, 1, 99, 1);
  cb_gr_index = AddCheckBox("cb_gr_index", 369, 70, 136, 17, "Grosze jako indeks");

  Label2 = AddLabel("Label2", 245, 95, "Czcionka:");
  cb_fonty = AddDropDownList("cb_fonty", 309, 91, 196, 22);
  Label3 = AddLabel("Label3", 237, 123, "Wysokość:");
  e_height = AddEdit("e_height", 309, 120, 29, 21, 3, "5");
  ud_height = AddUpDown("ud_height", e_height, 338, 120, 15, 21, 4, 999, 5);
  Label4 = AddLabel("Label4", 237, 152, "Szerokość:");
  e_width = AddEdit("e_width", 309, 149, 29, 21, 3, "5");
  ud_width = AddUpDown("ud_width", e_width, 338, 149, 15, 21, 2, 999, 5);
  Label5 = AddLabel("Label5", 249, 181, "Odstępy:");
  e_space = AddEdit("e_space", 309, 178, 29, 21, 3, "0");
  ud_space = AddUpDown("ud_space", e_space, 338, 178, 15, 21, -10, 40, 0);
  Label6 = AddLabel("Label6", 253, 209, "Rotacja:");
  e_rotation = AddEdit("e_rotation", 309, 207, 29, 21, 3, "0");
  ud_rotation = AddUpDown("ud_rotation", e_rotation, 338, 207, 15, 21, 0, 359, 0);
  st_grad = new TStaticText(this);
  st_grad->SetName("st_grad");
  st_grad->SetParent(this);
  st_grad->SetBounds(355, 209, 8, 17);
  st_grad->SetCaption(A("°"));
  Label7 = AddLabel("Label7", 249, 240, "Grubość:");
  cb_thickness = AddDropDownList("cb_thickness", 309, 237, 196, 22, {"Normalna", "Pogrubione", "Mocno pogrubione"});

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetBounds(368, 116, 137, 113);
  Label8 = AddLabel("Label8", 374, 123, "  Efekty  ");
  cb_italic = AddCheckBox("cb_italic", 374, 142, 125, 17, "Pochylenie");
  cb_underline = AddCheckBox("cb_underline", 374, 159, 125, 17, "Podkreślenie");
  cb_strikeout = AddCheckBox("cb_strikeout", 374, 175, 125, 17, "Przekreślenie");
  cb_center = AddCheckBox("cb_center", 374, 191, 125, 17, "Wyśrodkowane");
  cb_do_prawej = AddCheckBox("cb_do_prawej", 374, 207, 125, 17, "Równaj do prawej");

  rg_layer = AddRadioGroup("rg_layer", 10, 220, 80, 60, " Warstwa:  ", {"górna", "dolna"}, 1);
  rg_colors = AddRadioGroup("rg_colors", 96, 220, 118, 60, "  Tryb pisania:  ", {"Bez tła", "Z tłem"}, 0);
  Label14 = AddLabel("Label14", 329, 265, "Kolor:");
  ink_ = AddColorRow("s_ink", TPoint(369, 264), "b_ink", TPoint(480, 263), "cd_ink", clBlack,
                     Bind(this, &Td_mok::b_inkClick), 109);
  Label15 = AddLabel("Label15", 311, 293, "Kolor tła:");
  paper_ = AddColorRow("s_paper", TPoint(369, 293), "b_paper", TPoint(480, 291), "cd_paper", clWhite,
                       Bind(this, &Td_mok::b_paperClick), 109);
  // These copies must be set before ShowPaperRow, which reaches the swatch and the button through
  // s_paper and b_paper.
  s_ink = ink_.swatch;
  b_ink = ink_.button;
  cd_ink = ink_.dialog;
  s_paper = paper_.swatch;
  b_paper = paper_.button;
  cd_paper = paper_.dialog;
  ShowPaperRow();

  preview->OnPaint = Bind(this, &Td_mok::previewPaint);
  for (TEdit* e : {e_lenght, e_height, e_width, e_space, e_rotation}) e->OnChange = Bind(this, &Td_mok::do_preview);
  cb_fonty->OnChange = Bind(this, &Td_mok::do_preview);
  cb_thickness->OnChange = Bind(this, &Td_mok::do_preview);
  for (TCheckBox* b : {cb_italic, cb_underline, cb_strikeout, cb_gr_index}) b->OnClick = Bind(this, &Td_mok::do_preview);
  // Rows and the two alignment boxes get handlers of their own because they must adjust other
  // controls before they repaint.
  e_rows->OnChange = Bind(this, &Td_mok::e_rowsChange);
  cb_center->OnClick = Bind(this, &Td_mok::cb_centerClick);
  cb_do_prawej->OnClick = Bind(this, &Td_mok::cb_do_prawejClick);
  rg_colors->OnClick = Bind(this, &Td_mok::rg_colorsClick);
  e_lenght->OnExit = Bind(this, &Td_mok::e_lenghtExit);
  e_height->OnExit = Bind(this, &Td_mok::e_heightExit);
  e_width->OnExit = Bind(this, &Td_mok::e_widthExit);
  e_space->OnExit = Bind(this, &Td_mok::e_spaceExit);
  e_rotation->OnExit = Bind(this, &Td_mok::e_rotationExit);
  e_rows->OnExit = Bind(this, &Td_mok::e_rowsExit);
  b_ok->OnClick = Bind(this, &Td_mok::b_okClick);
  OnCreate = Bind(this, &Td_mok::FormCreate);
  OnShow = Bind(this, &Td_mok::FormShow);

  DoCreate();
  Localise({{nullptr, "Caption"},        {"Label1", "Caption"},        {"Label2", "Caption"},
            {"Label3", "Caption"},       {"Label4", "Caption"},        {"Label5", "Caption"},
            {"Label6", "Caption"},       {"Label7", "Caption"},        {"Label8", "Caption"},
            {"Label10", "Caption"},      {"Label11", "Caption"},       {"Label12", "Caption"},
            {"Label13", "Caption"},      {"Label14", "Caption"},       {"Label15", "Caption"},
            {"l_rows", "Caption"},       {"l_lenght", "Caption"},      {"cb_italic", "Caption"},
            {"cb_underline", "Caption"}, {"cb_strikeout", "Caption"},  {"b_ok", "Caption"},
            {"b_cancel", "Caption"},     {"cb_thickness", "Items"},    {"cb_do_prawej", "Caption"},
            {"cb_gr_index", "Caption"},  {"cb_word_break", "Caption"}, {"rg_colors", "Caption"},
            {"rg_colors", "Items"},      {"rg_layer", "Caption"},      {"rg_layer", "Items"}});
}

void Td_mok::FormCreate(TObject*) {
  LoadGlyphs();
  // FormShow looks for the element's font in this list, so it must be filled before the first
  // showing.
  cb_fonty->Items()->Assign(*Screen->Fonts());
}

// Index 0 and the -1 of no selection both hide the background colour, matching the transparent
// mode DrawAndMeasure uses for them.
void Td_mok::ShowPaperRow() {
  const bool paper = rg_colors->ItemIndex() > 0;
  Label15->SetVisible(paper);
  s_paper->SetVisible(paper);
  b_paper->SetVisible(paper);
}

// Loads the element from mok_exchange, which stays unchanged until OK. The limits and options
// depend on the field's catalogue entry; a field that is not found is treated as a text of up to
// 50 characters.
void Td_mok::FormShow(TObject*) {
  const Mok& m = mok_exchange;
  const EditorView& view = CurrentView();
  auto loc = [](const char* id, const char* polish) {
    return WideToAnsi(TMLgTools::GetString(kModule, id, 0, W(polish)));
  };
  const int pos = view.FindField(m.field_id);
  AnsiString field_name;
  // A field missing from the catalogue still gets a usable range.
  int maximum = 50;
  if (pos >= 0) {
    const _mok_info& info = view.mok_info[static_cast<std::size_t>(pos)];
    field_name = AnsiUpperCase(info.caption);
    // The up-down starts at 1, so a catalogue length of 0 is raised to 1 to keep the range from
    // being empty.
    maximum = std::max<int>(info.max_length, 1);
    // These numbers are compared with the position in the catalogue, not with the field id; the
    // 249 to 288 test further down uses the id.
    if (pos == 45 || pos == 226 || pos == 227)
      l_lenght->SetCaption(AnsiString("(max.: 255 - ") + "b/o)");
    else
      l_lenght->SetCaption("(max.:" + std::to_string(info.max_length) +
                           loc("wl_lenghtCaptionAnsiStri_00001", " znaków)"));
  } else {
    field_name = loc("Td_mokFormShowfield", "Nieznany (Wewnętrzny błąd !!)");
    l_lenght->SetCaption(" ");
  }
  SetCaption(loc("Td_mokFormShowCaption", "Pole: ") + field_name);
  // The range is set before the position, so that the position meets this field's limit and not
  // that of the field shown before.
  ud_lenght->SetMax(maximum);

  SelectItem(cb_thickness, m.thickness);
  ud_height->SetPosition(m.height);
  ud_width->SetPosition(m.width);
  ud_rotation->SetPosition(m.rotation);
  ud_space->SetPosition(m.space);
  ud_lenght->SetPosition(m.max_length);
  ShowPosition(e_x, m.x1);
  ShowPosition(e_y, m.y1);
  cb_italic->SetChecked(m.italic != 0);
  cb_underline->SetChecked(m.underline != 0);
  cb_strikeout->SetChecked(m.strikeout != 0);
  cb_center->SetChecked(m.center != 0);
  SelectItem(cb_thickness, m.thickness);
  SelectItem(rg_colors, m.colors);
  ShowPaperRow();

  int font_index = -1;
  // Looks for the element's own font first and for Arial second, ignoring case and comparing
  // family names. If neither is installed the index stays -1; DrawAndMeasure then asks GDI for an
  // empty face name, and OK stores an empty font name.
  for (const AnsiString& face : {m.Font(), AnsiString("Arial")}) {
    for (int i = 0; i < cb_fonty->Items()->Count() && font_index < 0; ++i)
      if (AnsiSameText(WideToAnsi(cb_fonty->Items()->Strings(i)), WideToAnsi(FontFamilyName(AnsiToWide(face)))))
        font_index = i;
    if (font_index >= 0) break;
  }
  cb_fonty->SetItemIndex(font_index);

  // DrawAndMeasure looks the sample up by this id, so it must be set before a repaint is to show
  // this element's text.
  field_id_ = m.field_id;
  SelectItem(rg_layer, m.layer);
  LoadColor(ink_, m.ink_color);
  LoadColor(paper_, m.paper_color);
  cb_do_prawej->SetChecked(m.align_right != 0);

  // The options the field's value allows: rows for texts, cents for numbers
  // (and the dynamic fields); an unknown field counts as a text.
  const int value_kind = pos >= 0 ? view.mok_info[static_cast<std::size_t>(pos)].value_kind : 0;
  // Disabling the box does not clear it: the stored flag is still loaded, takes part in one-row
  // drawing and is written back on OK.
  cb_gr_index->SetEnabled(value_kind == 1 || (field_id_ >= 249 && field_id_ <= 288));
  cb_gr_index->SetChecked(m.cents_index != 0);
  const bool text = value_kind == 0;
  l_rows->SetEnabled(text);
  e_rows->SetEnabled(text);
  ud_rows->SetEnabled(text);
  if (text) cb_word_break->SetEnabled(m.rows > 1);

  st_grad->SetColor(clWindow);
  ud_rows->SetPosition(m.rows);
  box_width_mm_ = m.box_width;
  cb_word_break->SetChecked(m.word_break != 0);
  // The rows rule holds whether or not the rows' text changed.
  e_rowsChange(this);
  // Reset after loading, because the control changes above may already have painted the preview
  // with half-loaded values. A paint from here on sets it again and lets b_okClick use its
  // measurements.
  painted_ = false;
}

// Several rows are drawn with DrawTextA in an upright box, so more than one row forces the
// rotation to 0 and locks its edit. The old angle is not kept: 45 degrees, then 2 rows, then 1 row
// again leaves 0.
void Td_mok::e_rowsChange(TObject*) {
  if (ud_rows->Position() > 1) {
    cb_word_break->SetEnabled(true);
    e_rotation->SetEnabled(false);
    ud_rotation->SetPosition(0);
  } else {
    cb_word_break->SetEnabled(false);
    e_rotation->SetEnabled(true);
  }
  do_preview(this);
}

// Centring and right alignment exclude each other, and with both off the text is left-aligned. If
// unchecking the other box fires its click handler, that handler finds its own box unchecked and
// changes nothing back, so the two cannot loop.
void Td_mok::cb_centerClick(TObject*) {
  if (cb_center->Checked() && cb_do_prawej->Visible() && cb_do_prawej->Checked()) cb_do_prawej->SetChecked(false);
  do_preview(this);
}

void Td_mok::cb_do_prawejClick(TObject*) {
  if (cb_do_prawej->Checked() && cb_center->Visible() && cb_center->Checked()) cb_center->SetChecked(false);
  do_preview(this);
}

void Td_mok::rg_colorsClick(TObject*) {
  ShowPaperRow();
  do_preview(this);
}

void Td_mok::do_preview(TObject*) { preview->Repaint(); }

void Td_mok::previewPaint(TObject*) {
  DrawAndMeasure(preview->Canvas(), true);
  painted_ = true;
}

// Takes its input from the controls, not from mok_exchange, and leaves the results in members for
// b_okClick. With draw false it does the same measuring without any text output, which lets it run
// on the screen's canvas.
void Td_mok::DrawAndMeasure(TCanvas* canvas, bool draw) {
  const EditorView& view = CurrentView();
  const int thickness = cb_thickness->ItemIndex();
  // No selection (-1) falls through to the normal weight.
  const int weight = thickness == 1 ? FW_BOLD : thickness == 2 ? FW_HEAVY : FW_NORMAL;
  pixel_height = TextPixelSize(ud_height->Position(), view.ppi);
  pixel_width = TextPixelSize(ud_width->Position(), view.ppi);
  const int font_index = cb_fonty->ItemIndex();
  const AnsiString face = font_index >= 0 ? WideToAnsi(cb_fonty->Items()->Strings(font_index)) : AnsiString();
  const int r = ud_rotation->Position();
  const bool italic = cb_italic->Checked(), underline = cb_underline->Checked(), strikeout = cb_strikeout->Checked();

  HDC dc = canvas->Handle();
  HFONT font = BuildFont(-pixel_height, pixel_width, r, weight, italic, underline, strikeout, face);
  const HGDIOBJ old_font = SelectObject(dc, font);
  // The spacing is scaled and cut toward zero: 20 gives 21.16 and so 21, -10 gives -10.58 and so
  // -10. It must be set before measuring, since GDI adds it to the text widths.
  const int extra = static_cast<int>(ud_space->Position() * 1.058);
  const int old_extra = SetTextCharacterExtra(dc, extra);
  const UINT old_align = GetTextAlign(dc);
  const int old_mode = GetBkMode(dc);
  if (draw) {
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(cd_ink->Color())));
    if (rg_colors->ItemIndex() > 0) {
      SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(cd_paper->Color())));
      SetBkMode(dc, OPAQUE);
    } else {
      SetBkMode(dc, TRANSPARENT);
    }
  }

  // The sample cut to the number of characters, and filled up to it with
  // "_" in the laid-out text.
  const int pos = view.FindField(field_id_);
  const int M = std::clamp(ud_lenght->Position(), 0, kLaidOutLength);
  const AnsiString sample = pos >= 0 ? view.moks[static_cast<std::size_t>(pos)] : AnsiString();
  const std::size_t n = std::min(sample.size(), static_cast<std::size_t>(M));
  // With a sample "ABC" and 5 characters, laid_out is "ABC__" and shown is "ABC". An empty sample
  // or an unknown field gives "_____" and a single space, so there is still something to measure.
  laid_out = sample.substr(0, n) + AnsiString(static_cast<std::size_t>(M) - n, '_');
  shown = n > 0 ? sample.substr(0, n) : AnsiString(" ");
  // E1, the size at full length, is what the element stores; E2, the size of the visible sample,
  // only centres the preview.
  E1 = Extent(dc, laid_out);
  E2 = Extent(dc, shown);
  const int rows = ud_rows->Position();
  // Whole millimetres plus one, so the rows are not cut off: 3 rows of 20 pixels at 8 pixels per
  // mm give 60 / 8 = 7, then 8. An exact 64 pixels gives 9. The lower limit of 1 prevents a
  // division by zero.
  box_height_mm = static_cast<std::uint16_t>(E1.cy * rows / std::max<int>(view.base_dpm, 1) + 1);
  // The cents of this painting only: none outside one-row cents mode.
  int_part.clear();
  frac_part.clear();
  E3 = E4 = TCellSize();

  if (rows > 1) {
    // 200 is the width of the preview box, so the breaks fit the preview and not the element's own
    // box width.
    drawn = cb_word_break->Checked() ? BreakForWidth(dc, shown, 200) : shown;
    if (draw) {
      TRect box(0, 0, 200, box_height_mm * view.base_dpm);
      // Right alignment wins should both boxes be checked.
      const UINT align = cb_do_prawej->Checked() ? DT_RIGHT : cb_center->Checked() ? DT_CENTER : DT_LEFT;
      DrawTextA(dc, drawn.c_str(), static_cast<int>(drawn.size()), &box, DT_WORDBREAK | align);
    }
  } else {
    origin = MokTextOrigin(E2, r);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    if (!cb_gr_index->Checked()) {
      drawn = shown;
      if (draw) TextOutA(dc, origin.x, origin.y, shown.c_str(), static_cast<int>(shown.size()));
    } else {
      // The separator is not drawn: "12,50" appears as a full-size "12" followed by a small "50".
      const TCentsSplit split = SplitCents(shown);
      int_part = split.whole;
      frac_part = split.fraction;
      drawn = int_part + frac_part;
      E3 = Extent(dc, int_part);
      if (draw) TextOutA(dc, origin.x, origin.y, int_part.c_str(), static_cast<int>(int_part.size()));
      // The fraction in a 0.65 font, ending right after the integer part
      // along the baseline, its top level with the digits' top.
      SelectObject(dc, old_font);
      // The large font has to be out of the DC before it is deleted. The variable then holds the
      // small font, so the clean-up at the end frees whichever of the two is current.
      DeleteObject(font);
      // Both sizes are cut toward zero: a height of 30 pixels gives -19.5 and so -19.
      font = BuildFont(static_cast<int>(static_cast<float>(pixel_height) * -0.65),
                       static_cast<int>(static_cast<float>(pixel_width) * 0.65), r, weight, italic, underline,
                       strikeout, face);
      SetTextCharacterExtra(dc, extra);
      SelectObject(dc, font);
      E4 = Extent(dc, frac_part);
      const Turn t = Reduced(r);
      // The fraction is right-aligned, so its reference point is the end of the whole run, both
      // widths away from the origin. With widths 40 and 20 the point lies 60 to the right at 0
      // degrees and 60 above at 90 degrees, where the reduced angle is 0 and p is 60.
      const int l = E3.cx + E4.cx;
      const int p = static_cast<int>(t.c * l), q = static_cast<int>(t.s * l);
      int x = origin.x, y = origin.y;
      if (r < 90) x += p, y -= q;
      else if (r < 180) x -= q, y -= p;
      else if (r < 270) x -= p, y += q;
      else x += q, y += p;
      if (draw) {
        SetTextAlign(dc, TA_RIGHT | TA_TOP);
        TextOutA(dc, x, y, frac_part.c_str(), static_cast<int>(frac_part.size()));
      }
    }
  }
  SetTextAlign(dc, old_align);
  SetBkMode(dc, old_mode);
  SetTextCharacterExtra(dc, old_extra);
  // The old font goes back first, because a font still selected in a DC must not be deleted.
  SelectObject(dc, old_font);
  DeleteObject(font);
}

// Copies the controls and the last measurement into mok_exchange. The geometry describes laid_out,
// the text at its full length, and not just the sample that is visible.
void Td_mok::b_okClick(TObject*) {
  // Comes before the first control is read, since the exit handlers can still change the numbers
  // and coordinates.
  ApplyFocusedExit();
  // A confirmation before the preview painted in this showing must not
  // store what was measured for an earlier element.
  if (!painted_) DrawAndMeasure(ScreenCanvas(), false);
  const int r = ud_rotation->Position();
  const TextTurn turn = TurnTextGeometry(static_cast<unsigned>(r), E1.cx, E1.cy, pixel_height);
  const Turn t = Reduced(r);
  // Length of a run along one axis, cut to whole pixels: a width of 100 at 30 degrees has a cosine
  // part of 86. At 120 degrees the result is the same, because the angle is reduced; the direction
  // has to be taken from the stored rotation.
  auto along = [](double f, int w) { return static_cast<std::uint16_t>(Trunc16(f * w)); };

  Mok& m = mok_exchange;
  // A list without a selection answers -1, which would become 255 as an unsigned char; it is
  // stored as 0 instead.
  m.thickness = static_cast<unsigned char>(std::max(cb_thickness->ItemIndex(), 0));
  m.height = ud_height->Position();
  m.width = ud_width->Position();
  m.rotation = static_cast<std::uint16_t>(r);
  m.space = static_cast<signed char>(ud_space->Position());
  m.max_length = static_cast<unsigned char>(ud_lenght->Position());
  m.x1 = ReadPosition(e_x);
  m.y1 = ReadPosition(e_y);
  m.italic = cb_italic->Checked() ? 1 : 0;
  m.underline = cb_underline->Checked() ? 1 : 0;
  m.strikeout = cb_strikeout->Checked() ? 1 : 0;
  m.center = cb_center->Checked() ? 1 : 0;
  m.colors = static_cast<unsigned char>(std::max(rg_colors->ItemIndex(), 0));
  const int font_index = cb_fonty->ItemIndex();
  m.SetFont(font_index >= 0 ? WideToAnsi(cb_fonty->Items()->Strings(font_index)) : AnsiString());
  m.turned_extent = turn.turned_extent;
  m.slope = turn.slope;
  m.cross_slope = turn.cross_slope;
  m.line_offset = turn.line_offset;
  m.height_px = pixel_height;
  m.width_px = pixel_width;
  m.extent_cx = static_cast<std::uint16_t>(E1.cx);
  m.extent_cy = static_cast<std::uint16_t>(E1.cy);
  // Outside one-row cents mode E3 and E4 are zero, so these widths and the four projections below
  // become 0 as well.
  m.int_width = static_cast<std::uint16_t>(E3.cx);
  m.frac_width = static_cast<std::uint16_t>(E4.cx);
  m.run_cos = along(t.c, E1.cx);
  m.run_sin = along(t.s, E1.cx);
  m.int_cos = along(t.c, E3.cx);
  m.int_sin = along(t.s, E3.cx);
  m.frac_cos = along(t.c, E4.cx);
  m.frac_sin = along(t.s, E4.cx);
  m.display.fill(0);
  // Copies at most one byte less than the array holds, so the zeros filled in before always leave
  // a terminator and no rest of a longer earlier text.
  std::copy_n(laid_out.begin(), std::min<std::size_t>(laid_out.size(), m.display.size() - 1), m.display.begin());
  m.int_part.fill(0);
  std::copy_n(int_part.begin(), std::min(int_part.size(), kPartLength), m.int_part.begin());
  m.frac_part.fill(0);
  std::copy_n(frac_part.begin(), std::min(frac_part.size(), kPartLength), m.frac_part.begin());
  m.layer = static_cast<unsigned char>(std::max(rg_layer->ItemIndex(), 0));
  m.align_right = cb_do_prawej->Checked() ? 1 : 0;
  m.cents_index = cb_gr_index->Checked() ? 1 : 0;
  m.ink_color = StoredColor(ink_);
  m.paper_color = StoredColor(paper_);
  m.rows = static_cast<unsigned char>(ud_rows->Position());
  // The width is passed through as FormShow read it, while the height is the one computed from the
  // font and the number of rows.
  m.box_width = box_width_mm_;
  m.box_height = box_height_mm;
  // Stored as 4 or 0, while FormShow tests only for non-zero; code that compares with 1 would miss
  // a set flag.
  m.word_break = cb_word_break->Checked() ? 4 : 0;
}

void Td_mok::e_xExit(TObject*) { LeavePosition(e_x, mok_exchange.x1); }
void Td_mok::e_yExit(TObject*) { LeavePosition(e_y, mok_exchange.y1); }
void Td_mok::e_lenghtExit(TObject*) { ud_lenght->Normalize(); }
// Normalising waits until the edit is left, because a number is typed digit by digit: on the way
// to 12 the edit holds 1, which is below the height's lower limit of 4.
void Td_mok::e_heightExit(TObject*) { ud_height->Normalize(); }
void Td_mok::e_widthExit(TObject*) { ud_width->Normalize(); }
void Td_mok::e_spaceExit(TObject*) { ud_space->Normalize(); }
void Td_mok::e_rotationExit(TObject*) { ud_rotation->Normalize(); }
void Td_mok::e_rowsExit(TObject*) { ud_rows->Normalize(); }

void Td_mok::b_inkClick(TObject*) {
  // The new colour reaches the element only through StoredColor on OK; until then the preview
  // reads it from the colour dialog object.
  if (PickColor(ink_)) do_preview(this);
}

void Td_mok::b_paperClick(TObject*) {
  if (PickColor(paper_)) do_preview(this);
}
