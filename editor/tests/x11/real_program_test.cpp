// The built program itself, QXEdytor from bin/, started as a user starts it
// under a real X server and driven only through the server: the pointer is
// moved and pressed by XTest, and what it shows is read back from the
// screen. Nothing of the editor runs inside this test process.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editor/tests/editor_fixture.h"
#include "platform/gui/gui_app.h"
#include "platform/system/file_system.h"
#include "platform/system/process.h"
#include "x_display.h"

namespace {

// Light enough to be a dialog's face or a white field (each channel at
// least 0xC0); black is what an unpainted window shows.
bool Light(TColor c) { return (c & 0xFF) >= 0xC0 && ((c >> 8) & 0xFF) >= 0xC0 && ((c >> 16) & 0xFF) >= 0xC0; }

class RealEditor : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The pointer helpers let this process's own loop run between moves.
    EnsureGuiApplication();
    ASSERT_TRUE(x.Ok()) << "no X server with the XTest extension (run under xvfb-run)";
    ASSERT_TRUE(ForceDirectories(dir + "/dde"));
    ASSERT_TRUE(ForceDirectories(dir + "/print"));
    setenv("QX_DDE_DIR", (dir + "/dde").c_str(), 1);
    setenv("QX_PRINT_DIR", (dir + "/print").c_str(), 1);
  }
  void TearDown() override {
    if (started) {
      kill(program.pid, SIGTERM);
      std::uint32_t code = 0;
      if (!WaitForProgram(program, 5000, &code)) {
        kill(program.pid, SIGKILL);
        WaitForProgram(program, 5000, &code);
      }
    }
    unsetenv("QX_DDE_DIR");
    unsetenv("QX_PRINT_DIR");
    EditorTest::TearDown();
  }

  // Starts bin/QXEdytor and waits for its main window (the one large
  // top-level window).
  TRect Start() {
    const std::vector<TRect> before = x.TopWindows();
    started = StartProgram(AnsiString(QX_BINARY_DIR) + "/bin/QXEdytor", {}, &program);
    if (!started) return TRect();
    return WaitForWindow(before, 800, 10000);
  }
  // The topmost window that came since `before`, at least `min_width`
  // wide, once it shows.
  TRect WaitForWindow(const std::vector<TRect>& before, int min_width, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const TRect w = x.NewWindow(before);
      if (w.Width() >= min_width) {
        // A moment for the first paint to reach the screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return x.NewWindow(before);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return TRect();
  }
  // The share of light and of black pixels in an area of the screen.
  struct Shares {
    double light = 0, black = 0;
  };
  Shares Look(const TRect& r) const {
    const XDisplay::Pixels p = x.Read(r);
    Shares s;
    if (p.colours.empty()) return s;
    int light = 0, black = 0;
    for (TColor c : p.colours) {
      light += Light(c);
      black += (c & 0xFFFFFF) == 0;
    }
    s.light = double(light) / double(p.colours.size());
    s.black = double(black) / double(p.colours.size());
    return s;
  }

  XDisplay x;
  TProcessInfo program;
  bool started = false;
};

}  // namespace

// The text tool switched on in the tool bar and the canvas pressed, by
// mouse: the text dialog comes up painted, its face light from edge to
// edge and not a black rectangle.
TEST_F(RealEditor, ATextPlacedByMouseOpensAPaintedDialog) {
  const TRect main = Start();
  ASSERT_TRUE(started) << "bin/QXEdytor did not start";
  ASSERT_GT(main.Width(), 0) << "no main window came up";
  const TPoint o(main.Left, main.Top);
  x.Shot(main, "real_main");
  // The main window itself is painted: its tool bar is light.
  EXPECT_GT(Look(TRect(o.x, o.y, o.x + 500, o.y + 50)).light, 0.6);

  // "Tekst" is the tool bar's ninth button; the label's white page begins
  // below the rulers, right of the field panel.
  x.Click(TPoint(o.x + 363, o.y + 25));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<TRect> before = x.TopWindows();
  x.Click(TPoint(o.x + 420, o.y + 150));
  const TRect dialog = WaitForWindow(before, 200, 5000);
  ASSERT_GT(dialog.Width(), 0) << "no dialog came up after the canvas was pressed";
  x.Shot(dialog, "real_text_dialog");
  const Shares whole = Look(dialog);
  EXPECT_LT(whole.black, 0.1) << "the dialog is black: its paint never reached the screen";
  EXPECT_GT(whole.light, 0.6);
  // The button row along its bottom edge is painted too.
  const Shares bottom = Look(TRect(dialog.Left, dialog.Bottom - 40, dialog.Right, dialog.Bottom));
  EXPECT_GT(bottom.light, 0.6);
}
