// Writes the sample shelf label that ships in examples/: a 60 x 40 mm label
// printed one to a page, with the product name, the price with its unit and
// an EAN-13 barcode, each bound to a label variable. The file is made with
// the editor's own label writer, so it is exactly what the editor would save.
//
//   qx_sample_label OUT.qxs
#include <cstdio>
#include <memory>

#include "labeldoc/label_file.h"

namespace {

// Field ids of the label variables the sample uses.
constexpr int kNazwa = 1;      // "nazwa"
constexpr int kKodKresk = 3;   // "kod_kresk"
constexpr int kCenaDet = 4;    // "cena_det"
constexpr int kJm = 16;        // "jm"

std::unique_ptr<Mok> Field(int id, int x, int y, int height, unsigned char max_length) {
  auto m = std::make_unique<Mok>();
  m->field_id = id;
  m->x1 = static_cast<std::int16_t>(x);
  m->y1 = static_cast<std::int16_t>(y);
  m->height = height;
  m->width = 0;
  m->max_length = max_length;
  m->layer = 0;
  return m;
}

TLabelDocument SampleLabel() {
  TLabelDocument d;
  d.label_width = 60;
  d.label_height = 40;
  d.grid_x = d.grid_y = 1;
  // A user-defined paper the size of the label: one label a page, as a
  // label printer behind a printer driver takes them.
  d.pagelayout = labelfile::PageLayout::NewLabel();
  d.pagelayout.paper = 7;
  d.pagelayout.user_width = 60;
  d.pagelayout.user_height = 40;

  auto name = Field(kNazwa, 2, 1, 12, 28);
  name->thickness = 1;
  d.elements.push_back(std::move(name));

  auto price = Field(kCenaDet, 2, 7, 30, 10);
  price->thickness = 1;
  price->cents_index = 1;
  d.elements.push_back(std::move(price));

  auto caption = std::make_unique<TextStatic>();
  caption->x1 = 36;
  caption->y1 = 10;
  caption->height = 10;
  caption->width = 0;
  caption->layer = 0;
  caption->SetText("z\xB3/");  // "zł/" in Windows-1250
  d.elements.push_back(std::move(caption));

  d.elements.push_back(Field(kJm, 42, 10, 10, 6));

  auto code = std::make_unique<Barcode>();
  code->field_id = kKodKresk;
  code->x1 = 12;
  code->y1 = 22;
  code->height = 12;
  code->size = 2;
  code->ean_text = 1;
  code->layer = 0;
  d.elements.push_back(std::move(code));

  d.CountFieldUses();
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.qxs\n", argv[0]);
    return 2;
  }
  if (WriteLabelFile(AnsiString(argv[1]), SampleLabel()) != TLabelFileError::None) {
    std::fprintf(stderr, "%s: cannot write the label file\n", argv[1]);
    return 1;
  }
  return 0;
}
