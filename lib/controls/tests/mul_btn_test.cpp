// The multi-line button: line placement, breaking, embossed disabled text,
// accelerators, its own drawing and its published colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "lib/controls/mul_btn.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/test_support.h"
#include "surface.h"

namespace {

// The paper is mid grey, so black ink and the light highlight both differ from it. Its red value
// of 128 also stays under the threshold of 200 by which the embossing test counts light pixels.
constexpr TColor kPaper = RGB(128, 128, 128);

// Most tests here draw a caption twice, once through the button's DrawTextA and once by hand with
// Line on a surface of the same size, and then compare the two pixel by pixel. The expected
// positions are worked out in each test, so a change in the button's line placement has to be
// matched there.
class MulBtn : public ::testing::Test {
 protected:
  // The button is created with the form as its owner, which frees it. That is why btn is a plain
  // pointer and only the form sits in a unique_ptr.
  MulBtn() : form(new TForm(nullptr)) {
    form->SetBounds(0, 0, 300, 200);
    btn = new TMulBtn(form.get());
    btn->SetParent(form.get());
    btn->SetBounds(10, 10, 120, 60);
  }
  // Draws the caption on a fresh surface with the button's font.
  void Draw(Surface& s, const AnsiString& caption, TRect r, TButtonState state, TColor color = clBlack) {
    Prepare(s, color);
    btn->SetText(AnsiToWide(caption));
    btn->AttachCanvas(s.c());
    btn->DrawTextA(r, state);
    // The button outlives the surface, which is a local of the test, so the canvas is detached
    // before the surface goes away.
    btn->AttachCanvas(nullptr);
  }
  void Prepare(Surface& s, TColor color = clBlack) {
    s.c()->SetFont(btn->Font());
    s.c()->Font()->SetColor(color);
  }
  // What one line looks like drawn straight into its rectangle.
  static void Line(Surface& s, const char* text, TRect r, TColor color, UINT extra = 0) {
    // The clear brush and the transparent mode keep the text background unpainted. Without them
    // the second pass of an embossed line would wipe out parts of the first.
    s.c()->Brush()->SetStyle(bsClear);
    s.c()->Font()->SetColor(color);
    // The handle is asked for after brush and font colour are set, so that the raw GDI call draws
    // with them.
    HDC dc = s.c()->Handle();
    SetBkMode(dc, TRANSPARENT);
    ::DrawTextA(dc, text, static_cast<int>(strlen(text)), &r, DT_SINGLELINE | DT_CENTER | extra);
  }
  // The loops run over the size of a alone, so b must be at least as large.
  static bool Same(Surface& a, Surface& b) {
    for (int y = 0; y < a.bmp.Height(); ++y)
      for (int x = 0; x < a.bmp.Width(); ++x)
        if (a.At(x, y) != b.At(x, y)) return false;
    return true;
  }
  std::unique_ptr<TForm> form;
  TMulBtn* btn;
};

TEST_F(MulBtn, OneLineIsCentredVertically) {
  // A font whose "Wg" is 13 pixels high, when the system has one.
  Surface probe(10, 10);
  int h = 0;
  // The search starts with h at 0, so it runs at least once, and it stops at the first size that
  // gives 13. If no size does, h and the button's font both stay at size 14 and the test goes on
  // with that height.
  for (int size = 6; size <= 14 && h != 13; ++size) {
    btn->Font()->SetSize(size);
    Prepare(probe);
    h = probe.c()->TextHeight("Wg");
  }
  Surface got(100, 60, kPaper), want(100, 60, kPaper);
  Draw(got, "Fit", TRect(0, 0, 100, 40), bsUp);
  Prepare(want);
  // With h at 13 this is 27 / 2, rounded down to 13.
  const int top = (40 - h) / 2;
  if (h == 13) {
    EXPECT_EQ(top, 13);
  }
  Line(want, "Fit", TRect(0, top, 100, top + h), clBlack);
  EXPECT_TRUE(Same(got, want));
  EXPECT_FALSE(got.Ink().IsEmpty());
  // The rectangle's own top counts.
  Surface low(100, 80, kPaper), low_want(100, 80, kPaper);
  // This rectangle is again 40 high but starts at 20, so the line moves down by 20, to 33 when h
  // is 13. The state is bsDown, yet the expected line has no extra offset: DrawTextA does not
  // shift the text of a pressed button.
  Draw(low, "Fit", TRect(0, 20, 100, 60), bsDown);
  Prepare(low_want);
  Line(low_want, "Fit", TRect(0, 20 + top, 100, 20 + top + h), clBlack);
  EXPECT_TRUE(Same(low, low_want));
}

TEST_F(MulBtn, LinesBreakAtLineEndsAndSpaces) {
  Surface probe(10, 10);
  Prepare(probe);
  const int h = probe.c()->TextHeight("Wg");
  // CR LF: two lines although both would fit on one.
  Surface got(120, 80, kPaper), want(120, 80, kPaper);
  Draw(got, "Ab\r\nCd", TRect(0, 0, 120, 80), bsUp);
  Prepare(want);
  // For h = 13 the block is 26 high and starts at 27, which puts the second line at 40.
  int top = (80 - 2 * h) / 2;
  Line(want, "Ab", TRect(0, top, 120, top + h), clBlack);
  Line(want, "Cd", TRect(0, top + h, 120, top + 2 * h), clBlack);
  EXPECT_TRUE(Same(got, want));

  // Too long: one word a line, each centred, the block centred and running
  // over the rectangle's edges.
  const int width = std::max({probe.c()->TextWidth("alpha"), probe.c()->TextWidth("beta"),
                              probe.c()->TextWidth("gamma"), probe.c()->TextWidth("delta")}) + 2;
  // If two words fitted into the width, the one word a line expected below would be wrong.
  ASSERT_GT(probe.c()->TextWidth("alpha beta"), width);
  Surface lg(width + 20, 120, kPaper), lw(width + 20, 120, kPaper);
  // The rectangle is just one line high, while the caption needs four.
  const TRect r(10, 50, 10 + width, 50 + h);
  Draw(lg, "alpha beta gamma delta", r, bsUp);
  Prepare(lw);
  // With h = 13 the rectangle spans 50 to 63 and the block is 52 high, so top is (113 - 52) / 2 =
  // 30. The text then reaches from 30 to 82, past both edges.
  top = (r.Top + r.Bottom - 4 * h) / 2;
  int i = 0;
  for (const char* word : {"alpha", "beta", "gamma", "delta"}) {
    Line(lw, word, TRect(r.Left, top + i * h, r.Right, top + (i + 1) * h), clBlack);
    ++i;
  }
  EXPECT_TRUE(Same(lg, lw));
  EXPECT_LT(lg.Ink().Top, r.Top);
  EXPECT_GT(lg.Ink().Bottom, r.Bottom);

  Surface empty(50, 50, kPaper);
  Draw(empty, "", TRect(0, 0, 50, 50), bsUp);
  // All 50 * 50 pixels are still paper, so an empty caption draws nothing.
  EXPECT_EQ(empty.Count(kPaper), 2500);
}

TEST_F(MulBtn, DisabledLinesAreEmbossed) {
  Surface probe(10, 10);
  Prepare(probe);
  const int h = probe.c()->TextHeight("Wg");
  Surface got(100, 40, kPaper), want(100, 40, kPaper);
  // Draw sets the font to black as usual, but the expected picture holds highlight and shadow
  // colours only, so the disabled state overrides the font's colour.
  Draw(got, "Off", TRect(0, 0, 100, 40), bsDisabled);
  Prepare(want);
  const int top = (40 - h) / 2;
  // The light copy goes first, in a rectangle whose top left corner is moved by one pixel. The
  // dark copy then covers it where they overlap; in the reverse order the highlight would eat into
  // the letters.
  Line(want, "Off", TRect(1, top + 1, 100, top + h), clBtnHighlight);
  Line(want, "Off", TRect(0, top, 100, top + h), clBtnShadow);
  EXPECT_TRUE(Same(got, want));
  // Light ink below and right of the dark ink.
  int light = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) light += GetRValue(got.At(x, y)) > 200;
  EXPECT_GT(light, 0);
  EXPECT_GT(got.Count(ColorToRGB(clBtnShadow)), 0);
}

TEST_F(MulBtn, AmpersandsAreAccelerators) {
  Surface acc(80, 40, kPaper), plain(80, 40, kPaper);
  Draw(acc, "&x", TRect(0, 0, 80, 40), bsUp);
  Draw(plain, "x", TRect(0, 0, 80, 40), bsUp);
  // The same letter, underlined.
  EXPECT_GT(acc.Ink().Bottom, plain.Ink().Bottom);
  EXPECT_EQ(acc.Ink().Top, plain.Ink().Top);
  Surface dbl(80, 40, kPaper), one(80, 40, kPaper);
  Draw(dbl, "a&&b", TRect(0, 0, 80, 40), bsUp);
  Prepare(one);
  const int h = one.c()->TextHeight("Wg");
  // DT_NOPREFIX makes the single ampersand print as itself. Without it GDI would swallow the sign
  // and underline the b, while the doubled one in the button's caption comes out as one ampersand.
  Line(one, "a&b", TRect(0, (40 - h) / 2, 80, (40 - h) / 2 + h), clBlack, DT_NOPREFIX);
  EXPECT_TRUE(Same(dbl, one));
}

TEST_F(MulBtn, ConstructionAndOwnDrawing) {
  EXPECT_TRUE(btn->TabStop());
  EXPECT_TRUE(btn->ControlStyle().Contains(csReflector));
  EXPECT_EQ(btn->FaceColor(), clBtnFace);
  EXPECT_EQ(btn->FrameColor(), clWindowFrame);
  // The face is a yellow whose red and blue differ by 90, so the checks below can tell it from
  // black text and from grey text.
  btn->SetFaceColor(RGB(250, 230, 160));
  btn->SetText(u"A caption over several lines");
  std::filesystem::create_directories(PictureFolder());
  using qx::gui::testing::Grab;
  using qx::gui::testing::SaveControlToPng;
  qx::gui::testing::Snapshot up = Grab(btn);
  ASSERT_EQ(up.Width, 120);
  // The three probes hit the face above the text, the leftmost column, which is highlighted, and
  // the rightmost column, 119, which has the frame colour.
  EXPECT_EQ(up.Pixel(60, 3), RGB(250, 230, 160));
  EXPECT_EQ(up.Pixel(0, 30), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(up.Pixel(119, 30), ColorToRGB(clWindowFrame));
  EXPECT_TRUE(SaveControlToPng(btn, AnsiString(PictureFolder() + "/mulbtn_up.png")));
  // Several lines of text were drawn: ink in more than one band of rows.
  int rows_with_ink = 0;
  for (int y = 4; y < 56; ++y) {
    bool ink = false;
    // The face has red 250 and blue 160, so only dark pixels pass. The ranges leave out the
    // border, and the scan of a row ends at its first ink, so a row counts once.
    for (int x = 5; x < 115 && !ink; ++x) ink = GetRValue(up.Pixel(x, y)) < 100 && GetBValue(up.Pixel(x, y)) < 100;
    rows_with_ink += ink;
  }
  EXPECT_GT(rows_with_ink, 2 * 6);
  btn->SetEnabled(false);
  qx::gui::testing::Snapshot off = Grab(btn);
  int shadow = 0;
  for (int y = 4; y < 56; ++y)
    for (int x = 5; x < 115; ++x) {
      // Grey ink on the yellow face: the embossed caption.
      const TColor c = off.Pixel(x, y);
      // The face fails the first condition with its difference of 90, and a white highlight fails
      // the second with red 255. What remains is the shadow ink.
      shadow += std::abs(GetRValue(c) - GetBValue(c)) < 16 && GetRValue(c) < 220;
    }
  EXPECT_GT(shadow, 0);
  EXPECT_TRUE(SaveControlToPng(btn, AnsiString(PictureFolder() + "/mulbtn_disabled.png")));
  btn->SetEnabled(true);
  // A window can take the focus only while it is visible and enabled, so the button is enabled and
  // the form shown before SetFocus.
  form->Show();
  btn->SetFocus();
  EXPECT_TRUE(SaveControlToPng(btn, AnsiString(PictureFolder() + "/mulbtn_focused.png")));
  qx::gui::testing::SimulateMouse(btn, WM_LBUTTONDOWN, TPoint(60, 30));
  EXPECT_TRUE(btn->Pressed());
  EXPECT_TRUE(SaveControlToPng(btn, AnsiString(PictureFolder() + "/mulbtn_down.png")));
  // The picture of the pressed state is saved while the mouse button is down; the release comes
  // before the form is hidden.
  qx::gui::testing::SimulateMouse(btn, WM_LBUTTONUP, TPoint(60, 30));
  form->Hide();
}

TEST_F(MulBtn, ColoursRoundTrip) {
  btn->SetName("mulbtn");
  // Named colours and one plain RGB value are mixed, so both ways of writing a colour have to
  // survive the trip.
  btn->SetHighlightColor(clYellow);
  btn->SetFaceColor(RGB(1, 2, 3));
  btn->SetShadowColor(clNavy);
  btn->SetFrameColor(clRed);
  auto expect_same = [](TMulBtn& c) {
    EXPECT_EQ(c.HighlightColor(), clYellow);
    EXPECT_EQ(c.FaceColor(), RGB(1, 2, 3));
    EXPECT_EQ(c.ShadowColor(), clNavy);
    EXPECT_EQ(c.FrameColor(), clRed);
  };
  const AnsiString text = ComponentToText(btn);
  EXPECT_NE(text.find("FrameColor = clRed"), AnsiString::npos) << text;
  {
    TMulBtn copy(nullptr);
    ReadComponentFromText(text, &copy);
    expect_same(copy);
  }
  TMemoryStream stream;
  stream.WriteComponent(btn);
  // Writing leaves the position at the end of the stream, so it is set back before reading.
  stream.SetPosition(0);
  TMulBtn copy(nullptr);
  stream.ReadComponent(&copy);
  expect_same(copy);
}

}  // namespace
