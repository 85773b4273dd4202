/*
 * Gives print engine errors their texts, looked up by code when asked for rather than when the
 * error is made. An error holds a code and one text parameter, and VexDescription hands both to
 * the shared area helpers with the table of English and Polish wordings. In a row with two pieces
 * the parameter goes between them, so 905 with "3" reads "Print column index 3 out of bounds"; a
 * one-piece row leaves it out. Codes between the rows, such as 910, have no text, so a new code
 * needs a row as well.
 */
#include "lib/errors/print_errors.h"

#include "lib/errors/area_text.h"

using errors_detail::AreaRow;

namespace {

// 901-926 the band model's named items (columns 901-906, rows 911-916,
// fields 921-926, styles 907-909 and 917-919); 930s document consistency,
// 940s pagination, 950s printer output, 960s band project files, 970s text
// mode, 980s files and ports.
const AreaRow kRows[] = {
    {901, 901, {"Print column name '", "' contains illegal characters"},
     {"Nazwa kolumny wydruku '", "' zawiera niedozwolone znaki"}},
    {902, 902, {"Print column name '", "' begins with illegal character"},
     {"Nazwa kolumny wydruku '", "' rozpoczyna się od niedozwolonego znaku"}},
    {903, 903, {"Print column name '", "' already used in this column list"},
     {"Nazwa kolumny wydruku '", "' już została użyta w tej liście kolumn"}},
    {904, 904, {"Print column was not added to column list"}, {"Kolumna wydruku nie została dodana do listy"}},
    {905, 905, {"Print column index ", " out of bounds"},
     {"Indeks kolumny wydruku ", " znajduje się poza zakresem listy"}},
    {906, 906, {"Print column with name '", "' was not found"},
     {"Nie znaleziono kolumny wydruku o nazwie '", "'"}},
    {907, 907, {"Print style name '", "' contains illegal characters"},
     {"Nazwa stylu wydruku '", "' zawiera niedozwolone znaki"}},
    {908, 908, {"Print style name '", "' begins with illegal character"},
     {"Nazwa stylu wydruku '", "' rozpoczyna się od niedozwolonego znaku"}},
    {909, 909, {"Print style name '", "' already used in this style list"},
     {"Nazwa stylu wydruku '", "' już została użyta w tej liście stylów"}},
    {911, 911, {"Print row name '", "' contains illegal characters"},
     {"Nazwa wiersza wydruku '", "' zawiera niedozwolone znaki"}},
    {912, 912, {"Print row name '", "' begins with illegal character"},
     {"Nazwa wiersza wydruku '", "' rozpoczyna się od niedozwolonego znaku"}},
    {913, 913, {"Print row name '", "' already used in this row list"},
     {"Nazwa wiersza wydruku '", "' już została użyta w tej liście wierszy"}},
    {914, 914, {"Print row was not added to row list"}, {"Wiersz wydruku nie został dodany do listy"}},
    {915, 915, {"Print row index ", " out of bounds"},
     {"Indeks wiersza wydruku ", " znajduje się poza zakresem listy"}},
    {916, 916, {"Print row with name '", "' was not found"}, {"Nie znaleziono wiersza wydruku o nazwie '", "'"}},
    {917, 917, {"Print style was not added to style list"}, {"Styl wydruku nie został dodany do listy"}},
    {918, 918, {"Print style index ", " out of bounds"},
     {"Indeks stylu wydruku ", " znajduje się poza zakresem listy"}},
    {919, 919, {"Print style with name '", "' was not found"}, {"Nie znaleziono stylu wydruku o nazwie '", "'"}},
    {921, 921, {"Print field name '", "' contains illegal characters"},
     {"Nazwa pola wydruku '", "' zawiera niedozwolone znaki"}},
    {922, 922, {"Print field name '", "' begins with illegal character"},
     {"Nazwa pola wydruku '", "' rozpoczyna się od niedozwolonego znaku"}},
    {923, 923, {"Print field name '", "' already used in this field list"},
     {"Nazwa pola wydruku '", "' już została użyta w tej liście pól"}},
    {924, 924, {"Print field was not added to field list"}, {"Pole wydruku nie zostało dodane do listy"}},
    {925, 925, {"Print field index ", " out of bounds"}, {"Indeks pola wydruku ", " znajduje się poza zakresem listy"}},
    {926, 926, {"Print field with name '", "' was not found"}, {"Nie znaleziono pola wydruku o nazwie '", "'"}},
    {931, 939, {"Print document construction error"}, {"Błąd tworzenia dokumentu wydruku"}},
    {941, 941, {"Header '", "' does not fit to a page"}, {"Nagłówek '", "' nie mieści się na stronie"}},
    {942, 942, {"Footer '", "' does not fit to a page"}, {"Stopka '", "' nie mieści się na stronie"}},
    {943, 943, {"No record of band '", "' does not fit to a page"},
     {"Ani jeden rekord pasma '", "' nie mieści się na stronie"}},
    {951, 951, {"Text printer port open failure"}, {"Błąd otwierania portu drukarki tekstowej"}},
    {952, 952, {"No default printer"}, {"Brak domyślnej drukarki"}},
    {953, 953, {"Text printer port write error"}, {"Błąd zapisu do portu drukarki tekstowej"}},
    {954, 954, {"Text printer port write incomplete"}, {"Przerwany zapis do portu drukarki tekstowej"}},
    {961, 961, {"Invalid header in project file '", "'"}, {"Nieprawidłowy nagłówek pliku projektu '", "'"}},
    {962, 962, {"Band '", "' not found in project file"}, {"Nie znaleziono pasma '", "' w pliku projektu"}},
    {963, 963, {"No name assigned for band. Can not write it to project file '", "'"},
     {"Nie nadano nazwy dla pasma. Nie można zapisać pasma do pliku projektu '", "'"}},
    {964, 964, {"Band name '", "' already used in project"}, {"Nazwa pasma '", "' już została użyta w projekcie"}},
    {965, 965, {"Print band with name '", "' was not found in project"},
     {"W projekcie nie znaleziono pasma o nazwie '", "'"}},
    {971, 971, {"Text mode printing is unavailable"}, {"Nie można drukować w trybie tekstowym"}},
    {981, 981, {"File creation error - file:\r\n", ""}, {"Nie można utworzyć pliku:\r\n", ""}},
    {982, 982, {"Failed to copy temporary file to port '", "'"},
     {"Nie można skopiować tymczasowego pliku do portu '", "'"}},
};

}  // namespace

// Accepts a code without a table row too, which shows up later as an empty description. The base
// keeps its own copy of the inner chain, so the caller may free `inner` afterwards.
EMPrintError::EMPrintError(std::int32_t code, AnsiString text, const Exception* inner)
    : EMException(inner), code_(code), text_(std::move(text)) {}

std::int32_t EMPrintError::VexIcon() const { return IconError; }

// The decimal code follows the prefix, "PRN/905" for 905. Codes without a row are written the same
// way, so the number is still reported when no text is found.
AnsiString EMPrintError::VexCode() const { return errors_detail::AreaCode("PRN/", code_); }

// Depends on the current language but not on the code. The message composed at construction has
// this text after the bracketed code, so a later language switch changes the result here and
// leaves that message as it was.
AnsiString EMPrintError::VexMessage() const {
  return errors_detail::Pick("Print library error", "Błąd generatora wydruku");
}

// Follows the language current at the call. Code 935 takes the text shared by 931 to 939, while
// 981 puts the file name after the line break because its second piece is empty.
AnsiString EMPrintError::VexDescription() const { return errors_detail::Describe(kRows, code_, text_); }

// The copy has no inner cause and composes its message anew in the current language;
// EMException::ToEMException gives a full copy with the chain.
std::unique_ptr<EMException> EMPrintError::Clone() const { return New<EMPrintError>(code_, text_); }

void EMPrintError::Assign(const EMException& source) {
  // Runs first and for any source class, so the message and the inner chain are taken over even
  // when the fields below are not.
  EMException::Assign(source);
  // Null when the source is of another area. Assigning a TOOLS error to PRN/905 keeps 905 and its
  // text while the message becomes the source's.
  const EMPrintError* s = errors_detail::SourceOfClass<EMPrintError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
  text_ = s->text_;
}
