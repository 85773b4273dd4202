/*
 * Carries the server from start to end around a window that stays hidden. The constructor builds
 * the tray menu, icons, timer and window handle; FormCreate makes and starts the worker and then
 * opens the fronts, and Shutdown undoes this. Tray handlers and FormClose pass job codes to the
 * worker through the shared JobState(). News for the tray comes back as messages posted to the
 * window, which Dispatch applies. Closing only asks the message loop to stop; the wait for
 * unfinished jobs happens in Shutdown.
 */
#include "server/core/server_form.h"

#include <algorithm>
#include <string>

#include "lib/lang/lg_tools.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "server/core/about_form.h"
#include "server/core/config_form.h"
#include "server/core/job_state.h"
#include "server/core/printer_slots.h"
#include "server/core/server_identity.h"
#include "server/core/server_program.h"
#include "server/core/server_settings.h"
#include "server/core/start_param.h"

TQXSerwer* QXSerwer = nullptr;

namespace {

// The tray picture: a label roll with bars, drawn once at start-up.
void DrawTrayPicture(TBitmap* b, TColor body) {
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, 256, 256));
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetWidth(8);
  c->Brush()->SetColor(body);
  c->RoundRect(16, 40, 240, 216, 40, 40);
  c->Brush()->SetColor(clWhite);
  c->Rectangle(56, 80, 200, 176);
  c->Brush()->SetColor(clBlack);
  // Ten bars start at 72, 84 and so on to 180; bars 0, 3, 6 and 9 are 8 wide, the others 4. The
  // last ends at 188, inside the label's right edge at 200.
  for (int x = 72, i = 0; x < 184; x += 12, ++i) c->FillRect(TRect(x, 96, x + (i % 3 == 0 ? 8 : 4), 160));
}

// An error that stops the start, written to standard error and shown in the
// platform's standard error box.
void ReportStartError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (Exception& e) {
    ServerLog(e.Message());
    Application->ShowException(&e);
  } catch (const std::exception& e) {
    Exception wrapped(Utf8ToWide(e.what()));
    ServerLog(wrapped.Message());
    Application->ShowException(&wrapped);
  }
}

}  // namespace

TQXSerwer::TQXSerwer(TComponent* owner) : TForm(owner) {
  if (!QXSerwer) QXSerwer = this;
  SetName("QXSerwer");
  SetCaption("QXSerwer");
  SetBounds(0, 0, 200, 100);

  TrayPopup = new TPopupMenu(this);
  auto item = [this](const char* name, const char* caption, void (TQXSerwer::*click)(TObject*)) {
    auto* i = new TMenuItem(this);
    i->SetName(name);
    i->SetCaption(AnsiString(A(caption)));
    i->OnClick = Bind(this, click);
    TrayPopup->Items()->Add(i);
    return i;
  };
  TrayOrderConfig = item("TrayOrderConfig", "Ustawienia", &TQXSerwer::TrayOrderConfigClick);
  TrayOrderAbout = item("TrayOrderAbout", "O programie", &TQXSerwer::TrayOrderAboutClick);
  TrayOrderClose = item("TrayOrderClose", "Zamknij", &TQXSerwer::TrayOrderCloseClick);
  TrayPrintOut = item("TrayPrintOut", "Wydruk oczekujących", &TQXSerwer::TrayPrintOutClick);
  TrayPrintOut->SetVisible(false);
  TrayPrintOut->SetEnabled(false);

  ImgIkony = std::make_unique<TImageList>(256, 256);
  // The two pictures differ only in body colour. Their order gives the image numbers PostTrayIcon
  // takes; FormCreate shows 0.
  for (TColor body : {TColor(0x00C08000), TColor(0x0000A0E0)}) {
    TBitmap b(256, 256);
    DrawTrayPicture(&b, body);
    ImgIkony->Add(&b);
  }
  for (int i = 0; i < ImgIkony->Count(); ++i) {
    TBitmap b;
    ImgIkony->GetBitmap(i, &b);
    // Added in the order of ImgIkony, so one index finds both picture and icon. The form owns
    // these handles until its destructor destroys them.
    icons_.push_back(CreateIconFromGraphic(&b));
  }

  TimerZamknij = new TTimer(this);
  TimerZamknij->SetEnabled(false);
  TimerZamknij->SetInterval(1000);
  TimerZamknij->SetOnTimer(Bind(this, &TQXSerwer::TimerZamknijTimer));

  OnCreate = Bind(this, &TQXSerwer::FormCreate);
  OnClose = Bind(this, &TQXSerwer::FormClose);
  // The window exists from here on, made on the main thread, so the worker
  // and the tray can post to it.
  HandleNeeded();
  hwnd_ = Handle();
}

TQXSerwer::~TQXSerwer() {
  // Comes first because the worker and the fronts were made with a reference to this form, and the
  // tray may still show an icon destroyed next.
  Shutdown();
  for (HICON i : icons_) DestroyIcon(i);
  if (QXSerwer == this) QXSerwer = nullptr;
}

void TQXSerwer::SetVisible(bool) { TForm::SetVisible(false); }

void TQXSerwer::FormCreate(TObject*) {
  TrayPrintOut->SetVisible(HasPrintOut());
  const AnsiString module = LangModule();
  TrayOrderConfig->SetCaption(TMLgTools::GetString(module, "TrayOrdeCaption", 0, u"Ustawienia"));
  TrayOrderAbout->SetCaption(TMLgTools::GetString(module, "TrayOrdeCaption_00001", 0, u"O programie"));
  TrayOrderClose->SetCaption(TMLgTools::GetString(module, "TrayOrdeCaption_00002", 0, u"Zamknij"));
  TrayPrintOut->SetCaption(TMLgTools::GetString(module, "TrayPrinCaption", 0, u"Wydruk oczekujących"));
  {
    auto l = JobState().Lock();
    l->zajety.clear();
    l->ostrzezenie.clear();
    l->nieobslugiwaneZmienne.clear();
  }
  doZamkniecia = false;

  // The jobs a stop or a kill left are taken before anything else: they
  // are the first the worker prints.
  if (const auto& bounds = ServerProgram().JobFile)
    JobState().OpenSpool(KeptLabelsFileName(SERVER_INSTANCE_NAME.empty() ? SERVICE_NAME : SERVER_INSTANCE_NAME),
                         *bounds);
  // The worker is made first (it starts with an empty job), then takes the
  // slot's defaults, and runs before any front can hand it a job.
  try {
    if (const TWorkerFactory& make = ServerProgram().MakeWorker) worker_ = make(*this);
  } catch (...) {
    ReportStartError(std::current_exception());
    worker_.reset();
  }
  SearchPrinterSlots();
  if (!worker_) {
    ServerMessageBox(TMLgTools::GetString(module, "ApplicatMessageBWideStri", 0,
                                          u"Fatalny błąd w trakcie uruchamiania serwera !\r\n"
                                          u"Serwer zostanie zamknięty."),
                     TMLgTools::GetString(module, "ApplicatMessageBWideStri_00001", 0, u"QXSerwer UWAGA!"),
                     MB_OK | MB_ICONERROR);
    // The flag makes the process exit with 1. Returning here keeps the fronts unopened, so no
    // client can hand jobs to a worker that does not exist.
    SetServerStartFailed();
    EndProgram();
    return;
  }
  worker_->Start();
  PostTrayIcon(0, TrayTip());

  try {
    QXSerwerIni();
  } catch (...) {
    ReportStartError(std::current_exception());
    SetServerStartFailed();
    EndProgram();
  }
}

void TQXSerwer::QXSerwerIni() {
  if (const TFrontsFactory& make = ServerProgram().MakeFronts) fronts_ = make(*this);
  if (!fronts_) return;
  if (TStartParam::IsTCPServer()) {
    if (!fronts_->PrzydzielPortTCP()) {
      SetServerStartFailed();
      EndProgram();
    }
    return;
  }
  std::optional<AnsiString> value = ReadServerSettingsValue(SERVICE_NAME);
  // Without a stored value the default settings alone decide about DDE, and TCP stays closed even
  // if they have it on.
  TServerSettings s = value ? ParseServerSettings(*value) : TServerSettings();
  if (s.dde) fronts_->OpenDDE(SERVICE_NAME);
  if (value && s.tcp) fronts_->OpenTCP(StartupTcpPort(s.portWord, "of the settings"));
}

bool TQXSerwer::GetPrinterConfig(int slot, bool currentUser) {
  std::optional<TPrinterSlot> s =
      ReadPrinterSlot(currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, slot, SERVICE_NAME);
  if (!s) return false;
  auto l = JobState().Lock();
  l->label = s->label;
  // A slot without a printer changes only the label; printer keeps what it held before.
  if (s->hasPrinter) l->printer = s->printer;
  return true;
}

void TQXSerwer::SearchPrinterSlots() {
  bool found = false;
  // The first match ends both loops, so the user's slot 5 wins over the machine's slot 0. With no
  // match, the copies below take whatever printer and label already hold.
  for (int i = 0; i < PRINTER_SLOT_COUNT && !found; ++i) found = GetPrinterConfig(i, true);
  for (int i = 0; i < PRINTER_SLOT_COUNT && !found; ++i) found = GetPrinterConfig(i, false);
  auto l = JobState().Lock();
  l->drukarka = l->printer;
  l->format = l->label;
}

UnicodeString TQXSerwer::TrayTip() const {
  return AnsiToWide(SERVER_INSTANCE_NAME.empty() ? SERVICE_NAME : SERVER_INSTANCE_NAME);
}

// ---------------------------------------------------------------------------
// The tray

void TQXSerwer::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_TRAYNOTIFY: TrayNotify(message); return;
    case WM_QXS_PRINTOUT: TrayPrintOut->SetEnabled(message.WParam != 0); return;
    case WM_QXS_TRAYICON: ApplyTrayIcon(); return;
    default: TForm::Dispatch(message);
  }
}

void TQXSerwer::TrayNotify(TMessage& message) {
  if (message.LParam != WM_LBUTTONUP && message.LParam != WM_RBUTTONUP) return;
  TPoint p;
  GetCursorPos(&p);
  // The usual Win32 pattern for tray menus: unless the owner window is in the foreground, the menu
  // stays open when the user clicks elsewhere. The WM_NULL afterwards belongs to it.
  SetForegroundWindow(hwnd_);
  TrayPopup->Popup(p.x, p.y);
  PostMessage(hwnd_, WM_NULL, 0, 0);
}

void TQXSerwer::TrayOrderConfigClick(TObject*) {
  if (Config) Config->Show();
}

void TQXSerwer::TrayOrderAboutClick(TObject*) {
  if (About) About->Show();
}

void TQXSerwer::TrayOrderCloseClick(TObject*) {
  if (WaitingLabels() != 0) {
    const AnsiString module = LangModule();
    int answer = MessageBox(
        hwnd_,
        TMLgTools::GetString(module, "ApplicatMessageBWideStri_00002", 0,
                             u"W buforze serwera są jeszcze niewydrukowane etykiety !\n"
                             u"Czy wydrukować teraz niepełną stronę z resztą etykiet ?\n"
                             u"Wybranie 'Nie' spowoduje zamknięcie serwera i utracenie bufora, natomiast\n"
                             u"wybranie 'Anuluj' pozostawi niewydrukowane etykiety w buforze\n"
                             u"i nie zakończy pracy serwera."),
        TMLgTools::GetString(module, "ApplicatMessageBWideStri_00003", 0, u"QXSerwer, Etykiety w buforze"),
        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1);
    if (answer == IDCANCEL) return;
    // "Yes" leaves the labels for the close handling to print; the end of
    // the program waits until the worker has done the jobs handed over.
    if (answer == IDNO) HandOverJob(JOB_ZERUJ);
  }
  // Close runs FormClose, which orders printing while labels still count as waiting, so a clearing
  // job has to be handed over before this call.
  CloseOnRequest();
}

void TQXSerwer::TrayPrintOutClick(TObject*) {
  const AnsiString module = LangModule();
  int answer = MessageBox(
      hwnd_,
      TMLgTools::GetString(module, "ApplicatMessageBWideStri_00004", 0,
                           u"W buforze serwera są jeszcze niewydrukowane etykiety !\n"
                           u"Czy wydrukować teraz niepełną stronę z resztą etykiet ?\n"
                           u"Wybranie 'Nie' spowoduje wyczyszczenie bufora, natomiast\n"
                           u"wybranie 'Anuluj' pozostawi niewydrukowane etykiety w buforze."),
      TMLgTools::GetString(module, "ApplicatMessageBWideStri_00005", 0, u"QXSerwer, Etykiety w buforze"),
      MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1);
  if (answer == IDCANCEL) return;
  HandOverJob(answer == IDYES ? JOB_DRUKUJ : JOB_ZERUJ);
}

void TQXSerwer::FormClose(TObject*, TCloseAction&) {
  // The end waits for the worker, so the waiting labels are printed.
  if (WaitingLabels() != 0) HandOverJob(JOB_DRUKUJ);
  EndProgram();
}

void TQXSerwer::TimerZamknijTimer(TObject*) {
  if (doZamkniecia) EndProgram();
}

void TQXSerwer::EndProgram() { Application->Terminate(); }

void TQXSerwer::CloseOnRequest() {
  // Shutdown handles messages while it waits, so a close request can still arrive then. Without
  // this check it would run Close again and restart the timer Shutdown has stopped.
  if (shut_down_) return;
  Close();
  doZamkniecia = true;
  TimerZamknij->SetEnabled(true);
}

void TQXSerwer::PostCloseOnRequest() {
  TQXSerwer* form = this;
  // The captured pointer is only compared until it matches the global, which the destructor sets
  // to null.
  Application->QueueOnMainThread([form] {
    // The form may be gone by the time the main thread gets here.
    if (QXSerwer == form) form->CloseOnRequest();
  });
}

bool TQXSerwer::HandOverJob(std::uint8_t code) {
  if (JobState().HandOver(code)) return true;
  ServerLog("the print worker has too many jobs waiting; job " + std::to_string(code) + " was not handed over");
  return false;
}

std::uint16_t TQXSerwer::WaitingLabels() { return JobState().Get(&TJobValues::labels_cnt); }

// ---------------------------------------------------------------------------
// For the worker

void TQXSerwer::PostPrintOutEnabled(bool enabled) { PostMessage(hwnd_, WM_QXS_PRINTOUT, enabled ? 1 : 0, 0); }

void TQXSerwer::PostTrayIcon(int image, const UnicodeString& tip) {
  {
    std::lock_guard<std::mutex> g(tray_mutex_);
    tray_image_ = image;
    tray_tip_ = tip.substr(0, 127);
  }
  // The message carries no data: image and tip wait behind the mutex, so after several quick
  // changes the main thread shows the latest.
  PostMessage(hwnd_, WM_QXS_TRAYICON, 0, 0);
}

void TQXSerwer::ApplyTrayIcon() {
  // A message posted earlier may be handled once the end has begun; without this check it could
  // add the icon again after Shutdown removed it.
  if (shut_down_) return;
  NOTIFYICONDATA d;
  d.hWnd = hwnd_;
  d.uID = TRAY_ICON_ID;
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  d.uCallbackMessage = WM_TRAYNOTIFY;
  {
    std::lock_guard<std::mutex> g(tray_mutex_);
    // With two icons, 1 stays 1, while -1 or 2 falls back to 0.
    int image = tray_image_ >= 0 && tray_image_ < static_cast<int>(icons_.size()) ? tray_image_ : 0;
    d.hIcon = icons_.empty() ? nullptr : icons_[static_cast<std::size_t>(image)];
    std::copy(tray_tip_.begin(), tray_tip_.end(), d.szTip);
  }
  // The flag is set only on success, so a failed add is tried as an add again at the next change.
  if (Shell_NotifyIcon(tray_icon_added_ ? NIM_MODIFY : NIM_ADD, &d)) tray_icon_added_ = true;
}

// ---------------------------------------------------------------------------
// The end

void TQXSerwer::Shutdown(std::uint32_t drainTimeoutMs) {
  if (shut_down_) return;
  // Set before the rest, since the wait below handles messages that could lead back here or into
  // CloseOnRequest.
  shut_down_ = true;
  TimerZamknij->SetEnabled(false);
  if (fronts_) {
    // Each close has its own try, so an error from one does not keep the other from closing or the
    // worker from stopping.
    try {
      fronts_->CloseDDE();
    } catch (const std::exception& e) {
      ServerLog(Utf8ToWide(e.what()));
    }
    try {
      fronts_->CloseTCP();
    } catch (const std::exception& e) {
      ServerLog(Utf8ToWide(e.what()));
    }
  }
  if (worker_) {
    if (worker_->Started()) {
      // Jobs the fronts or the user handed over are done before the stop.
      std::uint32_t start = GetTickCount();
      for (;;) {
        // The queue may be empty while order still names a job in hand, so both are checked.
        // Finished ends the wait for a worker that has already stopped and would never empty the
        // queue.
        bool idle = JobState().PendingJobs() == 0 && JobState().Get(&TJobValues::order) == JOB_NONE;
        if (idle || worker_->Finished()) break;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start >= drainTimeoutMs) {
          ServerLog(AnsiString("the print worker did not finish its jobs in time; it is stopped"));
          break;
        }
        // Keeps posted messages and calls queued for the main thread moving while the worker
        // finishes; the pause keeps the loop from using a whole processor.
        Application->ProcessMessages();
        Sleep(10);
      }
    }
    worker_->Terminate();
    // A worker that was never started has no run to wait for. A non-zero result makes the process
    // exit with 1.
    if (worker_->Started() && worker_->WaitFor() != 0) SetServerStopFailed();
    worker_.reset();
  }
  if (tray_icon_added_) {
    NOTIFYICONDATA d;
    d.hWnd = hwnd_;
    d.uID = TRAY_ICON_ID;
    Shell_NotifyIcon(NIM_DELETE, &d);
    tray_icon_added_ = false;
  }
  // Closed first but deleted last, so Fronts() stays valid until the worker has ended.
  fronts_.reset();
}
