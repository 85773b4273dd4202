#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editor/main_form.h"
#include "editor_fixture.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_panel.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

constexpr TColor kSilver = static_cast<TColor>(0xC0C0C0);

class Canvas : public EditorTest {
 protected:
  void TearDown() override {
    form.reset();
    EditorTest::TearDown();
  }
  TFrmQXEdytor& Make(int ppi = 96) {
    form = std::make_unique<TFrmQXEdytor>(nullptr, ppi);
    return *form;
  }
  // The canvas as the window shows it now (what is invalid painted first).
  Snapshot Shot() { return Grab(form->kartka); }

  std::unique_ptr<TFrmQXEdytor> form;
};

using ZoomCommand = void (TFrmQXEdytor::*)(TObject*);
struct ZoomStep {
  ZoomCommand command;
  const char* icon;
};
const ZoomStep kZooms[] = {{&TFrmQXEdytor::sb_mag_2_1Click, "i_2_1"},
                           {&TFrmQXEdytor::sb_mag_1_1Click, "i_1_1"},
                           {&TFrmQXEdytor::sb_mag_1_2Click, "i_1_2"},
                           {&TFrmQXEdytor::sb_mag_1_4Click, "i_1_4"}};

// Runs zoom command z. The step is named first: GCC 12 with
// -fsanitize=bounds miscompiles a member function pointer called straight
// out of an array element.
void Zoom(TFrmQXEdytor& f, int z) {
  const ZoomStep& step = kZooms[z];
  (f.*step.command)(nullptr);
}

bool Dark(TColor c) { return (c & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100; }

// Pixels that differ between two pictures of the same size.
int Differences(const Snapshot& a, const Snapshot& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.Pixels.size(); ++i) n += a.Pixels[i] != b.Pixels[i];
  return n;
}

std::unique_ptr<Shape> FilledBox(int x1, int y1, int x2, int y2, TRgb paper, unsigned char layer) {
  auto s = std::make_unique<Shape>();
  s->x1 = static_cast<std::int16_t>(x1);
  s->y1 = static_cast<std::int16_t>(y1);
  s->x2 = static_cast<std::int16_t>(x2);
  s->y2 = static_cast<std::int16_t>(y2);
  s->fill = 1;
  s->paper_color = paper;
  s->layer = layer;
  return s;
}

}  // namespace

TEST_F(Canvas, PaperAndSurroundAtEveryZoomAndResolution) {
  struct Case {
    int ppi;
    int dpm[4];
  };
  for (const Case& c : {Case{96, {8, 4, 2, 1}}, Case{120, {10, 5, 2, 1}}}) {
    TFrmQXEdytor& f = Make(c.ppi);
    for (int z = 0; z < 4; ++z) {
      SCOPED_TRACE(std::to_string(c.ppi) + " ppi, zoom " + kZooms[z].icon);
      Zoom(f, z);
      ASSERT_EQ(f.view.dpm, c.dpm[z]);
      const int edge = 90 * f.view.dpm;  // the 90 mm label's exclusive edge
      const Snapshot s = Shot();
      ASSERT_EQ(s.Width, f.kartka->Width());
      EXPECT_EQ(s.Pixel(0, 0), clWhite);
      // Up to the exclusive far edge on each axis, where the canvas reaches it.
      if (edge < s.Width) {
        EXPECT_EQ(s.Pixel(edge - 1, 0), clWhite);
        EXPECT_EQ(s.Pixel(edge, 0), kSilver);
      } else {
        EXPECT_EQ(s.Pixel(s.Width - 1, 0), clWhite);
      }
      if (edge < s.Height) {
        EXPECT_EQ(s.Pixel(0, edge - 1), clWhite);
        EXPECT_EQ(s.Pixel(0, edge), kSilver);
      } else {
        EXPECT_EQ(s.Pixel(0, s.Height - 1), clWhite);
      }
      if (edge < s.Width && edge < s.Height) {
        EXPECT_EQ(s.Pixel(edge, edge), kSilver);
      }
      for (int other = 0; other < 4; ++other) EXPECT_EQ(f.IconMarked(kZooms[other].icon), other == z);
    }
  }
}

TEST_F(Canvas, GridDotsStandOnTheCanvasLatticeWhenScrolled) {
  TFrmQXEdytor& f = Make();
  f.label.label_width = f.label.label_height = 300;
  f.RefreshGeometry();
  f.sb_grid_showClick(nullptr);
  f.sb_poziom->SetPosition(1);  // 1 mm scrolled: canvas x 0 is label mm 1
  const Snapshot s = Shot();
  // Dots every 12 pixels from the canvas corner: label mm 1, 4, 7 ...
  for (int x : {0, 12, 24, 36})
    for (int y : {0, 12, 48}) EXPECT_EQ(s.Pixel(x, y), clBlack) << x << "," << y;
  for (int x : {4, 8, 11, 13}) EXPECT_EQ(s.Pixel(x, 0), clWhite) << x;
  // Snapping finds the same lattice: canvas 13 is label mm 3 + 1 = 4.
  f.sb_grid_snapClick(nullptr);
  EXPECT_EQ(f.ToGridx(13) / f.view.dpm + f.sb_poziom->Position(), 4);
}

TEST_F(Canvas, SnappingTable) {
  TFrmQXEdytor& f = Make();
  struct Case {
    bool snap;
    int grid;
    int in;
    int out;
  };
  // dpm 4 at 96 ppi; a grid of 0 (a damaged file) snaps to whole mm.
  for (const Case& c : {Case{false, 3, 13, 12}, Case{false, 3, 3, 0}, Case{false, 3, 0, 0},
                        Case{true, 3, 25, 24}, Case{true, 3, 23, 12}, Case{true, 3, 11, 0},
                        Case{true, 5, 45, 40}, Case{true, 0, 13, 12}}) {
    f.label.grid_snap = c.snap;
    f.label.grid_x = f.label.grid_y = c.grid;
    EXPECT_EQ(f.ToGridx(c.in), c.out) << c.snap << " " << c.grid << " " << c.in;
    EXPECT_EQ(f.ToGridy(c.in), c.out) << c.snap << " " << c.grid << " " << c.in;
  }
  // A grid step of 0 neither hangs the dots nor divides by zero.
  f.label.grid_x = f.label.grid_y = 0;
  f.sb_grid_showClick(nullptr);
  const Snapshot s = Shot();
  EXPECT_EQ(s.Pixel(4, 4), clBlack);
  EXPECT_EQ(s.Pixel(2, 4), clWhite);
}

TEST_F(Canvas, LowerLayerIsDrawnUnderTheUpperOne) {
  TFrmQXEdytor& f = Make();
  // The upper box comes first in the list, the lower one covers it there.
  f.label.elements.push_back(FilledBox(10, 10, 30, 30, TRgb{255, 0, 0}, 0));
  f.label.elements.push_back(FilledBox(20, 20, 40, 40, TRgb{0, 0, 255}, 1));
  const Snapshot s = Shot();
  EXPECT_EQ(s.Pixel(25 * 4, 25 * 4), static_cast<TColor>(0x0000FF));  // red on top
  EXPECT_EQ(s.Pixel(35 * 4, 35 * 4), static_cast<TColor>(0xFF0000));
}

TEST_F(Canvas, MarksInvertAndASecondDrawingRestores) {
  TFrmQXEdytor& f = Make();
  f.sb_grid_showClick(nullptr);
  auto line = std::make_unique<Line>();
  line->x1 = 10;
  line->y1 = 10;
  line->x2 = 30;
  line->y2 = 20;
  f.label.elements.push_back(std::move(line));
  f.label.elements.push_back(FilledBox(40, 40, 60, 60, TRgb{255, 255, 255}, 1));
  const Snapshot before = Shot();
  const TRect frame(40, 40, 80, 60);
  struct Case {
    int selected;  // 255 none, 0 the line, 1 the shape
    int anchor_y;
    bool pair_a;
    bool pair_b;
  };
  for (const Case& c : {Case{255, 40, true, true}, Case{1, 40, true, true}, Case{0, 40, true, false},
                        Case{0, 60, false, true}}) {
    SCOPED_TRACE(std::to_string(c.selected) + " " + std::to_string(c.anchor_y));
    f.selected_index = c.selected;
    f.sel_anchor = TPoint(40, c.anchor_y);
    f.select(frame);
    const Snapshot marked = Shot();
    auto inverted_square = [&](int cx, int cy) {
      for (int x = cx - 3; x <= cx + 3; ++x)
        for (int y = cy - 3; y <= cy + 3; ++y)
          if (marked.Pixel(x, y) != static_cast<TColor>(~before.Pixel(x, y) & 0xFFFFFF)) return false;
      return marked.Pixel(cx - 4, cy) == before.Pixel(cx - 4, cy) && marked.Pixel(cx, cy + 4) == before.Pixel(cx, cy + 4);
    };
    EXPECT_EQ(inverted_square(40, 40), c.pair_a);
    EXPECT_EQ(inverted_square(80, 60), c.pair_a);
    EXPECT_EQ(inverted_square(40, 60), c.pair_b);
    EXPECT_EQ(inverted_square(80, 40), c.pair_b);
    EXPECT_EQ(Differences(before, marked), 49 * (2 * c.pair_a + 2 * c.pair_b));
    f.select(frame);
    EXPECT_EQ(Differences(before, Shot()), 0);
  }
  // The start-point cross is two pixels wide and goes the same way.
  f.cross(TPoint(100, 100));
  const Snapshot crossed = Shot();
  EXPECT_GT(Differences(before, crossed), 2 * 7);
  EXPECT_NE(crossed.Pixel(97, 97), before.Pixel(97, 97));
  EXPECT_NE(crossed.Pixel(97, 103), before.Pixel(97, 103));
  f.cross(TPoint(100, 100));
  EXPECT_EQ(Differences(before, Shot()), 0);
}

TEST_F(Canvas, RestoreGridReDotsTheCornersOnTheCanvasOnly) {
  TFrmQXEdytor& f = Make();
  f.sb_grid_showClick(nullptr);
  Shot();
  TCanvas* c = f.kartka->Canvas();
  // Corners of a frame partly scrolled off: the ones off the canvas are
  // skipped, not wrapped round as 16-bit numbers.
  f.sel_frame = TRect(-30, 26, 50, 62);
  for (TPoint p : {TPoint(48, 24), TPoint(48, 60), TPoint(0, 24), TPoint(36, 24)}) c->SetPixel(p.x, p.y, clWhite);
  f.restore_grid();
  const Snapshot s = Shot();
  EXPECT_EQ(s.Pixel(48, 24), clBlack);
  EXPECT_EQ(s.Pixel(48, 60), clBlack);
  EXPECT_EQ(s.Pixel(0, 24), clWhite);
  EXPECT_EQ(s.Pixel(36, 24), clWhite);
  // Without the grid shown nothing is drawn.
  f.sb_grid_showClick(nullptr);
  Shot();
  f.restore_grid();
  EXPECT_EQ(Shot().Pixel(48, 24), clWhite);
}

TEST_F(Canvas, RulerTicksAndFiguresPerZoom) {
  TFrmQXEdytor& f = Make();
  struct Case {
    ZoomCommand zoom;
    int dpm;
    int minor_mm;
    int major_mm;
  };
  for (const Case& c : {Case{&TFrmQXEdytor::sb_mag_1_4Click, 1, 4, 40}, Case{&TFrmQXEdytor::sb_mag_1_1Click, 4, 1, 10},
                        Case{&TFrmQXEdytor::sb_mag_2_1Click, 8, 1, 5}}) {
    (f.*c.zoom)(nullptr);
    ASSERT_EQ(f.view.dpm, c.dpm);
    const Snapshot h = Grab(f.linika_pozioma);
    const Snapshot v = Grab(f.linika_pionowa);
    SCOPED_TRACE(c.dpm);
    for (int mm = 0; mm <= 2 * c.major_mm; ++mm) {
      const int at = mm * c.dpm;
      const bool major = mm % c.major_mm == 0, minor = mm % c.minor_mm == 0;
      // Short ticks from 16 (17 on the vertical ruler), long ones from 9;
      // the upper part of a tick is looked at only where no figure lies.
      EXPECT_EQ(Dark(h.Pixel(at, 18)), major || minor) << mm;
      EXPECT_EQ(Dark(v.Pixel(18, at)), major || minor) << mm;
      const int after_figure = at - (mm / c.major_mm) * c.major_mm * c.dpm;
      if (major || after_figure > 30) {
        EXPECT_EQ(Dark(h.Pixel(at, 10)), major) << mm;
      }
      if (major || c.major_mm * c.dpm - after_figure > 30) {
        EXPECT_EQ(Dark(v.Pixel(10, at)), major) << mm;
      }
    }
    // The figure beside the second long tick: right of it on the
    // horizontal ruler, above it and reading upwards on the vertical one.
    const int at = c.major_mm * c.dpm;
    auto dark_in = [](const Snapshot& s, int l, int t, int r, int b) {
      int n = 0;
      for (int x = std::max(0, l); x < std::min(r, s.Width); ++x)
        for (int y = std::max(0, t); y < std::min(b, s.Height); ++y) n += Dark(s.Pixel(x, y));
      return n;
    };
    auto ticks_apart = [&](const Snapshot& s, bool horizontal, int l, int t, int r, int b) {
      int n = dark_in(s, l, t, r, b);
      // Less the tick pixels inside the area.
      for (int mm = 0; mm * c.dpm < (horizontal ? r : b); mm += c.minor_mm) {
        const int p = mm * c.dpm;
        if (horizontal ? (p < l || p >= r) : (p < t || p >= b)) continue;
        n -= dark_in(s, horizontal ? p : l, horizontal ? t : p, horizontal ? p + 1 : r, horizontal ? b : p + 1);
      }
      return n;
    };
    EXPECT_GT(ticks_apart(h, true, at + 1, 1, at + 14, 16), 0);
    EXPECT_EQ(ticks_apart(h, true, at - 10, 1, at, 8), 0);
    EXPECT_GT(ticks_apart(v, false, 2, at - 14, 17, at), 0);
    EXPECT_EQ(ticks_apart(v, false, 2, at + 1, 17, at + 10), 0);
  }
}

TEST_F(Canvas, ScrollMaximaAndZoomKeepPositionsInRange) {
  TFrmQXEdytor& f = Make();
  f.kartka->SetWidth(624);
  struct Case {
    int label_mm;
    int max;
  };
  for (const Case& c : {Case{90, 24}, Case{50, 0}, Case{78, 0}, Case{79, 2}, Case{300, 444}}) {
    f.label.label_width = c.label_mm;
    f.UpdateScrollRanges();
    EXPECT_EQ(f.sb_poziom->Max(), c.max) << c.label_mm;
  }
  f.sb_poziom->SetPosition(100);
  f.sb_mag_1_2Click(nullptr);  // (1200 - 624) / 2 = 288
  EXPECT_EQ(f.sb_poziom->Max(), 288);
  EXPECT_EQ(f.sb_poziom->Position(), 100);
  f.sb_mag_1_4Click(nullptr);  // (600 - 624) / 1 < 0
  EXPECT_EQ(f.sb_poziom->Max(), 0);
  EXPECT_EQ(f.sb_poziom->Position(), 0);
  f.sb_mag_1_1Click(nullptr);
  EXPECT_EQ(f.sb_poziom->Position(), 0);
}

TEST_F(Canvas, ZoomBelowOnePixelPerMillimetreIsRefused) {
  TFrmQXEdytor& f = Make(72);
  ASSERT_EQ(f.view.base_dpm, 3);
  f.sb_mag_1_4Click(nullptr);
  EXPECT_EQ(f.view.dpm, 3);
  EXPECT_FALSE(f.IconMarked("i_1_4"));
  EXPECT_TRUE(f.IconMarked("i_1_1"));
  f.sb_mag_1_2Click(nullptr);
  EXPECT_EQ(f.view.dpm, 1);
  EXPECT_TRUE(f.IconMarked("i_1_2"));
}

TEST_F(Canvas, ClipRegionsStayOnTheCanvas) {
  TFrmQXEdytor& f = Make();
  f.label.label_width = f.label.label_height = 300;
  f.RefreshGeometry();
  const TRect canvas = f.kartka->BoundsRect();
  TRect box;
  GetRgnBox(f.canvas_rgn, &box);
  EXPECT_EQ(box, canvas);
  // Larger than the canvas: the visible label is the whole canvas.
  GetRgnBox(f.label_rgn, &box);
  EXPECT_EQ(box, canvas);
  EXPECT_EQ(GetRgnBox(f.outside_rgn, &box), NULLREGION);
  // Scrolled past its far edge: no label is visible, all is outside.
  f.sb_poziom->SetPosition(400);
  EXPECT_EQ(f.sb_poziom->Position(), 400);
  EXPECT_EQ(GetRgnBox(f.label_rgn, &box), NULLREGION);
  GetRgnBox(f.outside_rgn, &box);
  EXPECT_EQ(box, canvas);
  const Snapshot s = Shot();
  EXPECT_EQ(s.Pixel(0, 0), kSilver);
  // A small label: its visible part from the canvas corner.
  f.sb_poziom->SetPosition(0);
  f.label.label_width = f.label.label_height = 20;
  f.RefreshGeometry();
  GetRgnBox(f.label_rgn, &box);
  EXPECT_EQ(box, Bounds(canvas.Left, canvas.Top, 80, 80));
  EXPECT_EQ(GetRgnBox(f.outside_rgn, &box), COMPLEXREGION);
}

TEST_F(Canvas, SmallWindowSnapsBack) {
  TFrmQXEdytor& f = Make();
  f.SetBounds(f.Left(), f.Top(), 700, 700);
  // At least 820 wide, and wide enough for every tool bar button.
  int buttons = 0;
  for (int i = 0; i < f.toolbar_menu->Buttons()->Count(); ++i)
    buttons += f.toolbar_menu->Buttons()->GetButtons(i)->LayoutWidth();
  const int w =
      std::max(820, buttons + f.panel_menu->Width() - f.toolbar_menu->Width() + f.Width() - f.ClientWidth());
  EXPECT_EQ(f.Width(), w);
  EXPECT_TRUE(f.toolbar_menu->AllFit());
  EXPECT_EQ(f.Height(), 890);
  EXPECT_EQ(f.kartka->Width(), w - 400);
  EXPECT_EQ(f.kartka->Height(), 745);
  EXPECT_EQ(f.sb_pion->Left(), w - 30);
  EXPECT_EQ(f.sb_poziom->Top(), 835);
  EXPECT_EQ(f.pos_text->Left(), w - 135);
  EXPECT_EQ(f.pos_text->Top(), 800);
  EXPECT_EQ(f.sb_put->Top(), 815);
  f.SetBounds(f.Left(), f.Top(), 1100, 950);
  EXPECT_EQ(f.kartka->Width(), 700);
  EXPECT_EQ(f.bl_fields->Height(), 805);
}

namespace {

// A label with one element of every kind.
void FillWithEveryKind(TFrmQXEdytor& f) {
  TCanvas* measure = f.kartka->Canvas();
  auto text = std::make_unique<TextStatic>();
  text->SetText("Cena promocyjna");
  text->x1 = 4;
  text->y1 = 10;
  text->Startup(measure);
  f.label.elements.push_back(std::move(text));
  auto field = std::make_unique<Mok>();
  field->field_id = 36;
  field->x1 = 4;
  field->y1 = 20;
  field->Startup(measure);
  f.label.elements.push_back(std::move(field));
  auto picture_field = std::make_unique<Mok>();
  picture_field->kind = 7;
  picture_field->field_id = 155;
  picture_field->x1 = 60;
  picture_field->y1 = 56;
  picture_field->width = 20;
  picture_field->height = 14;
  picture_field->Startup(measure);
  f.label.elements.push_back(std::move(picture_field));
  auto barcode = std::make_unique<Barcode>();
  barcode->field_id = 3;
  barcode->x1 = 4;
  barcode->y1 = 30;
  barcode->height = 12;
  f.label.elements.push_back(std::move(barcode));
  auto line = std::make_unique<Line>();
  line->x1 = 4;
  line->y1 = 50;
  line->x2 = 50;
  line->y2 = 70;
  line->width = 5;
  f.label.elements.push_back(std::move(line));
  auto shape = FilledBox(55, 8, 85, 30, TRgb{255, 255, 200}, 1);
  shape->shape_kind = 1;
  shape->width = 4;
  f.label.elements.push_back(std::move(shape));
  auto image = std::make_unique<Image>();
  image->x1 = 60;
  image->y1 = 36;
  image->x2 = 85;
  image->y2 = 50;
  f.label.elements.push_back(std::move(image));
  for (auto& e : f.label.elements) e->GetFrame(nullptr);
}

}  // namespace

TEST_F(Canvas, PicturesOfTheMainWindowAtEveryZoom) {
  TFrmQXEdytor& f = Make();
  FillWithEveryKind(f);
  f.sb_grid_showClick(nullptr);
  f.label.elements[5]->selected = 1;
  f.selected_index = 5;
  const char* names[] = {"2_1", "1_1", "1_2", "1_4"};
  for (int z = 0; z < 4; ++z) {
    Zoom(f, z);
    const AnsiString png = AnsiString(QX_BINARY_DIR) + "/editor_canvas_" + names[z] + ".png";
    EXPECT_TRUE(SaveControlToPng(&f, png));
    // Every kind drew something on the paper, and the marks stand at the
    // frame of the selected element.
    const Snapshot s = Shot();
    int inked = 0;
    for (int y = 0; y < std::min(s.Height, 90 * f.view.dpm); ++y)
      for (int x = 0; x < std::min(s.Width, 90 * f.view.dpm); ++x) inked += Dark(s.Pixel(x, y));
    EXPECT_GT(inked, 100);
    EXPECT_EQ(f.sel_frame.Left, 55 * f.view.dpm);
    EXPECT_EQ(f.sel_anchor, TPoint(55 * f.view.dpm, 8 * f.view.dpm));
  }
  f.pola_mokClick(f.caption_boxes[2]);  // the chosen field shows inverted
  for (int p = 0; p < f.bl_fields->PageCount(); ++p) {
    f.bl_fields->ChangeActivePage(f.bl_fields->Pages(p));
    const AnsiString png = AnsiString(QX_BINARY_DIR) + "/editor_panel_tab_" + std::to_string(p) + ".png";
    EXPECT_TRUE(SaveControlToPng(f.bl_fields, png));
  }
}
