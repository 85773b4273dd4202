// Every caption of every editor window, in both languages, under a real X
// server: a label, check box or radio button shows its whole text, and that
// text does not run under the control beside it; and the English windows
// keep the rows of the Polish ones. The program's forms are made as main()
// makes them, with the language of the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/about/about_box.h"
#include "editor/barcode_dialog.h"
#include "editor/bc_choice_dialog.h"
#include "editor/editor_pictures.h"
#include "editor/editor_program.h"
#include "editor/graphic_dialog.h"
#include "editor/grid_dialog.h"
#include "editor/image_dialog.h"
#include "editor/label_dialog.h"
#include "editor/line_dialog.h"
#include "editor/list_dialog.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/moks_dialog.h"
#include "editor/page_layout_dialog.h"
#include "editor/print_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "lib/lang/lang_services.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tests/caption_walk.h"
#include "platform/rtl/command_line.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;
using namespace caption_walk;

namespace {

struct Window {
  const char* name;
  TForm* form;
};

// Every editor window, as CreateEditorForms made them.
std::vector<Window> EditorWindows() {
  return {{"main", FrmQXEdytor},   {"text", d_text},         {"shape", d_shape},
          {"line", d_line},        {"field", d_mok},         {"graphic", d_graphic},
          {"grid", d_grid},        {"size", d_label},        {"page", d_pagelayout},
          {"list", d_lista},       {"samples", d_moks},      {"print", d_print},
          {"barcode", d_barcode},  {"bc_choice", d_bc_choice}, {"image", d_image},
          {"about", About}};
}

// The program's forms made as main() makes them, with the language of the
// command line ("PL": none given).
void MakeEditorForms(const std::string& lang) {
  std::vector<const char*> argv{"QXEdytor"};
  if (lang == "EN") argv.push_back("-lang:EN");
  InitCommandLine(static_cast<int>(argv.size()), argv.data());
  TLangServices::LangInit();
  CreateEditorForms();
}

void FreeForms() {
  ProcessMessagesFor(50);
  FreeEditorForms();
  TLangServices::LangFree();
}

// Shows each window in turn at the screen's corner; `look` sees it shown.
void ShowEach(const std::function<void(const Window&)>& look) {
  for (const Window& w : EditorWindows()) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.form, nullptr);
    w.form->SetLeft(0);
    w.form->SetTop(0);
    w.form->Show();
    ProcessMessagesFor(150);
    look(w);
    w.form->Hide();
    ProcessMessagesFor(30);
  }
}

class EditorWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = CreateTempDirectory("qx-captions-");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ForceDirectories(dir + "/reg"));
    setenv("QX_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
    EnsureGuiApplication();
    RegisterEditorResources();
  }
  void TearDown() override { unsetenv("QX_REGISTRY_DIR"); }
  AnsiString dir;
};

class EditorCaptions : public EditorWindowsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    EditorWindowsTest::SetUp();
    MakeEditorForms(GetParam());
  }
  void TearDown() override {
    FreeForms();
    EditorWindowsTest::TearDown();
  }
};

TEST_P(EditorCaptions, EveryCaptionShowsWholeAndClearOfItsNeighbours) {
  ASSERT_EQ(TLangServices::LangUsed(), AnsiString(GetParam()));
  ShowEach([&](const Window& w) {
    // For a person to look at.
    SaveControlToPng(w.form, AnsiString(QX_BINARY_DIR) + "/captions_" + GetParam() + "_" + w.name + ".png");
    for (const std::string& fault : Faults(w.form)) ADD_FAILURE() << w.name << ": " << fault;
  });
}

INSTANTIATE_TEST_SUITE_P(Languages, EditorCaptions, ::testing::Values("PL", "EN"));

using EditorRows = EditorWindowsTest;

// A window widened for longer English captions keeps the rows of the
// Polish one: its buttons keep their size, and a caption that gained room
// stays beside its control.
TEST_F(EditorRows, EnglishWindowsKeepThePolishRows) {
  std::map<std::string, Rows> polish;
  MakeEditorForms("PL");
  ShowEach([&](const Window& w) { polish[w.name] = RowsOf(w.form); });
  FreeForms();
  MakeEditorForms("EN");
  ASSERT_EQ(TLangServices::LangUsed(), AnsiString("EN"));
  ShowEach([&](const Window& w) {
    for (const std::string& fault : Untidy(polish[w.name], RowsOf(w.form))) ADD_FAILURE() << w.name << ": " << fault;
  });
  FreeForms();
}

}  // namespace
