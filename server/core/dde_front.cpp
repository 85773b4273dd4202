#include "server/core/dde_front.h"

#include <string>

#include "server/core/server_identity.h"

TDDEFront::TDDEFront(TFrontsPolicy policy, std::function<void()> requestClose, TJobState& state)
    : policy_(policy), requestClose_(std::move(requestClose)), state_(state) {}

TDDEFront::~TDDEFront() {
  try {
    Close();
  } catch (...) {
  }
}

void TDDEFront::Open(const AnsiString& serviceName) {
  if (!dde_) {
    dde_ = std::make_unique<TMDDEServer>(nullptr);
    dde_->SetName("QXSerwerDDE");
    dde_->OnConnect.Code = [this](TMDDEServer* s, bool& accept, AnsiString topic) {
      QXSerwerDDEConnect(s, accept, std::move(topic));
    };
    dde_->OnPoke.Code = [this](TMDDEServer* s, EMDDEResult& r, AnsiString topic, AnsiString item, AnsiString value) {
      QXSerwerDDEPoke(s, r, std::move(topic), std::move(item), std::move(value));
    };
    dde_->OnRequest.Code = [this](TMDDEServer* s, bool& handled, AnsiString& reply, AnsiString topic,
                                  AnsiString item) {
      QXSerwerDDERequest(s, handled, reply, std::move(topic), std::move(item));
    };
    dde_->OnExecute.Code = [this](TMDDEServer* s, EMDDEResult& r, AnsiString topic, AnsiString command) {
      QXSerwerDDEExecute(s, r, std::move(topic), std::move(command));
    };
  }
  dde_->SetServiceName(serviceName);
  dde_->SetRegistered(true);
  ServerLog("DDE service " + serviceName + " registered");
}

void TDDEFront::Close() {
  if (dde_ && dde_->GetRegistered()) dde_->SetRegistered(false);
}

bool TDDEFront::IsOpen() const { return dde_ && dde_->GetRegistered(); }

void TDDEFront::QXSerwerDDEConnect(TMDDEServer*, bool& accept, AnsiString topic) { accept = topic == DDE_TOPIC; }

void TDDEFront::QXSerwerDDEPoke(TMDDEServer*, EMDDEResult& result, AnsiString topic, AnsiString item,
                                AnsiString value) {
  if (topic != DDE_TOPIC) {
    result = mddeNotProcessed;
    return;
  }
  result = mddeAck;
  auto l = state_.Lock();
  if (policy_.notesCopy && item == "notatki") l->Mokvane_Notatki = value;
  const int index = MokvaneIndex(item);
  if (index >= 0) {
    l->Mokvane[static_cast<std::size_t>(index)] = std::move(value);
  } else if (item == "ilosc") {
    l->ilosc = QuantityFromText(value);
  } else if (item == "drukarka") {
    l->drukarka = std::move(value);
  } else if (item == "format") {
    l->format = std::move(value);
  } else if (item == "blad") {
    l->blad = std::move(value);
  } else if (item == "ostrzezenie") {
    l->ostrzezenie = std::move(value);
  } else {
    result = mddeNotProcessed;
  }
}

namespace {

// The items the request handler answers besides the label variables.
enum class TRequestItem { None, Variable, Version, Quantity, Buffered, Error, Warning, Busy };

TRequestItem RequestItemOf(std::string_view item, int& index) {
  index = MokvaneIndex(item);
  if (index >= 0) return TRequestItem::Variable;
  if (item == "wersja") return TRequestItem::Version;
  if (item == "ilosc") return TRequestItem::Quantity;
  if (item == "ile_w_buf") return TRequestItem::Buffered;
  if (item == "blad") return TRequestItem::Error;
  if (item == "ostrzezenie") return TRequestItem::Warning;
  if (item == "zajety") return TRequestItem::Busy;
  return TRequestItem::None;
}

}  // namespace

bool TDDEFront::AnswersRequest(std::string_view topic, std::string_view item) {
  int index;
  return topic == DDE_TOPIC && RequestItemOf(item, index) != TRequestItem::None;
}

void TDDEFront::QXSerwerDDERequest(TMDDEServer*, bool& handled, AnsiString& reply, AnsiString topic,
                                   AnsiString item) {
  if (topic != DDE_TOPIC) return;
  int index;
  const TRequestItem kind = RequestItemOf(item, index);
  handled = kind != TRequestItem::None;
  if (kind == TRequestItem::None) return;
  if (kind == TRequestItem::Version) {
    reply = DDE_PROTOCOL_VERSION;
    return;
  }
  auto l = state_.Lock();
  switch (kind) {
    case TRequestItem::Variable: reply = l->Mokvane[static_cast<std::size_t>(index)]; break;
    case TRequestItem::Quantity: reply = std::to_string(l->ilosc); break;
    // The thermal builds keep this count at 0.
    case TRequestItem::Buffered: reply = std::to_string(l->labels_cnt); break;
    case TRequestItem::Error: reply = l->blad; break;
    case TRequestItem::Warning: reply = l->ostrzezenie; break;
    case TRequestItem::Busy: reply = l->zajety; break;
    default: break;
  }
}

void TDDEFront::QXSerwerDDEExecute(TMDDEServer*, EMDDEResult& result, AnsiString topic, AnsiString command) {
  if (topic != DDE_TOPIC) {
    result = mddeNotProcessed;
    return;
  }
  result = mddeAck;
  std::uint8_t code = JOB_NONE;
  if (command == "maluj") code = JOB_MALUJ;
  else if (command == "drukuj") code = JOB_DRUKUJ;
  else if (command == "zeruj") code = JOB_ZERUJ;
  if (code != JOB_NONE) {
    // A print job whose labels cannot be kept is not acknowledged: the
    // printer it names is not there, or the jobs held back for a printer
    // that does not take them fill what the worker may hold.
    TPrintRefusal refusal;
    if (code == JOB_MALUJ && policy_.printRefusal) {
      AnsiString printer;
      std::uint16_t held = 0;
      {
        // A job the server would answer busy anyway asks the print service
        // nothing.
        auto l = state_.Lock();
        if (state_.IsBusy()) {
          result = mddeBusy;
          return;
        }
        printer = l->drukarka;
        held = l->held_jobs;
      }
      if (!printer.empty()) refusal = policy_.printRefusal(printer, held);
    }
    // A job handed over while another waits or runs would overwrite it: the
    // client hears busy and asks again once "zajety" is empty. The test and
    // the hand-over are one step under the lock.
    auto l = state_.Lock();
    if (state_.IsBusy()) {
      result = mddeBusy;
      return;
    }
    if (refusal.kind != TPrintRefusal::None) {
      l->blad = refusal.blad;
      result = refusal.kind == TPrintRefusal::Busy ? mddeBusy : mddeNotProcessed;
      return;
    }
    if (!l.HandOver(code, true)) result = mddeBusy;
    return;
  }
  if (command == "zamknij") {
    // The same end as the tray's and the TCP close: the labels waiting are
    // printed before the server ends.
    if (requestClose_) requestClose_();
    return;
  }
  result = mddeNotProcessed;
}
