// Build time of one TSPL job as a share of its time on the wire at 115,200
// baud: a 20-element label with a picture, loaded once, 339 variables
// filled, the job text built again and again.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "server/thermal/tspl/tspl_job.h"

// Times only the building of the job text: elements, picture and variables are made beforehand,
// and 20000 rounds of JobText run over the same list. The average per round is then set against
// the time the last job's bytes need on the line.
int main() {
  using namespace thermal;
  screen_dpi = 96;
  std::vector<std::unique_ptr<Bazowy>> owned;
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<Bazowy> e;
    switch (i % 6) {
      case 0: {
        auto t = std::make_unique<Text>();
        t->x1 = 2 + i;
        t->y1 = 3 + i;
        e = std::move(t);
        break;
      }
      case 1: {
        auto m = std::make_unique<Mok>();
        m->field_id = i + 1;
        m->max_length = 30;
        m->right_aligned = 1;
        m->text_width = 150;
        e = std::move(m);
        break;
      }
      case 2: {
        auto b = std::make_unique<Barcode>();
        b->field_id = 3;
        e = std::move(b);
        break;
      }
      case 3: {
        auto l = std::make_unique<Line>();
        l->x1 = l->x2 = 10;
        l->y2 = 30;
        e = std::move(l);
        break;
      }
      case 4: {
        auto s = std::make_unique<Shape>();
        s->x2 = 30;
        s->y2 = 20;
        e = std::move(s);
        break;
      }
      default: {
        auto t = std::make_unique<Text>();
        t->angle = 90;
        e = std::move(t);
        break;
      }
    }
    owned.push_back(std::move(e));
  }
  // The picture's record names it; its pixels stay in the printer.
  {
    // 14 bytes of file header, 40 of info header and 8 of two-colour palette put the pixels at 62;
    // each of the 8 one-bit rows is padded to 4 bytes. The total of 94 fits the single size byte
    // set below.
    std::vector<std::uint8_t> bmp(62 + 4 * 8, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[2] = static_cast<std::uint8_t>(bmp.size()), bmp[10] = 62;
    bmp[14] = 40, bmp[18] = 8, bmp[22] = 8, bmp[26] = 1, bmp[28] = 1;
    auto im = std::make_unique<Image>();
    im->x1 = 30, im->y1 = 30, im->x2 = 40, im->y2 = 40;
    im->no_picture = 0;
    im->picture_no = 19;
    im->dib = labelfile::Dib::FromBmp(bmp.data(), bmp.size());
    // Takes the place of element 19, a data field (19 % 6 is 1), so the count stays 20.
    owned.back() = std::move(im);
  }
  tspl::Variables vars;
  for (int i = 0; i < MOKVANE_COUNT; ++i) vars[i] = "Wartosc " + std::to_string(i + 1);
  // Field ids count from 1, so the barcodes' field 3 reads index 2; the leading A selects EAN13
  // and is not part of the code.
  vars[2] = "A5901234123457";
  std::vector<Bazowy*> list;
  // Taken after the picture is in place; an earlier pointer to the last element would dangle.
  for (auto& e : owned) list.push_back(e.get());
  tspl::TLabelValues label;
  label.width_mm = 56;
  label.height_mm = 60;
  label.page[13] = 104;
  label.ilosc = 1;

  const int rounds = 20000;
  std::size_t bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    // A fresh context each round keeps state from carrying over; making it is part of the measured
    // time.
    tspl::TPaintContext ctx;
    ctx.Mokvane = &vars;
    bytes = tspl::JobText(label, list.data(), static_cast<int>(list.size()), ctx).size();
  }
  const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
  // Ten bits per byte with start and stop bit: 1152 bytes would take 0.1 s.
  const double wire = bytes * 10.0 / 115200.0;
  std::printf("job %zu bytes, build %.2f us, wire %.2f ms, build/wire %.4f%%\n", bytes, build * 1e6, wire * 1e3,
              100.0 * build / wire);
  return 0;
}
