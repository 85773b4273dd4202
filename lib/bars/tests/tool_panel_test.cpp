// The sectioned tool panel: items, placement, metrics, parts, painting as
// pixels, streaming; pictures of it go to the build folder to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "bar_fixture.h"
#include "lib/bars/tool_panel.h"
#include "lib/errors/control_errors.h"
#include "lib/foundation/class_tools.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/string_list.h"

using namespace qx::gui::testing;

namespace {

// The three base colours differ in every channel, so a pixel test can tell bare panel, standard
// glow and selected glow apart.
constexpr TColor kPaper = RGB(255, 255, 255);
constexpr TColor kStd = RGB(160, 160, 160);
constexpr TColor kSel = RGB(40, 80, 200);

// The form is both owner and parent of the panel, so deleting the form frees the panel and its
// items too. The form is shown in the constructor because the paint tests read pixels back.
struct PanelOnForm {
  explicit PanelOnForm(int width = 240, int height = 300) {
    RegisterToolPanelClasses();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, width + 40, height + 40);
    panel = new TMToolPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, width, height);
    panel->SetColor(kPaper);
    panel->SetBgStdColor(kStd);
    panel->SetBgSelColor(kSel);
    form->Show();
  }
  ~PanelOnForm() { delete form; }
  // The struct holds the form by raw pointer and deletes it, so a copy would delete the same form
  // twice.
  PanelOnForm(const PanelOnForm&) = delete;
  PanelOnForm& operator=(const PanelOnForm&) = delete;

  // The button joins the panel's collection before it gets its title. That order matters because
  // the title also yields the name, which is checked against the names already there.
  TMToolPanelButton* Add(const char* title, bool section = false) {
    TMToolPanelButton* b = panel->Buttons()->Add();
    b->SetTitle(title);
    b->SetIsSection(section);
    return b;
  }
  // Sections A and B around buttons b1..b3 and c1.
  void AddSample() {
    // The tests address these items by index: A is 0, b1 to b3 are 1 to 3, B is 4 and c1 is 5.
    // Items added before this call shift all of them.
    Add("A", true);
    Add("b1");
    Add("b2");
    Add("b3");
    Add("B", true);
    Add("c1");
  }
  // The result is in total coordinates, which match client coordinates only while the panel is not
  // scrolled. The return value of GetTotalRect is dropped here, so call this for shown items only.
  TRect RectOf(int index) {
    TRect r;
    panel->Buttons()->GetButtons(index)->GetTotalRect(r);
    return r;
  }
  // Nothing is asserted about the picture. An existing folder is no error for create_directories,
  // so repeated runs write to the same place.
  void Png(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    SaveControlToPng(panel, AnsiString((dir / name).string()));
  }

  TForm* form;
  TMToolPanel* panel;
};

// Returns 0 when f throws nothing. An exception of another type is not caught and fails the
// calling test.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EMCtrlsError& e) {
    return e.Code();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Items and placement.

struct Place {
  // The expected number of section headers above an item, of button rows above it summed over all
  // sections, and its position within its row.
  int sections, rows, column;
  bool hidden;
};

TEST(ToolPanelItems, PlacementOpenAndCollapsed) {
  PanelOnForm f;
  f.AddSample();
  TMToolPanelButtons* items = f.panel->Buttons();
  // With two buttons to a row, b1 and b2 fill the first row and b3 starts a second. B therefore
  // has two rows above it, and so does c1, with one more section header.
  items->ComputeButtonPlacement(2);
  const std::vector<Place> open = {{0, 0, 0, false}, {1, 0, 0, false}, {1, 0, 1, false},
                                   {1, 1, 0, false}, {1, 2, 0, false}, {2, 2, 0, false}};
  for (int i = 0; i < 6; ++i) {
    TMToolPanelButton* b = items->GetButtons(i);
    EXPECT_EQ(b->SectionsAbove, open[i].sections) << i;
    EXPECT_EQ(b->RowsAbove, open[i].rows) << i;
    EXPECT_EQ(b->ColumnInRow, open[i].column) << i;
  }
  // Collapsing A hides its three buttons. They stop counting as rows, so B, which had two rows
  // above it, now has none.
  items->GetButtons(0)->SetIsCollapsedSection(true);
  items->ComputeButtonPlacement(2);
  for (int i = 1; i <= 3; ++i) {
    TMToolPanelButton* b = items->GetButtons(i);
    EXPECT_TRUE(b->HiddenByCollapse);
    EXPECT_EQ(b->ColumnInRow, 0);
    EXPECT_EQ(b->RowsAbove, 0);
    TRect r;
    EXPECT_FALSE(b->GetTotalRect(r));
  }
  TMToolPanelButton* b = items->GetButtons(4);
  EXPECT_EQ(b->SectionsAbove, 1);
  EXPECT_EQ(b->RowsAbove, 0);
  EXPECT_EQ(b->ColumnInRow, 0);
  // Nothing hidden is ever hit: a scan of the whole area finds only shown items.
  for (int y = 0; y < 400; y += 2)
    for (int x = 0; x < 300; x += 2) {
      TMToolPanelButton* hit = items->TestButtonAtPoint(x, y);
      if (hit) {
        EXPECT_FALSE(hit->HiddenByCollapse);
      }
    }
  TRect r = f.RectOf(5);
  EXPECT_EQ(items->TestButtonAtPoint(r.Left, r.Top), items->GetButtons(5));
  // Right is exclusive: the point at r.Left hits c1, while the one at r.Right already lies in the
  // space beside it.
  EXPECT_EQ(items->TestButtonAtPoint(r.Right, r.Top), nullptr);
}

// Buttons in front of the first section form a head group without a header. Here h1 and h2 take
// indices 0 and 1, which moves A to 2, b1 to b3 to 3 to 5, and B to 6.
TEST(ToolPanelItems, HeadGroupAndBoundaries) {
  PanelOnForm f;
  f.Add("h1");
  f.Add("h2");
  f.AddSample();
  TMToolPanelButtons* items = f.panel->Buttons();
  // -1 stands for the head group. CountButtonsInSection gives the same kind of answer for a button
  // and for a header, and leaves the header out: 2 for the head group, 3 for A.
  EXPECT_EQ(items->GetButtons(1)->FindOwnSection(), -1);
  EXPECT_EQ(items->GetButtons(1)->CountButtonsInSection(), 2);
  EXPECT_EQ(items->GetButtons(4)->FindOwnSection(), 2);
  EXPECT_EQ(items->GetButtons(2)->CountButtonsInSection(), 3);
  TRect head;
  items->GetButtons(0)->GetSectionBoundary(head);
  EXPECT_EQ(head.Top, f.panel->BtnVertSpace());
  EXPECT_EQ(head.Left, f.panel->BtnHorzSpace());
  EXPECT_EQ(head.Bottom, f.RectOf(1).Bottom);
  TRect a;
  // Asked of a button, the boundary is that of its whole section, from the top of header A to the
  // bottom of b3.
  items->GetButtons(3)->GetSectionBoundary(a);
  EXPECT_EQ(a.Top, f.RectOf(2).Top);
  EXPECT_EQ(a.Bottom, f.RectOf(5).Bottom);
  // Once A is collapsed, its boundary shrinks to the header, even when asked through a button that
  // is now hidden.
  items->GetButtons(2)->SetIsCollapsedSection(true);
  items->GetButtons(3)->GetSectionBoundary(a);
  EXPECT_EQ(a.Bottom, f.RectOf(2).Bottom);
}

TEST(ToolPanelItems, SectionEnabledAndCollapseRules) {
  PanelOnForm f;
  f.AddSample();
  TMToolPanelButtons* items = f.panel->Buttons();
  TMToolPanelButton* b1 = items->GetButtons(1);
  // A section always reads as enabled and ignores attempts to disable it. The value stored while
  // the item was a button is kept underneath and shows again when it stops being a section.
  b1->SetEnabled(false);
  b1->SetIsSection(true);
  EXPECT_TRUE(b1->GetEnabled());
  b1->SetEnabled(false);
  EXPECT_TRUE(b1->GetEnabled());
  b1->SetIsSection(false);
  EXPECT_FALSE(b1->GetEnabled());  // the stored value comes back

  std::vector<int> fired;
  bool raise = false;
  f.panel->OnSectionExpandOrCollapse.Code = [&](TMToolPanel* p, TMToolPanelButton* b, int index) {
    EXPECT_EQ(p, f.panel);
    EXPECT_EQ(b->Index(), index);
    fired.push_back(index);
    if (raise) throw std::runtime_error("host failure");
  };
  // A section that holds the selected button refuses to collapse, as that would hide the
  // selection. The refusal is silent: the state stays and no event fires.
  f.panel->SetSelBtn(2);  // b2, in section A
  items->GetButtons(0)->SetIsCollapsedSection(true);
  EXPECT_FALSE(items->GetButtons(0)->GetIsCollapsedSection());
  EXPECT_TRUE(fired.empty());
  // From here the handler throws after recording its index. The setter must swallow that, so a
  // failing host cannot stop the section from collapsing.
  raise = true;
  EXPECT_NO_THROW(items->GetButtons(4)->SetIsCollapsedSection(true));
  EXPECT_TRUE(items->GetButtons(4)->GetIsCollapsedSection());
  EXPECT_EQ(fired, std::vector<int>{4});
  // A button is never collapsed.
  items->GetButtons(5)->SetIsCollapsedSection(true);
  EXPECT_FALSE(items->GetButtons(5)->GetIsCollapsedSection());
}

TEST(ToolPanelItems, DeleteEventForEveryItemWhenFreed) {
  // The fixture is on the heap so that the test can destroy it midway and still look at the list.
  // The handler writes to that list while the panel is being freed, so the list has to outlive the
  // panel.
  auto* f = new PanelOnForm;
  f->AddSample();
  std::vector<AnsiString> gone;
  f->panel->OnButtonDelete.Code = [&](TMToolPanel*, TMToolPanelButton* b) {
    gone.push_back(b->Title());
    throw std::runtime_error("host failure");
  };
  // Deleting an item takes it out of the collection and fires the event once. Freeing the panel
  // then reports the other five, which makes six, though the handler throws each time.
  delete f->panel->Buttons()->GetButtons(5);
  EXPECT_EQ(gone.size(), 1u);
  delete f;
  EXPECT_EQ(gone.size(), 6u);
}

TEST(ToolPanelItems, NamesFromTitlesAndCodes) {
  PanelOnForm f;
  // A name derived from a title drops characters that a name cannot hold, here the space. The
  // title itself is unchanged.
  TMToolPanelButton* a = f.Add("Zapisz plik");
  EXPECT_EQ(a->Name(), "Zapiszplik");
  TMToolPanelButton* b = f.Add("Zapisz plik!");
  EXPECT_EQ(b->Name(), "");  // the derived name is taken
  // A derived name may not start with a digit, so an underscore goes in front.
  TMToolPanelButton* c = f.Add("1st");
  EXPECT_EQ(c->Name(), "_1st");
  // With an empty title, setting the name fills the title as well. Later the title follows a new
  // name only as long as it still equals the old one, ignoring case.
  TMToolPanelButton* d = f.Add("");
  d->SetName("Go");
  EXPECT_EQ(d->Title(), "Go");
  d->SetName(" Go ");
  EXPECT_EQ(d->Name(), "Go");
  d->SetTitle("GO");
  d->SetName("Run");
  EXPECT_EQ(d->Title(), "Run");  // the title was the old name but for case
  EXPECT_EQ(f.panel->FindButton("run"), d);
  TMToolPanelButtons* items = f.panel->Buttons();
  // Both ends of the index range are checked: -1 and Count() raise the same error.
  EXPECT_EQ(CodeOf([&] { items->GetButtons(-1); }), 545);
  EXPECT_EQ(CodeOf([&] { items->GetButtons(items->Count()); }), 545);
  EXPECT_EQ(CodeOf([&] { f.panel->ButtonByName("none"); }), 536);
  // Names set directly are rejected with an error of their own for a duplicate, a bad character
  // and a leading digit. Names derived from titles are adjusted or left empty instead.
  EXPECT_EQ(CodeOf([&] { d->SetName("Zapiszplik"); }), 533);
  EXPECT_EQ(CodeOf([&] { d->SetName("a-b"); }), 531);
  EXPECT_EQ(CodeOf([&] { d->SetName("9a"); }), 532);
}

TEST(ToolPanelItems, AssignKeepsEnabledOfASection) {
  PanelOnForm f;
  TMToolPanelButton* plain = f.Add("Plain");
  plain->SetEnabled(false);
  plain->SetPictureName("  pic ");
  EXPECT_EQ(plain->PictureName(), "pic");
  TMToolPanelButton* section = f.Add("Sec", true);
  // Assign copies Enabled before the section flag. The target is still a section at that moment
  // and ignores the false, so it ends up as an enabled button although its source is disabled.
  section->Assign(plain);
  EXPECT_FALSE(section->IsSection());
  EXPECT_TRUE(section->GetEnabled());  // Enabled was set while still a section
  EXPECT_EQ(section->Name(), "");  // the source's name is taken here
  EXPECT_EQ(section->Title(), "Plain");
  EXPECT_EQ(section->PictureName(), "pic");
  // A button outside any collection has no siblings to clash with, so it can take over the
  // source's name, and as a plain button it takes the disabled state too.
  TMToolPanelButton copy(nullptr);
  copy.Assign(plain);
  EXPECT_EQ(copy.Name(), "Plain");
  EXPECT_FALSE(copy.GetEnabled());
}

// ---------------------------------------------------------------------------
// Metrics and parts.

TEST(ToolPanelLayout, RowsAndTotals) {
  PanelOnForm f(240);
  f.AddSample();
  ASSERT_EQ(f.panel->ClientWidth(), 240);
  EXPECT_EQ(f.panel->LayoutWidth(), 224);
  // Three buttons of 64 with two gaps of 8 take 208 of the 224 pixels. A fourth would need 280.
  EXPECT_EQ(f.panel->MaxButtonsInRow(), 3);
  EXPECT_EQ(f.panel->GetTotalWidth(), 224);
  // A: 8..40, b row 48..112, B 120..152, c row 160..224, then 8.
  EXPECT_EQ(f.panel->GetTotalHeight(), 232);
  // Widths below 10 are raised to 10.
  f.panel->SetBtnWidth(5);
  EXPECT_EQ(f.panel->BtnWidth(), 10);

  // A panel narrower than one button still lays out a column of one: the layout width does not
  // fall below the 64 of a button, so there is no row of zero buttons.
  PanelOnForm narrow(50);
  narrow.AddSample();
  EXPECT_EQ(narrow.panel->LayoutWidth(), 64);
  EXPECT_EQ(narrow.panel->MaxButtonsInRow(), 1);
}

TEST(ToolPanelLayout, ButtonAndSectionParts) {
  PanelOnForm f;
  TMToolPanel* p = f.panel;
  // Text height depends on the font, so the expected rectangles are worked out from it and not
  // written as fixed numbers.
  const int th = p->ButtonTextHeight();
  ASSERT_GT(th, 1);
  TStringList lines;
  TVexListOfIntegers xs(8), ys(8);
  TRect icon, text, underline;
  TPoint pos;
  p->Canvas()->Font()->Assign(p->Font());
  p->GetNonsectionButtonParts(p->Canvas(), icon, pos, text, &lines, &xs, &ys, underline, "");
  // Icon, a gap of 3 and one line of text are centred as a block in the 64 pixel height. At a text
  // height of 13 this gives (64 - 32 - 3 - 13) / 2 = 8.
  const int top = (64 - 32 - 3 - th) / 2;
  EXPECT_EQ(icon, TRect(16, top, 48, top + 32));  // (16, 8, 48, 40) at th 13
  EXPECT_EQ(pos, TPoint(16, top));
  // An empty title shrinks the text area to nothing, centred.
  EXPECT_EQ(text.Width(), 0);
  p->GetNonsectionButtonParts(p->Canvas(), icon, pos, text, &lines, &xs, &ys, underline, "WWWWWWWWWWWWWWWWWWWW");
  EXPECT_EQ(text, TRect(3, top + 35, 61, top + 35 + th));  // (3, 43, 61, 56) at th 13
  ASSERT_GE(lines.Count(), 1);
  EXPECT_EQ(xs.GetValues(0), 3);  // clipped, not wrapped

  // With no text lines the text height drops out but the gap of 3 still counts: (64 - 32 - 3) / 2
  // gives 14, not the 16 of an icon centred alone.
  p->SetLinesOfText(0);
  p->GetNonsectionButtonParts(p->Canvas(), icon, pos, text, &lines, &xs, &ys, underline, "Title");
  EXPECT_EQ(icon.Top, 14);
  EXPECT_EQ(lines.Count(), 0);
  p->SetLinesOfText(1);

  const int sectionText = p->SectionTextHeight();
  p->SectionFont()->SetHeight(-30);  // a change of the font object relayouts
  EXPECT_GT(p->SectionTextHeight(), sectionText);

  TRect sym;
  // The symbol's size depends on the section height and it is centred vertically: 6 pixels in a
  // height of 20 start at 7, and 16 pixels in a height of 32 start at 8.
  p->SetSectionHeight(20);
  p->GetSectionSymbolPart(sym);
  EXPECT_EQ(sym, TRect(8, 7, 14, 13));
  p->SetSectionHeight(32);
  p->GetSectionSymbolPart(sym);
  EXPECT_EQ(sym, TRect(8, 8, 24, 24));
}

TEST(ToolPanelLayout, AccessCharacterUnderline) {
  PanelOnForm f;
  TMToolPanel* p = f.panel;
  TStringList lines;
  TVexListOfIntegers xs(8), ys(8);
  TRect icon, text, underline;
  TPoint pos;
  p->Canvas()->Font()->Assign(p->Font());
  p->GetNonsectionButtonParts(p->Canvas(), icon, pos, text, &lines, &xs, &ys, underline, "&Go");
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0], u"&Go");
  EXPECT_TRUE(TMToolPanel::IsRectNull(underline));
  // While ShowAmps is off, the ampersand is ordinary text and nothing is underlined. Switched on,
  // it is taken out of the text and marks the character after it.
  p->SetShowAmps(true);
  ASSERT_GE(p->UnderlineTop(), 0);
  EXPECT_GT(p->UnderlineBottom(), p->UnderlineTop());
  p->Canvas()->Font()->Assign(p->Font());
  p->GetNonsectionButtonParts(p->Canvas(), icon, pos, text, &lines, &xs, &ys, underline, "&Go");
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0], u"Go");
  ASSERT_FALSE(TMToolPanel::IsRectNull(underline));
  // G is the first character left after the ampersand is removed, so its underline starts where
  // the line starts. UnderlineTop counts down from the top of the text line.
  EXPECT_EQ(underline.Left, xs.GetValues(0));
  EXPECT_EQ(underline.Width(), p->Canvas()->TextWidth("G"));
  EXPECT_EQ(underline.Top, ys.GetValues(0) + p->UnderlineTop());
}

TEST(ToolPanelLayout, GlowArithmetic) {
  // The last argument is a percentage from the first colour to the second. Half of 255 is 127.5
  // and the fraction is dropped; 150 acts as 100 and -5 as 0.
  EXPECT_EQ(TMToolPanel::CombineColorChannel(255, 0, 50), 127);
  EXPECT_EQ(TMToolPanel::CombineColorChannel(10, 200, 150), 200);
  EXPECT_EQ(TMToolPanel::CombineColorChannel(10, 200, -5), 10);
  const TRect r(10, 10, 20, 20);
  // A pixel on the edge inside the rectangle is 1 away from the outside, not 0. This keeps the
  // glow from vanishing on the outermost pixels of an item.
  EXPECT_EQ(TMToolPanel::DistanceToNearestPointOutsideRect(10, 15, r), 1);
  EXPECT_EQ(TMToolPanel::DistanceToNearestPointOutsideRect(9, 15, r), 0);
  EXPECT_EQ(TMToolPanel::DistanceToNearestPointInsideRect(15, 15, r), 0);
  EXPECT_EQ(TMToolPanel::DistanceToNearestPointInsideRect(7, 15, r), 3);
  EXPECT_EQ(TMToolPanel::DistanceToNearestPointInsideRect(22, 22, r), 4);  // sqrt(8) + 0.5
  const TRect none(-1, -1, -1, -1);
  EXPECT_EQ(TMToolPanel::ComputeBgIntensity(15, 15, TRect(0, 0, 30, 30), none, r, none), 100);
  // Intensity is out * 100 / (out + in), where out is the distance to leave the item and in the
  // distance to the nearest part. At x = 0 these are 1 and 10, which gives 9.
  EXPECT_EQ(TMToolPanel::ComputeBgIntensity(0, 15, TRect(0, 0, 30, 30), none, r, none), 1 * 100 / (1 + 10));
  // The drop target glow grows by 10 percent per pixel from the edge: the corner pixel is 1 from
  // the outside, and (14, 14) is 5 from it.
  EXPECT_EQ(TMToolPanel::ComputeDropTargetBgIntensity(10, 10, r), 10);
  EXPECT_EQ(TMToolPanel::ComputeDropTargetBgIntensity(14, 14, r), 50);
}

// ---------------------------------------------------------------------------
// Painting.

TColor Blend(TColor from, TColor to, int p) {
  // Mixes each channel by p percent with the panel's own function, so its rounding matches the
  // painted pixels exactly. GlowArithmetic checks that function against fixed numbers.
  return RGB(TMToolPanel::CombineColorChannel(GetRValue(from), GetRValue(to), p),
             TMToolPanel::CombineColorChannel(GetGValue(from), GetGValue(to), p),
             TMToolPanel::CombineColorChannel(GetBValue(from), GetBValue(to), p));
}

struct PaintedPanel : PanelOnForm {
  PaintedPanel() {
    AddSample();
    // Selecting header A leaves items 1 to 5 in their plain state, so a test sees only the states
    // it sets itself.
    panel->SetSelBtn(0);
  }
  // The parts of the item at index in client coordinates.
  void Parts(int index, TRect& icon, TRect& text) {
    // The total rectangle is passed on as a client rectangle, which holds only for an unscrolled
    // panel. The lists, symbol and underline are needed for the call and then thrown away.
    TStringList lines;
    TVexListOfIntegers xs(8), ys(8);
    TRect symbol, underline;
    TPoint pos;
    TMToolPanelButton* b = panel->Buttons()->GetButtons(index);
    panel->PrepareForButtonPainting(panel->Canvas(), symbol, icon, pos, text, &lines, &xs, &ys, underline,
                                    RectOf(index), b->IsSection(), b->Title(), b->GetEnabled());
  }
};

TEST(ToolPanelPaint, GlowLevelsAndEdges) {
  PaintedPanel f;
  TRect icon, text;
  f.Parts(1, icon, text);
  const TRect r = f.RectOf(1);
  Snapshot s = Grab(f.panel);
  // Item 1 is neither selected nor hot: the standard colour.
  EXPECT_EQ(s.Pixel(icon.Left + 2, icon.Top + 2), kStd);
  const int y = (icon.Top + icon.Bottom) / 2;
  // The left edge pixel is 1 from the outside and the icon starts 16 further right, so its
  // intensity is 100 / 17, that is 5 percent.
  const int d = TMToolPanel::DistanceToNearestPointInsideRect(r.Left, y, icon);
  EXPECT_EQ(s.Pixel(r.Left, y), Blend(kPaper, kStd, 100 / (1 + d)));
  EXPECT_EQ(s.Pixel(r.Left - 1, y), kPaper);
  // Selected 75, flashed 100, hot 25.
  f.Parts(2, icon, text);
  // Inside the icon area the intensity is 100, and without a picture list no icon covers it. The
  // pixel therefore shows the glow colour itself, and only the selection level matters.
  const TPoint in(icon.Left + 1, icon.Top + 1);
  struct Case {
    int sel;
    bool flash;
    int hot;
    int level;
  };
  for (const Case& c : {Case{2, false, -1, 75}, Case{2, true, -1, 100}, Case{0, false, 2, 25}}) {
    f.panel->SetSelBtn(c.sel);
    f.panel->SetPressFlash(c.flash);
    f.panel->SetHotBtnIdx(c.hot);
    s = Grab(f.panel);
    EXPECT_EQ(s.Pixel(in.x, in.y), VexShiftColor(kStd, kSel, c.level, 0)) << c.level;
  }
  f.panel->SetPressFlash(false);
}

// Every glow pixel outside the drawn parts, worked out one by one from the
// intensity and the channel blend, on a scrolled panel whose first items
// are cut off at the top and whose items have several states.
TEST(ToolPanelPaint, EveryGlowPixelAsComputed) {
  // Over the plain panel colour, and over a logo that covers the panel.
  for (const bool logo : {false, true}) {
  // At a height of 150 the items do not fit, so the panel can scroll. Header A, at 8 to 40, then
  // lies at -12 to 20 after scrolling by 20.
  PanelOnForm f(240, 150);
  const TColor under = logo ? RGB(250, 230, 200) : kPaper;
  if (logo)
    f.panel->OnDrawLogo.Code = [&](TMToolPanel*, TCanvas* c, const TRect& r) {
      c->Brush()->SetColor(under);
      c->FillRect(r);
    };
  f.AddSample();
  f.Add("c2");
  f.Add("c3");
  f.Add("c4");
  f.panel->Buttons()->GetButtons(3)->SetEnabled(false);
  f.panel->SetSelBtn(2);
  f.panel->SetHotBtnIdx(6);
  f.panel->VertScrollBar()->SetPosition(20);
  // A clamped scroll position would leave nothing cut off at the top, and the test would no longer
  // cover that case.
  ASSERT_EQ(f.panel->VertScrollBar()->Position(), 20);
  const Snapshot s = Grab(f.panel);
  int checked = 0;
  for (int index = 0; index < f.panel->Buttons()->Count(); ++index) {
    TMToolPanelButton* b = f.panel->Buttons()->GetButtons(index);
    TRect r;
    if (!b->GetTotalRect(r)) continue;
    // Takes the scroll offset out of the rectangle; without it the expected pixels would be 20
    // rows off.
    f.panel->TotalRect2ClientRect(r);
    TStringList lines;
    TVexListOfIntegers xs(8), ys(8);
    TRect symbol, icon, text, underline;
    TPoint pos;
    f.panel->PrepareForButtonPainting(f.panel->Canvas(), symbol, icon, pos, text, &lines, &xs, &ys, underline, r,
                                      b->IsSection(), b->Title(), b->GetEnabled());
    // Item 2 is selected and item 6 is hot. The disabled item 3 stays at level 0, since being
    // disabled does not change the glow.
    const int level = index == 2 ? 75 : index == 6 ? 25 : 0;
    const TColor color = VexShiftColor(kStd, kSel, level, 0);
    // A scrolled item can start above the snapshot or end below it, so the loops are cut to the
    // part that can be read.
    for (int y = std::max(0, r.Top); y < std::min(s.Height, r.Bottom); ++y)
      for (int x = std::max(0, r.Left); x < std::min(s.Width, r.Right); ++x) {
        const TPoint p(x, y);
        if (text.Contains(p) || symbol.Contains(p)) continue;  // text and chevron drawn over the glow
        const int i = TMToolPanel::ComputeBgIntensity(x, y, r, symbol, icon, text);
        ASSERT_EQ(s.Pixel(x, y), Blend(under, color, i)) << logo << " " << index << " at " << x << "," << y;
        ++checked;
      }
  }
  // Guards against a pass in which the loops skipped nearly everything.
  EXPECT_GT(checked, 10000);
  }
}

// A repaint of one item leaves on the window what a full repaint shows.
TEST(ToolPanelPaint, AnItemsRepaintAsAFullOne) {
  PaintedPanel f;
  // A background of its own colour at every pixel.
  auto bmp = std::make_unique<TBitmap>(f.panel->ClientWidth(), f.panel->ClientHeight());
  bmp->SetPixelFormat(pf24bit);
  // With a colour that changes from pixel to pixel, a background piece copied from the wrong
  // offset shows up as a mismatch. A plain colour would hide it.
  for (int y = 0; y < bmp->Height(); ++y)
    for (int x = 0; x < bmp->Width(); ++x) bmp->Canvas()->SetPixel(x, y, RGB(x & 255, y & 255, (x + y) & 255));
  auto pic = std::make_unique<TPicture>();
  pic->SetGraphic(bmp.get());
  f.panel->SetBackgroundPicture(pic.get());
  f.panel->VertScrollBar()->SetPosition(5);
  // Paints everything that is pending, so that the Update after the hot change has only item 3
  // left to draw.
  f.panel->Repaint();
  f.panel->SetHotBtnIdx(3);
  f.panel->Update();  // the item alone
  TRect r = f.RectOf(3);
  f.panel->TotalRect2ClientRect(r);
  // Read straight from the window before the full repaint. The area is one pixel larger than the
  // item on each side, to catch damage next to it as well.
  std::vector<TColor> shown;
  for (int y = r.Top - 1; y <= r.Bottom; ++y)
    for (int x = r.Left - 1; x <= r.Right; ++x) shown.push_back(f.panel->Canvas()->GetPixel(x, y));
  f.panel->Invalidate();
  f.panel->Update();  // all of it
  const Snapshot full = Grab(f.panel);
  // Both loops walk the same rows and columns in the same order, so k matches each stored pixel to
  // its position.
  size_t k = 0;
  for (int y = r.Top - 1; y <= r.Bottom; ++y)
    for (int x = r.Left - 1; x <= r.Right; ++x) ASSERT_EQ(shown[k++], full.Pixel(x, y)) << x << "," << y;
}

TEST(ToolPanelPaint, ItemStateChangesOnlyItsOwnPixels) {
  PaintedPanel f;
  const Snapshot before = Grab(f.panel);
  f.panel->SetHotBtnIdx(2);
  ASSERT_EQ(f.panel->GetHotBtnIdx(), 2);
  const Snapshot after = Grab(f.panel);
  const TRect r = f.RectOf(2);
  int changed = 0;
  for (int y = 0; y < before.Height; ++y)
    for (int x = 0; x < before.Width; ++x)
      if (before.Pixel(x, y) != after.Pixel(x, y)) {
        ++changed;
        EXPECT_TRUE(x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) << x << "," << y;
      }
  // Without this the test would also pass if the hot state painted nothing at all.
  EXPECT_GT(changed, 0);
}

TEST(ToolPanelPaint, BackgroundPictureLogoAndColour) {
  PaintedPanel f;
  auto bmp = std::make_unique<TBitmap>(4, 4);
  bmp->SetPixelFormat(pf24bit);
  bmp->Canvas()->Brush()->SetColor(RGB(0, 120, 0));
  bmp->Canvas()->FillRect(TRect(0, 0, 4, 4));
  auto pic = std::make_unique<TPicture>();
  pic->SetGraphic(bmp.get());
  // Counts how often the background is built anew, since the logo is drawn only then and not when
  // the cache is reused.
  int logos = 0;
  f.panel->OnDrawLogo.Code = [&](TMToolPanel*, TCanvas* c, const TRect& r) {
    ++logos;
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(r.Right - 10, r.Bottom - 10, r.Right, r.Bottom));
  };
  const int before = logos;
  f.panel->SetBackgroundPicture(pic.get());
  Snapshot s = Grab(f.panel);
  EXPECT_EQ(s.Pixel(1, 1), RGB(0, 120, 0));
  // The logo is painted over the background picture, not under it.
  EXPECT_EQ(s.Pixel(f.panel->ClientWidth() - 3, f.panel->ClientHeight() - 3), clRed);
  EXPECT_EQ(logos, before + 1);
  // A repaint with nothing changed reuses the cache, though the logo left
  // another brush colour in it.
  f.panel->Invalidate();
  s = Grab(f.panel);
  EXPECT_EQ(logos, before + 1);
  f.panel->SetBackgroundPicture(nullptr);
  f.panel->SetColor(RGB(250, 240, 10));
  s = Grab(f.panel);
  EXPECT_EQ(s.Pixel(1, 1), RGB(250, 240, 10));
  // Removing the picture and changing the colour before a single grab cost one rebuild together,
  // not two.
  EXPECT_EQ(logos, before + 2);
  f.Png("tool_panel_picture.png");
}

TEST(ToolPanelPaint, GhostAndDropTarget) {
  PaintedPanel f;
  f.panel->SetSelBtn(1);
  // Both rectangles lie below the last item row, which ends at 224, and do not overlap. Apart from
  // the drag marks, only bare panel colour is there.
  const TRect ghost(100, 230, 164, 294);
  const TRect target(20, 250, 80, 280);
  f.panel->SetBgDropColor(RGB(0, 200, 0));
  f.panel->SetBgNoDropColor(RGB(200, 0, 0));
  f.panel->SetBgDropTargetColor(RGB(0, 0, 255));
  f.panel->SetDragState(ghost, target);
  Snapshot s = Grab(f.panel);
  EXPECT_EQ(s.Pixel(ghost.Left + 32, ghost.Top + 20), RGB(0, 200, 0));
  // This point is 15 pixels from the nearest edge, which would give 150 at 10 percent per pixel;
  // the intensity stops at 50.
  EXPECT_EQ(s.Pixel(50, 265), Blend(kPaper, RGB(0, 0, 255), 50));
  f.Png("tool_panel_drop_target.png");
  // clNone switches off the glow of the target, so the panel colour shows there again.
  f.panel->SetBgDropTargetColor(clNone);
  f.panel->SetDragState(ghost, target);
  s = Grab(f.panel);
  EXPECT_EQ(s.Pixel(50, 265), kPaper);
  // A null target means there is nowhere to drop, and the ghost changes to the no-drop colour.
  f.panel->SetDragState(ghost, TRect(-1, -1, -1, -1));
  s = Grab(f.panel);
  EXPECT_EQ(s.Pixel(ghost.Left + 32, ghost.Top + 20), RGB(200, 0, 0));
  f.Png("tool_panel_ghost.png");
  f.panel->EndDragMode(-1, -1);
}

TEST(ToolPanelPaint, IconsFromThePictureListUntilItIsFreed) {
  PaintedPanel f;
  // The list has no owner, so the test itself deletes it while the panel still refers to it.
  auto* list = new TMPicList(nullptr);
  auto pic = SquarePicture(32, 32, RGB(200, 0, 0), 4);
  TMNamedPicture* named = list->Pictures()->Add();
  named->SetName("b1");
  named->SetPicture(pic.get());
  f.panel->Buttons()->GetButtons(2)->SetPictureName(" b1 ");  // by picture name; item 1 by its own name
  f.panel->Buttons()->GetButtons(3)->SetEnabled(false);
  f.panel->Buttons()->GetButtons(3)->SetPictureName("b1");
  f.panel->SetPictureList(list);
  TRect icon, text;
  f.Parts(1, icon, text);
  Snapshot s = Grab(f.panel);
  EXPECT_EQ(s.Pixel(icon.Left + 16, icon.Top + 16), RGB(200, 0, 0));
  f.Parts(2, icon, text);
  EXPECT_EQ(s.Pixel(icon.Left + 16, icon.Top + 16), RGB(200, 0, 0));
  f.Parts(3, icon, text);
  EXPECT_NE(s.Pixel(icon.Left + 16, icon.Top + 16), RGB(200, 0, 0));  // greyed
  f.Png("tool_panel_icons.png");
  delete list;
  // The panel must let go of a list that is freed, or the next paint would use a dead pointer.
  // After that the icon area shows only the standard glow.
  EXPECT_EQ(f.panel->PictureList(), nullptr);
  s = Grab(f.panel);
  f.Parts(1, icon, text);
  EXPECT_EQ(s.Pixel(icon.Left + 16, icon.Top + 16), kStd);
}

TEST(ToolPanelPaint, Pictures) {
  PaintedPanel f;
  f.panel->Buttons()->GetButtons(3)->SetEnabled(false);
  f.panel->SetSelBtn(2);
  f.Png("tool_panel_open.png");
  f.panel->SetHotBtnIdx(5);
  f.Png("tool_panel_hot.png");
  f.panel->Buttons()->GetButtons(4)->SetIsCollapsedSection(true);
  f.panel->Buttons()->GetButtons(0)->SetIsCollapsedSection(false);
  // The selection was on b2, and A cannot collapse while it holds the selected button. Moving the
  // selection to header B clears the way.
  f.panel->SetSelBtn(4);
  f.panel->Buttons()->GetButtons(0)->SetIsCollapsedSection(true);
  f.Png("tool_panel_collapsed.png");
  Snapshot s = Grab(f.panel);
  EXPECT_EQ(s.Width, f.panel->Width());
}

TEST(ToolPanelStream, PublishedRoundTrip) {
  // This test does not use PanelOnForm, which otherwise registers the classes.
  RegisterToolPanelClasses();
  TMToolPanel a(nullptr);
  // Values such as a width of 80 and two text lines differ from what a new panel has, so a
  // property missing from the stream shows up as a difference.
  a.SetBtnWidth(80);
  a.SetSectionHeight(24);
  a.SetLinesOfText(2);
  a.SetShowAmps(true);
  a.SetBgStdColor(clRed);
  a.SetBgDropTargetColor(clNone);
  a.SetEnableBtnPlacement(false);
  a.SectionFont()->SetHeight(-21);
  TMToolPanelButton* s = a.Buttons()->Add();
  s->SetTitle("Files");
  s->SetIsSection(true);
  // Comes after the section flag, because a plain button ignores the request to collapse.
  s->SetIsCollapsedSection(true);
  TMToolPanelButton* b = a.Buttons()->Add();
  b->SetTitle("Open");
  b->SetHint("Opens");
  b->SetPictureName("open");
  b->SetEnabled(false);
  auto same = [](TMToolPanel& c) {
    EXPECT_EQ(c.BtnWidth(), 80);
    EXPECT_EQ(c.SectionHeight(), 24);
    EXPECT_EQ(c.LinesOfText(), 2);
    EXPECT_TRUE(c.ShowAmps());
    EXPECT_EQ(c.BgStdColor(), clRed);
    EXPECT_EQ(c.BgDropTargetColor(), clNone);
    EXPECT_FALSE(c.EnableBtnPlacement());
    EXPECT_EQ(c.SectionFont()->Height(), -21);
    // ASSERT leaves only this lambda, but that is enough to keep the item checks below from
    // indexing into a short list.
    ASSERT_EQ(c.Buttons()->Count(), 2);
    EXPECT_TRUE(c.Buttons()->GetButtons(0)->GetIsCollapsedSection());
    EXPECT_EQ(c.Buttons()->GetButtons(0)->Name(), "Files");
    TMToolPanelButton* o = c.Buttons()->GetButtons(1);
    EXPECT_EQ(o->Title(), "Open");
    EXPECT_EQ(o->Hint(), "Opens");
    EXPECT_EQ(o->PictureName(), "open");
    EXPECT_FALSE(o->GetEnabled());
  };
  TMemoryStream stream;
  stream.WriteComponent(&a);
  // Writing leaves the position at the end, so it has to go back to the start before reading.
  stream.SetPosition(0);
  TMToolPanel fromBinary(nullptr);
  stream.ReadComponent(&fromBinary);
  same(fromBinary);
  // The text form is a second route with its own writer and reader. It goes into another new
  // panel, so nothing left from the binary read can hide a loss.
  const AnsiString text = ComponentToText(&a);
  TMToolPanel fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  same(fromText);
}

}  // namespace
