#include "server/driver/print_worker.h"

#include <algorithm>
#include <new>

#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/rtl/exceptions.h"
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
  for (std::size_t i = 0; i < copy->Mokvane.size(); ++i)
    copy->Mokvane[i] = job.Mokvane[i].substr(0, kSlotText);
  copy->Mokvane_Notatki = job.Mokvane_Notatki;
  return copy;
}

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
  // Labels a stop left are printed first, where their printers take them.
  LoadKept();
  if (!kept_.empty()) {
    RetryKept(true, AnsiString());
    PublishKept();
    SaveKept();
    state_.EndJob();
  }
  // Exceptions that escape a job are caught per job and written into
  // `blad`; the loop goes on with the next job.
  state_.ServeJobs([this] { return Terminated(); }, [this](const TJob& job) { RunJob(job); });
  // A sheet still buffered at the end is kept with the rest, so that the
  // next start prints it.
  KeepSheet();
  SaveKept();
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
  kept_titles_.clear();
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

void TMain::store(const TJob& job) {
  std::shared_ptr<const TLabelCopy> values;
  if (job.ilosc > 0) {
    try {
      values = CopyLabel(job);
    } catch (const std::bad_alloc&) {
      SetBlad(WorkerText("TMainstoreblad_00005", "Błąd przydziału pamięci"));
      return;
    }
  }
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
      // The kept labels that failed are gone; this job waits for the next
      // turn behind the rest.
      if (job.ilosc > 0) kept_[job.drukarka].push_back({job.format, values, job.ilosc, true});
      throw;
    }
    if (!flushed) {
      if (job.ilosc > 0) kept_[job.drukarka].push_back({job.format, values, job.ilosc, true});
      return;
    }
  }
  const TStored r = StoreLabels(job.drukarka, job.format, values, job.ilosc);
  if (r.sheetNotTaken) {
    // The printer's list is empty here: the rest of the job goes after the
    // sheet's labels.
    if (r.left) kept_[job.drukarka].push_back({job.format, values, r.left, true});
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
    // Copies are taken from the front entry as they are stored; what the
    // printer does not take stays in front, with the sheet's labels before it.
    TKeptLabels& front = it->second.front();
    TStored r;
    try {
      r = StoreLabels(printer, front.format, front.values, front.count);
    } catch (...) {
      // Labels whose sheet cannot even be drawn would fail again: they go,
      // with the reason in `blad`.
      it->second.pop_front();
      throw;
    }
    if (r.sheetNotTaken) {
      if (r.left) front.count = r.left;
      else it->second.pop_front();
      KeepSheet();
      return false;
    }
    it->second.pop_front();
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
  if (labels_cnt == 0) return;
  std::deque<TKeptLabels>& list = kept_[buffer_printer];
  for (int i = labels_cnt - 1; i >= 0; --i) {
    const std::shared_ptr<const TLabelCopy>& copy = buffer[static_cast<std::size_t>(i)];
    if (!copy) continue;
    if (!list.empty() && !list.front().held && list.front().values == copy && list.front().format == buffer_format)
      ++list.front().count;
    else
      list.push_front({buffer_format, copy, 1, false});
  }
  ServerLog("print worker: " + std::to_string(labels_cnt) + " labels kept for " + buffer_printer);
  retry_after_[buffer_printer] = std::chrono::steady_clock::now() + std::chrono::milliseconds(KEPT_RETRY_PAUSE_MS);
  FreeSheet();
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

TMain::TStored TMain::StoreLabels(const AnsiString& printer, const AnsiString& labelFile,
                                  const std::shared_ptr<const TLabelCopy>& values, std::uint32_t count) {
  SetZajety(WorkerText("TMainstorezajety", "Buforuje dane."));
  if (!CheckJob(printer, labelFile)) return {};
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
      if (buffer_printer == printer) return {true, count};
      KeepSheet();
    }
    if (format_changed) {
      format_changed = false;
      format_name = format;
      format_time = file_time;
      SetZajety(WorkerText("TMainstorezajety_00001", "Ładuję format QXS."));
      if (!WhenDescriptorsFree([this] { return load_format(); })) {
        format_name.clear();
        return {};
      }
      if (labels_per_sheet <= 0) {
        SetBlad(layout_error.empty() ? noCell : layout_error);
        return {};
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
    return {};
  }
  const std::uint32_t perSheet = static_cast<std::uint32_t>(std::min(labels_per_sheet, MAX_LABELS));
  bool sheetPrinted = false;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (labels_cnt == 0) {
      buffer_printer = printer;
      buffer_format = format;
    }
    buffer[labels_cnt] = values;
    SetLabelsCnt(static_cast<std::uint16_t>(labels_cnt + 1));
    SetPrintOutEnabled(true);
    if (labels_cnt == perSheet) {
      end_doc = count - k <= perSheet;
      if (!sheetPrinted) new_doc = true;
      sheetPrinted = true;
      drukuj();
      if (labels_cnt > 0) {
        new_doc = true;
        if (lasting_refusal) {
          // No sheet of this label will ever print there: the rest of the
          // copies go with it, the reason stays in `blad`.
          ServerLog("print worker: " + std::to_string(labels_cnt + count - k - 1) +
                    " labels refused by the printer for good");
          FreeSheet();
          return {};
        }
        // The printer did not take the sheet: it stays for the caller to
        // keep, and the rest of the copies wait behind it.
        return {true, count - k - 1};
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

void TMain::LoadKept() {
  if (kept_file.empty() || !FileExists(kept_file)) return;
  std::string text;
  std::string why;
  TKeptByPrinter read;
  if (!ReadWholeFile(kept_file, text, 1024u * 1024u * 1024u)) {
    why = "it cannot be read (error " + std::to_string(GetLastError()) + ")";
  } else if (ReadKeptLabelsText(text, read, why)) {
    kept_ = std::move(read);
    kept_file_hash_ = std::hash<std::string>()(text) | 1;
    PublishKept();
    ServerLog("print worker: " + std::to_string(KeptLabels()) + " labels taken from " + kept_file);
    return;
  }
  // Set aside for a person to look at; the server starts without them.
  const AnsiString aside = kept_file + FormatDateTime(".yyyymmdd-hhnnss", Now()) + ".uszkodzony";
  const bool moved = MoveFile(kept_file, aside);
  SetBlad(WorkerText("TMainstoreblad_00009", "Plik etykiet oczekujących jest uszkodzony; odłożony jako: ") +
          (moved ? aside : kept_file));
  ServerLog("print worker: " + kept_file + " is damaged: " + why + (moved ? "; set aside as " + aside : AnsiString()));
}

void TMain::SaveKept() {
  if (kept_file.empty()) return;
  if (kept_.empty()) {
    if (kept_file_hash_ && !DeleteFile(kept_file) && FileExists(kept_file))
      ServerLog("print worker: " + kept_file + " cannot be removed (error " + std::to_string(GetLastError()) + ")");
    kept_file_hash_ = 0;
    return;
  }
  const std::string text = KeptLabelsText(kept_);
  const std::size_t hash = std::hash<std::string>()(text) | 1;
  if (hash == kept_file_hash_) return;
  if (WriteFileAtomically(kept_file, text)) {
    kept_file_hash_ = hash;
    ServerLog("print worker: " + std::to_string(KeptLabels()) + " labels kept in " + kept_file);
  } else {
    ServerLog("print worker: " + kept_file + " cannot be written (error " + std::to_string(GetLastError()) + ")");
  }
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
    // Every document has a title of its own; a sheet kept after a hand-over
    // that got no answer goes again under its title, and a job of that
    // title the scheduler already has counts as this sheet printed.
    const auto keptTitle = kept_titles_.find(buffer_printer);
    doc_title_ = keptTitle != kept_titles_.end() && keptTitle->second.labels == labels_cnt
                     ? keptTitle->second.title
                     : UniqueJobTitle(WorkerText("TMainopen_pordilpszDocN", "QXSerwer3 - etykiety"));
    if (keptTitle != kept_titles_.end()) kept_titles_.erase(keptTitle);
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
      label_values.Mokvane = buffer[i]->Mokvane;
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
    ServerLog("print worker: " + std::to_string(count) + " labels printed");
    return true;
  }
  bool ok = true;
  if (!device_->EndPage()) {
    SetBlad(WorkerText("TMaindrukujblad_00002", "Nie mogę zakończyć strony wydruku."));
    ok = false;
  }
  if (end_doc) {
    end_doc = false;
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
      kept_titles_[buffer_printer] = {doc_title_, count};
      ServerLog("print worker: the printer did not take the document; " + std::to_string(count) +
                " labels kept");
      return false;
    }
    if (!device_->OutputFile().empty()) ServerLog("print worker: document written to " + device_->OutputFile());
    device_.reset();
  }
  FreeSheet();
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
