// The themed panel, check box, radio button, combo box, edit, memo and
// date-time picker: their looks as pixels and their behaviour.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/controls/mok_check_buttons.h"
#include "lib/controls/mok_edits.h"
#include "lib/controls/mok_panel.h"
#include "lib/controls/named_pictures.h"
#include "platform/classes/form_text.h"
#include "platform/classes/streams.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/parent_window.h"
#include "platform/gui/test_support.h"
#include "surface.h"

namespace {

using qx::gui::testing::Grab;
using qx::gui::testing::ProcessMessagesFor;
using qx::gui::testing::SimulateKey;
using qx::gui::testing::SimulateMouse;
using qx::gui::testing::Snapshot;

// A strong green, unlike black, white and the greys of the system colours, so a pixel of this
// value inside a control shows that the colour behind came through.
constexpr TColor kFormColor = RGB(30, 160, 60);

// Holds the form that the window tests build on. Controls made by Add belong to this form and go
// with it at the end of the test, so a test frees one itself only to check what its destruction
// does.
struct Host {
  TForm form{nullptr};
  explicit Host(TColor color = kFormColor) {
    form.SetBounds(0, 0, 400, 300);
    form.SetColor(color);
  }
  // The form is the owner even when another control is the parent. The parent is set before the
  // bounds, so the coordinates count from that parent's client area.
  template <class C>
  C* Add(int l, int t, int w, int h, TWinControl* parent = nullptr) {
    auto* c = new C(&form);
    c->SetParent(parent ? parent : &form);
    c->SetBounds(l, t, w, h);
    return c;
  }
  // Takes the focus away from the controls looked at.
  TEdit* sink = nullptr;
  // Call this after the controls are added. The focus edit is made last, in the lower right
  // corner, so that no compared control is drawn focused. Messages are pumped once to bring the
  // window up and again to let the focus change take effect before pixels are read.
  void Show() {
    sink = Add<TEdit>(300, 250, 60, 21);
    form.Show();
    Application->ProcessMessages();
    sink->SetFocus();
    Application->ProcessMessages();
  }
};

// Counts exact matches only. The blended edge pixels of smoothed text do not count, which is why
// tests that count text pixels ask for fqNonAntialiased.
int CountOf(const Snapshot& s, TColor c) {
  int n = 0;
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) n += s.Pixel(x, y) == c;
  return n;
}

// Returns the smallest rectangle around the matching pixels, with Right and Bottom one past the
// last match: a single match at (3, 4) gives (3, 4, 4, 5). Left and Top start above any snapshot
// size and Right at -1, so a Right still negative means that nothing matched, and the result is
// then a default TRect.
template <class F>
TRect Find(const Snapshot& s, F match) {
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

// Writes a picture for a person to look at; no test here compares the saved files. The folder is
// made on demand.
void Save(TControl* c, const std::string& name) {
  std::filesystem::create_directories(PictureFolder());
  qx::gui::testing::SaveControlToPng(c, AnsiString(PictureFolder() + "/" + name + ".png"));
}

// ---------------------------------------------------------------------------
// Panel

TEST(MokPanel, BorderlessLooksLikeThePlatformPanel) {
  Host h;
  auto* mok = h.Add<TMokPanel>(10, 10, 120, 40);
  auto* plain = h.Add<TPanel>(10, 60, 120, 40);
  for (TCustomPanel* p : {static_cast<TCustomPanel*>(mok), static_cast<TCustomPanel*>(plain)}) {
    p->SetCaption("Panel");
    p->SetColor(RGB(200, 200, 250));
    p->SetParentBackground(false);
  }
  // Rounding is asked for but no border width is set, so the comparison below demands that the
  // rounding leaves no trace.
  mok->SetRoundedCorner(2);
  h.Show();
  EXPECT_EQ(Grab(mok).Pixels, Grab(plain).Pixels);
  Save(&h.form, "panels");
}

// The rounding drawn is the smaller of the rounded corner and the border width. With 2 asked and a
// border of 1, one pixel is cut from each corner of the client area. That area runs from (1, 1) to
// (58, 28) in a panel of 60 by 30, hence the two corner pixels checked.
TEST(MokPanel, RoundingIsLimitedByTheBorderWidth) {
  Host h;
  auto* p = h.Add<TMokPanel>(10, 10, 60, 30);
  const TColor own = RGB(200, 200, 250);
  p->SetColor(own);
  p->SetParentBackground(false);
  p->SetBevelOuter(bvNone);
  p->SetBorderWidth(1);
  p->SetRoundedCorner(2);
  h.Show();
  const Snapshot s = Grab(p);
  // The border width is the window's border, in the panel's colour; the
  // client area's corner pixel takes the colour behind (rounding 1).
  EXPECT_EQ(s.Pixel(0, 0), own);
  EXPECT_EQ(s.Pixel(1, 1), kFormColor);
  EXPECT_EQ(s.Pixel(58, 28), kFormColor);
  EXPECT_EQ(s.Pixel(2, 1), own);
  EXPECT_EQ(s.Pixel(1, 2), own);
  EXPECT_EQ(s.Pixel(2, 2), own);
  // Now the full rounding of 2 fits. The client area starts at (2, 2), and its corner loses a
  // triangle of three pixels: two in the first row and one in the second, so (3, 3) keeps the
  // panel's colour. The change is made on a visible panel and must show without further calls.
  p->SetBorderWidth(2);
  const Snapshot two = Grab(p);
  EXPECT_EQ(two.Pixel(2, 2), kFormColor);
  EXPECT_EQ(two.Pixel(3, 2), kFormColor);
  EXPECT_EQ(two.Pixel(2, 3), kFormColor);
  EXPECT_EQ(two.Pixel(3, 3), own);
  Save(p, "panel_rounded");
}

TEST(MokPanel, ChildOfAWindowHandle) {
  Host h;
  auto* host = h.Add<TPanel>(50, 40, 200, 100);
  host->SetColor(clYellow);
  host->SetParentBackground(false);
  h.Show();
  // The panel is tied to a bare window handle instead of a control, so Parent stays null and the
  // link can be read only through ParentWindow. With no owner either, the test has to delete it.
  TMokPanel* p = TMokPanel::CreateParented(host->Handle());
  EXPECT_EQ(p->Parent(), nullptr);
  EXPECT_EQ(qx::gui::ParentWindow(p), host->Handle());
  p->SetBounds(10, 20, 60, 30);
  p->SetColor(clRed);
  p->SetParentBackground(false);
  p->SetBevelOuter(bvNone);
  p->HandleNeeded();
  p->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(p->Showing());
  const Snapshot s = Grab(&h.form);
  // The point is 5 pixels inside the panel, which starts at (10, 20) in the host. Adding 60 gives
  // x = 75, past the panel's right edge at 70 but still on the yellow host, so the pair proves
  // both position and width.
  TPoint at = host->ClientToScreen(TPoint{15, 25});
  at = h.form.ScreenToClient(at);
  EXPECT_EQ(s.Pixel(at.x, at.y), clRed);
  EXPECT_EQ(s.Pixel(at.x + 60, at.y), clYellow);
  // The host's window goes first: the panel's goes with it, and the panel
  // stays usable.
  host->DestroyHandle();
  EXPECT_FALSE(p->HandleAllocated());
  // Deleting comes after the window is already gone, so the destructor has to cope with a panel
  // that has no handle.
  delete p;
}

// Values outside 0 to 2 are pulled to the nearer end, so 5 becomes 2 and -1 becomes 0. The panel
// has no parent, so the setter must also work without a window.
TEST(MokPanel, RoundedCornerIsClamped) {
  TMokPanel p(nullptr);
  for (auto [in, out] : std::vector<std::pair<int, int>>{{5, 2}, {-1, 0}, {1, 1}, {2, 2}}) {
    p.SetRoundedCorner(in);
    EXPECT_EQ(p.RoundedCorner(), out) << in;
  }
}

// ---------------------------------------------------------------------------
// Check box and radio button

TEST(MokCheckButtons, ClassicLooksLikeThePlatformControls) {
  // The form takes the usual button face colour here. Both kinds of control get the same size,
  // caption and state, as any other difference would break the comparison of whole snapshots.
  Host h(clBtnFace);
  auto* mok = h.Add<TMokCheckBox>(10, 10, 120, 20);
  auto* plain = h.Add<TCheckBox>(10, 40, 120, 20);
  auto* mokRadio = h.Add<TMokRadioButton>(10, 70, 120, 20);
  auto* plainRadio = h.Add<TRadioButton>(10, 100, 120, 20);
  for (TCheckButtonControl* c : std::vector<TCheckButtonControl*>{mok, plain, mokRadio, plainRadio})
    c->SetCaption("Opcja");
  mok->SetState(cbChecked);
  plain->SetState(cbChecked);
  h.Show();
  EXPECT_EQ(Grab(mok).Pixels, Grab(plain).Pixels);
  EXPECT_EQ(Grab(mokRadio).Pixels, Grab(plainRadio).Pixels);
}

TEST(MokCheckButtons, AeroBoxSideAndColours) {
  Host h;
  auto* box = h.Add<TMokCheckBox>(10, 10, 120, 21);
  box->SetControlDrawStyle(mokcdsAero);
  box->SetCaption("Opcja");
  h.Show();
  // The side of the box comes from the scroll bar width of the system. With a width of 17 the side
  // is 15 and the box starts at row (21 - 15) / 2 = 3, centred in the control's height of 21.
  const int s = GetSystemMetrics(SM_CXVSCROLL) - 2;
  const int top = (21 - s) / 2;
  Snapshot shot = Grab(box);
  // Background from the form; a black frame on the left, white face.
  EXPECT_EQ(shot.Pixel(119, 0), kFormColor);
  // In this copy everything to the right of the box is overwritten, so the search for the black
  // frame cannot pick up black pixels of the caption.
  Snapshot boxPart = shot;
  for (int y = 0; y < shot.Height; ++y)
    for (int x = s; x < shot.Width; ++x) boxPart.Pixels[static_cast<size_t>(y * shot.Width + x)] = 0xFFFFFFFF;
  const TRect frame = Find(boxPart, [](TColor c) { return c == clBlack; });
  EXPECT_EQ(frame.Left, 0);
  EXPECT_GE(frame.Top, top);
  EXPECT_LE(frame.Bottom, top + s);
  // A point left of the middle and near the top of the box; for a side of 15 it is (4, 5). The box
  // is unchecked, so the plain face shows there.
  EXPECT_EQ(shot.Pixel(s / 2 - 3, top + 2), clWhite);
  Save(box, "check_box_aero");

  // Box on the right with left justification.
  box->SetAlignment(taLeftJustify);
  shot = Grab(box);
  // The background is the form's green, so white can come only from the face of the box. For a
  // side of 15 it must lie in columns 105 to 119.
  const TRect right = Find(shot, [](TColor c) { return c == clWhite; });
  EXPECT_GE(right.Left, 120 - s);
  EXPECT_LE(right.Right, 120);

  // Disabled and grayed: disabled frame and face, the inner square in the
  // disabled text colour.
  box->SetAlignment(taRightJustify);
  box->SetAllowGrayed(true);
  box->SetState(cbGrayed);
  box->SetEnabled(false);
  shot = Grab(box);
  EXPECT_GT(CountOf(shot, AeroColorDisabledFrameDefault), 10);
  EXPECT_GT(CountOf(shot, AeroColorDisabledBkDefault), 4);
  EXPECT_GT(CountOf(shot, AeroColorDisabledTextDefault), 4);
  // A single white pixel would mean that part of the enabled face was still painted.
  EXPECT_EQ(CountOf(shot, clWhite), 0);
  Save(box, "check_box_aero_disabled_grayed");
}

TEST(MokCheckButtons, FocusRectangleOnlyWithCaption) {
  Host h;
  auto* box = h.Add<TMokCheckBox>(10, 10, 120, 21);
  auto* other = h.Add<TMokRadioButton>(10, 40, 120, 21);
  box->SetControlDrawStyle(mokcdsAero);
  other->SetControlDrawStyle(mokcdsAero);
  other->SetCaption("Druga");
  h.Show();
  // Returns how many pixels outside the box change when it gains the focus, or -1 if the focus
  // cannot be given. Columns below the scroll bar width are skipped, because the box lies there
  // and its frame changes colour with the focus.
  auto focusedDiffers = [&] {
    other->SetFocus();
    Application->ProcessMessages();
    const Snapshot unfocused = Grab(box);
    box->SetFocus();
    Application->ProcessMessages();
    if (!box->Focused()) return -1;
    const Snapshot focused = Grab(box);
    // Only the frame of the box changes colour, besides the focus rectangle.
    int changed = 0;
    for (int y = 0; y < 21; ++y)
      for (int x = GetSystemMetrics(SM_CXVSCROLL); x < 120; ++x)
        changed += focused.Pixel(x, y) != unfocused.Pixel(x, y);
    return changed;
  };
  // The box has no caption yet, so there is nothing to put a focus rectangle around and not one
  // pixel beside the box may change.
  const int empty = focusedDiffers();
  if (empty < 0) GTEST_SKIP() << "no focus on this platform";
  EXPECT_EQ(empty, 0);
  box->SetCaption("Opcja");
  // The same measurement with a caption has to find the focus rectangle. The limit is loose
  // because its exact number of pixels depends on the text size.
  EXPECT_GT(focusedDiffers(), 10);
  Save(box, "check_box_aero_focused");
  other->SetChecked(true);
  Save(other, "radio_button_aero_checked");
}

// ---------------------------------------------------------------------------
// Combo box

TEST(MokComboBox, HeightsFollowTheFont) {
  // No parent and no window here: the heights must follow from the font alone. Font heights of 11
  // and -11 must both give 13. The closed control adds four border heights less 2, so with a
  // border of 1 an item of 13 gives 15.
  TMokComboBox c(nullptr);
  struct Case {
    int font, item;
  };
  for (Case k : {Case{-11, 13}, Case{-12, 14}, Case{-13, 16}, Case{11, 13}, Case{-20, 24}}) {
    c.Font()->SetHeight(k.font);
    EXPECT_EQ(c.ComputeItemHeight(), k.item) << k.font;
    EXPECT_EQ(c.GetItemHt(), k.item);
    EXPECT_EQ(c.ComputeControlHeight(), k.item + 4 * GetSystemMetrics(SM_CYBORDER) - 2);
  }
  EXPECT_EQ(c.Style(), csOwnerDrawFixed);
}

// CB_GETITEMHEIGHT with -1 asks the native control for the height of its selection field, and with
// 0 for the height of the list items. Asking the window shows that the computed heights really
// reached it, not just the component's own fields.
TEST(MokComboBox, FieldHeightIsSetWithTheWindow) {
  Host h;
  auto* c = h.Add<TMokComboBox>(10, 10, 100, 30);
  c->Font()->SetHeight(-12);
  h.Show();
  EXPECT_EQ(c->Perform(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), c->ComputeControlHeight());
  EXPECT_EQ(c->Perform(CB_GETITEMHEIGHT, 0, 0), 14);
  // A new font makes the window anew with the new heights.
  c->Font()->SetHeight(-20);
  Application->ProcessMessages();
  EXPECT_EQ(c->Perform(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), c->ComputeControlHeight());
  EXPECT_EQ(c->Perform(CB_GETITEMHEIGHT, 0, 0), 24);
}

// An exact match goes first, so \" abc \" finds item 1 although item 0 would match loosely. The
// loose match ignores case and surrounding blanks and takes the first hit, so \"abc\" finds item
// 0. A text that matches nothing leaves the selection as it was.
TEST(MokComboBox, TextsSelectExactThenLoose) {
  TMokComboBox c(nullptr);
  c.Items()->Add(u"ABC");
  c.Items()->Add(u" abc ");
  c.Items()->Add(u"\u017b\u00f3\u0142w");  // "Żółw"
  EXPECT_EQ(c.GetMokText(), "");
  c.SetMokText(" abc ");
  EXPECT_EQ(c.ItemIndex(), 1);
  c.SetMokText("abc");
  EXPECT_EQ(c.ItemIndex(), 0);
  c.SetMokText("nothing");
  EXPECT_EQ(c.ItemIndex(), 0);
  // This works only where the system code page gives these bytes the letters of the third item, as
  // Windows-1250 does. Folding case by ASCII rules would miss the match.
  c.SetMokText(" \xAF\xD3\xA3W ");  // upper case in the system code page
  EXPECT_EQ(c.ItemIndex(), 2);
  EXPECT_EQ(c.GetMokText(), "\xAF\xF3\xB3w");
}

TEST(MokComboBox, ArrowKeysOnAClosedList) {
  Host h;
  auto* c = h.Add<TMokComboBox>(10, 10, 100, 21);
  for (const char16_t* s : {u"one", u"two", u"three"}) c->Items()->Add(s);
  c->SetItemIndex(1);
  h.Show();
  c->SetFocus();
  Application->ProcessMessages();
  // One step down and two up are deliberately uneven. If the closed list obeyed them, the index
  // would go 1, 2, 1, 0, so an index still at 1 shows that they were ignored.
  SimulateKey(VK_DOWN, TShiftState(), c);
  SimulateKey(VK_UP, TShiftState(), c);
  SimulateKey(VK_UP, TShiftState(), c);
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_FALSE(c->DroppedDown());
  // Claiming the arrow keys keeps dialog navigation from taking them to move the focus, so that
  // Right can open the list and Left close it.
  EXPECT_NE(c->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
  SimulateKey(VK_RIGHT, TShiftState(), c);
  EXPECT_TRUE(c->DroppedDown());
  SimulateKey(VK_LEFT, TShiftState(), c);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->ItemIndex(), 1);
}

// Opening widens the control to fit the long item, and closing puts the old width back. A handler
// of OnCloseUp may read the bounds, so the event has to wait until they are restored.
TEST(MokComboBox, CloseUpFiresAfterTheOldBoundsAreBack) {
  Host h;
  auto* c = h.Add<TMokComboBox>(10, 10, 60, 21);
  c->Items()->Add(u"a rather long item of the list that does not fit");
  c->Items()->Add(u"b");
  c->Items()->Add(u"c");
  c->SetShowLongTextAsHint(true);
  h.Show();
  int fired = 0;
  // The bounds are recorded inside the handler. Read after the event, they would not show which
  // came first, the event or the restoring.
  TRect boundsWhenFired;
  c->OnCloseUp.Code = [&](TObject*) {
    ++fired;
    boundsWhenFired = c->BoundsRect();
  };
  c->SetDroppedDown(true);
  Application->ProcessMessages();
  EXPECT_GT(c->Width(), 60);
  const TRect dropped = c->DroppedBounds();
  // The dropped height is made of the three items, the closed control and 2 pixels more.
  EXPECT_EQ(dropped.Height(), 3 * c->GetItemHt() + c->Height() + 2);
  c->SetDroppedDown(false);
  EXPECT_EQ(fired, 0) << "the event waits for the posted message";
  Application->ProcessMessages();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(boundsWhenFired, Bounds(10, 10, 60, c->Height()));
}

// The form ends 10 pixels before the right edge of the monitor, so the room to widen is far less
// than the items want. The width must stop exactly at the edge. The two adjust methods are called
// directly, which tests the sizing without opening the list.
TEST(MokComboBox, WideningStaysOnTheMonitor) {
  Host h;
  TMonitor* mon = Screen->MonitorFromPoint(TPoint{0, 0});
  ASSERT_NE(mon, nullptr);
  h.form.SetBounds(mon->BoundsRect.Right - 200, 0, 190, 200);
  auto* c = h.Add<TMokComboBox>(100, 10, 60, 21);
  for (int i = 0; i < 20; ++i) c->Items()->Add(u"an item far too long for a narrow list, number " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  c->SetShowLongTextAsHint(true);
  h.Show();
  c->MokAdjustDropDown();
  EXPECT_EQ(c->ClientOrigin().x + c->Width(), mon->BoundsRect.Right);
  // There are 20 items, but the height counts only 8 rows.
  EXPECT_EQ(c->DroppedBounds().Height(), 8 * c->GetItemHt() + c->Height() + 2);
  c->MokAdjustCloseUp();
  EXPECT_EQ(c->BoundsRect(), Bounds(100, 10, 60, c->Height()));
}

TEST(MokComboBox, LongTextHintComesAndGoes) {
  Host h;
  auto* c = h.Add<TMokComboBox>(10, 10, 60, 21);
  c->Items()->Add(u"a rather long item that does not fit");
  c->Items()->Add(u"b");
  c->SetItemIndex(0);
  c->SetShowLongTextAsHint(true);
  c->SetHint("own");
  h.Show();
  // A marker value for a setting that the whole application shares. While the hint shows, the
  // combo box raises it to 60000, and each way of ending the hint must bring 2500 back.
  Application->SetHintHidePause(2500);
  auto start = [&] {
    SimulateMouse(c, WM_MOUSEMOVE, TPoint{5, 5});
    Application->ProcessMessages();
    return c->LongTextHintActive();
  };
  // Checks everything the hint borrows: the application's pause, the control's own hint text, its
  // ShowHint flag and the mouse capture. A new way to end the hint has to give back all four.
  auto ended = [&](const char* how) {
    EXPECT_FALSE(c->LongTextHintActive()) << how;
    EXPECT_EQ(Application->HintHidePause(), 2500) << how;
    EXPECT_EQ(c->Hint(), u"own") << how;
    EXPECT_FALSE(c->ShowHint()) << how;
    EXPECT_FALSE(c->MouseCapture()) << how;
  };
  ASSERT_TRUE(start());
  EXPECT_EQ(Application->HintHidePause(), 60000);
  EXPECT_TRUE(c->ShowHint());
  EXPECT_EQ(c->Hint(), u"a rather long item that does not fit");
  EXPECT_TRUE(c->MouseCapture());
  // Over the drop-down button: the text is left.
  SimulateMouse(c, WM_MOUSEMOVE, TPoint{58, 5});
  Application->ProcessMessages();
  ended("left the text");

  ASSERT_TRUE(start());
  // The capture is left out of the checks here, since a pressed mouse button may take it for the
  // combo box's own use.
  c->Perform(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(c->LongTextHintActive());
  EXPECT_EQ(Application->HintHidePause(), 2500);
  EXPECT_EQ(c->Hint(), u"own");
  // Release the button, close the list and free the capture, so that the next start() begins from
  // a control at rest.
  c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Application->ProcessMessages();
  c->SetDroppedDown(false);
  ReleaseCapture();
  Application->ProcessMessages();

  ASSERT_TRUE(start());
  // Here the capture is taken away from outside, and the combo box has to notice this and end the
  // hint by itself.
  ReleaseCapture();
  Application->ProcessMessages();
  ended("capture lost");

  ASSERT_TRUE(start());
  // Destroying the control with its hint active must still restore the shared pause and free the
  // capture. The object is gone afterwards, so the checks use only the application and the system,
  // not ended().
  delete c;
  EXPECT_EQ(Application->HintHidePause(), 2500);
  EXPECT_EQ(GetCapture(), nullptr);

  // A short text shows no hint.
  auto* shortOne = h.Add<TMokComboBox>(10, 40, 200, 21);
  shortOne->Items()->Add(u"b");
  shortOne->SetItemIndex(0);
  shortOne->SetShowLongTextAsHint(true);
  Application->ProcessMessages();
  SimulateMouse(shortOne, WM_MOUSEMOVE, TPoint{5, 5});
  EXPECT_FALSE(shortOne->LongTextHintActive());
}

// The handler sets grayed and then throws. The value set before the exception must not count: the
// item is drawn in its normal colour and the exception does not stop the painting.
TEST(MokComboBox, RaisingGrayedHandlerDrawsTheItemNormally) {
  Host h;
  auto* c = h.Add<TMokComboBox>(10, 10, 120, 21);
  c->Items()->Add(u"Pierwsza");
  c->SetItemIndex(0);
  c->Font()->SetQuality(fqNonAntialiased);
  c->Font()->SetColor(clBlack);
  h.Show();
  int asked = 0;
  c->OnIsItemGrayed.Code = [&](TMokComboBox*, int, bool& grayed) {
    ++asked;
    grayed = true;
    throw Exception("grey failed");
  };
  const Snapshot raising = Grab(c);
  Save(c, "combo_box_raising_grayed");
  // Without this check the test would pass even if the handler had not been called at all.
  EXPECT_GT(asked, 0);
  EXPECT_GT(CountOf(raising, clBlack), 10);
  // The same answer without an exception does take effect, which shows that the black text above
  // came from the exception and not from an ignored event.
  c->OnIsItemGrayed.Code = [&](TMokComboBox*, int, bool& grayed) { grayed = true; };
  c->Invalidate();
  const Snapshot grey = Grab(c);
  EXPECT_EQ(CountOf(grey, clBlack), 0);
  EXPECT_GT(CountOf(grey, ColorToRGB(clGrayText)), 10);
}

TEST(MokComboBox, AeroFrames) {
  Host h;
  auto* c = h.Add<TMokComboBox>(10, 10, 120, 21);
  c->Items()->Add(u"Pozycja");
  c->SetItemIndex(0);
  c->SetControlDrawStyle(mokcdsAero);
  c->Font()->SetQuality(fqNonAntialiased);
  h.Show();
  Snapshot s = Grab(c);
  EXPECT_EQ(s.Pixel(0, 0), kFormColor);
  EXPECT_EQ(s.Pixel(5, s.Height - 1), kFormColor) << "bottom row in the colour behind";
  Save(c, "combo_box_aero");
  c->SetEnabled(false);
  s = Grab(c);
  // The sample lies in the field, above the middle row. By default a disabled field blends into
  // its parent; SetPaintAeroDisabledBk, tried below, switches it to the control's own disabled
  // colour.
  EXPECT_EQ(s.Pixel(40, s.Height / 2 - 4), kFormColor) << "disabled: the parent's colour";
  EXPECT_EQ(s.Pixel(40, 0), AeroColorDisabledFrameDefault);
  EXPECT_GT(CountOf(s, AeroColorDisabledTextDefault), 10);
  Save(c, "combo_box_aero_disabled");
  c->SetPaintAeroDisabledBk(true);
  s = Grab(c);
  EXPECT_EQ(s.Pixel(40, s.Height / 2 - 4), AeroColorDisabledBkDefault);
  Save(c, "combo_box_aero_disabled_bk");
}

// ---------------------------------------------------------------------------
// Edit, memo and date-time picker

class CountingEdit : public TMokEdit {
 public:
  using TMokEdit::TMokEdit;
  int ncpaints = 0;
  // Counts the requests to paint the frame and passes every message on, so the edit behaves as it
  // would without the counter.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_NCPAINT) ++ncpaints;
    TMokEdit::Dispatch(m);
  }
};

TEST(MokEdit, ClassicAndBorderlessLookLikeThePlatformEdit) {
  Host h(clBtnFace);
  auto* mok = h.Add<TMokEdit>(10, 10, 120, 21);
  auto* plain = h.Add<TEdit>(10, 40, 120, 21);
  auto* flatMok = h.Add<TMokEdit>(10, 70, 120, 21);
  auto* flatPlain = h.Add<TEdit>(10, 100, 120, 21);
  for (TCustomEdit* e : std::vector<TCustomEdit*>{mok, plain, flatMok, flatPlain}) e->SetText(u"abc");
  flatMok->SetBorderStyle(bsNone);
  flatPlain->SetBorderStyle(bsNone);
  // The Aero style is set on an edit without a border. The comparison demands that it then adds no
  // frame of its own.
  flatMok->SetControlDrawStyle(mokcdsAero);
  h.Show();
  EXPECT_EQ(Grab(mok).Pixels, Grab(plain).Pixels);
  EXPECT_EQ(Grab(flatMok).Pixels, Grab(flatPlain).Pixels);
}

// The edit is 22 high and its bottom row, 21, stays in the colour behind, so the lower frame line
// is in row 20. Without the focus the frame has the window colour and cannot be told from the
// face; with the focus or when disabled it takes a colour of its own.
TEST(MokEdit, AeroFrameFollowsFocusAndState) {
  Host h(clBtnFace);
  auto* e = h.Add<TMokEdit>(10, 10, 120, 22);
  auto* other = h.Add<TEdit>(10, 50, 120, 22);
  e->SetText(u"Tekst");
  e->Font()->SetQuality(fqNonAntialiased);
  e->SetControlDrawStyle(mokcdsAero);
  h.Show();
  other->SetFocus();
  Application->ProcessMessages();
  const TColor face = ColorToRGB(clBtnFace), window = ColorToRGB(clWindow);
  Snapshot s = Grab(e);
  EXPECT_EQ(s.Pixel(0, 0), face);
  EXPECT_EQ(s.Pixel(119, 0), face);
  EXPECT_EQ(s.Pixel(60, 21), face) << "bottom row";
  EXPECT_EQ(s.Pixel(60, 0), window) << "no visible frame line";
  EXPECT_EQ(s.Pixel(1, 10), window);
  EXPECT_EQ(s.Pixel(0, 10), window);
  Save(e, "edit_aero");
  e->SetFocus();
  Application->ProcessMessages();
  // Some platforms may not give the focus. The focused look is then skipped, while the disabled
  // look is still checked.
  if (e->Focused()) {
    s = Grab(e);
    EXPECT_EQ(s.Pixel(60, 0), AeroColorFocusFrameDefault);
    EXPECT_EQ(s.Pixel(0, 10), AeroColorFocusFrameDefault);
    EXPECT_EQ(s.Pixel(60, 20), AeroColorFocusFrameDefault);
    Save(e, "edit_aero_focused");
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Grab(e).Pixel(60, 0), window) << "the frame follows the focus";
  }
  e->SetEnabled(false);
  Application->ProcessMessages();
  s = Grab(e);
  EXPECT_EQ(s.Pixel(60, 0), AeroColorDisabledFrameDefault);
  EXPECT_EQ(s.Pixel(1, 10), face);
  EXPECT_EQ(s.Pixel(100, 10), face);
  EXPECT_GT(CountOf(s, AeroColorDisabledTextDefault), 10);
  Save(e, "edit_aero_disabled");
}

// Without a parent there is no window yet, so Invalidate must not ask for a frame. Once the window
// exists, no messages are pumped between Invalidate and the check, so the frame paint has to
// arrive during the call itself.
TEST(MokEdit, InvalidateRepaintsTheFrameOnceTheWindowExists) {
  Host h;
  auto* e = new CountingEdit(&h.form);
  e->Invalidate();
  EXPECT_EQ(e->ncpaints, 0);
  e->SetParent(&h.form);
  h.Show();
  // Showing the form paints the frame too, so the count starts again from zero.
  e->ncpaints = 0;
  e->Invalidate();
  EXPECT_GE(e->ncpaints, 1);
  // The same style again changes nothing.
  e->ncpaints = 0;
  e->SetControlDrawStyle(mokcdsClassic);
  EXPECT_EQ(e->ncpaints, 0);
}

// The plain memo stays unchanged as the reference. The comparison leaves out 4 pixels on each
// side, which is where the frames may differ, so everything further in, text and scroll bars
// included, must match the platform's painting.
TEST(MokMemo, OnlyTheOuterBorderIsRepainted) {
  Host h(clBtnFace);
  auto* mok = h.Add<TMokMemo>(10, 10, 150, 100);
  auto* plain = h.Add<TMemo>(170, 10, 150, 100);
  for (TCustomMemo* m : std::vector<TCustomMemo*>{mok, plain}) {
    m->SetScrollBars(ssBoth);
    m->SetText(u"Linia\r\nDruga");
  }
  h.Show();
  Save(mok, "memo_classic");
  Save(plain, "memo_platform");
  EXPECT_EQ(Grab(mok).Pixels, Grab(plain).Pixels) << "classic";
  mok->SetControlDrawStyle(mokcdsAero);
  Application->ProcessMessages();
  const Snapshot a = Grab(mok), b = Grab(plain);
  EXPECT_EQ(a.Pixel(0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(a.Pixel(75, 99), ColorToRGB(clBtnFace));
  // The scroll bars stay as the platform paints them.
  int diff = 0;
  for (int y = 4; y < 96; ++y)
    for (int x = 4; x < 146; ++x) diff += a.Pixel(x, y) != b.Pixel(x, y);
  EXPECT_EQ(diff, 0);
  Save(mok, "memo_aero");
  mok->SetEnabled(false);
  Application->ProcessMessages();
  const Snapshot d = Grab(mok);
  EXPECT_EQ(d.Pixel(20, 50), ColorToRGB(clBtnFace));
  EXPECT_EQ(d.Pixel(75, 0), AeroColorDisabledFrameDefault);
  Save(mok, "memo_aero_disabled");
}

// Both pickers get the same date and font quality, since the classic looks are compared pixel by
// pixel. The green form then shows where the Aero look lets the parent's colour through: at the
// corner, in the bottom row and, when disabled, in the field.
TEST(MokDateTimePicker, AeroLooks) {
  Host h;
  auto* p = h.Add<TMokDateTimePicker>(10, 10, 120, 22);
  auto* plain = h.Add<TDateTimePicker>(10, 40, 120, 22);
  p->SetDateTime(EncodeDate(2026, 12, 16));
  p->Font()->SetQuality(fqNonAntialiased);
  plain->Font()->SetQuality(fqNonAntialiased);
  plain->SetDateTime(EncodeDate(2026, 12, 16));
  h.Show();
  EXPECT_EQ(Grab(p).Pixels, Grab(plain).Pixels) << "classic";
  p->SetControlDrawStyle(mokcdsAero);
  Application->ProcessMessages();
  Snapshot s = Grab(p);
  EXPECT_EQ(s.Pixel(0, 0), kFormColor);
  EXPECT_EQ(s.Pixel(60, 21), kFormColor);
  Save(p, "date_time_picker_aero");
  p->SetEnabled(false);
  Application->ProcessMessages();
  s = Grab(p);
  EXPECT_EQ(s.Pixel(60, 0), AeroColorDisabledFrameDefault);
  EXPECT_EQ(s.Pixel(100, 12), kFormColor) << "the inner edit field too";
  EXPECT_GT(CountOf(s, AeroColorDisabledTextDefault), 10);
  Save(p, "date_time_picker_aero_disabled");
}

// ---------------------------------------------------------------------------
// Streams

template <class C>
void ExpectLookRoundTrips(const char* name) {
  // Each colour property gets a different colour, so two properties swapped in writing or reading
  // would be noticed. The component goes through the binary and the text form, each time into a
  // fresh object.
  C c(nullptr);
  c.SetName(name);
  c.SetStyleElements(TStyleElements{seClient, seBorder});
  c.SetControlDrawStyle(mokcdsAero);
  c.SetAeroColorFocusFrame(clRed);
  c.SetAeroColorDisabledBk(clGreen);
  c.SetAeroColorDisabledText(clBlue);
  c.SetAeroColorDisabledFrame(clAqua);
  auto same = [&](C& x) {
    EXPECT_EQ(x.StyleElements(), (TStyleElements{seClient, seBorder})) << name;
    EXPECT_EQ(x.ControlDrawStyle(), mokcdsAero) << name;
    EXPECT_EQ(x.AeroColorFocusFrame(), clRed) << name;
    EXPECT_EQ(x.AeroColorDisabledBk(), clGreen) << name;
    EXPECT_EQ(x.AeroColorDisabledText(), clBlue) << name;
    EXPECT_EQ(x.AeroColorDisabledFrame(), clAqua) << name;
  };
  TMemoryStream stream;
  stream.WriteComponent(&c);
  // Writing leaves the position at the end, so it has to go back to the start before reading.
  stream.SetPosition(0);
  C binary(nullptr);
  stream.ReadComponent(&binary);
  same(binary);
  const AnsiString text = ComponentToText(&c);
  C fromText(nullptr);
  ReadComponentFromText(text, &fromText);
  same(fromText);
  // An untouched component must write none of these properties. Searching for \"Aero\" also
  // catches a draw style written as mokcdsAero.
  C plain(nullptr);
  const AnsiString defaults = ComponentToText(&plain);
  EXPECT_EQ(defaults.find("Aero"), AnsiString::npos) << defaults;
  EXPECT_EQ(defaults.find("StyleElements"), AnsiString::npos) << defaults;
}

TEST(MokStreams, PublishedPropertiesRoundTrip) {
  // The classes are registered before any component is streamed, so that readers can find them by
  // name.
  RegisterControlsClasses();
  ExpectLookRoundTrips<TMokCheckBox>("cb");
  ExpectLookRoundTrips<TMokRadioButton>("rb");
  ExpectLookRoundTrips<TMokEdit>("ed");
  ExpectLookRoundTrips<TMokMemo>("memo");
  ExpectLookRoundTrips<TMokDateTimePicker>("dtp");
  ExpectLookRoundTrips<TMokComboBox>("cmb");

  TMokComboBox combo(nullptr);
  combo.SetShowLongTextAsHint(true);
  combo.SetPaintAeroDisabledBk(true);
  const AnsiString text = ComponentToText(&combo);
  // Style and item height are fixed by the combo box itself, so they stay out of the stream. The
  // component read back must still be owner-drawn, which therefore comes from its constructor and
  // not from the text.
  EXPECT_EQ(text.find("Style ="), AnsiString::npos) << text;
  EXPECT_EQ(text.find("ItemHeight"), AnsiString::npos) << text;
  TMokComboBox back(nullptr);
  ReadComponentFromText(text, &back);
  EXPECT_TRUE(back.ShowLongTextAsHint());
  EXPECT_TRUE(back.PaintAeroDisabledBk());
  EXPECT_EQ(back.Style(), csOwnerDrawFixed);

  TMokPanel panel(nullptr);
  panel.SetRoundedCorner(2);
  panel.SetIgnoreAsParentColor(true);
  panel.SetStyleElements(TStyleElements{seFont});
  const AnsiString ptext = ComponentToText(&panel);
  TMokPanel pback(nullptr);
  ReadComponentFromText(ptext, &pback);
  EXPECT_EQ(pback.RoundedCorner(), 2);
  EXPECT_TRUE(pback.IgnoreAsParentColor());
  EXPECT_EQ(pback.StyleElements(), TStyleElements{seFont});
}

}  // namespace
