// The main form, its tray menu, the settings, about and splash forms, in
// this process, offscreen, with the stand-in worker and recording fronts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gui/application.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tray.h"
#include "platform/system/process.h"
#include "server/core/about_form.h"
#include "server/core/config_form.h"
#include "server/core/job_state.h"
#include "server/core/server_form.h"
#include "server/core/server_identity.h"
#include "server/core/server_program.h"
#include "server/core/server_settings.h"
#include "server/core/splash_form.h"
#include "server/core/stand_in.h"
#include "server/core/start_param.h"
#include "server_test_support.h"

namespace {

using namespace qx::gui::testing;

// Runs the server's main form inside the test process and checks what start, tray menu, settings
// form and shutdown do. SetUp clears the state that tests share through globals and installs two
// factories, which the starting form calls for its worker and its fronts. Tests queue the answers
// to menus and message boxes before the click that needs them, then read the recorded front calls,
// the printed count and JobState. A test that starts a second form must first delete the old one
// and clear `form`, and must reset the terminated flag if the first run set it.
class Shell : public ServerRegistryTest {
 protected:
  void SetUp() override {
    ServerRegistryTest::SetUp();
    // The identity the tests' registry text is written for: both the settings value and the slots'
    // "Sterownik" must match it.
    SERVICE_NAME = "QXS_GDI";
    SERVER_INSTANCE_NAME.clear();
    TStartParam::SetParams({});
    ResetServerRunState();
    ResetTerminated();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
    ClearPopupChoices();
    {
      // The job state is global and outlives a test, so labels left by an earlier one would be
      // counted here. The inner block lets go of the lock before the factories are installed.
      auto l = JobState().Lock();
      l->labels_cnt = 0;
      l->printer.clear();
      l->label.clear();
      l->blad.clear();
    }
    TServerProgram p;
    p.MakeFronts = [this](TQXSerwer& form) -> std::unique_ptr<TRequestFronts> {
      // The fronts come last: the worker runs and the defaults are set.
      worker_running_at_fronts = form.Worker() && form.Worker()->Started();
      format_at_fronts = JobState().Get(&TJobValues::format);
      auto f = std::make_unique<TStandInFronts>();
      // Ownership passes to the caller with the returned unique_ptr. The fixture keeps only a
      // plain pointer, which must not be used once the fronts are gone.
      fronts = f.get();
      if (failing_tcp) {
        struct Busy : TStandInFronts {
          // The failure comes when the port is opened, not when the fronts are made, so it takes
          // the path of a port already in use.
          void OpenTCP(int) override { throw Exception(AnsiString("Could not bind socket. Address already in use.")); }
        };
        auto b = std::make_unique<Busy>();
        // Must replace the pointer set above, because `f` is destroyed when this branch returns.
        fronts = b.get();
        return b;
      }
      return f;
    };
    p.MakeWorker = [this](TQXSerwer& form) -> std::unique_ptr<TThread> {
      // No worker is the first of the two failed starts in FailedStartEndsWithAReason.
      if (no_worker) return nullptr;
      auto w = std::make_unique<TStandInWorker>(form);
      worker = w.get();
      // Slow enough for a test to look while printing is still under way: ChooseFromTray pumps
      // messages for 50 ms, well inside these 300.
      worker->printMs = 300;
      return w;
    };
    SetServerProgram(p);
  }
  void TearDown() override {
    // Goes before the resets, so the form does not outlive the state it was started with. Deleting
    // null does nothing, which is why tests that delete the form themselves set the pointer to
    // null.
    delete form;
    ClearPopupChoices();
    ClearMessageBoxAnswers();
    TStartParam::SetParams({});
    ResetTerminated();
    ResetServerRunState();
    ServerRegistryTest::TearDown();
  }
  void Start() {
    // Created without an owner, so the test or TearDown has to delete it.
    form = new TQXSerwer(nullptr);
    form->DoCreate();
  }
  // Puts `n` labels into the worker's buffer, as a print request would.
  void BufferLabels(int n) {
    {
      auto l = JobState().Lock();
      l->format = "a.qxs";
      l->drukarka = "PDF";
      // The count is stored in 16 bits, so n must not exceed 65535.
      l->ilosc = static_cast<std::uint16_t>(n);
    }
    JobState().HandOver(JOB_MALUJ);
    // The enabled menu item is the sign that the labels have arrived. A failing ASSERT leaves only
    // this helper, not the calling test, which then goes on with its next line.
    ASSERT_TRUE(ProcessMessagesUntil([&] { return form->TrayPrintOut->Enabled(); }, 5000));
    ASSERT_EQ(JobState().Get(&TJobValues::labels_cnt), n);
  }
  // A click on the tray icon that picks `item` from the menu.
  void ChooseFromTray(TMenuItem* item, UINT mouse = WM_RBUTTONUP) {
    // The icon may appear only after messages have run, and a click needs it. The choice is queued
    // before the click, because the menu asks for it while the click is handled.
    ASSERT_TRUE(ProcessMessagesUntil([] { return !TrayIcons().empty(); }, 5000));
    ChooseNextPopupItem([item](TPopupMenu*) { return item; });
    ASSERT_TRUE(SimulateTrayMouse(form->Handle(), TRAY_ICON_ID, mouse));
    ProcessMessagesFor(50);
  }

  TQXSerwer* form = nullptr;
  TStandInFronts* fronts = nullptr;
  TStandInWorker* worker = nullptr;
  bool no_worker = false;
  bool failing_tcp = false;
  // Both values below are taken inside the fronts factory, as reading them after Start could not
  // show what came first.
  bool worker_running_at_fronts = false;
  AnsiString format_at_fronts;
};

TEST_F(Shell, SettingsValueChoosesTheFronts) {
  struct Case {
    const char* value;  // null: no value
    bool tcpMode;
    std::vector<AnsiString> calls;
  } cases[] = {
      {nullptr, false, {"dde QXS_GDI"}},
      {"\"FALSE:TRUE:7000:FALSE\"", false, {"tcp 7000"}},
      {"\"TRUE:TRUE:abc\"", false, {"dde QXS_GDI", "tcp 9999"}},
      {"\"TRUE:TRUE:70000\"", false, {"dde QXS_GDI", "tcp 9999"}},
      {"\"true:TRUE:7000:TRUE\"", false, {"tcp 7000"}},
      {"\"FALSE:FALSE:9999:FALSE\"", false, {}},
      {"dword:00000001", false, {"dde QXS_GDI"}},
      {"\"TRUE:TRUE:7000\"", true, {"tcp-assign"}},
  };
  for (const Case& c : cases) {
    WriteRegistry("HKEY_LOCAL_MACHINE",
                  c.value ? SettingsKey() + "\"QXS_GDI\"=" + c.value + "\r\n\r\n" : std::string());
    // Has to precede Start, which reads the parameters. In the -tcp row the value switches both
    // fronts on, yet only "tcp-assign" is expected: the start option overrides the value.
    TStartParam::SetParams(c.tcpMode ? std::vector<UnicodeString>{u"-tcp", u"-db=sklep"} : std::vector<UnicodeString>{});
    Start();
    ASSERT_TRUE(fronts);
    EXPECT_EQ(*fronts->calls, c.calls) << (c.value ? c.value : "no value");
    EXPECT_TRUE(worker_running_at_fronts);
    EXPECT_FALSE(Application->Terminated());
    // Copied before Shutdown so that the record can be read afterwards without going through
    // `fronts`.
    auto calls = fronts->calls;
    // Grows into the full record. "dde QXS_GDI", "tcp 9999" is followed by "close-dde",
    // "close-tcp", since the outer loop goes by front and rfind(front, 0) == 0 tests for a prefix.
    // "tcp-assign" gets no close entry.
    std::vector<AnsiString> expected = c.calls;
    form->Shutdown();
    // The end closes what the start opened, DDE first.
    for (const char* front : {"dde", "tcp"})
      for (const AnsiString& call : c.calls)
        if (call.rfind(front, 0) == 0 && call != "tcp-assign") expected.push_back(AnsiString("close-") + front);
    EXPECT_EQ(*calls, expected);
    // With both pointers cleared, TearDown deletes nothing twice and the next row's check of
    // `fronts` cannot pass on an old pointer.
    delete form;
    form = nullptr;
    fronts = nullptr;
  }
}

// A bad port word opens the listener on 9999 and says so; the start option
// "port" does so for a number outside the ports, while a value that is no
// number probes from 55000 (Fronts.PortOptionProbesWithoutANumberAndGives9999ForABadOne).
TEST_F(Shell, BadSettingsPortGives9999AndAWarning) {
  for (const std::string& text : BadPortTexts()) {
    WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"FALSE:TRUE:" + text + "\"\r\n\r\n");
    ::testing::internal::CaptureStderr();
    Start();
    // This call also ends the capture, so each pass of the loop needs its own pair around Start.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fronts);
    EXPECT_EQ(*fronts->calls, std::vector<AnsiString>{"tcp 9999"}) << text;
    EXPECT_NE(err.find("QXS_GDI: the TCP port \"" + text +
                       "\" of the settings is not a port from 1 to 65535; port 9999 is used\n"),
              std::string::npos)
        << err;
    form->Shutdown();
    delete form;
    form = nullptr;
    fronts = nullptr;
  }
}

TEST_F(Shell, SlotDefaultsBecomeTheFirstJobBeforeTheFrontsOpen) {
  WriteRegistry("HKEY_CURRENT_USER",
                "[HKEY_CURRENT_USER\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka2]\r\n"
                "\"Sterownik\"=\"qxs_gdi\"\r\n\"Katalog\"=\"/srv/e\"\r\n\"Format\"=\"cena\"\r\n"
                "\"RodzajDrukarki\"=\"D\"\r\n\"Driver\"=\"PDF\"\r\n\r\n");
  Start();
  // Recorded while the fronts were being made, which proves the slot's label was set by then.
  EXPECT_EQ(format_at_fronts, "/srv/e\\cena.qxs");
  EXPECT_EQ(JobState().Get(&TJobValues::drukarka), "PDF");
  EXPECT_EQ(JobState().Get(&TJobValues::printer), "PDF");
  EXPECT_EQ(JobState().Get(&TJobValues::label), "/srv/e\\cena.qxs");
  // The tray: item 3 visible and disabled, the icon with the identity as tip.
  EXPECT_TRUE(form->TrayPrintOut->Visible());
  EXPECT_FALSE(form->TrayPrintOut->Enabled());
  ASSERT_TRUE(ProcessMessagesUntil([] { return !TrayIcons().empty(); }, 5000));
  EXPECT_EQ(TrayIcons()[0].Tip, u"QXS_GDI");
  EXPECT_EQ(TrayIcons()[0].CallbackMessage, 1025u);
  EXPECT_EQ(TrayIcons()[0].Id, 100u);
  form->Shutdown();
  // Shutdown alone removes the icon; the form object still exists here.
  EXPECT_TRUE(TrayIcons().empty());
}

TEST_F(Shell, CloseFromTheTrayWithLabelsWaiting) {
  Start();
  BufferLabels(3);

  // A mouse move opens nothing; Cancel keeps the server and its buffer.
  ChooseNextPopupItem([this](TPopupMenu*) { return form->TrayOrderClose; });
  ASSERT_TRUE(ProcessMessagesUntil([] { return !TrayIcons().empty(); }, 5000));
  SimulateTrayMouse(form->Handle(), TRAY_ICON_ID, WM_MOUSEMOVE);
  ProcessMessagesFor(50);
  EXPECT_TRUE(MessageBoxLog().empty());
  // The mouse move left the queued choice unused. It is dropped so that the next click starts with
  // only its own choice.
  ClearPopupChoices();
  AnswerNextMessageBox(IDCANCEL);
  // The left button opens the menu here and the right one, the helper's default, further down, so
  // both are covered.
  ChooseFromTray(form->TrayOrderClose, WM_LBUTTONUP);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].Request.Caption, u"QXSerwer, Etykiety w buforze");
  // The mask singles out the button set, so icon and default-button bits do not matter.
  EXPECT_EQ(MessageBoxLog()[0].Request.Flags & MB_TYPEMASK, MB_YESNOCANCEL);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 3);

  // Yes: the end waits until the buffer is printed.
  AnswerNextMessageBox(IDYES);
  ChooseFromTray(form->TrayOrderClose);
  // Terminated is set while the three labels are still unprinted. It is Shutdown that waits for
  // the worker, so the count is read again only after it.
  EXPECT_TRUE(Application->Terminated());
  auto printed = worker->printed;
  EXPECT_EQ(*printed, 0);  // the print takes 300 ms
  form->Shutdown();
  EXPECT_EQ(*printed, 3);
  EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 0);
}

TEST_F(Shell, ExitPrintsOrDiscardsAsAnswered) {
  for (int answer : {IDYES, IDNO}) {
    Start();
    BufferLabels(2);
    auto printed = worker->printed;
    AnswerNextMessageBox(answer);
    ChooseFromTray(form->TrayOrderClose);
    EXPECT_TRUE(Application->Terminated());
    form->Shutdown();
    // The buffer ends empty after either answer, so only the printed count tells printing from
    // discarding.
    EXPECT_EQ(*printed, answer == IDYES ? 2 : 0) << answer;
    EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 0) << answer;
    delete form;
    form = nullptr;
    // Without this the second pass would find the flag already set and prove nothing about its own
    // answer.
    ResetTerminated();
  }
}

TEST_F(Shell, PrintWaitingKeepsTheServerRunning) {
  Start();
  BufferLabels(4);
  AnswerNextMessageBox(IDYES);
  ChooseFromTray(form->TrayPrintOut);
  // Waits for both signs, because the count and the menu item need not change at the same moment.
  ASSERT_TRUE(ProcessMessagesUntil([&] { return *worker->printed == 4 && !form->TrayPrintOut->Enabled(); }, 5000));
  EXPECT_FALSE(Application->Terminated());
  // Cancel changes nothing; No discards.
  BufferLabels(2);
  AnswerNextMessageBox(IDCANCEL);
  ChooseFromTray(form->TrayPrintOut);
  // Nothing is expected to happen, so there is no condition to wait for; the 100 ms give a wrong
  // print or discard time to show.
  ProcessMessagesFor(100);
  EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 2);
  AnswerNextMessageBox(IDNO);
  ChooseFromTray(form->TrayPrintOut);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form->TrayPrintOut->Enabled(); }, 5000));
  // Still 4 from the first round: printing the two discarded labels would have made it 6.
  EXPECT_EQ(*worker->printed, 4);
  EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 0);
  // An empty buffer: "Zamknij" ends at once, without a question.
  ClearMessageBoxLog();
  ChooseFromTray(form->TrayOrderClose);
  EXPECT_TRUE(MessageBoxLog().empty());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Shell, TcpCloseWithLabelsWaitingPrintsThem) {
  Start();
  BufferLabels(2);
  auto printed = worker->printed;
  // No answer is queued, as this way of closing prints the waiting labels without the user
  // choosing.
  form->Close();  // what the TCP order "zamknij" does on the main thread
  EXPECT_TRUE(Application->Terminated());
  form->Shutdown();
  EXPECT_EQ(*printed, 2);
  EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 0);
  // The close timer with doZamkniecia ends too.
  delete form;
  form = nullptr;
  ResetTerminated();
  Start();
  form->doZamkniecia = true;
  // A short interval keeps the test quick; the 3000 ms below are only the upper limit for the
  // wait.
  form->TimerZamknij->SetInterval(10);
  form->TimerZamknij->SetEnabled(true);
  EXPECT_TRUE(ProcessMessagesUntil([] { return Application->Terminated(); }, 3000));
}

TEST_F(Shell, FailedStartEndsWithAReason) {
  // Set before Start, because the factory reads it while the form is starting.
  no_worker = true;
  Start();
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].Request.Text, u"Fatalny błąd w trakcie uruchamiania serwera !\r\nSerwer zostanie zamknięty.");
  EXPECT_EQ(MessageBoxLog()[0].Request.Caption, u"QXSerwer UWAGA!");
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(ServerStartFailed());
  EXPECT_FALSE(fronts);  // no front opens for a server that cannot print
  delete form;
  form = nullptr;

  // Terminated flag, run state and message log all carry the first failure. Left alone, they would
  // satisfy the checks of the second one.
  ResetTerminated();
  ResetServerRunState();
  ClearMessageBoxLog();
  no_worker = false;
  failing_tcp = true;
  // TCP has to be switched on here: without a value only DDE opens, and the failing OpenTCP would
  // never be called.
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE:7000:FALSE\"\r\n\r\n");
  Start();
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  // The text of the exception must reach the message box, so the user learns why the start failed.
  EXPECT_NE(MessageBoxLog()[0].Request.Text.find(u"Address already in use"), UnicodeString::npos);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(ServerStartFailed());
}

// ---------------------------------------------------------------------------
// The settings form

TEST_F(Shell, SettingsFormLoadsSavesAndAsksForARestart) {
  std::unique_ptr<TConfig> config(new TConfig(nullptr));
  // No value: the form's own defaults; saved unchanged they give the default value.
  EXPECT_TRUE(config->cbDDE->Checked());
  EXPECT_FALSE(config->cbTCP->Checked());
  EXPECT_EQ(config->edPort->GetText(), u"9999");
  EXPECT_FALSE(config->cbPrintInfo->Checked());
  config->Show();
  // Saving asks whether to restart, so the answer has to be queued before the click.
  AnswerNextMessageBox(IDNO);
  config->Button1->Click();
  EXPECT_EQ(ReadServerSettingsValue("QXS_GDI").value_or("-"), "TRUE:FALSE:9999:FALSE");
  EXPECT_FALSE(config->Visible());  // No hides the form
  EXPECT_FALSE(ServerRestartRequested());
  // The form takes its values from the registry as it is constructed, so the changed value below
  // needs a new form.
  config.reset();

  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:TRUE:7000\"\r\n\r\n");
  config.reset(new TConfig(nullptr));
  EXPECT_TRUE(config->cbDDE->Checked());
  EXPECT_TRUE(config->cbTCP->Checked());
  EXPECT_EQ(config->edPort->GetText(), u"7000");
  EXPECT_FALSE(config->cbPrintInfo->Checked());
  SaveControlToPng(config.get(), AnsiString(QX_BINARY_DIR "/server/core/shell_settings_form.png"));

  // Ports the listener could not take are refused and nothing is written.
  for (const char16_t* bad : {u"70000", u"0", u"abc", u"123abc", u""}) {
    ClearMessageBoxLog();
    config->edPort->SetText(bad);
    config->Button1->Click();
    // Exactly one box: the warning. A second would mean the restart question was reached with a
    // refused port.
    ASSERT_EQ(MessageBoxLog().size(), 1u) << WideToUtf8(bad);
    EXPECT_EQ(MessageBoxLog()[0].Request.Flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(ReadServerSettingsValue("QXS_GDI").value_or("-"), "TRUE:TRUE:7000");
  }

  // Yes with labels waiting: they are handed to the worker to print, then
  // the server ends and asks for a new copy.
  Start();
  BufferLabels(2);
  config->edPort->SetText(u"9100");
  config->cbPrintInfo->SetChecked(true);
  ClearMessageBoxLog();
  AnswerNextMessageBox(IDYES);
  config->Button1->Click();
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  // The second button is the default, so pressing Enter alone does not choose the restart.
  EXPECT_EQ(MessageBoxLog()[0].Request.Flags & MB_DEFMASK, MB_DEFBUTTON2);
  // The two front switches were not touched and keep their loaded state; only the port and the
  // fourth word differ from the value before.
  EXPECT_EQ(ReadServerSettingsValue("QXS_GDI").value_or("-"), "TRUE:TRUE:9100:TRUE");
  EXPECT_TRUE(ServerRestartRequested());
  EXPECT_TRUE(Application->Terminated());
  auto printed = worker->printed;
  form->Shutdown();
  EXPECT_EQ(*printed, 2);
  EXPECT_EQ(JobState().Get(&TJobValues::labels_cnt), 0);
}

TEST_F(Shell, SettingsFormInTcpModeCannotSave) {
  // The value says the opposite of each state expected below: DDE on, TCP off, another port, print
  // info on. A form that took anything from it in TCP mode would fail.
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() + "\"QXS_GDI\"=\"TRUE:FALSE:7000:TRUE\"\r\n\r\n");
  TStartParam::SetParams({u"-tcp"});
  TStartParam::portTCP = 55001;
  std::unique_ptr<TConfig> config(new TConfig(nullptr));
  EXPECT_FALSE(config->cbDDE->Checked());
  EXPECT_FALSE(config->cbDDE->Enabled());
  EXPECT_TRUE(config->cbTCP->Checked());
  EXPECT_FALSE(config->cbTCP->Enabled());
  EXPECT_EQ(config->edPort->GetText(), u"55001");
  EXPECT_FALSE(config->edPort->Enabled());
  EXPECT_FALSE(config->Button1->Enabled());
  EXPECT_FALSE(config->cbPrintInfo->Checked());
  // The port is static and would carry over into later tests.
  TStartParam::portTCP = 0;
}

TEST_F(Shell, SettingsAndAboutOpenFromTheTrayAndHide) {
  Start();
  std::unique_ptr<TConfig> config(new TConfig(nullptr));
  std::unique_ptr<TServerAbout> about(new TServerAbout(nullptr));
  // The tray handlers reach the two forms through these globals, so the test puts its own forms
  // there and keeps the old pointers.
  TConfig* savedConfig = Config;
  TAbout* savedAbout = About;
  Config = config.get();
  About = about.get();
  ChooseFromTray(form->TrayOrderConfig);
  EXPECT_TRUE(config->Visible());
  config->cbTCP->SetChecked(true);
  config->Button2->Click();  // hides, keeps what the user changed
  EXPECT_FALSE(config->Visible());
  ChooseFromTray(form->TrayOrderConfig);
  EXPECT_TRUE(config->Visible());
  // The same form is shown again and not reloaded: the tick was never saved, so it can only come
  // from the hidden form.
  EXPECT_TRUE(config->cbTCP->Checked());

  ChooseFromTray(form->TrayOrderAbout);
  EXPECT_TRUE(about->Visible());
  EXPECT_EQ(about->st_printer->Caption(), u"QXS_GDI");
  EXPECT_EQ(about->l_build->Caption(), AnsiToWide(GetProgramVersionText()));
  SaveControlToPng(about.get(), AnsiString(QX_BINARY_DIR "/server/core/shell_about_form.png"));
  for (WORD key : {VK_F2, VK_ESCAPE}) {
    // The key before has hidden the form, so it is shown again for each key.
    about->Show();
    ASSERT_TRUE(about->Visible());
    SimulateKey(key, TShiftState(), about.get());
    ProcessMessagesFor(20);
    EXPECT_FALSE(about->Visible()) << key;
  }
  // The local forms are destroyed when the test ends. If a saved pointer is the local form itself,
  // putting it back would leave it dangling, so null is stored instead.
  Config = savedConfig == config.get() ? nullptr : savedConfig;
  About = savedAbout == about.get() ? nullptr : savedAbout;
}

TEST_F(Shell, SplashShowsTheIdentity) {
  // Set before the splash is made, which shows it as its caption. SetUp puts the usual name back
  // for the next test.
  SERVICE_NAME = "QXS_SYS_SKLEP2";
  std::uint32_t start = GetTickCount();
  ShowSplash(200);
  // ShowSplash returns only after its time is up. The unsigned difference stays right even if the
  // tick counter wraps in between.
  EXPECT_GE(GetTickCount() - start, 200u);
  ASSERT_TRUE(flash);
  EXPECT_FALSE(flash->Visible());
  EXPECT_EQ(flash->st_printer->Caption(), u"QXS_SYS_SKLEP2");
  EXPECT_EQ(flash->ClientWidth(), 293);
  EXPECT_EQ(flash->ClientHeight(), 425);
  SaveControlToPng(flash, AnsiString(QX_BINARY_DIR "/server/core/shell_splash.png"));
  // ShowSplash leaves the form hidden but alive, so it is deleted here and the global cleared.
  delete flash;
  flash = nullptr;
}

}  // namespace
