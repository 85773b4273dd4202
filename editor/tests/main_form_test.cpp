#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>

#include "editor/editor_pictures.h"
#include "editor/editor_program.h"
#include "editor/main_form.h"
#include "editor_fixture.h"
#include "lib/bars/tool_bar.h"
#include "lib/bars/tool_items.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/program_resources.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/system/handles.h"
#include "platform/system/named_mutex.h"
#include "platform/system/process.h"

using namespace qx::gui::testing;

namespace {

class MainForm : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
    ClearDialogAnswers();
    SetModalTimeout(5000);
  }
  void TearDown() override {
    form.reset();
    ClearMessageBoxAnswers();
    ClearDialogAnswers();
    SetModalTimeout(0);
    EditorTest::TearDown();
  }
  TFrmQXEdytor& Make(int ppi = 96) {
    form = std::make_unique<TFrmQXEdytor>(nullptr, ppi);
    return *form;
  }
  static AnsiString Caption(TControl* c) { return WideToAnsi(c->Caption()); }

  std::unique_ptr<TFrmQXEdytor> form;
};

// A changed label with one text element.
void AddText(TFrmQXEdytor& f, const char* text) {
  auto element = std::make_unique<TextStatic>();
  element->SetText(text);
  element->x1 = 5;
  element->y1 = 6;
  f.label.elements.push_back(std::move(element));
  f.modified = 1;
}

}  // namespace

TEST_F(MainForm, ASecondStartWarnsAndEndsWithoutAForm) {
  HANDLE held = CreateMutex("QXEdytor");
  ASSERT_TRUE(held);
  AnswerNextMessageBox(IDOK);
  EXPECT_EQ(RunEditor(), 0);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(WideToUtf8(MessageBoxLog()[0].Request.Text), "Program jest już uruchomiony w systemie!");
  EXPECT_EQ(WideToUtf8(MessageBoxLog()[0].Request.Caption), "QXEdytor");
  EXPECT_EQ(FrmQXEdytor, nullptr);
  CloseHandle(held);
}

TEST_F(MainForm, ScaleCatalogueAndCaptions) {
  for (int ppi : {96, 120, 144, 192}) {
    TFrmQXEdytor& f = Make(ppi);
    EXPECT_EQ(f.view.base_dpm, ppi == 96 ? 4 : ppi == 120 ? 5 : ppi == 144 ? 6 : 8);
    EXPECT_EQ(f.view.dpm, f.view.base_dpm);
    EXPECT_EQ(f.view.mag, 1.0f);
  }
  TFrmQXEdytor& f = *form;
  std::set<int> ids;
  for (int i = 0; i < kFieldCount; ++i) {
    ASSERT_NE(f.caption_boxes[static_cast<std::size_t>(i)], nullptr) << i;
    ASSERT_NE(f.count_boxes[static_cast<std::size_t>(i)], nullptr) << i;
    const int tag = static_cast<int>(f.caption_boxes[static_cast<std::size_t>(i)]->Tag());
    EXPECT_EQ(tag, f.view.mok_info[static_cast<std::size_t>(i)].field_id);
    ids.insert(tag);
    EXPECT_EQ(Caption(f.count_boxes[static_cast<std::size_t>(i)]), " ");
  }
  EXPECT_EQ(ids.size(), 339u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 339);
  EXPECT_EQ(f.caption_boxes[3]->Tag(), 36);
  EXPECT_EQ(f.caption_boxes[45]->Tag(), 24);
  EXPECT_EQ(AnsiToUtf8(Caption(f.caption_boxes[45])), " Notatki");
  EXPECT_EQ(f.caption_boxes[338]->Tag(), 339);
  EXPECT_EQ(f.bl_fields->PageCount(), 10);
  EXPECT_EQ(AnsiToUtf8(Caption(&f)), "QXEdytor3 [] (Nowa etykieta)");
  EXPECT_EQ(f.current_field_id, 1);
  EXPECT_EQ(f.view.mok_info[0].chosen, 1);
  EXPECT_TRUE(f.sb_put->Enabled());
  EXPECT_FALSE(f.sb_erase->Enabled());
}

TEST_F(MainForm, ToolbarIconsAndMarks) {
  TFrmQXEdytor& f = Make();
  TMToolBar* bar = f.toolbar_menu;
  ASSERT_EQ(bar->Icons()->Count(), 23);
  ASSERT_EQ(bar->Buttons()->Count(), 22);
  for (int n = 0; n < 22; ++n)
    EXPECT_EQ(bar->Buttons()->GetButtons(n)->Icon(), bar->Icons()->GetIcons(n)) << n;
  EXPECT_FALSE(bar->FindIcon("i_empty")->Enabled());
  EXPECT_EQ(bar->FindIcon("i_print")->Hint(), A("Wydruk próbny"));
  for (const char* name : {"i_2_1", "i_1_2", "i_1_4", "i_grid", "i_grid_snap"}) EXPECT_FALSE(f.IconMarked(name)) << name;
  EXPECT_TRUE(f.IconMarked("i_1_1"));

  f.sb_grid_showClick(nullptr);
  f.sb_grid_snapClick(nullptr);
  EXPECT_TRUE(f.IconMarked("i_grid"));
  EXPECT_TRUE(f.IconMarked("i_grid_snap"));
  EXPECT_TRUE(f.label.grid_visible);
  EXPECT_TRUE(f.label.grid_snap);
  EXPECT_EQ(f.modified, 0);
  f.sb_grid_snapClick(nullptr);
  EXPECT_FALSE(f.IconMarked("i_grid_snap"));
  f.sb_newClick(nullptr);
  EXPECT_FALSE(f.IconMarked("i_grid"));
  EXPECT_FALSE(f.label.grid_visible);
}

TEST_F(MainForm, NewLabelTakesTheRegistryDefaults) {
  {
    auto reg = EditorKey();
    reg->WriteInteger("Grid", 773);
    reg->WriteInteger("Label", 100 + 50 * 65536);
  }
  TFrmQXEdytor& f = Make();
  EXPECT_EQ(f.label.grid_x, 5);
  EXPECT_EQ(f.label.grid_y, 3);
  EXPECT_EQ(f.label.label_width, 100);
  EXPECT_EQ(f.label.label_height, 50);
}

TEST_F(MainForm, SaveThenOpenGivesTheSameLabel) {
  TFrmQXEdytor& f = Make();
  AddText(f, "Hello");
  auto field = std::make_unique<Mok>();
  field->kind = 2;
  field->field_id = 36;
  f.label.elements.push_back(std::move(field));
  f.label.grid_visible = true;
  const AnsiString path = dir + "/label one.qxs";
  AnswerNextFileDialog(AnsiToWide(path));
  f.sb_saveClick(nullptr);  // no file yet: Save As
  EXPECT_EQ(f.modified, 0);
  EXPECT_EQ(f.has_file, 1);
  EXPECT_EQ(f.form_file, path);
  EXPECT_EQ(Caption(&f), "QXEdytor3 [] (" + path + ")");

  f.sb_newClick(nullptr);  // unchanged: no question
  EXPECT_TRUE(MessageBoxLog().empty());
  EXPECT_TRUE(f.label.elements.empty());

  AnswerNextFileDialog(AnsiToWide(path));
  f.sb_openClick(nullptr);
  ASSERT_EQ(f.label.elements.size(), 2u);
  EXPECT_EQ(static_cast<TextStatic*>(f.label.elements[0].get())->Text(), "Hello");
  EXPECT_TRUE(f.label.grid_visible);
  EXPECT_TRUE(f.IconMarked("i_grid"));
  EXPECT_EQ(f.view.mok_info[3].use_count, 1);
  EXPECT_EQ(Caption(f.count_boxes[3]), "1");
  EXPECT_EQ(Caption(&f), "QXEdytor3 [] (" + path + ")");
  EXPECT_EQ(f.has_file, 1);
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(MainForm, AFileThatFailsKeepsTheLabelShown) {
  TFrmQXEdytor& f = Make();
  AddText(f, "Kept");
  f.modified = 0;
  struct Case {
    const char* bytes;
    std::size_t size;
    const char* message;
  } cases[] = {
      {"NotALabel!xxxxxxxxxxxxxx", 24, "To nie jest plik z opisem etykiety."},
      {"QXSer", 5, "Nie mogę poprawnie odczytać pliku."},
  };
  for (const Case& c : cases) {
    const AnsiString path = dir + "/bad.qxs";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(c.bytes, 1, c.size, file);
    std::fclose(file);
    ClearMessageBoxLog();
    AnswerNextFileDialog(AnsiToWide(path));
    AnswerNextMessageBox(IDOK);
    f.sb_openClick(nullptr);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(WideToUtf8(MessageBoxLog()[0].Request.Text), c.message);
    ASSERT_EQ(f.label.elements.size(), 1u);
    EXPECT_EQ(static_cast<TextStatic*>(f.label.elements[0].get())->Text(), "Kept");
  }
  // Missing file.
  ClearMessageBoxLog();
  f.fileName = dir + "/missing.qxs";
  f.open_pending = 1;
  AnswerNextMessageBox(IDOK);
  f.sb_openClick(nullptr);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(WideToUtf8(MessageBoxLog()[0].Request.Text), "Nie mogę otworzyć pliku.");
  EXPECT_EQ(f.open_pending, 0);
}

TEST_F(MainForm, ASaveThatCannotCreateItsFileSaysSo) {
  TFrmQXEdytor& f = Make();
  AddText(f, "X");
  AnswerNextMessageBox(IDOK);
  EXPECT_FALSE(f.save(dir + "/no/such/folder/a.qxs"));
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(f.modified, 1);
  EXPECT_EQ(f.has_file, 0);
}

TEST_F(MainForm, TheSaveQuestionAnswers) {
  TFrmQXEdytor& f = Make();
  // Cancel keeps everything.
  AddText(f, "A");
  AnswerNextMessageBox(IDCANCEL);
  f.sb_newClick(nullptr);
  EXPECT_EQ(f.label.elements.size(), 1u);
  EXPECT_EQ(WideToUtf8(MessageBoxLog().back().Request.Text),
            "Zawartość etykiety uległa zmianie.\n\nCzy zapisać zmiany?");
  EXPECT_EQ(WideToUtf8(MessageBoxLog().back().Request.Caption), "Uwaga");
  // Yes with a cancelled Save As keeps the label too.
  AnswerNextMessageBox(IDYES);
  CancelNextFileDialog();
  f.sb_newClick(nullptr);
  EXPECT_EQ(f.label.elements.size(), 1u);
  EXPECT_EQ(f.modified, 1);
  // Closing: the same, the window stays.
  bool can_close = true;
  AnswerNextMessageBox(IDYES);
  CancelNextFileDialog();
  f.FormCloseQuery(nullptr, can_close);
  EXPECT_FALSE(can_close);
  AnswerNextMessageBox(IDCANCEL);
  can_close = true;
  f.FormCloseQuery(nullptr, can_close);
  EXPECT_FALSE(can_close);
  // Yes with a save that works: saved, then dropped.
  const AnsiString path = dir + "/saved.qxs";
  AnswerNextMessageBox(IDYES);
  AnswerNextFileDialog(AnsiToWide(path));
  f.sb_newClick(nullptr);
  EXPECT_TRUE(f.label.elements.empty());
  EXPECT_TRUE(FileExists(path));
  // No drops the changes.
  AddText(f, "B");
  AnswerNextMessageBox(IDNO);
  can_close = false;
  f.FormCloseQuery(nullptr, can_close);
  EXPECT_TRUE(can_close);
}

TEST_F(MainForm, PrintRefusalsAndHelp) {
  TFrmQXEdytor& f = Make();
  AnswerNextMessageBox(IDOK);
  f.sb_printClick(nullptr);
  EXPECT_EQ(WideToUtf8(MessageBoxLog().back().Request.Text), "Etykieta jest pustas!");
  AddText(f, "X");
  AnswerNextMessageBox(IDOK);
  f.sb_printClick(nullptr);
  EXPECT_EQ(WideToUtf8(MessageBoxLog().back().Request.Text),
            "Etykieta uległa zmianie.\n\nAby dokonać wydruku próbnego zapisz etykietę.");
  AnswerNextMessageBox(IDOK);
  f.sb_helpClick(nullptr);
  EXPECT_EQ(WideToUtf8(MessageBoxLog().back().Request.Text), "Pomoc programu nie jest zainstalowana.");
  EXPECT_EQ(MessageBoxLog().size(), 3u);
}

TEST_F(MainForm, TheCommandLineOpensItsFile) {
  TFrmQXEdytor& f = Make();
  AddText(f, "On disk");
  const AnsiString path = dir + "/with blanks.qxs";
  ASSERT_TRUE(f.save(path));
  struct Case {
    AnsiString line;
    bool opens;
  } cases[] = {
      {path, true},
      {"\"" + path + "\"", true},
      {"-lang:EN " + path, true},
      {"/lang:EN " + path, true},
      {"-lang:ENG " + path, true},
      {"-lang:EN", false},
      {path + " " + path, false},
  };
  for (const Case& c : cases) {
    TFrmQXEdytor& g = Make();
    ClearMessageBoxLog();
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
    g.a_filename = c.line;
    g.FormShow(nullptr);
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(g.label.elements.size(), c.opens ? 1u : 0u) << c.line;
    EXPECT_EQ(g.has_file, c.opens ? 1 : 0) << c.line;
    EXPECT_EQ(MessageBoxLog().size(), c.opens || c.line == "-lang:EN" ? 0u : 1u) << c.line;
    if (c.line == "-lang:EN") {
      EXPECT_EQ(AnsiToUtf8(Caption(&g)), "QXEdytor3 [] (Nowa etykieta)");
    }
  }
}

TEST_F(MainForm, DialogsStartInTheInstallationFolder) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kInstallKey, true));
  reg.WriteString("Binaria", "C:\\Mokvane");
  TFrmQXEdytor& f = Make();
  EXPECT_EQ(f.binaria, "C:\\Mokvane");
  f.a_filename = "-lang:EN";
  f.FormShow(nullptr);
  EXPECT_EQ(WideToAnsi(f.OpenFile->InitialDir()), "C:\\Mokvane\\Etykiety");
  EXPECT_EQ(WideToAnsi(f.SaveFile->InitialDir()), "C:\\Mokvane\\Etykiety");
}

TEST_F(MainForm, PictureOfTheMainWindow) {
  TFrmQXEdytor& f = Make();
  const AnsiString png = AnsiString(QX_BINARY_DIR) + "/editor_main_window.png";
  EXPECT_TRUE(SaveControlToPng(&f, png));
  EXPECT_TRUE(FileExists(png));
}

TEST_F(MainForm, TheProgramEndsAtOnceWhileAnotherEditorRuns) {
  HANDLE held = CreateMutex("QXEdytor");
  ASSERT_TRUE(held);
  TProcessInfo info;
  ASSERT_TRUE(StartProgram(AnsiString(QX_BINARY_DIR) + "/bin/QXEdytor", {"-lang:EN"}, &info));
  std::uint32_t code = 99;
  const bool ended = WaitForProgram(info, 20000, &code);
  if (!ended) DetachProgram(info);
  EXPECT_TRUE(ended);
  EXPECT_EQ(code, 0u);
  CloseHandle(held);
}

TEST_F(MainForm, ToolCursorsAreRegisteredButTheGraphicsOne) {
  Make();
  for (int index : {TEXT_CURSOR, MOK_CURSOR, IMAGE_CURSO, SHAPE_CURSOR, LINE_CURSOR, BARCODE_CURSOR})
    EXPECT_NE(Screen->Cursors(index), Screen->Cursors(0)) << index;
  EXPECT_EQ(Screen->Cursors(GRAPHICS_CURSOR), Screen->Cursors(0));
  EXPECT_EQ(LoadCursor(nullptr, AnsiString("GRAPHICS_CURSOR")), nullptr);
  for (const char* name :
       {"TEXT_CURSOR", "MOK_CURSOR", "IMAGE_CURSOR", "SHAPE_CURSOR", "LINE_CURSOR", "BARCODE_CURSOR"}) {
    TCursorImage cursor = LoadCursorImage(name);
    EXPECT_EQ(cursor.image->Width(), 32) << name;
    EXPECT_EQ(cursor.image->Height(), 32) << name;
    EXPECT_TRUE(dynamic_cast<TBitmap&>(*cursor.image).Monochrome()) << name;
    EXPECT_EQ(cursor.hot_x, 8) << name;
    EXPECT_EQ(cursor.hot_y, 8) << name;
  }
}

TEST_F(MainForm, TheProgramsPicturesLoadByName) {
  Make();
  const std::pair<const char*, int> pictures[] = {{"i_new", 24}, {"i_print", 24}, {"i_empty", 24}, {"add", 16},
                                                  {"add2", 16},  {"remove", 16},  {"remove2", 16}, {"ok", 24},
                                                  {"cancel", 24}};
  for (const auto& [name, size] : pictures) {
    std::unique_ptr<TPicture> picture = LoadPictureResource(name);
    EXPECT_EQ(picture->Width(), size) << name;
    EXPECT_EQ(picture->Height(), size) << name;
  }
  for (const char* name : {"B_OK", "B_CANCEL"}) {
    std::unique_ptr<TBitmap> glyph = LoadBitmapResource(name);
    EXPECT_EQ(glyph->Width(), 24) << name;
    EXPECT_EQ(glyph->PixelFormat(), pf4bit) << name;
  }
  EXPECT_THROW(LoadPictureResource("i_none"), EResNotFound);
}

TEST_F(MainForm, ALanguageTextRenamesACaption) {
  TMLgTools::LgDB = new TMLgTools(nullptr);
  // The first localised caption (index 0) and the module's new-label text.
  TMLgTools::LgDB->SetEncodedString("QXEDYTOR_edytor2", "FormCreamok_nameAnsiStri", true, false, false, "", true,
                                    mlgssC, true, " Nazwa towaru", true, " Article name");
  TFrmQXEdytor& f = Make();
  EXPECT_EQ(Caption(f.caption_boxes[0]), " Article name");
  EXPECT_EQ(f.caption_boxes[0]->Tag(), 1);
  EXPECT_EQ(AnsiToUtf8(Caption(f.caption_boxes[1])), " Nazwa skr. towaru");
  form.reset();
  TMLgTools::LgDB.Free();
}
