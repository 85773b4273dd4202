/*
 * Turns a numeric code and one text parameter into the code, message and description of a control
 * component error, in English or Polish. The exception stores only those two values; the texts are
 * built at each request, so they follow the language set at that moment. Descriptions come from a
 * constant table in which each row covers a single code and says where the parameter goes. Copying
 * goes through Clone and Assign, which both carry the code and the text.
 */
#include "lib/errors/control_errors.h"

#include "lib/errors/area_text.h"

using errors_detail::AreaRow;

namespace {

// The tens digit names the kind of item; from 511 on the last digit names
// the failure (1 illegal character, 2 illegal first character, 3 name
// taken, 4 not added, 5 index out of range, 6 not found).
const AreaRow kRows[] = {
    {501, 501, {"Date exceeds minimum of ", ""}, {"Data przekracza minimalną ", ""}},
    {502, 502, {"Date exceeds maximum of ", ""}, {"Data przekracza maksymalną ", ""}},
    {511, 511, {"Section name '", "' contains illegal characters"},
     {"Nazwa sekcji '", "' zawiera niedozwolone znaki"}},
    {512, 512, {"Section name '", "' begins with illegal character"},
     {"Nazwa sekcji '", "' rozpoczyna się od niedozwolonego znaku"}},
    {513, 513, {"Section name '", "' already used in this section list"},
     {"Nazwa sekcji '", "' już została użyta w tej liście sekcji"}},
    {514, 514, {"Section was not added to section list"}, {"Sekcja nie została dodana do listy"}},
    {515, 515, {"Section index ", " out of bounds"},
     {"Indeks sekcji ", " znajduje się poza zakresem listy"}},
    {516, 516, {"Section with name '", "' was not found"}, {"Nie znaleziono sekcji o nazwie '", "'"}},
    {521, 521, {"Configuration parameter name '", "' contains illegal characters"},
     {"Nazwa parametru konfiguracji '", "' zawiera niedozwolone znaki"}},
    {522, 522, {"Configuration parameter name '", "' begins with illegal character"},
     {"Nazwa parametru konfiguracji '", "' rozpoczyna się od niedozwolonego znaku"}},
    {523, 523, {"Configuration parameter name '", "' already used in this configuration parameter list"},
     {"Nazwa parametru konfiguracji '", "' już została użyta w tej liście parametrów"}},
    {524, 524, {"Configuration parameter was not added to configuration parameter list"},
     {"Parametr konfiguracji nie został dodany do listy"}},
    {525, 525, {"Configuration parameter index ", " out of bounds"},
     {"Indeks parametru konfiguracji ", " znajduje się poza zakresem listy"}},
    {526, 526, {"Configuration parameter with name '", "' was not found"},
     {"Nie znaleziono parametru konfiguracji o nazwie '", "'"}},
    {531, 531, {"Hint button name '", "' contains illegal characters"},
     {"Nazwa przycisku podpowiedzi '", "' zawiera niedozwolone znaki"}},
    {532, 532, {"Hint button name '", "' begins with illegal character"},
     {"Nazwa przycisku podpowiedzi '", "' rozpoczyna się od niedozwolonego znaku"}},
    {533, 533, {"Hint button name '", "' already used in this hint button list"},
     {"Nazwa przycisku podpowiedzi '", "' już została użyta w tej liście przycisków"}},
    {534, 534, {"Hint button was not added to hint button list"},
     {"Przycisk podpowiedzi nie został dodany do listy"}},
    {535, 535, {"Hint button index ", " out of bounds"},
     {"Indeks przycisku podpowiedzi ", " znajduje się poza zakresem listy"}},
    {536, 536, {"Hint button with name '", "' was not found"},
     {"Nie znaleziono przycisku podpowiedzi o nazwie '", "'"}},
    {541, 541, {"Tool icon name '", "' contains illegal characters"},
     {"Nazwa ikonki paska '", "' zawiera niedozwolone znaki"}},
    {542, 542, {"Tool icon name '", "' begins with illegal character"},
     {"Nazwa ikonki paska '", "' rozpoczyna się od niedozwolonego znaku"}},
    {543, 543, {"Tool icon name '", "' already used in this tool icon list"},
     {"Nazwa ikonki paska '", "' już została użyta w tej liście ikonek"}},
    {544, 544, {"Tool icon was not added to tool icon list"}, {"Ikonka paska nie została dodana do listy"}},
    {545, 545, {"Tool icon index ", " out of bounds"},
     {"Indeks ikonki paska ", " znajduje się poza zakresem listy"}},
    {546, 546, {"Tool icon with name '", "' was not found"}, {"Nie znaleziono ikonki paska o nazwie '", "'"}},
    {547, 547, {"Tool button was not added to tool button list"}, {"Przycik paska nie został dodany do listy"}},
    {548, 548, {"Tool button index ", " out of bounds"},
     {"Indeks przycisku paska ", " znajduje się poza zakresem listy"}},
    {551, 551, {"Picture name '", "' contains illegal characters"},
     {"Nazwa obrazka '", "' zawiera niedozwolone znaki"}},
    {552, 552, {"Picture name '", "' begins with illegal character"},
     {"Nazwa obrazka '", "' rozpoczyna się od niedozwolonego znaku"}},
    {553, 553, {"Picture name '", "' already used in this picture list"},
     {"Nazwa obrazka '", "' już została użyta w tej liście obrazków"}},
    {554, 554, {"Picture was not added to picture list"}, {"Obrazek nie został dodany do listy"}},
    {555, 555, {"Picture index ", " out of bounds"}, {"Indeks obrazka ", " znajduje się poza zakresem listy"}},
    {556, 556, {"Picture with name '", "' was not found"}, {"Nie znaleziono obrazka o nazwie '", "'"}},
};

}  // namespace

// The text is the parameter for the description, such as an item's name or index, not a finished
// message. The code is not checked here: one without a table row is accepted and simply has no
// description.
EMCtrlsError::EMCtrlsError(std::int32_t code, AnsiString text, const Exception* inner)
    : EMException(inner), code_(code), text_(std::move(text)) {}

std::int32_t EMCtrlsError::VexIcon() const { return IconWarning; }

AnsiString EMCtrlsError::VexCode() const { return errors_detail::AreaCode("CTRLS/", code_); }

// The message is the same for all codes; what went wrong is told by the description.
AnsiString EMCtrlsError::VexMessage() const {
  return errors_detail::Pick("Control component error", "Błąd komponentu kontrolki");
}

// Code 513 with the text "Main" gives "Section name 'Main' already used in this section list" in
// English. Code 514 has no place for the parameter, so its text is ignored. Code 517 falls between
// the rows and gives the empty text, while the code and the message still answer.
AnsiString EMCtrlsError::VexDescription() const {
  return errors_detail::Describe(kRows, code_, text_);
}

// The copy is built from the code and the text; the inner exception is not passed on. A field
// added to this class has to be handled both here and in Assign.
std::unique_ptr<EMException> EMCtrlsError::Clone() const { return New<EMCtrlsError>(code_, text_); }

// Takes over the base part from any EMException, then the code and text only from a source of this
// class or one derived from it. With another source both keep their former values, so the object
// still describes its own error.
void EMCtrlsError::Assign(const EMException& source) {
  EMException::Assign(source);
  // The base class reference has to be narrowed before the fields can be read. The answer is null
  // for a source of another class, which is an expected case and not an error.
  const EMCtrlsError* s = errors_detail::SourceOfClass<EMCtrlsError>(&source);
  // Assigning an object to itself stops here, as there is nothing left to copy.
  if (!s || s == this) return;
  code_ = s->code_;
  text_ = s->text_;
}
