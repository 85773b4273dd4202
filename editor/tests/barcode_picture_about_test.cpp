/*
 * Drives the barcode, presentation choice, picture and about dialogs as live forms and checks
 * their controls, modal results and the values left in barcode_exchange and image_exchange. Those
 * two are globals, so the fixture resets them, along with queued answers and the message box log,
 * before each test. A test fills the exchange element, shows the dialog by calling FormShow or
 * through Run, acts on it and then inspects the exchange element. Picture tests use sample files
 * and altered copies of them, and some write the element to a record and load it back. Several
 * tests also save PNG pictures of the forms in the build folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lib/about/about_box.h"
#include "editor/barcode_dialog.h"
#include "editor/bc_choice_dialog.h"
#include "editor/image_dialog.h"
#include "labeldoc/dib.h"
#include "labeldoc/editor_view.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/system/file_system.h"
#include "platform/system/process.h"

using namespace qx::gui::testing;

namespace {

std::string Text(TControl* c) { return WideToUtf8(c->GetText()); }
std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }
// Built from the source folder, so the samples are found whatever the working directory is.
std::string Data(const char* name) { return std::string(QX_SOURCE_DIR) + "/editor/tests/data/" + name; }

// A file that cannot be opened gives an empty vector and no error, so a test that depends on the
// contents should check the size first.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Writes the low byte first, the order BMP headers use: 11500 becomes EC 2C 00 00 in hexadecimal.
// There is no range check, so the buffer must hold four bytes from the given offset.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The dialogs work on global state, so this fixture gives each test a known start and a temporary
// folder of its own.
class Dialogs : public ::testing::Test {
 protected:
  // The view is set before a test body builds any dialog. The modal timeout is there so that a
  // dialog which no driver closes does not stall the whole run.
  void SetUp() override {
    SetCurrentView(&view);
    ClearModalDrivers();
    ClearDialogAnswers();
    ClearMessageBoxAnswers();
    ClearMessageBoxLog();
    SetModalTimeout(5000);
    barcode_exchange = Barcode();
    image_exchange = Image();
    dir = CreateTempDirectory("qx-dialogs-");
    ASSERT_FALSE(dir.empty());
  }
  // The global view pointer is cleared while the view member still exists, so it never dangles
  // between tests. Handling the pending messages last keeps them from reaching the next test's
  // dialog.
  void TearDown() override {
    SetCurrentView(nullptr);
    ClearModalDrivers();
    ClearDialogAnswers();
    SetModalTimeout(0);
    Application->ProcessMessages();
  }
  // The driver is queued first because ShowModal returns only once the dialog has closed. The
  // drive function therefore has to end the dialog itself, with F2, Escape or Close.
  static TModalResult Run(TCustomForm& d, const std::function<void()>& drive) {
    DriveNextModal([&](TCustomForm*) { drive(); });
    return d.ShowModal();
  }
  // The focus may arrive only through message handling, hence the wait of up to a second. Running
  // out of time is not reported here; the checks that follow would show it.
  static void Focus(TWinControl* c) {
    c->SetFocus();
    ProcessMessagesUntil([c] { return c->Focused(); }, 1000);
  }
  static void SavePng(TControl* c, const char* name) {
    EXPECT_TRUE(SaveControlToPng(c, AnsiString(QX_BINARY_DIR) + "/editor/" + name));
  }
  // The temporary stream is closed at the end of the statement, so the file is complete when its
  // path is returned. Reusing a name overwrites the earlier file.
  std::string Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  EditorView view{96};
  AnsiString dir;
};

// ---- barcode dialog ---------------------------------------------------------

std::vector<std::string> Items(TRadioGroup* g) {
  std::vector<std::string> out;
  for (int i = 0; i < g->Items()->Count(); ++i) out.push_back(Utf8(g->Items()->Strings(i)));
  return out;
}
// A group with nothing selected gives "-", which keeps a missing selection apart from any real
// item in a failed comparison.
std::string Selected(TRadioGroup* g) {
  return g->ItemIndex() < 0 ? std::string("-") : Utf8(g->Items()->Strings(g->ItemIndex()));
}

// From module 20 up the list has twelve ratios in two columns, below it four in one. An index past
// the end is shown as the last item, 1.8: this happens to 11 on the short list and to 200 on the
// long one.
TEST_F(Dialogs, BarcodeRatioListFollowsTheModuleWidth) {
  Td_barcode d(nullptr);
  struct Case {
    int module, ratio;
    std::size_t items;
    int columns;
    const char* shown;
  } cases[] = {{20, 4, 12, 2, "2.4"}, {50, 11, 12, 2, "1.8"}, {19, 3, 4, 1, "1.8"},
               {4, 0, 4, 1, "2.0"},   {19, 11, 4, 1, "1.8"}, {25, 200, 12, 2, "1.8"}};
  for (const Case& c : cases) {
    barcode_exchange.module = static_cast<unsigned char>(c.module);
    barcode_exchange.ratio = static_cast<unsigned char>(c.ratio);
    d.FormShow(nullptr);
    EXPECT_EQ(Items(d.rg_ratio).size(), c.items) << c.module;
    EXPECT_EQ(d.rg_ratio->Columns(), c.columns) << c.module;
    EXPECT_EQ(Selected(d.rg_ratio), c.shown) << c.module << " " << c.ratio;
    // Showing writes no ratio: a stored short-list ratio stays as it is.
    EXPECT_EQ(barcode_exchange.ratio, c.ratio) << c.module;
  }
  barcode_exchange.module = 20;
  d.FormShow(nullptr);
  EXPECT_EQ(Items(d.rg_ratio), (std::vector<std::string>{"2.0", "2.1", "2.2", "2.3", "2.4", "2.5", "2.6", "2.7",
                                                         "2.8", "2.9", "3.0", "1.8"}));
  barcode_exchange.module = 19;
  d.FormShow(nullptr);
  EXPECT_EQ(Items(d.rg_ratio), (std::vector<std::string>{"2.0", "2.1", "2.2", "1.8"}));
}

// The ratio is stored as an index, and the same index means different ratios on the two lists: 3
// is 1.8 on the short list and 2.3 on the long one. A click writes the index to barcode_exchange
// at once, without waiting for OK.
TEST_F(Dialogs, BarcodeTypedWidthsRebuildOnlyAcrossTwentyMils) {
  Td_barcode d(nullptr);
  barcode_exchange.module = 25;
  barcode_exchange.ratio = 6;
  d.FormShow(nullptr);
  d.rg_ratio->SetItemIndex(8);  // the user's click: "2.8"
  EXPECT_EQ(barcode_exchange.ratio, 8);
  d.e_baseX->SetText(u"30");
  EXPECT_EQ(Items(d.rg_ratio).size(), 12u);
  EXPECT_EQ(Selected(d.rg_ratio), "2.8");
  // Crossing below 20 by typing selects the first item when the old index, here 8, does not fit
  // the short list. This differs from FormShow, which shows the last item for such an index.
  d.e_baseX->SetText(u"15");
  EXPECT_EQ(Items(d.rg_ratio).size(), 4u);
  EXPECT_EQ(Selected(d.rg_ratio), "2.0");
  d.rg_ratio->SetItemIndex(3);  // "1.8" on the short list
  EXPECT_EQ(barcode_exchange.ratio, 3);
  d.e_baseX->SetText(u"25");
  EXPECT_EQ(Items(d.rg_ratio).size(), 12u);
  EXPECT_EQ(Selected(d.rg_ratio), "2.3");  // the work element's index
  d.rg_ratio->SetItemIndex(11);
  EXPECT_EQ(barcode_exchange.ratio, 11);
  EXPECT_EQ(Selected(d.rg_ratio), "1.8");
}

// Typing a height below 7 resets both description groups to their "none" item and disables them,
// and going back to 7 enables them without restoring the choice. A low height that was already
// stored must not trigger that reset when the dialog is merely shown and confirmed.
TEST_F(Dialogs, BarcodeDescriptionsNeedSevenMillimetres) {
  Td_barcode d(nullptr);
  barcode_exchange.height = 7;
  barcode_exchange.ean_text = 1;
  barcode_exchange.code_text = 1;
  d.FormShow(nullptr);
  EXPECT_TRUE(d.rg_dsc_ean->Enabled());
  EXPECT_TRUE(d.rg_dsc_39->Enabled());
  d.e_height->SetText(u"6");
  EXPECT_EQ(Selected(d.rg_dsc_ean), "Nie");
  EXPECT_EQ(Selected(d.rg_dsc_39), "Brak");
  EXPECT_FALSE(d.rg_dsc_ean->Enabled());
  EXPECT_FALSE(d.rg_dsc_39->Enabled());
  d.e_height->SetText(u"7");
  EXPECT_TRUE(d.rg_dsc_ean->Enabled());
  EXPECT_TRUE(d.rg_dsc_39->Enabled());
  EXPECT_EQ(Selected(d.rg_dsc_ean), "Nie");

  // A stored low barcode keeps its descriptions, shown disabled.
  barcode_exchange.height = 5;
  barcode_exchange.ean_text = 1;
  barcode_exchange.code_text = 2;
  EXPECT_EQ(Run(d, [&] { SimulateKey(VK_F2); }), mrOk);
  EXPECT_FALSE(d.rg_dsc_39->Enabled());
  EXPECT_EQ(barcode_exchange.ean_text, 1);
  EXPECT_EQ(barcode_exchange.code_text, 2);
  EXPECT_EQ(barcode_exchange.height, 5);
}

TEST_F(Dialogs, BarcodeHeightOutOfRangeKeepsTheLastAndOkStoresIt) {
  Td_barcode d(nullptr);
  barcode_exchange.height = 30;
  barcode_exchange.module = 12;
  // The size is shown as the last class, index 11, and OK stores that index in place of the 40.
  barcode_exchange.size = 40;  // from a file: beyond the last size class
  EXPECT_EQ(Run(d, [&] {
              Focus(d.e_height);
              d.e_height->SetText(u"61");
              // The height is checked when the edit loses the focus, so the test moves on with Tab
              // and waits for the focus to leave before it expects 30 again.
              SimulateKey(VK_TAB);
              ProcessMessagesUntil([&] { return !d.e_height->Focused(); }, 1000);
              EXPECT_EQ(Text(d.e_height), "30");
              EXPECT_EQ(Selected(d.rg_size), "SC11 (0.60)");
              d.e_x->SetText(u"12");
              d.e_y->SetText(u"7");
              d.rg_rotation->SetItemIndex(3);
              d.rg_layer->SetItemIndex(0);
              SimulateKey(VK_F2);
            }),
            mrOk);
  const Barcode& b = barcode_exchange;
  EXPECT_EQ(b.height, 30);
  EXPECT_EQ(b.module, 12);
  EXPECT_EQ(b.size, 11);
  EXPECT_EQ(b.x1, 12);
  EXPECT_EQ(b.y1, 7);
  EXPECT_EQ(b.orientation, 3);
  EXPECT_EQ(b.layer, 0);
}

// Ids 0 and 3 give the same title, while an id the catalogue does not know leaves just the prefix
// with no name after it.
TEST_F(Dialogs, BarcodeTitleNamesTheField) {
  Td_barcode d(nullptr);
  struct Case {
    std::int32_t field_id;
    const char* title;
  } cases[] = {{0, "Pole Mokvane:  KOD KRESKOWY"}, {3, "Pole Mokvane:  KOD KRESKOWY"}, {99999, "Pole Mokvane: "}};
  for (const Case& c : cases) {
    barcode_exchange.field_id = c.field_id;
    d.FormShow(nullptr);
    EXPECT_EQ(Utf8(d.Caption()), c.title) << c.field_id;
  }
}

// The click has already written 7 to barcode_exchange, and Escape does not take it back. Cancel
// protects the element only because the caller edits a copy; the second run shows the 7 still
// sitting in the exchange element.
TEST_F(Dialogs, BarcodeCancelAfterARatioClickLeavesTheElement) {
  Td_barcode d(nullptr);
  Barcode element;
  element.module = 22;
  element.ratio = 2;
  barcode_exchange = element;
  EXPECT_EQ(Run(d, [&] {
              d.rg_ratio->SetItemIndex(7);
              SimulateKey(VK_ESCAPE);
            }),
            mrCancel);
  // The caller copies nothing back on Cancel; the element is as it was.
  EXPECT_EQ(element.ratio, 2);
  EXPECT_EQ(Run(d, [&] { SimulateKey(VK_F2); }), mrOk);
  EXPECT_EQ(barcode_exchange.ratio, 7);
}

// ---- presentation choice ------------------------------------------------------

TEST_F(Dialogs, ChoiceAnswersByItemPointerAndArrow) {
  Td_bc_choice d(nullptr);
  TListBox* lb = d.lb_bc_choice;
  // The pointer moves onto the item, then the button is pressed and let go
  // there (the test driver's mouse reaches the list's frame, not its rows).
  auto click = [&](int index) {
    const TRect r = lb->ItemRect(index);
    const TPoint at(r.Left + 10, (r.Top + r.Bottom) / 2);
    d.lb_bc_choiceMouseMove(lb, TShiftState(), at.x, at.y);
    EXPECT_EQ(lb->ItemIndex(), index);
    d.lb_bc_choiceMouseUp(lb, mbLeft, TShiftState(), at.x, at.y);
  };
  EXPECT_EQ(Run(d, [&] { click(0); }), mrYes);
  EXPECT_EQ(Run(d, [&] { click(1); }), mrNo);
  // The list opens on its first item, so one Down selects the second and answers mrNo straight
  // away, with no further key.
  EXPECT_EQ(Run(d, [&] {
              Focus(lb);
              SimulateKey(VK_DOWN, TShiftState(), lb);
            }),
            mrNo);
  // Up on the first item changes nothing and must not answer, so the dialog is still open and has
  // to be closed by hand, which counts as Cancel.
  EXPECT_EQ(Run(d, [&] {
              Focus(lb);
              SimulateKey(VK_UP, TShiftState(), lb);  // already at the top
              EXPECT_EQ(lb->ItemIndex(), 0);
              d.Close();
            }),
            mrCancel);
  // The pointer's half of the 40-pixel client picks the item.
  d.FormShow(nullptr);
  EXPECT_EQ(lb->ItemIndex(), 0);
  // The rows are 20 pixels each, so 19 and 20 test the border between them, and 0 and 39 the outer
  // edges.
  struct Case {
    int y, index;
  } cases[] = {{19, 0}, {20, 1}, {0, 0}, {39, 1}};
  for (const Case& c : cases) {
    d.lb_bc_choiceMouseMove(lb, TShiftState(), 5, c.y);
    EXPECT_EQ(lb->ItemIndex(), c.index) << c.y;
  }
  EXPECT_EQ(lb->ClientHeight(), 40);
}

// ---- bitmap loader ----------------------------------------------------------

TEST_F(Dialogs, LoaderTakesNetpbmBitmaps) {
  Td_image d(nullptr);
  // The offset counts from the start of the info header: 40 bytes plus four for each palette
  // colour. That gives 48 for 2 colours, 104 for 16, 1064 for 256 and plain 40 for 24 bits, which
  // has no palette.
  struct Case {
    const char* file;
    int width, height, bits;
    std::uint32_t bits_offset;
  } cases[] = {{"pic_131x20_1.bmp", 131, 20, 1, 48},
               {"pic_300x200_4.bmp", 300, 200, 4, 104},
               {"pic_96x96_8.bmp", 96, 96, 8, 1064},
               {"pic_100x50_24.bmp", 100, 50, 24, 40}};
  for (const Case& c : cases) {
    image_exchange = Image();
    ASSERT_TRUE(d.LoadBitmapA(Data(c.file).c_str())) << c.file;
    const Image& im = image_exchange;
    ASSERT_TRUE(im.picture);
    EXPECT_EQ(im.no_picture, 0);
    EXPECT_EQ(im.picture->Width(), c.width);
    EXPECT_EQ(im.picture->Height(), c.height);
    EXPECT_EQ(im.picture->BitCount(), c.bits);
    EXPECT_EQ(im.picture->BitsOffset(), c.bits_offset) << c.file;
    // Byte for byte equality shows that loading neither normalises the header nor repacks the
    // rows.
    EXPECT_EQ(im.picture->ToBmp(), ReadAll(Data(c.file))) << c.file;
  }
}

TEST_F(Dialogs, LoaderRefusesWhatItCannotDrawSafely) {
  Td_image d(nullptr);
  const std::vector<std::uint8_t> good = ReadAll(Data("pic_100x50_24.bmp"));
  // 14 bytes of file header, 40 of info header and 50 rows of 300 bytes. The edits below rely on
  // this layout, so a changed sample stops the test here.
  ASSERT_EQ(good.size(), 15054u);
  using Edit = std::function<void(std::vector<std::uint8_t>&)>;
  // Each edit changes fields at fixed BMP offsets: 2 is the stated file size, 14 the header size,
  // 18 and 22 the width and height, 28 the bit count, 30 the compression and 46 the colour count.
  // At 16 bits the rows need 10,000 bytes and fit the 15,000 present, so in those two cases the
  // colour count alone decides the result.
  struct Case {
    const char* what;
    Edit edit;
    bool accepted;
  } cases[] = {
      {"16 bits without colour count", [](auto& b) { Put16(b, 28, 16); }, false},
      {"32 bits without colour count", [](auto& b) { Put16(b, 28, 32); }, false},
      {"16 bits with a colour count of 1", [](auto& b) { Put16(b, 28, 16); Put32(b, 46, 1); }, true},
      {"stated size below 14", [](auto& b) { Put32(b, 2, 10); }, false},
      {"stated size beyond the file", [](auto& b) { Put32(b, 2, 0x7FFFFFF0u); }, false},
      {"stated size one beyond the file", [](auto& b) { Put32(b, 2, static_cast<std::uint32_t>(b.size() + 1)); }, false},
      {"longer file, tail ignored", [](auto& b) { b.insert(b.end(), 100, 0xAB); }, true},
      {"no BM signature", [](auto& b) { b[0] = 'X'; b[1] = 'Y'; }, true},
      {"rows cut short", [](auto& b) { Put32(b, 2, 14 + 40 + 100); b.resize(14 + 40 + 100); }, false},
      {"header too short for itself", [](auto& b) { Put32(b, 2, 14 + 20); b.resize(14 + 20); }, false},
      {"core header", [](auto& b) { Put32(b, 14, 12); }, false},
      {"colour table beyond the block", [](auto& b) { Put32(b, 46, 5000); }, false},
      {"no width", [](auto& b) { Put32(b, 18, 0); }, false},
      {"empty file", [](auto& b) { b.clear(); }, false},
      {"file header only", [](auto& b) { b.resize(14); }, false},
      // Compressed pictures state a size their data need not back: one
      // larger than the label's reader allows is refused.
      {"RLE8 of 11,500 x 11,500",
       [](auto& b) { Put16(b, 28, 8); Put32(b, 30, 1); Put32(b, 46, 1); Put32(b, 18, 11500); Put32(b, 22, 11500); },
       false},
      {"RLE8 of 100 x 50", [](auto& b) { Put16(b, 28, 8); Put32(b, 30, 1); Put32(b, 46, 1); }, true},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so the edits do not add up.
    std::vector<std::uint8_t> bytes = good;
    c.edit(bytes);
    const std::string path = Write("case.bmp", bytes);
    image_exchange = Image();
    const bool ok = d.LoadBitmapA(path.c_str());
    EXPECT_EQ(ok, c.accepted) << c.what;
    EXPECT_EQ(image_exchange.no_picture, ok ? 0 : 1) << c.what;
    EXPECT_EQ(static_cast<bool>(image_exchange.picture), ok) << c.what;
    if (ok) {
      // No accepted case touches the stated size, so it must still be 15054, even for the file
      // with 100 bytes added at its end.
      EXPECT_EQ(image_exchange.picture->StatedSize(), 15054u) << c.what;
    }
  }
  EXPECT_FALSE(d.LoadBitmapA((std::string(dir) + "/missing.bmp").c_str()));
  EXPECT_FALSE(d.LoadBitmapA(""));

  // A refused file reported through the dialog's load button.
  const std::string bad = Write("bad.bmp", std::vector<std::uint8_t>(good.begin(), good.begin() + 30));
  image_exchange = Image();
  ASSERT_TRUE(d.LoadBitmapA(Data("pic_96x96_8.bmp").c_str()));
  // Both answers are queued beforehand because b_loadfileClick opens the file dialog and the error
  // box itself and returns only when both are done.
  AnswerNextFileDialog(W(bad));
  AnswerNextMessageBox(IDOK);
  d.b_loadfileClick(nullptr);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text), "Nie mogę załadować bitmapy.");
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Caption), "Błąd");
  EXPECT_EQ(image_exchange.no_picture, 1);
  EXPECT_FALSE(image_exchange.picture);
  EXPECT_FALSE(d.cb_original->Enabled());
  EXPECT_FALSE(d.cb_original->Checked());
}

// The label file stores exactly the stated bytes of the loaded file.
TEST_F(Dialogs, LoadedPictureGoesIntoTheLabelFileAsStated) {
  Td_image d(nullptr);
  std::vector<std::uint8_t> bytes = ReadAll(Data("pic_131x20_1.bmp"));
  const std::size_t stated = bytes.size();
  // The 37 extra bytes lie beyond the size the file states, so neither the record nor the picture
  // read back may contain them as part of the bitmap.
  bytes.insert(bytes.end(), 37, 0x55);
  ASSERT_TRUE(d.LoadBitmapA(Write("long.bmp", bytes).c_str()));
  const std::string path = std::string(dir) + "/image.rec";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  EXPECT_TRUE(image_exchange.Save(f));
  const long size = std::ftell(f);
  std::fclose(f);
  const std::vector<std::uint8_t> rec = ReadAll(path);
  const std::vector<std::uint8_t> want(bytes.begin(), bytes.begin() + static_cast<long>(stated));
  ASSERT_GE(rec.size(), stated);
  // The search proves that the stated bytes sit in the record as one unbroken run, and the size
  // check limits everything around them to less than 40 bytes.
  EXPECT_NE(std::search(rec.begin(), rec.end(), want.begin(), want.end()), rec.end());
  EXPECT_LT(static_cast<std::size_t>(size), stated + 40);
  f = std::fopen(path.c_str(), "rb");
  Image back;
  EXPECT_TRUE(back.Load(f));
  std::fclose(f);
  ASSERT_TRUE(back.picture);
  EXPECT_EQ(back.picture->ToBmp(), want);
}

// ---- picture dialog -----------------------------------------------------------

TEST_F(Dialogs, PictureSizesAtNinetySixPpi) {
  Td_image d(nullptr);
  // At 96 pixels per inch 100 pixels are 100 * 25.4 / 96 = 26.458 mm. With the original size
  // ticked the far corner uses the whole millimetres, 26; unticking it gives one more, 27, so the
  // frame covers the entire picture. Ticking it again must return to 26 and not build on the 27.
  struct Case {
    const char* file;
    float width_mm, height_mm;
    int checked_dx, checked_dy, free_dx, free_dy;
  } cases[] = {{"pic_100x50_24.bmp", 26.458f, 13.229f, 26, 13, 27, 14},
               {"pic_96x96_8.bmp", 25.4f, 25.4f, 25, 25, 26, 26}};
  for (const Case& c : cases) {
    image_exchange = Image();
    image_exchange.x1 = 10, image_exchange.y1 = 20, image_exchange.x2 = 20, image_exchange.y2 = 30;
    EXPECT_EQ(Run(d, [&] {
                AnswerNextFileDialog(W(Data(c.file)));
                d.b_loadfileClick(nullptr);
                EXPECT_NEAR(image_exchange.natural_width, c.width_mm, 0.001) << c.file;
                EXPECT_NEAR(image_exchange.natural_height, c.height_mm, 0.001) << c.file;
                EXPECT_TRUE(d.cb_original->Checked());
                EXPECT_FALSE(d.e_xk->Visible());
                EXPECT_EQ(Text(d.e_xk), std::to_string(10 + c.checked_dx));
                EXPECT_EQ(Text(d.e_yk), std::to_string(20 + c.checked_dy));
                d.cb_original->SetChecked(false);
                EXPECT_TRUE(d.e_xk->Visible());
                EXPECT_EQ(Text(d.e_xk), std::to_string(10 + c.free_dx));
                EXPECT_EQ(Text(d.e_yk), std::to_string(20 + c.free_dy));
                d.cb_original->SetChecked(true);
                EXPECT_EQ(Text(d.e_xk), std::to_string(10 + c.checked_dx));
                SimulateKey(VK_F2);
              }),
              mrOk);
    EXPECT_EQ(image_exchange.natural, 1);
    EXPECT_EQ(image_exchange.x2, 10 + c.checked_dx);
    EXPECT_EQ(image_exchange.y2, 20 + c.checked_dy);
  }
}

// Opening a stretched picture after one shown at its own size keeps the
// rectangle the user gave it.
TEST_F(Dialogs, ShowingAStretchedPictureKeepsItsRectangle) {
  Td_image d(nullptr);
  ASSERT_TRUE(d.LoadBitmapA(Data("pic_100x50_24.bmp").c_str()));
  Image stretched = image_exchange;
  stretched.x1 = 10, stretched.y1 = 20, stretched.x2 = 60, stretched.y2 = 70;
  stretched.natural = 0;
  Image natural = stretched;
  natural.natural = 1;
  // The corner a ticked box gives for this picture at (10, 20): 10 + 26 and 20 + 13.
  natural.x2 = 36, natural.y2 = 33;
  // The order matters: the picture at its own size comes first, so showing the stretched one
  // changes the check box from ticked to unticked. That change must not recompute the corner at
  // (60, 70).
  for (const Image* e : {&natural, &stretched}) {
    image_exchange = *e;
    EXPECT_EQ(Run(d, [&] {
                EXPECT_EQ(d.cb_original->Checked(), e->natural == 1);
                EXPECT_EQ(d.e_xk->Visible(), e->natural == 0);
                SimulateKey(VK_F2);
              }),
              mrOk);
    EXPECT_EQ(image_exchange.x2, e->x2);
    EXPECT_EQ(image_exchange.y2, e->y2);
    EXPECT_EQ(image_exchange.natural, e->natural);
  }
}

// The preview: at most 130 x 130, larger pictures halved until they fit,
// pixels as netpbm decodes the file; without a picture a hatched square.
TEST_F(Dialogs, PicturePreviewSizesAndPixels) {
  Td_image d(nullptr);
  // Takes the bottom right pixel as the background and returns the size of the area that differs
  // from it. A picture whose last row or column has the background colour would be measured too
  // small, so the samples must not end that way.
  auto extent = [&](const Snapshot& s) {
    const TColor back = s.Pixel(s.Width - 1, s.Height - 1);
    int r = -1, b = -1;
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x)
        if (s.Pixel(x, y) != back) r = std::max(r, x), b = std::max(b, y);
    return TPoint(r + 1, b + 1);
  };
  // Halving uses whole numbers: 300 x 200 goes through 150 x 100 to 75 x 50, and 131 x 20 becomes
  // 65 x 10. At exactly 130 x 130 nothing is halved, which allows the pixel comparison below.
  struct Case {
    const char* file;
    int w, h;
  } cases[] = {{"pic_300x200_4.bmp", 75, 50}, {"pic_131x20_1.bmp", 65, 10}, {"pic_130x130_24.bmp", 130, 130}};
  for (const Case& c : cases) {
    image_exchange = Image();
    ASSERT_TRUE(d.LoadBitmapA(Data(c.file).c_str()));
    d.FormShow(nullptr);
    d.Show();
    ProcessMessagesFor(20);
    const Snapshot s = Grab(d.preview);
    const TPoint e = extent(s);
    EXPECT_EQ(e.x, c.w) << c.file;
    EXPECT_EQ(e.y, c.h) << c.file;
    if (c.w == 130) {
      // One to one: every pixel as bmptopnm decodes it.
      const std::vector<std::uint8_t> ppm = ReadAll(Data("pic_130x130_24.ppm"));
      // The pixel data is counted back from the end of the file, so the length of the text header
      // does not matter.
      const std::size_t start = ppm.size() - 130 * 130 * 3;
      int wrong = 0;
      for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 130; ++x) {
          const std::uint8_t* p = ppm.data() + start + 3 * (y * 130 + x);
          // A TColor has red in its lowest byte, while the PPM stores red, green and blue in that
          // order.
          const TColor want = static_cast<TColor>(p[0] | p[1] << 8 | p[2] << 16);
          wrong += s.Pixel(x, y) != want;
        }
      EXPECT_EQ(wrong, 0);
      SavePng(&d, "image_dialog.png");
    }
    d.Hide();
  }
  image_exchange = Image();
  d.FormShow(nullptr);
  d.Show();
  ProcessMessagesFor(20);
  const Snapshot s = Grab(d.preview);
  EXPECT_EQ(extent(s).x, 130);
  EXPECT_EQ(extent(s).y, 130);
  EXPECT_EQ(s.Pixel(0, 0), clBlack);
  EXPECT_EQ(s.Pixel(129, 129), clBlack);
  // The pixel just past the corner already has the background colour, so the square's black border
  // ends at 129.
  EXPECT_EQ(s.Pixel(130, 130), s.Pixel(159, 159));
  int black = 0;
  for (int x = 1; x < 129; ++x) black += s.Pixel(x, 64) == clBlack;
  EXPECT_GT(black, 4);    // hatched,
  EXPECT_LT(black, 100);  // not filled
  SavePng(&d, "image_dialog_empty.png");
  d.Hide();
}

TEST_F(Dialogs, PictureOwnershipThroughOkAndCancel) {
  Td_image d(nullptr);
  Image element;
  ASSERT_TRUE(d.LoadBitmapA(Data("pic_96x96_8.bmp").c_str()));
  element = image_exchange;  // an element with its picture on the label
  // A second owner of the first picture, used to check below that replacing it in the element
  // leaves the bitmap usable for others that hold it.
  const labelfile::DibPtr own = element.picture;
  // Plays the part of the dialog's caller: the element is copied into image_exchange, which shares
  // the picture, and copied back only after OK. The dialog must therefore replace the shared
  // picture, never alter it.
  auto edit = [&](const std::function<void()>& drive, TModalResult want) {
    image_exchange = element;
    EXPECT_EQ(Run(d, drive), want);
    if (want == mrOk) element = image_exchange;  // the caller's copy back
  };
  // Load another, then Cancel: the element keeps its picture, drawable.
  edit([&] {
         AnswerNextFileDialog(W(Data("pic_100x50_24.bmp")));
         d.b_loadfileClick(nullptr);
         SimulateKey(VK_ESCAPE);
       },
       mrCancel);
  EXPECT_EQ(element.picture, own);
  EXPECT_EQ(element.no_picture, 0);
  EXPECT_EQ(element.picture->Width(), 96);
  // Clear and Cancel keeps it too.
  edit([&] { d.b_clearfileClick(nullptr); SimulateKey(VK_ESCAPE); }, mrCancel);
  EXPECT_EQ(element.no_picture, 0);
  EXPECT_EQ(element.picture, own);
  // Load and OK replaces it.
  edit([&] {
         AnswerNextFileDialog(W(Data("pic_100x50_24.bmp")));
         d.b_loadfileClick(nullptr);
         SimulateKey(VK_F2);
       },
       mrOk);
  ASSERT_TRUE(element.picture);
  EXPECT_EQ(element.picture->Width(), 100);
  EXPECT_EQ(own->Width(), 96);  // whoever still holds the old one can draw it
  // Clear and OK saves with no picture.
  edit([&] { d.b_clearfileClick(nullptr); SimulateKey(VK_F2); }, mrOk);
  EXPECT_EQ(element.no_picture, 1);
  const std::string path = std::string(dir) + "/cleared.rec";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  EXPECT_TRUE(element.Save(f));
  std::fclose(f);
  f = std::fopen(path.c_str(), "rb");
  Image back;
  EXPECT_TRUE(back.Load(f));
  std::fclose(f);
  EXPECT_EQ(back.no_picture, 1);
  EXPECT_FALSE(back.picture);
  // A new picture element loaded into and cancelled leaves nothing behind.
  image_exchange = Image();
  // A weak pointer watches the picture without keeping it alive. It expires only if both the
  // dialog and image_exchange let go of the picture on Cancel, so image_exchange has to be emptied
  // as well.
  std::weak_ptr<const labelfile::Dib> loaded;
  EXPECT_EQ(Run(d, [&] {
              AnswerNextFileDialog(W(Data("pic_131x20_1.bmp")));
              d.b_loadfileClick(nullptr);
              loaded = image_exchange.picture;
              SimulateKey(VK_ESCAPE);
            }),
            mrCancel);
  EXPECT_TRUE(loaded.expired());
  EXPECT_FALSE(image_exchange.picture);
}

// ---- about box -------------------------------------------------------------

TEST_F(Dialogs, AboutShowsTheVersionClosesAndOpensTheSite) {
  TAbout a(nullptr);
  // A version needs four numbers of at most 65535 each; 65536, an empty text or a word gives the
  // placeholder.
  struct Case {
    const char* version;
    const char* shown;
  } cases[] = {{"7.9.130.176", "7.9.130.176"}, {"65535.0.65535.1", "65535.0.65535.1"},
               {"", "xx.xx.xx.xx"},          {"65536.1.1.1", "xx.xx.xx.xx"},
               {"beta", "xx.xx.xx.xx"}};
  for (const Case& c : cases) {
    TAbout::version_text = c.version;
    a.FormShow(nullptr);
    EXPECT_EQ(Utf8(a.l_build->Caption()), c.shown) << c.version;
  }
  // Null is not the same as an empty text: it makes the box show the program's own version.
  TAbout::version_text = nullptr;
  a.FormShow(nullptr);
  EXPECT_EQ(a.l_build->Caption(), AnsiToWide(GetProgramVersionText()));
  EXPECT_NE(Utf8(a.l_build->Caption()), "build");
  for (WORD key : {WORD(VK_F2), WORD(VK_ESCAPE)})
    EXPECT_EQ(Run(a, [&] { SimulateKey(key); }), mrCancel) << key;

  std::vector<std::pair<AnsiString, std::vector<AnsiString>>> started;
  // The opener is static and shared by every about box, so it is put back right after the click,
  // before an ASSERT can leave the test early. The replacement only records the call, so no
  // browser is started.
  const TAbout::Opener saved = TAbout::opener;
  TAbout::opener = [&](const AnsiString& program, const std::vector<AnsiString>& args) {
    started.emplace_back(program, args);
  };
  a.l_www->OnClick(a.l_www);
  TAbout::opener = saved;
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "xdg-open");
  EXPECT_EQ(started[0].second, std::vector<AnsiString>{"https://www.norvel.pl"});
  a.Show();
  ProcessMessagesFor(20);
  SavePng(&a, "about_dialog.png");
  a.Hide();
}

// Checks only that the pictures can be saved; they are meant for looking at. Module 20 gives the
// long ratio list and 12 the short one, so both layouts are captured.
TEST_F(Dialogs, PicturesOfTheBarcodeDialogs) {
  Td_barcode d(nullptr);
  barcode_exchange.field_id = 3;
  for (int module : {20, 12}) {
    barcode_exchange.module = static_cast<unsigned char>(module);
    d.FormShow(nullptr);
    d.Show();
    ProcessMessagesFor(30);
    SavePng(&d, module == 20 ? "barcode_dialog_long.png" : "barcode_dialog_short.png");
    d.Hide();
  }
  Td_bc_choice c(nullptr);
  c.FormShow(nullptr);
  c.Show();
  ProcessMessagesFor(30);
  SavePng(&c, "bc_choice_dialog.png");
  c.Hide();
}

}  // namespace
