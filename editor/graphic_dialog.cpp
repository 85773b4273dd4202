/*
 * Edits a picture field by way of the shared mok_exchange record, which has to hold the element
 * before the dialog is shown. FormShow looks the field up in the current view, copies the record
 * into the controls and keeps the catalogue's text length for later. Leaving an edit settles its
 * value at once. Only b_okClick writes back the size and the check box, then brings the carried
 * text settings into range and blanks the text measurements, so FormShow must have run before it.
 */
#include "editor/graphic_dialog.h"

#include <algorithm>

#include "labeldoc/editor_view.h"
#include "labeldoc/label_records.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

Td_graphic* d_graphic = nullptr;

namespace {

constexpr const char* kModule = "QXEDYTOR_dgraphic";

AnsiString Loc(const char* id, const char* polish) {
  return WideToAnsi(TMLgTools::GetString(kModule, id, 0, W(polish)));
}

// The installed face of that name (letter case and a maker's tag aside),
// else "Arial", else none, as the font list would choose it.
AnsiString InstalledFace(const AnsiString& face) {
  // The wanted face is tried against the whole list before Arial is tried at all, so the order of
  // the installed fonts doesn't matter. What comes back is the list's own spelling: "arial" gives
  // "Arial" if that is how the list has it.
  TStrings* fonts = Screen->Fonts();
  for (const AnsiString& want : {face, AnsiString("Arial")})
    for (int i = 0; i < fonts->Count(); ++i)
      if (AnsiSameText(WideToAnsi(fonts->Strings(i)), WideToAnsi(FontFamilyName(AnsiToWide(want)))))
        return WideToAnsi(fonts->Strings(i));
  return AnsiString();
}

}  // namespace

Td_graphic::Td_graphic(TComponent* owner)
    : TElementDialog(owner, "d_graphic", kModule, "Grafika: ", 292, 132, TPoint(120, 86), TPoint(206, 86),
                     TPoint(8, 150), TPoint(96, 150)) {
  Label10 = AddLabel("Label10", 8, 8, "Położenie  X:");
  e_x = AddPositionEdit("e_x", 91, 7, Bind(this, &Td_graphic::e_xExit));
  e_x->Clear();
  Label12 = AddLabel("Label12", 126, 8, "mm");
  Label11 = AddLabel("Label11", 206, 8, "Y:");
  e_y = AddPositionEdit("e_y", 224, 7, Bind(this, &Td_graphic::e_yExit));
  e_y->Clear();
  Label13 = AddLabel("Label13", 259, 8, "mm");
  Label4 = AddLabel("Label4", 14, 35, "Szerokość:");
  e_width = AddEdit("e_width", 91, 34, 29, 21, 3, "5");
  // The smallest width is 2 but the smallest height is 4 (see ud_height below); both go up to 999.
  ud_width = AddUpDown("ud_width", e_width, 120, 34, 15, 21, 2, 999, 5);
  Label3 = AddLabel("Label3", 141, 38, "Wysokość:");
  e_height = AddEdit("e_height", 224, 34, 29, 21, 3, "5");
  ud_height = AddUpDown("ud_height", e_height, 253, 34, 15, 21, 4, 999, 5);
  cb_do_prawej = AddCheckBox("cb_do_prawej", 8, 57, 153, 25, "Rozmiar oryginalny");

  e_width->OnExit = Bind(this, &Td_graphic::e_widthExit);
  e_height->OnExit = Bind(this, &Td_graphic::e_heightExit);
  b_ok->OnClick = Bind(this, &Td_graphic::b_okClick);
  OnCreate = Bind(this, &Td_graphic::FormCreate);
  OnShow = Bind(this, &Td_graphic::FormShow);

  DoCreate();
  Localise({{nullptr, "Caption"},   {"Label3", "Caption"},      {"Label4", "Caption"},   {"Label10", "Caption"},
            {"Label11", "Caption"}, {"Label12", "Caption"},     {"Label13", "Caption"},  {"b_ok", "Caption"},
            {"b_cancel", "Caption"}, {"cb_do_prawej", "Caption"}});
}

void Td_graphic::FormCreate(TObject*) { LoadGlyphs(); }

void Td_graphic::FormShow(TObject*) {
  const Mok& m = mok_exchange;
  const EditorView& view = CurrentView();
  const int pos = view.FindField(m.field_id);
  AnsiString field_name;
  // These two values stay in force when the field isn't in the catalogue: texts of up to 50
  // characters, and kind 0, which takes part in the row test for the check box.
  max_length_ = 50;
  int value_kind = 0;
  if (pos >= 0) {
    const _mok_info& info = view.mok_info[static_cast<std::size_t>(pos)];
    field_name = AnsiUpperCase(info.caption);
    // At least 1, because b_okClick clamps to the range 1..max_length_ and std::clamp is undefined
    // when the upper bound is below the lower one.
    max_length_ = std::max<int>(info.max_length, 1);
    value_kind = info.value_kind;
  } else {
    field_name = Loc("Td_mokFormShowfield", "Nieznany (Wewnętrzny błąd !!)");
  }
  SetCaption(Loc("Td_mokFormShowCaption", "Grafika: ") + field_name);
  ud_height->SetPosition(m.height);
  ud_width->SetPosition(m.width);
  ShowPosition(e_x, m.x1);
  ShowPosition(e_y, m.y1);
  // A text field of several rows has no picture size of its own to keep.
  cb_do_prawej->SetVisible(!(value_kind == 0 && m.rows > 1));
  // Set even while the box is hidden, since b_okClick reads it regardless; otherwise a field of
  // several rows would take over the state of the element shown before.
  cb_do_prawej->SetChecked(m.align_right != 0);
}

void Td_graphic::b_okClick(TObject*) {
  // Must come before the reads below: confirming by keyboard leaves the focus in an edit whose
  // exit handler hasn't run yet.
  ApplyFocusedExit();
  Mok& m = mok_exchange;
  m.kind = labelfile::kFieldPicture;
  m.x1 = ReadPosition(e_x);
  m.y1 = ReadPosition(e_y);
  m.width = ud_width->Position();
  m.height = ud_height->Position();
  m.align_right = cb_do_prawej->Checked() ? 1 : 0;

  // The text settings, as the field-as-text dialog would hold them.
  m.thickness = std::min<unsigned char>(m.thickness, 2);
  m.space = static_cast<signed char>(std::clamp<int>(m.space, -10, 40));
  // The upper bound is the one FormShow found for this field. With a catalogue maximum of 20, a
  // stored 35 becomes 20 and a stored 0 becomes 1.
  m.max_length = static_cast<unsigned char>(std::clamp<int>(m.max_length, 1, max_length_));
  m.rows = static_cast<unsigned char>(std::clamp<int>(m.rows, 1, 99));
  // Needs the row count already clamped above. Several rows force the angle to 0; a single row
  // keeps it, but 400 is cut to 359, not wrapped to 40.
  m.rotation = m.rows > 1 ? 0 : static_cast<std::uint16_t>(std::min<int>(m.rotation, 359));
  m.italic = m.italic ? 1 : 0;
  m.underline = m.underline ? 1 : 0;
  m.strikeout = m.strikeout ? 1 : 0;
  m.center = m.center ? 1 : 0;
  m.colors = m.colors ? 1 : 0;
  m.layer = std::min<unsigned char>(m.layer, 1);
  m.cents_index = m.cents_index ? 1 : 0;
  // Any non-zero value is stored as 4, unlike the flags above, which become 1.
  m.word_break = m.word_break ? 4 : 0;
  m.SetFont(InstalledFace(m.Font()));

  // A picture field shows no text: nothing measured, no texts.
  m.height_px = m.width_px = 0;
  m.extent_cx = m.extent_cy = 0;
  m.int_width = m.frac_width = 0;
  m.run_cos = m.run_sin = m.int_cos = m.int_sin = m.frac_cos = m.frac_sin = 0;
  m.turned_extent = {};
  m.box_height = 0;
  m.line_offset = 0;
  m.slope = 0;
  // Derived from the rotation settled above, so it can't be moved before that. Rotation 0 or 180
  // gives 1, every other angle gives 0, including 90.
  m.cross_slope = (m.rotation == 0 || m.rotation == 180) ? 1.0f : 0.0f;
  m.display.fill(0);
  m.int_part.fill(0);
  m.frac_part.fill(0);
}

void Td_graphic::e_xExit(TObject*) { LeavePosition(e_x, mok_exchange.x1); }
void Td_graphic::e_yExit(TObject*) { LeavePosition(e_y, mok_exchange.y1); }
void Td_graphic::e_widthExit(TObject*) { ud_width->Normalize(); }
void Td_graphic::e_heightExit(TObject*) { ud_height->Normalize(); }
