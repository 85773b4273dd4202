#include "server/core/request_fronts.h"

#include "server/core/server_form.h"

TQXSerwerFronts::TQXSerwerFronts(TQXSerwer& form, TFrontsPolicy policy)
    // DDE handlers run on the main thread and close at once; a TCP
    // connection's thread carries the close over to it.
    : dde_(policy, [&form] { form.CloseOnRequest(); }),
      tcp_(policy, dde_, [&form] { form.PostCloseOnRequest(); }) {}

TQXSerwerFronts::~TQXSerwerFronts() {
  tcp_.Close();
  try {
    dde_.Close();
  } catch (...) {
  }
}

void TQXSerwerFronts::OpenDDE(const AnsiString& serviceName) { dde_.Open(serviceName); }
void TQXSerwerFronts::OpenTCP(int port) { tcp_.Open(port); }
bool TQXSerwerFronts::PrzydzielPortTCP() { return tcp_.PrzydzielPortTCP(); }
void TQXSerwerFronts::CloseDDE() { dde_.Close(); }
void TQXSerwerFronts::CloseTCP() { tcp_.Close(); }

TFrontsFactory RequestFrontsFactory(TFrontsPolicy policy) {
  return [policy](TQXSerwer& form) -> std::unique_ptr<TRequestFronts> {
    return std::make_unique<TQXSerwerFronts>(form, policy);
  };
}
