// The built program itself, QXEdytor from bin/, started as a user starts it
// under a real X server and driven only through the server: the pointer is
// moved and pressed by XTest, and what it shows is read back from the
// screen. Nothing of the editor runs inside this test process.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // No DDE folder yet: the library makes it, readable by the user alone.
    ASSERT_TRUE(ForceDirectories(dir + "/print"));
    setenv("QX_DDE_DIR", (dir + "/dde").c_str(), 1);
    setenv("QX_PRINT_DIR", (dir + "/print").c_str(), 1);
  }
  void TearDown() override {
    EndServers();
    if (!old_folder.empty()) std::filesystem::current_path(old_folder);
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

  // The print servers the editor started for this test: the ones whose
  // environment names this test's DDE folder.
  void EndServers() {
    const std::string mark = "QX_DDE_DIR=" + std::string(dir) + "/dde";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string pid = e.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream env(e.path() / "environ", std::ios::binary);
      const std::string all((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
      std::error_code ec2;
      const std::string exe = std::filesystem::read_symlink(e.path() / "exe", ec2).string();
      if (exe.size() >= 8 && exe.compare(exe.size() - 8, 8, "/qxs_gdi") == 0 && all.find(mark + '\0') != std::string::npos)
        kill(std::stoi(pid), SIGTERM);
    }
  }
  // The first PDF file in the print folder, waited for.
  std::string WaitForPdf(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(std::string(dir) + "/print", ec))
        if (e.path().extension() == ".pdf" && e.file_size(ec) > 0) return e.path().string();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::string();
  }
  // Presses at a point and waits for the window it opens.
  TRect ClickForWindow(TPoint at, int min_width) {
    const std::vector<TRect> before = x.TopWindows();
    x.Click(at);
    return WaitForWindow(before, min_width, 5000);
  }
  // Presses at a point and waits until the window `w` is gone.
  bool ClickToClose(TPoint at, const TRect& w) {
    x.Click(at);
    for (int i = 0; i < 50; ++i) {
      const std::vector<TRect> now = x.TopWindows();
      if (std::find(now.begin(), now.end(), w) == now.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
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
  std::filesystem::path old_folder;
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

// A label built, saved and test-printed with the mouse; only the file name
// is typed. The editor starts the print server itself, and the PDF printer
// writes the page.
TEST_F(RealEditor, ALabelBuiltByMouseIsSavedAndTestPrintedToAPdf) {
  // The save dialog opens in the current folder.
  old_folder = std::filesystem::current_path();
  std::filesystem::current_path(std::string(dir));
  const TRect main = Start();
  ASSERT_GT(main.Width(), 0) << "no main window came up";
  const TPoint o(main.Left, main.Top);
  auto at = [](const TRect& r, int dx, int dy) { return TPoint(r.Left + dx, r.Top + dy); };

  // A text: the tool, a press on the page, Ok.
  x.Click(TPoint(o.x + 363, o.y + 25));
  const TRect text = ClickForWindow(TPoint(o.x + 420, o.y + 150), 200);
  ASSERT_GT(text.Width(), 0) << "no text dialog";
  ASSERT_TRUE(ClickToClose(at(text, 378, 305), text)) << "Ok did not close the text dialog";

  // A line: the tool, a drag over the page, Ok.
  x.Click(TPoint(o.x + 237, o.y + 25));
  std::vector<TRect> before = x.TopWindows();
  x.Drag(TPoint(o.x + 428, o.y + 320), TPoint(o.x + 568, o.y + 320));
  x.Release();
  const TRect line = WaitForWindow(before, 200, 5000);
  ASSERT_GT(line.Width(), 0) << "no line dialog";
  ASSERT_TRUE(ClickToClose(at(line, 202, 183), line)) << "Ok did not close the line dialog";

  // Saved under a typed name.
  const TRect save = ClickForWindow(TPoint(o.x + 111, o.y + 25), 300);
  ASSERT_GT(save.Width(), 0) << "no save dialog";
  x.Type("etykieta");
  x.Key("Return");
  for (int i = 0; i < 50 && !FileExists(dir + "/etykieta.qxs"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(FileExists(dir + "/etykieta.qxs"));

  // The test print: the driver server type QXS_GDI (the seventh of 17)
  // chosen from its list, then "Drukuj".
  const TRect print = ClickForWindow(TPoint(o.x + 885, o.y + 25), 300);
  ASSERT_GT(print.Width(), 0) << "no test print dialog";
  const TRect list = ClickForWindow(at(print, 140, 36), 50);
  ASSERT_GT(list.Height(), 0) << "the server type list did not open";
  x.Click(TPoint((list.Left + list.Right) / 2, list.Top + list.Height() * 13 / 34));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  x.Shot(print, "real_print_dialog");
  x.Click(at(print, 435, 75));
  const std::string pdf = WaitForPdf(30000);
  x.Shot(print, "real_print_done");
  ASSERT_FALSE(pdf.empty()) << "no PDF was printed";
}
