// The server's forms with the English language file that ships beside the
// programs, and every text these tests look up has an English entry there.
#include <gtest/gtest.h>

#include <memory>

#include "lib/lang/tests/lang_lookup_recorder.h"
#include "lib/lang/tests/lang_shipped_file.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/images.h"
#include "platform/gui/labels.h"
#include "platform/gui/std_controls.h"
#include "platform/system/process.h"
#include "server/core/server_identity.h"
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
    auto about = std::make_unique<TServerAbout>(nullptr);
    EXPECT_EQ(WideToUtf8(config->Caption()), "Settings");
    EXPECT_EQ(WideToUtf8(config->cbDDE->Caption()), "DDE server (Mokvane)");
    EXPECT_EQ(WideToUtf8(config->Button1->Caption()), "Save");
    EXPECT_EQ(WideToUtf8(about->Caption()), "About the program");
    EXPECT_EQ(en.Missed(), std::vector<std::string>());
  }
  Config = savedConfig;
  About = savedAbout;
}

// qxs_gdi's about box is the editor's box with the server's title, its texts
// and the server identity beside the title, in Polish and in English.
TEST_F(ServerInEnglish, DriverAboutBoxIsTheEditorsBoxWithTheServersTexts) {
  EnsureGuiApplication();
  TAbout* const savedAbout = About;
  const AnsiString savedName = SERVICE_NAME;
  SERVICE_NAME = "QXS_GDI_2";
  struct Case {
    bool english;
    const char* caption;
    const char* version;
    const char* city;
  } cases[] = {{false, "Informacja o programie", "wersja", "00-001 Warszawa"},
               {true, "About the program", "version", "00-001 Warsaw, Poland"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::unique_ptr<ShippedEnglishTexts> en;
    if (c.english) en = std::make_unique<ShippedEnglishTexts>();
    {
      TServerAbout about(nullptr);
      about.Show();
      EXPECT_EQ(about.ClientWidth(), 451);
      EXPECT_EQ(about.ClientHeight(), 171);
      EXPECT_EQ(WideToUtf8(about.Caption()), c.caption);
      EXPECT_EQ(about.BorderStyle(), bsSingle);
      EXPECT_EQ(WideToUtf8(about.Label2->Caption()), "QXSerwer3");
      EXPECT_EQ(WideToUtf8(about.Label1->Caption()), c.version);
      ASSERT_NE(about.st_printer, nullptr);
      EXPECT_EQ(WideToUtf8(about.st_printer->Caption()), "QXS_GDI_2");
      EXPECT_EQ(about.l_build->Caption(), AnsiToWide(GetProgramVersionText()));
      // The icon at the top left, the background picture, the contact
      // lines in the right half and the green link with a hand cursor.
      EXPECT_TRUE(about.Image1->Visible());
      EXPECT_EQ(about.Image1->BoundsRect(), TRect(8, 8, 40, 40));
      EXPECT_FALSE(about.Image1->Picture()->Graphic() == nullptr);
      EXPECT_TRUE(about.Image3->Visible());
      EXPECT_EQ(WideToUtf8(about.Label4->Caption()), "Norvel");
      EXPECT_EQ(WideToUtf8(about.Label6->Caption()), c.city);
      EXPECT_EQ(WideToUtf8(about.Label7->Caption()), "tel./fax +48 22 000 00 00");
      EXPECT_EQ(WideToUtf8(about.l_www->Caption()), "www.norvel.pl");
      EXPECT_EQ(about.l_www->Font()->Color(), clGreen);
      EXPECT_EQ(about.l_www->Cursor(), crHandPoint);
      for (TControl* l : {static_cast<TControl*>(about.Label4), static_cast<TControl*>(about.l_www)})
        EXPECT_GE(l->Left(), 274) << l->Name();
      // The identity stands right of the title, inside the box and above
      // the contact lines.
      EXPECT_LE(about.st_printer->Top() + about.st_printer->Height(), about.Label4->Top());
      EXPECT_GE(about.st_printer->Left(), about.Label2->Left() + about.Label2->Width());
      EXPECT_LE(about.st_printer->Left() + about.st_printer->Width(), 451);
      if (en) {
        EXPECT_EQ(en->Missed(), std::vector<std::string>());
      }
    }
  }
  SERVICE_NAME = savedName;
  About = savedAbout;
}
