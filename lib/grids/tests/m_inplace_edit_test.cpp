// The cell editor over a grid: attributes, check boxes, the button's
// flash, the drop-down list and calendar opened from it, multi-line rows,
// refused texts, and pictures of every style.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/errors/control_errors.h"
#include "lib/grids/m_inplace_edit.h"
#include "nav_fixture.h"
#include "platform/gui/application.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/string_list.h"

using namespace qx::gui::testing;

namespace {

class InplaceEditTest : public NavTest {
 protected:
  InplaceEditTest() {
    grid->SetOptions(grid->Options() << goEditing);
    grid->OnGetEditStyle.Code = [this](TObject*, int, int, TMEditStyle& s, bool& a) {
      s = style;
      a = allow;
    };
    grid->OnGetEditText.Code = [this](TObject*, int, int, AnsiString& t) { t = text; };
    grid->OnAcceptText.Code = [this](TObject*, int, int, const AnsiString& t, int i) {
      accepted.push_back(std::string(t.c_str()) + " " + std::to_string(i));
      text = t;
    };
    grid->OnButtonClick.Code = [this](TObject*, int, int, bool& v) {
      clicks.push_back(v);
      if (style == mesRightCheck || style == mesLeftCheck) checked = v;
    };
    grid->OnGetCheckState.Code = [this](TObject*, int, int, bool& c, bool&) { c = checked; };
    grid->OnGetDropList.Code = [this](TObject*, int, int, TStrings* items, int& rows) {
      for (const char* s : list) items->Add(AnsiString(s));
      if (drop_rows) rows = drop_rows;
    };
    grid->OnAcceptDateTime.Code = [this](TObject*, int, int, TDateTime d) { dates.push_back(d); };
    grid->OnPrepareCalendar.Code = [this](TObject*, int, int, TMCalendarData& d) {
      d.Date = cal_date;
      d.MinDate = cal_min;
      d.MaxDate = cal_max;
      d.FirstDayOfWeek = dowMonday;
      d.ShowToday = show_today;
      d.WeekNumbers = week_numbers;
    };
    grid->OnGetBoldDays.Code = [this](TObject*, int, int, int y, int m, TVexSetOfIntegers* days) {
      asked_months.push_back(y * 100 + m);
      for (int v : bold) days->Add(v);
    };
  }
  // Opens the editor on (1, 2) in the current style.
  TMInplaceEdit* Open() {
    Focus();
    Start(1, 2, 0, 2);
    grid->SetEditorMode(true);
    auto* e = dynamic_cast<TMInplaceEdit*>(grid->InplaceEditor());
    EXPECT_TRUE(e && e->Visible());
    return e;
  }
  static std::string Folder() {
    std::string f = std::string(QX_BINARY_DIR) + "/lib/grids/pictures";
    std::filesystem::create_directories(f);
    return f;
  }
  TMEditStyle style = mesEdit;
  bool allow = true;
  bool checked = false;
  AnsiString text = "abc";
  std::vector<std::string> accepted;
  std::vector<bool> clicks;
  std::vector<const char*> list{"alpha", "Beta", "beta", "gamma"};
  int drop_rows = 0;
  std::vector<TDateTime> dates;
  TDateTime cal_date = EncodeDate(2024, 5, 15), cal_min = 0, cal_max = 0;
  bool show_today = false, week_numbers = false;
  std::vector<int> bold;
  std::vector<int> asked_months;
};

TEST_F(InplaceEditTest, AttributesRepaintOnlyWhenTheyChange) {
  TMInplaceEdit* e = Open();
  ASSERT_TRUE(e);
  const TRect none(0, 0, 0, 0);
  e->SetAttributes(mesEdit, true, false, false, false, none);
  const int n = e->RepaintCount();
  e->SetAttributes(mesEdit, true, false, false, false, none);
  EXPECT_EQ(e->RepaintCount(), n);
  e->SetAttributes(mesEdit, true, false, false, true, TRect(0, 0, 1, 0));
  EXPECT_EQ(e->RepaintCount(), n + 1);
  // Read-only follows the permission, and always for check boxes.
  e->SetAttributes(mesEdit, false, false, false, false, none);
  EXPECT_TRUE(e->ReadOnly());
  e->SetAttributes(mesLeftCheck, true, false, false, false, none);
  EXPECT_TRUE(e->ReadOnly());
  e->SetAttributes(mesButton, true, false, false, false, none);
  EXPECT_FALSE(e->ReadOnly());
  // The text rectangle leaves room for the button column and the lines.
  EXPECT_EQ(e->TextRect().Right, e->Width() - 1 - 3 - e->ButtonWidth());
  EXPECT_EQ(e->ButtonWidth(), GetSystemMetrics(SM_CXVSCROLL));
}

TEST_F(InplaceEditTest, CheckBoxesToggleOnceWithTheNewState) {
  VirtualClock clock;
  for (TMEditStyle s : {mesRightCheck, mesLeftCheck}) {
    style = s;
    checked = false;
    clicks.clear();
    TMInplaceEdit* e = Open();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->ReadOnly());
    SimulateKey(VK_SPACE, TShiftState(), e);
    SimulateKey(VK_RETURN, TShiftState() << ssAlt, e);
    const int bx = s == mesLeftCheck ? 3 : e->Width() - 4;
    SimulateClick(e, TPoint{bx, e->Height() / 2});
    EXPECT_EQ(clicks, (std::vector<bool>{true, false, true})) << s;
    EXPECT_TRUE(e->Checked());
    EXPECT_EQ(WideToAnsi(e->GetText()), AnsiString("abc"));  // no space typed
  }
  // A key arriving while the check box flashes is not handled a second
  // time inside the first one.
  TMInplaceEdit* e = dynamic_cast<TMInplaceEdit*>(grid->InplaceEditor());
  clicks.clear();
  PostMessage(e->Handle(), WM_KEYDOWN, VK_SPACE, 0);
  SimulateKey(VK_SPACE, TShiftState(), e);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(InplaceEditTest, TheButtonFlashesForAHundredMillisecondsAndMayMoveOn) {
  VirtualClock clock;
  style = mesButton;
  TMInplaceEdit* e = Open();
  ASSERT_TRUE(e);
  bool pressed_during_click = true;
  std::uint64_t click_time = 0;
  const std::uint64_t start = clock.Now();
  grid->OnButtonClick.Code = [&](TObject*, int, int, bool& v) {
    pressed_during_click = e->Pressed();
    click_time = clock.Now();
    v = true;  // close the editor and move on
  };
  SimulateKey(VK_RETURN, TShiftState() << ssCtrl, e);
  EXPECT_EQ(click_time - start, 100u);
  EXPECT_FALSE(pressed_during_click);
  EXPECT_FALSE(e->Visible());
  EXPECT_EQ(grid->GetSelCol(), 2);  // on as after an accepted edit
  EXPECT_EQ(moves.back(), mgnEditAccepted);
  // Up-down: Ctrl+Down passes true, Ctrl+Up false.
  style = mesUpDown;
  e = Open();
  clicks.clear();
  grid->OnButtonClick.Code = [this](TObject*, int, int, bool& v) { clicks.push_back(v); };
  SimulateKey(VK_DOWN, TShiftState() << ssCtrl, e);
  SimulateKey(VK_UP, TShiftState() << ssCtrl, e);
  EXPECT_EQ(clicks, (std::vector<bool>{true, false}));
  EXPECT_EQ(grid->GetSelCol(), 1);
}

TEST_F(InplaceEditTest, KeysLeaveTheCellAtTheTextsEnds) {
  TMInplaceEdit* e = Open();
  ASSERT_TRUE(e);
  e->SetSelStart(1);
  SimulateKey(VK_LEFT, TShiftState(), e);  // moves the caret only
  EXPECT_EQ(grid->GetSelCol(), 1);
  e->SetSelStart(0);
  SimulateKey(VK_LEFT, TShiftState(), e);
  EXPECT_EQ(grid->GetSelCol(), 0);
  EXPECT_EQ(moves.back(), mgnLeft);
}

// ---------------------------------------------------------------------------
// The list

TEST_F(InplaceEditTest, TypingSearchesTheListWithinTwoSeconds) {
  VirtualClock clock;
  // Just before the 32-bit tick wraps.
  clock.Advance(0xFFFFFFFFu - 1500u - static_cast<std::uint32_t>(clock.Now() & 0xFFFFFFFFu));
  style = mesDrop;
  list = {"axe", "banana", "bar", "barn", "cab"};
  TMInplaceEdit* e = Open();
  e->DropDown();
  TMPopupListbox* l = e->PopupListbox();
  ASSERT_TRUE(l && l->Visible());
  auto type = [&](char16_t ch) { l->KeyPress(ch); };
  type(u'b');
  clock.Advance(1999);  // across the wrap
  type(u'a');
  type(u'r');
  EXPECT_EQ(l->ItemIndex(), 2);
  EXPECT_EQ(std::string(l->SearchText().c_str()), "bar");
  clock.Advance(2001);
  type(u'c');
  EXPECT_EQ(l->ItemIndex(), 4);
  EXPECT_EQ(std::string(l->SearchText().c_str()), "c");
  type(8);
  EXPECT_EQ(std::string(l->SearchText().c_str()), "");
  for (int i = 0; i < 40; ++i) type(u'z');
  EXPECT_EQ(l->SearchText().size(), 32u);
  EXPECT_EQ(l->ItemIndex(), 4);  // nothing begins with z: the selection stays
}

TEST_F(InplaceEditTest, ListReleasesCloseAndHoverSelects) {
  style = mesDrop;
  TMInplaceEdit* e = Open();
  e->DropDown();
  TMPopupListbox* l = e->PopupListbox();
  ASSERT_TRUE(l->Visible());
  const TRect r1 = l->ItemRect(1);
  SimulateMouse(l, WM_MOUSEMOVE, TPoint{5, r1.Top + 2});
  EXPECT_EQ(l->ItemIndex(), 1);
  SimulateMouse(l, WM_RBUTTONDOWN, TPoint{5, r1.Top + 2});
  SimulateMouse(l, WM_RBUTTONUP, TPoint{5, r1.Top + 2});
  EXPECT_FALSE(e->ListVisible());
  EXPECT_TRUE(accepted.empty());
  // Below the last item: closed, nothing taken.
  drop_rows = 7;
  list = {"one", "two"};
  e->DropDown();
  l->SetHeight(l->ItemHeight() * 4 + 4);  // room under the items
  const TRect last = l->ItemRect(1);
  l->Perform(WM_LBUTTONUP, 0, PointToLParam(TPoint{5, last.Bottom + 3}));
  EXPECT_FALSE(e->ListVisible());
  EXPECT_TRUE(accepted.empty());
  // A left release on an item takes it.
  e->DropDown();
  l->Perform(WM_LBUTTONUP, 0, PointToLParam(TPoint{5, l->ItemRect(1).Top + 2}));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0], "two 1");
  EXPECT_EQ(WideToAnsi(e->GetText()), AnsiString("two"));
}

TEST_F(InplaceEditTest, OpeningTheListMatchesSizesAndPlacesIt) {
  style = mesDrop;
  struct Case {
    const char* text;
    int selected;
  } cases[] = {{"beta", 2}, {"BETA", 1}, {"gamma", 3}, {"none", -1}};
  TMInplaceEdit* e = Open();
  for (const Case& c : cases) {
    e->SetText(AnsiToWide(AnsiString(c.text)));
    e->DropDown();
    EXPECT_EQ(e->PopupListbox()->ItemIndex(), c.selected) << c.text;
    e->CloseUp(false);
  }
  EXPECT_TRUE(accepted.empty());
  TMPopupListbox* l = e->PopupListbox();
  e->DropDown();
  const TPoint p = e->ClientToScreen(TPoint{0, 0});
  EXPECT_EQ(l->Left(), p.x);
  EXPECT_EQ(l->Top(), p.y + e->Height());
  EXPECT_EQ(l->Height(), 4 * l->ItemHeight() + 4);
  EXPECT_GE(l->Width(), e->Width());
  EXPECT_TRUE(grid->GetExtendedEdition());
  e->CloseUp(false);
  EXPECT_EQ(l->Height(), 0);
  list.clear();
  e->DropDown();
  EXPECT_EQ(l->Height(), 4);
  e->CloseUp(true);
  EXPECT_TRUE(accepted.empty());
}

TEST_F(InplaceEditTest, DoubleClickStepsToTheNextItemAndTakesIt) {
  style = mesDrop;
  text = "gamma";  // the last item: round to the first
  TMInplaceEdit* e = Open();
  SimulateMouse(e, WM_LBUTTONDBLCLK, TPoint{10, 5});
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0], "alpha 0");
  EXPECT_FALSE(e->ListVisible());
}

TEST_F(InplaceEditTest, DropDownKeys) {
  style = mesDrop;
  TMInplaceEdit* e = Open();
  SimulateKey(VK_DOWN, TShiftState() << ssAlt, e);
  EXPECT_TRUE(e->ListVisible());
  e->PopupListbox()->SetItemIndex(0);
  SimulateKey(VK_DOWN, TShiftState(), e);  // goes to the list
  SimulateKey(VK_DOWN, TShiftState(), e);
  EXPECT_TRUE(e->ListVisible());
  EXPECT_EQ(e->PopupListbox()->ItemIndex(), 2);
  EXPECT_EQ(grid->GetSelRow(), 2);
  SimulateText(u"g", e);  // typing searches the list
  EXPECT_EQ(e->PopupListbox()->ItemIndex(), 3);
  SimulateKey(VK_ESCAPE, TShiftState(), e);
  EXPECT_FALSE(e->ListVisible());
  EXPECT_TRUE(accepted.empty());
  EXPECT_TRUE(e->Visible());  // Esc closed only the list
  SimulateKey(VK_DOWN, TShiftState() << ssCtrl, e);
  e->PopupListbox()->SetItemIndex(3);
  SimulateKey(VK_RETURN, TShiftState(), e);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0], "gamma 3");
}

// ---------------------------------------------------------------------------
// Multi-line rows

TEST_F(InplaceEditTest, ThreeLinesEditingTheSecond) {
  grid->SetLinesPerRow(3);
  grid->SetRowHeight(60);
  grid->OnGetEditedLine.Code = [](TObject*, int, int, int& line) { line = 1; };
  grid->OnGetText.Code = [](TObject*, int, int, AnsiString& t) { t = "line"; };
  style = mesDrop;
  TMInplaceEdit* e = Open();
  ASSERT_TRUE(e);
  grid->ComputeTextLineHeights();
  const int h0 = grid->TextLineHeight(0), h1 = grid->TextLineHeight(1);
  e->DropDown();
  const TPoint p = e->ClientToScreen(TPoint{0, 0});
  EXPECT_EQ(e->PopupListbox()->Top(), p.y + h0 + h1);
  e->CloseUp(false);
  // Clicks on the first and third lines leave the caret; the cursor there
  // is the arrow.
  Application->ProcessMessages();  // the grid's own posted work first
  e->SetSelStart(1);
  ASSERT_EQ(e->SelStart(), 1);
  SimulateClick(e, TPoint{5, h0 / 2});
  EXPECT_EQ(e->SelStart(), 1);
  SimulateClick(e, TPoint{5, h0 + h1 + 3});
  EXPECT_EQ(e->SelStart(), 1);
  EXPECT_FALSE(e->ListVisible());
  const TPoint s = e->ClientToScreen(TPoint{5, h0 / 2});
  SetCursorPos(s.x, s.y);
  EXPECT_EQ(e->Perform(WM_SETCURSOR, 0, HTCLIENT), 1);
  const TPoint mid = e->ClientToScreen(TPoint{5, h0 + h1 / 2});
  SetCursorPos(mid.x, mid.y);
  EXPECT_EQ(e->Perform(WM_SETCURSOR, 0, HTCLIENT), 0);
  // Near the screen's bottom the list opens above the edited line.
  form->SetTop(ScreenSize().cy - (e->ClientToScreen(TPoint{0, 0}).y - form->Top()) - h0 - h1 - 10);
  const TPoint q = e->ClientToScreen(TPoint{0, 0});
  e->DropDown();
  EXPECT_EQ(e->PopupListbox()->Top(), q.y + h0 - e->PopupListbox()->Height());
  e->CloseUp(false);
}

// ---------------------------------------------------------------------------
// The calendar

TEST_F(InplaceEditTest, CalendarRangeAndPlacement) {
  style = mesCalendar;
  cal_date = EncodeDate(2024, 5, 15);
  cal_min = EncodeDate(2024, 6, 1);
  cal_max = EncodeDate(2024, 5, 20);  // below the minimum
  TMInplaceEdit* e = Open();
  e->DropDown();
  TMPopupCalendar* c = e->PopupCalendar();
  ASSERT_TRUE(c && c->Visible());
  EXPECT_EQ(static_cast<double>(c->MinDate()), static_cast<double>(cal_max));
  EXPECT_EQ(static_cast<double>(c->Date()), static_cast<double>(cal_max));
  // Its own minimum size, right-aligned to the editor.
  TRect min;
  c->Perform(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min));
  EXPECT_EQ(c->Width(), min.Width());
  EXPECT_EQ(c->Height(), min.Height());
  const TPoint p = e->ClientToScreen(TPoint{0, 0});
  EXPECT_EQ(c->Left(), std::max(0, p.x + e->Width() - c->Width()));
  e->CloseUp(false);
  // Near the right edge it moves left to fit; never past the left edge.
  form->SetLeft(ScreenSize().cx - 60);
  e->DropDown();
  EXPECT_EQ(c->Left(), ScreenSize().cx - c->Width());
  e->CloseUp(false);
  grid->SetColWidths(1, 10);
  form->SetLeft(-150);
  e->DropDown();
  EXPECT_EQ(c->Left(), 0);
  e->CloseUp(true);
  ASSERT_EQ(dates.size(), 1u);
  // Dates outside the range: 502 above the maximum, the bound in the text.
  try {
    c->SetDate(EncodeDate(2024, 7, 1));
    ADD_FAILURE() << "no error";
  } catch (const EMCtrlsError& err) {
    EXPECT_EQ(err.Code(), 502);
    EXPECT_NE(std::string(err.TextParam().c_str()).find("2024"), std::string::npos);
  }
  try {
    c->SetDate(EncodeDate(2024, 1, 1));
    ADD_FAILURE() << "no error";
  } catch (const EMCtrlsError& err) {
    EXPECT_EQ(err.Code(), 501);
  }
}

TEST_F(InplaceEditTest, BoldDaysAndMonthRequests) {
  style = mesCalendar;
  cal_date = EncodeDate(2024, 12, 10);  // shows December: asks Nov, Dec, Jan
  TMInplaceEdit* e = Open();
  bold = {0, 1, 31, 32, 40};
  e->DropDown();
  TMPopupCalendar* c = e->PopupCalendar();
  asked_months.clear();
  NMDAYSTATE nm;
  MONTHDAYSTATE states[3] = {7, 7, 7};
  nm.nmhdr.code = MCN_GETDAYSTATE;
  nm.stStart.wYear = 2024;
  nm.stStart.wMonth = 11;
  nm.stStart.wDay = 1;
  nm.cDayState = 3;
  nm.prgDayState = states;
  c->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(asked_months, (std::vector<int>{202411, 202412, 202501}));
  for (MONTHDAYSTATE s : states) EXPECT_EQ(s, (1u << 0) | (1u << 30));
  bold = {0, 32, 40};
  c->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  for (MONTHDAYSTATE s : states) EXPECT_EQ(s, 0u);
  e->CloseUp(false);
  // Opened again on the same month, it asks again (another cell may have
  // other bold days).
  asked_months.clear();
  e->DropDown();
  EXPECT_EQ(asked_months, (std::vector<int>{202411, 202412, 202501}));
  e->CloseUp(false);
}

TEST_F(InplaceEditTest, CalendarHoverAndRelease) {
  style = mesCalendar;
  cal_date = EncodeDate(2024, 5, 15);
  cal_min = EncodeDate(2024, 5, 10);
  TMInplaceEdit* e = Open();
  e->DropDown();
  TMPopupCalendar* c = e->PopupCalendar();
  // Finds the point of a day of May 2024.
  auto at = [&](int day) {
    for (int y = 0; y < c->Height(); y += 2)
      for (int x = 0; x < c->Width(); x += 2) {
        MCHITTESTINFO info;
        info.pt = TPoint{x, y};
        if (c->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)) == MCHT_CALENDARDATE &&
            info.st.wDay == day && info.st.wMonth == 5)
          return TPoint{x, y};
      }
    return TPoint{-1, -1};
  };
  const TPoint d5 = at(5), d12 = at(12), d20 = at(20);
  ASSERT_GE(d5.x, 0);
  // Hovering before the minimum selects the minimum; releasing there keeps
  // the calendar open.
  SimulateMouse(c, WM_MOUSEMOVE, d5);
  EXPECT_EQ(static_cast<double>(c->Date()), static_cast<double>(cal_min));
  EXPECT_FALSE(c->HoverInRange());
  c->Perform(WM_LBUTTONUP, 0, PointToLParam(d5));
  EXPECT_TRUE(e->ListVisible());
  EXPECT_TRUE(dates.empty());
  // Pressed on one day, moved to another in range, released there: taken.
  SimulateMouse(c, WM_MOUSEMOVE, d12);
  SimulateMouse(c, WM_LBUTTONDOWN, d12);
  SimulateMouse(c, WM_MOUSEMOVE, d20);
  SimulateMouse(c, WM_LBUTTONUP, d20);
  EXPECT_FALSE(e->ListVisible());
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(static_cast<double>(dates[0]), static_cast<double>(EncodeDate(2024, 5, 20)));
  // A right release closes without taking anything.
  e->DropDown();
  c->Perform(WM_RBUTTONUP, 0, PointToLParam(d20));
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(dates.size(), 1u);
}

TEST_F(InplaceEditTest, CalendarPixels) {
  style = mesCalendar;
  cal_date = EncodeDate(2024, 5, 15);
  week_numbers = true;
  show_today = true;
  bold = {7};
  TMInplaceEdit* e = Open();
  e->DropDown();
  TMPopupCalendar* c = e->PopupCalendar();
  c->SetToday(EncodeDate(2024, 5, 22));
  c->Invalidate();
  Snapshot s = Grab(c);
  ASSERT_GT(s.Width, 0);
  auto count = [&](TColor col, TRect r) {
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(s.Height, r.Bottom); ++y)
      for (int x = std::max(0, r.Left); x < std::min(s.Width, r.Right); ++x)
        if (s.Pixel(x, y) == col) ++n;
    return n;
  };
  auto cell = [&](int day) {
    for (int y = 0; y < c->Height(); ++y)
      for (int x = 0; x < c->Width(); ++x) {
        MCHITTESTINFO info;
        info.pt = TPoint{x, y};
        if (c->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)) == MCHT_CALENDARDATE &&
            info.st.wDay == day && info.st.wMonth == 5) {
          int x2 = x, y2 = y;
          info.pt = TPoint{x2, y};
          while (x2 < c->Width()) {
            info.pt = TPoint{x2 + 1, y};
            c->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
            if (info.st.wDay != day) break;
            ++x2;
          }
          while (y2 < c->Height()) {
            info.pt = TPoint{x, y2 + 1};
            c->Perform(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
            if (info.st.wDay != day) break;
            ++y2;
          }
          return TRect(x, y, x2 + 1, y2 + 1);
        }
      }
    return TRect(0, 0, 0, 0);
  };
  // Today's frame is red; the selected day is filled; a bold day has more
  // ink than a plain one with the same digit count.
  const TRect today = cell(22);
  EXPECT_GT(count(clRed, today), 10);
  EXPECT_EQ(count(clRed, cell(21)), 0);
  EXPECT_GT(count(ColorToRGB(clActiveCaption), cell(15)), 20);
  const TRect b = cell(7), p = cell(8);
  EXPECT_GT(count(ColorToRGB(clWindowText), b), count(ColorToRGB(clWindowText), p));
  // Week numbers stand left of the days, in the title colour.
  const int week_ink = today.Width() * today.Height() - count(ColorToRGB(clWindow), TRect(2, today.Top, 2 + today.Width(), today.Bottom));
  EXPECT_GT(week_ink, 5);
  EXPECT_TRUE(SaveControlToPng(c, AnsiString((Folder() + "/editor_calendar_open.png").c_str())));
  e->CloseUp(false);
}

// ---------------------------------------------------------------------------
// Grid editing through the editor

TEST_F(InplaceEditTest, AReadOnlyGridShowsAPlainReadOnlyEditor) {
  grid->SetReadOnly(true);
  style = mesDrop;
  TMInplaceEdit* e = Open();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->EditStyle(), mesEdit);
  EXPECT_TRUE(e->ReadOnly());
  EXPECT_EQ(e->ActiveList(), nullptr);
  SimulateText(u"zz", e);
  e->SetText(u"zz");
  grid->HideEditorNoMove();
  EXPECT_TRUE(accepted.empty());
}

TEST_F(InplaceEditTest, ARefusedTextStaysInTheEditor) {
  TMInplaceEdit* e = Open();
  e->SetText(u"bad");
  grid->OnAcceptText.Code = [](TObject*, int, int, const AnsiString&, int) {
    throw Exception("refused");
  };
  EXPECT_THROW(grid->HideEditorNoMove(), Exception);
  EXPECT_EQ(grid->GetSelRow(), 2);
  EXPECT_TRUE(e->Visible());
  EXPECT_EQ(WideToAnsi(e->GetText()), AnsiString("bad"));
  // Leaving the grid with the refused text keeps the focus there.
  auto* other = new TEdit(form.get());
  other->SetParent(form.get());
  other->SetBounds(250, 10, 60, 20);
  EXPECT_THROW(other->SetFocus(), Exception);
  EXPECT_FALSE(other->Focused());
  EXPECT_TRUE(grid->Focused() || e->Focused());
  // A button click answering no move leaves everything in place.
  style = mesButton;
  grid->UpdateEditorContents();
  EXPECT_EQ(e->EditStyle(), mesButton);
  EXPECT_EQ(WideToAnsi(e->GetText()), AnsiString("abc"));
}

TEST_F(InplaceEditTest, PicturesOfEveryStyle) {
  grid->OnGetText.Code = [](TObject*, int c, int r, AnsiString& t) {
    t = AnsiString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
  };
  const struct {
    TMEditStyle style;
    const char* name;
  } styles[] = {{mesEdit, "edit"},         {mesButton, "button"},           {mesUpDown, "updown"},
                {mesDrop, "drop"},         {mesCalendar, "calendar"},       {mesRightCheck, "rightcheck"},
                {mesLeftCheck, "leftcheck"}};
  grid->SetColWidths(1, 90);
  for (TMokControlDrawStyle look : {mokcdsClassic, mokcdsAero}) {
    grid->SetControlDrawStyle(look);
    for (const auto& s : styles) {
      style = s.style;
      TMInplaceEdit* e = Open();
      ASSERT_TRUE(e);
      e->Invalidate();
      const std::string base = Folder() + "/editor_" + (look == mokcdsAero ? "aero_" : "classic_") + s.name;
      Snapshot shot = Grab(grid);
      ASSERT_GT(shot.Width, 0);
      if (s.style != mesEdit && s.style != mesRightCheck && s.style != mesLeftCheck) {
        // The button column differs from the text's background.
        const TPoint c = e->ClientToParent(TPoint{e->Width() - e->ButtonWidth() / 2 - 1, e->Height() / 2});
        int differ = 0;
        for (int dy = -3; dy <= 3; ++dy)
          if (shot.Pixel(c.x, c.y + dy) != ColorToRGB(e->Color())) ++differ;
        EXPECT_GT(differ, 0) << base;
      }
      EXPECT_TRUE(SaveControlToPng(grid, AnsiString((base + ".png").c_str())));
      if (s.style == mesDrop) {
        e->DropDown();
        EXPECT_TRUE(SaveControlToPng(e->PopupListbox(), AnsiString((base + "_list.png").c_str())));
        e->CloseUp(false);
      }
      if (s.style == mesCalendar) {
        e->DropDown();
        EXPECT_TRUE(SaveControlToPng(e->PopupCalendar(), AnsiString((base + "_open.png").c_str())));
        e->CloseUp(false);
      }
    }
  }
}

}  // namespace
