// Writes the seed corpora of the label-job, picture and band project fuzz
// targets:
//   qx_fuzz_seeds FOLDER
// makes FOLDER/label_jobs, FOLDER/pictures and FOLDER/band_project. The
// labels are written by the editor's label writer, the band projects by the
// print engine's project writer, the uncompressed pictures by the bitmap
// layer's BMP writer; the run-length compressed ones are encoded here, since
// nothing in the system writes them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "labeldoc/dib.h"
#include "labeldoc/editor_view.h"
#include "labeldoc/elements.h"
#include "labeldoc/label_file.h"
#include "lib/print/fuzz/band_seeds.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "server/thermal/fuzz/fuzz_input.h"

namespace {

void Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
}

// A w x h picture of the given format: a white field, a black frame and a
// red and a grey diagonal, as the bitmap layer writes it.
std::vector<std::uint8_t> Drawn(TPixelFormat format, int w, int h) {
  TBitmap b;
  b.SetPixelFormat(format);
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, w, h));
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(0, 0, w, h);
  c->Pen()->SetColor(clRed);
  c->MoveTo(0, 0);
  c->LineTo(w, h);
  c->Pen()->SetColor(RGB(100, 100, 100));
  c->MoveTo(w, 0);
  c->LineTo(0, h);
  return b.SaveToMemory();
}

// A run-length compressed BMP of w x h pixels (bpp 8 or 4): each row a run
// of colour 1 and a literal block of colours 0 and 2, then the end of the
// picture; RLE8 skips its third row with a move.
std::vector<std::uint8_t> Rle(int bpp, int w, int h) {
  std::vector<std::uint8_t> data;
  for (int y = 0; y < h; ++y) {
    if (y == 2 && bpp == 8) {
      data.insert(data.end(), {0, 2, 0, 1});  // move one row up
      continue;
    }
    data.insert(data.end(), {static_cast<std::uint8_t>(w - 4), static_cast<std::uint8_t>(bpp == 8 ? 1 : 0x11)});
    if (bpp == 8) data.insert(data.end(), {0, 4, 0, 2, 0, 2});
    else data.insert(data.end(), {0, 4, 0x02, 0x02});
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  const std::uint32_t colours = bpp == 8 ? 256 : 16;
  std::vector<std::uint8_t> f;
  auto u16 = [&f](std::uint32_t v) {
    f.push_back(static_cast<std::uint8_t>(v));
    f.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&u16](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  f.push_back('B');
  f.push_back('M');
  u32(offset + static_cast<std::uint32_t>(data.size()));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<std::uint32_t>(w));
  u32(static_cast<std::uint32_t>(h));
  u16(1);
  u16(static_cast<std::uint32_t>(bpp));
  u32(bpp == 8 ? 1 : 2);
  u32(static_cast<std::uint32_t>(data.size()));
  u32(3780);
  u32(3780);
  u32(colours);
  u32(0);
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::uint8_t v = i == 0 ? 0 : i == 1 ? 255 : 128;
    f.insert(f.end(), {v, v, static_cast<std::uint8_t>(i == 2 ? 255 : v), 0});
  }
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// A label of every kind of element with the picture given.
std::vector<std::uint8_t> LabelWith(const std::vector<std::uint8_t>& bmp, const std::filesystem::path& scratch) {
  EditorView view(96);
  SetCurrentView(&view);
  TBitmap surface(100, 100);
  TCanvas* c = surface.Canvas();
  TLabelDocument doc;
  doc.label_width = 60;
  doc.label_height = 40;
  auto t = std::make_unique<TextStatic>();
  t->SetText("Nazwa towaru");
  t->x1 = 2;
  t->y1 = 2;
  t->Startup(c);
  doc.elements.push_back(std::move(t));
  for (int id : {1, 24, 155}) {
    auto m = std::make_unique<Mok>();
    m->field_id = id;
    m->max_length = 12;
    m->x1 = 2;
    m->y1 = static_cast<std::int16_t>(8 + id % 20);
    m->Startup(c);
    doc.elements.push_back(std::move(m));
  }
  auto b = std::make_unique<Barcode>();
  b->field_id = 3;
  b->x1 = 20;
  b->y1 = 10;
  b->height = 8;
  doc.elements.push_back(std::move(b));
  auto l = std::make_unique<Line>();
  l->x1 = 1;
  l->y1 = 30;
  l->x2 = 50;
  l->y2 = 32;
  l->width = 2;
  doc.elements.push_back(std::move(l));
  auto s = std::make_unique<Shape>();
  s->x1 = 40;
  s->y1 = 2;
  s->x2 = 58;
  s->y2 = 12;
  doc.elements.push_back(std::move(s));
  for (bool natural : {false, true}) {
    auto im = std::make_unique<Image>();
    im->x1 = 30;
    im->y1 = 20;
    im->x2 = 45;
    im->y2 = 30;
    im->natural = natural;
    im->SetPicture(labelfile::Dib::FromBmp(bmp.data(), bmp.size()));
    doc.elements.push_back(std::move(im));
  }
  for (auto& e : doc.elements) e->GetFrame(nullptr);
  SetCurrentView(nullptr);
  const auto path = scratch / "seed.qxs";
  if (WriteLabelFile(AnsiString(path.string()), doc) != TLabelFileError::None) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The picture with its stated height replaced: compressed data that ends
// early stays a valid picture, whatever height it claims.
std::vector<std::uint8_t> Claiming(std::vector<std::uint8_t> bmp, std::uint32_t height) {
  for (int i = 0; i < 4; ++i) bmp[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  return bmp;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  EnsureGuiApplication();
  const std::filesystem::path out(argv[1]);
  const auto jobs = out / "label_jobs", pictures = out / "pictures", bands = out / "band_project";
  std::filesystem::create_directories(jobs);
  std::filesystem::create_directories(pictures);
  std::filesystem::create_directories(bands);

  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bmps = {
      {"1bit", Drawn(pf1bit, 24, 10)},  {"4bit", Drawn(pf4bit, 17, 9)},  {"8bit", Drawn(pf8bit, 30, 12)},
      {"24bit", Drawn(pf24bit, 13, 7)}, {"32bit", Drawn(pf32bit, 9, 9)}, {"rle8", Rle(8, 20, 6)},
      {"rle4", Rle(4, 21, 5)}, {"rle8-claiming", Claiming(Rle(8, 8, 6), 201326591)}};
  for (const auto& [name, bmp] : bmps) {
    Save(pictures / (std::string(name) + ".bin"), qxfuzz::PictureInput(20, 10, false, bmp));
    Save(pictures / (std::string(name) + "-natural.bin"), qxfuzz::PictureInput(5, 5, true, bmp));
  }

  const std::string values = "Chleb razowy\n12,50\n5901234123457\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
                             "Uwagi do towaru";
  const auto label_1bit = LabelWith(bmps[0].second, out);
  const auto label_rle = LabelWith(bmps[5].second, out);
  std::filesystem::remove(out / "seed.qxs");
  if (label_1bit.empty() || label_rle.empty()) {
    std::fprintf(stderr, "cannot write the seed labels\n");
    return 1;
  }
  // Three bands, the middle one with a picture: a drawn one, and a
  // compressed one of about a hundred bytes claiming 16,384 x 8,192 pixels.
  if (qxseeds::BandProjectWithPicture(bands / "drawn-picture.qbd", Drawn(pf1bit, 32, 10)).empty() ||
      qxseeds::BandProjectWithPicture(bands / "claiming-picture.qbd", qxseeds::ClaimingRleBmp()).empty()) {
    std::fprintf(stderr, "cannot write the seed band projects\n");
    return 1;
  }

  static const char* const kNames[] = {"driver", "dpl", "tspl", "zpl", "epl", "mpcl"};
  for (std::uint8_t b = 0; b < qxfuzz::kBuilds; ++b) {
    const auto build = static_cast<qxfuzz::Build>(b);
    Save(jobs / (std::string(kNames[b]) + ".bin"), qxfuzz::JobInput(build, values, label_1bit));
    Save(jobs / (std::string(kNames[b]) + "-rle.bin"), qxfuzz::JobInput(build, values, label_rle));
  }
  return 0;
}
