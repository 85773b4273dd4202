// The print servers' own windows under the same real X server as the
// editor's: the splash of the built programs from bin/, read back from the
// screen while it is mapped, the driver server's about box, and a thermal
// build's about box opened from its tray menu.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/tests/editor_fixture.h"
#include "lib/lang/tests/lang_shipped_file.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/images.h"
#include "platform/gui/labels.h"
#include "platform/gui/test_support.h"
#include "platform/gui/window_calls.h"
#include "platform/system/file_system.h"
#include "platform/system/process.h"
#include "server/core/about_form.h"
#include "server/core/server_form.h"
#include "server/core/server_identity.h"
#include "server/thermal/thermal_form.h"
#include "server/thermal/thermal_forms.h"
#include "x_display.h"

using namespace qx::gui::testing;

namespace {

class ServerWindows : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EnsureGuiApplication();
    ASSERT_TRUE(x.Ok()) << "no X server with the XTest extension (run under xvfb-run)";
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
      started = false;
    }
    unsetenv("QX_DDE_DIR");
    unsetenv("QX_PRINT_DIR");
    EditorTest::TearDown();
  }

  // The topmost window of exactly `size` that came since `before`.
  TRect WaitForWindowOfSize(const std::vector<TRect>& before, TSize size, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const TRect w = x.NewWindow(before);
      if (w.Width() == size.cx && w.Height() == size.cy) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return TRect();
  }

  XDisplay x;
  TProcessInfo program;
  bool started = false;
};

// The splash of a driver and of a thermal build, started as a shop starts
// them: while it is mapped, its area shows the picture and the names, not
// what lay beneath it.
TEST_F(ServerWindows, SplashIsPaintedWhileItIsMapped) {
  const TSize screen(1280, 1024), splash(293, 425);
  const TRect area((screen.cx - splash.cx) / 2, (screen.cy - splash.cy) / 2, (screen.cx + splash.cx) / 2,
                   (screen.cy + splash.cy) / 2);
  for (const char* name : {"qxs_gdi", "qxs_tspl"}) {
    SCOPED_TRACE(name);
    XDisplay::Pump(100);
    const XDisplay::Pixels beneath = x.Read(area);
    const std::vector<TRect> before = x.TopWindows();
    started = StartProgram(AnsiString(QX_BINARY_DIR) + "/bin/" + name, {}, &program);
    ASSERT_TRUE(started);
    const TRect w = WaitForWindowOfSize(before, splash, 5000);
    ASSERT_EQ(w.Width(), splash.cx) << "no splash came up";
    ASSERT_EQ(w, area) << "the splash is not centred on the screen";
    // Well inside its 1.8 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(x.NewWindow(before), w) << "the splash went before it was looked at";
    const XDisplay::Pixels shown = x.Read(w);
    x.Shot(w, std::string("splash_") + name);
    const int changed = shown.Differences(beneath);
    EXPECT_GT(changed, splash.cx * splash.cy * 8 / 10)
        << "only " << changed << " pixels differ from what lay beneath: the splash was not painted";
    // The white ground of the name line and the black of the letters.
    EXPECT_GT(shown.Count(clWhite), 2000);
    EXPECT_GT(shown.Count(clBlack), 500);
    kill(program.pid, SIGTERM);
    std::uint32_t code = 0;
    EXPECT_TRUE(WaitForProgram(program, 10000, &code));
    started = false;
  }
}

// qxs_gdi's about box on the screen, in Polish and in English: the editor's
// box (451 x 171, its icon and contact lines, the green link) with the
// server's title and identity.
TEST_F(ServerWindows, DriverAboutBoxIsTheEditorsBox) {
  const AnsiString savedName = SERVICE_NAME;
  SERVICE_NAME = "QXS_GDI";
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "EN" : "PL");
    std::unique_ptr<ShippedEnglishTexts> en;
    if (english) en = std::make_unique<ShippedEnglishTexts>();
    TServerAbout about(nullptr);
    const std::vector<TRect> before = x.TopWindows();
    about.Show();
    XDisplay::Pump(300);
    const TRect client = ScreenRectOf(&about);
    EXPECT_EQ(client.Width(), 451);
    EXPECT_EQ(client.Height(), 171);
    const TRect window = x.NewWindow(before);
    EXPECT_GE(window.Width(), 451);
    EXPECT_EQ(WideToUtf8(about.Caption()), english ? "About the program" : "Informacja o programie");
    x.Shot(window, english ? "about_qxs_gdi_en" : "about_qxs_gdi_pl");
    // The icon has its black bars and white label, the link is green, and
    // the identity is written right of the title.
    const XDisplay::Pixels icon = x.Read(ScreenRectOf(about.Image1));
    EXPECT_GT(icon.Count(clBlack), 20);
    EXPECT_GT(icon.Count(clWhite), 100);
    EXPECT_GT(x.Read(ScreenRectOf(about.l_www)).Count(clGreen), 20);
    EXPECT_GT(x.Read(ScreenRectOf(about.st_printer)).Count(clBlack), 50);
    EXPECT_GT(x.Read(ScreenRectOf(about.Label7)).Count(clBlack), 50);
    about.Hide();
    XDisplay::Pump(100);
  }
  SERVICE_NAME = savedName;
}

// A thermal build's about box as its tray menu opens it, in Polish and in
// English: the program's icon at the top left and the faint picture behind
// the texts, as the editor's box shows them, and no push button: Enter and
// Space leave it shown, Esc closes it, and its title bar offers the close
// button.
TEST_F(ServerWindows, ThermalAboutBoxHasItsPicturesAndNoButton) {
  const AnsiString savedName = SERVICE_NAME;
  SERVICE_NAME = "QXS_ZPL";
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "EN" : "PL");
    std::unique_ptr<ShippedEnglishTexts> en;
    if (english) en = std::make_unique<ShippedEnglishTexts>();
    TThermalSerwer server(nullptr);
    TThermalAbout about(nullptr);
    ASSERT_EQ(About, &about);
    for (int i = 0; i < about.ControlCount(); ++i)
      EXPECT_EQ(dynamic_cast<TButtonControl*>(about.Controls(i)), nullptr) << about.Controls(i)->Name();

    // The tray icon's click: the menu comes up at the pointer, and the
    // keyboard picks its second item, "O programie", once it is there.
    x.MoveTo(TPoint(500, 300));
    const std::vector<TRect> before = x.TopWindows();
    bool picked = false;
    int ticks = 0;
    TTimer pick(nullptr);
    pick.SetInterval(100);
    TNotifyEvent onTimer;
    onTimer.Code = [&](TObject*) {
      if (picked) return;
      const TRect menu = x.NewWindow(before);
      if (menu.Width() <= 0 && ++ticks < 100) return;
      picked = true;
      if (menu.Width() <= 0) return;
      x.Shot(menu, english ? "thermal_tray_menu_en" : "thermal_tray_menu_pl");
      for (const char* key : {"Down", "Down", "Return"}) x.Key(key);
    };
    pick.SetOnTimer(onTimer);
    PostMessage(server.Handle(), WM_TRAYNOTIFY, 1, WM_RBUTTONUP);
    ASSERT_TRUE(ProcessMessagesUntil([&] { return about.Visible(); }, 15000)) << "the menu did not show the box";
    pick.SetEnabled(false);
    XDisplay::Pump(300);

    const TRect client = ScreenRectOf(&about);
    const TRect window = x.NewWindow(before);
    ASSERT_GE(window.Width(), client.Width());
    x.Shot(window, english ? "about_qxs_zpl_en" : "about_qxs_zpl_pl");
    EXPECT_TRUE(x.HintsOf(window).close) << "the title bar offers no close button";
    // The icon: 32 x 32 at the top left, its black bars on a white label.
    const TRect icon = ScreenRectOf(about.Image1);
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    EXPECT_LE(icon.Left - client.Left, 16);
    EXPECT_LE(icon.Top - client.Top, 16);
    const XDisplay::Pixels iconPixels = x.Read(icon);
    EXPECT_GT(iconPixels.Count(clBlack), 20);
    EXPECT_GT(iconPixels.Count(clWhite), 100);
    // The decorative picture: light, coloured bars on the form's ground.
    const TColor ground = ColorToRGB(clBtnFace);
    const XDisplay::Pixels picture = x.Read(ScreenRectOf(about.Image3));
    const int faint = static_cast<int>(std::count_if(picture.colours.begin(), picture.colours.end(), [&](TColor c) {
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      return c != ground && std::min({r, g, b}) >= 180 && b > r + 8;
    }));
    EXPECT_GT(faint, 1000) << "no faint picture behind the texts";
    EXPECT_GT(x.Read(ScreenRectOf(about.st_printer)).Count(clBlack), 50);

    for (const char* key : {"Return", "space"}) {
      x.Key(key);
      XDisplay::Pump(200);
      EXPECT_TRUE(about.Visible()) << key << " closed the box";
    }
    x.Key("Escape");
    EXPECT_TRUE(ProcessMessagesUntil([&] { return !about.Visible(); }, 5000)) << "Esc left the box shown";
    XDisplay::Pump(100);
  }
  SERVICE_NAME = savedName;
}

}  // namespace
