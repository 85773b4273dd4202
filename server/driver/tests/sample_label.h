#pragma once
// Labels of 100 x 60 mm for looking at the drawing and for measuring it:
// fields of every layout with the values a shop would send.
#include <cstdio>
#include <memory>
#include <vector>

#include "server/driver/elements.h"

namespace driver::testing {

using TElements = std::vector<std::unique_ptr<Bazowy>>;

inline std::unique_ptr<Mok> SampleField(std::uint32_t id, int x, int y, std::uint32_t points, std::uint8_t max_length) {
  auto m = std::make_unique<Mok>();
  m->field_id = id;
  m->x1 = static_cast<std::int16_t>(x);
  m->y1 = static_cast<std::int16_t>(y);
  m->font_height = points;
  m->font_width = 0;
  m->max_length = max_length;
  m->lines = 1;
  m->layer = 0;
  return m;
}

inline std::unique_ptr<Text> SampleText(int x, int y, std::uint32_t points, const char* ansi) {
  auto t = std::make_unique<Text>();
  t->x1 = static_cast<std::int16_t>(x);
  t->y1 = static_cast<std::int16_t>(y);
  t->font_height = points;
  t->font_width = 0;
  t->layer = 0;
  std::snprintf(t->text.data(), t->text.size(), "%s", ansi);
  return t;
}

inline void SetSample(std::uint32_t id, const AnsiString& v) { label_values.Mokvane[id - 1] = v; }

// One label with every layout: static text, markup runs, prices split and
// right-aligned, a barcode variable as text, a centred field, long notes in
// a word-wrapped box, turned fields and two layers.
inline TElements EveryCaseLabel() {
  label_values = TLabelValues();
  TElements e;
  auto caption = SampleText(3, 2, 9, "Cena za 1 kg:");
  caption->weight_code = 1;
  e.push_back(std::move(caption));

  auto name = SampleField(1, 3, 7, 14, 30);
  SetSample(1, A("<html>Ser <b>Gouda</b> <u>plastry</u></html>"));
  e.push_back(std::move(name));

  auto price = SampleField(4, 3, 15, 36, 8);
  price->price_split = 1;
  price->weight_code = 2;
  SetSample(4, "12,99");
  e.push_back(std::move(price));

  auto right = SampleField(5, 40, 17, 16, 8);
  right->price_split = 1;
  right->right_aligned = 1;
  SetSample(5, "7,50");
  e.push_back(std::move(right));

  auto code = SampleField(3, 3, 33, 8, 20);
  SetSample(3, "A5901234123457");
  e.push_back(std::move(code));

  auto centred = SampleField(2, 3, 38, 10, 12);
  centred->centred = 1;
  SetSample(2, "abcd");
  e.push_back(std::move(centred));

  auto notes = SampleField(24, 52, 28, 7, 50);
  notes->lines = 5;
  notes->width = 40;
  notes->char_wrap = 1;
  SetSample(24, AnsiString(1001, 'x'));
  label_values.Mokvane_Notatki =
      A("Przechowywać w temperaturze od 2 do 6 stopni. Zawiera mleko. Produkt_bez_konserwantów_i_barwników.");
  e.push_back(std::move(notes));

  auto markupBox = SampleField(9, 52, 46, 7, 50);
  markupBox->lines = 2;
  markupBox->width = 40;
  SetSample(9, A("<html>Promocja <b>-20%</b><br>do <u>31.12</u></html>"));
  e.push_back(std::move(markupBox));

  const std::uint16_t angles[] = {90, 180, 270};
  const int xs[] = {97, 97, 80};
  const int ys[] = {40, 12, 45};
  for (int i = 0; i < 3; ++i) {
    auto turned = SampleField(10 + static_cast<std::uint32_t>(i), xs[i], ys[i], 8, 10);
    turned->angle = angles[i];
    SetSample(10 + static_cast<std::uint32_t>(i), "Obrot " + std::to_string(angles[i]));
    e.push_back(std::move(turned));
  }

  // Red lower layer, blue upper layer drawn over it.
  auto upper = SampleField(16, 30, 50, 14, 10);
  upper->foreColor = {0, 0, 255};
  upper->opaque = 1;
  upper->backColor = {255, 255, 0};
  SetSample(16, "kg");
  e.push_back(std::move(upper));
  auto lower = SampleField(17, 28, 49, 24, 10);
  lower->layer = 1;
  lower->foreColor = {255, 0, 0};
  SetSample(17, "WW");
  e.push_back(std::move(lower));
  return e;
}

// The measured label: 30 data fields with markup, prices and multi-line
// boxes.
inline TElements BenchmarkLabel() {
  label_values = TLabelValues();
  TElements e;
  std::uint32_t id = 30;
  for (int i = 0; i < 10; ++i) {  // plain single lines
    auto f = SampleField(id, 2 + (i % 2) * 50, 2 + (i / 2) * 5, 8, 20);
    SetSample(id++, A("Ser żółty " + std::to_string(i)));
    e.push_back(std::move(f));
  }
  for (int i = 0; i < 8; ++i) {  // markup runs
    auto f = SampleField(id, 2 + (i % 2) * 50, 27 + (i / 2) * 4, 7, 30);
    SetSample(id++, A("<html>Gouda <b>plastry</b> <u>150 g</u></html>"));
    e.push_back(std::move(f));
  }
  const std::uint32_t priceIds[] = {4, 5, 6, 7, 8, 17};
  for (int i = 0; i < 6; ++i) {  // prices, half of them right-aligned
    auto f = SampleField(priceIds[i], 2 + (i % 3) * 33, 43, 14, 8);
    f->price_split = 1;
    f->right_aligned = i % 2;
    SetSample(priceIds[i], std::to_string(10 + i) + ",99");
    e.push_back(std::move(f));
  }
  for (int i = 0; i < 3; ++i) {  // multi-line boxes
    auto f = SampleField(id, 2 + i * 33, 50, 6, 50);
    f->lines = 3;
    f->width = 30;
    f->char_wrap = i == 2;
    SetSample(id++, i == 1 ? A("<html>Skład: <b>mleko</b>, sól,<br>podpuszczka</html>")
                           : A("Przechowywać w temperaturze od 2 do 6 stopni Celsjusza."));
    e.push_back(std::move(f));
  }
  for (int i = 0; i < 3; ++i) {  // turned
    auto f = SampleField(id, 96, 10 + i * 15, 6, 10);
    f->angle = 90;
    SetSample(id++, "Partia " + std::to_string(i));
    e.push_back(std::move(f));
  }
  return e;
}

// Draws a label the way a sheet draws each cell: pass 1, then pass 0.
inline void DrawLabel(HDC dc, const TElements& e) {
  for (std::uint8_t pass : {std::uint8_t{1}, std::uint8_t{0}})
    for (const auto& element : e) element->Paint(dc, pass);
}

}  // namespace driver::testing
