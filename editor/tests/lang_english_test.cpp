// The editor with the English language file that ships beside it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/editor_pictures.h"
#include "editor/editor_program.h"
#include "editor/main_form.h"
#include "editor/print_dialog.h"
#include "editor/text_dialog.h"
#include "editor_fixture.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/tests/lang_lookup_recorder.h"
#include "lib/lang/tests/lang_shipped_file.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"

QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS();

using namespace qx::gui::testing;

namespace {

std::string Utf8(const UnicodeString& s) { return WideToUtf8(s); }

class EnglishEditor : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EnsureGuiApplication();
    RegisterEditorResources();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
  }
  void TearDown() override {
    FreeEditorForms();
    ClearMessageBoxAnswers();
    EditorTest::TearDown();
  }
};

// What a user reads, and what it says in each language.
struct Shown {
  const char* what;
  std::function<UnicodeString()> text;
  const char* english;
  const char* polish;
};

std::vector<Shown> ShownTexts() {
  return {
      {"new label caption", [] { return FrmQXEdytor->Caption(); }, "QXEdytor3 [] (New label)",
       "QXEdytor3 [] (Nowa etykieta)"},
      {"add button", [] { return FrmQXEdytor->sb_put->Caption(); }, "Add", "Dodaj"},
      {"first field", [] { return FrmQXEdytor->caption_boxes[0]->Caption(); }, " Article name", " Nazwa towaru"},
      {"text dialog title", [] { return d_text->Caption(); }, "Text", "Tekst"},
      {"text weight label", [] { return d_text->Label7->Caption(); }, "Weight:", "Grubość:"},
      {"text weights", [] { return d_text->cb_thickness->Items()->Strings(2); }, "Extra bold", "Mocno pogrubione"},
      {"italic box", [] { return d_text->cb_italic->Caption(); }, "Italic", "Pochylenie"},
      {"test print title", [] { return d_print->Caption(); }, "Test print", "Wydruk próbny"},
      {"server type label", [] { return d_print->Label1->Caption(); }, "Server type:", "Typ serwera:"},
  };
}

}  // namespace

TEST_F(EnglishEditor, TheShippedFileIsAcceptedAsStartUpChecksIt) {
  ShippedEnglishTexts en;
  ASSERT_TRUE(en.Loaded()) << "code " << en.Code();
  EXPECT_EQ(en.Language(), "EN");
  EXPECT_EQ(en.Product(), "MokWin");
  EXPECT_GT(en.Count(), 300);
}

TEST_F(EnglishEditor, EveryTextOfEveryFormHasAnEnglishEntry) {
  ShippedEnglishTexts en;
  ASSERT_TRUE(en.Loaded()) << "code " << en.Code();
  CreateEditorForms();
  std::string missed;
  for (const std::string& m : en.Missed()) missed += m + "\n";
  EXPECT_EQ(missed, "");
}

TEST_F(EnglishEditor, FormsSpeakEnglishWithTheFileAndPolishWithout) {
  {
    ShippedEnglishTexts en;
    ASSERT_TRUE(en.Loaded());
    CreateEditorForms();
    for (const Shown& s : ShownTexts()) EXPECT_EQ(Utf8(s.text()), s.english) << s.what;
    FreeEditorForms();
  }
  CreateEditorForms();
  for (const Shown& s : ShownTexts()) EXPECT_EQ(Utf8(s.text()), s.polish) << s.what;
}

TEST_F(EnglishEditor, MessagesSpeakEnglish) {
  ShippedEnglishTexts en;
  ASSERT_TRUE(en.Loaded());
  CreateEditorForms();
  auto element = std::make_unique<TextStatic>();
  element->SetText("A");
  FrmQXEdytor->label.elements.push_back(std::move(element));
  FrmQXEdytor->modified = 1;
  AnswerNextMessageBox(IDCANCEL);
  FrmQXEdytor->sb_newClick(nullptr);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Text), "The label has changed.\n\nSave the changes?");
  EXPECT_EQ(Utf8(MessageBoxLog()[0].Request.Caption), "Warning");
}
