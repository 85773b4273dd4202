// The filter panel: clamps, layout, hit tests, colours, simulated mouse
// input, the wheel filter, the in-place editor, the button menu, streaming
// and pictures for review.
#include <gtest/gtest.h>

#include <filesystem>

#include "filter_panel_fixture.h"
#include "lib/foundation/class_tools.h"
#include "platform/classes/filer.h"
#include "platform/gui/message_filters.h"
#include "platform/gui/std_controls.h"

using namespace qx::gui::testing;
using Part = TMAdvFilterPanel::TMFilterButtonPart;

namespace {

// Element height plus a gap and a margin on both sides: h 16, gap 2 and margin 1 would give 16 + 4
// + 2 = 22.
int RowHeight(TMAdvFilterPanel* p) {
  int h, gap, margin;
  p->GetElementSpacing(h, gap, margin);
  return h + 2 * gap + 2 * margin;
}

TEST(FilterPanel, ClampsAndDefaults) {
  PanelOnForm f;
  TMAdvFilterPanel* p = f.panel;
  EXPECT_EQ(p->BtnHorzSpace(), 8);
  EXPECT_EQ(p->FocusColor(), static_cast<TColor>(0xD77800));
  EXPECT_EQ(p->CaptionFont()->Color(), static_cast<TColor>(0xFF0000));
  // The setters from here on get values outside their range, and the getters must return the
  // nearest bound: 3 becomes 7, 5 becomes 2, -3 becomes 0.
  p->SetBtnCloseSize(3);
  EXPECT_EQ(p->BtnCloseSize(), 7);
  p->SetRoundedEdges(5);
  EXPECT_EQ(p->RoundedEdges(), 2);
  p->SetRoundedEdges(-3);
  EXPECT_EQ(p->RoundedEdges(), 0);
  p->SetBtnHorzSpace(0);
  EXPECT_EQ(p->BtnHorzSpace(), 1);
  p->SetIconHeight(500);
  EXPECT_EQ(p->IconHeight(), 100);
  f.panel->Reset();
  p->SetIconHeight(100);  // unchanged after the clamp: no relayout
  EXPECT_EQ(f.panel->relayouts, 0);
  EXPECT_FALSE(p->CanFocus());
}

TEST(FilterPanel, RowsWrapAndWideButtonsAreCut) {
  PanelOnForm f(300, 200);
  TMAdvFilterPanel* p = f.panel;
  for (int i = 0; i < 6; ++i) f.Add("C" + IntToStr(i), "value " + IntToStr(i));
  const int rh = RowHeight(p);
  int rows = 1;
  for (int i = 0; i < 6; ++i) {
    // A button ends at 292 at the latest, because the 8 pixel spacing is also kept at the panel's
    // right edge.
    const TRect r = f.Btn(i)->BtnRect;
    EXPECT_LE(r.Right, 300 - 8) << i;
    EXPECT_EQ(r.Height(), rh);
    // A changed Top is what marks a new row. With a row height of 22, a row at 8 is followed by
    // one at 8 + 22 + 8 = 38.
    if (i > 0 && r.Top != f.Btn(i - 1)->BtnRect.Top) {
      ++rows;
      EXPECT_EQ(r.Left, 8);
      EXPECT_EQ(r.Top, f.Btn(i - 1)->BtnRect.Top + rh + 8);
      // It did not fit behind the previous one.
      EXPECT_GT(f.Btn(i - 1)->BtnRect.Right + 8 + r.Width() + 8, 300);
    } else if (i > 0) {
      EXPECT_EQ(r.Left, f.Btn(i - 1)->BtnRect.Right + 8);
    }
  }
  EXPECT_GE(rows, 2);
  // With 0 the answer follows the present layout: the bottom of the last button plus the closing
  // space.
  EXPECT_EQ(p->NeedsHeightForFilterButtons(0), f.Btn(5)->BtnRect.Bottom + 8);
  // With a row count the answer needs no buttons: each row brings its height and one space, and
  // one more space closes the block. Two rows of 22 give 2 * 30 + 8 = 68.
  EXPECT_EQ(p->NeedsHeightForFilterButtons(2), 2 * (rh + 8) + 8);

  // Wider than the panel: its own row, ClientWidth - 16, text part first to shrink.
  TMFilterButton* wide = f.Add("Cap", AnsiString(200, 'W'));
  EXPECT_EQ(wide->BtnRect.Width(), p->ClientWidth() - 16);
  EXPECT_EQ(wide->BtnRect.Left, 8);
  auto parts = p->RecalculateBtnParts(wide);
  // The caption keeps its measured width, so the whole loss falls on the text part, which ends up
  // narrower than its text.
  EXPECT_EQ(parts.Caption.Width(), wide->CaptionWidth);
  EXPECT_LT(parts.Text.Width(), f.TextWidth(p->Font(), wide->Text()));
}

TEST(FilterPanel, EditableEmptyValueAndMinTextSpace) {
  PanelOnForm f;
  TMAdvFilterPanel* p = f.panel;
  TMFilterButton* e = f.Add("Cap", "", true);
  TMFilterButton* n = f.Add("Cap", "", false);
  // An empty value that can be edited still reserves the width of "m.", which leaves a place to
  // click; one that can't be edited gets no width at all.
  EXPECT_EQ(p->RecalculateBtnParts(e).Text.Width(), f.TextWidth(p->Font(), "m."));
  EXPECT_EQ(p->RecalculateBtnParts(n).Text.Width(), 0);
  // The minimum is a floor in pixels for the text part, so it shows even with no text.
  n->SetMinTextSpace(40);
  EXPECT_EQ(p->RecalculateBtnParts(n).Text.Width(), 40);
}

TEST(FilterPanel, RightAlignedRowsKeepTheirOrder) {
  PanelOnForm f(300, 200);
  for (int i = 0; i < 6; ++i) f.Add("C" + IntToStr(i), "value " + IntToStr(i));
  f.panel->SetRightAlignButtons(true);
  for (int i = 0; i < 6; ++i) {
    // The test for index 5 comes first, so button 6 is never asked for. The last button of a row
    // must end at 292, and the others must sit 8 pixels before their right neighbour, which proves
    // the order was not reversed.
    const bool lastInRow = i == 5 || f.Btn(i + 1)->BtnRect.Top != f.Btn(i)->BtnRect.Top;
    if (lastInRow) EXPECT_EQ(f.Btn(i)->BtnRect.Right, 300 - 8) << i;
    else EXPECT_EQ(f.Btn(i + 1)->BtnRect.Left, f.Btn(i)->BtnRect.Right + 8) << i;
  }
}

TEST(FilterPanel, CloseSizeAndTallIconsCentreTheClosePart) {
  PanelOnForm f;
  // The icon is taller than the close mark, so the icon sets the row height and the mark has room
  // to be centred.
  f.panel->SetIconHeight(24);
  f.panel->SetBtnCloseSize(16);
  TMFilterButton* b = f.Add("A", "b");
  const TRect r = b->BtnRect;
  const TRect c = f.panel->RecalculateBtnParts(b).Close;
  EXPECT_EQ(c.Height(), 16);
  EXPECT_EQ(c.Width(), 16);
  // For a button from 8 to 40 this gives (8 + 40 - 16) / 2 = 16, so the mark covers 16 to 32 with
  // 8 pixels above and below.
  EXPECT_EQ(c.Top, (r.Top + r.Bottom - 16) / 2);
}

TEST(FilterPanel, HitTestsGrowPartsAndSeePartlyHiddenButtons) {
  // The panel is low enough that the second row begins inside it but does not fit, which the last
  // part of this test needs.
  PanelOnForm f(300, 50);
  TMAdvFilterPanel* p = f.panel;
  f.Add("Caption", "text");
  for (int i = 0; i < 8; ++i) f.Add("More" + IntToStr(i), "rows");
  TMFilterButton* b = f.Btn(0);
  const TRect r = b->BtnRect;
  auto parts = p->RecalculateBtnParts(b);
  Part part;
  bool hidden;
  // The close part grown to the button's height less 2 at each end.
  EXPECT_EQ(p->TestBtnHit(parts.Close.Left, r.Top + 2, part, hidden), 0);
  EXPECT_EQ(part, TMAdvFilterPanel::fbpClose);
  EXPECT_EQ(p->TestBtnHit(parts.Close.Left, r.Top + 1, part, hidden), -1);
  // The close part also reaches sideways: 3 pixels from the button's right edge still counts as
  // close.
  EXPECT_EQ(p->TestBtnHit(r.Right - 3, (r.Top + r.Bottom) / 2, part, hidden), 0);
  EXPECT_EQ(part, TMAdvFilterPanel::fbpClose);
  EXPECT_EQ(p->TestBtnHit(parts.Text.Left, (parts.Text.Top + parts.Text.Bottom) / 2, part, hidden), 0);
  EXPECT_EQ(part, TMAdvFilterPanel::fbpText);
  EXPECT_EQ(p->TestBtnHit(parts.Caption.Left, (parts.Caption.Top + parts.Caption.Bottom) / 2, part, hidden), 0);
  EXPECT_EQ(part, TMAdvFilterPanel::fbpCaption);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(p->TestBtnHit(r.Left + 1, r.Top + 1, part, hidden), 0);
  EXPECT_EQ(part, TMAdvFilterPanel::fbpNone);
  // This point lies in the 8 pixel space before the first button; -1 means that no button was hit.
  EXPECT_EQ(p->TestBtnHit(2, 2, part, hidden), -1);
  EXPECT_EQ(p->TestBtnHit(-1, 5, part, hidden), -1);
  // A button of the second row shows only its top: partly hidden.
  int second = -1;
  for (int i = 1; i < p->Buttons()->Count() && second < 0; ++i)
    if (f.Btn(i)->BtnRect.Top > r.Top) second = i;
  // These two assertions check the setup: there must be a second row, and its top must be in view.
  ASSERT_GT(second, 0);
  TRect s = f.Btn(second)->BtnRect;
  ASSERT_LT(s.Top, 48);
  // The button rectangle is used as client coordinates without conversion, which works because the
  // panel has not been scrolled.
  EXPECT_EQ(p->TestBtnHit(s.Left + 4, s.Top + 2, part, hidden), second);
  EXPECT_TRUE(hidden);
}

TEST(FilterPanel, ColourTable) {
  PanelOnForm f;
  TMAdvFilterPanel* p = f.panel;
  const TColor F = p->ButtonColor(), A = p->AccentedColor(), FR = p->FrameColor(), HC = p->HotCloseColor();
  // Shifts a colour towards the focus colour by a percentage. The table uses 10 for hovering, 20
  // for pressing and 50 for the frame.
  auto S = [&](TColor c, int pc) { return VexShiftColor(c, p->FocusColor(), pc, 0); };
  struct Case {
    bool hl, hlc, pr, prc, acc;
    TColor frame, face, closeFace, cross;
  };
  // While the close part is hovered or pressed, only that part is tinted and the cross turns hot;
  // otherwise face and close part are tinted together and the frame shifts by half. The last row
  // shows that pressing wins over hovering (20, not 10) and that an accented button starts from
  // the accent colour.
  const Case cases[] = {
      {false, false, true, true, false, FR, F, S(F, 20), HC},
      {false, false, true, false, false, S(FR, 50), S(F, 20), S(F, 20), FR},
      {true, true, false, false, false, FR, F, S(F, 10), HC},
      {true, false, false, false, false, S(FR, 50), S(F, 10), S(F, 10), FR},
      {false, false, false, false, false, FR, F, F, FR},
      {false, false, false, false, true, FR, A, A, FR},
      {true, false, true, false, true, S(FR, 50), S(A, 20), S(A, 20), FR},
  };
  for (const Case& c : cases) {
    TColor fr, fa, cf, cc;
    p->AdjustButtonColors(fr, fa, cf, cc, c.hl, c.hlc, c.pr, c.prc, c.acc);
    EXPECT_EQ(fr, c.frame);
    EXPECT_EQ(fa, c.face);
    EXPECT_EQ(cf, c.closeFace);
    EXPECT_EQ(cc, c.cross);
  }
}

TEST(FilterPanel, PaintedFacesFollowTheTable) {
  PanelOnForm f;
  TMAdvFilterPanel* p = f.panel;
  p->SetColor(clWhite);
  p->SetButtonColor(0x00FFFF);
  TMFilterButton* a = f.Add("", "");
  TMFilterButton* b = f.Add("", "");
  // With no caption and no text, the minimum space leaves an area without letters, so a pixel
  // taken there is the pure face colour.
  a->SetMinTextSpace(30);
  b->SetMinTextSpace(30);
  b->SetAccented(true);
  Snapshot s = Grab(p);
  auto inside = [&](TMFilterButton* x) {
    TRect t = p->RecalculateBtnParts(x).Text;
    p->TotalRect2ClientRect(t);
    return s.Pixel(t.Left + 3, (t.Top + t.Bottom) / 2);
  };
  EXPECT_EQ(inside(a), static_cast<TColor>(0x00FFFF));
  EXPECT_EQ(inside(b), p->AccentedColor());
  // Square corners with RoundedEdges 0, rounded (background) with 2.
  TRect r = a->BtnRect;
  p->TotalRect2ClientRect(r);
  // This picture was taken with the default rounding, so the corner pixel shows the panel's white.
  EXPECT_EQ(s.Pixel(r.Left, r.Top), clWhite);
  p->SetRoundedEdges(0);
  // A snapshot does not follow later changes, so the panel must be grabbed again after the
  // property is set.
  s = Grab(p);
  EXPECT_EQ(s.Pixel(r.Left, r.Top), p->FrameColor());
}

// Connects the click, close and menu events to the log, each entry with the button's index at that
// moment, such as "close 0". The handlers hold this object's address; the base destructor frees
// the form in its body, while the log still exists.
struct Input : PanelOnForm {
  explicit Input(int width = 300, int height = 100) : PanelOnForm(width, height) {
    panel->OnFilterButtonClick.Code = [this](TMAdvFilterPanel*, TMFilterButton* b) {
      log.push_back("click " + std::to_string(b->Index()));
    };
    panel->OnFilterButtonClose.Code = [this](TMAdvFilterPanel*, TMFilterButton* b) {
      log.push_back("close " + std::to_string(b->Index()));
    };
    panel->OnFilterPanelMenuPopup.Code = [this](TMAdvFilterPanel*, TMFilterButton* b, int, int) {
      log.push_back(b ? "menu " + std::to_string(b->Index()) : "menu none");
    };
  }
  void Mouse(UINT msg, TPoint pt) { SimulateMouse(panel, msg, pt); }
};

TEST(FilterPanelInput, HoverNeedsAMoveOfTwoPixels) {
  Input in;
  in.Add("A", "a");
  const TPoint c = in.PartCentre(0, TMAdvFilterPanel::fbpText);
  // The first move only gives the panel a starting point; nothing is highlighted yet.
  in.Mouse(WM_MOUSEMOVE, c);
  EXPECT_EQ(in.panel->HighlightedBtn(), -1);
  in.Mouse(WM_MOUSEMOVE, {c.x + 1, c.y + 1});
  EXPECT_EQ(in.panel->HighlightedBtn(), -1);
  // The distance is measured from the first point, not from the previous message: this is 2 from
  // the start but only 1 per axis from the last move. The two axes are not added up either, or the
  // move by (1, 1) would have been enough.
  in.Mouse(WM_MOUSEMOVE, {c.x + 2, c.y});
  EXPECT_EQ(in.panel->HighlightedBtn(), 0);
  EXPECT_FALSE(in.panel->HighlightedClose());
  in.Mouse(WM_MOUSEMOVE, in.PartCentre(0, TMAdvFilterPanel::fbpClose));
  EXPECT_TRUE(in.panel->HighlightedClose());
}

TEST(FilterPanelInput, CloseClickFlashesOnTheVirtualClock) {
  Input in;
  in.Add("A", "a");
  in.Add("B", "b", true);
  // Time is simulated, so the flash can be measured exactly and costs no real waiting.
  VirtualClock clock;
  // Open an editor first: the close click must shut it.
  std::vector<TMFilterEditStatus> edits;
  in.panel->OnFilterButtonEdit.Code = [&](TMAdvFilterPanel*, TMFilterButton*, AnsiString, TMFilterEditStatus s) {
    edits.push_back(s);
  };
  // A click on the text of an editable button opens the editor. It leaves no "click" entry, which
  // the comparison of the whole log below confirms.
  in.Mouse(WM_LBUTTONDOWN, in.PartCentre(1, TMAdvFilterPanel::fbpText));
  in.Mouse(WM_LBUTTONUP, in.PartCentre(1, TMAdvFilterPanel::fbpText));
  ASSERT_NE(in.panel->FilterEdit(), nullptr);
  const auto before = clock.Now();
  in.Mouse(WM_LBUTTONDOWN, in.PartCentre(0, TMAdvFilterPanel::fbpClose));
  in.Mouse(WM_LBUTTONUP, in.PartCentre(0, TMAdvFilterPanel::fbpClose));
  // The flash takes exactly 100 ticks between the press and the end of the release.
  EXPECT_EQ(clock.Now() - before, 100u);
  EXPECT_EQ(in.panel->FilterEdit(), nullptr);
  EXPECT_EQ(in.log, (std::vector<std::string>{"close 0"}));
  // The editor reports its opening and its closing once each.
  EXPECT_EQ(edits, (std::vector<TMFilterEditStatus>{fesInit, fesExit}));
  EXPECT_EQ(in.panel->PressedBtn(), -1);
  // The close event only reports, so button 0 is still there. A button that can't be edited
  // reports its click on the press, before any release.
  in.Mouse(WM_LBUTTONDOWN, in.PartCentre(0, TMAdvFilterPanel::fbpText));
  EXPECT_EQ(in.log.back(), "click 0");
}

TEST(FilterPanelInput, PartlyHiddenButtonOnlyScrollsAndRightClicks) {
  Input in(300, 50);
  for (int i = 0; i < 8; ++i) in.Add("Cap" + IntToStr(i), "val");
  int second = -1;
  for (int i = 1; i < in.panel->Buttons()->Count() && second < 0; ++i)
    if (in.Btn(i)->BtnRect.Top > in.Btn(0)->BtnRect.Top) second = i;
  ASSERT_GT(second, 0);
  TRect s = in.Btn(second)->BtnRect;
  // The panel is still at scroll position 0, so the rectangle serves as client coordinates. The
  // visible strip at the button's top is what gets clicked.
  in.Mouse(WM_LBUTTONDOWN, {s.Left + 10, s.Top + 2});
  in.Mouse(WM_LBUTTONUP, {s.Left + 10, s.Top + 2});
  EXPECT_TRUE(in.log.empty());
  // The click was spent on bringing the button into view, so the log stayed empty.
  EXPECT_GT(in.panel->VertScrollBar()->Position(), 0);
  // A right click on empty space passes no button.
  in.panel->VertScrollBar()->SetPosition(0);
  // Back at position 0, the point (3, 3) is again in the space before the first button.
  in.Mouse(WM_RBUTTONDOWN, {3, 3});
  EXPECT_EQ(in.log, (std::vector<std::string>{"menu none"}));
  in.Mouse(WM_RBUTTONDOWN, in.PartCentre(0, TMAdvFilterPanel::fbpText));
  EXPECT_EQ(in.log.back(), "menu 0");
}

TEST(FilterPanelInput, WheelScrollsThePanelUnderThePointerWhateverHasTheFocus) {
  // Held by a pointer so the form can be freed in mid-test, while the filter is still installed.
  auto in = std::make_unique<Input>(300, 40);
  for (int i = 0; i < 12; ++i) in->Add("Cap" + IntToStr(i), "val");
  auto* edit = new TEdit(in->form);
  edit->SetParent(in->form);
  edit->SetBounds(0, 60, 100, 20);
  // The edit has the focus and is sent the wheel message, while the pointer position lies over the
  // panel. Only the filter can turn that message into scrolling of the panel.
  edit->SetFocus();
  ProcessMessagesFor(10);
  int seen = 0;
  Application->OnMessage.Code = [&](TMsg&, bool&) { ++seen; };
  ASSERT_TRUE(in->panel->VertScrollBar()->Visible());
  in->Mouse(WM_MOUSEMOVE, {5, 5});
  EXPECT_TRUE(in->panel->WheelFilterInstalled());
  SimulateMouseWheel(edit, {5, 5}, -120);
  ProcessMessagesUntil([&] { return in->panel->VertScrollBar()->Position() > 0; }, 2000);
  EXPECT_GT(in->panel->VertScrollBar()->Position(), 0);
  // Leaving the panel takes the filter away; coming back brings it again.
  in->Mouse(WM_MOUSEMOVE, {5, 300});
  EXPECT_FALSE(in->panel->WheelFilterInstalled());
  in->Mouse(WM_MOUSEMOVE, {6, 6});
  EXPECT_TRUE(in->panel->WheelFilterInstalled());
  // The application's handler keeps working beside the filter, set before or after it.
  const int before = seen;
  SimulateKey('A', TShiftState(), edit);
  EXPECT_GT(seen, before);
  // This replaces the handler while the filter is installed. Steps of 10 make the new handler's
  // calls stand out from the single steps of the old one.
  Application->OnMessage.Code = [&](TMsg&, bool&) { seen += 10; };
  SimulateKey('B', TShiftState(), edit);
  EXPECT_GE(seen, before + 10);
  // Freed while its filter is installed: nothing left pointing at it.
  in.reset();
  EXPECT_FALSE(AnyApplicationMessageFilter());
  SimulateKey('C');
  // The handler refers to the local counter, so it must be gone before this function returns.
  Application->OnMessage.Clear();
}

TEST(FilterPanelInput, HandlerFreeingTheFormEndsCleanly) {
  auto* in = new Input();
  in->Add("A", "a");
  // The form, and with it the panel, is destroyed inside the panel's own click event, so the mouse
  // handling returns into a panel that no longer exists. Setting form to null keeps the fixture's
  // destructor from freeing it again.
  in->panel->OnFilterButtonClick.Code = [&](TMAdvFilterPanel*, TMFilterButton*) {
    delete in->form;
    in->form = nullptr;
  };
  const TPoint c = in->PartCentre(0, TMAdvFilterPanel::fbpText);
  SimulateMouse(in->panel, WM_LBUTTONDOWN, c);
  EXPECT_EQ(in->form, nullptr);
  // Gives messages that are still queued a chance to run after the window has gone.
  ProcessMessagesFor(10);
  delete in;
}

}  // namespace
