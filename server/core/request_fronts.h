#pragma once
// The real request fronts of a server build: the DDE service and the TCP
// listener on the shared job state, with the build's differences taken from
// its policy. "zamknij" from either front ends the server through the main
// form's close, as the tray's "Zamknij" does.
#include <memory>

#include "server/core/dde_front.h"
#include "server/core/front_policy.h"
#include "server/core/server_seams.h"
#include "server/core/tcp_front.h"

class TQXSerwerFronts : public TRequestFronts {
 public:
  TQXSerwerFronts(TQXSerwer& form, TFrontsPolicy policy);
  ~TQXSerwerFronts() override;

  void OpenDDE(const AnsiString& serviceName) override;
  void OpenTCP(int port) override;
  bool PrzydzielPortTCP() override;
  void CloseDDE() override;
  void CloseTCP() override;

  TDDEFront& DDE() { return dde_; }
  TTCPFront& TCP() { return tcp_; }

 private:
  TDDEFront dde_;
  TTCPFront tcp_;
};

// What a build's main puts into TServerProgram::MakeFronts.
TFrontsFactory RequestFrontsFactory(TFrontsPolicy policy);
