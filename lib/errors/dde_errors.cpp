#include "lib/errors/dde_errors.h"

#include <iterator>

#include "lib/errors/area_text.h"

using errors_detail::AreaRow;
using errors_detail::IsBlank;

namespace {

// Names of the DDE management library's error numbers 0x4000 (ADVACKTIMEOUT)
// to 0x4011 (UNFOUND_QUEUE_ID), in order.
const char* const kDdeErrorNames[] = {
    "ADVACKTIMEOUT",    "BUSY",           "DATAACKTIMEOUT",      "DLL_NOT_INITIALIZED",
    "DLL_USAGE",        "EXECACKTIMEOUT", "INVALIDPARAMETER",    "LOW_MEMORY",
    "MEMORY_ERROR",     "NOTPROCESSED",   "NO_CONV_ESTABLISHED", "POKEACKTIMEOUT",
    "POSTMSG_FAILED",   "REENTRANCY",     "SERVER_DIED",         "SYS_ERROR",
    "UNADVACKTIMEOUT",  "UNFOUND_QUEUE_ID",
};
constexpr std::uint32_t kDdeFirstError = 0x4000;

// 301-309 the client (301 for both sides), 321-325 the server.
const AreaRow kRows[] = {
    {301, 301, {"DDEML library initialization failed"}, {"Błąd inicjalizacji biblioteki DDEML"}},
    {302, 302, {"DdeConnect function call failure"}, {"Błąd wywołania funkcji DdeConnect"}},
    {303, 303, {"Client connected - invalid operation"}, {"Jest połączenie - operacja zabroniona"}},
    {304, 304, {"Client not connected - invalid operation"}, {"Brak połączenia - operacja zabroniona"}},
    {305, 305, {"XTYP_REQUEST transaction failure"}, {"Błąd transakcji XTYP_REQUEST"}},
    {306, 306, {"XTYP_EXECUTE transaction failure"}, {"Błąd transakcji XTYP_EXECUTE"}},
    {307, 307, {"XTYP_POKE transaction failure"}, {"Błąd transakcji XTYP_POKE"}},
    {308, 308, {"XTYP_ADVSTART transaction failure"}, {"Błąd transakcji XTYP_ADVSTART"}},
    {309, 309, {"XTYP_ADVSTOP transaction failure"}, {"Błąd transakcji XTYP_ADVSTOP"}},
    {321, 321, {"Another server already registered"}, {"Zarejestrowano już wcześniej inny serwer"}},
    {322, 322, {"DdeNameService function call failure"}, {"Bład wywołania funkcji DdeNameService"}},
    {323, 323, {"Server registered - invalid operation"}, {"Serwer zarejestrowany - operacja zabroniona"}},
    {324, 324, {"Server not registered - invalid operation"}, {"Serwer nie zarejestrowany - operacja zabroniona"}},
    {325, 325, {"DdePostAdvise function call failure"}, {"Bład wywołania funkcji DdePostAdvise"}},
};

}  // namespace

EMDDEError::EMDDEError(bool serverSide, std::int32_t code, std::uint32_t ddeError,
                       const Exception* inner, AnsiString text)
    : EMException(inner), server_(serverSide), code_(code), ddeError_(ddeError), text_(std::move(text)) {}

std::int32_t EMDDEError::VexIcon() const { return IconWarning; }

AnsiString EMDDEError::VexCode() const {
  AnsiString s = errors_detail::AreaCode(server_ ? "DDE/S/" : "DDE/C/", code_);
  const std::uint32_t index = ddeError_ - kDdeFirstError;  // wraps for numbers below the first
  if (ddeError_ >= kDdeFirstError && index < std::size(kDdeErrorNames)) {
    s += "/";
    s += kDdeErrorNames[index];
  } else {
    s += "/?";
  }
  if (!IsBlank(text_)) s += "/" + text_;
  return s;
}

AnsiString EMDDEError::VexMessage() const {
  return server_ ? errors_detail::Pick("DDE server error", "Błąd serwera DDE")
                 : errors_detail::Pick("DDE client error", "Błąd klienta DDE");
}

AnsiString EMDDEError::VexDescription() const {
  AnsiString s = errors_detail::Describe(kRows, code_, AnsiString());
  if (!IsBlank(text_)) s += " / zmienna: " + text_;
  return s;
}

std::unique_ptr<EMException> EMDDEError::Clone() const {
  return New<EMDDEError>(server_, code_, ddeError_, nullptr, text_);
}

void EMDDEError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMDDEError* s = errors_detail::SourceOfClass<EMDDEError>(&source);
  if (!s || s == this) return;
  server_ = s->server_;
  code_ = s->code_;
  ddeError_ = s->ddeError_;
  // The item or command belongs to the error as much as its code does; a
  // copy without it would name a different failure.
  text_ = s->text_;
}
