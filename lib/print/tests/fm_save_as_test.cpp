#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "lib/errors/print_errors.h"
#include "lib/print/fm_print_save_as.h"
#include "lib/print/print_project.h"
#include "lib/print/tests/band_fixture.h"
#include "lib/print/tests/fm_dialog_fixture.h"
#include "platform/gui/list_controls.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;

namespace {

class SaveAsDialog : public FmDialogTest {
 protected:
  void SetUp() override {
    FmDialogTest::SetUp();
    dir = CreateTempDirectory("qx-fmsaveas-");
    ASSERT_FALSE(dir.empty());
    AddGrid(band, 3, 2);
    ClearFileDialogLog();
    Application->OnException.Code = [this](TObject*, Exception* e) { errors.push_back(e->MessageA().c_str()); };
  }
  void TearDown() override {
    Application->OnException.Clear();
    std::error_code ec;
    std::filesystem::remove_all(dir.c_str(), ec);
    FmDialogTest::TearDown();
  }
  static std::string Contents(const AnsiString& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  AnsiString Write(const char* name, const std::string& bytes) const {
    const AnsiString path = dir + "/" + name;
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
    return path;
  }
  static std::vector<std::string> Names(TComboBox* cb) {
    std::vector<std::string> out;
    for (int i = 0; i < cb->Items()->Count(); ++i) out.push_back(WideToUtf8(cb->Items()->Strings(i)));
    return out;
  }
  static void Click(TControl* c) {
    SimulateClick(c, TPoint(5, 5));
    Application->ProcessMessages();
  }
  using Driver = std::function<void(TFmMPrintSaveAs*)>;
  static void Drive(const Driver& drive) {
    DriveNextModal([drive](TCustomForm* f) { drive(static_cast<TFmMPrintSaveAs*>(f)); });
  }

  AnsiString dir;
  TMPrintBand band{nullptr};
  std::vector<std::string> errors;
};

TEST_F(SaveAsDialog, SavesUnderTheValidNameIntoANewFileAndLoadsItBack) {
  const AnsiString file = dir + "/new.qbd";
  AnsiString path, name = "ignored";
  std::string shown_name;
  std::vector<std::string> list_before;
  AnswerNextFileDialog(AnsiToWide(file));
  Drive([&](TFmMPrintSaveAs* d) {
    EXPECT_EQ(d->CaptionA(), "Save band to project file");
    list_before = Names(d->CbName);
    d->EdFile->SetFocus();
    ProcessMessagesUntil([d] { return d->EdFile->Focused(); }, 2000);
    Press(VK_RETURN, TShiftState() << ssCtrl);  // opens the file dialog
    EXPECT_EQ(d->ModalResult(), mrNone);
    EXPECT_EQ(Text(d->EdFile), file.c_str());
    d->CbName->SetText(u"1st total");
    Click(d->BtnOK);
    shown_name = Text(d->CbName);
  });
  EXPECT_TRUE(TFmMPrintSaveAs::SaveExecute(&band, path, name));
  EXPECT_TRUE(list_before.empty());
  EXPECT_EQ(shown_name, "_1sttotal");
  EXPECT_EQ(name, "_1sttotal");
  EXPECT_EQ(path, file);
  ASSERT_EQ(FileDialogLog().size(), 1u);
  EXPECT_TRUE(FileDialogLog()[0].Save);
  EXPECT_EQ(FileDialogLog()[0].DefaultExt, u"qbd");
  EXPECT_EQ(FileDialogLog()[0].Filter, u"Vx5Print projects (*.qbd)|*.qbd|All files (*.*)|*.*");

  TMPrintBand loaded(nullptr);
  AnsiString lpath = file, lname;
  Drive([&](TFmMPrintSaveAs* d) {
    EXPECT_EQ(d->CaptionA(), "Load band from project file");
    EXPECT_EQ(Names(d->CbName), std::vector<std::string>{"_1sttotal"});
    EXPECT_EQ(d->CbName->ItemIndex(), 0);
    Press(VK_RETURN);
  });
  EXPECT_TRUE(TFmMPrintSaveAs::LoadExecute(&loaded, lpath, lname));
  EXPECT_EQ(lname, "_1sttotal");
  EXPECT_EQ(loaded.Columns()->Count(), 3);
  EXPECT_EQ(loaded.Rows()->Count(), 2);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveAsDialog, LoadingFromAFileWithoutBandsOkDoesNothing) {
  AnsiString path = Write("empty.qbd", "Vx5PrintProject\r\n"), name = "keep";
  TModalResult after_ok = mrOk;
  Drive([&](TFmMPrintSaveAs* d) {
    EXPECT_TRUE(Names(d->CbName).empty());
    Click(d->BtnOK);
    after_ok = d->ModalResult();
    Click(d->BtnCancel);
  });
  EXPECT_FALSE(TFmMPrintSaveAs::LoadExecute(&band, path, name));
  EXPECT_EQ(after_ok, mrNone);
  EXPECT_EQ(name, "keep");
  EXPECT_TRUE(errors.empty());
}

TEST_F(SaveAsDialog, CancelledFileDialogKeepsPathAndList) {
  const AnsiString file = dir + "/two.qbd";
  {
    TMPrintProject p(nullptr);
    p.SetPath(file);
    p.WriteBand(&band, "First");
    p.WriteBand(&band, "Second");
  }
  for (bool save : {true, false}) {
    AnsiString path = file, name;
    CancelNextFileDialog();
    Drive([&](TFmMPrintSaveAs* d) {
      Click(d->SbFile);
      EXPECT_EQ(Text(d->EdFile), file.c_str());
      EXPECT_EQ(Names(d->CbName), (std::vector<std::string>{"First", "Second"}));
      Press(VK_ESCAPE);
    });
    EXPECT_FALSE(save ? TFmMPrintSaveAs::SaveExecute(&band, path, name) : TFmMPrintSaveAs::LoadExecute(&band, path, name));
    EXPECT_EQ(path, file);
    EXPECT_TRUE(errors.empty());  // the cancel is silent
  }
}

TEST_F(SaveAsDialog, AForeignFileIsReportedAndLeftUntouched) {
  const std::string foreign_text = "not a band project\r\n";
  const AnsiString foreign = Write("foreign.qbd", foreign_text);
  // Read before the dialog shows: the error reaches the caller.
  AnsiString path = foreign, name = "x";
  EXPECT_EQ(PrintErrorOf([&] { TFmMPrintSaveAs::SaveExecute(&band, path, name); }).first, 961);

  // Chosen and written to inside the dialog: the application's handler
  // reports it and the dialog stays open.
  path = "", name = "";
  AnswerNextFileDialog(AnsiToWide(foreign));
  TModalResult after_ok = mrOk;
  std::vector<std::string> list_after;
  Drive([&](TFmMPrintSaveAs* d) {
    d->CbName->Items()->Add("Earlier");
    Click(d->SbFile);
    list_after = Names(d->CbName);
    d->CbName->SetText(u"Total");
    Click(d->BtnOK);
    after_ok = d->ModalResult();
    Click(d->BtnCancel);
  });
  EXPECT_FALSE(TFmMPrintSaveAs::SaveExecute(&band, path, name));
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(after_ok, mrNone);
  EXPECT_EQ(list_after, std::vector<std::string>{"Earlier"});
  EXPECT_EQ(Contents(foreign), foreign_text);
  EXPECT_EQ(path, "");
}

TEST_F(SaveAsDialog, LayoutAndPicture) {
  TFmMPrintSaveAs d(nullptr, &band);
  EXPECT_EQ(d.ClientWidth(), 386);
  EXPECT_EQ(d.ClientHeight(), 107);
  EXPECT_EQ(d.EdFile->BoundsRect(), TRect(88, 8, 353, 32));
  EXPECT_EQ(d.SbFile->BoundsRect(), TRect(352, 8, 377, 32));
  EXPECT_EQ(d.CbName->Left(), 88);
  EXPECT_EQ(d.CbName->Top(), 32);
  EXPECT_EQ(d.CbName->Width(), 289);
  EXPECT_EQ(d.BtnOK->BoundsRect(), TRect(72, 64, 153, 97));
  EXPECT_EQ(d.BtnCancel->BoundsRect(), TRect(240, 64, 321, 97));
  EXPECT_EQ(TPoint(d.LblFile->Left(), d.LblFile->Top()), TPoint(8, 12));
  EXPECT_EQ(TPoint(d.LblName->Left(), d.LblName->Top()), TPoint(8, 36));
  EXPECT_TRUE(d.EdFile->ReadOnly());
  d.EdFile->SetText(u"/home/user/reports/invoice.qbd");
  d.CbName->SetText(u"Total");
  EXPECT_TRUE(SaveControlToPng(&d, PngPath("print_save_as.png")));
}

}  // namespace
