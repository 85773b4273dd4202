#include "lib/errors/data_errors.h"

#include "lib/errors/area_text.h"

using errors_detail::AreaRow;

namespace {

// 301-322 field conversions, 331-338 fields, 341-349 dataset state and
// events, 351-372 parameter conversions, 381-387 parameters, 391-399 the
// database link, 1301-1307 backup files.
const AreaRow kRows[] = {
    {301, 322, {"Field '", "' type conversion error"}, {"Błąd konwersji typu pola '", "'"}},
    {331, 331, {"Null DataSet for field"}, {"Pole nie przypisane do obiektu DataSet"}},
    {332, 332, {"Field name '", "' contains illegal characters"}, {"Nazwa pola '", "' zawiera niedozwolone znaki"}},
    {333, 333, {"Field name '", "' begins with illegal character"},
     {"Nazwa pola '", "' rozpoczyna się od niedozwolonego znaku"}},
    {334, 334, {"Field name '", "' already used in this field list"},
     {"Nazwa pola '", "' już została użyta w tej liście pól"}},
    {335, 335, {"Field was not added to field list"}, {"Pole nie zostało dodane do listy"}},
    {336, 336, {"Field index ", " out of bounds"}, {"Indeks pola ", " znajduje się poza zakresem listy pól"}},
    {337, 337, {"Field with name '", "' was not found"}, {"Nie znaleziono pola o nazwie ", ""}},
    {338, 338, {"Field with internal index ", " was not found"},
     {"Nie znaleziono pola o wewnętrznym indeksie ", ""}},
    {341, 341, {"Data set is not active. Illegal operation"},
     {"DataSet nie jest aktywny. Operacja niedozwolona w tym stanie"}},
    {342, 342, {"Data set is active. Illegal operation"}, {"DataSet jest aktywny. Operacja niedozwolona w tym stanie"}},
    {343, 343, {"Data set is empty. Illegal operation"}, {"DataSet jest pusty. Operacja niedozwolona w tym stanie"}},
    {344, 344, {"Data set is read-only. Illegal operation"},
     {"DataSet przeznaczony tylko do odczytu. Operacja niedozwolona w tym stanie"}},
    {345, 345, {"Data set is in updating mode. Illegal operation"},
     {"DataSet jest w trybie aktualizacji. Operacja niedozwolona w tym stanie"}},
    {346, 346, {"Custom data storage not implemented in class '", "'"},
     {"Dane użytkownika nie mogą być przechowywane w klasie '", "'"}},
    {347, 347, {"Events required for sorting not assigned (OnCacheCurrentValue and OnCompareCurrentValue)"},
     {"Nie przypisano procedur obsługi potrzebnych do sortowania (OnCacheCurrentValue i OnCompareCurrentValue)"}},
    {348, 348, {"Event required for searching not assigned (OnCompareCurrentValue)"},
     {"Nie przypisano procedury obsługi potrzebnej do wyszukiwania (OnCompareCurrentValue)"}},
    {349, 349, {"Event required for applying updates not assigned (OnUpdateRecord)"},
     {"Nie przypisano procedury obsługi potrzebnej do zapisu zmian (OnUpdateRecord)"}},
    {351, 372, {"Parameter '", "' type conversion error"}, {"Błąd konwersji typu parametru '", "'"}},
    {381, 381, {"Parameter name '", "' contains illegal characters"},
     {"Nazwa parametru '", "' zawiera niedozwolone znaki"}},
    {382, 382, {"Parameter name '", "' begins with illegal character"},
     {"Nazwa parametru '", "' rozpoczyna się od niedozwolonego znaku"}},
    {383, 383, {"Parameter name '", "' already used in this parameter list"},
     {"Nazwa parametru '", "' już została użyta w tej liście parametrów"}},
    {384, 384, {"Parameter was not added to parameter list"}, {"Parametr nie został dodany do listy"}},
    {385, 385, {"Parameter index ", " out of bounds"},
     {"Indeks parametru ", " znajduje się poza zakresem listy parametrów"}},
    {386, 386, {"Parameter with name '", "' was not found"}, {"Nie znaleziono parametru o nazwie '", "'"}},
    {387, 387, {"Parameters are not supported"}, {"Parametery nie są obsługiwane"}},
    {391, 391, {"Database link not established. Illegal operation for this state"},
     {"Brak połączenia z bazą danych. Operacja niedozwolona w tym stanie"}},
    {392, 392, {"Already in a database transaction"}, {"Trwa transakcja. Nie można otworzyć kolejnej transakcji"}},
    {393, 393, {"Not in a database transaction"},
     {"Transakcja nie została rozpoczęta. Nie można zamknąć transakcji"}},
    {396, 397, {"Database link not assigned or not connected"},
     {"Połączenie do bazy danych nie zostało przypisane lub nie jest otwarte"}},
    {398, 398, {"Parameterized update not implemented by used link"},
     {"Używany link nie implementuje parametryzowanych poleceń"}},
    {399, 399, {"Long data not implemented by used link"}, {"Używany link nie implementuje długich danych"}},
    {1301, 1301, {"Backup sequence error"}, {"Błąd sekwencji backupu"}},
    {1302, 1302, {"Backup file unknown format"}, {"Nieznany format pliku backup"}},
    {1303, 1303, {"No place in backup block for field definitions"}, {"Brak miejsca w bloku backupu na definicje pól"}},
    {1304, 1304, {"No place in backup block for field values"}, {"Brak miejsca w bloku backupu na wartości pól"}},
    {1305, 1305, {"Backup block header error"}, {"Błąd nagłówka bloku backupu"}},
    {1306, 1306, {"Backup block data error"}, {"Błąd danych bloku backupu"}},
    {1307, 1307, {"Backup block data unreadable"}, {"Danych bloku backupu nie można odczytać"}},
};

}  // namespace

EMDataError::EMDataError(std::int32_t code, AnsiString text, const Exception* inner)
    : EMException(inner), code_(code), text_(std::move(text)) {}

std::int32_t EMDataError::VexIcon() const { return IconError; }

AnsiString EMDataError::VexCode() const { return errors_detail::AreaCode("DT/", code_); }

AnsiString EMDataError::VexMessage() const {
  return errors_detail::Pick("Data management error", "Błąd operacji na danych");
}

AnsiString EMDataError::VexDescription() const { return errors_detail::Describe(kRows, code_, text_); }

std::unique_ptr<EMException> EMDataError::Clone() const { return New<EMDataError>(code_, text_); }

void EMDataError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMDataError* s = errors_detail::SourceOfClass<EMDataError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
  text_ = s->text_;
}
