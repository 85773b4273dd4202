// The tool panel operated: selection, hot item and hint, keys, clicks and
// double clicks by simulated input, keyboard moves, dragging with its
// ghost, drop indicator and edge scrolling, and handlers that raise or free
// the panel. Pictures of drags go to the build folder to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/bars/tool_panel.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/threads.h"

using namespace qx::gui::testing;

namespace {

// The protected handlers, for the cases that call them directly.
class TTestPanel : public TMToolPanel {
 public:
  using TMToolPanel::TMToolPanel;
  using TMToolPanel::KeyDown;
  using TMToolPanel::MouseDown;
  using TMToolPanel::MouseMove;
  using TMToolPanel::MouseUp;
};

// A clock that stands still unless told: GetTickCount64 and Sleep follow it.
class TStillClock : public TClockSource {
 public:
  explicit TStillClock(std::uint64_t start) : now(start) { SetClockSource(this); }
  ~TStillClock() override { SetClockSource(nullptr); }
  std::uint64_t NowMs() override { return now; }
  void SleepMs(std::uint32_t ms) override { now += ms; }
  std::uint64_t now;
};

struct Panel {
  // Buttons are 64 x 64 with 8 pixels between them, three to a row in a
  // panel 240 wide; sections are 32 high.
  explicit Panel(const std::vector<const char*>& items, int width = 240, int height = 400) {
    RegisterToolPanelClasses();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, width + 60, height + 60);
    panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, width, height);
    panel->SetTabStop(true);
    // An upper-case first letter makes a section.
    for (const char* t : items) {
      TMToolPanelButton* b = panel->Buttons()->Add();
      b->SetTitle(t);
      b->SetHint(AnsiString("hint ") + t);
      b->SetIsSection(t[0] >= 'A' && t[0] <= 'Z');
    }
    form->Show();
    panel->SetFocus();
  }
  ~Panel() { delete form; }
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  TMToolPanelButton* Item(int i) { return panel->Buttons()->GetButtons(i); }
  int IndexOf(const char* title) {
    for (int i = 0; i < panel->Buttons()->Count(); ++i)
      if (Item(i)->Title() == title) return i;
    return -1;
  }
  void Select(const char* title) { panel->SetSelBtn(IndexOf(title)); }
  std::string Selected() {
    const int s = panel->GetSelBtn();
    return s < 0 ? std::string() : std::string(Item(s)->Title().c_str());
  }
  std::string Order() {
    std::string r;
    for (int i = 0; i < panel->Buttons()->Count(); ++i) r += (i ? " " : "") + std::string(Item(i)->Title().c_str());
    return r;
  }
  // The item's rectangle in client coordinates.
  TRect ClientRectOf(const char* title) {
    TRect r;
    Item(IndexOf(title))->GetTotalRect(r);
    panel->TotalRect2ClientRect(r);
    return r;
  }
  TPoint Centre(const char* title) {
    const TRect r = ClientRectOf(title);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Mouse(UINT msg, TPoint p, TShiftState shift = TShiftState()) { SimulateMouse(panel, msg, p, shift); }
  void Click(TPoint p) {
    Mouse(WM_LBUTTONDOWN, p);
    Mouse(WM_LBUTTONUP, p);
  }
  // Presses on an item and moves by (dx, dy) with the button down.
  void PressAndMove(const char* title, int dx, int dy) {
    const TPoint p = Centre(title);
    Mouse(WM_MOUSEMOVE, p);
    Mouse(WM_LBUTTONDOWN, p);
    Mouse(WM_MOUSEMOVE, TPoint(p.x + dx, p.y + dy));
  }
  void Key(WORD vk, TShiftState shift = TShiftState()) { SimulateKey(vk, shift, panel); }
  void Png(const char* name) {
    const std::filesystem::path dir = std::filesystem::path(QX_BINARY_DIR) / "lib" / "bars" / "pictures";
    std::filesystem::create_directories(dir);
    SaveControlToPng(panel, AnsiString((dir / name).string()));
  }

  TForm* form;
  TTestPanel* panel;
};

const TShiftState kShift = TShiftState() << ssShift;
const TShiftState kCtrl = TShiftState() << ssCtrl;
const TShiftState kAlt = TShiftState() << ssAlt;

// ---------------------------------------------------------------------------
// Selection and the hot item.

TEST(ToolPanelSelection, ClampsAndAlwaysExistsWithItems) {
  Panel f({"b1", "b2", "b3", "b4", "b5"});
  EXPECT_EQ(f.panel->GetSelBtn(), 0);  // the stored -1 reads as the first item
  struct Case {
    int set, read;
  };
  for (const Case& c : {Case{99, 4}, Case{-5, 0}, Case{2, 2}}) {
    f.panel->SetSelBtn(c.set);
    EXPECT_EQ(f.panel->GetSelBtn(), c.read) << c.set;
  }
  Panel empty({});
  empty.panel->SetSelBtn(3);
  EXPECT_EQ(empty.panel->GetSelBtn(), -1);
}

TEST(ToolPanelSelection, AHiddenButtonExpandsItsSectionAndScrollsIntoView) {
  Panel f({"A", "a1", "a2", "a3", "B", "b1", "b2", "b3", "b4", "b5", "b6", "b7"}, 240, 120);
  f.Item(4)->SetIsCollapsedSection(true);
  ASSERT_EQ(f.panel->VertScrollBar()->Position(), 0);
  f.Select("b7");
  EXPECT_FALSE(f.Item(4)->GetIsCollapsedSection());
  const TRect r = f.ClientRectOf("b7");
  EXPECT_GT(f.panel->VertScrollBar()->Position(), 0);
  EXPECT_GE(r.Top, 0);
  EXPECT_LE(r.Bottom, f.panel->ClientHeight());
}

TEST(ToolPanelSelection, ArrowKeysWalkRowsAndSections) {
  // A: a1 a2 a3 / a4; B: b1 b2
  Panel f({"A", "a1", "a2", "a3", "a4", "B", "b1", "b2"});
  struct Case {
    const char* from;
    WORD key;
    const char* to;
  };
  const Case cases[] = {
      {"a2", VK_DOWN, "B"},    // the next row has no second column
      {"a1", VK_DOWN, "a4"},   // same column
      {"a4", VK_UP, "a1"},     // same column in the row above
      {"a3", VK_UP, "A"},      // the first row goes to its header
      {"B", VK_UP, "a4"},      // a header goes to the previous group's last row
      {"B", VK_DOWN, "b1"},    //
      {"b2", VK_DOWN, "b2"},   // nothing below the end
      {"A", VK_UP, "A"},       //
      {"A", VK_LEFT, "A"},     //
      {"b2", VK_RIGHT, "b2"},  //
      {"a3", VK_RIGHT, "a4"},  //
      {"B", VK_LEFT, "a4"},    //
  };
  for (const Case& c : cases) {
    f.Select(c.from);
    f.Key(c.key);
    EXPECT_EQ(f.Selected(), c.to) << c.from << " key " << c.key;
  }
  // A collapsed section is passed over on the way up.
  f.Select("B");
  f.Item(0)->SetIsCollapsedSection(true);
  f.Key(VK_UP);
  EXPECT_EQ(f.Selected(), "A");
}

TEST(ToolPanelSelection, TheHintFollowsTheHotItem) {
  Panel f({"A", "a1", "a2"});
  f.Mouse(WM_MOUSEMOVE, f.Centre("a2"));
  EXPECT_EQ(f.panel->GetHotBtnIdx(), 2);
  EXPECT_EQ(f.panel->Hint(), u"hint a2");
  EXPECT_TRUE(f.panel->MouseCapture());  // to see the pointer leave
  f.Mouse(WM_MOUSEMOVE, f.Centre("A"));
  EXPECT_EQ(f.panel->Hint(), u"hint A");
  f.Mouse(WM_MOUSEMOVE, TPoint(200, 300));  // empty space
  EXPECT_EQ(f.panel->GetHotBtnIdx(), -1);
  EXPECT_EQ(f.panel->Hint(), u"");
  f.Mouse(WM_MOUSEMOVE, TPoint(-5, 300));  // outside
  EXPECT_FALSE(f.panel->MouseCapture());
}

// ---------------------------------------------------------------------------
// Clicks and double clicks.

struct ClickCounts {
  explicit ClickCounts(TMToolPanel* panel) {
    panel->OnButtonAction.Code = [this](TMToolPanel*, TMToolPanelButton* b, int index, TShiftState) {
      actions.push_back(index);
      EXPECT_EQ(b->Index(), index);
    };
    panel->OnPanelClick.Code = [this](TMToolPanel*, TMouseButton button, TShiftState shift, int x, int y) {
      clicks.push_back({button, shift, TPoint(x, y)});
    };
  }
  struct Click {
    TMouseButton button;
    TShiftState shift;
    TPoint screen;
  };
  std::vector<int> actions;
  std::vector<Click> clicks;
};

TEST(ToolPanelMouse, DoubleClicksByTimeAndDistance) {
  struct Case {
    const char* what;
    std::uint64_t start;
    std::uint32_t delay;
    int dx;  // the pointer's move between the presses
    size_t actions;
  };
  const Case cases[] = {
      {"400 ms", 1000000, 400, 0, 1},
      {"600 ms", 1000000, 600, 0, 0},
      {"within sqrt 5", 1000000, 400, 2, 1},
      {"beyond sqrt 5", 1000000, 400, 3, 0},
      // The press times lie either side of 2^31 ms (24.8 days of uptime).
      {"across 2^31 ms", (std::uint64_t{1} << 31) - 200, 400, 0, 1},
      {"across 2^32 ms", (std::uint64_t{1} << 32) - 200, 400, 0, 1},
  };
  for (const Case& c : cases) {
    TStillClock clock(c.start);
    Panel f({"A", "a1", "a2"});
    ClickCounts counts(f.panel);
    const TPoint p = f.Centre("a2");
    f.Mouse(WM_MOUSEMOVE, p);
    f.Click(p);
    EXPECT_EQ(f.Selected(), "a2") << c.what;
    EXPECT_TRUE(counts.actions.empty()) << c.what;  // a click only selects
    clock.now += c.delay;
    const TPoint q(p.x + c.dx, p.y);
    f.Mouse(WM_MOUSEMOVE, q);
    f.Click(q);
    EXPECT_EQ(counts.actions.size(), c.actions) << c.what;
    ASSERT_EQ(counts.clicks.size(), 2u) << c.what;
    EXPECT_EQ(counts.clicks[1].shift.Contains(ssDouble), c.actions == 1) << c.what;
    EXPECT_FALSE(counts.clicks[0].shift.Contains(ssDouble)) << c.what;
  }
}

TEST(ToolPanelMouse, RightClicksEmptySpaceAndSectionSymbols) {
  TStillClock clock(5000000);
  Panel f({"A", "a1", "a2", "B", "b1"});
  ClickCounts counts(f.panel);
  // Right: selects, no action, the click event with the button in screen
  // coordinates.
  const TPoint p = f.Centre("a2");
  f.Mouse(WM_RBUTTONDOWN, p);
  f.Mouse(WM_RBUTTONUP, p);
  EXPECT_EQ(f.Selected(), "a2");
  EXPECT_TRUE(counts.actions.empty());
  ASSERT_EQ(counts.clicks.size(), 1u);
  EXPECT_EQ(counts.clicks[0].button, mbRight);
  EXPECT_EQ(counts.clicks[0].screen, f.panel->ClientToScreen(p));
  // Empty space: the click event alone.
  f.Click(TPoint(200, 380));
  EXPECT_EQ(f.Selected(), "a2");
  ASSERT_EQ(counts.clicks.size(), 2u);
  EXPECT_EQ(counts.clicks[1].button, mbLeft);
  // The symbol of another section toggles it.
  TRect sym;
  f.panel->GetSectionSymbolPart(sym);
  const TRect b = f.ClientRectOf("B");
  const TPoint symB(b.Left + sym.Left + 1, b.Top + sym.Top + 1);
  f.Click(symB);
  EXPECT_TRUE(f.Item(3)->GetIsCollapsedSection());
  EXPECT_EQ(f.Selected(), "a2");
  clock.now += 1000;
  f.Click(symB);
  EXPECT_FALSE(f.Item(3)->GetIsCollapsedSection());
  // The symbol of the section holding the selection: it collapses and its
  // header takes the selection.
  const TRect a = f.ClientRectOf("A");
  clock.now += 1000;
  f.Click(TPoint(a.Left + sym.Left, a.Top + sym.Top));
  EXPECT_TRUE(f.Item(0)->GetIsCollapsedSection());
  EXPECT_EQ(f.Selected(), "A");
  // Just beside the symbol is the header itself: a click selects only.
  clock.now += 1000;
  f.Click(TPoint(a.Left + sym.Right, a.Top + sym.Top));
  EXPECT_TRUE(f.Item(0)->GetIsCollapsedSection());
  EXPECT_TRUE(counts.actions.empty());
}

// ---------------------------------------------------------------------------
// Keys.

TEST(ToolPanelKeys, EnterSpacePlusMinusCtrlAndAlt) {
  TStillClock clock(7000000);
  Panel f({"A", "a1", "a2", "B", "b1"});
  ClickCounts counts(f.panel);
  bool flashSeen = false;
  f.panel->OnButtonAction.Code = [&](TMToolPanel*, TMToolPanelButton*, int index, TShiftState) {
    counts.actions.push_back(index);
    flashSeen = !f.panel->PressFlash();  // already over when the action runs
  };
  f.Select("A");
  f.Key(VK_RETURN);
  EXPECT_TRUE(f.Item(0)->GetIsCollapsedSection());
  f.Key(VK_RETURN);
  EXPECT_FALSE(f.Item(0)->GetIsCollapsedSection());
  f.Item(2)->SetEnabled(false);
  f.Select("a2");
  f.Key(VK_RETURN);
  EXPECT_TRUE(counts.actions.empty());
  f.Select("a1");
  const std::uint64_t before = clock.now;
  f.Key(VK_RETURN);
  EXPECT_EQ(counts.actions, std::vector<int>{1});
  EXPECT_EQ(clock.now - before, 50u);  // the flash
  EXPECT_TRUE(flashSeen);
  f.Key(VK_RETURN, kCtrl);  // Ctrl comes after Enter
  EXPECT_EQ(counts.actions.size(), 2u);
  f.Key(VK_RETURN, kAlt);
  EXPECT_EQ(counts.actions.size(), 2u);
  f.Key(VK_DOWN, kCtrl);
  EXPECT_EQ(f.Selected(), "a1");

  struct Case {
    const char* on;
    WORD key;
    TShiftState shift;
    bool collapsedA, collapsedB;
    const char* selected;
  };
  const Case cases[] = {
      {"A", VK_SPACE, {}, true, false, "A"},
      {"A", VK_SPACE, {}, false, false, "A"},
      {"A", VK_SUBTRACT, {}, true, false, "A"},
      {"A", VK_ADD, {}, false, false, "A"},
      {"a1", VK_SUBTRACT, {}, false, false, "a1"},    // a button: nothing
      {"a1", VK_SPACE, {}, false, false, "a1"},       //
      {"a1", VK_SUBTRACT, kShift, true, true, "A"},  // to its header, all collapse
      {"A", VK_ADD, kShift, false, false, "A"},       // all expand
      {"A", VK_SUBTRACT, kCtrl, false, false, "A"},
  };
  for (const Case& c : cases) {
    f.Select(c.on);
    f.Key(c.key, c.shift);
    EXPECT_EQ(f.Item(0)->GetIsCollapsedSection(), c.collapsedA) << c.on << " " << c.key;
    EXPECT_EQ(f.Item(3)->GetIsCollapsedSection(), c.collapsedB) << c.on << " " << c.key;
    EXPECT_EQ(f.Selected(), c.selected) << c.on << " " << c.key;
  }
}

TEST(ToolPanelKeys, TheArrowsEnterAndEscapeStayWithThePanelInADialog) {
  TStillClock clock(9000000);
  Panel f({"a1", "a2"});
  EXPECT_EQ(f.panel->Perform(WM_GETDLGCODE) & (DLGC_WANTARROWS | DLGC_WANTALLKEYS),
            DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  auto* ok = new TButton(f.form);
  ok->SetParent(f.form);
  ok->SetBounds(250, 10, 40, 20);
  ok->SetDefault(true);
  auto* cancel = new TButton(f.form);
  cancel->SetParent(f.form);
  cancel->SetBounds(250, 40, 40, 20);
  cancel->SetCancel(true);
  int okClicks = 0;
  ok->OnClick.Code = [&](TObject*) { ++okClicks; };
  cancel->OnClick.Code = [&](TObject*) { ++okClicks; };
  ClickCounts counts(f.panel);
  f.panel->SetFocus();
  f.Key(VK_RETURN);
  f.Key(VK_RIGHT);
  f.Key(VK_ESCAPE);
  EXPECT_EQ(okClicks, 0);
  EXPECT_EQ(counts.actions, std::vector<int>{0});
  EXPECT_EQ(f.Selected(), "a2");
}

// ---------------------------------------------------------------------------
// Moves by the keyboard.

TEST(ToolPanelMoves, ShiftArrows) {
  struct Case {
    const char* items;
    const char* sel;
    WORD key;
    const char* order;
  };
  // Three buttons to a row.
  const Case cases[] = {
      {"A a1 a2 a3 a4", "a4", VK_RIGHT, "A a1 a2 a3 a4"},  // the group's last
      {"A a1 a2 a3 a4", "a1", VK_LEFT, "A a1 a2 a3 a4"},   // the group's first
      {"A a1 a2 a3 a4", "a2", VK_LEFT, "A a2 a1 a3 a4"},
      {"A a1 a2 a3 a4", "a2", VK_RIGHT, "A a1 a3 a2 a4"},
      {"A a1 a2 a3 a4", "a4", VK_UP, "A a4 a1 a2 a3"},    // a whole row up
      {"A a1 a2 a3 a4", "a1", VK_DOWN, "A a2 a3 a4 a1"},  // a whole row down
      {"A a1 a2 a3 a4", "a2", VK_DOWN, "A a1 a3 a4 a2"},  // the last row is short: its end
      // From a first row into the previous group's last row, after its last
      // button whose column is at most its own ...
      {"A a1 a2 a3 a4 a5 B b1 b2", "b1", VK_UP, "A a1 a2 a3 a4 b1 a5 B b2"},
      {"A a1 a2 a3 a4 a5 B b1 b2", "b2", VK_UP, "A a1 a2 a3 a4 a5 b2 B b1"},
      // ... or to its end when that row is shorter.
      {"A a1 a2 a3 a4 B b1 b2 b3", "b3", VK_UP, "A a1 a2 a3 a4 b3 B b1 b2"},
      // The first section's button goes in front of it; the head group's
      // buttons stay.
      {"A a1 a2", "a1", VK_UP, "a1 A a2"},
      {"h1 h2 A a1", "h1", VK_UP, "h1 h2 A a1"},
      // Into the next group's first row at the same column.
      {"A a1 a2 B b1 b2 b3", "a2", VK_DOWN, "A a1 B b1 a2 b2 b3"},
      {"A a1 a2 B b1 b2 b3", "a1", VK_DOWN, "A a2 B a1 b1 b2 b3"},
      {"A a1 a2", "a1", VK_DOWN, "A a1 a2"},
      // Sections move with their buttons.
      {"A a1 B b1 b2 C", "A", VK_DOWN, "B b1 b2 A a1 C"},
      {"A a1 B b1 b2 C", "C", VK_UP, "A a1 C B b1 b2"},
      {"A a1 B b1 b2 C", "A", VK_UP, "A a1 B b1 b2 C"},
      {"A a1 B b1 b2 C", "B", VK_LEFT, "A a1 B b1 b2 C"},
      {"A a1 B b1 b2 C", "B", VK_RIGHT, "A a1 B b1 b2 C"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    for (std::string s = c.items; !s.empty();) {
      const size_t sp = s.find(' ');
      words.push_back(s.substr(0, sp));
      s = sp == std::string::npos ? "" : s.substr(sp + 1);
    }
    std::vector<const char*> items;
    for (const std::string& w : words) items.push_back(w.c_str());
    Panel f(items);
    ASSERT_EQ(f.panel->MaxButtonsInRow(), 3);
    f.Select(c.sel);
    f.Key(c.key, kShift);
    EXPECT_EQ(f.Order(), c.order) << c.sel << " in " << c.items << " key " << c.key;
    EXPECT_EQ(f.Selected(), c.sel) << c.items;
  }
}

TEST(ToolPanelMoves, TheMovedEventAndRefusals) {
  Panel f({"A", "a1", "B", "b1", "b2", "C", "c1"});
  std::vector<std::vector<int>> moved;
  f.panel->OnButtonMoved.Code = [&](TMToolPanel*, int s, int last, int d) { moved.push_back({s, last, d}); };
  f.Select("B");
  f.Key(VK_DOWN, kShift);
  EXPECT_EQ(f.Order(), "A a1 C c1 B b1 b2");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], (std::vector<int>{2, 4, 2}));  // old indices
  EXPECT_EQ(f.panel->GetSelBtn(), 4);

  f.panel->SetEnableBtnPlacement(false);
  f.Key(VK_UP, kShift);
  f.panel->SetEnableBtnPlacement(true);
  std::vector<std::vector<int>> asked;
  f.panel->OnCanMoveButton.Code = [&](TMToolPanel*, bool& can, int s, int last, int d) {
    asked.push_back({s, last, d});
    can = false;
  };
  f.Key(VK_UP, kShift);
  EXPECT_EQ(f.Order(), "A a1 C c1 B b1 b2");
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_EQ(asked, (std::vector<std::vector<int>>{{4, 6, -2}}));
  EXPECT_EQ(f.Selected(), "B");
  // A refused drag move shows no indicator either.
  f.Select("b1");
  f.PressAndMove("b1", 90, 0);  // after b2
  ASSERT_TRUE(f.panel->InDragMode());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(TMToolPanel::IsRectNull(f.panel->DropIndicatorRect()));
  f.Mouse(WM_LBUTTONUP, TPoint(f.Centre("b1").x + 90, f.Centre("b1").y));
  EXPECT_EQ(f.Order(), "A a1 C c1 B b1 b2");
  f.panel->OnCanMoveButton = {};
  f.panel->SetEnableBtnPlacement(false);
  f.PressAndMove("b1", 40, 0);
  EXPECT_FALSE(f.panel->InDragMode());
  f.Mouse(WM_LBUTTONUP, TPoint(f.Centre("b1").x + 40, f.Centre("b1").y));
  EXPECT_EQ(f.Order(), "A a1 C c1 B b1 b2");
}

// ---------------------------------------------------------------------------
// Dragging.

TEST(ToolPanelDrag, StartsBeyondSqrt10AndWhenAllowed) {
  struct Case {
    int dx, dy;
    bool allow, drags;
  };
  for (const Case& c : {Case{3, 3, true, true}, Case{2, 2, true, false}, Case{0, 4, true, true},
                        Case{5, 5, false, false}}) {
    Panel f({"A", "a1", "a2", "a3"});
    int asked = -1;
    f.panel->OnCanBeginDrag.Code = [&](TMToolPanel*, bool& can, int sel) {
      asked = sel;
      can = c.allow;
    };
    f.PressAndMove("a2", c.dx, c.dy);
    EXPECT_EQ(f.panel->InDragMode(), c.drags) << c.dx << "," << c.dy;
    EXPECT_EQ(asked, c.drags || !c.allow ? 2 : -1);
    if (c.drags) {
      // The point where the item was grabbed stays under the pointer.
      const TRect r = f.ClientRectOf("a2");
      const TRect g = f.panel->GhostRect();
      EXPECT_EQ(g, TRect(r.Left + c.dx, r.Top + c.dy, r.Right + c.dx, r.Bottom + c.dy));
      f.Mouse(WM_MOUSEMOVE, TPoint(17, 300));
      const TPoint grab = f.Centre("a2");
      EXPECT_EQ(f.panel->GhostRect().Left, 17 - (grab.x - r.Left));
    }
    f.Key(VK_ESCAPE);
    EXPECT_FALSE(f.panel->InDragMode());
    f.Mouse(WM_LBUTTONUP, TPoint(17, 300));
    EXPECT_EQ(f.Order(), "A a1 a2 a3");  // Escape dropped nothing
  }
}

TEST(ToolPanelDrag, DropIndicatorsAndDrops) {
  // A: a1 a2 a3 / a4; B (empty); C: c1
  Panel f({"A", "a1", "a2", "a3", "a4", "B", "C", "c1"});
  f.panel->SetColor(clWhite);
  const int hs = f.panel->BtnHorzSpace(), vs = f.panel->BtnVertSpace();
  const TRect a1 = f.ClientRectOf("a1"), a2 = f.ClientRectOf("a2"), a4 = f.ClientRectOf("a4");
  const TRect hb = f.ClientRectOf("B"), hc = f.ClientRectOf("C"), c1 = f.ClientRectOf("c1");
  f.Select("a4");
  f.PressAndMove("a4", 0, 20);
  ASSERT_TRUE(f.panel->InDragMode());
  struct Case {
    const char* what;
    TPoint at;
    TRect indicator;
  };
  const Case cases[] = {
      // Right half of a1: between a1 and a2.
      {"after a1", TPoint(a1.Right - 5, a1.Top + 5), TRect(a1.Right, a1.Top, a1.Right + hs, a1.Bottom)},
      // Left half of a1, the first of its row: before it.
      {"before a1", TPoint(a1.Left + 5, a1.Top + 5), TRect(a1.Left - hs, a1.Top, a1.Left, a1.Bottom)},
      // Left half of a2 goes on to a1's right side.
      {"left of a2", TPoint(a2.Left + 5, a2.Top + 5), TRect(a1.Right, a1.Top, a1.Right + hs, a1.Bottom)},
      // Its own place: no move, no indicator.
      {"own place", TPoint(a4.Left + 5, a4.Top + 5), TRect(-1, -1, -1, -1)},
      // The empty section B: the indicator spans its group.
      {"B's header", TPoint(hb.Left + 40, hb.Top + 5),
       TRect(hs / 2, hb.Top - vs / 2, hs / 2 + f.panel->LayoutWidth() + hs, hb.Bottom + vs / 2)},
      // C's header: the end of C's group.
      {"C's header", TPoint(hc.Left + 40, hc.Top + 5),
       TRect(hs / 2, hc.Top - vs / 2, hs / 2 + f.panel->LayoutWidth() + hs, c1.Bottom + vs / 2)},
      // Its own header: nothing.
      {"A's header", TPoint(60, f.ClientRectOf("A").Top + 5), TRect(-1, -1, -1, -1)},
  };
  for (const Case& c : cases) {
    f.Mouse(WM_MOUSEMOVE, c.at);
    EXPECT_EQ(f.panel->DropIndicatorRect(), c.indicator) << c.what;
  }
  f.Mouse(WM_MOUSEMOVE, TPoint(a1.Right - 5, a1.Top + 5));
  // The indicator's pixels: what lies below (the ghost reaches over it)
  // blended towards the target colour, most in its middle column, nothing
  // beside it.
  const TRect ind = f.panel->DropIndicatorRect();
  const int y = (ind.Top + ind.Bottom) / 2;
  const TColor target = f.panel->BgDropTargetColor();
  f.panel->SetBgDropTargetColor(clNone);
  f.panel->Invalidate();
  const Snapshot below = Grab(f.panel);
  f.panel->SetBgDropTargetColor(target);
  f.panel->Invalidate();
  const Snapshot s = Grab(f.panel);
  for (int x = ind.Left - 1; x <= ind.Right; ++x) {
    const int i = TMToolPanel::ComputeDropTargetBgIntensity(x, y, ind);
    const TColor b = below.Pixel(x, y);
    const TColor expected = RGB(TMToolPanel::CombineColorChannel(GetRValue(b), GetRValue(target), i),
                                TMToolPanel::CombineColorChannel(GetGValue(b), GetGValue(target), i),
                                TMToolPanel::CombineColorChannel(GetBValue(b), GetBValue(target), i));
    EXPECT_EQ(s.Pixel(x, y), expected) << x;
  }
  EXPECT_NE(s.Pixel(ind.Left + 3, y), below.Pixel(ind.Left + 3, y));
  EXPECT_EQ(TMToolPanel::ComputeDropTargetBgIntensity(ind.Left + 3, y, ind), 50);
  f.Png("tool_panel_drag_between_buttons.png");
  // A drop on its own header moves nothing.
  f.Mouse(WM_MOUSEMOVE, TPoint(60, f.ClientRectOf("A").Top + 5));
  f.Png("tool_panel_drag_refused.png");
  f.Mouse(WM_LBUTTONUP, TPoint(60, f.ClientRectOf("A").Top + 5));
  EXPECT_EQ(f.Order(), "A a1 a2 a3 a4 B C c1");
  // Dropped between a1 and a2.
  f.Select("a4");
  f.PressAndMove("a4", 0, 20);
  f.Mouse(WM_MOUSEMOVE, TPoint(a1.Right - 5, a1.Top + 5));
  f.Mouse(WM_LBUTTONUP, TPoint(a1.Right - 5, a1.Top + 5));
  EXPECT_EQ(f.Order(), "A a1 a4 a2 a3 B C c1");
  EXPECT_EQ(f.Selected(), "a4");
  EXPECT_FALSE(f.panel->InDragMode());
  // Dropped on a collapsed section's header: appended to it, and shown
  // again as the selection.
  f.Item(6)->SetIsCollapsedSection(true);
  f.PressAndMove("a4", 0, 20);
  const TRect hc2 = f.ClientRectOf("C");
  f.Mouse(WM_MOUSEMOVE, TPoint(hc2.Left + 40, hc2.Top + 5));
  EXPECT_FALSE(TMToolPanel::IsRectNull(f.panel->DropIndicatorRect()));
  f.Mouse(WM_LBUTTONUP, TPoint(hc2.Left + 40, hc2.Top + 5));
  EXPECT_EQ(f.Order(), "A a1 a2 a3 B C c1 a4");
  EXPECT_EQ(f.Selected(), "a4");
}

TEST(ToolPanelDrag, SectionsMoveBetweenSections) {
  Panel f({"A", "a1", "B", "b1", "C", "c1"});
  const TRect ha = f.ClientRectOf("A"), hc = f.ClientRectOf("C"), c1 = f.ClientRectOf("c1");
  const int vs = f.panel->BtnVertSpace();
  f.Select("A");
  f.PressAndMove("A", 0, 5);
  ASSERT_TRUE(f.panel->InDragMode());
  f.Mouse(WM_MOUSEMOVE, TPoint(ha.Left + 50, hc.Top + 3));
  // Below C's group: after it.
  EXPECT_EQ(f.panel->DropIndicatorRect(), TRect(hc.Left, c1.Bottom, hc.Right, c1.Bottom + vs));
  f.Png("tool_panel_drag_section.png");
  f.Mouse(WM_LBUTTONUP, TPoint(ha.Left + 50, hc.Top + 3));
  EXPECT_EQ(f.Order(), "B b1 C c1 A a1");
  EXPECT_EQ(f.Selected(), "A");
}

TEST(ToolPanelDrag, EdgeScrollingOnTheTimer) {
  VirtualClock clock;
  std::vector<const char*> items = {"A"};
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("b" + std::to_string(i));
  for (const std::string& n : names) items.push_back(n.c_str());
  Panel f(items, 240, 200);
  TMControlScrollBar* bar = f.panel->VertScrollBar();
  f.Select("b6");
  bar->SetPosition(150);
  ASSERT_EQ(bar->Position(), 150);
  const TPoint p = f.Centre("b6");
  ASSERT_GT(p.y, 20);
  ASSERT_LT(p.y, 170);
  f.PressAndMove("b6", 0, 10);
  ASSERT_TRUE(f.panel->InDragMode());
  f.Mouse(WM_MOUSEMOVE, TPoint(p.x, 2));  // the top zone
  EXPECT_EQ(f.panel->AutoScrollCounter(), -1);
  std::vector<int> positions;
  for (int tick = 0; tick < 9; ++tick) {
    clock.Advance(60);
    positions.push_back(bar->Position());
  }
  EXPECT_EQ(positions, (std::vector<int>{120, 120, 120, 90, 60, 30, 0, 0, 0}));
  f.Png("tool_panel_drag_scrolled.png");
  // Back in the middle the scrolling stops.
  f.Mouse(WM_MOUSEMOVE, TPoint(p.x, 100));
  EXPECT_EQ(f.panel->AutoScrollCounter(), 0);
  f.Mouse(WM_MOUSEMOVE, TPoint(p.x, 199));  // the bottom zone
  EXPECT_EQ(f.panel->AutoScrollCounter(), 1);
  clock.Advance(60);
  EXPECT_EQ(bar->Position(), 30);
  f.Key(VK_ESCAPE);
  clock.Advance(60);
  EXPECT_EQ(f.panel->AutoScrollCounter(), 0);  // the timer stops with the drag
  EXPECT_EQ(bar->Position(), 30);
}

TEST(ToolPanelDrag, ALostCaptureOrAnyPressEndsItWithoutADrop) {
  Panel f({"A", "a1", "a2", "a3"});
  const TRect a1 = f.ClientRectOf("a1");
  auto* other = new TPanel(f.form);
  other->SetParent(f.form);
  other->SetBounds(250, 10, 30, 30);
  for (int how = 0; how < 3; ++how) {
    f.Select("a3");
    f.PressAndMove("a3", 0, 20);
    f.Mouse(WM_MOUSEMOVE, TPoint(a1.Left + 5, a1.Top + 5));
    ASSERT_FALSE(TMToolPanel::IsRectNull(f.panel->DropIndicatorRect())) << how;
    if (how == 0) other->SetMouseCapture(true);
    if (how == 1) f.Mouse(WM_RBUTTONDOWN, TPoint(a1.Left + 5, a1.Top + 5));
    if (how == 2) f.panel->CalcAutoRange();  // a relayout
    EXPECT_FALSE(f.panel->InDragMode()) << how;
    EXPECT_TRUE(TMToolPanel::IsRectNull(f.panel->GhostRect())) << how;
    other->SetMouseCapture(false);
    f.Mouse(WM_RBUTTONUP, TPoint(a1.Left + 5, a1.Top + 5));
    f.Mouse(WM_LBUTTONUP, TPoint(a1.Left + 5, a1.Top + 5));
    EXPECT_EQ(f.Order(), "A a1 a2 a3") << how;
  }
}

// ---------------------------------------------------------------------------
// Handlers that raise or free the panel.

TEST(ToolPanelHandlers, FreeingThePanelsFormEndsCleanly) {
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    TStillClock clock(3000000);
    auto* f = new Panel({"A", "a1", "a2"});
    auto gone = [&] {
      delete f;
      f = nullptr;
    };
    if (which == 0) f->panel->OnButtonAction.Code = [&](TMToolPanel*, TMToolPanelButton*, int, TShiftState) { gone(); };
    if (which == 1) f->panel->OnPanelClick.Code = [&](TMToolPanel*, TMouseButton, TShiftState, int, int) { gone(); };
    if (which == 2) f->panel->OnButtonMoved.Code = [&](TMToolPanel*, int, int, int) { gone(); };
    if (which == 3) f->panel->OnButtonAction.Code = [&](TMToolPanel*, TMToolPanelButton*, int, TShiftState) { gone(); };
    const TPoint p = f->Centre("a2"), q = f->Centre("a1");
    if (which == 0) {
      // The second press of a double click.
      f->Click(p);
      f->Mouse(WM_LBUTTONDOWN, p);
    } else if (which == 1) {
      f->Mouse(WM_LBUTTONDOWN, p);
    } else if (which == 2) {
      f->Select("a2");
      f->PressAndMove("a2", 0, 20);
      f->Mouse(WM_MOUSEMOVE, TPoint(q.x - 20, q.y));
      f->Mouse(WM_LBUTTONUP, TPoint(q.x - 20, q.y));
    } else {
      f->Select("a1");
      // Only the press: the release would find no panel.
      SimulateKeyDown(VK_RETURN);
    }
    EXPECT_EQ(f, nullptr) << which;
    delete f;
  }
}

TEST(ToolPanelHandlers, RaisingHandlersPassOnAndResetTheirState) {
  TStillClock clock(4000000);
  Panel f({"A", "a1", "a2"});
  f.panel->OnButtonAction.Code = [&](TMToolPanel*, TMToolPanelButton*, int, TShiftState) {
    throw std::runtime_error("action failed");
  };
  f.Select("a1");
  WORD key = VK_RETURN;
  EXPECT_THROW(f.panel->KeyDown(key, TShiftState()), std::runtime_error);
  EXPECT_FALSE(f.panel->PressFlash());

  int moves = 0;
  f.panel->OnButtonMoved.Code = [&](TMToolPanel*, int, int, int) {
    ++moves;
    throw std::runtime_error("move failed");
  };
  const TRect a1 = f.ClientRectOf("a1");
  const TPoint p = f.Centre("a2");
  f.Select("a2");
  f.panel->MouseDown(mbLeft, TShiftState(), p.x, p.y);
  f.panel->MouseMove(TShiftState(), p.x, p.y + 20);
  ASSERT_TRUE(f.panel->InDragMode());
  EXPECT_THROW(f.panel->MouseUp(mbLeft, TShiftState(), a1.Left + 5, a1.Top + 5), std::runtime_error);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(f.Order(), "A a2 a1");
  // The guard is down again: the next drag ends and drops as usual.
  f.panel->OnButtonMoved = {};
  const TPoint a2 = f.Centre("a2");
  f.panel->MouseDown(mbLeft, TShiftState(), a2.x, a2.y);
  f.panel->MouseMove(TShiftState(), a2.x + 60, a2.y + 20);
  ASSERT_TRUE(f.panel->InDragMode());
  const TRect last = f.ClientRectOf("a1");
  f.panel->MouseUp(mbLeft, TShiftState(), last.Right - 5, last.Top + 5);
  EXPECT_FALSE(f.panel->InDragMode());
  EXPECT_EQ(f.Order(), "A a1 a2");
}

}  // namespace
