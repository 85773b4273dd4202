// Drags one element across a 100-element label at zoom 1 and prints the
// time of one mouse move, from the move event to the repainted canvas, and
// its share of a 16 ms frame.
// Run: QT_QPA_PLATFORM=offscreen build/editor/editor_drag_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "editor/main_form.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/std_controls.h"

int main() {
  EnsureGuiApplication();
  TFrmQXEdytor form(nullptr, 96);
  form.HandleNeeded();
  form.label.label_width = 100;
  form.label.label_height = 150;
  form.label.grid_visible = true;
  // Only lends a canvas to the Startup calls of texts and fields; nothing of it is shown.
  TBitmap measure(8, 8);
  for (int i = 0; i < 100; ++i) {
    const auto x = static_cast<std::int16_t>((i % 5) * 19 + 1), y = static_cast<std::int16_t>((i / 5) * 7 + 1);
    std::unique_ptr<Bazowy> e;
    // Four kinds in turn give 25 of each, laid out five to a row.
    switch (i % 4) {
      case 0: {
        auto t = std::make_unique<TextStatic>();
        t->SetText("Nazwa towaru 123");
        t->x1 = x;
        t->y1 = y;
        t->Startup(measure.Canvas());
        e = std::move(t);
        break;
      }
      case 1: {
        auto m = std::make_unique<Mok>();
        m->field_id = 1;
        m->x1 = x;
        m->y1 = y;
        m->Startup(measure.Canvas());
        e = std::move(m);
        break;
      }
      case 2: {
        auto s = std::make_unique<Shape>();
        s->x1 = x;
        s->y1 = y;
        s->x2 = static_cast<std::int16_t>(x + 15);
        s->y2 = static_cast<std::int16_t>(y + 5);
        s->fill = 1;
        e = std::move(s);
        break;
      }
      default: {
        auto l = std::make_unique<Line>();
        l->x1 = x;
        l->y1 = y;
        l->x2 = static_cast<std::int16_t>(x + 15);
        l->y2 = static_cast<std::int16_t>(y + 5);
        e = std::move(l);
        break;
      }
    }
    e->GetFrame(nullptr);
    form.label.elements.push_back(std::move(e));
  }
  form.RefreshGeometry();
  form.kartka->Repaint();
  // Grab the filled rectangle of slot 42 in its middle.
  const Bazowy& grabbed = *form.label.elements[42];
  const int d = form.view.dpm;
  // Slot 42 starts at (39, 57) and ends at (54, 62), so the press lands at (44, 59) in
  // millimetres, turned into pixels by the view's scale.
  const int gx = (grabbed.x1 + 5) * d, gy = (grabbed.y1 + 2) * d;
  form.kartkaMouseDown(nullptr, mbLeft, TShiftState(), gx, gy);
  // Mode 3 is the move that kartkaMouseDown starts on a hit. In another mode the loop would not be
  // timing a drag.
  if (form.mouse_mode != 3) {
    std::printf("the element was not grabbed\n");
    return 1;
  }
  std::vector<double> ms;
  for (int r = 0; r < 200; ++r) {
    // Runs from -10 to 9 and starts over, so each move asks for another place than the one before.
    // kartkaMouseMove returns early when the snapped position repeats, and such a move would cost
    // almost nothing.
    const int step = (r % 20) - 10;
    const auto t0 = std::chrono::steady_clock::now();
    form.kartkaMouseMove(nullptr, TShiftState(), gx + step * d, gy + step * d / 2);
    // The move handler ends by invalidating the canvas; this carries out the pending paint inside
    // the timed span.
    form.kartka->Repaint();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // Ends the drag and sets the form back to mode 0.
  form.kartkaMouseUp(nullptr, mbLeft, TShiftState(), gx, gy);
  std::sort(ms.begin(), ms.end());
  // For 200 moves this is index 100 of the sorted times, the upper of the two middle values.
  const double median = ms[ms.size() / 2];
  std::printf("one drag move on %zu elements at zoom 1 (96 ppi, grid shown): median %.2f ms, best %.2f ms, "
              "worst %.2f ms; %.2f of the 16 ms goal\n",
              form.label.elements.size(), median, ms.front(), ms.back(), median / 16.0);
  return 0;
}
