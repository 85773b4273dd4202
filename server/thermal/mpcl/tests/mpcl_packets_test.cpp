// MPCL lines and packets byte for byte, and read back with the reference
// reader.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/thermal/mpcl/mpcl_job.h"
#include "server/thermal/mpcl/tests/mpcl_reference_reader.h"

using namespace thermal;

namespace {

const std::string CRLF = "\r\n";

std::unique_ptr<Text> MakeText(int x, int y, const char* s, int angle = 0) {
  auto t = std::make_unique<Text>();
  t->x1 = x;
  t->y1 = y;
  t->angle = angle;
  t->font_height = t->font_width = 10;
  t->text.fill(0);
  std::snprintf(t->text.data(), t->text.size(), "%s", s);
  return t;
}
std::unique_ptr<Mok> MakeField(int id, int x = 10, int y = 20, int max = 20) {
  auto m = std::make_unique<Mok>();
  m->field_id = id;
  m->x1 = x;
  m->y1 = y;
  m->max_length = max;
  m->font_height = m->font_width = 10;
  return m;
}
std::unique_ptr<Barcode> MakeBarcode(int id, int x = 5, int y = 10) {
  auto b = std::make_unique<Barcode>();
  b->field_id = id;
  b->x1 = x;
  b->y1 = y;
  return b;
}

// A label of elements and the packets it gives.
struct Packets : ::testing::Test {
  mpcl::Variables vars;
  mpcl::TMpclJob job;
  std::vector<std::unique_ptr<Bazowy>> owned;
  std::vector<mpcl::TElementState> states;
  void SetUp() override {
    screen_dpi = 96;
    job.Mokvane = &vars;
  }
  void TearDown() override { screen_dpi = 96; }
  template <class T>
  T* Add(std::unique_ptr<T> e) {
    T* raw = e.get();
    owned.push_back(std::move(e));
    return raw;
  }
  std::vector<Bazowy*> List() {
    std::vector<Bazowy*> l;
    for (auto& e : owned) l.push_back(e.get());
    states.resize(owned.size());
    return l;
  }
  std::string Format(int width = 50, int height = 50) {
    auto l = List();
    return mpcl::FormatPacket(width, height, l.data(), states.data(), static_cast<int>(l.size()), job);
  }
  std::string Batch(std::uint16_t ilosc = 1) {
    auto l = List();
    return mpcl::BatchPacket(ilosc, l.data(), states.data(), static_cast<int>(l.size()), job);
  }
  std::string Both(std::uint16_t ilosc = 1, int width = 50, int height = 50) {
    std::string f = Format(width, height);
    return f + Batch(ilosc);
  }
  // The lines of one element on a 50 mm high label (format, then batch).
  std::pair<std::string, std::string> Lines(std::unique_ptr<Bazowy> e) {
    owned.clear();
    owned.push_back(std::move(e));
    const std::string head = "{\r\nF,1,A,T,G,400,400,\"NORVEL\"|\r\n";
    std::string f = Format();
    std::string b = Batch();
    EXPECT_EQ(f.substr(0, head.size()), head);
    EXPECT_EQ(b.substr(0, 13), "{\r\nB,1,N,1|\r\n");
    return {f.substr(head.size(), f.size() - head.size() - 3), b.substr(13, b.size() - 13 - 3)};
  }
};

}  // namespace

TEST(MpclFont, ChoiceByTheBestWholeMagnification) {
  struct Case {
    int size, width;
    unsigned font, height, wmag;
  } cases[] = {
      {10, 10, 2, 1, 3},    // remainders 42, 90, 58
      {12, 10, 1, 1, 1},    // 71, 9, 70
      {5, 10, 3, 0, 1},     // 71, 45, 29
      {100, 100, 1, 7, 7},  // magnifications 9 and 12 capped
      {128, 10, 2, 0, 3},   // twice the size taken as a byte: 0
  };
  for (const auto& c : cases) {
    const auto f = mpcl::ChooseFont(static_cast<std::uint8_t>(c.size), static_cast<std::uint8_t>(c.width));
    EXPECT_EQ(f.font, c.font) << c.size;
    EXPECT_EQ(f.height, c.height) << c.size;
    EXPECT_EQ(f.width, c.wmag) << c.size;
  }
}

TEST_F(Packets, EmptyLabelHeaders) {
  EXPECT_EQ(Format(50, 30), "{\r\nF,1,A,T,G,240,400,\"NORVEL\"|\r\n}\r\n");
  EXPECT_EQ(job.tag_h, 240);
  EXPECT_EQ(Batch(0), "{\r\nB,1,N,0|\r\n}\r\n");
  EXPECT_EQ(Batch(65535), "{\r\nB,1,N,65535|\r\n}\r\n");
}

// The lower layer (1) comes first in both packets, each layer in element
// order.
TEST_F(Packets, LayerOrder) {
  vars[0] = "v1";
  vars[1] = "v2";
  Add(MakeText(10, 20, "U"))->layer = 0;
  Add(MakeField(1))->layer = 0;
  Add(MakeText(10, 20, "L"));
  Add(MakeField(2));
  const std::string f = Format();
  EXPECT_EQ(f,
            "{\r\nF,1,A,T,G,400,400,\"NORVEL\"|\r\n"
            "C,215,80,0,2,1,3,B,L,0,0,\"L\"|\r\n"
            "T,1,30,V,215,80,0,2,1,3,B,L,0,0|\r\n"
            "C,215,80,0,2,1,3,B,L,0,0,\"U\"|\r\n"
            "T,2,30,V,215,80,0,2,1,3,B,L,0,0|\r\n"
            "}\r\n");
  EXPECT_EQ(Batch(4), "{\r\nB,1,N,4|\r\n1,\"v2\"|\r\n2,\"v1\"|\r\n}\r\n");
}

TEST_F(Packets, ElementLinesByteExact) {
  struct Case {
    std::unique_ptr<Bazowy> e;
    std::string format, batch;
  };
  std::vector<Case> cases;
  auto add = [&](std::unique_ptr<Bazowy> e, std::string f, std::string b = "") {
    cases.push_back({std::move(e), std::move(f), std::move(b)});
  };
  // Texts: h = 28 dots, the anchor moved by 25 along the rotation.
  add(MakeText(10, 20, "ABC"), "C,215,80,0,2,1,3,B,L,0,0,\"ABC\"|\r\n");
  add(MakeText(10, 20, "ABC", 90), "C,240,105,0,2,1,3,B,L,0,1,\"ABC\"|\r\n");
  add(MakeText(10, 20, "ABC", 180), "C,265,80,0,2,1,3,B,L,0,2,\"ABC\"|\r\n");
  add(MakeText(10, 20, "ABC", 359), "C,240,55,0,2,1,3,B,L,0,3,\"ABC\"|\r\n");
  add(MakeText(10, 20, "ABC", 450), "C,240,105,0,2,1,3,B,L,0,1,\"ABC\"|\r\n");  // taken modulo 360
  add(MakeText(-5, 48, "ABC"), "C,0,0,0,2,1,3,B,L,0,0,\"ABC\"|\r\n");         // off the label: 0
  add(MakeText(10, 20, "\xA5\xB3\xF3\xBF"), "C,215,80,0,2,1,3,B,L,0,0,\"Aloz\"|\r\n");
  {
    auto t = MakeText(10, 20, "ABC");
    t->char_extra = -3;
    add(std::move(t), "C,215,80,0,2,1,3,B,L,0,0,\"ABC\"|\r\n");
    t = MakeText(10, 20, "ABC");
    t->char_extra = 2;
    t->opaque = 2;
    add(std::move(t), "C,215,80,4,2,1,3,W,L,0,0,\"ABC\"|\r\n");
  }
  // Data fields: the definition, then the data line.
  add(MakeField(1), "T,1,30,V,215,80,0,2,1,3,B,L,0,0|\r\n", "1,\"\"|\r\n");
  vars[2] = "A5901234123457";
  add(MakeField(3, 10, 20, 13), "T,1,30,V,215,80,0,2,1,3,B,L,0,0|\r\n", "1,\"5901234123457\"|\r\n");
  vars[4] = std::string(45, 'x');
  add(MakeField(5, 10, 20, 40), "T,1,30,V,215,80,0,2,1,3,B,L,0,0|\r\n", "1,\"" + std::string(30, 'x') + "\"|\r\n");
  add(MakeField(5, 10, 20, 10), "T,1,30,V,215,80,0,2,1,3,B,L,0,0|\r\n", "1,\"" + std::string(10, 'x') + "\"|\r\n");
  vars[5] = "a\"b|c\r\nd{e}f\x01g\x7Fh\xB9";
  add(MakeField(6), "T,1,30,V,215,80,0,2,1,3,B,L,0,0|\r\n", "1,\"abcdefgha\"|\r\n");
  // Barcodes: Code 39 with the defaults, narrow 4, wide 12, width 188.
  vars[19] = "E12345";
  add(MakeBarcode(20), "B,1,30,F,112,40,4,3,208,8,L,0|\r\n", "1,\"12345\"|\r\n");
  vars[20] = "A590123412345";
  {
    auto b = MakeBarcode(21);
    b->description = 1;
    // Twelve digits define the field; the batch refuses them (no check digit).
    add(std::move(b), "B,1,13,F,136,40,7,4,184,7,L,0|\r\n", "");
  }
  vars[21] = "B96385074";
  {
    auto b = MakeBarcode(22);
    b->size = 1;
    b->rotation = 1;
    add(std::move(b), "B,1,8,F,320,248,6,2,208,8,L,1|\r\n", "1,\"96385074\"|\r\n");
  }
  vars[22] = "C036000291452";
  {
    auto b = MakeBarcode(23);
    b->rotation = 2;
    add(std::move(b), "B,1,12,F,528,40,1,4,208,8,L,2|\r\n", "1,\"036000291452\"|\r\n");
  }
  vars[23] = "D04252614";
  {
    auto b = MakeBarcode(24);
    b->rotation = 3;
    add(std::move(b), "B,1,7,F,320,0,2,4,208,8,L,3|\r\n", "1,\"04252614\"|\r\n");
  }
  // Code 39 densities by module width and ratio.
  struct Dens {
    int module, ratio;
    unsigned density;
  } dens[] = {{15, 10, 4}, {12, 10, 5}, {10, 5, 6}};
  for (const auto& d : dens) {
    auto b = MakeBarcode(20);
    b->module_mils = static_cast<std::uint8_t>(d.module);
    b->ratio = static_cast<std::uint8_t>(d.ratio);
    add(std::move(b), "B,1,30,F,112,40,4," + std::to_string(d.density) + ",208,8,L,0|\r\n", "1,\"12345\"|\r\n");
  }
  // Lines: level or upright only; a width of 0.1 mm is one dot.
  {
    auto l = std::make_unique<Line>();
    l->x1 = 10, l->y1 = 10, l->x2 = 40, l->y2 = 10, l->pen_width = 3;
    add(std::move(l), "L,S,320,80,320,320,2,\"\"|\r\n");
    l = std::make_unique<Line>();
    l->x1 = 10, l->y1 = 10, l->x2 = 10, l->y2 = 60, l->pen_width = 1;
    add(std::move(l), "L,S,320,80,0,80,1,\"\"|\r\n");
    l = std::make_unique<Line>();
    l->x1 = 10, l->y1 = 10, l->x2 = 40, l->y2 = 20;
    add(std::move(l), "");
  }
  // Boxes, also with their corners stored the other way round.
  for (bool swapped : {false, true}) {
    auto s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 5, s->x2 = 30, s->y2 = 15, s->pen_width = 3;
    if (swapped) std::swap(s->x1, s->x2), std::swap(s->y1, s->y2);
    add(std::move(s), "Q,280,80,360,240,2,\"\"|\r\n");
    s = std::make_unique<Shape>();
    s->x1 = 10, s->y1 = 5, s->x2 = 30, s->y2 = 25, s->filled = 1;
    if (swapped) std::swap(s->y1, s->y2);
    add(std::move(s),
        "L,V,200,80,0,160,75,\"\"|\r\nL,V,275,80,0,160,75,\"\"|\r\nL,V,350,80,0,160,10,\"\"|\r\n");
  }
  add(std::make_unique<Image>(), "");
  for (auto& c : cases) {
    const std::string want = c.format;
    const auto [f, b] = Lines(std::move(c.e));
    EXPECT_EQ(f, want);
    EXPECT_EQ(b, c.batch) << want;
  }
}

TEST_F(Packets, WhatPrintsNothing) {
  // An empty barcode, then layer 0 / layer 1 elements painted in the other
  // pass, then texts and fields while the screen resolution is unknown.
  auto noBar = MakeBarcode(9);
  EXPECT_EQ(Lines(std::move(noBar)), std::make_pair(std::string(), std::string()));
  vars[0] = "v";
  for (std::uint8_t layer : {0, 1}) {
    auto f = MakeField(1);
    f->layer = layer;
    mpcl::TElementState own;
    job.load_format_ = true;
    EXPECT_EQ(mpcl::Paint(*f, own, layer ^ 1, job), "");
    EXPECT_NE(mpcl::Paint(*f, own, layer, job), "");
  }
  screen_dpi = 0;
  owned.clear();
  Add(MakeText(1, 1, "X"));
  Add(MakeField(1));
  Add(MakeField(1))->layer = 0;
  EXPECT_EQ(Format(), "{\r\nF,1,A,T,G,400,400,\"NORVEL\"|\r\n}\r\n");
  EXPECT_EQ(Batch(), "{\r\nB,1,N,1|\r\n}\r\n");
}

// Field numbers go in render order (layer 1, then layer 0), to at most 14;
// an empty barcode takes none, and a field without a number has no data.
TEST_F(Packets, FieldNumbering) {
  struct Case {
    const char* name;
    int fields;
    bool emptyBarcodeFirst;
    int upper;  // how many of the fields are on layer 0
    std::vector<int> data;  // field ids in the batch, in order
  } cases[] = {
      {"sixteen fields", 16, false, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"empty barcode", 3, true, 0, {1, 2, 3}},
      {"upper layer last", 3, false, 2, {3, 1, 2}},
  };
  for (const auto& c : cases) {
    owned.clear();
    vars = {};
    if (c.emptyBarcodeFirst) Add(MakeBarcode(300));
    for (int i = 0; i < c.fields; ++i) {
      vars[i] = "v" + std::to_string(i + 1);
      Add(MakeField(i + 1, 1, 1 + i))->layer = i < c.upper ? 0 : 1;
    }
    const auto read = mpclref::Read(Both());
    ASSERT_EQ(read.error, "") << c.name;
    ASSERT_EQ(read.kinds, "FB");
    EXPECT_EQ(read.formats[0].texts.size(), c.data.size()) << c.name;
    EXPECT_EQ(mpclref::Check(read.formats[0], read.batches[0]), "") << c.name;
    std::vector<int> ids;
    for (std::size_t k = 0; k < read.batches[0].data.size(); ++k) {
      EXPECT_EQ(read.batches[0].data[k].first, static_cast<int>(k + 1)) << c.name;
      // Field id 3 drops its first character, the others keep it.
      const std::string& v = read.batches[0].data[k].second;
      ids.push_back(std::stoi(v.substr(v.find_first_of("0123456789"))));
    }
    EXPECT_EQ(ids, c.data) << c.name;
  }
  // The barcode and a field share the count.
  owned.clear();
  vars[19] = "E1";
  for (int i = 0; i < 14; ++i) Add(MakeField(1));
  Add(MakeBarcode(20));
  EXPECT_EQ(Format().find("\r\nB,"), std::string::npos);
  EXPECT_EQ(states.back().field_nb, 0);
  EXPECT_EQ(Batch().find("\"1\""), std::string::npos);
}

// A filled box taller than the old render buffer sends every band.
TEST_F(Packets, TallFilledBoxSendsAllBands) {
  auto s = std::make_unique<Shape>();
  s->x1 = 0, s->y1 = 0, s->x2 = 10, s->y2 = 600, s->filled = 1;
  Add(std::move(s));
  const auto read = mpclref::Read(Format(50, 600));
  ASSERT_EQ(read.error, "");
  const auto& lines = read.formats[0].lines;
  ASSERT_EQ(lines.size(), 65u);  // 4800 dots: 64 bands of 75 and the rest 0
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].row, static_cast<int>(75 * i));
    EXPECT_EQ(lines[i].thickness, i < 64 ? 75 : 0);
  }
}

// A label's fixed texts and its variables hold the bytes that could end a
// string, a line or a packet: the reader finds exactly the packets and the
// lines meant, and barcode values the symbology cannot encode are refused.
TEST_F(Packets, HostileValuesStayInsideTheirStrings) {
  const char* hostile[] = {"a\"b", "x|y", "{z}", "p\r\nq", "}\r\n{\r\nB,1,N,999|\r\n}\r\n", "s\x02t", "d\x7F" "e",
                           "`c`"};
  for (const char* h : hostile) {
    owned.clear();
    vars = {};
    vars[0] = h;
    vars[1] = std::string("E12") + h;
    vars[2] = "A5901234123457";
    Add(MakeText(1, 2, h));
    Add(MakeField(1, 1, 10, 40));
    Add(MakeBarcode(2, 1, 20));
    Add(MakeBarcode(0, 1, 30));
    job.blad.clear();
    const auto read = mpclref::Read(Both(3));
    ASSERT_EQ(read.error, "") << h;
    ASSERT_EQ(read.kinds, "FB") << h;
    const auto& f = read.formats[0];
    EXPECT_EQ(f.order, "CTBB") << h;
    EXPECT_EQ(f.constants[0].text.find_first_of("\"|{}\r\n\x02\x7F"), std::string::npos) << h;
    const auto& b = read.batches[0];
    EXPECT_EQ(b.quantity, 3);
    ASSERT_EQ(b.data.size(), 2u) << h;  // the Code 39 value with them is refused
    EXPECT_EQ(b.data[0].first, 1);
    EXPECT_EQ(b.data[1], std::make_pair(3, std::string("5901234123457")));
    EXPECT_EQ(mpclref::Check(f, b), "") << h;
    EXPECT_FALSE(job.blad.empty()) << h;
  }
}

TEST_F(Packets, RefusedBarcodeValues) {
  struct Case {
    const char* value;
    const char* blad;
  } cases[] = {
      {"A5901234123458", "B\xB3\x61\x64 znaku w kodzie (spoza dopuszcalnego zbioru)"},  // check digit
      {"A59012", "B\xB3\xB9\x64 d\xB3ugo\x9C\x63i kodu"},
      {"E12345", ""},
  };
  for (const auto& c : cases) {
    owned.clear();
    vars[2] = c.value;
    Add(MakeBarcode(0));
    job.blad.clear();
    Format();
    const std::string b = Batch();
    EXPECT_EQ(job.blad, c.blad) << c.value;
    EXPECT_EQ(b.find("1,\"") != std::string::npos, *c.blad == 0) << c.value;
  }
}

TEST_F(Packets, ReferenceReaderReadsAWholeLabel) {
  vars[0] = "Ser";
  vars[2] = "A5901234123457";
  Add(MakeText(10, 20, "ABC", 90));
  Add(MakeField(1, 2, 3));
  Add(MakeBarcode(0, 5, 10));
  auto l = std::make_unique<Line>();
  l->x1 = 2, l->x2 = 22, l->y1 = l->y2 = 7, l->pen_width = 4;
  Add(std::move(l));
  auto s = std::make_unique<Shape>();
  s->x1 = 1, s->y1 = 1, s->x2 = 9, s->y2 = 9, s->pen_width = 5;
  Add(std::move(s));
  Add(std::make_unique<Image>());
  const auto read = mpclref::Read(Both(2, 56, 30));
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.kinds, "FB");
  const auto& f = read.formats[0];
  EXPECT_EQ(f.length, 240);
  EXPECT_EQ(f.width, 448);
  EXPECT_EQ(f.name, "NORVEL");
  EXPECT_EQ(f.order, "CTBLQ");
  EXPECT_EQ(f.constants[0].rot, 1);
  EXPECT_EQ(f.constants[0].col, 105);
  EXPECT_EQ(f.texts[0].number, 1);
  EXPECT_EQ(f.texts[0].row, 240 - 24 - 25);
  EXPECT_EQ(f.barcodes[0].number, 2);
  EXPECT_EQ(f.barcodes[0].symbology, 7);
  EXPECT_EQ(f.barcodes[0].chars, 13);
  EXPECT_EQ(f.lines[0].thickness, 3);
  EXPECT_EQ(f.boxes[0].thickness, 4);
  const auto& b = read.batches[0];
  EXPECT_EQ(b.quantity, 2);
  ASSERT_EQ(b.data.size(), 2u);
  EXPECT_EQ(b.data[0], std::make_pair(1, std::string("Ser")));
  EXPECT_EQ(b.data[1], std::make_pair(2, std::string("5901234123457")));
  EXPECT_EQ(mpclref::Check(f, b), "");
  // The reader itself refuses what the printer would misread.
  for (const char* bad : {"{\r\nB,1,N,1|\r\n1,\"a\"b\"|\r\n}\r\n", "{\r\nB,1,N,1|\r\n1,\"a\r\nb\"|\r\n}\r\n",
                          "{\r\nB,1,N,1|\r\n", "x{\r\nB,1,N,1|\r\n}\r\n", "{\r\nB,1,N,1|\r\n1,\"a\"|2,\"b\"|\r\n}}"})
    EXPECT_NE(mpclref::Read(bad).error, "") << bad;
  mpclref::Batch stray{1, 1, 'N', {{7, "x"}}};
  EXPECT_NE(mpclref::Check(f, stray), "");
}
