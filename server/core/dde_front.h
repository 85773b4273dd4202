#pragma once
// The DDE request front: the four handlers of the main form's DDE server
// component on the topic "ETYKIETY". Clients poke the label variables and
// the job inputs, execute the job words and request the status items. The
// handlers run on the main thread; every value they touch is read and
// written under the job state's lock.
#include <functional>
#include <memory>
#include <string_view>

#include "server/core/dde_server.h"
#include "server/core/front_policy.h"
#include "server/core/job_state.h"

// The one topic of the service.
inline constexpr const char* DDE_TOPIC = "ETYKIETY";
// The protocol version the item "wersja" answers.
inline constexpr const char* DDE_PROTOCOL_VERSION = "6.1";

class TDDEFront {
 public:
  // requestClose ends the server the way the tray's close does (the labels
  // waiting are printed first); it is called on the main thread.
  TDDEFront(TFrontsPolicy policy, std::function<void()> requestClose, TJobState& state = JobState());
  ~TDDEFront();
  TDDEFront(const TDDEFront&) = delete;
  TDDEFront& operator=(const TDDEFront&) = delete;

  // Registers the service under the name (the component's errors pass on).
  void Open(const AnsiString& serviceName);
  // Unregisters it; nothing when it is not registered.
  void Close();
  bool IsOpen() const;
  TMDDEServer* QXSerwerDDE() const { return dde_.get(); }

  // The handlers. None uses the component argument (the TCP front calls
  // QXSerwerDDERequest with none), and none raises on a protocol fault.
  void QXSerwerDDEConnect(TMDDEServer* sender, bool& accept, AnsiString topic);
  void QXSerwerDDEPoke(TMDDEServer* sender, EMDDEResult& result, AnsiString topic, AnsiString item,
                       AnsiString value);
  void QXSerwerDDERequest(TMDDEServer* sender, bool& handled, AnsiString& reply, AnsiString topic,
                          AnsiString item);
  void QXSerwerDDEExecute(TMDDEServer* sender, EMDDEResult& result, AnsiString topic, AnsiString command);
  // Whether QXSerwerDDERequest answers the item of the topic: its handled
  // flag, without reading the value.
  static bool AnswersRequest(std::string_view topic, std::string_view item);

 private:
  TFrontsPolicy policy_;
  std::function<void()> requestClose_;
  TJobState& state_;
  std::unique_ptr<TMDDEServer> dde_;
};
