#pragma once
// What the print servers' element classes take alike from a label file's
// records: a text's or field's place, style bits, turn, spacing and layer;
// a line's or shape's box and pen; a picture's box and flags. The driver's
// and the thermal builds' element classes name these members the same; each
// Load takes the rest (cell sizes, faces, colours, pictures) its own way.
#include "labeldoc/label_records.h"

namespace labelfile {

// The two corners of a line, shape or picture.
template <class Element, class Record>
void TakeBox(Element& e, const Record& r) {
  e.x1 = r.x1;
  e.y1 = r.y1;
  e.x2 = r.x2;
  e.y2 = r.y2;
}

// Bits 0-1 weight, 2-3 writing mode, 4 strikeout, 5 underline, 6 italic.
template <class Element>
void TakeTextStyle(Element& e, std::uint8_t style) {
  e.weight_code = style & 3;
  e.opaque = (style >> 2) & 3;
  e.strikeout = (style >> 4) & 1;
  e.underline = (style >> 5) & 1;
  e.italic = (style >> 6) & 1;
}

template <class Element>
void TakeTextPlace(Element& e, const TextRecord& r) {
  e.x1 = r.x1;
  e.y1 = r.y1;
  TakeTextStyle(e, r.style);
  e.angle = r.rotation;
  e.char_extra = r.space;
  e.layer = r.layer & 3;
}

// A field's style adds bit 7, right alignment.
template <class Element>
void TakeFieldPlace(Element& e, const FieldRecord& r) {
  e.x1 = r.x1;
  e.y1 = r.y1;
  TakeTextStyle(e, r.style);
  e.right_aligned = (r.style >> 7) & 1;
  e.angle = r.rotation;
  e.char_extra = r.space;
  e.max_length = r.max_length;
  e.layer = r.layer_byte & 3;
}

template <class Element>
void TakeLine(Element& e, const LineRecord& r) {
  TakeBox(e, r);
  e.pen_style = r.style;
  e.pen_width = r.width;
  e.layer = r.layer & 3;
}

template <class Element>
void TakeShape(Element& e, const ShapeRecord& r) {
  TakeBox(e, r);
  e.corner_x = r.radius_x;
  e.corner_y = r.radius_y;
  e.pen_style = r.style;
  e.pen_width = r.width;
  e.shape_type = r.shape_kind;
  e.filled = r.fill;
  e.layer = r.layer & 3;
}

// Bit 0 of the flags: the picture at its natural size; bit 1: no picture.
template <class Element>
void TakeImageBox(Element& e, const ImageRecord& r) {
  TakeBox(e, r);
  e.natural_size = r.flags & 1;
  e.no_picture = (r.flags >> 1) & 1;
  e.layer = r.layer & 3;
}

}  // namespace labelfile
