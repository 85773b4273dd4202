// Controls, forms, messages and the application, driven offscreen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/make_control.h"

using namespace qx::gui::testing;

namespace {

// Decides what Recorder::WndProc logs, so the exact message lists the tests compare depend on it.
// The mouse range takes in WM_MOUSEWHEEL, and the last clause takes WM_USER + 0 to WM_USER + 99.
// WM_VSCROLL and WM_NCPAINT are left out and never appear in a log. Adding a kind here can break
// the comparisons that expect a full sequence.
bool Recorded(UINT msg) {
  return msg == WM_PAINT || msg == WM_ERASEBKGND || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP ||
         msg == WM_TIMER || msg == WM_CAPTURECHANGED || msg == WM_SETFOCUS || msg == WM_KILLFOCUS ||
         (msg >= WM_USER && msg < WM_USER + 100);
}

// A custom control that fills itself with a colour and records the
// messages it receives.
class Recorder : public TCustomControl {
 public:
  // The tab stop makes each recorder a candidate for the focus, which the keyboard tests rely on.
  // A test that wants one passed over has to turn it off.
  explicit Recorder(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  std::vector<TMessage> log;
  // Filled in step with log, so equal indices describe the same message. Tests that clear log
  // leave this vector alone, and from then on the indices no longer match.
  std::vector<std::thread::id> threads;
  TColor fill = clRed;
  int clicks = 0;
  void WndProc(TMessage& m) override {
    // The copy is taken before the inherited handling. Messages set off by that handling therefore
    // follow the one that caused them, as WM_CAPTURECHANGED follows WM_LBUTTONUP, and a result
    // written later is not in the log.
    if (Recorded(m.Msg)) {
      log.push_back(m);
      threads.push_back(std::this_thread::get_id());
    }
    TCustomControl::WndProc(m);
  }
  std::vector<UINT> Msgs() const {
    std::vector<UINT> v;
    for (auto& m : log) v.push_back(m.Msg);
    return v;
  }
  void Click() override {
    // Counted before the inherited call, so the click is on record even when the OnClick handler
    // throws.
    ++clicks;
    TCustomControl::Click();
  }

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
    // The black diagonal runs from the top left corner to the bottom right one. A pixel test for
    // the fill colour has to pick a point off this line: in a 100 by 50 control it passes near
    // (40, 20), while (40, 10) shows the fill.
    Canvas()->Pen()->SetColor(clBlack);
    Canvas()->MoveTo(0, 0);
    Canvas()->LineTo(Width(), Height());
  }
};

// A control without a window of its own: it is drawn during its parent's painting and gets the
// mouse through the parent. Its canvas coordinates still start at its own corner, hence the
// rectangle from (0, 0) in Paint.
class Box : public TGraphicControl {
 public:
  explicit Box(TComponent* owner) : TGraphicControl(owner) {}
  TColor fill = clBlue;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
  }
};

class Button : public TCustomButton {
 public:
  explicit Button(TComponent* owner) : TCustomButton(owner) {}
};

// Gives each test a fresh, hidden form and empty message box and modal driver state. That state is
// shared by the whole process, so a leftover answer or log entry from one test would otherwise
// change the next one.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageBoxAnswers();
    ClearMessageBoxLog();
    ClearModalDrivers();
    SetModalTimeout(5000);  // no test waits for a person
    form = new TForm(nullptr);
    form->SetCaption("Test form");
    // Many expected numbers are built on these bounds: the screen position 100, 100 and the outer
    // size of 400 by 300.
    form->SetBounds(100, 100, 400, 300);
  }
  void TearDown() override {
    // The form has no owner, so it is deleted here. What it owns, such as timers, goes with it.
    // The queue is emptied afterwards, so that work still waiting runs now and not in the next
    // test.
    delete form;
    SetMessageBoxHandler(nullptr);
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
};

TEST_F(ControlsTest, FormWithControlsIsPaintedAndSavedAsPng) {
  auto* r = Make<Recorder>(form, 10, 10, 100, 50);
  auto* b = Make<Box>(form, 150, 10, 40, 40);
  auto* ok = Make<Button>(form, 10, 100, 75, 25);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  form->Show();
  ASSERT_TRUE(form->Visible());
  // The snapshot holds the client area only, so its pixel coordinates are those of the form's
  // client area and not of its outer window.
  Snapshot s = Grab(form);
  ASSERT_EQ(s.Width, form->ClientWidth());
  ASSERT_EQ(s.Height, form->ClientHeight());
  // Point (50, 20) of the form is (40, 10) inside the recorder at (10, 10), which lies above its
  // diagonal.
  EXPECT_EQ(s.Pixel(50, 20), clRed);                        // the custom control
  EXPECT_EQ(s.Pixel(10, 10), clBlack);                      // its diagonal starts at its corner
  EXPECT_EQ(s.Pixel(170, 30), clBlue);                      // the graphic control, painted by the form
  EXPECT_EQ(s.Pixel(300, 200), ColorToRGB(clBtnFace));      // the form's background
  EXPECT_GE(b->paints, 1);
  (void)r;
  std::string file = ::testing::TempDir() + "qx_controls_form.png";
  ASSERT_TRUE(SaveControlToPng(form, AnsiString(file)));
  FILE* f = std::fopen(file.c_str(), "rb");
  // An assertion and not an expectation, because the reads below need an open file.
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  // Bytes 1 to 3 of the PNG signature spell the format's name in ASCII. The byte before them is
  // not a letter.
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
}

TEST_F(ControlsTest, ClientAreaAndCoordinates) {
  // A sizeable form: 4-pixel frame and a 23-pixel caption.
  EXPECT_EQ(form->ClientWidth(), 400 - 8);
  // 300 less 4 pixels of frame above and below and 23 of caption gives 269.
  EXPECT_EQ(form->ClientHeight(), 300 - 8 - 23);
  // The outer size is worked back from the client size: 200 + 8 = 208 wide and 100 + 8 + 23 = 131
  // high.
  form->SetClientSize(200, 100);
  EXPECT_EQ(form->Width(), 208);
  EXPECT_EQ(form->Height(), 131);
  auto* r = Make<Recorder>(form, 10, 20, 50, 50);
  auto* b = Make<Box>(r, 5, 6, 10, 10);
  // The client area starts 4 pixels in from the left and 4 + 23 = 27 down from the top, so the
  // recorder's corner is at (114, 147) on the screen.
  EXPECT_EQ(r->ClientToScreen({0, 0}), TPoint(100 + 4 + 10, 100 + 27 + 20));
  // The box adds its own offset inside the recorder: 114 + 5 + 1 = 120 and 147 + 6 + 1 = 154. A
  // graphic control has to go through its parent's origin to get there.
  EXPECT_EQ(b->ClientToScreen({1, 1}), TPoint(100 + 4 + 10 + 5 + 1, 100 + 27 + 20 + 6 + 1));
  EXPECT_EQ(b->ScreenToClient(b->ClientToScreen({7, 3})), TPoint(7, 3));
  EXPECT_EQ(b->ClientToParent({0, 0}, form), TPoint(15, 26));
  TPoint p{0, 0};
  // The window function that works on a handle must agree with the control's own method.
  ClientToScreen(r->Handle(), &p);
  EXPECT_EQ(p, r->ClientOrigin());
  TRect wr;
  GetWindowRect(form->Handle(), &wr);
  EXPECT_EQ(wr, Bounds(100, 100, 208, 131));
}

TEST_F(ControlsTest, TabMovesFocusInTabOrder) {
  auto* a = Make<Recorder>(form, 10, 10, 50, 20);
  auto* b = Make<Recorder>(form, 10, 40, 50, 20);
  auto* c = Make<Recorder>(form, 10, 70, 50, 20);
  auto* skipped = Make<Recorder>(form, 10, 100, 50, 20);
  skipped->SetTabStop(false);
  // Moving c to the front pushes the others back by one: a goes from 0 to 1 and b from 1 to 2.
  c->SetTabOrder(0);  // c, a, b
  EXPECT_EQ(c->TabOrder(), 0);
  EXPECT_EQ(a->TabOrder(), 1);
  std::vector<std::string> events;
  for (auto [ctl, name] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) {
    std::string n = name;
    // The name is captured by value because it belongs to one turn of the loop, while events must
    // be a reference so that all the handlers append to the same list.
    ctl->OnEnter.Code = [&events, n](TObject*) { events.push_back("enter " + n); };
    ctl->OnExit.Code = [&events, n](TObject*) { events.push_back("exit " + n); };
  }
  form->Show();
  // Nothing was focused explicitly: showing the form picks the first control in tab order, and
  // this is what produces the first "enter c".
  EXPECT_EQ(form->ActiveControl(), c);
  EXPECT_TRUE(c->Focused());
  SimulateKey(VK_TAB);
  EXPECT_TRUE(a->Focused());
  SimulateKey(VK_TAB);
  EXPECT_TRUE(b->Focused());
  SimulateKey(VK_TAB);  // skipped has no tab stop: back to c
  EXPECT_TRUE(c->Focused());
  // Going backwards from c, the first in order, wraps round to the end and passes over the control
  // without a tab stop, which leaves b.
  SimulateKey(VK_TAB, TShiftState() << ssShift);
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(form->ActiveControl(), b);
  // On each move the old control's exit comes before the new control's enter.
  std::vector<std::string> want = {"enter c", "exit c", "enter a", "exit a", "enter b",
                                   "exit b",  "enter c", "exit c", "enter b"};
  EXPECT_EQ(events, want);
  // The tab key never reached the controls as a key.
  for (auto* r : {a, b, c})
    for (auto& m : r->log) EXPECT_FALSE(m.Msg == WM_KEYDOWN && m.WParam == VK_TAB);
  // A hidden control loses the focus to the next one.
  b->SetVisible(false);
  EXPECT_FALSE(b->Focused());
  EXPECT_NE(form->ActiveControl(), b);
  // A control that is not visible cannot be made active, and the form reports that by throwing.
  EXPECT_THROW(form->SetActiveControl(b), EInvalidOperation);
}

TEST_F(ControlsTest, ShowModalReturnsTheResultSetByTheDriver) {
  auto* ok = Make<Button>(form, 10, 100, 75, 25);
  ok->SetModalResult(mrOk);
  int clicks = 0;
  ok->OnClick.Code = [&](TObject*) { ++clicks; };
  bool shown = false;
  form->OnShow.Code = [&](TObject*) { shown = true; };
  // The driver has to be registered first, because ShowModal does not return until the form is
  // closed. It runs while the form is modal and serves a single ShowModal call.
  DriveNextModal([&](TCustomForm* f) {
    EXPECT_EQ(f, form);
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->FormState().Contains(fsModal));
    // The click does not close the form directly. The button passes its modal result to the form,
    // and the modal loop ends on that, so ShowModal returns mrOk.
    SimulateClick(ok, {10, 10});
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_TRUE(shown);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(form->Visible());
  // A driver that sets nothing gets the fallback; a visible form cannot go modal.
  DriveNextModal([](TCustomForm*) {}, mrAbort);
  EXPECT_EQ(form->ShowModal(), mrAbort);
  form->Show();
  // The form was shown normally just before, so this call must fail at once. No driver is
  // registered for it.
  EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

TEST_F(ControlsTest, EnterPressesTheDefaultButtonEscTheCancelButton) {
  // Made first, so it is first in tab order and has the focus when the form opens. It stands for a
  // plain input control that does not handle Enter or Esc itself.
  auto* edit = Make<Recorder>(form, 10, 10, 100, 20);
  auto* ok = Make<Button>(form, 10, 100, 75, 25);
  auto* cancel = Make<Button>(form, 100, 100, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  DriveNextModal([&](TCustomForm*) {
    EXPECT_TRUE(edit->Focused());
    SimulateKey(VK_RETURN);
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  DriveNextModal([&](TCustomForm*) { SimulateKey(VK_ESCAPE); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  // With the focus on the cancel button, Enter presses that one.
  DriveNextModal([&](TCustomForm*) {
    cancel->SetFocus();
    // The default role follows the focus: while another button has it, ok keeps its Default
    // property but is not the one that Enter presses.
    EXPECT_FALSE(ok->IsActiveDefault());
    SimulateKey(VK_RETURN);
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  // The keys the buttons took never reached the focused control.
  for (auto& m : edit->log) EXPECT_FALSE(m.Msg == WM_KEYDOWN && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE));
}

TEST_F(ControlsTest, OnCloseActionsAndCloseQuery) {
  int queries = 0;
  bool allow = false;
  // The answer is read from allow at the time of each call, so one handler serves both the refused
  // and the permitted close.
  form->OnCloseQuery.Code = [&](TObject*, bool& can) {
    ++queries;
    can = allow;
  };
  TCloseAction action = caNone;
  // Runs only when the query has agreed. The action it writes decides whether the form stays,
  // hides or is freed.
  form->OnClose.Code = [&](TObject*, TCloseAction& a) { a = action; };
  form->Show();
  form->Close();  // refused by the query
  EXPECT_TRUE(form->Visible());
  allow = true;
  form->Close();  // caNone keeps it
  EXPECT_TRUE(form->Visible());
  action = caHide;
  form->Close();
  EXPECT_FALSE(form->Visible());
  // Each of the three Close calls asked again, including the two that left the form open.
  EXPECT_EQ(queries, 3);
  // A modal form whose OnClose says caNone stays until it agrees.
  int closes = 0;
  auto* ok = Make<Button>(form, 10, 100, 75, 25);
  ok->SetModalResult(mrOk);
  form->OnClose.Code = [&](TObject* sender, TCloseAction& a) {
    // The first close gives 1 < 2, so caNone, and the second gives 2 < 2, which is false, so
    // caHide.
    a = ++closes < 2 ? caNone : caHide;
    if (a == caNone) {
      auto* f = static_cast<TCustomForm*>(sender);
      // Still shown; the second press (queued for the loop) closes it.
      Application->QueueOnMainThread([f, ok] {
        EXPECT_TRUE(f->Visible());
        EXPECT_EQ(f->ModalResult(), mrNone);
        SimulateClick(ok, {5, 5});
      });
    }
  };
  DriveNextModal([&](TCustomForm*) { SimulateClick(ok, {5, 5}); });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(closes, 2);
}

TEST_F(ControlsTest, FreeOnCloseReleasesTheForm) {
  auto* other = new TForm(nullptr);
  // The form has no owner and the test does not delete it: caFree is what releases it.
  other->OnClose.Code = [](TObject*, TCloseAction& a) { a = caFree; };
  // The handle is kept because the object must not be touched after the close. IsWindow can be
  // asked about a handle whose window is gone.
  HWND h = other->Handle();
  other->Show();
  other->Close();
  EXPECT_TRUE(IsWindow(h));  // freed once the event loop runs
  EXPECT_TRUE(ProcessMessagesUntil([&] { return !IsWindow(h); }, 2000));
}

TEST_F(ControlsTest, CustomControlGetsMessagesInWindowsOrder) {
  auto* r = Make<Recorder>(form, 50, 50, 100, 60);
  form->Show();
  // Lets the messages of the first showing pass, and Update finishes any painting still due, so
  // that the log below holds only what the test causes.
  ProcessMessagesFor(20);
  r->Update();
  // Painting: erase first, then paint; without erase only the paint.
  r->log.clear();
  r->Invalidate();
  r->Update();
  EXPECT_EQ(r->Msgs(), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
  r->log.clear();
  r->InvalidateNoErase();
  r->Update();
  EXPECT_EQ(r->Msgs(), (std::vector<UINT>{WM_PAINT}));

  // Mouse: press inside, drag out across the edge (the control keeps the
  // mouse), release outside: no click.
  std::vector<std::string> events;
  r->OnMouseDown.Code = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    events.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                     (s.Contains(ssLeft) ? " left" : ""));
  };
  r->OnMouseUp.Code = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  r->log.clear();
  SimulateMouse(r, WM_MOUSEMOVE, {10, 10});
  SimulateMouse(r, WM_LBUTTONDOWN, {10, 10});
  // The press takes the capture. This is why the moves to (-20, 5) and (130, 70), both outside the
  // 100 by 60 control, still reach it.
  EXPECT_TRUE(r->MouseCapture());
  EXPECT_EQ(GetCapture(), r->Handle());
  SimulateMouse(r, WM_MOUSEMOVE, {-20, 5});
  SimulateMouse(r, WM_MOUSEMOVE, {130, 70});
  SimulateMouse(r, WM_LBUTTONUP, {130, 70});
  EXPECT_EQ(GetCapture(), nullptr);
  // The capture is given up while the release is being handled, so WM_CAPTURECHANGED comes last.
  EXPECT_EQ(r->Msgs(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP,
                                          WM_CAPTURECHANGED}));
  // Client coordinates are signed 16-bit halves of LParam. The GET_X_LPARAM macro keeps the sign,
  // where a plain low word would give 65516 for -20.
  EXPECT_EQ(GET_X_LPARAM(r->log[2].LParam), -20);
  EXPECT_EQ(GET_Y_LPARAM(r->log[3].LParam), 70);
  // The button flags describe the state after the event: the left button is down in the press and
  // up again in the release.
  EXPECT_EQ(r->log[1].WParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(r->log[4].WParam & MK_LBUTTON, 0u);
  EXPECT_EQ(r->clicks, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"down 0 10,10 left", "up 130,70"}));
  // A click inside: down, up, click; a double click as Windows sends it.
  r->log.clear();
  SimulateClick(r, {20, 20});
  EXPECT_EQ(r->clicks, 1);
  // The second press of a double click arrives as WM_LBUTTONDBLCLK in place of another
  // WM_LBUTTONDOWN, and it has its own release and loss of capture.
  SimulateMouse(r, WM_LBUTTONDBLCLK, {20, 20});
  SimulateMouse(r, WM_LBUTTONUP, {20, 20});
  EXPECT_EQ(r->Msgs(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CAPTURECHANGED,
                                          WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_CAPTURECHANGED}));

  // Wheel: screen position, delta in the high word; handled by OnMouseWheelDown.
  int downs = 0;
  r->OnMouseWheelDown.Code = [&](TObject*, TShiftState, TPoint, bool& handled) {
    ++downs;
    handled = true;
  };
  r->log.clear();
  SimulateMouseWheel(r, {30, 30}, -WHEEL_DELTA);
  ASSERT_EQ(r->Msgs(), (std::vector<UINT>{WM_MOUSEWHEEL}));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(r->log[0].WParam), -WHEEL_DELTA);
  // Unlike the other mouse messages, the wheel carries screen coordinates, so the expected point
  // has to be converted.
  EXPECT_EQ(LParamToPoint(r->log[0].LParam), r->ClientToScreen({30, 30}));
  EXPECT_EQ(downs, 1);

  // Keys: down, character, up.
  r->SetFocus();
  // Cleared after the focus was set, because WM_SETFOCUS is recorded too and would stand in front
  // of the keys.
  r->log.clear();
  std::u16string typed;
  r->OnKeyPress.Code = [&](TObject*, char16_t& k) { typed.push_back(k); };
  SimulateKey('A');
  SimulateKey('B', TShiftState() << ssShift);
  ASSERT_EQ(r->Msgs(), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  // WM_KEYDOWN carries the virtual key, which is 'A' with or without Shift. WM_CHAR carries the
  // typed character, so the key without Shift gives 'a' and the one with Shift gives 'B'.
  EXPECT_EQ(r->log[0].WParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(r->log[1].WParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(typed, u"aB");
  // Bit 31 of LParam is the transition state, which is set when the key is being released.
  EXPECT_NE(r->log[2].LParam & static_cast<LPARAM>(1u << 31), 0);

  // As in Windows, the character comes even when OnKeyDown took the key;
  // OnKeyPress is where a character is stopped.
  r->OnKeyDown.Code = [](TObject*, WORD& k, TShiftState) {
    if (k == 'C') k = 0;
  };
  r->log.clear();
  typed.clear();
  SimulateKey('C');
  EXPECT_EQ(r->Msgs(), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(typed, u"c");

  // Timer messages until the timer is killed.
  r->log.clear();
  ASSERT_EQ(SetTimer(r->Handle(), 7, 5, nullptr), 7u);
  // Waits for the second tick to show that the timer repeats. The limit ends the wait if it never
  // fires.
  EXPECT_TRUE(ProcessMessagesUntil([&] { return r->log.size() >= 2; }, 2000));
  KillTimer(r->Handle(), 7);
  for (auto& m : r->log) {
    EXPECT_EQ(m.Msg, WM_TIMER);
    EXPECT_EQ(m.WParam, 7u);
  }
  size_t n = r->log.size();
  // The wait covers six intervals of 5 ms. An unchanged count shows both that no new tick is made
  // and that none was left in the queue after KillTimer.
  ProcessMessagesFor(30);
  EXPECT_EQ(r->log.size(), n);
}

TEST_F(ControlsTest, GraphicControlGetsMouseThroughItsParentWithCapture) {
  auto* b = Make<Box>(form, 40, 40, 20, 20);
  std::vector<std::string> ev;
  b->OnMouseDown.Code = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    ev.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  b->OnMouseMove.Code = [&](TObject*, TShiftState, int x, int y) {
    ev.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  b->OnMouseUp.Code = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    ev.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  int clicks = 0;
  b->OnClick.Code = [&](TObject*) { ++clicks; };
  int enters = 0, leaves = 0;
  b->OnMouseEnter.Code = [&](TObject*) { ++enters; };
  b->OnMouseLeave.Code = [&](TObject*) { ++leaves; };
  form->Show();
  SimulateMouse(b, WM_MOUSEMOVE, {5, 5});
  SimulateMouse(b, WM_LBUTTONDOWN, {5, 5});
  EXPECT_TRUE(b->MouseCapture());
  // Outside the 20 by 20 box, yet delivered to it in its own coordinates because it holds the
  // capture.
  SimulateMouse(b, WM_MOUSEMOVE, {-10, 30});
  SimulateMouse(b, WM_LBUTTONUP, {3, 3});
  EXPECT_FALSE(b->MouseCapture());
  EXPECT_EQ(ev, (std::vector<std::string>{"move 5,5", "down 5,5", "move -10,30", "up 3,3"}));
  // The press and the release are both inside the box, so the trip outside between them does not
  // cost the click.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(enters, 1);
  // The parent has to notice that the mouse is no longer over the box, since a graphic control has
  // no window that could be told.
  SimulateMouse(form, WM_MOUSEMOVE, {200, 200});
  EXPECT_EQ(leaves, 1);
}

TEST_F(ControlsTest, MessagePostedFromAnotherThreadArrivesOnTheMainThread) {
  auto* r = Make<Recorder>(form, 0, 0, 10, 10);
  // The handle is fetched on the main thread before the other one starts, so the window already
  // exists and the thread needs nothing but the handle.
  HWND h = r->Handle();
  std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> posted{false};
  std::thread t([&] {
    EXPECT_TRUE(PostMessage(h, WM_USER + 5, 11, 22));
    EXPECT_TRUE(PostMessage(h, WM_USER + 6, 0, 0));
    posted = true;
  });
  // Joining before any message is processed works because PostMessage only queues and returns.
  // With SendMessage the two threads would wait for each other.
  t.join();
  ASSERT_TRUE(posted);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return r->log.size() >= 2; }, 2000));
  EXPECT_EQ(r->log[0].Msg, WM_USER + 5);
  EXPECT_EQ(r->log[0].WParam, 11u);
  EXPECT_EQ(r->log[0].LParam, 22);
  EXPECT_EQ(r->log[1].Msg, WM_USER + 6);
  EXPECT_EQ(r->threads[0], main_id);
  // Application's OnMessage sees posted messages first and may take them.
  Application->OnMessage.Code = [](TMsg& m, bool& handled) { handled = m.message == WM_USER + 7; };
  PostMessage(h, WM_USER + 7, 0, 0);
  PostMessage(h, WM_USER + 8, 0, 0);
  // WM_USER + 8 was posted after WM_USER + 7, so its arrival shows that the earlier message has
  // already been through OnMessage and was stopped there.
  ASSERT_TRUE(ProcessMessagesUntil([&] { return r->log.size() >= 3; }, 2000));
  EXPECT_EQ(r->log[2].Msg, WM_USER + 8);
  // The application object outlives the test, so a handler left here would go on seeing the
  // messages of later tests.
  Application->OnMessage.Clear();
  // A destroyed window gets nothing; posting to it fails.
  delete r;
  EXPECT_FALSE(PostMessage(h, WM_USER + 9, 0, 0));
}

TEST_F(ControlsTest, RunOnMainThreadWaitsAndCarriesExceptions) {
  // The application object (which knows the main thread) exists before the
  // other thread asks for it.
  Application->ProcessMessages();
  std::thread::id main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  std::atomic<bool> done{false};
  std::string error;
  std::thread t([&] {
    // Blocks the other thread until the main thread runs the function from its message loop. The
    // main thread therefore has to process messages before it joins.
    Application->RunOnMainThread([&] { ran_on = std::this_thread::get_id(); });
    try {
      // The exception is thrown on the main thread and comes out of this call on the waiting one,
      // with its type and text kept.
      Application->RunOnMainThread([] { throw EConvertError("bad value"); });
    } catch (const EConvertError& e) {
      error = e.what();
    }
    done = true;
  });
  // An expectation, so that a timeout still goes on to the join. Leaving the test with a joinable
  // thread would end the whole process.
  EXPECT_TRUE(ProcessMessagesUntil([&] { return done.load(); }, 3000));
  // The other thread waits on this one: it is served until it is done.
  while (!done) ProcessMessagesFor(10);
  // The join also orders the thread's writes to ran_on and error before the reads below. Neither
  // of them is atomic.
  t.join();
  EXPECT_EQ(ran_on, main_id);
  EXPECT_EQ(error, "bad value");
}

TEST_F(ControlsTest, MessageBoxesAreAnsweredByTheTest) {
  // The answer is used up by the next box, so the later calls without an answer fall through to
  // the default button.
  AnswerNextMessageBox(IDNO);
  EXPECT_EQ(Application->MessageBox("Zapisać?", "Uwaga", MB_YESNOCANCEL | MB_ICONWARNING), IDNO);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].Request.Caption, u"Uwaga");
  EXPECT_EQ(MessageBoxLog()[0].Request.Flags, MB_YESNOCANCEL | MB_ICONWARNING);
  // Without an answer and without a display: the default button.
  EXPECT_EQ(MessageBox(nullptr, u"x", u"y", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox(nullptr, u"x", u"y", MB_OKCANCEL), IDOK);
  // The handler sees the request and gives the answer for each box until it is replaced. TearDown
  // removes it.
  SetMessageBoxHandler([](const MessageBoxRequest& r) { return r.Text == u"retry?" ? IDRETRY : IDCANCEL; });
  EXPECT_EQ(MessageBox(nullptr, u"retry?", u"", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ((MessageBoxButtons(MB_ABORTRETRYIGNORE)), (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));
  // The buttons are Yes, No and Cancel, so the third is Cancel. MB_OK has only one button, and a
  // default that lies past the end comes back to it.
  EXPECT_EQ(MessageBoxDefaultButton(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  EXPECT_EQ(MessageBoxDefaultButton(MB_OK | MB_DEFBUTTON3), IDOK);
  // The counter runs on across tests, so only the difference is compared.
  int before = BeepCount();
  MessageBeep(MB_ICONWARNING);
  EXPECT_EQ(BeepCount(), before + 1);
}

TEST_F(ControlsTest, ExceptionsInHandlersGoToTheExceptionBox) {
  Application->SetTitle("QXEdytor3");
  auto* r = Make<Recorder>(form, 0, 0, 50, 50);
  r->OnClick.Code = [](TObject*) { throw Exception(W("Zły numer")); };
  form->Show();
  SimulateClick(r, {5, 5});
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  // The box text is the exception's message with a full stop added.
  EXPECT_EQ(MessageBoxLog()[0].Request.Text, W("Zły numer."));
  EXPECT_EQ(MessageBoxLog()[0].Request.Caption, u"QXEdytor3");
  EXPECT_EQ(MessageBoxLog()[0].Request.Flags, MB_OK | MB_ICONSTOP);
  // EAbort is silent; OnException takes the rest when set.
  r->OnClick.Code = [](TObject*) { throw EAbort(); };
  SimulateClick(r, {5, 5});
  // Still one entry, the one from the first click: EAbort ended the handler without a second box.
  EXPECT_EQ(MessageBoxLog().size(), 1u);
  UnicodeString seen;
  Application->OnException.Code = [&](TObject*, Exception* e) { seen = e->Message(); };
  r->OnClick.Code = [](TObject*) { throw EConvertError("x"); };
  SimulateClick(r, {5, 5});
  EXPECT_EQ(seen, u"x");
  // Set on the shared application object, and its handler writes to a local of this test, so it
  // must be gone before the test returns.
  Application->OnException.Clear();
}

TEST_F(ControlsTest, AlignAndAnchorsFollowTheParent) {
  form->SetClientSize(300, 200);
  auto* top = Make<Recorder>(form, 0, 0, 10, 30);
  top->SetAlign(alTop);
  auto* bottom = Make<Recorder>(form, 0, 0, 10, 20);
  bottom->SetAlign(alBottom);
  auto* left = Make<Recorder>(form, 0, 0, 40, 10);
  left->SetAlign(alLeft);
  auto* client = Make<Recorder>(form, 0, 0, 10, 10);
  client->SetAlign(alClient);
  // Top and bottom take the full width first: 30 pixels above and 20 below. The left control gets
  // 40 pixels of the rows from 30 to 180, and the client control fills what is left, 260 by 150.
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 30));
  EXPECT_EQ(bottom->BoundsRect(), TRect(0, 180, 300, 200));
  EXPECT_EQ(left->BoundsRect(), TRect(0, 30, 40, 180));
  EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 300, 180));
  auto* anchored = Make<Recorder>(client, 200, 100, 40, 20);
  anchored->SetAnchors(TAnchors{akRight, akBottom});
  auto* stretched = Make<Recorder>(client, 10, 10, 100, 20);
  stretched->SetAnchors(TAnchors{akLeft, akTop, akRight});
  int resized = 0;
  client->OnResize.Code = [&](TObject*) { ++resized; };
  form->SetClientSize(400, 260);
  EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 400, 240));
  // The client control grows from 260 by 150 to 360 by 210. Keeping the distances to the right and
  // bottom edges moves this child by the same 100 and 60, from (200, 100) to (300, 160).
  EXPECT_EQ(anchored->BoundsRect(), Bounds(300, 160, 40, 20));
  // Held at the left and the right, so the extra 100 pixels go into the width and the position
  // stays.
  EXPECT_EQ(stretched->BoundsRect(), Bounds(10, 10, 200, 20));
  // At least once and not exactly once, because one change of the form may lay the children out
  // more than once.
  EXPECT_GE(resized, 1);
  // Constraints hold the size.
  anchored->Constraints()->SetMaxWidth(30);
  // The limit applies as soon as it is set and shrinks the present width of 40.
  EXPECT_EQ(anchored->Width(), 30);
}

TEST_F(ControlsTest, ParentFontColorAndNotifications) {
  auto* r = Make<Recorder>(form, 0, 0, 50, 50);
  auto* b = Make<Box>(r, 0, 0, 10, 10);
  EXPECT_EQ(r->Color(), clBtnFace);  // ParentColor
  form->SetColor(clYellow);
  EXPECT_EQ(r->Color(), clYellow);
  EXPECT_EQ(b->Color(), clYellow);
  // An own colour cuts r off from the form, but b still follows r. The later change to white
  // therefore stops at r and reaches neither.
  r->SetColor(clAqua);
  EXPECT_FALSE(r->ParentColor());
  form->SetColor(clWhite);
  EXPECT_EQ(r->Color(), clAqua);
  EXPECT_EQ(b->Color(), clAqua);
  form->Font()->SetName("Arial");
  form->Font()->SetHeight(-15);
  EXPECT_EQ(b->Font()->Name(), u"Arial");
  EXPECT_EQ(b->Font()->Height(), -15);
  EXPECT_TRUE(b->ParentFont());
  // Changing the font object in place is enough to end ParentFont, so the form's later height of
  // -9 does not overwrite the -20.
  b->Font()->SetHeight(-20);
  EXPECT_FALSE(b->ParentFont());
  form->Font()->SetHeight(-9);
  EXPECT_EQ(b->Font()->Height(), -20);
  // Enabled changes reach the control as CM_ENABLEDCHANGED.
  int enabled_changes = 0;
  // Replaces the entry point for the control's messages. It passes them on through WndProc, since
  // calling WindowProc from here would run the same lambda again without end.
  r->WindowProc = [&, r](TMessage& m) {
    if (m.Msg == CM_ENABLEDCHANGED) ++enabled_changes;
    r->WndProc(m);
  };
  r->SetEnabled(false);
  r->SetEnabled(true);
  EXPECT_EQ(enabled_changes, 2);
}

TEST_F(ControlsTest, ScrollByMovesTheImageAndTheChildren) {
  auto* host = Make<Recorder>(form, 0, 0, 100, 100);
  host->fill = clWhite;
  auto* child = Make<Recorder>(host, 10, 10, 20, 20);
  child->fill = clGreen;
  auto* dot = Make<Box>(host, 50, 50, 10, 10);
  form->Show();
  ProcessMessagesFor(10);
  host->ScrollBy(5, 7);
  EXPECT_EQ(child->BoundsRect(), Bounds(15, 17, 20, 20));
  EXPECT_EQ(dot->BoundsRect(), Bounds(55, 57, 10, 10));
  host->Update();
  Snapshot s = Grab(form);
  // The box moved from (50, 50) to (55, 57), so this point is 2 pixels inside it.
  EXPECT_EQ(s.Pixel(57, 59), clBlue);
  EXPECT_EQ(s.Pixel(30, 22), clGreen);
  // Inside the old place of the box but outside the new one, which starts at (55, 57). White shows
  // that the uncovered strip was painted again and no trace of the old image stayed.
  EXPECT_EQ(s.Pixel(52, 55), clWhite);
}

TEST_F(ControlsTest, TimerComponentFires) {
  auto* t = new TTimer(form);
  int ticks = 0;
  t->SetInterval(5);
  t->OnTimer.Code = [&](TObject*) { ++ticks; };
  EXPECT_TRUE(ProcessMessagesUntil([&] { return ticks >= 2; }, 2000));
  t->SetEnabled(false);
  int n = ticks;
  ProcessMessagesFor(30);
  EXPECT_EQ(ticks, n);
}

TEST_F(ControlsTest, KeyPreviewShowsKeysToTheFormFirst) {
  auto* r = Make<Recorder>(form, 0, 0, 50, 50);
  form->SetKeyPreview(true);
  std::vector<std::string> ev;
  form->OnKeyDown.Code = [&](TObject*, WORD& k, TShiftState) {
    ev.push_back("form " + std::to_string(k));
    // Setting the key to 0 stops it at the form, so Delete has no "control" entry in the expected
    // list.
    if (k == VK_DELETE) k = 0;
  };
  r->OnKeyDown.Code = [&](TObject*, WORD& k, TShiftState) { ev.push_back("control " + std::to_string(k)); };
  form->Show();
  r->SetFocus();
  SimulateKey(VK_F2);
  SimulateKey(VK_DELETE);
  EXPECT_EQ(ev, (std::vector<std::string>{"form 113", "control 113", "form 46"}));
}

TEST_F(ControlsTest, FormsCreatedByTheApplicationRunOnCreate) {
  struct MyForm : TForm {
    explicit MyForm(TComponent* owner) : TForm(owner) {
      // Set in the constructor, so the flag can only become true if OnCreate is called after the
      // constructor has run.
      OnCreate.Code = [this](TObject*) { created = true; };
    }
    bool created = false;
  };
  MyForm* f = nullptr;
  // Remembered because the main form is shared state: the new form takes that place only when it
  // is free, and deleting it must bring the earlier value back.
  TCustomForm* main = Application->MainForm();
  Application->CreateForm(f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Owner(), Application);
  EXPECT_TRUE(f->created);
  if (!main) {
    EXPECT_EQ(Application->MainForm(), f);
  }
  delete f;
  EXPECT_EQ(Application->MainForm(), main);
}

}  // namespace

namespace {

class Scroller : public Recorder {
 public:
  explicit Scroller(TComponent* owner) : Recorder(owner) {}
  std::vector<std::pair<int, int>> scrolls;  // code, position

 protected:
  void CreateParams(TCreateParams& p) override {
    Recorder::CreateParams(p);
    // The style has to be in the parameters before the window is created. The scroll bar then
    // takes its width from the client area.
    p.Style |= WS_VSCROLL;
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_VSCROLL) {
      TWMScroll s(m);
      scrolls.emplace_back(s.ScrollCode, s.Pos);
      // Consumed here, so the inherited code never sees the scroll. The position of the bar is not
      // changed either, which is why the expected entries stay at 0.
      return;
    }
    Recorder::Dispatch(m);
  }
};

TEST_F(ControlsTest, WindowScrollBarsSendScrollMessages) {
  auto* s = Make<Scroller>(form, 10, 10, 120, 200);
  form->Show();
  EXPECT_EQ(s->ClientWidth(), 120 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // With a range of 0 to 99 and a page of 10 the last position is 99 - 10 + 1 = 90. This is where
  // the drag and the later SetScrollPos both stop.
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 0;
  SetScrollInfo(s->Handle(), SB_VERT, &si, TRUE);
  // Eight pixels past the client area, which puts the point on the bar itself.
  int x = s->ClientWidth() + 8;
  // Arrow, then the track below the thumb.
  SimulateClick(s, {x, 199 - 5});
  SimulateClick(s, {x, 150});
  using P = std::pair<int, int>;
  EXPECT_EQ(s->scrolls, (std::vector<P>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  // Dragging the thumb: tracked positions, the final position, the end.
  s->scrolls.clear();
  SimulateMouse(s, WM_LBUTTONDOWN, {x, 20});
  SimulateMouse(s, WM_MOUSEMOVE, {-50, 100});  // far outside: the bar keeps the mouse
  SimulateMouse(s, WM_MOUSEMOVE, {x, 500});
  SimulateMouse(s, WM_LBUTTONUP, {x, 500});
  ASSERT_GE(s->scrolls.size(), 3u);
  EXPECT_EQ(s->scrolls[0].first, SB_THUMBTRACK);
  // The entry before the last one. Releasing far below the bar gives the highest position, and
  // SB_ENDSCROLL follows it.
  EXPECT_EQ(s->scrolls[s->scrolls.size() - 2], P(SB_THUMBPOSITION, 90));
  EXPECT_EQ(s->scrolls.back().first, SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
  // The window keeps the position it is given, within range.
  EXPECT_EQ(SetScrollPos(s->Handle(), SB_VERT, 500, TRUE), 0);
  EXPECT_EQ(GetScrollPos(s->Handle(), SB_VERT), 90);
  ShowScrollBar(s->Handle(), SB_VERT, FALSE);
  EXPECT_EQ(s->ClientWidth(), 120);
}

TEST_F(ControlsTest, HintsShowAfterThePauseAndCancel) {
  auto* r = Make<Recorder>(form, 10, 10, 50, 50);
  // The part before the bar sign is the short hint shown in the hint window. The part after it is
  // the long text and must not appear there.
  r->SetHint(W("Podpowiedź|long text"));
  r->SetShowHint(true);
  Application->SetHintPause(5);
  form->Show();
  SimulateMouse(r, WM_MOUSEMOVE, {5, 5});
  // The control is known as soon as the mouse is over it, but the hint itself waits for the pause,
  // and so the next line processes messages until it shows.
  EXPECT_EQ(Application->HintControl(), r);
  ASSERT_TRUE(ProcessMessagesUntil([] { return Application->HintShown(); }, 2000));
  EXPECT_EQ(Application->ShownHintText(), W("Podpowiedź"));
  SimulateMouse(r, WM_LBUTTONDOWN, {5, 5});
  EXPECT_FALSE(Application->HintShown());
  SimulateMouse(r, WM_LBUTTONUP, {5, 5});
  Application->CancelHint();
  // The pause belongs to the shared application object, so the very short one must not stay for
  // later tests.
  Application->SetHintPause(500);
}

TEST_F(ControlsTest, ScreenFacts) {
  EXPECT_EQ(Screen->PixelsPerInch(), ScreenPixelsPerInch());
  EXPECT_EQ(Screen->Width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_GE(Screen->MonitorCount(), 1);
  EXPECT_TRUE(Screen->Monitors(0)->BoundsRect.Contains(Screen->WorkAreaRect().TopLeft()));
  TStringList* fonts = Screen->Fonts();
  // Find writes the index here when it succeeds. Only its return value is tested.
  int i = 0;
  EXPECT_TRUE(fonts->Find(UnicodeString(u"Liberation Sans"), i));
  // Faces served by their metric twins are listed as the programs name them.
  EXPECT_TRUE(fonts->Find(UnicodeString(u"Arial"), i));
  EXPECT_TRUE(fonts->Find(UnicodeString(u"Courier New"), i));
  // Has to be set before Show, since the form is placed when it is shown.
  form->SetPosition(poScreenCenter);
  form->Show();
  EXPECT_EQ(form->Left(), (Screen->Width() - form->Width()) / 2);
  EXPECT_EQ(Screen->ActiveForm(), form);
}

}  // namespace

namespace {

// Ends a message loop the test runs after a few seconds, so that a loop
// that misses its end fails the test instead of hanging it.
struct RunWatchdog {
  // The timer belongs to the owner and not to this object, so it can outlive it. Its handler uses
  // this object, which makes the order of destruction matter.
  explicit RunWatchdog(TComponent* owner) : timer(new TTimer(owner)) {
    timer->SetInterval(5000);
    timer->OnTimer.Code = [this](TObject*) {
      fired = true;
      Application->Terminate();
    };
  }
  // Stops the timer before the object its handler points to is gone. The watchdog is a local of
  // the test, so this happens before TearDown deletes the form and the timer with it.
  ~RunWatchdog() { timer->SetEnabled(false); }
  TTimer* timer;
  // Tells a loop that ended by itself from one that was ended by the timer, because Terminated is
  // true in both cases.
  bool fired = false;
};

TEST_F(ControlsTest, RunEndsWhenTheMainFormCloses) {
  TCustomForm* saved = Application->MainForm();
  Application->SetMainForm(form);
  bool activated = false;
  form->OnActivate.Code = [&](TObject*) {
    activated = true;
    // Closing the main form ends the message loop.
    Application->QueueOnMainThread([this] { form->Close(); });
  };
  RunWatchdog watchdog(form);
  Application->Run();
  EXPECT_FALSE(watchdog.fired);
  EXPECT_TRUE(activated);
  EXPECT_TRUE(Application->Terminated());
  // The terminated state stays on the application object and would stop the loops of later tests.
  ResetTerminated();
  // Put back while the form still exists, before TearDown deletes it.
  Application->SetMainForm(saved);
}

TEST_F(ControlsTest, DeletingAControlLeavesItsParentWhole) {
  auto* a = Make<Recorder>(form, 0, 0, 10, 10);
  auto* b = Make<Recorder>(form, 0, 20, 10, 10);
  auto* c = Make<Recorder>(form, 0, 40, 10, 10);
  form->Show();
  b->SetFocus();
  delete b;
  EXPECT_EQ(form->ControlCount(), 2);
  // The gap closes: c moves from 2 to 1. Tab from a then reaches it directly.
  EXPECT_EQ(c->TabOrder(), 1);
  EXPECT_NE(form->ActiveControl(), nullptr);
  a->SetFocus();
  SimulateKey(VK_TAB);
  EXPECT_TRUE(c->Focused());
}

}  // namespace

namespace {

TEST_F(ControlsTest, MenuBarRoomKeepsTheClientArea) {
  form->SetClientSize(200, 100);
  auto* r = Make<Recorder>(form, 0, 0, 30, 30);
  form->Show();
  form->SetMenuBarHeight(20);
  EXPECT_EQ(form->ClientHeight(), 100);
  // The client height stays at 100 and the window grows: 100 + 27 + 4 + 20 = 151.
  EXPECT_EQ(form->Height(), 100 + 27 + 4 + 20);
  // The client area starts below the menu bar, so the children move down on the screen while their
  // own coordinates stay the same.
  EXPECT_EQ(r->ClientToScreen({0, 0}).y, form->Top() + 27 + 20);
  Snapshot s = Grab(form);
  EXPECT_EQ(s.Height, 100);
  EXPECT_EQ(s.Pixel(10, 20), clRed);
  EXPECT_EQ(s.Pixel(50, 50), ColorToRGB(clBtnFace));
  SimulateClick(r, {15, 5});
  EXPECT_EQ(r->clicks, 1);
  std::string file = ::testing::TempDir() + "qx_controls_menu.png";
  EXPECT_TRUE(SaveControlToPng(form, AnsiString(file)));
}

TEST_F(ControlsTest, PaintToDrawsTheControlIntoAContext) {
  auto* r = Make<Recorder>(form, 0, 0, 30, 20);
  r->fill = clLime;
  TBitmap bmp;
  bmp.SetSize(40, 30);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect(TRect(0, 0, 40, 30));
  auto* inner = Make<Recorder>(r, 10, 2, 5, 5);
  inner->fill = clPurple;
  r->PaintTo(bmp.Canvas(), 5, 5);
  // With the offset of 5 this is (20, 15) in the control, below its diagonal, which crosses x = 20
  // at about 13.
  EXPECT_EQ(bmp.Canvas()->Pixels[25][20], clLime);
  EXPECT_EQ(bmp.Canvas()->Pixels[2][2], clWhite);
  // The child starts at 5 + 10 = 15 and 5 + 2 = 7 in the bitmap, so this is its point (3, 1), off
  // its own diagonal.
  EXPECT_EQ(bmp.Canvas()->Pixels[18][8], clPurple);  // the child window too
}

}  // namespace

namespace {

class Framed : public Recorder {
 public:
  explicit Framed(TComponent* owner) : Recorder(owner) {}
  bool own_frame = false;

 protected:
  void CreateParams(TCreateParams& p) override {
    Recorder::CreateParams(p);
    p.ExStyle |= WS_EX_CLIENTEDGE;
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_NCPAINT && own_frame) {
      // A window context covers the frame as well and has its origin at the outer corner. A client
      // context would be clipped to the inside and could not reach the border.
      HDC dc = GetWindowDC(Handle());
      TBrush b;
      b.SetColor(clFuchsia);
      TRect r(0, 0, Width(), Height());
      FrameRect(dc, &r, b.Handle());
      ReleaseDC(Handle(), dc);
      // Returning here keeps the inherited frame from being painted over this one.
      return;
    }
    Recorder::Dispatch(m);
  }
};

TEST_F(ControlsTest, NonClientFrameIsPaintedAndCanBeReplaced) {
  auto* a = Make<Framed>(form, 10, 10, 60, 40);
  auto* b = Make<Framed>(form, 100, 10, 60, 40);
  b->own_frame = true;
  form->Show();
  // The edge takes 2 pixels on each side, 60 - 4 = 56, and moves the client area in by the same 2,
  // so it starts at 10 + 2 = 12 in the form.
  EXPECT_EQ(a->ClientWidth(), 56);
  EXPECT_EQ(a->ClientToScreen({0, 0}).x, form->ClientOrigin().x + 12);
  Snapshot s = Grab(form);
  EXPECT_EQ(s.Pixel(10, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(s.Pixel(15, 15), clRed);  // the client area
  EXPECT_EQ(s.Pixel(100, 10), clFuchsia);
  // The last pixel of the frame: 100 + 60 - 1 and 10 + 40 - 1.
  EXPECT_EQ(s.Pixel(159, 49), clFuchsia);
  // A click on the frame is not a client click.
  SimulateClick(a, {-1, 5});
  EXPECT_EQ(a->clicks, 0);
  // WM_NCHITTEST takes a screen position, so the point one pixel left of the client area is
  // converted first.
  EXPECT_EQ(a->Perform(WM_NCHITTEST, 0, PointToLParam(a->ClientToScreen({-1, 5}))), HTBORDER);
}

}  // namespace

namespace {

TEST_F(ControlsTest, WindowCallsOnHandles) {
  auto* r = Make<Recorder>(form, 0, 0, 30, 20);
  HWND h = r->Handle();
  EXPECT_TRUE(SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"abc")));
  EXPECT_EQ(r->Caption(), u"abc");
  char16_t buf[3];
  // The count includes the closing zero, so a buffer of 3 holds two characters and "abc" is cut to
  // "ab". The result counts the characters without the zero.
  EXPECT_EQ(SendMessage(h, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_EQ(UnicodeString(buf), u"ab");
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 3);
  // SWP_NOSIZE makes the two zeros for the size be ignored, so only the position changes.
  SetWindowPos(h, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(r->BoundsRect(), Bounds(5, 6, 30, 20));
  MoveWindow(h, 1, 2, 3, 4, TRUE);
  EXPECT_EQ(r->BoundsRect(), Bounds(1, 2, 3, 4));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(r->Visible());
  EXPECT_EQ(GetParent(h), form->Handle());
  TRect cr;
  EXPECT_TRUE(GetClientRect(h, &cr));
  EXPECT_EQ(cr, TRect(0, 0, 3, 4));
  // Sent from another thread: handled on the main thread while the sender waits.
  std::thread::id handled_on;
  r->OnMouseDown.Code = [&](TObject*, TMouseButton, TShiftState, int, int) { handled_on = std::this_thread::get_id(); };
  std::atomic<bool> done{false};
  std::thread t([&] {
    // Does not return until the main thread has handled the message, so the main thread must
    // process messages before it joins.
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    done = true;
  });
  EXPECT_TRUE(ProcessMessagesUntil([&] { return done.load(); }, 2000));
  // The other thread waits on this one: it is served until it is done.
  while (!done) ProcessMessagesFor(10);
  t.join();
  EXPECT_EQ(handled_on, std::this_thread::get_id());
  // The press above took the capture. Without this release it would still be held when the test
  // ends.
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(Mouse->Capture(), nullptr);
}

}  // namespace

namespace {

TEST_F(ControlsTest, PeekMessageTakesThePendingCharacterAndPostedMessages) {
  auto* r = Make<Recorder>(form, 0, 0, 30, 20);
  form->Show();
  r->SetFocus();
  TMsg taken;
  BOOL got = FALSE;
  r->OnKeyDown.Code = [&](TObject*, WORD& k, TShiftState) {
    // The character is already waiting while the key down is being handled, so the handler can
    // take it out of the queue. The control then gets only the key down and the key up.
    if (k == VK_SPACE) got = PeekMessage(&taken, r->Handle(), WM_CHAR, WM_CHAR, PM_REMOVE);
  };
  r->log.clear();
  SimulateKey(VK_SPACE);
  EXPECT_TRUE(got);
  EXPECT_EQ(taken.message, WM_CHAR);
  EXPECT_EQ(taken.wParam, static_cast<WPARAM>(u' '));
  EXPECT_EQ(r->Msgs(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  // Posted messages: looked at, then taken.
  PostMessage(r->Handle(), WM_USER + 1, 5, 0);
  TMsg m;
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER + 10, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 5u);
  // A range of 0 to 0 means any message. The peek before this one left the message in the queue,
  // and this one takes it, so the next call finds nothing.
  EXPECT_TRUE(PeekMessage(&m, r->Handle(), 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, r->Handle(), 0, 0, PM_REMOVE));
  r->log.clear();
  ProcessMessagesFor(10);
  for (auto& x : r->log) EXPECT_NE(x.Msg, WM_USER + 1);
  // A waiting WM_QUIT is met whatever the window and range asked for.
  PostQuitMessage(4);
  EXPECT_TRUE(PeekMessage(&m, r->Handle(), WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  // The exit code given to PostQuitMessage travels in wParam.
  EXPECT_EQ(m.wParam, 4u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(ControlsTest, PostQuitMessageEndsTheLoop) {
  form->Show();
  PostQuitMessage(0);
  RunWatchdog watchdog(form);
  // The quit was posted before the loop began. It has to be kept until Run meets it, or the
  // watchdog would end the loop.
  Application->Run();
  EXPECT_FALSE(watchdog.fired);
  EXPECT_TRUE(Application->Terminated());
  ResetTerminated();
}

}  // namespace

namespace {

TEST_F(ControlsTest, AWindowMadeAloneBecomesAChildWindow) {
  auto* r = new Recorder(nullptr);
  r->SetBounds(5, 5, 20, 20);
  HWND alone = r->Handle();  // a top-level window of its own
  r->SetParent(form);
  form->Show();
  // Giving the control a parent makes a new window for it and destroys the old one. A handle
  // fetched before SetParent must not be used afterwards.
  EXPECT_FALSE(IsWindow(alone));
  EXPECT_EQ(GetParent(r->Handle()), form->Handle());
  Snapshot s = Grab(form);
  EXPECT_EQ(s.Pixel(15, 8), clRed);
}

}  // namespace

namespace {

class ClipRecorder : public TCustomControl {
 public:
  explicit ClipRecorder(TComponent* owner) : TCustomControl(owner) {}
  std::vector<TRect> clips;

 protected:
  void Paint() override {
    // One entry for each call of Paint, so the length of the list is also the number of paints.
    clips.push_back(Canvas()->ClipRect());
    Canvas()->Brush()->SetColor(clNavy);
    Canvas()->FillRect(ClientRect());
  }
};

TEST_F(ControlsTest, PaintIsClippedToWhatWasInvalidated) {
  auto* c = Make<ClipRecorder>(form, 20, 20, 100, 80);
  form->Show();
  ProcessMessagesFor(10);
  c->Update();
  c->clips.clear();
  c->InvalidateRect(TRect(10, 10, 30, 25), false);
  c->InvalidateRect(TRect(50, 50, 60, 60), false);
  c->Update();
  // The two requests are collected and answered by a single paint at Update.
  ASSERT_EQ(c->clips.size(), 1u);
  EXPECT_EQ(c->clips[0], TRect(10, 10, 60, 60));  // the box of both parts
  // Painting outside WM_PAINT draws on the window at once.
  c->Canvas()->Brush()->SetColor(clYellow);
  c->Canvas()->FillRect(TRect(0, 0, 5, 5));
  Snapshot s = Grab(form);
  EXPECT_EQ(s.Pixel(22, 22), clYellow);
  // Point (20, 20) of the control, outside the small yellow square, so it keeps the colour from
  // the last paint.
  EXPECT_EQ(s.Pixel(40, 40), clNavy);
  // Nothing invalid: Update paints nothing.
  c->clips.clear();
  c->Update();
  EXPECT_TRUE(c->clips.empty());
  ValidateRect(c->Handle(), nullptr);
}

// Draws through its canvas, clipped, with a window scroll between two fills:
// the scroll paints on the surface itself while the window is painting.
class ScrollingPainter : public TCustomControl {
 public:
  explicit ScrollingPainter(TComponent* owner) : TCustomControl(owner) {}
  // True at first, so the paints of the first showing do not scroll. The test sets it to false for
  // one paint, and Paint sets it back.
  bool scrolled = true;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clNavy);
    Canvas()->FillRect(ClientRect());
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(TRect(0, 0, 10, 10));
    TRect band(0, 0, Width(), 10);
    if (!scrolled) ScrollWindow(Handle(), 10, 0, &band, &band);  // the red square moves right
    scrolled = true;
    // The saved state brings back the full clip after the yellow fill. Without the restore, the
    // text at (40, 40) would fall outside the clip, which ends at (30, 30).
    int saved = SaveDC(Canvas()->Handle());
    IntersectClipRect(Canvas()->Handle(), 0, 20, 30, 30);
    Canvas()->Brush()->SetColor(clYellow);
    Canvas()->FillRect(ClientRect());  // only inside the clip
    RestoreDC(Canvas()->Handle(), saved);
    Canvas()->Font()->SetColor(clBlack);
    // A clear brush draws the letter without filling the box behind it. The solid style is put
    // back for the next paint.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextOut(40, 40, "W");
    Canvas()->Brush()->SetStyle(bsSolid);
  }
};

TEST_F(ControlsTest, DrawingWhilePaintingKeepsClipsAndMeetsWindowScrolls) {
  auto* c = Make<ScrollingPainter>(form, 20, 20, 100, 80);
  form->Show();
  ProcessMessagesFor(10);
  c->scrolled = false;
  c->Invalidate();
  c->Update();
  Snapshot s = Grab(form);
  // The red square was painted at 0 to 10 and the scroll moved it to 10 to 20. A red pixel at 15
  // shows that the scroll met the fills made before it in the same paint.
  EXPECT_EQ(s.Pixel(20 + 15, 20 + 5), clRed);    // moved by the scroll
  EXPECT_EQ(s.Pixel(20 + 25, 20 + 5), clNavy);
  EXPECT_EQ(s.Pixel(20 + 5, 20 + 25), clYellow); // inside the clip
  EXPECT_EQ(s.Pixel(20 + 35, 20 + 25), clNavy);  // outside it
  bool ink = false;
  // Looks for one black pixel in a 12 by 16 area, since the exact shape of the letter depends on
  // the font in use.
  for (int y = 40; y < 56 && !ink; ++y)
    for (int x = 40; x < 52 && !ink; ++x) ink = s.Pixel(20 + x, 20 + y) == clBlack;
  EXPECT_TRUE(ink);  // text after the scroll still reaches the window
  ValidateRect(c->Handle(), nullptr);
}

}  // namespace

namespace {

TEST_F(ControlsTest, OnShowChoosesTheActiveControlOfAHiddenForm) {
  auto* a = Make<Recorder>(form, 0, 0, 10, 10);
  auto* b = Make<Recorder>(form, 0, 20, 10, 10);
  // Runs while the form is being shown and before the focus is given out, so b wins over a, which
  // is first in tab order.
  form->OnShow.Code = [&](TObject*) { form->SetActiveControl(b); };
  form->Show();
  EXPECT_TRUE(b->Focused());
  EXPECT_FALSE(a->Focused());
  form->Hide();
  // Focusing a control of a hidden form is an error, as it was.
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
}

}  // namespace

namespace {

class Thrower : public Recorder {
 public:
  explicit Thrower(TComponent* owner) : Recorder(owner) {}
  void Dispatch(TMessage& m) override {
    // Throws from the message dispatch itself and not from an event handler, on the notification
    // sent to the control for the released key.
    if (m.Msg == CN_KEYUP) throw EConvertError("from the key");
    Recorder::Dispatch(m);
  }
};

TEST_F(ControlsTest, NothingRaisedInAHandlerLeavesThroughTheEventLoop) {
  auto* t = Make<Thrower>(form, 0, 0, 20, 20);
  form->Show();
  t->SetFocus();
  // Must return normally. The exception is caught on the way out of the control and shown in one
  // box, with the full stop added to its text.
  SimulateKey('Q');
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].Request.Text, u"from the key.");
}

}  // namespace
