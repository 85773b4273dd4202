// Every window of the six server builds (settings, about, splash), in both
// languages, under a real X server: each caption shows its whole text,
// clear of its neighbours, and the English windows keep the rows of the
// Polish ones. The forms are the ones each build creates at start-up, with
// the language of the command line; they have a program of their own, as
// their global names are the editor's too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/lang/lang_services.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/caption_walk.h"
#include "platform/rtl/command_line.h"
#include "platform/system/file_system.h"
#include "server/core/about_form.h"
#include "server/core/config_form.h"
#include "server/core/server_identity.h"
#include "server/core/splash_form.h"
#include "server/thermal/thermal_build.h"
#include "server/thermal/thermal_forms.h"

using namespace qx::gui::testing;
using namespace caption_walk;

namespace {

struct Build {
  const char* program;
  const TThermalBuild* thermal;  // null: the driver build
};
const Build kBuilds[] = {{"qxs_gdi", nullptr},         {"qxs_dpl", &THERMAL_DPL}, {"qxs_tspl", &THERMAL_TSPL},
                         {"qxs_zpl", &THERMAL_ZPL},    {"qxs_epl", &THERMAL_EPL}, {"qxs_mpcl", &THERMAL_MPCL}};

// One shown window: its build, its name and the form.
struct Window {
  std::string name;  // "qxs_zpl_settings"
  TForm* form;
};

// Makes each build's settings, about and splash forms as its start-up
// does, in a language ("PL": none given), and shows them one by one;
// `look` sees each one shown.
void ShowEach(const std::string& lang, const std::function<void(const Window&)>& look) {
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.program);
    std::vector<const char*> argv{b.program};
    if (lang == "EN") argv.push_back("-lang:EN");
    InitCommandLine(static_cast<int>(argv.size()), argv.data());
    TLangServices::LangInit();
    ASSERT_EQ(TLangServices::LangUsed(), AnsiString(lang));
    if (b.thermal) {
      SetThermalBuild(*b.thermal);
      SERVICE_NAME = b.thermal->identity;
    } else {
      SERVICE_NAME = ServerIdentityFromPath(b.program);
    }
    std::unique_ptr<TConfig> config(b.thermal ? new TThermalConfig(nullptr) : new TConfig(nullptr));
    std::unique_ptr<TAbout> about;
    if (b.thermal)
      about = std::make_unique<TThermalAbout>(nullptr);
    else
      about = std::make_unique<TServerAbout>(nullptr);
    std::unique_ptr<Tflash> splash(b.thermal ? new TThermalFlash(nullptr) : new Tflash(nullptr));
    const std::pair<const char*, TForm*> forms[] = {
        {"settings", config.get()}, {"about", about.get()}, {"splash", splash.get()}};
    for (const auto& [name, form] : forms) {
      form->Show();
      ProcessMessagesFor(150);
      look(Window{std::string(b.program) + "_" + name, form});
      form->Hide();
      ProcessMessagesFor(30);
    }
    splash.reset();
    about.reset();
    config.reset();
    flash = nullptr;
    About = nullptr;
    Config = nullptr;
    TLangServices::LangFree();
  }
}

class ServerWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = CreateTempDirectory("qx-server-captions-");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ForceDirectories(dir + "/reg"));
    setenv("QX_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
    EnsureGuiApplication();
  }
  void TearDown() override { unsetenv("QX_REGISTRY_DIR"); }
  AnsiString dir;
};

class ServerCaptions : public ServerWindows, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServerCaptions, EveryCaptionShowsWholeAndClearOfItsNeighbours) {
  ShowEach(GetParam(), [&](const Window& w) {
    // For a person to look at.
    SaveControlToPng(w.form, AnsiString(QX_BINARY_DIR) + "/captions_" + GetParam() + "_" + w.name + ".png");
    for (const std::string& fault : Faults(w.form)) ADD_FAILURE() << w.name << ": " << fault;
  });
}

INSTANTIATE_TEST_SUITE_P(Languages, ServerCaptions, ::testing::Values("PL", "EN"));

TEST_F(ServerWindows, EnglishWindowsKeepThePolishRows) {
  std::map<std::string, Rows> polish;
  ShowEach("PL", [&](const Window& w) { polish[w.name] = RowsOf(w.form); });
  ShowEach("EN", [&](const Window& w) {
    for (const std::string& fault : Untidy(polish[w.name], RowsOf(w.form))) ADD_FAILURE() << w.name << ": " << fault;
  });
}

}  // namespace
