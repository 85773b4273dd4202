// The themed speed button: state colours, layout, pictures and the visual
// click, as pixels of the rendered button.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/controls/mok_speed_button.h"
#include "lib/foundation/class_tools.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "surface.h"

namespace {

using qx::gui::testing::Grab;
using qx::gui::testing::Snapshot;

// Renders a themed speed button on a shown form and checks its states, layout and timed click.
// Fixture builds form, picture list and button; a test then sets properties, takes a snapshot with
// Shot and searches it with Find or CountOf. The colours of form, face and picture differ, so the
// value of a pixel tells what it belongs to, and what is left over is the caption. Save writes
// pictures for viewing and checks nothing. Tests that need no pixels cover limits, the click's
// timing, freed objects and streaming.
constexpr TColor kGrey = 0xB0B0B0;
constexpr TColor kFormColor = RGB(30, 160, 60);
constexpr TColor kPicture = RGB(255, 0, 0);

// A form with a picture list holding a solid 16 x 16 picture "add2".
struct Fixture {
  // The form owns the list and the button, so its destruction frees both and the raw pointers need
  // no cleanup. A test may delete one of them earlier, since a destroyed component leaves its
  // owner.
  TForm form{nullptr};
  TMPicList* list = nullptr;
  TMokSpeedButton* button = nullptr;

  Fixture(int w = 160, int h = 31) {
    form.SetBounds(0, 0, 300, 200);
    form.SetColor(kFormColor);
    list = new TMPicList(&form);
    TMNamedPicture* pic = list->Pictures()->Add();
    pic->SetName("add2");
    TBitmap bmp(16, 16);
    bmp.SetPixelFormat(pf24bit);
    bmp.Canvas()->Brush()->SetColor(kPicture);
    bmp.Canvas()->FillRect(Rect(0, 0, 16, 16));
    // The lower-left pixel is the transparent colour: one pixel of face.
    bmp.Canvas()->SetPixel(0, 15, clWhite);
    TPicture p;
    p.SetGraphic(&bmp);
    pic->SetPicture(&p);
    button = new TMokSpeedButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, w, h);
    button->SetPictureList(list);
    button->SetPictureName("add2");
    button->Font()->SetColor(clBlack);
    // Whole pixels of the caption colour, no smoothing.
    button->Font()->SetQuality(fqNonAntialiased);
    form.Show();
    // The pointer away from the button (a test before may have left it there).
    qx::gui::testing::SimulateMouse(&form, WM_MOUSEMOVE, TPoint{250, 120});
    // Handles the waiting messages, so that the hover state has settled before the first snapshot.
    Application->ProcessMessages();
  }
  Snapshot Shot() { return Grab(button); }
};

// Bounding box of pixels matching a test (empty when none).
template <class F>
TRect Find(const Snapshot& s, F match) {
  // Starts inside out, so the first match sets all four edges. Right and Bottom end one past the
  // last match, and a Right still at -1 means that nothing matched.
  TRect r(1 << 20, 1 << 20, -1, -1);
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x)
      if (match(s.Pixel(x, y))) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r.Right < 0 ? TRect() : r;
}

int CountOf(const Snapshot& s, TColor c) {
  int n = 0;
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) n += s.Pixel(x, y) == c;
  return n;
}

void Save(TControl* c, const std::string& name) {
  std::filesystem::create_directories(PictureFolder());
  qx::gui::testing::SaveControlToPng(c, AnsiString(PictureFolder() + "/" + name + ".png"));
}

TEST(MokSpeedButton, ClassicLooksLikeThePlatformButton) {
  Fixture f(100, 28);
  f.button->SetCaption("Dodaj");
  // The fixture has set a picture name and this adds a symbol. The draw style is left at its
  // default, which must show neither, because the plain button it is compared with has none.
  f.button->SetSymbol(fbsXCross);
  auto* plain = new TSpeedButton(&f.form);
  plain->SetParent(&f.form);
  plain->SetBounds(10, 60, 100, 28);
  plain->SetCaption("Dodaj");
  plain->Font()->SetColor(clBlack);
  plain->Font()->SetQuality(fqNonAntialiased);
  const Snapshot a = f.Shot(), b = Grab(plain);
  ASSERT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Pixels, b.Pixels);
}

TEST(MokSpeedButton, AeroStateTable) {
  Fixture f;
  f.button->SetCaption("Dodaj");
  f.button->SetControlDrawStyle(mokcdsAero);
  const TColor lighter = VexShiftColor(kGrey, clWhite, 40, 0);
  // The expected tint and grey are read from the list's own converted pictures and not written as
  // numbers. The point (5, 5) is well inside the solid area, away from the transparent pixel at
  // (0, 15).
  TBitmap* tinted = f.list->FindPicture("add2")->GetBmpRes(2, kGrey, -1, -1);
  ASSERT_NE(tinted, nullptr);
  const TColor blue = tinted->Canvas()->GetPixel(5, 5);
  TBitmap* grey = f.list->FindPicture("add2")->GetBmpRes(1, kGrey, -1, -1);
  const TColor greyed = grey->Canvas()->GetPixel(5, 5);

  // Up: face and frame grey 176, corners in the form's colour, the picture
  // tinted, the caption in the accent colour.
  Snapshot s = f.Shot();
  EXPECT_EQ(s.Pixel(0, 0), kFormColor);
  EXPECT_EQ(s.Pixel(159, 30), kFormColor);
  // The corner loses just one pixel, so (1, 0) already belongs to the frame. The point (3, 15) is
  // on the face, left of the centred picture and caption.
  EXPECT_EQ(s.Pixel(1, 0), kGrey);
  EXPECT_EQ(s.Pixel(3, 15), kGrey);
  // The picture has 16 * 16 - 1 = 255 opaque pixels, so more than 200 shows it drawn in this
  // colour. The bound for the caption is low because its pixel count depends on the font.
  EXPECT_GT(CountOf(s, blue), 200);
  EXPECT_GT(CountOf(s, AeroColorFocusFrameDefault), 5);
  Save(f.button, "speed_button_aero_up");

  // Disabled: greyed picture, caption in the disabled colour.
  f.button->SetEnabled(false);
  s = f.Shot();
  EXPECT_EQ(s.Pixel(3, 15), kGrey);
  EXPECT_GT(CountOf(s, greyed), 200);
  EXPECT_EQ(CountOf(s, AeroColorFocusFrameDefault), 0);
  EXPECT_GT(CountOf(s, AeroColorDisabledTextDefault), 5);
  Save(f.button, "speed_button_aero_disabled");
  f.button->SetEnabled(true);

  // Latched: the lighter face, effects of the down state (none: the
  // picture unchanged, the caption in the font colour).
  f.button->SetGroupIndex(1);
  // A speed button stays down only as part of a group, so the group index has to be set before
  // this.
  f.button->SetDown(true);
  s = f.Shot();
  EXPECT_EQ(s.Pixel(3, 15), lighter);
  EXPECT_EQ(s.Pixel(1, 0), lighter);
  EXPECT_GT(CountOf(s, kPicture), 200);
  EXPECT_EQ(CountOf(s, AeroColorFocusFrameDefault), 0);
  Save(f.button, "speed_button_aero_down");
  // The one pressed button of a group can be released only when all may be up, so this comes
  // before SetDown(false). Leaving the group last puts the button back for the hover check.
  f.button->SetAllowAllUp(true);
  f.button->SetDown(false);
  f.button->SetGroupIndex(0);

  // Hot: the frame in the accent colour.
  qx::gui::testing::SimulateMouse(f.button, WM_MOUSEMOVE, TPoint{80, 15});
  Application->ProcessMessages();
  s = f.Shot();
  // The pixels are checked where the button has taken notice of the simulated pointer; otherwise
  // the hover state cannot be judged.
  if (f.button->MouseInControl()) {
    EXPECT_EQ(s.Pixel(80, 0), AeroColorFocusFrameDefault);
    EXPECT_EQ(s.Pixel(3, 15), kGrey);
    Save(f.button, "speed_button_aero_hot");
  }
}

TEST(MokSpeedButton, LayoutsPlacePictureAndCaption) {
  Fixture f(120, 60);
  f.button->SetCaption("Dodaj");
  f.button->SetControlDrawStyle(mokcdsAero);
  // Without effects the picture keeps its own red and the caption its font colour, so the two can
  // be told apart below.
  f.button->SetPictureEffectUp(mokceffNone);
  f.button->SetTextEffectUp(mokceffNone);
  // The caption's measured size, as the button measures it.
  Surface m(10, 10);
  // Measuring with the button's own font is what makes the computed caption place comparable with
  // the painted one.
  m.c()->SetFont(f.button->Font());
  const TButtonLayout layouts[] = {blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom};
  for (int margin : {-1, 5}) {
    for (TButtonLayout layout : layouts) {
      f.button->SetLayout(layout);
      f.button->SetMargin(margin);
      const bool side = layout == blGlyphLeft || layout == blGlyphRight;
      // The layout works inside the one-pixel frame: 120 x 60 leaves 118 x 58. The results are
      // therefore moved by 1 before they are compared with the snapshot.
      const int iw = 118, ih = 58, bw = 16, bh = 16, s = f.button->Spacing();
      int tw = side ? iw - bw : iw, th = side ? ih : ih - bh;
      ASSERT_TRUE(TMokComboBox::CalcTextRectSize(m.c(), "Dodaj", tw, th, false, false));
      int mm = margin, bx, by;
      // A margin of -1 centres picture, gap and caption together along the layout's axis;
      // otherwise the margin is the distance of the picture from its side. With margin 5 and the
      // picture left, bx = 5 and by = (58 - 16 + 1) / 2 = 21, so it is found at (6, 22). On the
      // right bx = 118 - 5 - 16 = 97.
      if (side) {
        if (mm < 0) mm = (iw - (bw + s + tw) + 1) / 2;
        bx = layout == blGlyphLeft ? mm : iw - mm - bw;
        by = (ih - bh + 1) / 2;
      } else {
        bx = (iw - bw + 1) / 2;
        if (mm < 0) mm = (ih - (bh + s + th) + 1) / 2;
        by = layout == blGlyphTop ? mm : ih - mm - bh;
      }
      int tx = side ? (layout == blGlyphLeft ? bx + bw + s : bx - s - tw) : (iw - tw + 1) / 2;
      int ty = side ? (ih - th + 1) / 2 : (layout == blGlyphTop ? by + bh + s : by - s - th);
      const Snapshot shot = f.Shot();
      // The transparent pixel in the corner does not shrink the box, since its row and column hold
      // other red pixels.
      const TRect pic = Find(shot, [](TColor c) { return c == kPicture; });
      EXPECT_EQ(pic, Bounds(1 + bx, 1 + by, 16, 16)) << layout << " " << margin;
      const TRect ink = Find(shot, [](TColor c) { return c != kPicture && c != kGrey && c != kFormColor; });
      const TRect text = Bounds(1 + tx, 1 + ty, tw, th);
      TRect both;
      // The union equals the text box exactly when the ink lies inside it. An empty ink would pass
      // this too, hence the separate check that something was drawn.
      UnionRect(&both, &ink, &text);
      EXPECT_FALSE(ink.IsEmpty());
      EXPECT_EQ(both, text) << "caption outside its place, layout " << layout << " margin " << margin;
    }
  }
}

TEST(MokSpeedButton, HiddenPictureKeepsItsPlace) {
  Fixture f(120, 31);
  f.button->SetCaption("Dodaj");
  f.button->SetControlDrawStyle(mokcdsAero);
  f.button->SetTextEffectUp(mokceffNone);
  f.button->SetPictureEffectUp(mokceffNone);
  const TRect withPicture = Find(f.Shot(), [](TColor c) { return c != kPicture && c != kGrey && c != kFormColor; });
  f.button->SetPictureEffectUp(mokceffHide);
  const Snapshot s = f.Shot();
  EXPECT_EQ(CountOf(s, kPicture), 0);
  // The caption has to stay in the same box as with the picture shown, so hiding must keep the
  // picture's width and gap in the layout.
  EXPECT_EQ(Find(s, [](TColor c) { return c != kGrey && c != kFormColor; }), withPicture);
  // A hidden caption leaves the picture alone on the face.
  f.button->SetPictureEffectUp(mokceffNone);
  f.button->SetTextEffectUp(mokceffHide);
  Save(f.button, "speed_button_hidden_caption");
  EXPECT_EQ(Find(f.Shot(), [](TColor c) { return c != kGrey && c != kFormColor; }).Width(), 16);
}

TEST(MokSpeedButton, WordWrapBreaksTheCaption) {
  Fixture f(70, 60);
  // The escape is one byte in the platform's single-byte text. The space after it matters, because
  // a hex escape goes on as long as hex digits follow.
  f.button->SetCaption("Dodaj etykiet\xEA teraz");
  f.button->SetControlDrawStyle(mokcdsAero);
  f.button->SetLayout(blGlyphTop);
  f.button->SetPictureEffectUp(mokceffNone);
  f.button->SetTextEffectUp(mokceffNone);
  auto inkOf = [&] { return Find(f.Shot(), [](TColor c) { return c != kPicture && c != kGrey && c != kFormColor; }); };
  const TRect one = inkOf();
  f.button->SetWordWrap(true);
  const TRect wrapped = inkOf();
  // The margin of five pixels asks for a real second line, not just a letter that reaches a little
  // lower.
  EXPECT_GT(wrapped.Height(), one.Height() + 5);
  // The button is 70 wide and its right frame column is 69, so wrapped text has to end before it.
  EXPECT_LE(wrapped.Right, 69);
  const TRect pic = Find(f.Shot(), [](TColor c) { return c == kPicture; });
  EXPECT_GE(wrapped.Top, pic.Bottom);  // below the picture
}

TEST(MokSpeedButton, SymbolSizesAreClamped) {
  // Sizes are held between 0 and 9999 by the setters themselves, so this works without parent,
  // form or painting.
  TMokSpeedButton b(nullptr);
  b.SetSymbolWidth(-5);
  EXPECT_EQ(b.SymbolWidth(), 0);
  b.SetSymbolWidth(12000);
  EXPECT_EQ(b.SymbolWidth(), 9999);
  b.SetSymbolHeight(-1);
  EXPECT_EQ(b.SymbolHeight(), 0);
  b.SetSymbolHeight(10000);
  EXPECT_EQ(b.SymbolHeight(), 9999);
}

TEST(MokSpeedButton, SymbolTakesTheInnerSizeWhenZero) {
  Fixture f(40, 30);
  f.button->SetControlDrawStyle(mokcdsAero);
  // The fixture's picture has the same red value as the symbol colour set below, so it must be
  // gone for the search to find the symbol alone.
  f.button->SetPictureName("");
  f.button->SetSymbol(fbsXCross);
  f.button->SetSymbolWidth(0);
  f.button->SetSymbolHeight(0);
  f.button->SetPictureEffectUp(mokceffNone);
  f.button->SetSymbolColor(clRed);
  const TRect ink = Find(f.Shot(), [](TColor c) { return c == clRed; });
  ASSERT_FALSE(ink.IsEmpty());
  // Sizes of 0 mean the room inside the button. The upper bound keeps two pixels free on each side
  // of the 40, and the lower one shows that the symbol really grew with the button.
  EXPECT_LE(ink.Width(), 36);
  EXPECT_GE(ink.Width(), 20);
}

TEST(MokSpeedButton, PutButtonFixture) {
  Fixture f(160, 31);
  f.button->SetName("sb_put");
  f.button->SetCaption("Dodaj");
  f.button->SetControlDrawStyle(mokcdsAero);
  f.button->SetPictureEffectDown(mokceffGrayed);
  // A latched button has the lighter face, so the grey picture is requested with that colour and
  // not with kGrey as for the disabled state.
  TBitmap* grey = f.list->FindPicture("add2")->GetBmpRes(1, VexShiftColor(kGrey, clWhite, 40, 0), -1, -1);
  const TColor greyed = grey->Canvas()->GetPixel(5, 5);
  f.button->SetGroupIndex(3);
  f.button->SetDown(true);
  const Snapshot s = f.Shot();
  EXPECT_EQ(s.Width, 160);
  EXPECT_EQ(s.Height, 31);
  EXPECT_GT(CountOf(s, greyed), 200);
  Save(f.button, "speed_button_sb_put_down");
}

TEST(MokSpeedButton, ClickVisuallyHoldsThenClicks) {
  Fixture f;
  // Holding times are read from this clock and compared exactly.
  qx::gui::testing::VirtualClock clock;
  int clicks = 0;
  // Starts as true so that the check below fails if the handler is not run.
  bool downInClick = true;
  f.button->SetAllowAllUp(false);
  // Without a handler the call reports false. The handler is set only after this.
  EXPECT_FALSE(f.button->ClickVisually(7, 10)) << "no OnClick handler";
  f.button->OnClick.Code = [&](TObject*) {
    ++clicks;
    downInClick = f.button->Down() || f.button->Pressing();
  };
  struct Case {
    int ms, held;
  };
  // The holding time is limited to 50 to 1000 milliseconds: 10 is raised to 50, 5000 is cut to
  // 1000, and 300 passes unchanged.
  for (Case c : {Case{10, 50}, Case{5000, 1000}, Case{300, 300}}) {
    const auto before = clock.Now();
    EXPECT_TRUE(f.button->ClickVisually(7, c.ms));
    EXPECT_EQ(clock.Now() - before, static_cast<std::uint64_t>(c.held)) << c.ms;
  }
  EXPECT_EQ(clicks, 3);
  // By the time the handler runs the button must be up again, so handlers see its normal state.
  EXPECT_FALSE(downInClick);
  // Whatever the call changes to show the button pressed, the group index and AllowAllUp end as
  // they began.
  EXPECT_EQ(f.button->GroupIndex(), 0);
  EXPECT_FALSE(f.button->AllowAllUp());
  f.button->SetEnabled(false);
  // A disabled button refuses the click, and the count shows that its handler was not called
  // either.
  EXPECT_FALSE(f.button->ClickVisually(7, 10));
  EXPECT_EQ(clicks, 3);
}

TEST(MokSpeedButton, ClickVisuallyMayFreeTheButton) {
  auto* form = new TForm(nullptr);
  auto* b = new TMokSpeedButton(form);
  b->SetParent(form);
  qx::gui::testing::VirtualClock clock;
  // The handler destroys the button in the middle of ClickVisually, so after the handler returns
  // that method may not touch a member and must take its result from elsewhere.
  b->OnClick.Code = [&](TObject*) { delete b; };
  EXPECT_TRUE(b->ClickVisually(1, 50));
  // The freed button has left its owner, so deleting the form does not free it a second time.
  EXPECT_EQ(form->ComponentCount(), 0);
  delete form;
}

TEST(MokSpeedButton, ForgetsAFreedPictureList) {
  Fixture f;
  f.button->SetControlDrawStyle(mokcdsAero);
  // The button has to drop its pointer when the list is destroyed. The lookup then gives null, and
  // painting must cope with that.
  delete f.list;
  EXPECT_EQ(f.button->PictureList(), nullptr);
  EXPECT_EQ(f.button->GetNamedPicture(), nullptr);
  f.Shot();  // paints without the list
}

TEST(MokSpeedButton, PropertiesRoundTrip) {
  TMokSpeedButton b(nullptr);
  b.SetName("sb_ok");
  b.SetStyleElements(TStyleElements{seFont});
  b.SetControlDrawStyle(mokcdsAero);
  b.SetPictureName("ok");
  b.SetWordWrap(true);
  b.SetAeroColorFocusFrame(clRed);
  b.SetAeroColorDisabledBk(clGreen);
  b.SetAeroColorDisabledText(clBlue);
  b.SetAeroColorDisabledFrame(clAqua);
  b.SetPictureEffectPress(mokceffHide);
  b.SetPictureEffectDown(mokceffGrayed);
  b.SetTextEffectHot(mokceffHighlighted);
  b.SetTextEffectDisabled(mokceffNone);
  b.SetSymbol(fbsDots);
  b.SetSymbolColor(clMaroon);
  b.SetSymbolWidth(7);
  b.SetSymbolHeight(0);
  auto same = [&](TMokSpeedButton& c) {
    EXPECT_EQ(c.StyleElements(), TStyleElements{seFont});
    EXPECT_EQ(c.ControlDrawStyle(), mokcdsAero);
    EXPECT_EQ(c.PictureName(), "ok");
    EXPECT_TRUE(c.WordWrap());
    EXPECT_EQ(c.AeroColorFocusFrame(), clRed);
    EXPECT_EQ(c.AeroColorDisabledBk(), clGreen);
    EXPECT_EQ(c.AeroColorDisabledText(), clBlue);
    EXPECT_EQ(c.AeroColorDisabledFrame(), clAqua);
    EXPECT_EQ(c.PictureEffectPress(), mokceffHide);
    EXPECT_EQ(c.PictureEffectDown(), mokceffGrayed);
    // This property is not set above, so it shows that a value left out of the stream keeps its
    // default.
    EXPECT_EQ(c.PictureEffectUp(), mokceffHighlighted);
    EXPECT_EQ(c.TextEffectHot(), mokceffHighlighted);
    EXPECT_EQ(c.TextEffectDisabled(), mokceffNone);
    EXPECT_EQ(c.Symbol(), fbsDots);
    EXPECT_EQ(c.SymbolColor(), clMaroon);
    EXPECT_EQ(c.SymbolWidth(), 7);
    EXPECT_EQ(c.SymbolHeight(), 0);
  };
  TMemoryStream stream;
  stream.WriteComponent(&b);
  // Writing leaves the position at the end, so reading has to start again from 0.
  stream.SetPosition(0);
  TMokSpeedButton fromBinary(nullptr);
  stream.ReadComponent(&fromBinary);
  same(fromBinary);
  const AnsiString text = ComponentToText(&b);
  EXPECT_NE(text.find("StyleElements = [seFont]"), AnsiString::npos) << text;
  TMokSpeedButton fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  same(fromText);
  // Defaults are not written.
  TMokSpeedButton plain(nullptr);
  // A new button must produce text without these names, which keeps stored forms short and lets
  // unset properties follow the defaults.
  const AnsiString empty = ComponentToText(&plain);
  EXPECT_EQ(empty.find("Effect"), AnsiString::npos) << empty;
  EXPECT_EQ(empty.find("StyleElements"), AnsiString::npos) << empty;
}

}  // namespace
