// The test print against a scripted print server on the library's DDE server
// component, in this process: the server answers while the dialog's client
// waits for its transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/main_form.h"
#include "editor/print_dialog.h"
#include "editor_fixture.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/command_line.h"
#include "platform/system/process.h"
#include "server/core/dde_server.h"
#include "server/core/mokvane_names.h"

namespace {

const char* const kSep = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv";
const char* const kEnd = "----------------------------------------------------------";

// A print server that answers by script and records what it saw (status
// requests apart).
struct ScriptedServer : TObject {
  AnsiString version = "6.1";
  AnsiString buffered = "0";
  std::vector<AnsiString> busy_script;   // answers of "zajety", then ""
  std::map<AnsiString, AnsiString> status;  // "blad", "ostrzezenie" until cleared
  AnsiString refuse_poke;                 // an item the server does not process
  AnsiString refuse_request;              // a status item it stops answering
  int refuse_request_after = 0;
  std::function<void()> on_busy_poll;
  std::vector<AnsiString> seen;
  std::vector<AnsiString> status_pokes;
  AnsiString long_reply;
  int busy_polls = 0, requests = 0;

  void Connect(TMDDEServer*, bool& accept, AnsiString topic) { accept = topic == "ETYKIETY"; }
  void Request(TMDDEServer*, bool& handled, AnsiString& out, AnsiString, AnsiString item) {
    if (item == refuse_request && ++requests > refuse_request_after) return;
    handled = true;
    if (item == "zajety") {
      ++busy_polls;
      if (on_busy_poll) on_busy_poll();
      if (!busy_script.empty()) {
        out = busy_script.front();
        if (busy_script.size() > 1 || out.empty()) busy_script.erase(busy_script.begin());
      }
      return;
    }
    if (item == "blad" || item == "ostrzezenie") {
      out = status[item];
      return;
    }
    seen.push_back("request " + item);
    if (item == "wersja") out = version;
    else if (item == "ile_w_buf") out = buffered;
    else if (item == "dlugi") out = long_reply;
  }
  void Poke(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString item, AnsiString value) {
    if (item == "blad" || item == "ostrzezenie") {
      status_pokes.push_back(item + "=" + value);
      status[item].clear();
      result = mddeAck;
      return;
    }
    seen.push_back("poke " + item + "=" + value);
    result = item == refuse_poke ? mddeNotProcessed : mddeAck;
  }
  void Execute(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString command) {
    seen.push_back("execute " + command);
    result = mddeAck;
  }
};

class PrintDialogTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EnsureGuiApplication();
    // The library makes its folder 0700 on first use.
    setenv("QX_DDE_DIR", (dir + "/dde").c_str(), 1);
    view = std::make_unique<EditorView>(96);
    view->moks[2] = "2000000000008";
    d = new Td_print(nullptr);
    d->printer_names = {"PDF", "Druga"};
    d->inputs = [this] {
      TPrintInputs in;
      in.view = view.get();
      in.bc_type = 'F';
      in.label_path = "/etykiety/test.qxs";
      in.install_folder = dir + "/bin";
      return in;
    };
    d->start_program = [](const AnsiString&) { return false; };
    d->start_pause_ms = d->connect_pause_ms = d->print_pause_ms = d->end_pause_ms = d->poll_pause_ms = 0;
    d->FormShow(d);
  }
  void TearDown() override {
    delete d;
    server.reset();
    unsetenv("QX_DDE_DIR");
    EditorTest::TearDown();
  }

  void Serve(const char* name) {
    server = std::make_unique<TMDDEServer>(nullptr);
    server->OnConnect = Bind(&script, &ScriptedServer::Connect);
    server->OnRequest = Bind(&script, &ScriptedServer::Request);
    server->OnPoke = Bind(&script, &ScriptedServer::Poke);
    server->OnExecute = Bind(&script, &ScriptedServer::Execute);
    server->SetServiceName(name);
    server->SetRegistered(true);
  }
  void Choose(int service, int entry = 0) {
    d->cb_service->SetItemIndex(service);
    d->cb_serviceChange(d);
    d->cb_p->SetItemIndex(entry);
    d->cb_p_Change(d);
  }
  std::vector<std::string> Console() const {
    std::vector<std::string> lines;
    for (int i = 0; i < d->lb_consola->Items()->Count(); ++i)
      lines.push_back(Utf8Of(d->lb_consola->Items()->Strings(i)));
    return lines;
  }
  static std::string Utf8Of(const UnicodeString& s) { return AnsiToUtf8(WideToAnsi(s)); }
  std::vector<AnsiString> After(std::size_t pokes) const {
    return {script.seen.begin() + 2 + static_cast<long>(pokes), script.seen.end()};
  }

  std::unique_ptr<EditorView> view;
  Td_print* d = nullptr;
  ScriptedServer script;
  std::unique_ptr<TMDDEServer> server;
};

// A label saved under a name (no name on the command line) is the file the
// server is told to print.
TEST_F(PrintDialogTest, TheLabelJustSavedIsTheFileToPrint) {
  auto form = std::make_unique<TFrmQXEdytor>(nullptr, 96);
  FrmQXEdytor = form.get();
  ASSERT_TRUE(form->save(dir + "/zapisana.qxs"));
  Td_print fresh(nullptr);
  const TPrintInputs in = fresh.inputs();
  FrmQXEdytor = nullptr;
  EXPECT_EQ(in.label_path, dir + "/zapisana.qxs");
}

TEST_F(PrintDialogTest, IdleDriverServerGetsTheWholeJobInOrder) {
  Serve("QXS_SYS");
  d->b_printClick(d);
  EXPECT_EQ(Console(), (std::vector<std::string>{kSep, "-> Łączenie z serwerem ...", "-> Połączenie ustanowione.",
                                                 "-> Drukowanie rozpoczęte - czekaj ...",
                                                 "-> Drukowanie zakończone.", kEnd}));
  ASSERT_EQ(script.seen.size(), 2u + 339u + 6u);
  EXPECT_EQ(script.seen[0], "request wersja");
  EXPECT_EQ(script.seen[1], "request wersja");
  for (int k = 0; k < kFieldCount; ++k) {
    const char* name = MokvaneName(view->mok_info[k].field_id - 1);
    ASSERT_NE(name, nullptr);
    AnsiString value = view->moks[k];
    if (IsBarcodeField(view->mok_info[k].field_id)) value = "F" + value;
    EXPECT_EQ(script.seen[2 + k], "poke " + AnsiString(name) + "=" + value) << k;
  }
  // Spot checks of the catalogue order against the variable names.
  const std::map<int, const char*> order = {{0, "nazwa"},           {2, "kod_kresk"},
                                            {7, "cena_noc"},        {14, "cena_det_netto"},
                                            {37, "opis_partii_3"},  {38, "termin_wazn"},
                                            {205, "opakowanie_kod_kresk"}, {338, "produkt_drs"}};
  for (const auto& [k, name] : order) EXPECT_EQ(d->item_names[k], name) << k;
  EXPECT_EQ(script.seen[2 + 2], "poke kod_kresk=F2000000000008");
  EXPECT_EQ(After(339), (std::vector<AnsiString>{"poke drukarka=PDF", "poke format=/etykiety/test.qxs",
                                                 "poke ilosc=1", "execute zeruj", "execute maluj",
                                                 "request ile_w_buf"}));
  EXPECT_TRUE(d->sb_ok->Enabled());
  EXPECT_FALSE(d->client.Connected());
}

TEST_F(PrintDialogTest, PrinterTextAndTheServerKindDecideTheLastSteps) {
  const struct {
    int service, entry;
    const char* buffered;
    std::vector<AnsiString> tail;
  } cases[] = {
      {6, 1, "2", {"poke drukarka=Druga", "poke format=/etykiety/test.qxs", "poke ilosc=1", "execute zeruj",
                   "execute maluj", "request ile_w_buf", "execute drukuj"}},
      {6, 0, "abc", {"poke drukarka=PDF", "poke format=/etykiety/test.qxs", "poke ilosc=1", "execute zeruj",
                     "execute maluj", "request ile_w_buf"}},
      {12, 0, "5", {"poke drukarka=COM1 baud=9600 parity=N data=8 stop=1", "poke format=/etykiety/test.qxs",
                    "poke ilosc=1", "execute zeruj", "execute maluj"}},
      {16, 4, "5", {"poke drukarka=LPT1", "poke format=/etykiety/test.qxs", "poke ilosc=1", "execute zeruj",
                    "execute maluj"}},
  };
  for (const auto& c : cases) {
    script = ScriptedServer();
    script.buffered = c.buffered;
    Choose(c.service, c.entry);
    Serve(kPrintServices[c.service]);
    d->b_printClick(d);
    EXPECT_EQ(After(339), c.tail) << c.service << " " << c.entry;
    EXPECT_EQ(Console().at(Console().size() - 2), "-> Drukowanie zakończone.");
    server.reset();
  }
}

TEST_F(PrintDialogTest, SerialSettingsFollowTheChosenRows) {
  const struct {
    int speed, parity, data, stop;
    const char* text;
    const char* bad;
  } cases[] = {
      {0, 0, 0, 0, " baud=1200 parity=N data=5 stop=1", ""},
      {6, 4, 3, 2, " baud=38400 parity=S data=8 stop=2", ""},
      {2, 1, 2, 1, " baud=4800 parity=E data=7 stop=1.5", ""},
      {7, 0, 0, 0, "", "speed"},
      {0, 5, 0, 0, "", "parity"},
      {0, 0, 4, 0, "", "data"},
      {0, 0, 0, 3, "", "stop"},
  };
  for (const auto& c : cases) {
    AnsiString s;
    const char* bad = "";
    EXPECT_EQ(SerialSuffix(c.speed, c.parity, c.data, c.stop, s, &bad), *c.bad == '\0');
    if (*c.bad) EXPECT_STREQ(bad, c.bad);
    else EXPECT_EQ(s, c.text);
  }
  // A composing failure ends the run there.
  Choose(12, 0);
  Serve("QXS_EPL");
  d->parity_index = 9;
  d->b_printClick(d);
  const auto lines = Console();
  EXPECT_EQ(lines.at(lines.size() - 2), "$$$ WEWNĘTRZNY BŁĄD (parity) $$$");
  EXPECT_EQ(lines.back(), kEnd);
  EXPECT_EQ(script.seen.size(), 2u + 339u);
}

TEST_F(PrintDialogTest, WrongVersionsEndTheRunBeforeAnyPoke) {
  const struct {
    const char* reply;
    std::vector<std::string> tail;
  } cases[] = {
      {"1.0", {"-> Niewłaściwa wersja QXSerwera (1.0)", "     Uruchom nowszą wersję!", kEnd}},
      {" ", {"-> Niewłaściwa wersja QXSerwera (1.0)", "     Uruchom nowszą wersję!", kEnd}},
      {"5.9", {"-> Niewłaściwa wersja QXSerwera (5.9)", "     Uruchom właściwą wersję!", kEnd}},
  };
  Serve("QXS_SYS");
  for (const auto& c : cases) {
    script.seen.clear();
    script.version = c.reply;
    d->lb_consola->Clear();
    d->b_printClick(d);
    const auto lines = Console();
    ASSERT_EQ(lines.size(), 6u) << c.reply;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.tail);
    EXPECT_EQ(script.seen.size(), 2u);
    EXPECT_FALSE(d->client.Connected());
  }
}

TEST_F(PrintDialogTest, RefusedFieldPokeNamesTheField) {
  Serve("QXS_SYS");
  script.refuse_poke = "cena_noc";
  d->b_printClick(d);
  const auto lines = Console();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"!!! Błąd transakcji POKE!!! Spróbuj jeszcze raz.", "Pole cena_noc 7", kEnd}));
  EXPECT_EQ(script.seen.size(), 2u + 8u);
  EXPECT_TRUE(d->sb_ok->Enabled());
}

TEST_F(PrintDialogTest, BusyErrorAndWarningTextsAreShownAndCleared) {
  Serve("QXS_SYS");
  script.busy_script = {"...", "", "...", ""};
  script.status["blad"] = "X";
  script.status["ostrzezenie"] = "Uwaga";
  d->b_printClick(d);
  const auto lines = Console();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "** ..."), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "** (BŁĄD): X"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "** (OSTRZEŻENIE): Uwaga"), 1);
  EXPECT_EQ(script.status_pokes, (std::vector<AnsiString>{"blad=", "ostrzezenie="}));
  EXPECT_EQ(lines.at(lines.size() - 2), "-> Drukowanie zakończone.");
}

TEST_F(PrintDialogTest, StuckServerFailedPollAndCloseStopTheRun) {
  const struct {
    const char* what;
    std::function<void(ScriptedServer&, Td_print*)> arrange;
    std::vector<std::string> tail;
  } cases[] = {
      {"stays busy",
       [](ScriptedServer& s, Td_print* d) {
         s.busy_script = {A("pracuję")};
         d->idle_limit_ms = 200;
       },
       {"** pracuję", "-> Serwer jest stale zajęty - drukowanie przerwane.", kEnd}},
      {"failed poll",
       [](ScriptedServer& s, Td_print*) {
         s.refuse_request = "blad";
         s.refuse_request_after = 20;
       },
       {"!!! Błąd tranakcji REQUEST!!! Spróbuj jeszcze raz.", kEnd}},
      {"close during the run",
       [](ScriptedServer& s, Td_print* d) {
         s.on_busy_poll = [&s, d] {
           if (s.busy_polls == 5) d->CloseClick(d);
         };
       },
       {"-> Drukowanie przerwane.", kEnd}},
      {"end of the application",
       [](ScriptedServer& s, Td_print*) {
         s.on_busy_poll = [&s] {
           if (s.busy_polls == 5) Application->Terminate();
         };
       },
       {"-> Drukowanie przerwane.", kEnd}},
  };
  for (const auto& c : cases) {
    script = ScriptedServer();
    Serve("QXS_SYS");
    d->lb_consola->Clear();
    d->SetModalResult(mrNone);
    d->idle_limit_ms = 60000;
    c.arrange(script, d);
    d->b_printClick(d);
    const auto lines = Console();
    ASSERT_GE(lines.size(), c.tail.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
        << c.what;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "-> Drukowanie zakończone."), 0) << c.what;
    EXPECT_FALSE(d->client.Connected()) << c.what;
    EXPECT_FALSE(d->running) << c.what;
    qx::gui::testing::ResetTerminated();
    server.reset();
  }
}

TEST_F(PrintDialogTest, ClientCodesAndWholeReplies) {
  TPrintClient c;
  ASSERT_TRUE(c.Initialize());
  c.service_name = "QXS_GDI";
  EXPECT_EQ(c.Connect(), kDdeNoServer);
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(c.Poke("a", "nazwa"), kDdeNotConnected);
  EXPECT_EQ(c.Execute("maluj"), kDdeNotConnected);
  EXPECT_EQ(c.Request("wersja"), kDdeNotConnected);
  Serve("QXS_GDI");
  script.long_reply = AnsiString(200, 'r');
  ASSERT_EQ(c.Connect(), kDdeDone);
  ASSERT_EQ(c.Request("dlugi"), kDdeDone);
  EXPECT_EQ(c.reply, script.long_reply);
  EXPECT_EQ(c.Request("nieznany"), kDdeDone);
  EXPECT_EQ(c.Poke("", "cena"), kDdeDone);
  EXPECT_EQ(script.seen.back(), "poke cena=");
  script.refuse_poke = "cena";
  EXPECT_EQ(c.Poke("1", "cena"), kDdeFailed);
  script.refuse_request = "zajety";
  EXPECT_EQ(c.Request("zajety"), kDdeFailed);
  c.Disconnect();
  EXPECT_EQ(c.Poke("1", "cena"), kDdeNotConnected);
}

TEST_F(PrintDialogTest, StartingTheServerProgram) {
  // No server: the program is started from the install folder and the run
  // goes on once it answers.
  std::vector<AnsiString> started;
  d->start_program = [&](const AnsiString& program) {
    started.push_back(program);
    Serve("QXS_GDI2");
    return true;
  };
  Choose(8);
  d->b_printClick(d);
  EXPECT_EQ(started, (std::vector<AnsiString>{dir + "/bin/qxs_gdi2"}));
  auto lines = Console();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{kSep, "-> Łączenie z serwerem ...",
                                      "-> Brak serwera - próbuję uruchomić - czekaj ...", "-> Serwer uruchomiony.",
                                      "-> Łączenie z serwerem ...", "-> Połączenie ustanowione."}));
  EXPECT_EQ(lines.at(lines.size() - 2), "-> Drukowanie zakończone.");
  server.reset();

  // The real start with a program that is not there.
  d->start_program = [](const AnsiString& program) { return StartProgram(program, {}); };
  d->lb_consola->Clear();
  d->b_printClick(d);
  lines = Console();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"-> Próba uruchomienia nie powiodła się!!!", kEnd}));

  EXPECT_EQ(Td_print::ServerProgram("", "QXS_GDI"), ProgramFolder() + "qxs_gdi");
  EXPECT_EQ(Td_print::ServerProgram("/opt/qx/", "QXS_EPL"), "/opt/qx/qxs_epl");
}

TEST_F(PrintDialogTest, ServiceChoiceShapesTheDialog) {
  const struct {
    int service, entry;
    int width;
    bool serial;
    const char* title;
  } cases[] = {
      {11, 0, 270, false, "Drukarka:"},
      {12, 0, 70, true, "Port:"},
      {12, 4, 70, false, "Port:"},
      {0, 1, 270, false, "Drukarka:"},
  };
  for (const auto& c : cases) {
    Choose(c.service, c.entry);
    EXPECT_EQ(d->cb_p->Width(), c.width) << c.service;
    EXPECT_EQ(d->cb_speed->Visible(), c.serial) << c.service << " " << c.entry;
    EXPECT_EQ(d->l_stop->Visible(), c.serial);
    EXPECT_EQ(Utf8Of(d->l_p->Caption()), c.title);
  }
  // A service change goes back to the first entry.
  Choose(12, 3);
  d->cb_service->SetItemIndex(13);
  d->cb_serviceChange(d);
  EXPECT_EQ(d->cb_p->ItemIndex(), 0);
  // Each showing starts anew, but the quantity stays.
  d->speed_index = 0;
  d->ud_qty->SetPosition(7);
  d->lb_consola->Items()->Add("x");
  d->FormShow(d);
  EXPECT_EQ(d->service_index, 0);
  EXPECT_EQ(d->cb_service->ItemIndex(), 0);
  EXPECT_EQ(d->speed_index, 3);
  EXPECT_EQ(d->parity_index, 0);
  EXPECT_EQ(d->data_index, 3);
  EXPECT_EQ(d->stop_index, 0);
  EXPECT_EQ(d->lb_consola->Items()->Count(), 0);
  EXPECT_EQ(d->ud_qty->Position(), 7);
  // A driver server without a printer cannot be sent a run.
  d->printer_names.clear();
  Choose(6);
  EXPECT_FALSE(d->sb_ok->Enabled());
  Choose(12);
  EXPECT_TRUE(d->sb_ok->Enabled());
  // Esc and F2 close without printing.
  for (WORD key : {WORD(VK_ESCAPE), WORD(VK_F2)}) {
    d->SetModalResult(mrNone);
    d->PrintKeyDown(d, key, TShiftState());
    EXPECT_EQ(d->ModalResult(), mrCancel);
  }
  EXPECT_EQ(d->lb_consola->Items()->Count(), 0);
}

TEST_F(PrintDialogTest, FailedDdeSetUpDisablesPrinting) {
  using namespace qx::gui::testing;
  ClearMessageBoxLog();
  AnswerNextMessageBox(IDOK);
  qx::dde::testing::FailNextInitialize(DMLERR_SYS_ERROR);
  auto owned = std::make_unique<Td_print>(nullptr);
  Td_print& other = *owned;
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(Utf8Of(MessageBoxLog()[0].Request.Text), "Błąd inicjalizacji DDEML.\nWydruki próbne będą niemożliwe.");
  EXPECT_EQ(Utf8Of(MessageBoxLog()[0].Request.Caption), "QXEdytor - Błąd");
  other.FormShow(&other);
  EXPECT_FALSE(other.sb_ok->Enabled());
  EXPECT_FALSE(other.b_print->Enabled());
  WORD f2 = VK_F2;
  other.PrintKeyDown(&other, f2, TShiftState());
  EXPECT_EQ(other.ModalResult(), mrCancel);
}

TEST_F(PrintDialogTest, PictureAfterARun) {
  Serve("QXS_SYS");
  d->b_printClick(d);
  EXPECT_TRUE(qx::gui::testing::SaveControlToPng(d, AnsiString(QX_BINARY_DIR) + "/print_dialog.png"));
}

}  // namespace
