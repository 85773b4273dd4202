/*
 * Tests the two field dialogs, Td_mok for text and Td_graphic for pictures, along with the text
 * helpers that place, split and break a field's sample. Data makes a round trip: a test fills the
 * shared mok_exchange and a catalogue entry of the view, FormShow loads them into the controls,
 * and confirming writes the results back to mok_exchange for checking. What is painted is checked
 * through the dialog's own members and by counting coloured pixels in a grabbed preview. Settings
 * must be in place before FormShow, and stored results are read only after the dialog is
 * confirmed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "editor/graphic_dialog.h"
#include "editor/mok_dialog.h"
#include "labeldoc/editor_view.h"
#include "labeldoc/text_geometry.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }
std::string Text(TControl* c) { return WideToUtf8(c->GetText()); }
// Copies up to the first zero byte, so fixed character buffers compare as text and bytes behind
// the terminator don't matter.
std::string Chars(const char* field) { return std::string(field); }

// A view of its own for every test: zoom 1 at 96 ppi, the catalogue with
// sample values the test sets.
class FieldDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current view and mok_exchange outlive a single test, so both are set anew here;
    // otherwise one test's field settings would reach the next.
    SetCurrentView(&view);
    ClearModalDrivers();
    SetModalTimeout(5000);
    mok_exchange = Mok();
  }
  void TearDown() override {
    // Cleared while the view still exists: the member is destroyed after TearDown, and the
    // messages processed below must not meet a pointer to it.
    SetCurrentView(nullptr);
    ClearModalDrivers();
    SetModalTimeout(0);
    Application->ProcessMessages();
  }
  // The catalogue position of the first entry matching, -1 for none.
  int Find(const std::function<bool(const _mok_info&)>& match) {
    for (int i = 0; i < kFieldCount; ++i)
      if (match(view.mok_info[static_cast<std::size_t>(i)])) return i;
    return -1;
  }
  // A text field whose sample the test sets; its id goes to mok_exchange.
  int TextField(const char* sample, int max_length = 50) {
    // Ids 249 to 288 are left out because a field there can be of kind 0 and still offer cents, as
    // field 250 does in OptionsFollowTheValueKind. The first match is taken, so repeated calls
    // reuse one entry and replace its sample.
    const int pos = Find([](const _mok_info& e) { return e.value_kind == 0 && (e.field_id < 249 || e.field_id > 288); });
    view.mok_info[static_cast<std::size_t>(pos)].max_length = static_cast<unsigned char>(max_length);
    view.moks[static_cast<std::size_t>(pos)] = sample;
    // Only the id is changed in mok_exchange; rotation, rows and the rest stay as the test left
    // them, so tests looping over cases can set them before or after this call.
    mok_exchange.field_id = view.mok_info[static_cast<std::size_t>(pos)].field_id;
    return pos;
  }
  // Shows the dialog, lets it paint, and leaves it shown.
  static void Paint(Td_mok& d) {
    // FormShow is called directly to load mok_exchange, which lets one dialog object serve several
    // cases in a row. The explicit do_preview at the end makes the drawn text and sizes current
    // even if no paint message came within the 20 ms.
    d.FormShow(nullptr);
    d.Show();
    ProcessMessagesFor(20);
    d.do_preview(&d);
  }
  static TModalResult Run(TElementDialog& d, const std::function<void()>& drive) {
    // The driver has to be registered first, because ShowModal doesn't return until the dialog
    // closes; the steps in drive run inside its modal loop and must end by closing it.
    DriveNextModal([&](TCustomForm*) { drive(); });
    return d.ShowModal();
  }
  static void TypeAndTab(TEdit* e, const char* text) {
    e->SetFocus();
    // Focus changes arrive through messages, so both waits are needed: Tab must go to this edit,
    // and a value is judged only once the edit has lost the focus.
    ProcessMessagesUntil([e] { return e->Focused(); }, 1000);
    e->SetText(W(text));
    SimulateKey(VK_TAB);
    ProcessMessagesUntil([e] { return !e->Focused(); }, 1000);
  }
  // The bounding box of the pixels of one colour in the preview.
  static TRect BoxOf(const Snapshot& s, TColor color) {
    // Starts inside out, so the first matching pixel sets all four sides. With no match the result
    // stays (1000, 1000, -1, -1), whose negative width fails the size checks. Meant for previews
    // smaller than 1000 pixels a side.
    TRect r(1000, 1000, -1, -1);
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x)
        if (s.Pixel(x, y) == color) {
          r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
          // Right and bottom are exclusive: a single pixel at (5, 7) gives 5, 7, 6, 8, a box of
          // width and height 1.
          r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }

  EditorView view{96};
};

TEST(FieldText, OneRowOriginCentresTheCell) {
  // The origin is the cell's top left corner after turning about the point (100, 100). The halves
  // of 101 x 21 are cut to 50 and 10. At 30 degrees x = 100 - (43.3 + 5) = 51.7 and y = 100 + 25 -
  // 8.7 = 116.3, cut to 51 and 116. At 0 degrees it is simply 100 - 50 and 100 - 10.
  struct Case {
    int rotation, x, y;
  } cases[] = {{30, 51, 116}, {135, 128, 142}, {200, 150, 92}, {300, 83, 51}, {0, 50, 90}};
  for (const Case& c : cases) {
    const TPoint p = MokTextOrigin({101, 21}, c.rotation);
    EXPECT_EQ(p.x, c.x) << c.rotation;
    EXPECT_EQ(p.y, c.y) << c.rotation;
  }
  EXPECT_EQ(MokTextOrigin({0, 0}, 0), TPoint(100, 100));  // nothing to centre
}

TEST(FieldText, CentsSplitAtTheFirstCommaOrPoint) {
  struct Case {
    // The separator itself is dropped and later ones stay in the fraction, so "1,2.3" gives "1"
    // and "2.3". Without a separator everything is the whole part. Each part is cut to 50
    // characters, which the last case shows with 100 on either side.
    std::string value, whole, fraction;
  } cases[] = {{"12,99", "12", "99"}, {"7.5", "7", "5"},     {"123", "123", ""},
               {"1,2.3", "1", "2.3"}, {",5", "", "5"},        {"", "", ""},
               {std::string(100, '9') + "," + std::string(100, '1'), std::string(50, '9'), std::string(50, '1')}};
  for (const Case& c : cases) {
    const TCentsSplit s = SplitCents(c.value);
    EXPECT_EQ(s.whole, c.whole) << c.value;
    EXPECT_EQ(s.fraction, c.fraction) << c.value;
  }
}

TEST(FieldText, BreakingPassPutsABlankWhereTheBoxIsFull) {
  TCanvas* c = ScreenCanvas();
  c->Font()->SetName("Arial");
  // A negative height asks for the character height rather than the cell height. The widths below
  // depend on this font, so it must be selected before BreakForWidth gets the handle.
  c->Font()->SetHeight(-17);
  c->Font()->SetWidth(11);
  const AnsiString word(60, 'w');
  const AnsiString out = BreakForWidth(c->Handle(), word, 200);
  AnsiString joined;
  std::vector<AnsiString> pieces(1);
  for (char ch : out) {
    // Each blank starts a new piece. The comma expression keeps both appends under the else, so
    // joined collects the text without the inserted blanks.
    if (ch == ' ') pieces.emplace_back();
    else pieces.back() += ch, joined += ch;
  }
  // Of the 60 letters only the first 51 come through; the blanks put in between don't count
  // towards the 51.
  EXPECT_EQ(joined, word.substr(0, 51));
  ASSERT_GE(pieces.size(), 2u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LE(c->TextWidth(pieces[i]), 200) << i;
    // Breaking is greedy: a piece fits into 200 pixels, but would not with the first letter of the
    // next piece added. The last piece has no successor and may be short.
    if (i + 1 < pieces.size()) {
      EXPECT_GT(c->TextWidth(pieces[i] + pieces[i + 1][0]), 200) << i;
    }
  }
  // Blanks of the text are break points already.
  const AnsiString words = "ab cd";
  EXPECT_EQ(BreakForWidth(c->Handle(), words, 200), words);
  EXPECT_EQ(BreakForWidth(c->Handle(), "", 200), "");
}

TEST_F(FieldDialogs, LaidOutAndShownTexts) {
  Td_mok d(nullptr);
  struct Case {
    // The stored text is filled with underscores or cut to the chosen length, while the preview
    // draws the sample without the filling. An empty sample is drawn as one blank.
    const char* sample;
    int length;
    std::string laid_out, drawn;
  } cases[] = {{"abcde", 10, "abcde_____", "abcde"},
               {"abcde", 3, "abc", "abc"},
               {"", 10, "__________", " "},
               {"abcdefghijkl", 5, "abcde", "abcde"}};
  for (const Case& c : cases) {
    TextField(c.sample);
    mok_exchange.max_length = static_cast<unsigned char>(c.length);
    Paint(d);
    EXPECT_EQ(d.drawn, c.drawn) << c.sample;
    // The click stores the padded text in mok_exchange.display, so it has to come before that
    // check; d.drawn is already set by the painting.
    d.b_ok->Click();
    EXPECT_EQ(Chars(mok_exchange.display.data()), c.laid_out) << c.sample;
    d.Hide();
  }
  // Lowering the number of characters redraws at once.
  TextField("abcde");
  mok_exchange.max_length = 10;
  Paint(d);
  // Moving the up-down is enough here: drawn changes without another Paint.
  d.ud_lenght->SetPosition(3);
  EXPECT_EQ(d.drawn, "abc");
  d.Hide();
}

TEST_F(FieldDialogs, OneRowCellIsCentredInThePreview) {
  Td_mok d(nullptr);
  TextField("WWWWWW");
  mok_exchange.max_length = 6;
  // With colors set, the cell's background is filled with the paper colour. Red occurs nowhere
  // else in the preview, so the red box is the extent of the cell, turned or not.
  mok_exchange.colors = 1;
  mok_exchange.paper_color = {255, 0, 0};
  for (int rotation : {0, 30, 135, 200, 300}) {
    mok_exchange.rotation = static_cast<std::uint16_t>(rotation);
    Paint(d);
    const TRect box = BoxOf(Grab(d.preview), clRed);
    EXPECT_NEAR((box.Left + box.Right) / 2.0, 100, 2) << rotation;
    EXPECT_NEAR((box.Top + box.Bottom) / 2.0, 100, 2) << rotation;
    // Only unturned does the bounding box equal the cell, so the exact size is checked just there;
    // the centre holds for every angle within 2 pixels.
    if (rotation == 0) {
      EXPECT_EQ(box.Width(), d.E2.cx);
      EXPECT_EQ(box.Height(), d.E2.cy);
    }
    d.Hide();
  }
}

TEST_F(FieldDialogs, CentsAsIndex) {
  Td_mok d(nullptr);
  const int pos = Find([](const _mok_info& e) { return e.value_kind == 1; });
  ASSERT_GE(pos, 0);
  mok_exchange.field_id = view.mok_info[static_cast<std::size_t>(pos)].field_id;
  view.mok_info[static_cast<std::size_t>(pos)].max_length = 20;
  view.moks[static_cast<std::size_t>(pos)] = "12,99";
  mok_exchange.max_length = 5;
  mok_exchange.cents_index = 1;
  mok_exchange.colors = 1;
  mok_exchange.paper_color = {255, 0, 0};
  Paint(d);
  EXPECT_EQ(d.int_part, "12");
  EXPECT_EQ(d.frac_part, "99");
  // The fraction's font: 0.65 of the pixel sizes, 17 x 11 giving 11 x 7.
  TCanvas* c = ScreenCanvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-11);
  c->Font()->SetWidth(7);
  EXPECT_EQ(d.E4.cx, c->TextWidth("99"));
  EXPECT_EQ(d.E4.cy, c->TextHeight("99"));
  // Drawn right after the integer part, the cells' tops level.
  Snapshot s = Grab(d.preview);
  const int x = d.origin.x, y = d.origin.y;
  EXPECT_EQ(BoxOf(s, clRed).Left, x);
  // Checks the integer part's cell one pixel in from its sides, at its top and bottom rows. E3 is
  // the size of that cell and E4 the size of the fraction's.
  for (int column : {x + 1, x + d.E3.cx - 1}) {
    EXPECT_EQ(s.Pixel(column, y), clRed) << column;
    EXPECT_EQ(s.Pixel(column, y + d.E3.cy - 1), clRed) << column;
  }
  // The fraction starts at the very column where the integer part ends. Its cell is red from the
  // same top row but stops after E4.cy rows, so a pixel just below it must not be red.
  for (int column : {x + d.E3.cx, x + d.E3.cx + d.E4.cx - 1}) {
    EXPECT_EQ(s.Pixel(column, y), clRed) << column;
    EXPECT_EQ(s.Pixel(column, y + d.E4.cy - 1), clRed) << column;
    EXPECT_NE(s.Pixel(column, y + d.E4.cy + 1), clRed) << column;
  }
  EXPECT_NE(s.Pixel(x + d.E3.cx + d.E4.cx, y + 2), clRed);
  d.b_ok->Click();
  d.Hide();
  EXPECT_EQ(Chars(mok_exchange.int_part.data()), "12");
  EXPECT_EQ(Chars(mok_exchange.frac_part.data()), "99");
  EXPECT_EQ(mok_exchange.int_width, d.E3.cx);
  EXPECT_EQ(mok_exchange.frac_width, d.E4.cx);
  // The text isn't turned, so the cosine is 1 and the integer part's run along x is its full
  // width.
  EXPECT_EQ(mok_exchange.int_cos, d.E3.cx);
  EXPECT_EQ(mok_exchange.cents_index, 1);

  // Outside cents mode nothing of an earlier painting is stored.
  mok_exchange.cents_index = 0;
  Paint(d);
  d.b_ok->Click();
  d.Hide();
  EXPECT_EQ(Chars(mok_exchange.int_part.data()), "");
  EXPECT_EQ(Chars(mok_exchange.frac_part.data()), "");
  EXPECT_EQ(mok_exchange.int_width, 0);
  EXPECT_EQ(mok_exchange.frac_width, 0);
}

TEST_F(FieldDialogs, RowsRule) {
  Td_mok d(nullptr);
  TextField("abc def ghi");
  mok_exchange.rotation = 30;
  d.FormShow(nullptr);
  EXPECT_TRUE(d.e_rotation->Enabled());
  EXPECT_FALSE(d.cb_word_break->Enabled());
  // More than one row excludes turning: the angle drops from 30 to 0 and its edit is disabled,
  // while word breaking becomes available. The angle's up-down stays enabled.
  d.ud_rows->SetPosition(3);
  EXPECT_FALSE(d.e_rotation->Enabled());
  EXPECT_TRUE(d.ud_rotation->Enabled());
  EXPECT_EQ(d.ud_rotation->Position(), 0);
  EXPECT_TRUE(d.cb_word_break->Enabled());
  // Going back to one row frees the angle again but doesn't bring back the earlier 30.
  d.ud_rows->SetPosition(1);
  EXPECT_TRUE(d.e_rotation->Enabled());
  EXPECT_EQ(d.ud_rotation->Position(), 0);
  // An element of several rows from a file opens turned back to 0.
  mok_exchange.rows = 2;
  mok_exchange.rotation = 45;
  d.FormShow(nullptr);
  EXPECT_EQ(d.ud_rotation->Position(), 0);
  d.b_ok->Click();
  EXPECT_EQ(mok_exchange.rotation, 0);
  EXPECT_EQ(mok_exchange.rows, 2);
}

// The box of several rows: trunc(cell height x rows / pixels per mm) + 1.
TEST_F(FieldDialogs, BoxHeightOfSeveralRows) {
  Td_mok d(nullptr);
  TextField("abc");
  mok_exchange.rows = 3;
  bool seen17 = false;
  // The view has 4 pixels per millimetre here, so cells of 17 pixels in three rows give 51 / 4 =
  // 12, plus 1 = 13. The 1 is added even when the division is exact: 16 pixels give 48 / 4 + 1 =
  // 13 as well.
  for (int height = 4; height <= 20; ++height) {
    mok_exchange.height = height;
    d.FormShow(nullptr);
    d.b_ok->Click();
    EXPECT_EQ(mok_exchange.box_height, d.E1.cy * 3 / 4 + 1) << height;
    if (d.E1.cy == 17) {
      seen17 = true;
      EXPECT_EQ(mok_exchange.box_height, 13);
    }
  }
  // Makes sure the run of heights really met a 17 pixel cell; otherwise the check against the
  // literal 13 would have been skipped unnoticed.
  EXPECT_TRUE(seen17);
}

TEST_F(FieldDialogs, WordBreakingInSeveralRows) {
  Td_mok d(nullptr);
  const AnsiString word(60, 'm');
  TextField(word.c_str(), 100);
  mok_exchange.max_length = 60;
  mok_exchange.rows = 3;
  // Any nonzero value turns breaking on in this test's terms, and confirming must return the same
  // 4 rather than a plain 1.
  mok_exchange.word_break = 4;
  Paint(d);
  AnsiString joined;
  for (char ch : d.drawn)
    if (ch != ' ') joined += ch;
  // The same limit of 51 letters as in BreakForWidth shows through the dialog: 60 letters go in,
  // 51 remain once the inserted blanks are taken out.
  EXPECT_EQ(joined, word.substr(0, 51));
  EXPECT_NE(d.drawn.find(' '), AnsiString::npos);
  // Ink only inside the box's width and rows.
  const TRect ink = BoxOf(Grab(d.preview), clBlack);
  EXPECT_LE(ink.Right, 200);
  EXPECT_LE(ink.Bottom, d.box_height_mm * view.base_dpm);
  EXPECT_GT(ink.Bottom, d.E1.cy);  // more than one row drawn
  d.b_ok->Click();
  d.Hide();
  EXPECT_EQ(mok_exchange.word_break, 4);
  // Without breaking, a word wider than the box is not broken.
  mok_exchange.word_break = 0;
  Paint(d);
  // The limit of 51 belongs to the breaking pass, so with breaking off all 60 letters reach the
  // preview.
  EXPECT_EQ(d.drawn, word.substr(0, 60));
  d.Hide();
}

TEST_F(FieldDialogs, TurnedSpansAndMiddleLine) {
  Td_mok d(nullptr);
  TextField("12345");
  mok_exchange.max_length = 5;
  TextStatic unused;
  std::array<std::uint16_t, 3> at0{};
  std::int16_t offset0 = 0;
  // The unturned case must come first, because its spans and line offset are the reference for 180
  // degrees.
  for (int rotation : {0, 90, 180}) {
    mok_exchange.rotation = static_cast<std::uint16_t>(rotation);
    d.FormShow(nullptr);
    d.b_ok->Click();
    const Mok& m = mok_exchange;
    if (rotation == 0) {
      at0 = m.turned_extent;
      offset0 = m.line_offset;
      EXPECT_EQ(m.cross_slope, 1);
      EXPECT_EQ(m.run_cos, m.extent_cx);
    } else if (rotation == 90) {
      EXPECT_EQ(m.turned_extent, (std::array<std::uint16_t, 3>{0, m.extent_cx, m.extent_cy}));
      // The slope at 90 degrees is negative zero. Comparing with 0 can't tell the two zeros apart,
      // hence signbit.
      EXPECT_TRUE(m.slope == 0 && std::signbit(m.slope));
      EXPECT_EQ(m.cross_slope, 0);
    } else {
      EXPECT_EQ(m.turned_extent, at0);
      EXPECT_EQ(m.line_offset, -offset0);
    }
    EXPECT_EQ(m.height_px, 17);
    EXPECT_EQ(m.width_px, 11);
  }
  // With a zero offset the sign change checked at 180 degrees would hold trivially, so the offset
  // must be positive.
  EXPECT_GT(offset0, 0);
}

TEST_F(FieldDialogs, OptionsFollowTheValueKind) {
  Td_mok d(nullptr);
  const int date = Find([](const _mok_info& e) { return e.value_kind == 2; });
  // The id limit picks a price outside the range that starts at 249, so its case depends on the
  // value kind alone. Field 250 below is of kind 0 and still offers cents, which shows that the
  // kind isn't the only rule.
  const int price = Find([](const _mok_info& e) { return e.value_kind == 1 && e.field_id < 249; });
  const int dynamic = view.FindField(250);
  ASSERT_TRUE(date >= 0 && price >= 0 && dynamic >= 0);
  ASSERT_EQ(view.mok_info[static_cast<std::size_t>(dynamic)].value_kind, 0);
  struct Case {
    int field_id;
    bool rows, cents;
  } cases[] = {{view.mok_info[static_cast<std::size_t>(date)].field_id, false, false},
               {view.mok_info[static_cast<std::size_t>(price)].field_id, false, true},
               {250, true, true},
               {999, true, false}};  // not in the catalogue: as a text field
  for (const Case& c : cases) {
    mok_exchange.field_id = c.field_id;
    d.FormShow(nullptr);
    EXPECT_EQ(d.e_rows->Enabled(), c.rows) << c.field_id;
    EXPECT_EQ(d.ud_rows->Enabled(), c.rows) << c.field_id;
    EXPECT_EQ(d.l_rows->Enabled(), c.rows) << c.field_id;
    EXPECT_EQ(d.cb_gr_index->Enabled(), c.cents) << c.field_id;
  }
  // These checks read what the last case left in the dialog, so the unknown id 999 has to stay at
  // the end of the table. Such a field gets a blank maximum text and a length range of 1 to 50.
  EXPECT_EQ(Utf8(d.Caption()), "Pole: Nieznany (Wewnętrzny błąd !!)");
  EXPECT_EQ(Text(d.l_lenght), " ");
  EXPECT_EQ(d.ud_lenght->Min(), 1);
  EXPECT_EQ(d.ud_lenght->Max(), 50);
}

TEST_F(FieldDialogs, CaptionAndMaximumText) {
  Td_mok d(nullptr);
  const int pos = TextField("x", 120);
  view.mok_info[static_cast<std::size_t>(pos)].caption = A(" Cena zł/kg żółta");
  mok_exchange.max_length = 200;  // above the field's maximum
  d.FormShow(nullptr);
  // The caption is upper-cased with its Polish letters, and its leading blank is kept, which gives
  // the two blanks after the colon.
  EXPECT_EQ(Utf8(d.Caption()), "Pole:  CENA ZŁ/KG ŻÓŁTA");
  EXPECT_EQ(Text(d.l_lenght), "(max.:120 znaków)");
  // The length 200 is brought down to the field's 120 on loading, and confirming stores the
  // reduced value.
  EXPECT_EQ(d.ud_lenght->Position(), 120);
  d.b_ok->Click();
  EXPECT_EQ(mok_exchange.max_length, 120);
  // These are positions in the catalogue, not field ids; the id is looked up from the entry. Their
  // text names 255 in a form of its own.
  for (int special : {45, 226, 227}) {
    mok_exchange.field_id = view.mok_info[static_cast<std::size_t>(special)].field_id;
    d.FormShow(nullptr);
    EXPECT_EQ(Text(d.l_lenght), "(max.: 255 - b/o)") << special;
  }
}

TEST_F(FieldDialogs, OneAlignmentAtATime) {
  Td_mok d(nullptr);
  TextField("abc");
  // Both alignments set at once is a state the controls can't show; loading settles it in favour
  // of the right, and confirming stores only that one.
  mok_exchange.center = 1;
  mok_exchange.align_right = 1;
  d.FormShow(nullptr);
  EXPECT_TRUE(d.cb_do_prawej->Checked());
  EXPECT_FALSE(d.cb_center->Checked());
  d.b_ok->Click();
  EXPECT_EQ(mok_exchange.align_right, 1);
  EXPECT_EQ(mok_exchange.center, 0);
  d.cb_center->SetChecked(true);
  EXPECT_FALSE(d.cb_do_prawej->Checked());
  d.cb_do_prawej->SetChecked(true);
  EXPECT_FALSE(d.cb_center->Checked());
}

TEST_F(FieldDialogs, ConfirmingBeforeThePreviewPaintedMeasuresAgain) {
  Td_mok d(nullptr);
  TextField("WW");
  mok_exchange.max_length = 2;
  // Sizes no real text would have: if confirming used what an earlier painting left behind, 999
  // would turn up in the stored extent.
  d.E1 = {999, 999};
  d.FormShow(nullptr);
  d.b_ok->Click();
  TCanvas* c = ScreenCanvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-17);
  c->Font()->SetWidth(11);
  EXPECT_EQ(mok_exchange.extent_cx, c->TextWidth("WW"));
  EXPECT_EQ(Chars(mok_exchange.display.data()), "WW");
}

// ---- the field drawn as a picture -------------------------------------------

TEST_F(FieldDialogs, PictureFieldBox) {
  Td_graphic g(nullptr);
  const int pos = view.FindField(154);
  ASSERT_GE(pos, 0);
  mok_exchange.field_id = 154;
  mok_exchange.x1 = 15;
  mok_exchange.y1 = 25;
  mok_exchange.SetFont("Brak takiej czcionki");
  mok_exchange.rotation = 30;
  mok_exchange.max_length = 255;
  // This and the next two values must not survive confirming: the picture dialog stores zero
  // extents, an empty text and a zero cross_slope for this field, while the position x1, y1 is
  // kept.
  mok_exchange.extent_cx = 77;  // left from an earlier use
  mok_exchange.display[0] = 'x';
  mok_exchange.cross_slope = 5;
  EXPECT_EQ(Run(g, [&] { SimulateKey(VK_F2); }), mrOk);
  const Mok& m = mok_exchange;
  EXPECT_EQ(m.kind, 7);
  EXPECT_EQ(m.width, 8);
  EXPECT_EQ(m.height, 12);
  EXPECT_EQ(m.x1, 15);
  EXPECT_EQ(m.y1, 25);
  EXPECT_EQ(m.extent_cx, 0);
  EXPECT_EQ(m.box_height, 0);
  EXPECT_EQ(Chars(m.display.data()), "");
  EXPECT_EQ(m.cross_slope, 0);
  EXPECT_EQ(m.align_right, 0);
  // The font name set above exists nowhere, and the dialog stores Arial in its place.
  EXPECT_EQ(m.Font(), "Arial");
  EXPECT_LE(m.max_length, view.mok_info[static_cast<std::size_t>(pos)].max_length);
  EXPECT_EQ(Utf8(g.Caption()), "Grafika: " + Utf8(AnsiToWide(AnsiUpperCase(view.mok_info[static_cast<std::size_t>(pos)].caption))));

  // "Rozmiar oryginalny", and a width below 2 mm keeps the last width.
  EXPECT_EQ(Run(g, [&] {
              // In this dialog the box stands for the original size, yet it is stored in
              // align_right, the field that Td_mok uses for right alignment.
              g.cb_do_prawej->SetChecked(true);
              TypeAndTab(g.e_width, "1");
              // The refused 1 is replaced by the last accepted width as soon as the edit loses the
              // focus, so the stored width stays 8 while the height of 40 is taken.
              EXPECT_EQ(Text(g.e_width), "8");
              TypeAndTab(g.e_height, "40");
              g.sb_okClick(&g);
            }),
            mrOk);
  EXPECT_EQ(mok_exchange.align_right, 1);
  EXPECT_EQ(mok_exchange.width, 8);
  EXPECT_EQ(mok_exchange.height, 40);

  // A text field of several rows has no "Rozmiar oryginalny".
  mok_exchange = Mok();
  const int text = Find([](const _mok_info& e) { return e.value_kind == 0; });
  mok_exchange.field_id = view.mok_info[static_cast<std::size_t>(text)].field_id;
  mok_exchange.rows = 3;
  mok_exchange.rotation = 90;
  g.FormShow(nullptr);
  EXPECT_FALSE(g.cb_do_prawej->Visible());
  g.b_ok->Click();
  // Several rows force the angle back to 0 here too, and for a text field cross_slope becomes 1,
  // unlike the 0 stored for field 154.
  EXPECT_EQ(mok_exchange.rotation, 0);
  EXPECT_EQ(mok_exchange.cross_slope, 1);
  mok_exchange.rows = 1;
  g.FormShow(nullptr);
  EXPECT_TRUE(g.cb_do_prawej->Visible());
}

TEST_F(FieldDialogs, PicturesOfTheFieldDialogs) {
  Td_mok d(nullptr);
  struct Case {
    const char* sample;
    int rotation, rows, cents;
    const char* file;
  } cases[] = {{"Masło ekstra", 30, 1, 0, "mok_dialog_30.png"},
               {"12,99", 0, 1, 1, "mok_dialog_cents.png"},
               {"Masło ekstra z mleka krowiego od lokalnego dostawcy", 0, 3, 0, "mok_dialog_rows.png"}};
  for (const Case& c : cases) {
    const AnsiString sample = A(c.sample);
    // The cents case needs a field of kind 1, which TextField never picks, so the sample, maximum
    // and id are set below for both branches.
    const int pos = c.cents ? Find([](const _mok_info& e) { return e.value_kind == 1; })
                            : TextField(sample.c_str(), 60);
    view.moks[static_cast<std::size_t>(pos)] = sample;
    view.mok_info[static_cast<std::size_t>(pos)].max_length = 60;
    mok_exchange.field_id = view.mok_info[static_cast<std::size_t>(pos)].field_id;
    mok_exchange.max_length = static_cast<unsigned char>(sample.size());
    mok_exchange.rotation = static_cast<std::uint16_t>(c.rotation);
    mok_exchange.rows = static_cast<unsigned char>(c.rows);
    mok_exchange.cents_index = static_cast<unsigned char>(c.cents);
    mok_exchange.height = c.cents ? 24 : 12;
    mok_exchange.colors = 1;
    mok_exchange.paper_color = {255, 255, 160};
    Paint(d);
    // The pictures are written for viewing and not compared with anything; the test fails only if
    // saving fails. The target folder editor lies under the build directory.
    EXPECT_TRUE(SaveControlToPng(&d, AnsiString(QX_BINARY_DIR) + "/editor/" + c.file));
    d.Hide();
  }
  Td_graphic g(nullptr);
  // Drops the text field settings of the loop, so the picture dialog is shown with default values
  // and only the field id set.
  mok_exchange = Mok();
  mok_exchange.field_id = 154;
  g.FormShow(nullptr);
  g.Show();
  ProcessMessagesFor(20);
  EXPECT_TRUE(SaveControlToPng(&g, AnsiString(QX_BINARY_DIR) + "/editor/graphic_dialog.png"));
  g.Hide();
}

}  // namespace
