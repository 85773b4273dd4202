/*
 * Builds the data-field and static-text elements of a label and fills them from records of the
 * label file. The constructors set defaults, Load overwrites them from one record, and Paint later
 * works from the loaded members, with Mok looking its value up in label_values by field id. Bazowy
 * supplies the fallbacks: a Paint that draws nothing and a Load that fails. Drawing problems go as
 * text to the job state behind paint_status.
 */
#include "server/driver/elements.h"

#include <algorithm>
#include <cstring>

#include "labeldoc/record_geometry.h"
#include "lib/lang/lg_tools.h"
#include "server/core/job_state.h"
#include "server/driver/render_units.h"

namespace driver {

TLabelValues label_values;
TJobState* paint_status = &JobState();

// With paint_status null the text is dropped.
void ReportBlad(const AnsiString& text) {
  if (paint_status) paint_status->Set(&TJobValues::blad, text);
}

int WeightOf(std::uint8_t weight_code) {
  switch (weight_code) {
    case 1: return 700;
    case 2: return 900;
    default: return 400;
  }
}

namespace {
// Copies a face or caption field, keeping the last byte of the destination a
// terminator when the source fills it.
template <std::size_t N, std::size_t M>
void CopyChars(std::array<char, N>& to, const std::array<char, M>& from) {
  to.fill(0);
  std::copy_n(from.begin(), std::min(N, M), to.begin());
}

template <std::size_t N>
AnsiString CharsOf(const std::array<char, N>& a) {
  // Without a zero byte find returns end(), so a field filled to its last byte comes back whole.
  return AnsiString(a.data(), static_cast<std::size_t>(std::find(a.begin(), a.end(), '\0') - a.begin()));
}
}  // namespace

// ---- Bazowy ----------------------------------------------------------------

void Bazowy::Paint(HDC, std::uint8_t) {}
bool Bazowy::Load(std::FILE*) { return false; }

// ---- Mok -------------------------------------------------------------------

Mok::Mok() {
  std::strcpy(face_name.data(), "Arial");
  kind = labelfile::kField;
  layer = 1;
}

bool Mok::Load(std::FILE* file) {
  labelfile::FieldRecord r;
  // Members are assigned only after a successful read.
  if (!r.Read(file, file_ver)) return false;
  id_lo = r.id_lo;
  labelfile::TakeFieldPlace(*this, r);
  width = r.box_width;
  centred = (r.style >> 3) & 1;
  height_lo = r.height_lo;
  width_lo = r.width_lo;
  CopyChars(face_name, r.font);
  char_wrap = (r.layer_byte >> 2) & 1;
  // The high four bits hold the line count: 0x34 gives 3 lines and, through bit 2, char_wrap 1. A
  // nonzero rows replaces that count.
  lines = r.layer_byte >> 4;
  if (r.rows != 0) lines = r.rows;
  price_split = r.options & 1;
  foreColor = r.ink;
  backColor = r.paper;
  height_hi = r.height_hi;
  width_hi = r.width_hi;
  id_hi = r.id_hi;
  // High byte 1 and low byte 44 give 300.
  font_height = height_hi * 256u + height_lo;
  font_width = width_hi * 256u + width_lo;
  field_id = id_hi * 256u + id_lo;
  // Needs the combined field_id, so it follows the line above; clearing price_split keeps Paint
  // from cutting the value at its comma.
  if (!labelfile::KeepsCentsIndex(static_cast<int>(field_id))) price_split = 0;
  // This kind sends Paint to PaintGraphics.
  if (labelfile::IsPictureField(static_cast<int>(field_id))) kind = labelfile::kFieldPicture;
  return true;
}

// ---- Text ------------------------------------------------------------------

Text::Text() {
  std::strcpy(face_name.data(), "Arial");
  AnsiString caption = WideToAnsi(
      TMLgTools::GetString("qxs_gdi_Objects", "texttextstrcpytext", 0, W("Tu wpisz tekst .....")));
  // Stops at 50 characters, so the zero-initialised 51st byte still ends the caption.
  std::copy_n(caption.begin(), std::min<std::size_t>(caption.size(), 50), text.begin());
  kind = labelfile::kText;
  layer = 1;
}

AnsiString Text::Caption() const { return CharsOf(text); }
AnsiString Text::FaceName() const { return CharsOf(face_name); }

bool Text::Load(std::FILE* file) {
  labelfile::TextRecord r;
  if (!r.Read(file)) return false;
  labelfile::TakeTextPlace(*this, r);
  height_lo = r.height_lo;
  width_lo = r.width_lo;
  face_name = r.font;
  CopyChars(text, r.text);
  text[50] = 0;  // at most 50 characters, whatever the last byte holds
  foreColor = r.ink;
  backColor = r.paper;
  height_hi = r.height_hi;
  width_hi = r.width_hi;
  font_height = height_hi * 256u + height_lo;
  font_width = width_hi * 256u + width_lo;
  return true;
}

}  // namespace driver
