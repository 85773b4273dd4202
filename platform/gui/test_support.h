#pragma once
// What tests (and headless runs) use to drive the GUI without a person:
// answers for message boxes, a driver for the next modal form, simulated
// mouse and keyboard input that goes the way real input goes, bounded waits
// on the event loop, and pictures of forms and controls as PNG files.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/rtl/threads.h"

namespace qx::gui::testing {

// A message box as it was asked for.
struct MessageBoxRequest {
  UnicodeString Text;
  UnicodeString Caption;
  UINT Flags = 0;
};

// The next message box returns `id` without being shown. Answers queue up:
// each box takes the oldest one.
void AnswerNextMessageBox(int id);
// Every message box goes to this handler (which returns the button ID)
// until it is cleared with nullptr; queued answers come first.
void SetMessageBoxHandler(std::function<int(const MessageBoxRequest&)> handler);
// Message boxes shown so far (with their answers), and clearing them.
struct MessageBoxRecord {
  MessageBoxRequest Request;
  int Answer = 0;
};
const std::vector<MessageBoxRecord>& MessageBoxLog();
void ClearMessageBoxLog();
void ClearMessageBoxAnswers();

// The next ShowModal runs `driver` with the form once the form is shown
// and its modal loop runs (set controls, press a button, set ModalResult).
// Drivers queue up like message box answers. When the driver returns and
// the form's ModalResult is still mrNone, the form is given `fallback`.
void DriveNextModal(std::function<void(TCustomForm* form)> driver, TModalResult fallback = mrCancel);
void ClearModalDrivers();
// Ends every modal loop after ms milliseconds with mrCancel (0 = never).
void SetModalTimeout(int ms);

// Lets the event loop work until cond() holds or timeout_ms passed;
// returns cond().
bool ProcessMessagesUntil(const std::function<bool()>& cond, int timeout_ms);
// Lets the event loop work for about ms milliseconds.
void ProcessMessagesFor(int ms);

// Simulated input. Mouse: msg is WM_MOUSEMOVE, WM_LBUTTONDOWN, ... (also
// the double-click and wheel messages); the point is in the client
// coordinates of `control`. The event goes to the window under that point
// (or the window holding the capture), through Qt, as a real one would.
void SimulateMouse(TControl* control, UINT msg, TPoint client, TShiftState shift = TShiftState());
void SimulateMouseWheel(TControl* control, TPoint client, int delta, TShiftState shift = TShiftState());
// A click: move, press, release.
void SimulateClick(TControl* control, TPoint client, TMouseButton button = mbLeft);
// Keys go to the window with the focus (or `to`, when given): press and
// release of a virtual key with its character (letters follow ssShift).
void SimulateKey(WORD vk, TShiftState shift = TShiftState(), TWinControl* to = nullptr);
void SimulateKeyDown(WORD vk, TShiftState shift = TShiftState(), TWinControl* to = nullptr);
void SimulateKeyUp(WORD vk, TShiftState shift = TShiftState(), TWinControl* to = nullptr);
// Types text (each character a key press with that character).
void SimulateText(const UnicodeString& text, TWinControl* to = nullptr);

// Paints a form or control (with its children) and saves it as PNG.
bool SaveControlToPng(TControl* control, const UnicodeString& file_name);
bool SaveControlToPng(TControl* control, const AnsiString& file_name);
// Its pixels as a bitmap (0xAARRGGBB rows); empty when nothing to paint.
struct Snapshot {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  TColor Pixel(int x, int y) const;  // as TColor (0x00BBGGRR)
};
Snapshot Grab(TControl* control);

// Application->Terminate() is for good in a program; tests that ran the
// message loop to its end make the application usable again with this.
void ResetTerminated();

// A virtual clock for as long as it lives (one at a time, main thread):
// GetTickCount follows it, Sleep advances it at once without delivering
// anything, and window timers, TTimer and the hint timers started while it
// is installed run on it. Advance moves it on and delivers every timer due
// on the way in the order of their due times, by the same path as real
// timer messages (WM_TIMER to the window).
class VirtualClock : public TClockSource {
 public:
  VirtualClock();
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  std::uint64_t Now() const { return now_.load(); }
  void Advance(std::uint32_t ms);
  std::uint64_t NowMs() override { return now_.load(); }
  void SleepMs(std::uint32_t ms) override;

 private:
  std::atomic<std::uint64_t> now_;
};

// Number of MessageBeep calls so far.
int BeepCount();

}  // namespace qx::gui::testing
