/*
 * Defines three error areas that work alike: communication ports, threads and the folder dialog.
 * Each error keeps a numeric code, and the port error also a port name; the code selects a text
 * from the area's own table when the description is requested. Port and thread errors are raised
 * through GenerateArea, which attaches the Win32 error as inner cause when an API name is given.
 * Clone passes the stored fields to a new object, and Assign overwrites them from another error of
 * the same class.
 */
#include "lib/errors/port_thread_errors.h"

#include "lib/errors/area_text.h"
#include "lib/errors/general_errors.h"

using errors_detail::AreaRow;
using errors_detail::IsBlank;

namespace {

// Rows hold the code twice, then the English and the Polish text. The areas use separate number
// blocks, 401 to 412 here, 501 and 502 for threads, 601 and 602 for the folder dialog, and each
// class searches just its own table.
const AreaRow kPortRows[] = {
    {401, 401, {"Port is open - invalid operation"}, {"Port jest otwarty - operacja zabroniona"}},
    {402, 402, {"Port is closed - invalid operation"}, {"Port jest zamknięty - operacja zabroniona"}},
    {403, 403, {"Port opening error"}, {"Błąd otwarcia portu"}},
    {404, 404, {"Error while retrieving received bytes count"}, {"Błąd pobierania liczby odebranych bajtów"}},
    {405, 405, {"DCB structure modification error"}, {"Błąd podczas modyfikacji struktury DCB"}},
    {406, 406, {"Timeouts modification error"}, {"Błąd podczas modyfikacji timeoutów"}},
    {407, 407, {"Buffer lengths modification error"}, {"Błąd podczas modyfikacji długości buforów"}},
    {408, 408, {"Error while reading received data"}, {"Błąd odczytu przysłanej informacji"}},
    {409, 409, {"Error while writing data for transition"}, {"Błąd zapisu informacji do wysłania"}},
    {410, 410, {"Error while clearing input buffer"}, {"Błąd podczas czyszczenia bufora wejściowego"}},
    {411, 411, {"Error while checking modem status"}, {"Błąd podczas pobierania stanu modemu"}},
    {412, 412, {"Error while retrieving count of bytes awaiting transmission"},
     {"Błąd pobierania liczby niewysłanych bajtów"}},
};

const AreaRow kThreadRows[] = {
    {501, 501, {"An error occured while processing"}, {"W trakcie wykonywania operacji wystąpił błąd"}},
    {502, 502, {"CreateThread function call failure"}, {"Błąd wywołania funkcji CreateThread"}},
};

const AreaRow kFolderDlgRows[] = {
    {601, 601, {"Shell library initialization error"}, {"Błąd inicjalizacji biblioteki shell"}},
    {602, 602, {"Shell memory interface initialization error"}, {"Błąd inicjalizacji interfejsu pamięci shell"}},
};

}  // namespace

// ---- EMPortError -----------------------------------------------------------

EMPortError::EMPortError(std::int32_t code, AnsiString portName, const Exception* inner)
    : EMException(inner), code_(code), portName_(std::move(portName)) {}

std::int32_t EMPortError::VexIcon() const { return IconWarning; }

AnsiString EMPortError::VexCode() const { return errors_detail::AreaCode("COM/", code_); }

AnsiString EMPortError::VexMessage() const {
  return errors_detail::Pick("Communication port error", "Błąd operacji na porcie komunikacyjnym");
}

// Port name "COM3" with code 403 gives "Port: COM3", a line break and "Port opening error" in
// English. A blank name drops the first line, and a blank table text adds nothing.
AnsiString EMPortError::VexDescription() const {
  AnsiString s;
  if (!IsBlank(portName_)) s = "Port: " + portName_ + "\r\n";
  const AnsiString text = errors_detail::Describe(kPortRows, code_, AnsiString());
  if (!IsBlank(text)) s += text;
  return s;
}

// The inner cause is left at its null default; only the code and the port name reach the new
// object.
std::unique_ptr<EMException> EMPortError::Clone() const { return New<EMPortError>(code_, portName_); }

// The base part is taken over first, whatever class the source has. A source that is not an
// EMPortError, or is this very object, then leaves the code and port name as they were.
void EMPortError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMPortError* s = errors_detail::SourceOfClass<EMPortError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
  portName_ = s->portName_;
}

// The arguments follow the constructor's order, code then port name, because GenerateArea adds the
// inner cause behind them. The Win32 error is read inside that call, so nothing that could change
// it should run between the failed call and this one.
void EMPortError::Generate(std::int32_t code, const AnsiString& portName, const AnsiString& apiName) {
  EMWin32LastError::GenerateArea<EMPortError>(apiName, code, portName);
}

// ---- EMThreadError ---------------------------------------------------------

EMThreadError::EMThreadError(std::int32_t code, const Exception* inner) : EMException(inner), code_(code) {}

std::int32_t EMThreadError::VexIcon() const { return IconWarning; }

AnsiString EMThreadError::VexCode() const { return errors_detail::AreaCode("THR/", code_); }

AnsiString EMThreadError::VexMessage() const {
  return errors_detail::Pick("Operation aborted", "Wykonywanie operacji zostało przerwane");
}

// The table text is the whole description, so unlike the port error it needs no check for a blank
// text before joining.
AnsiString EMThreadError::VexDescription() const {
  return errors_detail::Describe(kThreadRows, code_, AnsiString());
}

std::unique_ptr<EMException> EMThreadError::Clone() const { return New<EMThreadError>(code_); }

void EMThreadError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMThreadError* s = errors_detail::SourceOfClass<EMThreadError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
}

// Generate(502, "CreateThread") raises the thread error with the Win32 error of that call as inner
// cause; a blank API name, as suits a failure outside the system, raises it with none.
void EMThreadError::Generate(std::int32_t code, const AnsiString& apiName) {
  EMWin32LastError::GenerateArea<EMThreadError>(apiName, code);
}

// ---- EMFolderDlgError ------------------------------------------------------

EMFolderDlgError::EMFolderDlgError(std::int32_t code, const Exception* inner)
    : EMException(inner), code_(code) {}

AnsiString EMFolderDlgError::VexCode() const { return errors_detail::AreaCode("FDLG/", code_); }

AnsiString EMFolderDlgError::VexDescription() const {
  return errors_detail::Describe(kFolderDlgRows, code_, AnsiString());
}

std::unique_ptr<EMException> EMFolderDlgError::Clone() const { return New<EMFolderDlgError>(code_); }

// A field added to this class has to be copied here and passed on in Clone as well, or copies will
// lack it.
void EMFolderDlgError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMFolderDlgError* s = errors_detail::SourceOfClass<EMFolderDlgError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
}
