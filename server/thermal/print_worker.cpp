#include "server/thermal/print_worker.h"

#include <cstdlib>
#include <limits>

#include "lib/lang/lg_tools.h"
#include "platform/comm/comm.h"
#include "platform/system/file_system.h"
#include "server/core/descriptor_wait.h"
#include "server/core/server_form.h"
#include "server/core/server_identity.h"

namespace thermal {

std::uint8_t dpm = 8;

AnsiString WorkerText(const char* textId, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_tspl_main", textId, 0, W(polishUtf8)));
}

namespace {

// An instance name as one folder name: letters, digits, "_", "-" and "."
// stay, anything else (a "/" from a "-db=" value included) becomes "_".
AnsiString FolderName(const AnsiString& name) {
  AnsiString out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_' ||
                c == '-' || c == '.';
    out += keep ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

}  // namespace

AnsiString ServerStateFolder() {
  AnsiString base;
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') {
    base = Utf8ToAnsi(s);
  } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
    base = Utf8ToAnsi(h) + "/.local/state";
  } else {
    return {};
  }
  const AnsiString instance = SERVER_INSTANCE_NAME.empty() ? AnsiString(ThermalBuild().mutexName) : SERVER_INSTANCE_NAME;
  AnsiString folder = base + "/Norvel/" + FolderName(instance);
  if (!ForceDirectories(folder)) return {};
  return folder;
}

bool WriteJobCopy(std::string_view data) {
  AnsiString folder = ServerStateFolder();
  if (folder.empty()) return false;
  return WriteFileAtomicallyNoFollow(folder + "/etykieta.txt", data);
}

TMain::TMain(TQXSerwer* form, const TThermalBuild& build, TJobState& state)
    : dcb(std::make_unique<DCB>()),
      timeouts(std::make_unique<COMMTIMEOUTS>()),
      form_(form),
      build_(build),
      state_(state) {
  dpm = 8;
  auto l = state_.Lock();
  l->drukarka.clear();
  l->format.clear();
  l->labels_cnt = 0;
}

TMain::~TMain() {
  if (Started()) {
    Terminate();
    WaitFor();
  }
  ClosePort();
}

void TMain::SetBlad(const AnsiString& text) { state_.Set(&TJobValues::blad, text); }
void TMain::SetZajety(const AnsiString& text) { state_.Set(&TJobValues::zajety, text); }

void TMain::ShowTray(int image, const UnicodeString& tip) {
  if (form_) form_->PostTrayIcon(image, tip);
}

void TMain::Execute() {
  // The form shows the tray icon; the worker only changes it while graphic
  // data goes out. Exceptions that escape a job are written into `blad`.
  const auto none = [](const TKeptByPrinter&) { return TKeptByPrinter(); };
  state_.ServeJobs([this] { return Terminated(); }, [this](const TJob& job) { RunJob(job); },
                   TJobState::WAIT_SLICE_MS, [this, none] { state_.RetakeSpool(none); });
  Clear();
  ClosePort();
  // Jobs still waiting are in the file for the next start; none: it goes.
  if (!state_.CloseSpool({})) ReturnValue = 1;
}

void TMain::RunJob(const TJob& job) {
  job_ = job;
  switch (job.code) {
    case JOB_MALUJ:
      try {
        maluj();
      } catch (...) {
        // Whatever broke off the job, the label is read again next time,
        // nothing half-loaded stays and the port is closed; the job state
        // writes the reason into `blad`.
        Abandon();
        throw;
      }
      // The job is written whole to its port: it is no longer one to print
      // at the next start. A file grown long is written anew now.
      if (TJobSpool* spool = state_.Spool()) {
        spool->Append({}, job.spool_number);
        if (spool->WantsRewrite()) spool->Rewrite({});
      }
      Sleep(pauses.afterMaluj);
      break;
    case JOB_ZERUJ:
      job_text.clear();
      state_.Set(&TJobValues::labels_cnt, std::uint16_t(0));
      break;
    default:
      // "drukuj" and unknown codes: nothing is buffered in these builds.
      break;
  }
}

void TMain::Clear() {
  kinds.fill(0);
  elements_cnt = 0;
}

void TMain::Abandon() {
  bin_data = nullptr;
  format_name.clear();
  Clear();
  port_name.clear();
  ClosePort();
}

void TMain::ClosePort() {
  if (h_port) CloseHandle(h_port);
  h_port = nullptr;
}

bool TMain::load_format() { return true; }

AnsiString TMain::BuildJobText() { return {}; }

void TMain::maluj() {
  // Opening the port and reading the label take file descriptors: a step
  // that finds none free waits for them rather than dropping the job.
  const TDescriptorWait wait{state_,
                             WorkerText("TMainzajety_deskryptory", "Brak wolnych deskryptorów plików - czekam na zwolnienie."),
                             [this] { return Terminated(); }};
  bool stop = false;
  if (!wait.Retry([this] { return open_port(); })) {
    stop = true;
    port_name.clear();
  }
  if (!stop && !wait.Retry([this] { return load_format(); })) {
    stop = true;
    format_name.clear();
  }
  if (!stop && label_size.x > page[13]) {
    stop = true;
    SetBlad(WorkerText("TMainmalujblad", "Etykieta szersza niż głowica drukująca"));
  }
  // A stopped job sends nothing: the text of an earlier job must not reach
  // the printer in its place.
  if (!stop) {
    job_text.clear();
    job_text = BuildJobText();
    SetZajety(WorkerText("TMainmalujzajety", "Drukuję."));
    drukuj();
  }
  port_name.clear();
  ClosePort();
}

bool TMain::open_port() {
  SetBlad(AnsiString());
  const AnsiString& drukarka = job_.drukarka;
  if (drukarka.empty()) {
    SetBlad(WorkerText("TMainopen_porblad", "Nie określony port drukarki."));
    return false;
  }
  if (h_port && port_name == drukarka) return true;
  SetZajety(WorkerText("TMainopen_porzajety", "Otwieram port."));
  port_name = drukarka;
  ClosePort();
  HANDLE h = OpenPort(drukarka);
  if (h == INVALID_HANDLE_VALUE) {
    SetBlad(WorkerText("TMainopen_porblad_00001", "Nie mogę otworzyć portu."));
    return false;
  }
  h_port = h;
  if (ParsePortName(drukarka)->serial) {
    auto fail = [this](const char* id, const char* text) {
      ClosePort();
      SetBlad(WorkerText(id, text));
      return false;
    };
    // The line keeps what the text does not name.
    *dcb = DCB();
    GetCommState(h_port, dcb.get());
    if (!BuildCommDCB(drukarka, dcb.get()))
      return fail("TMainopen_porblad_00002", "Nie mogę zainicjalizować portu. (1)");
    if (!SetCommState(h_port, dcb.get()))
      return fail("TMainopen_porblad_00003", "Nie mogę zainicjalizować portu. (2)");
    if (!SetupComm(h_port, 64, 2048)) return fail("TMainopen_porblad_00004", "Nie mogę zainicjalizować portu. (3)");
    *timeouts = COMMTIMEOUTS{1, 0, 0, 0, 0};
    if (!SetCommTimeouts(h_port, timeouts.get()))
      return fail("TMainopen_porblad_00005", "Nie mogę zainicjalizować portu. (4)");
  }
  return true;
}

bool TMain::drukuj() {
  if (job_text.size() > std::numeric_limits<std::uint32_t>::max()) {
    SetBlad(WorkerText("TMaindrukujblad_00001", "Błąd w trakcie wysyłania. (2)"));
    return false;
  }
  job_len = static_cast<std::uint32_t>(job_text.size());
  if (job_len == 0) return true;
  WriteJobCopy(job_text);
  DWORD w = 0;
  bool ok = h_port && WritePort(h_port, job_text.data(), job_len, &w);
  written = w;
  if (!ok) {
    SetBlad(WorkerText("TMaindrukujblad", "Błąd w trakcie wysyłania. (1)"));
    return false;
  }
  if (written != job_len) {
    SetBlad(WorkerText("TMaindrukujblad_00001", "Błąd w trakcie wysyłania. (2)"));
    return false;
  }
  Sleep(pauses.afterJobText);
  return true;
}

void TMain::Blink(bool& on, const char* textId) {
  const UnicodeString tip = AnsiToWide(WorkerText(textId, "Wysyłanie.."));
  if (on) {
    on = false;
    ShowTray(1, tip);
  } else {
    on = true;
    ShowTray(0, tip);
  }
}

void TMain::RestoreTray() { ShowTray(0, AnsiToWide(build_.mutexName)); }

bool TMain::drukuj_bin(std::uint32_t length) {
  if (!bin_data) return true;
  bin_len = length;
  SetZajety(WorkerText("TMaindrukuj_bzajety", "Ładuję bitmapy do drukarki."));
  const std::uint32_t pieces = length / BIN_PIECE;
  const std::uint32_t rest = length % BIN_PIECE;
  bool on = true;
  send_failed = false;
  for (std::uint32_t k = 0; k < pieces; ++k) {
    DWORD w = 0;
    bool ok = h_port && WritePort(h_port, bin_data + std::size_t{BIN_PIECE} * k, BIN_PIECE, &w);
    written = w;
    if (!ok) {
      SetBlad(WorkerText("TMaindrukuj_bblad", "Błąd w trakcie wysyłania. (3)"));
      // The icon does not stay in its sending state.
      RestoreTray();
      return false;
    }
    Blink(on, on ? "kuj_bstrcpyIconDataszTip" : "kuj_bstrcpyIconDataszTip_00001");
    if (written != BIN_PIECE) {
      SetBlad(WorkerText("TMaindrukuj_bblad_00001", "Błąd w trakcie wysyłania. (4)"));
      send_failed = true;
      break;
    }
  }
  RestoreTray();
  if (send_failed) return false;
  DWORD w = 0;
  bool ok = h_port && WritePort(h_port, bin_data + std::size_t{BIN_PIECE} * pieces, rest, &w);
  written = w;
  if (!ok) {
    SetBlad(WorkerText("TMaindrukuj_bblad_00002", "Błąd w trakcie wysyłania. (5)"));
    return false;
  }
  if (written != rest) {
    SetBlad(WorkerText("TMaindrukuj_bblad_00003", "Błąd w trakcie wysyłania. (6)"));
    return false;
  }
  for (int round = 0; round < 4; ++round) {
    Blink(on, on ? "kuj_bstrcpyIconDataszTip_00002" : "kuj_bstrcpyIconDataszTip_00003");
    Sleep(pauses.blink);
  }
  RestoreTray();
  return true;
}

}  // namespace thermal
