#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/element_dialog.h"
#include "editor/line_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "labeldoc/text_geometry.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/canvas.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/shape_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

using namespace qx::gui::testing;

namespace {

std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }

class ElementDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalDrivers();
    ClearDialogAnswers();
    SetModalTimeout(5000);
    text_exchange = TextStatic();
    shape_exchange = Shape();
    line_exchange = Line();
  }
  void TearDown() override {
    ClearModalDrivers();
    ClearDialogAnswers();
    SetModalTimeout(0);
    Application->ProcessMessages();
  }

  // Shows the dialog modally; `drive` runs once it is up and ends it.
  static TModalResult Run(TElementDialog& d, const std::function<void(TElementDialog&)>& drive) {
    DriveNextModal([&](TCustomForm*) { drive(d); });
    return d.ShowModal();
  }
  static void Focus(TWinControl* c) {
    c->SetFocus();
    ProcessMessagesUntil([c] { return c->Focused(); }, 1000);
  }
  // Types into an edit as a user replacing its text would, then leaves it.
  static void TypeAndTab(TEdit* e, const char* text) {
    Focus(e);
    e->SetText(W(text));
    SimulateKey(VK_TAB);
    ProcessMessagesUntil([e] { return !e->Focused(); }, 1000);
  }
  static std::string Text(TControl* c) { return Utf8(c->GetText()); }
  static void SavePng(TControl* c, const char* name) {
    EXPECT_TRUE(SaveControlToPng(c, AnsiString(QX_BINARY_DIR) + "/editor/" + name));
  }
};

// ---- the frame -------------------------------------------------------------

TEST(PositionReading, TheFirstFourCharactersAsTheCLibraryReadsThem) {
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {{u"-5", -5}, {u"12a", 12}, {u"abc", 0}, {u"", 0},    {u"  7", 7},     {u"\t 9", 9},
               {u"+8", 8},  {u"1234", 1234}, {u"12345", 1234}, {u"-", 0}, {u"--3", 0}, {u"1 2", 1}};
  for (const Case& c : cases) EXPECT_EQ(ReadPositionText(c.text, 4), c.value) << Utf8(c.text);
  EXPECT_EQ(ReadPositionText(u"1234", 3), 123);
}

TEST(Colours, LabelBytesAndColourValues) {
  EXPECT_EQ(ColorOfRgb({255, 0, 0}), 0x0000FF);
  EXPECT_EQ(ColorOfRgb({1, 2, 3}), 0x030201);
  EXPECT_EQ(RgbOfColor(0x030201), (TRgb{1, 2, 3}));
  EXPECT_EQ(RgbOfColor(clWhite), (TRgb{255, 255, 255}));
}

// F2 confirms and Esc cancels wherever the focus is; the visible speed
// buttons click the hidden bitmap buttons.
TEST_F(ElementDialogs, KeysAndButtonsEndEveryDialog) {
  Td_text t(nullptr);
  Td_shape s(nullptr);
  Td_line l(nullptr);
  struct Case {
    TElementDialog* dialog;
    TWinControl* focus;
  } cases[] = {{&t, t.e_x},     {&t, t.e_text},  {&t, t.cb_fonty}, {&t, t.e_rotation}, {&t, t.cb_italic},
               {&s, s.e_xp},    {&s, s.e_width}, {&s, s.cb_fill},  {&s, s.b_ink},      {&l, l.e_yk},
               {&l, l.e_width}, {&l, l.b_ink}};
  for (const Case& c : cases) {
    const std::string where = c.dialog->Name() + "." + c.focus->Name();
    EXPECT_EQ(Run(*c.dialog, [&](TElementDialog&) { Focus(c.focus); SimulateKey(VK_F2); }), mrOk) << where;
    EXPECT_EQ(Run(*c.dialog, [&](TElementDialog&) { Focus(c.focus); SimulateKey(VK_ESCAPE); }), mrCancel) << where;
  }
  for (TElementDialog* d : {static_cast<TElementDialog*>(&t), static_cast<TElementDialog*>(&s),
                            static_cast<TElementDialog*>(&l)}) {
    EXPECT_FALSE(d->b_ok->Visible());
    EXPECT_FALSE(d->b_cancel->Visible());
    auto click = [](TControl* b) { SimulateClick(b, TPoint(b->Width() / 2, b->Height() / 2)); };
    EXPECT_EQ(Run(*d, [&](TElementDialog& x) { click(x.sb_ok); }), mrOk) << d->Name();
    EXPECT_EQ(Run(*d, [&](TElementDialog& x) { click(x.b_cancel3); }), mrCancel) << d->Name();
  }
}

TEST_F(ElementDialogs, LookButtonsAndGlyphs) {
  Td_text t(nullptr);
  Td_shape s(nullptr);
  Td_line l(nullptr);
  struct Case {
    TElementDialog* d;
    const char* caption;
    int w, h;
    TPoint ok, cancel;
  } cases[] = {{&t, "Tekst", 513, 335, {338, 286}, {424, 286}},
               {&s, "Kształt", 498, 210, {324, 164}, {410, 164}},
               {&l, "Linia", 337, 210, {163, 164}, {249, 164}}};
  for (const Case& c : cases) {
    TElementDialog& d = *c.d;
    EXPECT_EQ(Utf8(d.Caption()), c.caption);
    EXPECT_EQ(d.ClientWidth(), c.w);
    EXPECT_EQ(d.ClientHeight(), c.h);
    EXPECT_EQ(d.BorderStyle(), bsSingle);
    EXPECT_TRUE(d.BorderIcons().Empty());
    EXPECT_TRUE(d.KeyPreview());
    EXPECT_EQ(d.Color(), clBtnFace);
    EXPECT_EQ(d.Font()->Height(), -11);
    EXPECT_EQ(d.sb_ok->BoundsRect(), Bounds(c.ok.x, c.ok.y, 80, 40));
    EXPECT_EQ(d.b_cancel3->BoundsRect(), Bounds(c.cancel.x, c.cancel.y, 80, 40));
    EXPECT_EQ(Text(d.sb_ok), "Ok");
    EXPECT_EQ(Text(d.b_cancel3), "Anuluj");
    EXPECT_EQ(Text(d.b_ok), "  OK");
    EXPECT_EQ(d.b_ok->ModalResult(), mrOk);
    EXPECT_EQ(d.b_cancel->ModalResult(), mrCancel);
    EXPECT_EQ(d.sb_ok->PictureName(), "ok");
    EXPECT_EQ(d.b_cancel3->PictureName(), "cancel");
    EXPECT_TRUE(d.mpiclist->FindPicture("ok") && d.mpiclist->FindPicture("cancel"));
    for (TBitBtn* b : {d.b_ok, d.b_cancel}) {
      EXPECT_EQ(b->Glyph()->Width(), 24);
      EXPECT_EQ(b->Glyph()->Height(), 24);
      EXPECT_EQ(b->Glyph()->PixelFormat(), pf4bit);
    }
  }
}

// Every control at the place and size of the dialog's design.
TEST_F(ElementDialogs, ControlsAtTheirPlaces) {
  Td_text t(nullptr);
  Td_shape s(nullptr);
  Td_line l(nullptr);
  struct Place {
    TElementDialog* d;
    const char* name;
    int left, top, width, height;  // width -1: the size is the text's
  } places[] = {
      {&t, "Bevel2", 10, 10, 204, 204},     {&t, "preview", 12, 12, 200, 200},   {&t, "Label10", 230, 8, -1, -1},
      {&t, "e_x", 312, 8, 29, 22},          {&t, "Label12", 348, 8, -1, -1},     {&t, "Label11", 382, 10, -1, -1},
      {&t, "e_y", 399, 7, 29, 22},          {&t, "Label13", 434, 8, -1, -1},     {&t, "Label1", 278, 36, -1, -1},
      {&t, "e_text", 312, 35, 192, 21},     {&t, "Label2", 248, 62, -1, -1},     {&t, "cb_fonty", 312, 62, 192, -1},
      {&t, "Label3", 245, 98, -1, -1},      {&t, "e_height", 317, 93, 29, 21},   {&t, "Label4", 245, 125, -1, -1},
      {&t, "e_width", 317, 120, 29, 21},    {&t, "Label5", 258, 147, -1, -1},    {&t, "e_space", 317, 147, 29, 21},
      {&t, "Label6", 263, 174, -1, -1},     {&t, "e_rotation", 317, 174, 29, 21}, {&t, "Label7", 253, 207, -1, -1},
      {&t, "cb_thickness", 312, 201, 192, -1}, {&t, "Bevel1", 390, 90, 114, 105}, {&t, "Label8", 390, 100, -1, -1},
      {&t, "cb_italic", 399, 122, -1, -1},  {&t, "cb_underline", 399, 145, -1, -1},
      {&t, "cb_strikeout", 399, 168, -1, -1}, {&t, "rg_layer", 10, 220, 80, 60}, {&t, "rg_colors", 96, 220, 118, 60},
      {&t, "Label14", 375, 229, -1, -1},    {&t, "s_ink", 415, 229, 65, 21},     {&t, "b_ink", 479, 227, 25, 24},
      {&t, "Label15", 357, 258, -1, -1},    {&t, "s_paper", 415, 258, 65, 21},   {&t, "b_paper", 479, 256, 25, 24},

      {&s, "rg_shape", 8, 8, 129, 81},      {&s, "rg_rodzaj", 143, 8, 130, 81},  {&s, "rg_layer", 8, 95, 129, 60},
      {&s, "Label5", 145, 110, -1, -1},     {&s, "e_width", 203, 108, 24, 22},   {&s, "ud_width", 227, 108, -1, -1},
      {&s, "Label10", 245, 110, -1, -1},    {&s, "cb_fill", 145, 136, 97, 19},   {&s, "Label3", 376, 10, -1, -1},
      {&s, "Label4", 444, 10, -1, -1},      {&s, "Label1", 303, 30, -1, -1},     {&s, "e_xp", 368, 25, 29, 22},
      {&s, "Label6", 399, 30, -1, -1},      {&s, "e_yp", 436, 25, 29, 22},       {&s, "Label8", 468, 30, -1, -1},
      {&s, "Label2", 317, 59, -1, -1},      {&s, "e_xk", 368, 53, 29, 22},       {&s, "Label7", 399, 58, -1, -1},
      {&s, "e_yk", 436, 53, 29, 22},        {&s, "Label9", 468, 58, -1, -1},     {&s, "Label11", 307, 87, -1, -1},
      {&s, "e_xr", 368, 81, 29, 22},        {&s, "Label12", 400, 86, -1, -1},    {&s, "e_yr", 436, 81, 29, 22},
      {&s, "Label13", 468, 86, -1, -1},     {&s, "Label14", 337, 109, -1, -1},   {&s, "s_ink", 401, 108, 65, 21},
      {&s, "b_ink", 465, 106, 25, 24},      {&s, "Label15", 290, 137, -1, -1},   {&s, "s_paper", 401, 136, 65, 21},
      {&s, "b_paper", 465, 134, 25, 24},    {&s, "b_ok", 116, 247, -1, -1},      {&s, "b_cancel", 220, 247, -1, -1},

      {&l, "Label1", 132, 30, -1, -1},      {&l, "Label2", 146, 59, -1, -1},     {&l, "Label3", 205, 10, -1, -1},
      {&l, "Label4", 281, 10, -1, -1},      {&l, "e_xp", 197, 25, 29, 22},       {&l, "e_yp", 272, 25, 29, 22},
      {&l, "e_xk", 197, 53, 29, 22},        {&l, "e_yk", 272, 53, 29, 22},       {&l, "Label6", 228, 30, -1, -1},
      {&l, "Label8", 304, 30, -1, -1},      {&l, "Label7", 228, 58, -1, -1},     {&l, "Label9", 304, 58, -1, -1},
      {&l, "Label5", 139, 83, -1, -1},      {&l, "e_width", 197, 81, 29, 22},    {&l, "ud_width", 226, 81, 15, 24},
      {&l, "Label10", 247, 83, -1, -1},     {&l, "rg_rodzaj", 8, 8, 105, 81},    {&l, "rg_layer", 8, 95, 105, 60},
      {&l, "Label14", 200, 111, -1, -1},    {&l, "s_ink", 240, 111, 65, 21},     {&l, "b_ink", 304, 109, 25, 24},
  };
  for (const Place& p : places) {
    auto* c = dynamic_cast<TControl*>(p.d->FindComponent(p.name));
    ASSERT_NE(c, nullptr) << p.name;
    const std::string where = p.d->Name() + "." + p.name;
    EXPECT_EQ(c->Left(), p.left) << where;
    EXPECT_EQ(c->Top(), p.top) << where;
    if (p.width >= 0) {
      EXPECT_EQ(c->Width(), p.width) << where;
    }
    if (p.height >= 0) {
      EXPECT_EQ(c->Height(), p.height) << where;
    }
  }
  // Labels, check boxes and radio groups in Arial 13 pixels.
  for (TControl* c : {static_cast<TControl*>(t.Label1), static_cast<TControl*>(t.cb_italic),
                      static_cast<TControl*>(s.rg_shape), static_cast<TControl*>(l.Label14)}) {
    EXPECT_EQ(c->Font()->Height(), -13) << c->Name();
    EXPECT_EQ(Utf8(c->Font()->Name()), "Arial");
    EXPECT_EQ(c->Font()->Charset(), EASTEUROPE_CHARSET);
  }
  // The line dialog's tab order.
  std::vector<TWinControl*> order{l.e_xp, l.e_yp, l.e_xk, l.e_yk, l.e_width, l.rg_rodzaj, l.rg_layer, l.ud_width,
                                  l.b_ink};
  for (std::size_t i = 1; i < order.size(); ++i)
    EXPECT_LT(order[i - 1]->TabOrder(), order[i]->TabOrder()) << order[i]->Name();
}

TEST_F(ElementDialogs, PositionEditsWriteTheCoordinateWhenLeft) {
  Td_text t(nullptr);
  text_exchange.x1 = 40;
  t.FormShow(nullptr);
  t.Show();
  struct Case {
    const char* typed;
    const char* shown;
    int x1;
  } cases[] = {{"-5", "0", 0}, {"12a", "12", 12}, {"abc", "0", 0}, {"", "0", 0}, {"  7", "7", 7}, {"1234", "1234", 1234}};
  for (const Case& c : cases) {
    text_exchange.x1 = 99;
    TypeAndTab(t.e_x, c.typed);
    EXPECT_EQ(Text(t.e_x), c.shown) << c.typed;
    EXPECT_EQ(text_exchange.x1, c.x1) << c.typed;
  }
  t.Hide();
  // A position edit still holding the focus when F2 confirms is read as if
  // it had been left: no negative position is stored.
  text_exchange.x1 = 5;
  text_exchange.y1 = 6;
  EXPECT_EQ(Run(t, [&](TElementDialog&) {
              Focus(t.e_y);
              t.e_y->SetText(u"-5");
              t.e_x->SetText(u"1189");
              SimulateKey(VK_F2);
            }),
            mrOk);
  EXPECT_EQ(text_exchange.x1, 1189);
  EXPECT_EQ(text_exchange.y1, 0);
  EXPECT_EQ(Text(t.e_y), "0");
  // A coordinate written on leaving stays in the work element after Cancel.
  text_exchange.x1 = 5;
  EXPECT_EQ(Run(t, [&](TElementDialog&) { TypeAndTab(t.e_x, "17"); SimulateKey(VK_ESCAPE); }), mrCancel);
  EXPECT_EQ(text_exchange.x1, 17);
}

// A value outside an up-down's range keeps the last position; leaving the
// edit shows it again; values from a file outside the range show in range.
TEST_F(ElementDialogs, UpDownEditsKeepTheirRange) {
  Td_text t(nullptr);
  text_exchange.rotation = 45;
  text_exchange.height = 2000;  // from a file
  text_exchange.space = -20;
  EXPECT_EQ(Run(t, [&](TElementDialog&) {
              EXPECT_EQ(Text(t.e_height), "999");
              EXPECT_EQ(Text(t.e_space), "-10");
              TypeAndTab(t.e_rotation, "360");
              EXPECT_EQ(Text(t.e_rotation), "45");
              TypeAndTab(t.e_rotation, "359");
              Focus(t.e_width);
              t.e_width->SetText(u"1");
              SimulateKey(VK_F2);
            }),
            mrOk);
  EXPECT_EQ(text_exchange.rotation, 359);
  EXPECT_EQ(text_exchange.height, 999);
  EXPECT_EQ(text_exchange.space, -10);
  EXPECT_EQ(text_exchange.width, 8);
  EXPECT_EQ(Text(t.e_width), "8");
}

TEST_F(ElementDialogs, ColourRowsGoThroughTheColourDialog) {
  Td_text t(nullptr);
  text_exchange.ink_color = {255, 0, 0};
  text_exchange.paper_color = {0, 0, 255};
  text_exchange.colors = 1;
  t.FormShow(nullptr);
  EXPECT_EQ(t.cd_ink->Color(), 0x0000FF);
  EXPECT_EQ(t.s_ink->Brush()->Color(), 0x0000FF);
  EXPECT_EQ(t.cd_paper->Color(), 0xFF0000);
  EXPECT_TRUE(t.cd_ink->Options().Contains(cdFullOpen) && t.cd_ink->Options().Contains(cdPreventFullOpen) &&
              t.cd_ink->Options().Contains(cdAnyColor));
  AnswerNextColorDialog(std::nullopt);
  t.b_ink->Click();
  EXPECT_EQ(t.s_ink->Brush()->Color(), 0x0000FF);
  AnswerNextColorDialog(clWhite);
  t.b_paper->Click();
  EXPECT_EQ(t.s_paper->Brush()->Color(), clWhite);
  t.b_ok->Click();
  EXPECT_EQ(text_exchange.ink_color, (TRgb{255, 0, 0}));
  EXPECT_EQ(text_exchange.paper_color, (TRgb{255, 255, 255}));

  Td_line l(nullptr);
  l.FormShow(nullptr);
  AnswerNextColorDialog(static_cast<TColor>(0x123456));
  l.b_ink->Click();
  l.b_ok->Click();
  EXPECT_EQ(line_exchange.ink_color, (TRgb{0x56, 0x34, 0x12}));
}

TEST_F(ElementDialogs, LanguageTextsReplaceTheDesignTexts) {
  {
    Td_text t(nullptr);
    Td_shape s(nullptr);
    EXPECT_EQ(Utf8(t.cb_italic->Caption()), "Pochylenie");
    EXPECT_EQ(Utf8(s.rg_rodzaj->Items()->Strings(0)), "Ciągła ");
  }
  TMLgTools::LgDB = new TMLgTools(nullptr);
  auto put = [](const char* module, const char* id, const char16_t* text) {
    TMLgTools::LgDB->SetEncodedString(module, id, true, false, true, "", true, mlgssC, true, "", true,
                                      TMLgTools::EcodeStringNoPar(text));
  };
  put("QXEDYTOR_dtext", "cb_italiCaption", u"Italic");
  put("QXEDYTOR_dtext", "Caption", u"Text");
  put("QXEDYTOR_dshape", "rg_rodzaItems", u"Solid\r\nDashed\r\nDotted");
  put("QXEDYTOR_dline", "Label14Caption", u"Colour:");
  {
    Td_text t(nullptr);
    Td_shape s(nullptr);
    Td_line l(nullptr);
    EXPECT_EQ(Utf8(t.cb_italic->Caption()), "Italic");
    EXPECT_EQ(Utf8(t.Caption()), "Text");
    EXPECT_EQ(Utf8(t.cb_underline->Caption()), "Podkreślenie");
    ASSERT_EQ(s.rg_rodzaj->Items()->Count(), 3);
    EXPECT_EQ(Utf8(s.rg_rodzaj->Items()->Strings(1)), "Dashed");
    EXPECT_EQ(Utf8(l.Label14->Caption()), "Colour:");
    EXPECT_EQ(Utf8(l.rg_rodzaj->Items()->Strings(1)), "Kreskowa");  // another module
    EXPECT_EQ(Text(s.sb_ok), "Ok");
  }
  TMLgTools::LgDB.Free();
}

// ---- the text dialog -------------------------------------------------------

TEST(TextGeometry, PixelSizesAndTheTurnedCell) {
  EXPECT_EQ(TextPixelSize(12, 96), 17);
  EXPECT_EQ(TextPixelSize(8, 96), 11);
  struct Case {
    unsigned rotation;
    int rise, run, fall;
    float slope, cross;
    int offset;
  } cases[] = {{0, 0, 100, 20, -0.0f, 1, 10},           {30, 49, 96, 17, -0.577f, 1.732f, 11},
               {45, 70, 84, 14, -1, 1, 14},             {90, 0, 100, 20, -0.0f, 0, 10},
               {135, 70, 84, 14, 1, -1, -14},           {180, 0, 100, 20, -0.0f, 1, -10},
               {200, 34, 100, 18, -0.364f, 2.747f, -10}, {300, 49, 96, 17, 1.732f, -0.577f, 20}};
  for (const Case& c : cases) {
    const TextTurn t = TurnTextGeometry(c.rotation, 100, 20, 17);
    EXPECT_EQ(t.turned_extent[0], c.rise) << c.rotation;
    EXPECT_EQ(t.turned_extent[1], c.run) << c.rotation;
    EXPECT_EQ(t.turned_extent[2], c.fall) << c.rotation;
    EXPECT_NEAR(t.slope, c.slope, 0.001) << c.rotation;
    EXPECT_NEAR(t.cross_slope, c.cross, 0.001) << c.rotation;
    EXPECT_EQ(t.line_offset, c.offset) << c.rotation;
    if (c.rotation % 90 == 0) {
      EXPECT_TRUE(std::signbit(t.slope)) << c.rotation;
    }
  }
}

// Confirmation stores every setting and the measurements of the preview.
TEST_F(ElementDialogs, TextConfirmationStoresTheFields) {
  Td_text t(nullptr);
  text_exchange.SetText("Etykieta");
  text_exchange.x1 = 12;
  text_exchange.y1 = 34;
  text_exchange.rotation = 30;
  text_exchange.space = 3;
  text_exchange.thickness = 2;
  text_exchange.underline = 1;
  text_exchange.layer = 0;
  text_exchange.colors = 1;
  const TextStatic before = text_exchange;
  EXPECT_EQ(Run(t, [&](TElementDialog&) {
              ProcessMessagesUntil([&] { return t.cx > 0; }, 1000);
              SimulateKey(VK_F2);
            }),
            mrOk);
  const TextStatic& te = text_exchange;
  EXPECT_EQ(te.Text(), "Etykieta");
  EXPECT_EQ(te.Font(), "Arial");
  EXPECT_EQ(te.height, 12);
  EXPECT_EQ(te.width, 8);
  EXPECT_EQ(te.height_px, 17);
  EXPECT_EQ(te.width_px, 11);
  EXPECT_EQ(te.x1, 12);
  EXPECT_EQ(te.y1, 34);
  EXPECT_EQ(te.rotation, 30);
  EXPECT_EQ(te.space, 3);
  EXPECT_EQ(te.thickness, 2);
  EXPECT_EQ(te.underline, 1);
  EXPECT_EQ(te.italic, 0);
  EXPECT_EQ(te.layer, 0);
  EXPECT_EQ(te.colors, 1);
  EXPECT_GT(te.extent_cx, 40);
  EXPECT_GT(te.extent_cy, 12);
  const TextTurn turn = TurnTextGeometry(30, te.extent_cx, te.extent_cy, 17);
  EXPECT_EQ(te.turned_extent, turn.turned_extent);
  EXPECT_EQ(te.slope, turn.slope);
  EXPECT_EQ(te.cross_slope, turn.cross_slope);
  EXPECT_EQ(te.line_offset, turn.line_offset);
  EXPECT_EQ(te.x2, before.x2);  // not the dialog's
  // Cancel leaves the work element as it was.
  text_exchange = before;
  EXPECT_EQ(Run(t, [&](TElementDialog&) { t.e_text->SetText(u"inny"); SimulateKey(VK_ESCAPE); }), mrCancel);
  EXPECT_EQ(text_exchange, before);
}

// A confirmation before the preview painted in this showing measures the
// text again rather than storing an earlier element's cell.
TEST_F(ElementDialogs, ConfirmingBeforeThePreviewPaintedMeasuresAgain) {
  Td_text t(nullptr);
  t.cx = 999;
  t.cy = 999;
  text_exchange.SetText("WW");
  t.FormShow(nullptr);
  t.b_ok->Click();
  TCanvas* screen = ScreenCanvas();
  screen->Font()->SetName("Arial");
  screen->Font()->SetHeight(-17);
  screen->Font()->SetWidth(11);
  const TSize ww = screen->TextExtent("WW");
  EXPECT_EQ(text_exchange.extent_cx, ww.cx);
  EXPECT_EQ(text_exchange.extent_cy, ww.cy);
}

TEST_F(ElementDialogs, TextAndFontAreStoredInWindows1250CutByBytes) {
  Td_text t(nullptr);
  const std::string name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";
  t.cb_fonty->Items()->Add(AnsiToWide(name31));
  struct Case {
    std::u16string typed;
    std::string stored;  // Windows-1250 bytes
  } cases[] = {{u"", ""},
               {std::u16string(50, u'x'), std::string(50, 'x')},
               {u"Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
               {u"Ж€", "?\x80"}};
  for (const Case& c : cases) {
    t.FormShow(nullptr);
    t.e_text->SetText(c.typed);
    t.cb_fonty->SetItemIndex(t.cb_fonty->Items()->IndexOf(AnsiToWide(name31)));
    t.b_ok->Click();
    EXPECT_EQ(text_exchange.Text(), c.stored);
    EXPECT_EQ(text_exchange.text[50], 0);
    EXPECT_EQ(std::string(text_exchange.font.data(), 29), name31.substr(0, 29));
    EXPECT_EQ(text_exchange.font[29], 0);
  }
  // The edit takes 50 characters at most.
  t.e_text->SetText(std::u16string(60, u'y'));
  EXPECT_EQ(t.e_text->GetText().size(), 50u);
}

TEST_F(ElementDialogs, FontChoiceOnOpening) {
  Td_text t(nullptr);
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {{"Arial", "Arial"}, {"arial", "Arial"}, {"Brak takiej czcionki", "Arial"},
               {"Liberation Serif", "Liberation Serif"}};
  for (const Case& c : cases) {
    text_exchange.SetFont(c.stored);
    t.FormShow(nullptr);
    EXPECT_EQ(Text(t.cb_fonty), c.shown) << c.stored;
    t.b_ok->Click();
    EXPECT_EQ(text_exchange.Font(), c.shown) << c.stored;
  }
  // Fields from a file without their closing zero are read to their ends.
  text_exchange.font.fill('F');
  text_exchange.text.fill('t');
  t.FormShow(nullptr);
  EXPECT_EQ(Text(t.cb_fonty), "Arial");
  EXPECT_EQ(Text(t.e_text), std::string(50, 't'));
  t.b_ok->Click();
  EXPECT_EQ(text_exchange.Text(), std::string(50, 't'));
  EXPECT_EQ(text_exchange.text[50], 0);
}

TEST_F(ElementDialogs, WritingModeShowsThePaperRow) {
  Td_text t(nullptr);
  text_exchange.colors = 1;
  text_exchange.paper_color = {10, 20, 30};
  t.FormShow(nullptr);
  EXPECT_TRUE(t.s_paper->Visible() && t.b_paper->Visible() && t.Label15->Visible());
  t.rg_colors->SetItemIndex(0);  // "Bez tła"
  EXPECT_FALSE(t.s_paper->Visible() || t.b_paper->Visible() || t.Label15->Visible());
  t.b_ok->Click();
  EXPECT_EQ(text_exchange.colors, 0);
  EXPECT_EQ(text_exchange.paper_color, (TRgb{10, 20, 30}));
  text_exchange.colors = 0;
  t.FormShow(nullptr);
  EXPECT_FALSE(t.s_paper->Visible());
}

TEST_F(ElementDialogs, ThePreviewFollowsItsSettingsOnly) {
  Td_text t(nullptr);
  t.FormShow(nullptr);
  t.Show();
  ProcessMessagesFor(20);
  int paints = 0;
  t.preview->OnPaint.Code = [&](TObject* s) {
    ++paints;
    t.previewPaint(s);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool repaints;
  } cases[] = {{"underline", [&] { t.cb_underline->SetChecked(true); }, true},
               {"italic", [&] { t.cb_italic->SetChecked(true); }, true},
               {"text", [&] { t.e_text->SetText(u"abc"); }, true},
               {"rotation", [&] { t.ud_rotation->SetPosition(10); }, true},
               {"weight", [&] { t.cb_thickness->SetItemIndex(1); t.cb_thickness->OnChange(t.cb_thickness); }, true},
               {"mode", [&] { t.rg_colors->SetItemIndex(1); }, true},
               {"x", [&] { t.e_x->SetText(u"44"); }, false},
               {"y", [&] { t.e_y->SetText(u"45"); }, false}};
  for (const Case& c : cases) {
    const int before = paints;
    c.change();
    EXPECT_EQ(paints > before, c.repaints) << c.what;
  }
  t.Hide();
}

// The text's baseline middle lies on (100, 100) of the preview; with a
// background its cell is filled with the paper colour.
TEST_F(ElementDialogs, PreviewDrawsTheTextCentredOnTheBox) {
  Td_text t(nullptr);
  text_exchange.SetText("HHH");
  text_exchange.colors = 1;
  text_exchange.ink_color = {0, 0, 0};
  text_exchange.paper_color = {255, 0, 0};
  text_exchange.height = 20;
  struct Case {
    int rotation;
  } cases[] = {{0}, {90}, {180}};
  for (const Case& c : cases) {
    text_exchange.rotation = static_cast<std::uint16_t>(c.rotation);
    t.FormShow(nullptr);
    t.Show();
    ProcessMessagesFor(20);
    t.do_preview(&t);
    Snapshot s = Grab(t.preview);
    ASSERT_EQ(s.Width, 200);
    int l = 1000, r = -1, top = 1000, b = -1;  // the paper box
    int ink_l = 1000, ink_r = -1, ink_t = 1000, ink_b = -1;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const TColor p = s.Pixel(x, y);
        if (p == clRed || p == clBlack) {
          l = std::min(l, x), r = std::max(r, x), top = std::min(top, y), b = std::max(b, y);
        }
        if (p == clBlack) {
          ink_l = std::min(ink_l, x), ink_r = std::max(ink_r, x), ink_t = std::min(ink_t, y), ink_b = std::max(ink_b, y);
        }
      }
    const int along = c.rotation == 90 ? b - top + 1 : r - l + 1;
    const int across = c.rotation == 90 ? r - l + 1 : b - top + 1;
    EXPECT_EQ(along, t.cx) << c.rotation;
    EXPECT_EQ(across, t.cy) << c.rotation;
    if (c.rotation == 0) {
      EXPECT_NEAR((l + r + 1) / 2.0, 100, 1);
      EXPECT_EQ(ink_b, 99);  // the letters stand on the baseline
    } else if (c.rotation == 90) {
      EXPECT_NEAR((top + b + 1) / 2.0, 100, 1);
      EXPECT_EQ(ink_r, 99);
    } else {
      EXPECT_NEAR((l + r + 1) / 2.0, 100, 1);
      EXPECT_EQ(ink_t, 100);  // upside down, hanging from the baseline
    }
    t.Hide();
  }
}

// Extra spacing goes between the letters in pixels: 1.058 per point, cut.
TEST_F(ElementDialogs, SpacingIsDrawnInPixels) {
  Td_text t(nullptr);
  text_exchange.SetText("II");
  text_exchange.height = 20;
  text_exchange.width = 30;  // wide letters: the stems stay apart at -10
  auto stems = [&](int space) {
    text_exchange.space = static_cast<signed char>(space);
    t.FormShow(nullptr);
    t.Show();
    ProcessMessagesFor(20);
    t.do_preview(&t);
    Snapshot s = Grab(t.preview);
    std::vector<int> starts;
    bool in = false;
    for (int x = 0; x < 200; ++x) {
      bool ink = false;
      for (int y = 0; y < 200 && !ink; ++y) ink = s.Pixel(x, y) == clBlack;
      if (ink && !in) starts.push_back(x);
      in = ink;
    }
    t.Hide();
    EXPECT_EQ(starts.size(), 2u) << space;
    return starts.size() == 2 ? std::make_pair(starts[1] - starts[0], t.cx) : std::make_pair(0, 0);
  };
  const auto none = stems(0);
  const auto tight = stems(-10);
  const auto wide = stems(40);
  EXPECT_EQ(tight.first - none.first, -10);
  EXPECT_EQ(wide.first - none.first, 42);
  EXPECT_EQ(wide.second - none.second, 2 * 42);
}

// ---- shape and line --------------------------------------------------------

// Dashes exist only at width 1: the rule holds on opening, when stepping,
// and on confirmation; Cancel keeps the element's style.
TEST_F(ElementDialogs, WidthStyleRule) {
  Td_shape s(nullptr);
  Td_line l(nullptr);
  struct Dialog {
    TElementDialog* d;
    TUpDown* ud;
    TRadioGroup* group;
    unsigned char* width;
    unsigned char* style;
  } dialogs[] = {{&s, s.ud_width, s.rg_rodzaj, &shape_exchange.width, &shape_exchange.style},
                 {&l, l.ud_width, l.rg_rodzaj, &line_exchange.width, &line_exchange.style}};
  struct Case {
    int width, style;
    bool enabled;
    const char* shown;
    int stored;
  } cases[] = {{3, 2, false, "Ciągła ", 0}, {1, 2, true, "Kropkowa", 2}, {1, 1, true, "Kreskowa", 1},
               {20, 0, false, "Ciągła ", 0},
               // from a file: width 0 shows as 1, style 7 as the last style
               {0, 1, true, "Kreskowa", 1}, {1, 7, true, "Kropkowa", 2}};
  for (const Dialog& d : dialogs) {
    for (const Case& c : cases) {
      const std::string where = d.d->Name() + " " + std::to_string(c.width) + "/" + std::to_string(c.style);
      *d.width = static_cast<unsigned char>(c.width);
      *d.style = static_cast<unsigned char>(c.style);
      EXPECT_EQ(Run(*d.d, [&](TElementDialog&) {
                  EXPECT_EQ(d.group->Enabled(), c.enabled) << where;
                  EXPECT_EQ(Utf8(d.group->Items()->Strings(d.group->ItemIndex())), c.shown) << where;
                  SimulateKey(VK_ESCAPE);
                }),
                mrCancel);
      EXPECT_EQ(*d.style, c.style) << where;
      if (c.style > 2) *d.style = 2;
      EXPECT_EQ(Run(*d.d, [&](TElementDialog& x) { x.sb_okClick(&x); }), mrOk);
      EXPECT_EQ(*d.style, c.stored) << where;
      EXPECT_EQ(*d.width, std::max(c.width, 1)) << where;
    }
    // Stepping: a dash style chosen at 1 is lost above 1 for good.
    *d.width = 1;
    *d.style = 1;
    d.d->OnShow(d.d);
    d.ud->Step(btNext);
    EXPECT_FALSE(d.group->Enabled());
    EXPECT_EQ(d.group->ItemIndex(), 0);
    d.ud->Step(btPrev);
    EXPECT_TRUE(d.group->Enabled());
    EXPECT_EQ(d.group->ItemIndex(), 0);
    // A disabled group takes no choice from the mouse.
    *d.width = 3;
    d.d->Show();
    ProcessMessagesFor(20);
    TRadioButton* dotted = d.group->Buttons(2);
    EXPECT_FALSE(dotted->Enabled());
    SimulateClick(dotted, TPoint(8, dotted->Height() / 2));
    ProcessMessagesFor(20);
    EXPECT_EQ(d.group->ItemIndex(), 0);
    d.d->Hide();
  }
}

TEST_F(ElementDialogs, LineWidthOutOfRangeKeepsTheLastWidth) {
  Td_line l(nullptr);
  line_exchange.width = 3;
  for (const char* typed : {"25", "0", "x"}) {
    EXPECT_EQ(Run(l, [&](TElementDialog&) {
                TypeAndTab(l.e_width, typed);
                EXPECT_EQ(Text(l.e_width), "3") << typed;
                EXPECT_FALSE(l.rg_rodzaj->Enabled());
                l.sb_okClick(&l);
              }),
              mrOk);
    EXPECT_EQ(line_exchange.width, 3) << typed;
  }
}

TEST_F(ElementDialogs, LineAndShapeStoreTheirFields) {
  Td_line l(nullptr);
  line_exchange.x1 = 1, line_exchange.y1 = 2, line_exchange.x2 = 3, line_exchange.y2 = 4;
  line_exchange.paper_color = {1, 2, 3};
  const Line before = line_exchange;
  EXPECT_EQ(Run(l, [&](TElementDialog&) {
              for (auto [e, v] : {std::pair{l.e_xp, u"10"}, {l.e_yp, u"20"}, {l.e_xk, u"30"}, {l.e_yk, u"400"}})
                e->SetText(v);
              l.ud_width->SetPosition(1);
              l.rg_rodzaj->SetItemIndex(2);
              l.rg_layer->SetItemIndex(0);
              SimulateKey(VK_F2);
            }),
            mrOk);
  EXPECT_EQ(line_exchange.x1, 10);
  EXPECT_EQ(line_exchange.y1, 20);
  EXPECT_EQ(line_exchange.x2, 30);
  EXPECT_EQ(line_exchange.y2, 400);
  EXPECT_EQ(line_exchange.style, 2);
  EXPECT_EQ(line_exchange.layer, 0);
  EXPECT_EQ(line_exchange.paper_color, before.paper_color);

  Td_shape s(nullptr);
  shape_exchange.shape_kind = 2;
  shape_exchange.fill = 1;
  shape_exchange.radius_x = 7;
  shape_exchange.radius_y = 8;
  shape_exchange.paper_color = {9, 9, 9};
  s.FormShow(nullptr);
  // An ellipse has no corner radii: the edits are off and keep their values.
  EXPECT_FALSE(s.e_xr->Enabled() || s.e_yr->Enabled());
  s.rg_shape->SetItemIndex(1);
  EXPECT_TRUE(s.e_xr->Enabled() && s.e_yr->Enabled());
  s.rg_shape->SetItemIndex(2);
  EXPECT_FALSE(s.e_xr->Enabled());
  EXPECT_TRUE(s.s_paper->Visible());
  s.cb_fill->SetChecked(false);
  EXPECT_FALSE(s.s_paper->Visible() || s.b_paper->Visible() || s.Label15->Visible());
  s.b_ok->Click();
  EXPECT_EQ(shape_exchange.shape_kind, 2);
  EXPECT_EQ(shape_exchange.radius_x, 7);
  EXPECT_EQ(shape_exchange.radius_y, 8);
  EXPECT_EQ(shape_exchange.fill, 0);
  EXPECT_EQ(shape_exchange.paper_color, (TRgb{9, 9, 9}));
  s.cb_fill->SetChecked(true);
  EXPECT_TRUE(s.s_paper->Visible());
}

// A radius is at least 0 and at most the figure's extent along its axis,
// whichever way round the corners were given.
TEST_F(ElementDialogs, RadiusBounds) {
  Td_shape s(nullptr);
  struct Case {
    int x1, y1, x2, y2;
    bool x_edit;
    const char* typed;
    const char* shown;
  } cases[] = {{10, 10, 40, 30, true, "50", "30"},  {10, 10, 40, 30, false, "50", "20"},
               {10, 10, 40, 30, true, "-4", "0"},   {10, 10, 40, 30, false, "12", "12"},
               {0, 0, 400, 400, true, "300", "300"}, {40, 30, 10, 10, true, "50", "30"},
               {40, 30, 10, 10, false, "5", "5"}};
  shape_exchange.shape_kind = 1;
  for (const Case& c : cases) {
    shape_exchange.x1 = static_cast<std::int16_t>(c.x1), shape_exchange.y1 = static_cast<std::int16_t>(c.y1);
    shape_exchange.x2 = static_cast<std::int16_t>(c.x2), shape_exchange.y2 = static_cast<std::int16_t>(c.y2);
    TEdit* e = c.x_edit ? s.e_xr : s.e_yr;
    EXPECT_EQ(Run(s, [&](TElementDialog&) {
                TypeAndTab(e, c.typed);
                EXPECT_EQ(Text(e), c.shown) << c.typed;
                SimulateKey(VK_ESCAPE);
              }),
              mrCancel);
    EXPECT_EQ(c.x_edit ? shape_exchange.radius_x : shape_exchange.radius_y, std::stoi(c.shown)) << c.typed;
  }
  // Confirming while a radius edit has the focus applies its bound.
  shape_exchange.x1 = 10, shape_exchange.x2 = 40;
  EXPECT_EQ(Run(s, [&](TElementDialog&) {
              Focus(s.e_xr);
              s.e_xr->SetText(u"90");
              SimulateKey(VK_F2);
            }),
            mrOk);
  EXPECT_EQ(shape_exchange.radius_x, 30);
}

// ---- pictures --------------------------------------------------------------

TEST_F(ElementDialogs, PicturesOfTheDialogs) {
  Td_text t(nullptr);
  text_exchange.SetText(A("Próbka 123"));
  text_exchange.rotation = 30;
  text_exchange.colors = 1;
  text_exchange.height = 16;
  text_exchange.paper_color = {255, 255, 0};
  text_exchange.ink_color = {0, 0, 128};
  text_exchange.underline = 1;
  t.FormShow(nullptr);
  t.Show();
  ProcessMessagesFor(30);
  SavePng(&t, "text_dialog.png");
  Snapshot s = Grab(&t);
  EXPECT_GT(s.Width, 500);
  t.Hide();

  Td_shape sh(nullptr);
  shape_exchange.shape_kind = 1;
  shape_exchange.fill = 1;
  shape_exchange.x2 = 40, shape_exchange.y2 = 30;
  sh.FormShow(nullptr);
  sh.Show();
  ProcessMessagesFor(30);
  SavePng(&sh, "shape_dialog.png");
  sh.Hide();

  Td_line l(nullptr);
  line_exchange.width = 2;
  line_exchange.x2 = 50;
  l.FormShow(nullptr);
  l.Show();
  ProcessMessagesFor(30);
  SavePng(&l, "line_dialog.png");
  l.Hide();
}

}  // namespace
