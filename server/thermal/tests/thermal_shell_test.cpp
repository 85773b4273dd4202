// The thermal main form, its printer slot and fronts, and the settings,
// about and splash forms, in this process, offscreen.
#include <gtest/gtest.h>

#include <thread>

#include "platform/comm/pty_pair.h"
#include "platform/gui/application.h"
#include "platform/gui/test_support.h"
#include "platform/gui/tray.h"
#include "platform/system/process.h"
#include "server/core/job_state.h"
#include "server/core/server_identity.h"
#include "server/core/server_program.h"
#include "server/core/server_settings.h"
#include "server/core/stand_in.h"
#include "server/core/start_param.h"
#include "server/thermal/thermal_form.h"
#include "server/thermal/thermal_forms.h"
#include "thermal_test_support.h"

namespace {

using namespace qx::gui::testing;

class Thermal : public ThermalTest {
 protected:
  void SetUp() override {
    ThermalTest::SetUp();
    SetThermalBuild(THERMAL_DPL);
    SERVICE_NAME = "QXS_DPL";
    SERVER_INSTANCE_NAME.clear();
    TStartParam::SetParams({});
    TStartParam::portTCP = 0;
    ResetServerRunState();
    ResetTerminated();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
    {
      // The job state outlives each test, so a printer, label or error left by an earlier one is
      // emptied; the block ends the lock before any form is made.
      auto l = JobState().Lock();
      l->printer.clear();
      l->label.clear();
      l->blad.clear();
    }
    TServerProgram p;
    p.MakeFronts = [this](TQXSerwer&) -> std::unique_ptr<TRequestFronts> {
      auto f = std::make_unique<TStandInFronts>();
      // Ownership leaves with the returned pointer; `fronts` merely looks at the object and must
      // not be used once its owner is gone.
      fronts = f.get();
      return f;
    };
    p.MakeWorker = [](TQXSerwer& form) -> std::unique_ptr<TThread> { return std::make_unique<thermal::TMain>(&form); };
    SetServerProgram(p);
  }
  void TearDown() override {
    // Deleting null does nothing, so tests that have already deleted their form and set it to null
    // are covered too.
    delete form;
    ClearMessageBoxAnswers();
    TStartParam::SetParams({});
    ResetTerminated();
    ResetServerRunState();
    ThermalTest::TearDown();
  }
  void Start() {
    form = new TThermalSerwer(nullptr);
    // Creating the object is not enough: the creation handler is run by hand here.
    form->DoCreate();
  }
  // The value is three words parted by colons: DDE, TCP and the port.
  static std::string Settings(const std::string& value) {
    return "[HKEY_LOCAL_MACHINE\\Software\\Norvel\\MokWin\\QXSerwer]\r\n\"QXS_DPL\"=\"" + value + "\"\r\n\r\n";
  }
  // `values` must end its last line with CR LF itself; the one added here makes the blank line
  // that lets several slots be joined into one text.
  static std::string Slot(const char* root, int n, const std::string& values) {
    return "[" + std::string(root) + "\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka" + std::to_string(n) + "]\r\n" +
           values + "\r\n";
  }

  TThermalSerwer* form = nullptr;
  TStandInFronts* fronts = nullptr;
};

TEST_F(Thermal, SettingsWordsChooseTheFronts) {
  // The words are compared exactly, so "true" does not switch DDE on. A missing or empty port
  // becomes 9999, no value at all means DDE alone, and "-tcp" overrides whatever is stored.
  struct Case {
    const char* value;  // null: no value
    bool tcpMode;
    std::vector<AnsiString> calls;
  } cases[] = {
      {nullptr, false, {"dde QXS_DPL"}},
      {"TRUE:TRUE:9100", false, {"dde QXS_DPL", "tcp 9100"}},
      {"TRUE:TRUE:", false, {"dde QXS_DPL", "tcp 9999"}},
      {"TRUE:TRUE", false, {"dde QXS_DPL", "tcp 9999"}},
      {"true:TRUE:9100", false, {"tcp 9100"}},
      {"FALSE:FALSE:9999", false, {}},
      {"TRUE:FALSE:9100", false, {"dde QXS_DPL"}},
      {"TRUE:TRUE:9100", true, {"tcp-assign"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    // The empty text wipes the value of the case before, so "no value" is really tested.
    WriteRegistry("HKEY_LOCAL_MACHINE", c.value ? Settings(c.value) : "");
    TStartParam::SetParams(c.tcpMode ? std::vector<UnicodeString>{u"-tcp"} : std::vector<UnicodeString>{});
    Start();
    ASSERT_NE(fronts, nullptr);
    EXPECT_EQ(*fronts->calls, c.calls);
    // Each case needs a fresh form, because the fronts are chosen when the form is made.
    delete form;
    form = nullptr;
  }
}

TEST_F(Thermal, TrayShowsTheProgramNameAndNoPrintOutItem) {
  Start();
  EXPECT_FALSE(form->TrayPrintOut->Visible());
  EXPECT_EQ(form->TrayOrderConfig->Caption(), u"Ustawienia");
  // The icon appears only after the message loop has run, so the test pumps messages for up to 5
  // s.
  ASSERT_TRUE(ProcessMessagesUntil([] { return !TrayIcons().empty(); }, 5000));
  EXPECT_EQ(TrayIcons()[0].Tip, AnsiToWide(TStartParam::getExeName()));
  // Graphic data sent: the tray ends on the build's tip after the blinks.
  {
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM2");
    auto* worker = dynamic_cast<thermal::TMain*>(form->Worker());
    ASSERT_NE(worker, nullptr);
    worker->pauses = {0, 0, 0};
    TJob job;
    job.drukarka = "COM2";
    worker->SetJobForTest(job);
    ASSERT_TRUE(worker->open_port());
    // 600 bytes are two whole pieces of 250 and a rest of 100, enough to make the tray blink
    // before it settles.
    std::string data(600, 'g');
    worker->bin_data = reinterpret_cast<const std::uint8_t*>(data.data());
    std::string got;
    std::thread reader([&] { got = pty.Read(data.size(), 10000); });
    EXPECT_TRUE(worker->drukuj_bin(static_cast<std::uint32_t>(data.size())));
    reader.join();
    worker->ClosePort();
    // `data` ends with this block while the worker lives on, so its pointer is taken back first.
    worker->bin_data = nullptr;
    EXPECT_EQ(got, data);
    EXPECT_TRUE(ProcessMessagesUntil([] { return !TrayIcons().empty() && TrayIcons()[0].Tip == u"QXSerwer2_data"; }, 5000));
  }
  delete form;
  form = nullptr;
  EXPECT_TRUE(TrayIcons().empty());

  // In TCP mode the connection name is part of the tip, and the whole tip is upper-cased: the
  // program name followed by "_ABC".
  TStartParam::SetParams({u"-tcp", u"-db=abc"});
  Start();
  ASSERT_TRUE(ProcessMessagesUntil([] { return !TrayIcons().empty(); }, 5000));
  EXPECT_EQ(TrayIcons()[0].Tip, AnsiToWide(AnsiUpperCase(TStartParam::getExeName() + "_abc")));
}

TEST_F(Thermal, TheJobWaitsForTheWorkerBeforeTheEnd) {
  Start();
  // The close handler hands over "drukuj", which has nothing to do here.
  TCloseAction action = caHide;
  form->FormClose(nullptr, action);
  EXPECT_TRUE(Application->Terminated());
  // The worker may still be busy with the order when the handler returns; after the delete the
  // order must be cleared and no job left pending.
  delete form;
  form = nullptr;
  EXPECT_EQ(JobState().Get(&TJobValues::order), JOB_NONE);
  EXPECT_EQ(JobState().PendingJobs(), 0u);
}

TEST_F(Thermal, PrinterSlotSearch) {
  // Shared by cases that need a serial slot: "None" becomes N and "1.0" becomes 1 in the port
  // text, giving "COM2 baud=9600 parity=N data=8 stop=1".
  const std::string serial =
      "\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM2\"\r\n\"BaudRate\"=\"9600\"\r\n\"Parity\"=\"None\"\r\n"
      "\"ByteSize\"=\"8\"\r\n\"StopBits\"=\"1.0\"\r\n";
  // Slot 3 of the current user wins over slot 0 of the machine, and the build name matches in any
  // case. Within one root the lowest matching number wins, not the first in the file: 2 is taken
  // although 5 is written before it, and 1 belongs to another build. S, R and D lead to PortCOM,
  // PortLPT and Driver; a lower-case "s" is unknown. A backslash is always put between folder and
  // format, so "F:\" gives two.
  struct Case {
    const char* name;
    std::string hkcu, hklm;
    const char* printer;
    const char* label;
  } cases[] = {
      {"current user first",
       Slot("HKEY_CURRENT_USER", 3,
            "\"Sterownik\"=\"qxs_dpl\"\r\n\"Katalog\"=\"C:\\\\et\"\r\n\"Format\"=\"a\"\r\n" + serial),
       Slot("HKEY_LOCAL_MACHINE", 0,
            "\"Sterownik\"=\"QXS_DPL\"\r\n\"Katalog\"=\"D:\"\r\n\"Format\"=\"b\"\r\n\"RodzajDrukarki\"=\"R\"\r\n"
            "\"PortLPT\"=\"LPT1\"\r\n"),
       "COM2 baud=9600 parity=N data=8 stop=1", "C:\\et\\a.qxs"},
      {"lowest number, other builds skipped", "",
       Slot("HKEY_LOCAL_MACHINE", 1,
            "\"Sterownik\"=\"QXS_ZPL\"\r\n\"Katalog\"=\"Z:\"\r\n\"Format\"=\"z\"\r\n\"RodzajDrukarki\"=\"R\"\r\n"
            "\"PortLPT\"=\"LPT3\"\r\n") +
           Slot("HKEY_LOCAL_MACHINE", 5,
                "\"Sterownik\"=\"QXS_DPL\"\r\n\"Katalog\"=\"E:\"\r\n\"Format\"=\"e\"\r\n\"RodzajDrukarki\"=\"R\"\r\n"
                "\"PortLPT\"=\"LPT2\"\r\n") +
           Slot("HKEY_LOCAL_MACHINE", 2,
                "\"Sterownik\"=\"QXS_DPL\"\r\n\"Katalog\"=\"F:\\\\\"\r\n\"Format\"=\"f\"\r\n"
                "\"RodzajDrukarki\"=\"D\"\r\n\"Driver\"=\"Zebra\"\r\n"),
       "Zebra", "F:\\\\f.qxs"},
      {"stop bits 1.5 and an empty parity", "",
       Slot("HKEY_LOCAL_MACHINE", 0,
            "\"Sterownik\"=\"QXS_DPL\"\r\n\"Katalog\"=\"G:\"\r\n\"Format\"=\"g\"\r\n\"RodzajDrukarki\"=\"S\"\r\n"
            "\"PortCOM\"=\"COM1\"\r\n\"BaudRate\"=\"4800\"\r\n\"Parity\"=\"\"\r\n\"ByteSize\"=\"5\"\r\n"
            "\"StopBits\"=\"1.5\"\r\n"),
       "COM1 baud=4800 parity= data=5 stop=1.5", "G:\\g.qxs"},
      {"an unknown kind leaves the printer empty", "",
       Slot("HKEY_LOCAL_MACHINE", 0,
            "\"Sterownik\"=\"QXS_DPL\"\r\n\"Katalog\"=\"H:\"\r\n\"Format\"=\"h\"\r\n\"RodzajDrukarki\"=\"s\"\r\n"),
       "", "H:\\h.qxs"},
      {"no slot", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRegistry("HKEY_CURRENT_USER", c.hkcu);
    WriteRegistry("HKEY_LOCAL_MACHINE", c.hklm);
    {
      // Without this the last case, which has no slot, would still see the printer and label of
      // the one before.
      auto l = JobState().Lock();
      l->printer.clear();
      l->label.clear();
    }
    Start();
    EXPECT_EQ(JobState().Get(&TJobValues::printer), c.printer);
    EXPECT_EQ(JobState().Get(&TJobValues::label), c.label);
    delete form;
    form = nullptr;
  }
}

TEST_F(Thermal, SettingsFormInTcpModeAndAsStored) {
  TStartParam::SetParams({u"-tcp"});
  // A port unlike the default 9999, so the form can only have it from the start parameter.
  TStartParam::portTCP = 55001;
  {
    TThermalConfig c(nullptr);
    EXPECT_FALSE(c.cbDDE->Checked());
    EXPECT_FALSE(c.cbDDE->Enabled());
    EXPECT_TRUE(c.cbTCP->Checked());
    EXPECT_FALSE(c.cbTCP->Enabled());
    EXPECT_EQ(c.edPort->GetText(), u"55001");
    EXPECT_FALSE(c.edPort->Enabled());
    EXPECT_FALSE(c.Button1->Enabled());
    EXPECT_EQ(c.cbTCP->Caption(), u"serwer TCP/IP (Tillvo / Kestrano)");
    EXPECT_FALSE(c.GroupBox3->Visible());
  }
  TStartParam::SetParams({});
  // The form shows a missing port as an empty field, while the main form would listen on 9999 for
  // the same value. With nothing stored it shows DDE on, TCP off and 9999.
  struct Case {
    const char* value;
    bool dde, tcp;
    const char16_t* port;
  } cases[] = {
      {nullptr, true, false, u"9999"},
      {"TRUE:TRUE:9100", true, true, u"9100"},
      {"true:TRUE", false, true, u""},
      {"FALSE:FALSE:9999", false, false, u"9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    WriteRegistry("HKEY_LOCAL_MACHINE", c.value ? Settings(c.value) : "");
    TThermalConfig f(nullptr);
    EXPECT_EQ(f.cbDDE->Checked(), c.dde);
    EXPECT_EQ(f.cbTCP->Checked(), c.tcp);
    EXPECT_EQ(f.edPort->GetText(), c.port);
  }
}

TEST_F(Thermal, SavingWritesThreeWordsAndRefusesBadPorts) {
  // Spaces around the number are dropped, and 65535 is still accepted. Trailing letters, an empty
  // field, 0, 70000 and -1 are refused, and then the registry stays as it was.
  struct Case {
    bool dde, tcp;
    const char16_t* port;
    const char* stored;  // null: refused, nothing stored
  } cases[] = {
      {true, true, u"9100", "TRUE:TRUE:9100"},
      {false, false, u"9999", "FALSE:FALSE:9999"},
      {true, false, u" 65535 ", "TRUE:FALSE:65535"},
      {true, true, u"91ab", nullptr},
      {true, true, u"", nullptr},
      {true, true, u"0", nullptr},
      {true, true, u"70000", nullptr},
      {true, true, u"-1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.port));
    WriteRegistry("HKEY_LOCAL_MACHINE", "");
    ClearMessageBoxLog();
    TThermalConfig f(nullptr);
    f.cbDDE->SetChecked(c.dde);
    f.cbTCP->SetChecked(c.tcp);
    f.edPort->SetText(c.port);
    // The answer is queued before the click, because the click itself opens the box and returns
    // only when it is closed.
    AnswerNextMessageBox(IDNO);
    f.Button1Click(nullptr);
    // An answer the click did not use must not reach a box of the next case.
    ClearMessageBoxAnswers();
    std::optional<AnsiString> v = ReadServerSettingsValue("QXS_DPL");
    if (c.stored) {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(*v, c.stored);
      ASSERT_EQ(MessageBoxLog().size(), 1u);
      // The mask leaves only the button set of the flags: Yes/No asks about the restart after
      // saving, a lone OK reports the refused port.
      EXPECT_EQ(MessageBoxLog()[0].Request.Flags & MB_TYPEMASK, MB_YESNO);
    } else {
      EXPECT_FALSE(v.has_value());
      ASSERT_EQ(MessageBoxLog().size(), 1u);
      EXPECT_EQ(MessageBoxLog()[0].Request.Flags & MB_TYPEMASK, MB_OK);
    }
    // Neither No after a save nor a refused port may ask for a restart.
    EXPECT_FALSE(ServerRestartRequested());
  }
  // Yes: the server ends and a new copy is asked for once this one is gone.
  TThermalConfig f(nullptr);
  // The last case left the registry empty, so this form holds the default port 9999 and passes the
  // check.
  AnswerNextMessageBox(IDYES);
  f.Button1Click(nullptr);
  EXPECT_TRUE(ServerRestartRequested());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Thermal, AboutShowsIdentityAndVersionAndSplashTheFamily) {
  SERVICE_NAME = "QXS_EPL";
  {
    TThermalAbout a(nullptr);
    a.Show();
    SaveControlToPng(&a, AnsiString(QX_BINARY_DIR "/server/thermal/thermal_about.png"));
    EXPECT_EQ(a.Caption(), u"Informacja o programie");
    EXPECT_EQ(a.st_printer->Caption(), u"QXS_EPL");
    EXPECT_EQ(a.l_build->Caption(), AnsiToWide(GetProgramVersionText()));
    EXPECT_EQ(a.Label1->Caption(), u"wersja");
    EXPECT_EQ(a.Label2->Caption(), u"QXSerwer3");
    EXPECT_EQ(a.l_www->Caption(), u"https://www.norvel.pl");
    // Escape must close the form through its key handler, which is called directly here.
    WORD key = VK_ESCAPE;
    a.FormKeyDown(nullptr, key, TShiftState());
    EXPECT_FALSE(a.Visible());
  }
  SetThermalBuild(THERMAL_TSPL);
  ShowThermalSplash(10);
  // By the time the call returns the splash has been shown and hidden, but the object still exists
  // and its texts can be read.
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->st_printer->Caption(), u"Clever");
  EXPECT_EQ(flash->StaticText1->Caption(), u"QXSerwer3");
  EXPECT_FALSE(flash->Visible());
  delete flash;
  // The pointer is global; left as it was, it would lead later tests to a deleted form.
  flash = nullptr;
}

TEST_F(Thermal, TheWebAddressIsOnlyAWebPage) {
  // Only http and https addresses without a space are used as stored. A file address, a plain path
  // or an address with a space gives way to the built-in one, so no local file or program is
  // opened.
  struct Case {
    const char* stored;
    const char* opened;
  } cases[] = {
      {"https://example.com/qx", "https://example.com/qx"},
      {"http://example.com", "http://example.com"},
      {"file:///etc/passwd", "https://www.norvel.pl"},
      {"/usr/bin/xterm", "https://www.norvel.pl"},
      {"https://a b", "https://www.norvel.pl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteRegistry("HKEY_LOCAL_MACHINE",
                  "[HKEY_LOCAL_MACHINE\\Software\\Norvel\\MokWin]\r\n\"WWW\"=\"" + std::string(c.stored) + "\"\r\n");
    EXPECT_EQ(MakerWebAddress(), c.opened);
  }
}

}  // namespace
