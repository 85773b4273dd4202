#include "server/driver/print_worker.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"
#include "platform/system/files.h"
#include "platform/system/last_error.h"
#include "platform/rtl/date_time.h"
#include "platform/system/handles.h"
#include "server/core/descriptor_wait.h"
#include "server/core/server_identity.h"
#include "server/core/start_param.h"
#include "server/driver/render_units.h"

namespace driver {

namespace {
// A buffered value keeps at most this many bytes.
constexpr std::size_t kSlotText = 1023;
}  // namespace

AnsiString WorkerText(const char* textId, const char* polishUtf8) {
  return WideToAnsi(TMLgTools::GetString("qxs_gdi_main", textId, 0, W(polishUtf8)));
}

std::unique_ptr<TLabelCopy> CopyLabel(const TJob& job) {
  auto copy = std::make_unique<TLabelCopy>();
  for (std::size_t i = 0; i < job.Mokvane.size(); ++i)
    if (!job.Mokvane[i].empty()) copy->Set(i, job.Mokvane[i].substr(0, kSlotText));
  copy->Mokvane_Notatki = job.Mokvane_Notatki;
  return copy;
}

namespace {

// Adds copies of a label after the entries, joining the last one when it is
// the same label.
void AddCopies(std::deque<TKeptLabels>& list, const AnsiString& format,
               const std::shared_ptr<const TLabelCopy>& values, std::uint32_t count) {
  if (!values || count == 0) return;
  if (!list.empty() && list.back().values == values && list.back().format == format) list.back().count += count;
  else list.push_back({format, values, count, false, AnsiString()});
}

}  // namespace

TMain::TMain(TPopupMenu* menu_, TTrayHost tray, TJobState& state)
    : menu(menu_), menu_link_(std::make_shared<TMenuLink>()), tray_(std::move(tray)), state_(state) {
  menu_link_->menu = menu_;
  {
    auto l = state_.Lock();
    l->drukarka.clear();
    l->format.clear();
    l->labels_cnt = 0;
  }
}

TMain::~TMain() {
  // Menu changes still queued for the main thread find the menu gone.
  menu_link_->menu = nullptr;
  if (Started()) {
    Terminate();
    WaitFor();
  }
  if (paint_status == &state_) paint_status = &JobState();
}

void TMain::SetBlad(const AnsiString& text) { state_.Set(&TJobValues::blad, text); }

void TMain::SayKeptTrouble(const AnsiString& trouble) {
  ServerLog("print worker: " + trouble);
  // Added to what the job says, not in its place.
  const AnsiString blad = state_.Get(&TJobValues::blad);
  if (blad.find(trouble) == AnsiString::npos) SetBlad(blad.empty() ? trouble : blad + "\n" + trouble);
}
void TMain::SetZajety(const AnsiString& text) { state_.Set(&TJobValues::zajety, text); }

bool TMain::WhenDescriptorsFree(const std::function<bool()>& step) {
  const TDescriptorWait wait{state_,
                             WorkerText("TMainzajety_deskryptory", "Brak wolnych deskryptorów plików - czekam na zwolnienie."),
                             [this] { return Terminated(); }};
  return wait.Retry(step);
}

void TMain::SetPrintOutEnabled(bool enabled) {
  if (!menu) return;
  // The menu belongs to the main thread: the change is made there.
  Application->QueueOnMainThread([link = menu_link_, enabled] {
    TPopupMenu* m = link->menu;
    if (m && m->Items()->Count() > PRINT_OUT_ITEM) m->Items()->Items(PRINT_OUT_ITEM)->SetEnabled(enabled);
  });
}

void TMain::AddTrayIcon() {
  if (tray_.icons && tray_.icons->Count() > 0) {
    TBitmap image;
    if (tray_.icons->GetBitmap(0, &image)) icon_ = CreateIconFromGraphic(&image);
  }
  tray_data = NOTIFYICONDATA();
  tray_data.hWnd = tray_.window;
  tray_data.uID = TRAY_ICON_ID;
  tray_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray_data.hIcon = icon_;
  tray_data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
  AnsiString tip = TStartParam::IsTCPServer() ? TStartParam::getNameMutex(tray_.service_name) : tray_.service_name;
  UnicodeString wide = AnsiToWide(tip.substr(0, 127));
  std::copy_n(wide.begin(), std::min<std::size_t>(wide.size(), 127), tray_data.szTip);
  // The tray calls hand their work to the main thread themselves.
  Shell_NotifyIcon(NIM_ADD, &tray_data);
}

void TMain::RemoveTrayIcon() {
  tray_data.uFlags = NIF_ICON;
  Shell_NotifyIcon(NIM_DELETE, &tray_data);
  if (icon_) DestroyIcon(icon_);
  icon_ = nullptr;
}

void TMain::Execute() {
  // The fonts' faces are kept per thread: this one's are loaded now.
  LoadFonts();
  AddTrayIcon();
  // Documents that a killed server left half written go at the start.
  RemoveLeftoverDocuments();
  // Labels a stop or a crash left are printed first, where their printers
  // take them.
  kept_ = state_.TakeStartKept();
  on_disk_ = kept_;
  if (!kept_.empty()) {
    ServerLog("print worker: " + std::to_string(KeptLabels()) + " labels taken from the file of waiting labels");
    RetryKept(true, AnsiString());
    PublishKept();
    SaveKept();
    state_.EndJob();
  }
  // Exceptions that escape a job are caught per job and written into
  // `blad`; the loop goes on with the next job.
  state_.ServeJobs([this] { return Terminated(); }, [this](const TJob& job) { RunJob(job); },
                   TJobState::WAIT_SLICE_MS, [this] { RetakeKept(); });
  // A sheet still buffered at the end is kept with the rest, so that the
  // next start prints it.
  KeepSheet();
  const TKeptByPrinter left = Unprinted();
  if (!state_.CloseSpool(left)) {
    // The labels left would be lost without a word: the stop says so.
    AnsiString file;
    if (state_.Spool()) state_.Spool()->LastError(&file);
    std::fprintf(stderr, "%s: %u labels waiting for a printer could not be written to %s\n",
                 SERVICE_NAME.c_str(), KeptLabels(), file.c_str());
    ReturnValue = 1;
  }
  Clear();
  RemoveTrayIcon();
  CloseDevice();
}

void TMain::RunJob(const TJob& job) {
  // Whatever becomes of the job, the state and the file follow what is kept.
  struct TAfter {
    TMain* worker;
    ~TAfter() {
      try {
        worker->PublishKept();
        worker->SaveKept();
      } catch (...) {
        ServerLog(AnsiString("print worker: the kept labels could not be published or saved"));
      }
    }
  } after{this};
  switch (job.code) {
    case JOB_MALUJ:
      // The job's labels are in the file before anything prints.
      if (!TakeJob(job)) break;
      // Labels kept for other printers go out as soon as those take jobs
      // again, before this job, whose outcome `blad` then tells.
      RetryKept(true, job.drukarka);
      store(job);
      Sleep(350);
      break;
    case JOB_DRUKUJ: {
      const AnsiString printer = buffer_printer;
      bool printed = true;
      if (labels_cnt > 0) {
        printed = PrintSheet();
        if (!printed) KeepSheet();
      }
      // Labels kept for any printer are waiting labels too.
      RetryKept(false, printed ? AnsiString() : printer);
      break;
    }
    case JOB_ZERUJ:
      Discard();
      break;
    default:
      break;
  }
}

void TMain::Discard() {
  FreeSheet();
  kept_.clear();
  doc_labels_.clear();
  doubt_title_.clear();
  retry_after_.clear();
  PublishKept();
  // The next store prepares the label and the printer again.
  printer_name.clear();
  format_name.clear();
}

void TMain::Clear() {
  for (auto& e : elements) e.reset();
  elements_cnt = 0;
}

std::uint32_t TMain::KeptLabels() const {
  std::uint64_t n = 0;
  for (const auto& [printer, labels] : kept_)
    for (const TKeptLabels& k : labels)
      if (!k.held) n += k.count;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFF));
}

void TMain::SetLabelsCnt(std::uint16_t n) {
  labels_cnt = n;
  const std::uint32_t waiting = n + KeptLabels();
  state_.Set(&TJobValues::labels_cnt, static_cast<std::uint16_t>(std::min<std::uint32_t>(waiting, 65535)));
}

void TMain::PublishKept() {
  std::map<AnsiString, std::uint16_t> held;
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->second.empty()) {
      it = kept_.erase(it);
      continue;
    }
    std::size_t n = 0;
    for (const TKeptLabels& k : it->second) n += k.held;
    if (n) held[it->first] = static_cast<std::uint16_t>(std::min<std::size_t>(n, 65535));
    ++it;
  }
  state_.Set(&TJobValues::held_jobs, std::move(held));
  SetLabelsCnt(labels_cnt);
  SetPrintOutEnabled(labels_cnt > 0 || !kept_.empty());
  if (!kept_.empty()) {
    std::size_t jobs = 0;
    for (const auto& [printer, labels] : kept_) jobs += labels.size();
    ServerLog("print worker: " + std::to_string(KeptLabels()) + " labels kept and " + std::to_string(jobs) +
              " jobs in all waiting for " + std::to_string(kept_.size()) + " printers");
  }
}

bool TMain::TakeJob(const TJob& job) {
  taken_ = true;
  job_printer_ = job.drukarka;
  job_rest_ = TKeptLabels();
  job_rest_.format = job.format;
  if (job.ilosc == 0) return true;
  // Behind labels kept for its printer the job waits as a held one.
  const auto kept = kept_.find(job.drukarka);
  const bool held = kept != kept_.end() && !kept->second.empty();
  try {
    job_rest_ = {job.format, CopyLabel(job), job.ilosc, held, AnsiString()};
  } catch (const std::bad_alloc&) {
    taken_ = false;
    SetBlad(WorkerText("TMainstoreblad_00005", "Błąd przydziału pamięci"));
    return false;
  }
  // A job for a label file or a printer that is not there ends when it is
  // stored, with the reason in `blad`: it is not kept for a later start.
  if (FileExists(job.format) && Printer()->State(job.drukarka) != TPrinterState::NotFound)
    SaveKept(false, job.spool_number);
  else if (state_.Spool())
    state_.Spool()->Append({}, job.spool_number);
  return true;
}

void TMain::HoldJob() {
  if (job_rest_.count > 0) {
    job_rest_.held = true;
    kept_[job_printer_].push_back(job_rest_);
  }
  job_rest_ = TKeptLabels();
}

void TMain::store(const TJob& job) {
  // Jobs the worker's loop runs are taken already.
  if (!taken_ && !TakeJob(job)) return;
  taken_ = false;
  // A job that ends here with its reason in `blad` leaves nothing behind.
  struct TEnd {
    TKeptLabels& rest;
    ~TEnd() { rest = TKeptLabels(); }
  } end{job_rest_};
  const auto kept = kept_.find(job.drukarka);
  if (kept != kept_.end() && !kept->second.empty()) {
    // This printer did not take labels before: they go first, and while it
    // still does not take them, this job waits behind them.
    SetZajety(WorkerText("TMainstorezajety", "Buforuje dane."));
    if (!CheckJob(job.drukarka, job.format)) return;
    bool flushed = false;
    try {
      flushed = FlushKept(job.drukarka);
    } catch (...) {
      // Kept labels whose sheet cannot be drawn are gone; this job waits
      // for the next turn behind the rest.
      HoldJob();
      throw;
    }
    if (!flushed) {
      HoldJob();
      return;
    }
  }
  const TStored r = StoreLabels(job.drukarka, job_rest_);
  if (r.sheetNotTaken) {
    // The printer's list is empty here: the rest of the job goes after the
    // sheet's labels.
    HoldJob();
    KeepSheet();
  }
}

bool TMain::FlushKept(const AnsiString& printer) {
  for (;;) {
    const auto it = kept_.find(printer);
    if (it == kept_.end()) break;
    if (it->second.empty()) {
      kept_.erase(it);
      break;
    }
    // Labels of a document whose hand-over got no answer are looked for
    // among the printer's jobs first.
    if (!it->second.front().title.empty()) {
      if (!SettleDoubt(printer)) return false;
      continue;
    }
    // Copies are taken from the front entry as they are stored; what the
    // printer does not take stays in front, with the sheet's labels before it.
    TKeptLabels& front = it->second.front();
    TStored r;
    try {
      r = StoreLabels(printer, front);
    } catch (...) {
      // Labels whose sheet cannot even be drawn would fail again: they go,
      // with the reason in `blad`.
      it->second.pop_front();
      throw;
    }
    if (r.notStored) {
      // The label file, the printer or a descriptor may be back soon: the
      // labels wait on, in order, the reason in `blad`.
      retry_after_[printer] = std::chrono::steady_clock::now() + std::chrono::milliseconds(KEPT_RETRY_PAUSE_MS);
      return false;
    }
    if (front.count == 0) it->second.pop_front();
    if (r.sheetNotTaken) {
      KeepSheet();
      return false;
    }
  }
  // They were meant to print when they were kept: the last sheet of them
  // goes out now too.
  if (labels_cnt > 0 && buffer_printer == printer && !PrintSheet()) {
    KeepSheet();
    return false;
  }
  return true;
}

void TMain::RetryKept(bool onlyReady, const AnsiString& skip) {
  std::vector<AnsiString> printers;
  for (const auto& [printer, labels] : kept_)
    if (printer != skip && !labels.empty()) printers.push_back(printer);
  for (const AnsiString& printer : printers) {
    if (onlyReady) {
      const auto pause = retry_after_.find(printer);
      if (pause != retry_after_.end() && std::chrono::steady_clock::now() < pause->second) continue;
      if (Printer()->State(printer) != TPrinterState::Ready) {
        retry_after_[printer] = std::chrono::steady_clock::now() + std::chrono::milliseconds(KEPT_RETRY_PAUSE_MS);
        continue;
      }
    }
    // One printer's trouble is not the next one's, nor the job's that
    // comes after.
    try {
      FlushKept(printer);
    } catch (const Exception& e) {
      SetBlad(e.MessageA());
    } catch (const std::exception& e) {
      SetBlad(Utf8ToAnsi(e.what()));
    } catch (...) {
      SetBlad(AnsiString("?"));
    }
  }
}

bool TMain::PrintSheet() {
  new_doc = true;
  end_doc = true;
  drukuj();
  if (labels_cnt > 0 && lasting_refusal) {
    // Waiting would not change the answer: the labels go, the reason stays
    // in `blad`, and the labels after them print.
    ServerLog("print worker: " + std::to_string(labels_cnt) + " labels refused by the printer for good");
    FreeSheet();
  }
  return labels_cnt == 0;
}

void TMain::KeepSheet() {
  if (labels_cnt == 0 && doc_labels_.empty()) return;
  const AnsiString printer = doc_labels_.empty() ? buffer_printer : doc_printer_;
  std::deque<TKeptLabels> sheet = std::move(doc_labels_);
  for (std::uint16_t i = 0; i < labels_cnt; ++i) AddCopies(sheet, buffer_format, buffer[i], 1);
  std::deque<TKeptLabels>& list = kept_[printer];
  std::uint64_t n = 0;
  for (auto k = sheet.rbegin(); k != sheet.rend(); ++k) {
    n += k->count;
    k->title = doubt_title_;
    if (!list.empty() && !list.front().held && list.front().values == k->values &&
        list.front().format == k->format && list.front().title == k->title)
      list.front().count += k->count;
    else
      list.push_front(std::move(*k));
  }
  ServerLog("print worker: " + std::to_string(n) + " labels kept for " + printer +
            (doubt_title_.empty() ? AnsiString() : " from the document " + doubt_title_));
  retry_after_[printer] = std::chrono::steady_clock::now() + std::chrono::milliseconds(KEPT_RETRY_PAUSE_MS);
  doc_labels_.clear();
  doubt_title_.clear();
  FreeSheet();
}

bool TMain::SettleDoubt(const AnsiString& printer) {
  std::deque<TKeptLabels>& list = kept_[printer];
  const AnsiString title = list.front().title;
  TJobLookup found = Printer()->LookForJob(printer, title);
  if (found == TJobLookup::NotFound) {
    // A scheduler that has just come back may answer before it has read
    // the whole document it stalled on, and make its job a moment later:
    // the labels go again only when it still has no such job after a
    // while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(CupsTimeLimitMs());
    while (!Terminated() && std::chrono::steady_clock::now() < until) Sleep(50);
    found = Printer()->LookForJob(printer, title);
  }
  if (found == TJobLookup::NoAnswer) {
    SetBlad(PrinterError(WorkerText("TMaindrukujblad_00003", "Nie mogę zakończyć dokumentu wydruku."), printer,
                         TPrinterState::NoAnswer));
    retry_after_[printer] = std::chrono::steady_clock::now() + std::chrono::milliseconds(KEPT_RETRY_PAUSE_MS);
    return false;
  }
  std::uint64_t n = 0;
  while (!list.empty() && list.front().title == title) {
    if (found == TJobLookup::NotFound) {
      for (TKeptLabels& k : list) {
        if (k.title != title) break;
        k.title.clear();
      }
      break;
    }
    n += list.front().count;
    list.pop_front();
  }
  if (found == TJobLookup::Found) {
    ServerLog("print worker: the document " + title + " had reached " + printer + ": " + std::to_string(n) +
              " labels printed");
    SaveKept();
  }
  return true;
}

bool TMain::CheckJob(const AnsiString& printer, const AnsiString& labelFile) {
  format = labelFile;
  if (format.empty()) {
    SetBlad(WorkerText("TMainstoreblad", "Nieokreślony format etykiety."));
    return false;
  }
  {
    HANDLE h = INVALID_HANDLE_VALUE;
    WhenDescriptorsFree([&] {
      h = CreateFile(format, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL);
      return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) {
      SetBlad(GetBladOtwarciaPliku(
          WorkerText("TMainstoreblad_00001", "Nie mogę otworzyć pliku - weryfikacja daty formatki etykiety."), format));
      return false;
    }
    const bool timed = GetFileLastWriteTime(h, &file_time);
    if (!timed)
      SetBlad(GetBladOtwarciaPliku(WorkerText("TMainstoreblad_00002", "Nie mogę odczytać daty pliku formatki etykiety."),
                                   format));
    CloseHandle(h);
    if (!timed) return false;
  }
  if (printer.empty()) {
    SetBlad(WorkerText("TMainstoreblad_00003", "Nie określona drukarka."));
    return false;
  }
  // Labels for a printer that is not there are not stored: they would
  // wait for it, or end up on the next printer named.
  const TPrinterState state = Printer()->State(printer);
  if (state == TPrinterState::NotFound) {
    SetBlad(PrinterError(WorkerText("TMainopen_porblad", "Błąd tworzenia opisu drukarki. (1)"), printer, state));
    return false;
  }
  return true;
}

TMain::TStored TMain::StoreLabels(const AnsiString& printer, TKeptLabels& labels) {
  SetZajety(WorkerText("TMainstorezajety", "Buforuje dane."));
  const TStored notStored{false, true};
  if (!CheckJob(printer, labels.format)) return notStored;
  if (format_name != format || format_time != file_time) format_changed = true;
  if (printer_name != printer) printer_changed = true;
  const AnsiString noCell =
      WorkerText("TMainstoreblad_00004",
                 "Rozmiar etykiety plus marginesów równy lub większy od formatu zadeklarowanej kartki.");
  if (labels_cnt > 0 && buffer_printer != printer) printer_changed = true;
  if (format_changed || printer_changed) {
    // Labels stored for the previous label or printer are printed first, as
    // a document of their own. Those their printer does not take are kept
    // for it; when that is this printer, these labels wait behind them.
    if (labels_cnt > 0 && (format_changed || buffer_printer != printer) && !PrintSheet()) {
      if (buffer_printer == printer) return {true, false};
      KeepSheet();
    }
    if (format_changed) {
      format_changed = false;
      format_name = format;
      format_time = file_time;
      SetZajety(WorkerText("TMainstorezajety_00001", "Ładuję format QXS."));
      if (!WhenDescriptorsFree([this] { return load_format(); })) {
        format_name.clear();
        return notStored;
      }
      if (labels_per_sheet <= 0) {
        SetBlad(layout_error.empty() ? noCell : layout_error);
        return notStored;
      }
    }
    if (printer_changed) {
      printer_changed = false;
      printer_name = printer;
      new_doc = true;
    }
  }
  if (labels_per_sheet <= 0) {
    SetBlad(layout_error.empty() ? noCell : layout_error);
    return notStored;
  }
  const std::uint32_t perSheet = static_cast<std::uint32_t>(std::min(labels_per_sheet, MAX_LABELS));
  bool sheetPrinted = false;
  while (labels.count > 0) {
    if (labels_cnt == 0) {
      buffer_printer = printer;
      buffer_format = format;
    }
    buffer[labels_cnt] = labels.values;
    --labels.count;
    SetLabelsCnt(static_cast<std::uint16_t>(labels_cnt + 1));
    SetPrintOutEnabled(true);
    if (labels_cnt == perSheet) {
      end_doc = labels.count < perSheet;
      if (!sheetPrinted) new_doc = true;
      sheetPrinted = true;
      drukuj();
      if (labels_cnt > 0) {
        new_doc = true;
        if (lasting_refusal) {
          // No sheet of this label will ever print there: the rest of the
          // copies go with it, the reason stays in `blad`.
          ServerLog("print worker: " + std::to_string(labels_cnt + labels.count) +
                    " labels refused by the printer for good");
          labels.count = 0;
          FreeSheet();
          return {};
        }
        // The printer did not take the sheet: it stays for the caller to
        // keep, and the rest of the copies wait behind it.
        return {true, false};
      }
    }
  }
  ServerLog("print worker: " + std::to_string(labels_cnt) + " labels waiting");
  return {};
}

void TMain::FreeSheet() {
  for (auto& copy : buffer) copy.reset();
  buffer_printer.clear();
  buffer_format.clear();
  SetLabelsCnt(0);
  SetPrintOutEnabled(!kept_.empty());
}

TKeptByPrinter TMain::Unprinted() const {
  TKeptByPrinter all = kept_;
  if (labels_cnt > 0 || !doc_labels_.empty()) {
    std::deque<TKeptLabels> sheet = doc_labels_;
    for (std::uint16_t i = 0; i < labels_cnt; ++i) AddCopies(sheet, buffer_format, buffer[i], 1);
    for (TKeptLabels& k : sheet) k.title = doubt_title_;
    std::deque<TKeptLabels>& list = all[doc_labels_.empty() ? buffer_printer : doc_printer_];
    list.insert(list.begin(), sheet.begin(), sheet.end());
  }
  if (job_rest_.count > 0) all[job_printer_].push_back(job_rest_);
  return all;
}

AnsiString TMain::KeptWriteTrouble(const AnsiString& file) {
  return GetBladOtwarciaPliku(
      WorkerText("TMainstoreblad_00010",
                 "Nie mogę zapisać pliku etykiet oczekujących; etykiety czekające na drukarkę nie przetrwają "
                 "zatrzymania serwera."),
      file);
}

TSpoolBounds KeptFileBounds() {
  TSpoolBounds b;
  b.maxHeld = TMain::MAX_HELD_JOBS + TJobState::MAX_PENDING_JOBS;
  b.maxSheet = 3 * TMain::MAX_LABELS;
  b.maxPrinters = KEPT_FILE_MAX_PRINTERS;
  b.maxJobs = KEPT_FILE_MAX_JOBS;
  return b;
}

void TMain::RetakeKept() {
  TKeptByPrinter merged;
  std::optional<TKeptByPrinter> theirs = state_.RetakeSpool([&](const TKeptByPrinter& t) {
    merged = Unprinted();
    for (const auto& [printer, labels] : t) {
      std::deque<TKeptLabels>& to = merged[printer];
      to.insert(to.end(), labels.begin(), labels.end());
    }
    return merged;
  });
  if (!theirs) return;
  for (auto& [printer, labels] : *theirs) {
    std::deque<TKeptLabels>& to = kept_[printer];
    to.insert(to.end(), labels.begin(), labels.end());
  }
  on_disk_ = std::move(merged);
  PublishKept();
}

namespace {

// A printer's labels as runs of copies of one label, whichever entries hold
// them; the entries must outlive the runs.
struct TRun {
  const TKeptLabels* first;
  std::uint64_t count;
  bool Same(const TRun& o) const {
    return first->values == o.first->values && first->format == o.first->format && first->title == o.first->title;
  }
};

std::vector<TRun> Runs(const TKeptByPrinter& labels, const AnsiString& printer) {
  std::vector<TRun> runs;
  const auto it = labels.find(printer);
  if (it == labels.end()) return runs;
  for (const TKeptLabels& k : it->second) {
    if (k.count == 0) continue;
    const TRun run{&k, k.count};
    if (!runs.empty() && runs.back().Same(run)) runs.back().count += k.count;
    else runs.push_back(run);
  }
  return runs;
}

bool SameRuns(const std::vector<TRun>& a, const std::vector<TRun>& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!a[i].Same(b[i]) || a[i].count != b[i].count) return false;
  return true;
}

// How one printer's labels now differ from those on the disk: by copies
// added after its labels, or by its first labels printed.
struct TChange {
  enum { Added, Printed } kind = Added;
  AnsiString printer;
  TKeptLabels added;
  std::uint64_t printed = 0;
};

// The changes, printer by printer; none when some printer's labels changed
// in another way (the file is then written anew).
std::optional<std::vector<TChange>> Compare(const TKeptByPrinter& disk, const TKeptByPrinter& now) {
  std::vector<TChange> changes;
  std::vector<AnsiString> printers;
  for (const auto& [p, l] : disk) printers.push_back(p);
  for (const auto& [p, l] : now)
    if (!disk.count(p)) printers.push_back(p);
  for (const AnsiString& p : printers) {
    const std::vector<TRun> a = Runs(disk, p), b = Runs(now, p);
    if (a.size() == b.size() && SameRuns(a, b, a.size())) continue;
    TChange& change = changes.emplace_back();
    change.printer = p;
    std::uint64_t totalA = 0, totalB = 0;
    for (const TRun& r : a) totalA += r.count;
    for (const TRun& r : b) totalB += r.count;
    if (totalB > totalA) {
      // Copies added after the others: a run of its own, or more of the last.
      const bool ownRun = b.size() == a.size() + 1 && SameRuns(a, b, a.size());
      const bool more = !a.empty() && b.size() == a.size() && SameRuns(a, b, a.size() - 1) &&
                        a.back().Same(b.back());
      if (!ownRun && !more) return std::nullopt;
      change.kind = TChange::Added;
      change.added = *b.back().first;
      change.added.count = static_cast<std::uint32_t>(totalB - totalA);
      continue;
    }
    // The first labels printed: what is left is the end of the runs.
    std::uint64_t drop = totalA - totalB;
    std::size_t i = 0;
    std::uint64_t left = 0;
    for (; i < a.size(); ++i) {
      if (drop < a[i].count) {
        left = a[i].count - drop;
        break;
      }
      drop -= a[i].count;
    }
    if (b.size() != a.size() - i) return std::nullopt;
    for (std::size_t k = 0; k < b.size(); ++k)
      if (!a[i + k].Same(b[k]) || (k == 0 ? left : a[i + k].count) != b[k].count) return std::nullopt;
    change.kind = TChange::Printed;
    change.printed = totalA - totalB;
  }
  return changes;
}

// The labels on the disk after a change was added to the file.
void Apply(TKeptByPrinter& disk, const TChange& change) {
  std::deque<TKeptLabels>& list = disk[change.printer];
  if (change.kind == TChange::Added) {
    list.push_back(change.added);
    return;
  }
  for (std::uint64_t n = change.printed; n > 0 && !list.empty();) {
    const std::uint32_t taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, list.front().count));
    list.front().count -= taken;
    n -= taken;
    if (list.front().count == 0) list.pop_front();
  }
  if (list.empty()) disk.erase(change.printer);
}

}  // namespace

void TMain::WaitForKeptOnDisk() {
  if (TJobSpool* spool = state_.Spool()) spool->WaitOnDisk();
}

bool TMain::SaveKept(bool whole, std::uint32_t taken) {
  TJobSpool* spool = state_.Spool();
  if (!spool) return true;
  // A flush of lines added before that failed is said as a failed write.
  AnsiString failedFile;
  const std::uint32_t flushFailure = spool->TakeFlushFailure(&failedFile);
  if (flushFailure != 0) {
    SetLastError(flushFailure);
    SayKeptTrouble(KeptWriteTrouble(failedFile));
  }
  TKeptByPrinter now = Unprinted();
  // A label taken or a document printed costs a line or a few added to the
  // file, for any number of printers; anything else, or a file grown long,
  // has the file written anew.
  if (!whole && !spool->WantsRewrite()) {
    if (const auto changes = Compare(on_disk_, now)) {
      std::string lines;
      for (const TChange& c : *changes)
        lines += c.kind == TChange::Added ? KeptLabelsAdded(c.printer, c.added)
                                          : KeptLabelsDone(c.printer, static_cast<std::uint32_t>(c.printed));
      if (spool->Append(lines, taken)) {
        for (const TChange& c : *changes) Apply(on_disk_, c);
        return true;
      }
    }
  }
  // A write that finds no descriptor free waits for one, as printing does.
  if (!WhenDescriptorsFree([&] { return spool->Rewrite(now, taken); })) {
    AnsiString file;
    SetLastError(spool->LastError(&file));
    SayKeptTrouble(KeptWriteTrouble(file));
    return false;
  }
  on_disk_ = std::move(now);
  return true;
}

bool TMain::drukuj() {
  lasting_refusal = false;
  if (labels_cnt == 0) return true;
  if (fixed_page) {
    new_doc = false;
  } else if (new_doc || !device_ || !device_->DocOpen()) {
    SetZajety(WorkerText("TMaindrukujzajety", "Inicjuję drukarkę."));
    // The labels print on the printer they were stored for.
    printer_name = buffer_printer;
    if (!WhenDescriptorsFree([this] { return open_port(); })) {
      // The next store prepares the printer again; the labels stay.
      printer_name.clear();
      new_doc = true;
      return false;
    }
    // Every document has a title of its own: when its hand-over gets no
    // answer, the scheduler's jobs are looked through for it before its
    // labels go again.
    doc_title_ = UniqueJobTitle(WorkerText("TMainopen_pordilpszDocN", "QXSerwer3 - etykiety"));
    if (doc_labels_.empty()) doc_printer_ = buffer_printer;
    if (!WhenDescriptorsFree([this] { return device_->StartDoc(doc_title_); })) {
      SetBlad(WorkerText("TMaindrukujblad", "Nie mogę rozpocząć dokumentu wydruku."));
      CloseDevice();
      printer_name.clear();
      new_doc = true;
      return false;
    }
    SetZajety(WorkerText("TMaindrukujzajety_00001", "Przygotowywuję wydruk."));
    new_doc = false;
  }
  const std::uint16_t count = labels_cnt;
  dc = fixed_page ? fixed_page : device_->StartPage();
  if (!dc) {
    // Nothing of this sheet was drawn: its labels stay for the next try.
    SetBlad(WorkerText("TMaindrukujblad_00001", "Nie mogę rozpocząć strony wydruku."));
    CloseDevice();
    printer_name.clear();
    new_doc = true;
    end_doc = false;
    return false;
  }
  try {
    for (std::uint16_t i = 0; i < count; ++i) {
      if (!buffer[i]) continue;
      for (AnsiString& value : label_values.Mokvane) value.clear();
      for (const auto& [index, value] : buffer[i]->Mokvane) label_values.Mokvane[index] = value;
      label_values.Mokvane_Notatki = buffer[i]->Mokvane_Notatki;
      maluj(i);
    }
    malujInfo();
  } catch (...) {
    // A sheet whose drawing fails would fail again: its labels go.
    dc = nullptr;
    FreeSheet();
    throw;
  }
  dc = nullptr;
  if (fixed_page) {
    FreeSheet();
    SaveKept();
    ServerLog("print worker: " + std::to_string(count) + " labels printed");
    return true;
  }
  bool ok = true;
  if (!device_->EndPage()) {
    SetBlad(WorkerText("TMaindrukujblad_00002", "Nie mogę zakończyć strony wydruku."));
    ok = false;
  }
  if (!end_doc) {
    // The page's labels wait with their document for its hand-over.
    for (std::uint16_t i = 0; i < count; ++i) AddCopies(doc_labels_, buffer_format, buffer[i], 1);
    FreeSheet();
    ServerLog("print worker: " + std::to_string(count) + " labels printed on a page of the document");
    return ok;
  }
  {
    end_doc = false;
    // Should the hand-over get no answer and the server stop meanwhile, the
    // next start looks for the document by its title before its labels go
    // again: the title is in the file before the document goes. The file
    // printer's documents are its own files; no title is looked for there.
    if (device_->Medium().fit != TPaperFit::Own) {
      doubt_title_ = doc_title_;
      SaveKept();
    }
    if (!device_->EndDoc()) {
      // The printer did not take the document (its queue is gone, the
      // spooler does not answer): nothing counts as printed, the sheet's
      // labels stay in the buffer and the next store prepares the printer
      // again.
      const TPrinterState state = Printer()->State(printer_name);
      if (state == TPrinterState::Ready || state == TPrinterState::NotAccepting)
        SetBlad(PrinterError(WorkerText("TMaindrukujblad_00003", "Nie mogę zakończyć dokumentu wydruku."),
                             printer_name, state));
      else
        SetBlad(PrinterError(WorkerText("TMainopen_porblad", "Błąd tworzenia opisu drukarki. (1)"), printer_name,
                             state));
      device_.reset();
      printer_name.clear();
      new_doc = true;
      ServerLog("print worker: the printer did not take the document; " + std::to_string(count) +
                " labels kept");
      return false;
    }
    if (!device_->OutputFile().empty()) ServerLog("print worker: document written to " + device_->OutputFile());
    device_.reset();
  }
  // The document is the printer's: its labels are done, in the file too.
  doubt_title_.clear();
  doc_labels_.clear();
  FreeSheet();
  SaveKept();
  ServerLog("print worker: " + std::to_string(count) + " labels printed");
  return ok;
}

void TMain::maluj(std::uint16_t cell) {
  if (!dc || cell >= MAX_LABELS) return;
  paint_status = &state_;
  const auto offsetX = static_cast<std::int8_t>(page[7]);
  const auto offsetY = static_cast<std::int8_t>(page[8]);
  SetViewportOrgEx(dc, MmToDots(cells[cell].x + offsetX), MmToDots(cells[cell].y + offsetY), nullptr);
  const int count = std::clamp(elements_cnt, 0, MAX_ELEMENTS);
  for (std::uint8_t pass : {std::uint8_t{1}, std::uint8_t{0}})
    for (int i = 0; i < count; ++i)
      if (elements[static_cast<std::size_t>(i)]) elements[static_cast<std::size_t>(i)]->Paint(dc, pass);
}

}  // namespace driver
