/*
 * Runs a test print by talking to a print server through the DDE client and logging each stage in
 * a list box. The combo boxes feed index fields. b_printClick starts Run, which connects, starts
 * the server if none answers, checks its version, pokes the label's fields and the job settings,
 * and executes the print commands. Between these steps WaitIdle polls the server through pooling,
 * which also handles window messages, so the dialog can be closed or even destroyed during a run.
 * The shared alive_ flag is therefore tested after messages are handled, and Fail logs,
 * disconnects and clears running.
 */
#include "editor/print_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "editor/main_form.h"
#include "lib/controls/mok_speed_button.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/print/printer.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/threads.h"
#include "platform/system/process.h"
#include "server/core/mokvane_names.h"

Td_print* d_print = nullptr;

namespace {
constexpr const char* kModule = "QXEDYTOR_Dprint";
constexpr const char* kSeparator = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv";
constexpr const char* kClosing = "----------------------------------------------------------";
constexpr const char* kRequestFailed = "!!! Błąd tranakcji REQUEST!!! Spróbuj jeszcze raz.";
constexpr const char* kPokeFailed = "!!! Błąd tranakcji POKE!!! Spróbuj jeszcze raz.";
constexpr const char* kExecuteFailed = "!!! Błąd tranakcji EXECUTE!!! Spróbuj jeszcze raz.";

// The order of these four tables must match the items of cb_speed, cb_parity, cb_data and cb_stop,
// because the item index picks the text. Each text starts with a space, since the parts are simply
// appended to the port name.
const char* const kSpeeds[] = {" baud=1200", " baud=2400", " baud=4800", " baud=9600",
                               " baud=14400", " baud=19200", " baud=38400"};
const char* const kParities[] = {" parity=N", " parity=E", " parity=O", " parity=M", " parity=S"};
const char* const kDataBits[] = {" data=5", " data=6", " data=7", " data=8"};
const char* const kStopBits[] = {" stop=1", " stop=1.5", " stop=2"};
}  // namespace

const std::array<const char*, 17> kPrintServices = {
    "QXS_SYS", "QXS_SYS1", "QXS_SYS2", "QXS_SYS3", "QXS_SYS4", "QXS_SYS5", "QXS_GDI", "QXS_GDI1", "QXS_GDI2",
    "QXS_GDI3", "QXS_GDI4", "QXS_GDI5", "QXS_EPL", "QXS_ZPL", "QXS_MPCL", "QXS_DPL", "QXS_TSPL"};

// These ids get the barcode type put before their text in FieldPokes, and their own log message in
// Run when the poke fails.
bool IsBarcodeField(std::int32_t field_id) {
  return field_id == 3 || field_id == 37 || field_id == 62 || field_id == 206;
}

std::vector<TFieldPoke> FieldPokes(const EditorView& view, char bc_type) {
  std::vector<TFieldPoke> pokes(kFieldCount);
  for (int k = 0; k < kFieldCount; ++k) {
    const std::int32_t id = view.mok_info[k].field_id;
    // The lookup index is one less than field_id. A null name becomes an empty item instead of
    // being left out, so entry k still belongs to view.moks[k].
    const char* name = MokvaneName(id - 1);
    pokes[k].item = name ? name : "";
    pokes[k].barcode = IsBarcodeField(id);
    // With type 'A' the text 590 is sent as A590, and an empty barcode text is sent as the type
    // alone.
    pokes[k].value = pokes[k].barcode ? AnsiString(1, bc_type) + view.moks[k] : view.moks[k];
  }
  return pokes;
}

// Appends speed, parity, data and stop in that order and stops at the first index outside its
// table, whose name goes to bad unless bad is null. The suffix then holds only the parts before
// it, so it may be used only after true. The indices 3, 0, 3, 0 give " baud=9600 parity=N data=8
// stop=1".
bool SerialSuffix(int speed, int parity, int data, int stop, AnsiString& suffix, const char** bad) {
  suffix.clear();
  auto add = [&](const char* const* table, int count, int index, const char* name) {
    if (index < 0 || index >= count) {
      if (bad) *bad = name;
      return false;
    }
    suffix += table[index];
    return true;
  };
  return add(kSpeeds, 7, speed, "speed") && add(kParities, 5, parity, "parity") &&
         add(kDataBits, 4, data, "data") && add(kStopBits, 3, stop, "stop");
}

Td_print::Td_print(TComponent* owner)
    : TElementDialog(owner, "d_print", kModule, "Wydruk próbny", 573, 239, TPoint(395, 56), TPoint(485, 56),
                     TPoint(8, 300), TPoint(96, 300)) {
  sb_ok->SetCaption(A("Drukuj"));
  b_cancel3->SetCaption(A("Zamknij"));
  b_cancel->SetCaption(A("Zamknij"));
  Label1 = AddLabel("Label1", 8, 8, "Typ serwera:");
  l_p = AddLabel("l_p", 165, 8, "_");
  l_speed = AddLabel("l_speed", 245, 8, "Prędkość:");
  l_parity = AddLabel("l_parity", 325, 8, "Parzytstość:");
  l_data = AddLabel("l_data", 420, 8, "Dane:");
  l_stop = AddLabel("l_stop", 500, 8, "Bity stopu:");
  Label2 = AddLabel("Label2", 8, 56, "Ilość:");
  cb_service = AddDropDownList("cb_service", 8, 26, 145, 21);
  for (const char* s : kPrintServices) cb_service->Items()->Add(W(s));
  b_print = new TButton(this);
  b_print->SetName("b_print");
  b_print->SetParent(this);
  b_print->SetBounds(184, 300, 75, 25);
  b_print->SetCaption(A("Drukuj"));
  b_print->SetVisible(false);
  cb_p = AddDropDownList("cb_p", 165, 26, 270, 21);
  lb_consola = new TListBox(this);
  lb_consola->SetName("lb_consola");
  lb_consola->SetParent(this);
  lb_consola->SetBounds(8, 104, 557, 127);
  lb_consola->SetTabStop(false);
  cb_speed = AddDropDownList("cb_speed", 245, 26, 70, 21,
                             {"1200", "2400", "4800", "9600", "14400", "19200", "38400"});
  cb_parity = AddDropDownList("cb_parity", 325, 26, 85, 21,
                              {"N (none)", "E (even)", "O (odd)", "M (mark)", "S (speace)"});
  cb_data = AddDropDownList("cb_data", 420, 26, 70, 21, {"5 bitów", "6 bitów", "7 bitów", "8 bitów"});
  cb_stop = AddDropDownList("cb_stop", 500, 26, 55, 21, {"1", "1.5", "2"});
  for (TControl* c : {static_cast<TControl*>(l_speed), static_cast<TControl*>(l_parity),
                      static_cast<TControl*>(l_data), static_cast<TControl*>(l_stop),
                      static_cast<TControl*>(cb_speed), static_cast<TControl*>(cb_parity),
                      static_cast<TControl*>(cb_data), static_cast<TControl*>(cb_stop)})
    c->SetVisible(false);
  e_qty = AddEdit("e_qty", 8, 74, 30, 21, 2, "1");
  // Read-only, so the user changes the quantity through ud_qty, whose Position is what Run sends.
  e_qty->SetReadOnly(true);
  ud_qty = AddUpDown("ud_qty", e_qty, 38, 74, 15, 21, 1, 40, 1);
  ud_qty->SetThousands(false);

  cb_service->OnChange = Bind(this, &Td_print::cb_serviceChange);
  cb_p->OnChange = Bind(this, &Td_print::cb_p_Change);
  cb_speed->OnChange = Bind(this, &Td_print::cb_speedChange);
  cb_parity->OnChange = Bind(this, &Td_print::cb_parityChange);
  cb_data->OnChange = Bind(this, &Td_print::cb_dataChange);
  cb_stop->OnChange = Bind(this, &Td_print::cb_stopChange);
  sb_ok->OnClick = Bind(this, &Td_print::b_printClick);
  b_print->OnClick = Bind(this, &Td_print::b_printClick);
  b_cancel3->OnClick = Bind(this, &Td_print::CloseClick);
  OnKeyDown = Bind(this, &Td_print::PrintKeyDown);
  OnCreate = Bind(this, &Td_print::FormCreate);
  OnShow = Bind(this, &Td_print::FormShow);
  OnDestroy = Bind(this, &Td_print::FormDestroy);

  // Run calls this at the start of each print, so it sees the label as it is then and not as it
  // was when the dialog was made. Without a main form the default inputs are returned, and Run
  // takes CurrentView when the view is null.
  inputs = [] {
    TPrintInputs in;
    if (FrmQXEdytor) {
      in.view = &FrmQXEdytor->view;
      in.bc_type = FrmQXEdytor->moks_bc_type;
      // The label last opened or saved, whatever the command line named.
      in.label_path = FrmQXEdytor->form_file;
      in.install_folder = FrmQXEdytor->binaria;
    }
    return in;
  };
  start_program = [](const AnsiString& program) { return StartProgram(program, {}); };

  // The handlers and controls must be in place before this call, as FormCreate loads the glyphs
  // and sets the state of the print buttons.
  DoCreate();
  Localise({{nullptr, "Caption"},     {"Label1", "Caption"},   {"l_speed", "Caption"},  {"l_parity", "Caption"},
            {"l_data", "Caption"},    {"l_stop", "Caption"},   {"Label2", "Caption"},   {"b_cancel", "Caption"},
            {"cb_service", "Items"},  {"cb_parity", "Items"},  {"cb_data", "Items"},    {"b_print", "Caption"}});
}

// A Run still on the call stack holds its own copy of the alive_ pointer. Setting the flag to
// false tells it to return without touching members that are gone.
Td_print::~Td_print() {
  // OnDestroy runs while the dialog is still whole: the base form's
  // destructor would call it on what is left of it.
  DoDestroy();
  *alive_ = false;
  // Repeats what FormDestroy does; Uninitialize returns at once when the instance is already zero.
  client.Uninitialize();
}

void Td_print::FormCreate(TObject*) {
  LoadGlyphs();
  printer_names = Printer()->Printers();
  // The order carries meaning: serviceChange and ComposePrinter take indices 0 to 3 as serial
  // ports with line settings, and 4 and 5 as ports without them.
  port_names = {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2"};
  // Without DDE the dialog still opens, but dde_ready stays false, which keeps both print buttons
  // disabled and makes b_printClick return at once.
  dde_ready = client.Initialize();
  if (!dde_ready) {
    Application->MessageBox(WideToAnsi(TMLgTools::GetString(
                                kModule, "ApplicatMessageBWideStri", 0,
                                W("Błąd inicjalizacji DDEML.\nWydruki próbne będą niemożliwe."))),
                            WideToAnsi(TMLgTools::GetString(kModule, "ApplicatMessageBWideStri_00001", 0,
                                                            W("QXEdytor - Błąd"))),
                            MB_OK | MB_ICONERROR);
  }
  UpdatePrintButton();
}

void Td_print::FormDestroy(TObject*) { client.Uninitialize(); }

void Td_print::FormShow(TObject*) {
  // Each showing starts again from the first service and the first printer or port, with 9600
  // baud, no parity, 8 data bits and 1 stop bit.
  service_index = 0;
  list_index = 0;
  speed_index = 3;
  parity_index = 0;
  data_index = 3;
  stop_index = 0;
  serviceChange();
  lb_consola->Clear();
}

void Td_print::UpdatePrintButton() {
  // A driver server needs a printer: without one there is nothing to send.
  const bool can = dde_ready && !running && (!DriverServer() || !printer_names.empty());
  sb_ok->SetEnabled(can);
  b_print->SetEnabled(can);
}

// Sets the controls from the index fields, so callers must change the fields first. Refilling cb_p
// loses its selection, which is why list_index is put back at the end.
void Td_print::serviceChange() {
  auto fill = [this](const std::vector<AnsiString>& names) {
    cb_p->Items()->Clear();
    for (const AnsiString& n : names) cb_p->Items()->Add(n);
  };
  bool serial = false;
  if (DriverServer()) {
    fill(printer_names);
    cb_p->SetWidth(270);
    l_p->SetCaption(TMLgTools::GetString(kModule, "iceCl_p_SetTextBWideStri_00001", 0, W("Drukarka:")));
  } else {
    fill(port_names);
    cb_p->SetWidth(70);
    l_p->SetCaption(TMLgTools::GetString(kModule, "iceCl_p_SetTextBWideStri", 0, W("Port:")));
    // Index 3, COM4, still shows the serial settings; index 4, LPT1, hides them.
    serial = list_index <= 3;
    if (serial) {
      cb_speed->SetItemIndex(speed_index);
      cb_parity->SetItemIndex(parity_index);
      cb_data->SetItemIndex(data_index);
      cb_stop->SetItemIndex(stop_index);
    }
  }
  for (TControl* c : {static_cast<TControl*>(l_speed), static_cast<TControl*>(l_parity),
                      static_cast<TControl*>(l_data), static_cast<TControl*>(l_stop),
                      static_cast<TControl*>(cb_speed), static_cast<TControl*>(cb_parity),
                      static_cast<TControl*>(cb_data), static_cast<TControl*>(cb_stop)})
    c->SetVisible(serial);
  cb_service->SetItemIndex(service_index);
  cb_p->SetItemIndex(list_index);
  UpdatePrintButton();
}

void Td_print::cb_serviceChange(TObject*) {
  // ItemIndex is -1 without a selection, and the cast alone would turn that into 255, past the end
  // of kPrintServices.
  service_index = static_cast<std::uint8_t>(std::max(cb_service->ItemIndex(), 0));
  // The new service may list ports where the old one listed printers, so the old position means
  // nothing there.
  list_index = 0;
  serviceChange();
}

void Td_print::cb_p_Change(TObject*) {
  list_index = static_cast<std::uint8_t>(std::max(cb_p->ItemIndex(), 0));
  serviceChange();
}

// These four handlers do not clamp: an index of -1 becomes 255, which SerialSuffix refuses by
// name, so the run ends with a message.
void Td_print::cb_speedChange(TObject*) { speed_index = static_cast<std::uint8_t>(cb_speed->ItemIndex()); }
void Td_print::cb_parityChange(TObject*) { parity_index = static_cast<std::uint8_t>(cb_parity->ItemIndex()); }
void Td_print::cb_dataChange(TObject*) { data_index = static_cast<std::uint8_t>(cb_data->ItemIndex()); }
void Td_print::cb_stopChange(TObject*) { stop_index = static_cast<std::uint8_t>(cb_stop->ItemIndex()); }

// Both keys go through CloseClick, so they stop a running print as the close button does.
void Td_print::PrintKeyDown(TObject* sender, WORD& key, TShiftState) {
  if (key == VK_ESCAPE || key == VK_F2) CloseClick(sender);
}

void Td_print::CloseClick(TObject*) {
  // Close stays usable during a run: the run stops at its next poll and the
  // modal dialog ends when the run has returned.
  if (running) stop_requested_ = true;
  b_cancel->Click();
}

void Td_print::consola_dodaj(const AnsiString& line) {
  lb_consola->Items()->Add(line);
  // Keeps the last seven lines in view: with 10 lines the top one is number 3 counted from 0, with
  // seven or fewer it stays 0.
  lb_consola->SetTopIndex(std::max(lb_consola->Items()->Count() - 7, 0));
  // Paints the line now, because Run may go on to sleep without handling paint messages.
  lb_consola->Update();
}

AnsiString Td_print::Text(const char* key, const char* default_utf8) const {
  return WideToAnsi(TMLgTools::GetString(kModule, key, 0, W(default_utf8)));
}

void Td_print::Say(const char* key, const char* default_utf8) { consola_dodaj(Text(key, default_utf8)); }

void Td_print::Closing() { consola_dodaj(kClosing); }

// This clears running, so code inside Run must return soon after calling it. Otherwise the next
// ProcessMessages could let a click start a second run inside the first.
void Td_print::Disconnect() {
  client.Disconnect();
  running = false;
  UpdatePrintButton();
}

void Td_print::Fail(const char* key, const char* default_utf8) {
  Say(key, default_utf8);
  Closing();
  Disconnect();
}

// An empty folder means the program's own folder. The folder "C:\QX\" and the service "QXS_EPL"
// give "C:\QX/qxs_epl".
AnsiString Td_print::ServerProgram(const AnsiString& folder, const AnsiString& service) {
  AnsiString name = service;
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  AnsiString dir = folder.empty() ? ProgramFolder() : folder;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  // Always a path, never a bare name looked up in PATH.
  return (dir.empty() ? AnsiString(".") : dir) + "/" + name;
}

// Makes one round of three requests. Any text under the first item means busy; text under the
// other two is logged as an error or a warning and does not end the run. Ended means that Fail has
// already run or that the dialog is gone, so callers only have to return.
Td_print::Poll Td_print::pooling() {
  const std::shared_ptr<bool> alive = alive_;
  busy = 0;
  struct Check {
    const char* item;
    const char* fail_key;
    const char* prefix_key;
    const char* prefix;
  };
  static const Check checks[] = {
      {"zajety", "olinglb_consoItemsAppend", nullptr, nullptr},
      {"blad", "olinglb_consoItemsAppend_00001", "Td_printpoolingconsola_", "** (BŁĄD): "},
      {"ostrzezenie", "olinglb_consoItemsAppend_00002", "Td_printpoolingconsola__00001", "** (OSTRZEŻENIE): "},
  };
  for (const Check& c : checks) {
    if (client.Request(c.item) != kDdeDone) {
      Fail(c.fail_key, kRequestFailed);
      return Poll::Ended;
    }
    if (client.reply.empty()) continue;
    if (!c.prefix) {
      busy = 1;
      // The same busy text comes back round after round during a long wait, so it is logged only
      // when it changes.
      if (client.reply != last_busy) {
        last_busy = client.reply;
        consola_dodaj("** " + client.reply);
      }
    } else {
      consola_dodaj(Text(c.prefix_key, c.prefix) + client.reply);
      // Overwrites the message with an empty text so that the next round does not log it again.
      // The result is not checked, so a failed poke here does not stop the print.
      client.Poke("", c.item);
    }
  }
  Application->ProcessMessages();
  // ProcessMessages may have run the destructor. Only the local copy of the flag can be read until
  // it says the dialog still exists; even poll_pause_ms is a member.
  if (!*alive) return Poll::Ended;
  Sleep(poll_pause_ms);
  // A close click handled by ProcessMessages above has set stop_requested_ by now, so the run ends
  // in this same round.
  if (stop_requested_ || Application->Terminated()) {
    Fail("Td_printpoolingconsola__00002", "-> Drukowanie przerwane.");
    return Poll::Ended;
  }
  return busy ? Poll::Busy : Poll::Idle;
}

// Polls until a round finds the server idle. After false the run is already logged and
// disconnected, or the dialog is gone, so the caller must return without further work.
bool Td_print::WaitIdle() {
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t start = GetTickCount64();
  for (;;) {
    const Poll p = pooling();
    if (!*alive || p == Poll::Ended) return false;
    if (p == Poll::Idle) return true;
    // The limit is tested only after a busy round, so at least one poll is made whatever its
    // value. It covers this one wait, not the whole run.
    if (GetTickCount64() - start >= idle_limit_ms) {
      Fail("Td_printpoolingconsola__00003", "-> Serwer jest stale zajęty - drukowanie przerwane.");
      return false;
    }
  }
}

// A driver server gets the printer name alone. The others get the port, with its settings if it is
// serial: index 1 at the starting settings gives "COM2 baud=9600 parity=N data=8 stop=1", while
// LPT1 is sent as it stands. On false Fail has already ended the run.
bool Td_print::ComposePrinter(AnsiString& text) {
  if (DriverServer()) {
    text = list_index < printer_names.size() ? printer_names[list_index] : AnsiString();
    return true;
  }
  text = list_index < port_names.size() ? port_names[list_index] : AnsiString();
  if (list_index > 3) return true;
  AnsiString suffix;
  const char* bad = "";
  if (!SerialSuffix(speed_index, parity_index, data_index, stop_index, suffix, &bad)) {
    const std::string which(bad);
    if (which == "speed") Fail("rintClb_consoItemsAppend_00021", "$$$ WEWNĘTRZNY BŁĄD (speed) $$$");
    else if (which == "parity") Fail("rintClb_consoItemsAppend_00022", "$$$ WEWNĘTRZNY BŁĄD (parity) $$$");
    else if (which == "data") Fail("rintClb_consoItemsAppend_00023", "$$$ WEWNĘTRZNY BŁĄD (data) $$$");
    else Fail("rintClb_consoItemsAppend_00024", "$$$ WEWNĘTRZNY BŁĄD (stop) $$$");
    return false;
  }
  text += suffix;
  return true;
}

void Td_print::b_printClick(TObject*) {
  // The buttons stay enabled until Run has checked the server version, so this test is what keeps
  // a click handled before then from starting a second run.
  if (running || !dde_ready) return;
  const std::shared_ptr<bool> alive = alive_;
  running = true;
  stop_requested_ = false;
  Run();
  // Run may have returned because the dialog was destroyed, and then no member may be touched.
  if (!*alive) return;
  // The exits of Run on a living dialog have already disconnected and cleared running. Doing it
  // again is harmless and covers an exit that has not.
  if (client.Connected()) client.Disconnect();
  running = false;
  UpdatePrintButton();
}

void Td_print::Run() {
  const std::shared_ptr<bool> alive = alive_;
  const TPrintInputs in = inputs ? inputs() : TPrintInputs();
  const EditorView& view = in.view ? *in.view : CurrentView();
  // The texts are gathered before any messages are handled, so later changes in the main window do
  // not reach this job.
  const std::vector<TFieldPoke> pokes = FieldPokes(view, in.bc_type);
  for (int k = 0; k < kFieldCount; ++k) item_names[k] = pokes[k].item;
  // The index comes from cb_service, which the constructor fills from this same array, so both
  // must keep the same order.
  client.service_name = kPrintServices[service_index];

  consola_dodaj(kSeparator);
  Say("Td_printb_printCconsola_", "-> Łączenie z serwerem ...");
  // Only kDdeNoServer leads to starting the server. The other failures mean that a string handle
  // could not be made, which a new process would not change.
  std::uint8_t code = client.Connect();
  if (code == kDdeDone) {
    Say("Td_printb_printCconsola__00001", "-> Połączenie ustanowione.");
  } else if (code != kDdeNoServer) {
    Fail("rintClb_consoItemsAppend_00003", "-> Połączenie nie powiodło się!!!");
    return;
  } else {
    Say("Td_printb_printCconsola__00002", "-> Brak serwera - próbuję uruchomić - czekaj ...");
    const bool started = start_program && start_program(ServerProgram(in.install_folder, client.service_name));
    Sleep(start_pause_ms);
    if (!started) {
      Fail("rintClb_consoItemsAppend_00002", "-> Próba uruchomienia nie powiodła się!!!");
      return;
    }
    // No messages were handled during the pause, so the main window is repainted now. Handling
    // them can also destroy the dialog, hence the test that follows.
    if (FrmQXEdytor) FrmQXEdytor->Invalidate();
    Application->ProcessMessages();
    if (!*alive) return;
    Say("rintClb_consoItemsAppend_00001", "-> Serwer uruchomiony.");
    Say("Td_printb_printCconsola__00003", "-> Łączenie z serwerem ...");
    // Gives the new process time to register its DDE service, because Connect is tried just once
    // more.
    Sleep(connect_pause_ms);
    if (client.Connect() != kDdeDone) {
      Fail("rintClb_consoItemsAppend_00003", "-> Połączenie nie powiodło się!!!");
      return;
    }
    Say("Td_printb_printCconsola__00004", "-> Połączenie ustanowione.");
  }

  client.Request("wersja");
  if (client.Request("wersja") != kDdeDone) {
    Fail("rintClb_consoItemsAppend_00004", kRequestFailed);
    return;
  }
  const AnsiString version = client.reply;
  // A single space is treated as version 1.0. Below, the text must be exactly 6.1, so 6.10 or a
  // newer version is refused as well.
  if (version == " " || version == "1.0") {
    Say("rintClb_consoItemsAppend_00005", "-> Niewłaściwa wersja QXSerwera (1.0)");
    Fail("rintClb_consoItemsAppend_00006", "     Uruchom nowszą wersję!");
    return;
  }
  if (version != "6.1") {
    consola_dodaj(Text("rintClb_consoItemsAppend_00017", "-> Niewłaściwa wersja QXSerwera (") + version + ")");
    Fail("rintClb_consoItemsAppend_00018", "     Uruchom właściwą wersję!");
    return;
  }

  UpdatePrintButton();
  Say("Td_printb_printCconsola__00005", "-> Drukowanie rozpoczęte - czekaj ...");
  // pooling skips a busy text equal to the last one, so a text left from an earlier run would hide
  // the first message of this one.
  last_busy.clear();

  // The server must be idle before each poke. Empty texts are sent too, so each field's item
  // receives this label's value.
  for (int k = 0; k < kFieldCount; ++k) {
    if (!WaitIdle()) return;
    if (client.Poke(pokes[k].value, pokes[k].item) != kDdeDone) {
      if (pokes[k].barcode) {
        Fail("rintClb_consoItemsAppend_00019", "!!! Błąd transakcji POKE!!! Spróbuj jeszcze raz.");
      } else {
        Say("rintClb_consoItemsAppend_00020", "!!! Błąd transakcji POKE!!! Spróbuj jeszcze raz.");
        consola_dodaj("Pole " + pokes[k].item + " " + std::to_string(k));
        Closing();
        Disconnect();
      }
      return;
    }
  }

  AnsiString printer;
  if (!ComposePrinter(printer)) return;
  struct Step {
    bool execute;
    const char* item;
    AnsiString value;
    const char* fail_key;
    const char* fail_text;
  };
  // The order matters: printer, label path and quantity must be with the server before the two
  // commands are executed. For a command, item is the command text and value stays empty.
  const Step steps[] = {
      {false, "drukarka", printer, "rintClb_consoItemsAppend_00025", kPokeFailed},
      {false, "format", in.label_path, "rintClb_consoItemsAppend_00026", kPokeFailed},
      {false, "ilosc", std::to_string(ud_qty->Position()), "rintClb_consoItemsAppend_00027", kPokeFailed},
      {true, "zeruj", {}, "rintClb_consoItemsAppend_00028", kExecuteFailed},
      {true, "maluj", {}, "rintClb_consoItemsAppend_00029", kExecuteFailed},
  };
  for (const Step& s : steps) {
    if (!WaitIdle()) return;
    const std::uint8_t r = s.execute ? client.Execute(s.item) : client.Poke(s.value, s.item);
    if (r != kDdeDone) {
      Fail(s.fail_key, s.fail_text);
      return;
    }
  }

  if (DriverServer()) {
    if (!WaitIdle()) return;
    if (client.Request("ile_w_buf") != kDdeDone) {
      Fail("rintClb_consoItemsAppend_00030", kRequestFailed);
      return;
    }
    char* end = nullptr;
    // The reply must be parsed before the next WaitIdle, whose requests overwrite client.reply.
    const std::string& r = client.reply;
    long count = std::strtol(r.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "12" gives 12, while "12x" and an
    // empty reply give 9999. That value marks an unusable count and, like 0, skips the print
    // command.
    if (r.empty() || *end != '\0') count = 9999;
    if (count != 0 && count != 9999) {
      if (!WaitIdle()) return;
      Sleep(print_pause_ms);
      if (client.Execute("drukuj") != kDdeDone) {
        Fail("rintClb_consoItemsAppend_00031", kExecuteFailed);
        return;
      }
    }
  }

  // This last wait also applies to servers without a driver. It logs what they still report, and
  // the closing lines appear only after an idle round.
  if (!WaitIdle()) return;
  Sleep(end_pause_ms);
  Say("rintClb_consoItemsAppend_00032", "-> Drukowanie zakończone.");
  Closing();
  Disconnect();
}
