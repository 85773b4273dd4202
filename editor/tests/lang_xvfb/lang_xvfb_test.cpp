// The editor under a real X server, started as a user starts it: this test
// program lies in bin/ beside QXEdytor and QXEN.mlg, so the language
// service finds the English file exactly where the editor finds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/editor_pictures.h"
#include "editor/editor_program.h"
#include "editor/main_form.h"
#include "editor/print_dialog.h"
#include "editor/text_dialog.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/lang_services.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/gui_lang.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;

namespace {

std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }

class EditorUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    // A registry without a "Language" value: the command line alone decides.
    dir = CreateTempDirectory("qx-lang-x-");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ForceDirectories(dir + "/reg"));
    setenv("QX_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
    EnsureGuiApplication();
    RegisterEditorResources();
  }
  void TearDown() override {
    // Closed first, as the user closes them: a window that still shows
    // hands its focus around while its controls go.
    for (TForm* f : {static_cast<TForm*>(d_text), static_cast<TForm*>(FrmQXEdytor)})
      if (f) f->Hide();
    ProcessMessagesFor(50);
    FreeEditorForms();
    TLangServices::LangFree();
    unsetenv("QX_REGISTRY_DIR");
  }
  // Starts as main() and RunEditor do: command line, language, forms; then
  // shows the main window and the text dialog and lets X draw them.
  void Start(std::vector<const char*> argv) {
    argv.insert(argv.begin(), "QXEdytor");
    InitCommandLine(static_cast<int>(argv.size()), argv.data());
    TLangServices::LangInit();
    CreateEditorForms();
    FrmQXEdytor->Show();
    d_text->Show();
    ProcessMessagesFor(300);
  }
  // A picture of what the user sees, for a person to look at.
  void Picture(TControl* c, const std::string& name) {
    EXPECT_TRUE(SaveControlToPng(c, AnsiString(QX_BINARY_DIR) + "/lang_x_" + name + ".png"));
  }

  AnsiString dir;
};

}  // namespace

TEST_F(EditorUnderX, WithLangEnTheEditorFindsItsEnglishFileAndSpeaksEnglish) {
  ASSERT_TRUE(FileExists(ProgramFolder() + "QXEN.mlg")) << ProgramFolder();
  Start({"-lang:EN"});
  EXPECT_EQ(TLangServices::LangUsed(), "EN");
  // Accepted: nothing logged beside it, and the database holds its texts.
  EXPECT_FALSE(FileExists(ProgramFolder() + "QXEN.log"));
  EXPECT_GT(TMLgTools::LgDB->GetStringCount(), 300);
  EXPECT_EQ(UiLanguage(), "EN");
  EXPECT_TRUE(UiTranslationLoaded());

  EXPECT_EQ(Utf8(FrmQXEdytor->Caption()), "QXEdytor3 [] (New label)");
  EXPECT_EQ(Utf8(FrmQXEdytor->sb_put->Caption()), "Add");
  EXPECT_EQ(Utf8(FrmQXEdytor->caption_boxes[0]->Caption()), " Article name");
  EXPECT_EQ(Utf8(d_text->Caption()), "Text");
  EXPECT_EQ(Utf8(d_text->Label7->Caption()), "Weight:");
  EXPECT_EQ(Utf8(d_print->Caption()), "Test print");
  EXPECT_STREQ(MessageBoxButtonText(IDCANCEL), "Cancel");
  Picture(FrmQXEdytor, "en_main");
  Picture(d_text, "en_text");
}

TEST_F(EditorUnderX, WithoutTheOptionTheEditorStaysPolish) {
  Start({});
  EXPECT_EQ(TLangServices::LangUsed(), "PL");
  EXPECT_EQ(UiLanguage(), "PL");
  EXPECT_TRUE(UiTranslationLoaded());
  EXPECT_EQ(Utf8(FrmQXEdytor->Caption()), "QXEdytor3 [] (Nowa etykieta)");
  EXPECT_EQ(Utf8(FrmQXEdytor->sb_put->Caption()), "Dodaj");
  EXPECT_EQ(Utf8(d_text->Caption()), "Tekst");
  EXPECT_EQ(Utf8(d_text->Label7->Caption()), "Grubość:");
  EXPECT_STREQ(MessageBoxButtonText(IDCANCEL), "Anuluj");
  Picture(FrmQXEdytor, "pl_main");
}
