// The server's forms with the English language file that ships beside the
// programs, and every text these tests look up has an English entry there.
#include <gtest/gtest.h>

#include <memory>

#include "lib/lang/tests/lang_lookup_recorder.h"
#include "lib/lang/tests/lang_shipped_file.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/std_controls.h"
#include "server/core/about_form.h"
#include "server/core/config_form.h"
#include "server_test_support.h"

QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS();

class ServerInEnglish : public ServerRegistryTest {};

TEST_F(ServerInEnglish, SettingsAndAboutSpeakEnglish) {
  EnsureGuiApplication();
  ShippedEnglishTexts en;
  ASSERT_TRUE(en.Loaded()) << "code " << en.Code();
  TConfig* const savedConfig = Config;
  TAbout* const savedAbout = About;
  {
    auto config = std::make_unique<TConfig>(nullptr);
    auto about = std::make_unique<TAbout>(nullptr);
    EXPECT_EQ(WideToUtf8(config->Caption()), "Settings");
    EXPECT_EQ(WideToUtf8(config->cbDDE->Caption()), "DDE server (Mokvane)");
    EXPECT_EQ(WideToUtf8(config->Button1->Caption()), "Save");
    EXPECT_EQ(WideToUtf8(about->Caption()), "About");
    EXPECT_EQ(en.Missed(), std::vector<std::string>());
  }
  Config = savedConfig;
  About = savedAbout;
}
