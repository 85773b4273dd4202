// Common dialogs answered by tests, and tray icons where no tray exists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tray.h"

using namespace qx::gui::testing;

namespace {

// Runs the file, colour and font dialogs without a user: a test queues answers, calls Execute,
// then compares the result with the logs of what was asked. Queued answers are used up in order,
// and with none left a dialog counts as cancelled. The answers and logs are shared by the whole
// process, so the DialogsTest fixture clears them before each test. The tray test instead drives
// Shell_NotifyIcon directly and lets TrayForm collect the callback messages.
UnicodeString W8(const std::string& s) { return UnicodeString(s.begin(), s.end()); }

class DialogsTest : public ::testing::Test {
 protected:
  // An answer left over from an earlier test would be taken by the next Execute, so the queues are
  // emptied first. The process id in the folder name keeps test processes running side by side
  // apart.
  void SetUp() override {
    ClearDialogAnswers();
    ClearFileDialogLog();
    ClearMessageBoxAnswers();
    ClearMessageBoxLog();
    dir = ::testing::TempDir() + "qx_dialogs_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    existing = dir + "istniejacy.lbl";
    FILE* f = std::fopen(existing.c_str(), "wb");
    // A fatal failure in SetUp keeps the test body from running without its file.
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
  }
  void TearDown() override {
    // The error_code overload reports a failed removal here instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, existing;
};

TEST_F(DialogsTest, OpenDialogTakesTheAnswerAndChecksExistence) {
  TOpenDialog dlg(nullptr);
  dlg.SetFilter("Etykiety (*.lbl)|*.lbl|Wszystkie pliki|*.*");
  dlg.SetDefaultExt("lbl");
  dlg.SetTitle("Otwórz etykietę");
  dlg.SetOptions(dlg.Options() << ofFileMustExist);
  // The filter alternates descriptions and masks between bars, so four parts make two pairs, with
  // the mask second.
  auto pairs = TOpenDialog::ParseFilter(dlg.Filter());
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].second, u"*.*");
  // Not there: the dialog says so and asks again; then a name without its
  // extension gets the default one.
  AnswerNextFileDialog(W8(dir + "brak.lbl"));
  AnswerNextFileDialog(FileDialogAnswer{{W8(dir + "istniejacy")}, 2});
  AnswerNextMessageBox(IDOK);
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), W8(existing));
  EXPECT_EQ(dlg.FilterIndex(), 2);
  ASSERT_EQ(dlg.Files()->Count(), 1);
  // Both attempts are logged, the rejected name as well as the accepted one, although Execute was
  // called once.
  ASSERT_EQ(FileDialogLog().size(), 2u);
  EXPECT_EQ(FileDialogLog()[0].Filter, dlg.Filter());
  EXPECT_FALSE(FileDialogLog()[0].Save);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_NE(MessageBoxLog()[0].Request.Text.find(u"brak.lbl"), UnicodeString::npos);
  // Cancelled: false, the name stays.
  CancelNextFileDialog();
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), W8(existing));
  // No answer and no display: cancelled at once.
  EXPECT_FALSE(dlg.Execute());
  // Several files.
  dlg.SetOptions(TOpenOptions{ofAllowMultiSelect});
  // The second file does not exist, yet it is accepted: the new option set replaced the old one,
  // and ofFileMustExist went with it.
  AnswerNextFileDialog(FileDialogAnswer{{W8(existing), W8(dir + "b.lbl")}, 0});
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Files()->Count(), 2);
}

TEST_F(DialogsTest, SaveDialogAsksBeforeReplacingAFile) {
  TSaveDialog dlg(nullptr);
  dlg.SetOptions(dlg.Options() << ofOverwritePrompt);
  dlg.SetDefaultExt("lbl");
  // No: asked again, then a new name.
  AnswerNextFileDialog(W8(existing));
  AnswerNextMessageBox(IDNO);
  AnswerNextFileDialog(W8(dir + "nowy"));
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), W8(dir + "nowy.lbl"));
  // The one question was about the existing file; the new name, completed to nowy.lbl, is not on
  // disk and raises none.
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  // The mask keeps only the button bits, so icon or default-button flags do not disturb the
  // comparison.
  EXPECT_EQ(MessageBoxLog()[0].Request.Flags & MB_TYPEMASK, MB_YESNO);
  // Yes: the existing file is taken.
  AnswerNextFileDialog(W8(existing));
  AnswerNextMessageBox(IDYES);
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), W8(existing));
  // No, and then cancelled: false.
  AnswerNextFileDialog(W8(existing));
  AnswerNextMessageBox(IDNO);
  // After No the dialog asks for a name again, finds no queued answer and ends as cancelled.
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(FileDialogLog().back().Save);
  // Without the option nothing is asked.
  ClearMessageBoxLog();
  dlg.SetOptions(TOpenOptions());
  AnswerNextFileDialog(W8(existing));
  EXPECT_TRUE(dlg.Execute());
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(DialogsTest, ColorAndFontDialogs) {
  TColorDialog cd(nullptr);
  cd.SetColor(clBlue);
  AnswerNextColorDialog(clRed);
  ASSERT_TRUE(cd.Execute());
  EXPECT_EQ(cd.Color(), clRed);
  // An empty optional is the Cancel answer; the colour chosen before it stays.
  AnswerNextColorDialog(std::nullopt);
  EXPECT_FALSE(cd.Execute());
  EXPECT_EQ(cd.Color(), clRed);
  EXPECT_FALSE(cd.Execute());

  TFontDialog fd(nullptr);
  fd.Font()->SetName("Arial");
  fd.Font()->SetSize(10);
  // The callback plays the user: it receives a font already holding the dialog's settings, and
  // returning true accepts its changes.
  AnswerNextFontDialog([](TFont* f) {
    EXPECT_EQ(f->Name(), u"Arial");
    f->SetSize(14);
    f->SetStyle(TFontStyles() << fsBold);
    return true;
  });
  ASSERT_TRUE(fd.Execute());
  EXPECT_EQ(fd.Font()->Size(), 14);
  EXPECT_TRUE(fd.Font()->Style().Contains(fsBold));
  // Returning false cancels, so the size 30 set here must not reach the dialog's font, which stays
  // at 14.
  AnswerNextFontDialog([](TFont* f) {
    f->SetSize(30);
    return false;
  });
  EXPECT_FALSE(fd.Execute());
  EXPECT_EQ(fd.Font()->Size(), 14);
}

// A form that records its tray callback messages.
class TrayForm : public TForm {
 public:
  explicit TrayForm(TComponent* owner) : TForm(owner) {}
  std::vector<std::pair<WPARAM, LPARAM>> calls;
  void WndProc(TMessage& m) override {
    // WM_USER + 1 has to match the uCallbackMessage given when the icon is added, or nothing is
    // recorded.
    if (m.Msg == WM_USER + 1) calls.push_back({m.WParam, m.LParam});
    TForm::WndProc(m);
  }
};

void SetTip(NOTIFYICONDATA& d, const char16_t* tip) {
  // The index outlives the loop to place the terminator; at most 127 characters are copied, and
  // longer tips are cut.
  size_t i = 0;
  for (; tip[i] && i < 127; ++i) d.szTip[i] = tip[i];
  d.szTip[i] = 0;
}

TEST(TrayIcon, AddModifyDeleteAndCallback) {
  TrayForm form(nullptr);
  HWND h = form.Handle();
  EXPECT_FALSE(qx::gui::TrayAvailable());  // offscreen: nothing is shown
  TBitmap bmp(16, 16);
  HICON icon = CreateIconFromGraphic(&bmp);
  ASSERT_NE(icon, nullptr);
  NOTIFYICONDATA d;
  d.hWnd = h;
  d.uID = 100;
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  d.uCallbackMessage = WM_USER + 1;
  d.hIcon = icon;
  SetTip(d, u"Serwer QX");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
  // The window and the id together name an icon, so adding the same pair twice fails.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));
  auto icons = TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].Tip, u"Serwer QX");
  EXPECT_EQ(icons[0].CallbackMessage, WM_USER + 1u);
  // Only the tip is flagged, so the change leaves the icon picture as it was.
  d.uFlags = NIF_TIP;
  SetTip(d, u"Serwer QX - drukowanie");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &d));
  EXPECT_EQ(TrayIcons()[0].Tip, u"Serwer QX - drukowanie");
  EXPECT_EQ(TrayIcons()[0].Icon, icon);
  ASSERT_TRUE(SimulateTrayMouse(h, 100, WM_RBUTTONUP));
  // The callback arrives through the message queue, so messages are pumped until it comes or two
  // seconds pass.
  EXPECT_TRUE(ProcessMessagesUntil([&] { return !form.calls.empty(); }, 2000));
  ASSERT_EQ(form.calls.size(), 1u);
  // WParam carries the icon's id and LParam the mouse message.
  EXPECT_EQ(form.calls[0].first, 100u);
  EXPECT_EQ(form.calls[0].second, static_cast<LPARAM>(WM_RBUTTONUP));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));
  EXPECT_FALSE(SimulateTrayMouse(h, 100, WM_LBUTTONUP));
  EXPECT_TRUE(TrayIcons().empty());
  // Another thread adds and removes its icon.
  std::thread t([&] {
    NOTIFYICONDATA e;
    e.hWnd = h;
    e.uID = 7;
    e.uFlags = NIF_MESSAGE;
    e.uCallbackMessage = WM_USER + 1;
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &e));
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &e));
  });
  // The main thread handles no messages while it waits, so both calls must finish without its
  // help.
  t.join();
  Application->ProcessMessages();
  EXPECT_TRUE(TrayIcons().empty());
  EXPECT_TRUE(DestroyIcon(icon));
  // The handle is already gone, so destroying it again reports failure.
  EXPECT_FALSE(DestroyIcon(icon));
}

}  // namespace
