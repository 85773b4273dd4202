#pragma once
// The print server's main form: never shown; it owns the tray icon and its
// menu, starts the print worker, opens the request fronts, and orders the
// end of the server so that no label the user asked for is lost.
//
// Start-up (OnCreate, after the constructor has built the parts): the tray
// item "Wydruk oczekujących" is made visible, the tray captions and status
// texts set, the worker created, the printer slot's defaults set, the
// worker started and the tray icon added, and the request fronts opened
// last (QXSerwerIni). The end (Shutdown, also run by the destructor) goes
// the other way: the fronts close, the jobs already handed over are done,
// the worker stops, the tray icon goes.
//
// A thermal build derives from this form and overrides the virtual steps.
#include <memory>
#include <mutex>

#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/tray.h"
#include "server/core/server_seams.h"

// The tray's callback message and the icon's identifier.
constexpr UINT WM_TRAYNOTIFY = 1025;
constexpr UINT TRAY_ICON_ID = 100;
// Posted by the worker: wParam 1 enables, 0 disables "Wydruk oczekujących".
constexpr UINT WM_QXS_PRINTOUT = WM_USER + 100;
// Posted by the worker: the tray icon's image or tip changed (PostTrayIcon).
constexpr UINT WM_QXS_TRAYICON = WM_USER + 101;

class TQXSerwer : public TForm {
  QX_PERSISTENT(TQXSerwer, TForm)
 public:
  explicit TQXSerwer(TComponent* owner);
  ~TQXSerwer() override;

  TPopupMenu* TrayPopup = nullptr;
  TMenuItem* TrayOrderConfig = nullptr;
  TMenuItem* TrayOrderAbout = nullptr;
  TMenuItem* TrayOrderClose = nullptr;
  TMenuItem* TrayPrintOut = nullptr;
  std::unique_ptr<TImageList> ImgIkony;
  TTimer* TimerZamknij = nullptr;
  bool doZamkniecia = false;

  // The request fronts and the worker (null until OnCreate made them).
  TRequestFronts* Fronts() const { return fronts_.get(); }
  TThread* Worker() const { return worker_.get(); }

  // --- start-up steps
  virtual void FormCreate(TObject* sender);
  // Opens the request fronts as "-tcp" or the settings value say.
  virtual void QXSerwerIni();
  // Reads one printer slot (0..18) of the current user or the machine; when
  // it belongs to this server, sets the job state's `label` and, for the
  // kinds "D", "S" and "R", `printer`, and answers true.
  virtual bool GetPrinterConfig(int slot, bool currentUser);
  // The slots of the current user, then the machine's, until one is taken;
  // then `drukarka` := `printer` and `format` := `label`.
  void SearchPrinterSlots();
  // Language module of the form's texts.
  virtual AnsiString LangModule() const { return "qxs_gdi_serwer"; }
  // Whether the tray offers "Wydruk oczekujących" (builds with a label
  // buffer); the item stays hidden otherwise.
  virtual bool HasPrintOut() const { return true; }

  // --- the tray
  void Dispatch(TMessage& message) override;
  void TrayNotify(TMessage& message);
  virtual void TrayOrderConfigClick(TObject* sender);
  virtual void TrayOrderAboutClick(TObject* sender);
  virtual void TrayOrderCloseClick(TObject* sender);
  virtual void TrayPrintOutClick(TObject* sender);
  virtual void FormClose(TObject* sender, TCloseAction& action);
  void TimerZamknijTimer(TObject* sender);

  // --- for the worker (any thread): carried to the main thread by messages
  void PostPrintOutEnabled(bool enabled);
  // Image `image` of ImgIkony and the tip (at most 127 characters).
  void PostTrayIcon(int image, const UnicodeString& tip);
  // The tray tip: the identity, in "-tcp" mode the instance name.
  virtual UnicodeString TrayTip() const;

  // Tells the program to end (the message loop stops when it gets there).
  virtual void EndProgram();
  // The one way a request or the tray ends the server, on the main thread:
  // the form's close handling (labels waiting are handed over for printing),
  // the end of the program, and the close timer to end it should the loop
  // still run at its next tick.
  void CloseOnRequest();
  // The same from any thread: carried to the main thread.
  void PostCloseOnRequest();
  // Closes the fronts, lets the worker finish the jobs handed over (up to
  // drainTimeoutMs), stops it and removes the tray icon. Runs once.
  void Shutdown(std::uint32_t drainTimeoutMs = 120000);

  // The form is never shown.
  void SetVisible(bool v) override;

 protected:
  // Hands a job to the worker; false (and nothing handed) when it refused.
  bool HandOverJob(std::uint8_t code);
  // The labels waiting in the worker's buffer.
  std::uint16_t WaitingLabels();
  void ApplyTrayIcon();

  HWND hwnd_ = nullptr;
  std::unique_ptr<TRequestFronts> fronts_;
  std::unique_ptr<TThread> worker_;
  bool tray_icon_added_ = false;
  bool shut_down_ = false;
  std::mutex tray_mutex_;
  int tray_image_ = 0;
  UnicodeString tray_tip_;
  std::vector<HICON> icons_;
};

extern TQXSerwer* QXSerwer;
