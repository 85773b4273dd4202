#include "editor/editor_pictures.h"

#include "editor/dialog_pictures.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/program_resources.h"

#include <mutex>
#include <utility>

namespace {

constexpr TColor kInk = static_cast<TColor>(0x00603010);     // dark blue
constexpr TColor kAccent = static_cast<TColor>(0x002080E0);  // orange
constexpr TColor kPaper = clWhite;

struct Sketch {
  explicit Sketch(int size) : bmp(std::make_unique<TBitmap>(size, size)), c(bmp->Canvas()) {
    bmp->SetPixelFormat(pf24bit);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, size, size));
    c->Pen()->SetColor(kInk);
    c->Pen()->SetWidth(1);
  }
  void Sheet() {  // a page with a folded corner
    c->Brush()->SetColor(kPaper);
    c->Polygon({Point(5, 2), Point(15, 2), Point(19, 6), Point(19, 21), Point(5, 21)});
  }
  void Box(int l, int t, int r, int b, TColor fill) {
    c->Brush()->SetColor(fill);
    c->Rectangle(l, t, r, b);
  }
  void Line(int x1, int y1, int x2, int y2, TColor color, int width = 1) {
    c->Pen()->SetColor(color);
    c->Pen()->SetWidth(width);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
    c->Pen()->SetColor(kInk);
    c->Pen()->SetWidth(1);
  }
  void Text(const char* text, int x, int y, int height) {
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-height);
    c->Font()->SetColor(kInk);
    c->TextOut(x, y, AnsiString(text));
    c->Brush()->SetStyle(bsSolid);
  }
  std::unique_ptr<TGraphic> Done() {
    bmp->SetTransparent(true);
    return std::move(bmp);
  }
  std::unique_ptr<TBitmap> bmp;
  TCanvas* c;
};

void Zoom(Sketch& s, const char* text) {
  s.c->Brush()->SetColor(kPaper);
  s.c->Ellipse(2, 2, 16, 16);
  s.Line(14, 14, 21, 21, kInk, 3);
  s.Text(text, 3, 4, 9);
}

// The toolbar icons' resource names, in the toolbar's order.
constexpr const char* kToolIconNames[kToolIconCount] = {
    "i_new",  "i_open", "i_save",      "i_save_new",  "i_page", "i_line",   "i_shape",  "i_image",
    "i_text", "i_size", "i_grid",      "i_grid_snap", "i_grid_size", "i_2_1", "i_1_1", "i_1_2",
    "i_1_4",  "i_list", "i_reload",    "i_info",      "i_example",   "i_print", "i_empty"};

// The cursor resources, and the cursor index each is registered under.
constexpr std::pair<int, const char*> kToolCursors[] = {
    {TEXT_CURSOR, "TEXT_CURSOR"},   {MOK_CURSOR, "MOK_CURSOR"},   {IMAGE_CURSO, "IMAGE_CURSOR"},
    {SHAPE_CURSOR, "SHAPE_CURSOR"}, {LINE_CURSOR, "LINE_CURSOR"}, {BARCODE_CURSOR, "BARCODE_CURSOR"},
    {GRAPHICS_CURSOR, "GRAPHICS_CURSOR"}};

std::unique_ptr<TGraphic> ToolIconPicture(int index) {
  Sketch s(kToolIconSize);
  switch (index) {
    case 0: s.Sheet(); s.Line(9, 12, 16, 12, kAccent, 2); s.Line(12, 9, 12, 16, kAccent, 2); break;  // new
    case 1: s.Box(2, 8, 20, 20, static_cast<TColor>(0x0040C0F0)); s.Line(6, 6, 12, 6, kInk); break;  // open
    case 2: s.Box(3, 3, 21, 21, kInk); s.Box(7, 4, 17, 10, kPaper); s.Box(7, 14, 17, 21, kPaper); break;  // save
    case 3: s.Box(3, 3, 21, 21, kInk); s.Box(7, 4, 17, 10, kPaper); s.Line(12, 14, 20, 22, kAccent, 2); break;
    case 4: s.Sheet(); s.Box(7, 5, 17, 10, kAccent); s.Box(7, 13, 17, 18, kAccent); break;  // page layout
    case 5: s.Line(3, 20, 20, 3, kInk, 2); break;  // line
    case 6: s.Box(3, 5, 21, 19, kPaper); s.c->Brush()->SetColor(kAccent); s.c->Ellipse(7, 8, 17, 16); break;
    case 7: s.Box(2, 4, 22, 20, static_cast<TColor>(0x00F0D0A0));
            s.c->Brush()->SetColor(static_cast<TColor>(0x0030A030));
            s.c->Polygon({Point(3, 19), Point(10, 9), Point(16, 19)}); break;  // picture
    case 8: s.Text("A", 5, 1, 20); break;  // text
    case 9: s.Box(3, 6, 21, 18, kPaper); s.Line(5, 12, 19, 12, kAccent); break;  // label size
    case 10: for (int i = 4; i <= 20; i += 4) { s.Line(i, 2, i, 22, kInk); s.Line(2, i, 22, i, kInk); } break;
    case 11: for (int i = 4; i <= 20; i += 8) { s.Line(i, 2, i, 22, kInk); s.Line(2, i, 22, i, kInk); }
             s.Box(10, 10, 15, 15, kAccent); break;  // snapping
    case 12: for (int i = 4; i <= 20; i += 8) { s.Line(i, 2, i, 22, kInk); s.Line(2, i, 22, i, kInk); }
             s.Line(2, 22, 22, 2, kAccent, 2); break;  // grid step
    case 13: Zoom(s, "2"); break;
    case 14: Zoom(s, "1"); break;
    case 15: Zoom(s, "-2"); break;
    case 16: Zoom(s, "-4"); break;
    case 17: for (int y = 5; y <= 19; y += 5) { s.Box(3, y - 1, 6, y + 2, kAccent); s.Line(8, y, 21, y, kInk, 2); } break;
    case 18: s.c->Brush()->SetStyle(bsClear); s.c->Pen()->SetWidth(2); s.c->Ellipse(4, 4, 20, 20);
             s.Box(15, 2, 21, 8, kAccent); break;  // reload
    case 19: s.c->Brush()->SetColor(kInk); s.c->Ellipse(3, 3, 21, 21); s.Box(11, 10, 13, 17, kPaper);
             s.Box(11, 6, 13, 8, kPaper); break;  // info
    case 20: s.Box(3, 4, 21, 20, kPaper); s.Text("123", 4, 6, 9); break;  // sample data
    case 21: s.Box(5, 3, 19, 9, kPaper); s.Box(2, 9, 22, 17, static_cast<TColor>(0x00A0A0A0));
             s.Box(6, 14, 18, 21, kPaper); break;  // print
    default: s.Box(6, 6, 18, 18, clSilver); break;  // the empty icon
  }
  return s.Done();
}

std::unique_ptr<TGraphic> PanelPicture(const AnsiString& name) {
  const bool add = name == "add" || name == "add2";
  Sketch s(16);
  const TColor color = add ? static_cast<TColor>(0x0030A030) : static_cast<TColor>(0x002020C0);
  const bool second = name.back() == '2';
  s.Line(3, 8, 13, 8, color, second ? 3 : 2);
  if (add) s.Line(8, 3, 8, 13, color, second ? 3 : 2);
  return s.Done();
}

// Tool cursor `which` (0..5, the first six rows of kToolCursors): a
// cross-hair with its hot spot in the middle, and beside it a small sign of
// the tool, black on white.
std::unique_ptr<TGraphic> ToolCursorPicture(int which) {
  auto bmp = std::make_unique<TBitmap>(32, 32);
  bmp->SetMonochrome(true);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 32, 32));
  c->Pen()->SetColor(clBlack);
  c->MoveTo(8, 0);
  c->LineTo(8, 17);
  c->MoveTo(0, 8);
  c->LineTo(17, 8);
  c->Brush()->SetStyle(bsClear);
  switch (which) {
    case 0: c->MoveTo(19, 14); c->LineTo(29, 14); c->MoveTo(24, 14); c->LineTo(24, 28); break;     // T
    case 1: c->Rectangle(17, 16, 31, 26); c->MoveTo(19, 21); c->LineTo(29, 21); break;             // field
    case 2: c->Rectangle(17, 15, 31, 29); c->MoveTo(18, 28); c->LineTo(23, 20); c->LineTo(30, 28); break;
    case 3: c->Rectangle(17, 16, 31, 28); break;                                                   // shape
    case 4: c->MoveTo(17, 29); c->LineTo(30, 16); break;                                           // line
    default: for (int x = 18; x < 31; x += 3) { c->MoveTo(x, 16); c->LineTo(x, 29); } break;       // bars
  }
  return bmp;
}

constexpr int kCursorHotSpot = 8;

}  // namespace

void RegisterEditorResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int n = 0; n < kToolIconCount; ++n)
      RegisterPictureResource(kToolIconNames[n], [n] { return ToolIconPicture(n); });
    for (const char* name : {"add", "add2", "remove", "remove2"})
      RegisterPictureResource(name, [name] { return PanelPicture(name); });
    // The field drawn as a picture has no cursor of its own.
    for (int which = 0; which < 6; ++which)
      RegisterCursorResource(kToolCursors[which].second, [which] { return ToolCursorPicture(which); },
                             kCursorHotSpot, kCursorHotSpot);
    RegisterDialogPictures();
  });
}

void RegisterToolCursors() {
  for (const auto& [index, name] : kToolCursors) {
    HCURSOR handle = LoadCursor(nullptr, AnsiString(name));
    if (handle) Screen->SetCursors(index, handle);  // none: the default cursor shows
  }
}
