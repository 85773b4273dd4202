#include "server/driver/print_worker.h"

#include <algorithm>
#include <new>

#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_app.h"
#include "platform/system/files.h"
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

void TMain::SetLabelsCnt(std::uint16_t n) {
  labels_cnt = n;
  state_.Set(&TJobValues::labels_cnt, n);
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
  // Exceptions that escape a job are caught per job and written into
  // `blad`; the loop goes on with the next job.
  state_.ServeJobs([this] { return Terminated(); }, [this](const TJob& job) { RunJob(job); });
  Clear();
  RemoveTrayIcon();
  CloseDevice();
}

void TMain::RunJob(const TJob& job) {
  switch (job.code) {
    case JOB_MALUJ:
      store(job);
      Sleep(350);
      break;
    case JOB_DRUKUJ:
      new_doc = true;
      end_doc = true;
      // Jobs held back for the kept labels are waiting labels too: once
      // the kept ones are out, they are stored and printed as well.
      if (drukuj() && !held_.empty()) {
        StoreHeld();
        if (held_.empty() && labels_cnt > 0) {
          new_doc = true;
          end_doc = true;
          drukuj();
        }
      }
      break;
    case JOB_ZERUJ:
      Discard();
      break;
    default:
      break;
  }
}

void TMain::Discard() {
  FreeSheet();
  held_.clear();
  SetHeld();
  // The next store prepares the label and the printer again.
  printer_name.clear();
  format_name.clear();
}

void TMain::Clear() {
  for (auto& e : elements) e.reset();
  elements_cnt = 0;
}

void TMain::SetHeld() {
  state_.Set(&TJobValues::held_jobs, static_cast<std::uint16_t>(std::min<std::size_t>(held_.size(), 65535)));
}

void TMain::store(const TJob& job) {
  // Jobs held back before this one go first.
  held_.push_back(job);
  StoreHeld();
}

void TMain::StoreHeld() {
  while (!held_.empty()) {
    std::uint16_t left = 0;
    try {
      left = StoreJob(held_.front());
    } catch (...) {
      // A job whose sheet cannot even be drawn would fail again: it goes,
      // with the reason in `blad`; the jobs behind it follow with the next
      // job.
      held_.pop_front();
      SetHeld();
      throw;
    }
    if (left) {
      held_.front().ilosc = left;
      break;
    }
    held_.pop_front();
  }
  SetHeld();
  if (!held_.empty())
    ServerLog("print worker: " + std::to_string(held_.size()) + " jobs held for the labels waiting");
}

std::uint16_t TMain::StoreJob(const TJob& job) {
  SetZajety(WorkerText("TMainstorezajety", "Buforuje dane."));
  format = job.format;
  if (format.empty()) {
    SetBlad(WorkerText("TMainstoreblad", "Nieokreślony format etykiety."));
    return 0;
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
      return 0;
    }
    const bool timed = GetFileLastWriteTime(h, &file_time);
    if (!timed)
      SetBlad(GetBladOtwarciaPliku(WorkerText("TMainstoreblad_00002", "Nie mogę odczytać daty pliku formatki etykiety."),
                                   format));
    CloseHandle(h);
    if (!timed) return 0;
  }
  if (format_name != format || format_time != file_time) format_changed = true;
  if (job.drukarka.empty()) {
    SetBlad(WorkerText("TMainstoreblad_00003", "Nie określona drukarka."));
    return 0;
  }
  {
    // Labels for a printer that is not there are not stored: they would
    // wait for it, or end up on the next printer named.
    const TPrinterState state = Printer()->State(job.drukarka);
    if (state == TPrinterState::NotFound) {
      SetBlad(PrinterError(WorkerText("TMainopen_porblad", "Błąd tworzenia opisu drukarki. (1)"), job.drukarka, state));
      return 0;
    }
  }
  if (printer_name != job.drukarka) printer_changed = true;
  const AnsiString noCell =
      WorkerText("TMainstoreblad_00004",
                 "Rozmiar etykiety plus marginesów równy lub większy od formatu zadeklarowanej kartki.");
  if (labels_cnt > 0 && buffer_printer != job.drukarka) printer_changed = true;
  if (format_changed || printer_changed) {
    // Labels stored for the previous label or printer are printed first, as
    // a document of their own. While they cannot be printed they stay, with
    // the label they were stored for, and this job waits behind them.
    if (labels_cnt > 0 && (format_changed || buffer_printer != job.drukarka)) {
      new_doc = true;
      end_doc = true;
      if (!drukuj()) return job.ilosc;
    }
    if (format_changed) {
      format_changed = false;
      format_name = format;
      format_time = file_time;
      SetZajety(WorkerText("TMainstorezajety_00001", "Ładuję format QXS."));
      if (!WhenDescriptorsFree([this] { return load_format(); })) {
        format_name.clear();
        return 0;
      }
      if (labels_per_sheet <= 0) {
        SetBlad(layout_error.empty() ? noCell : layout_error);
        return 0;
      }
    }
    if (printer_changed) {
      printer_changed = false;
      printer_name = job.drukarka;
      new_doc = true;
    }
  }
  if (labels_per_sheet <= 0) {
    SetBlad(layout_error.empty() ? noCell : layout_error);
    return 0;
  }
  const int perSheet = std::min(labels_per_sheet, MAX_LABELS);
  if (labels_cnt >= perSheet && job.ilosc > 0) {
    // A full sheet kept from a failed print is tried again first.
    new_doc = true;
    end_doc = true;
    if (!drukuj()) return job.ilosc;
  }
  bool sheetPrinted = false;
  for (std::uint16_t k = 0; k < job.ilosc; ++k) {
    // A sheet that could not be printed keeps its labels; nothing more fits
    // until it is printed, and the rest of the job waits.
    if (labels_cnt >= perSheet) {
      new_doc = true;
      return static_cast<std::uint16_t>(job.ilosc - k);
    }
    std::unique_ptr<TLabelCopy> copy;
    try {
      copy = CopyLabel(job);
    } catch (const std::bad_alloc&) {
      SetBlad(WorkerText("TMainstoreblad_00005", "Błąd przydziału pamięci"));
      return 0;
    }
    if (labels_cnt == 0) buffer_printer = job.drukarka;
    buffer[labels_cnt] = std::move(copy);
    SetLabelsCnt(static_cast<std::uint16_t>(labels_cnt + 1));
    SetPrintOutEnabled(true);
    if (labels_cnt == perSheet) {
      end_doc = job.ilosc - k <= perSheet;
      if (!sheetPrinted) new_doc = true;
      sheetPrinted = true;
      drukuj();
    }
  }
  ServerLog("print worker: " + std::to_string(labels_cnt) + " labels waiting");
  return 0;
}

void TMain::FreeSheet() {
  kept_title_.clear();
  for (auto& copy : buffer) copy.reset();
  buffer_printer.clear();
  SetLabelsCnt(0);
  SetPrintOutEnabled(false);
}

bool TMain::drukuj() {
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
    doc_title_ = !kept_title_.empty() && kept_labels_ == labels_cnt
                     ? kept_title_
                     : UniqueJobTitle(WorkerText("TMainopen_pordilpszDocN", "QXSerwer3 - etykiety"));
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
      kept_title_ = doc_title_;
      kept_labels_ = count;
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
