/*
 * Builds and describes the errors of the file component. The Generate overloads hand their
 * arguments to GenerateArea, which adds the inner cause and raises the error. The error stores its
 * code and copied strings, while the descriptive text is looked up in kRows whenever it is asked
 * for. Copying is split in two: Clone carries the code, and Assign carries the code and the
 * strings.
 */
#include "lib/errors/file_errors.h"

#include "lib/errors/area_text.h"
#include "lib/errors/general_errors.h"
#include "lib/foundation/m_file.h"

using errors_detail::AreaRow;

namespace {

// A row holds its code twice, then the English and the Polish text. Codes 101 to 113 are the
// values of the enum in EMFileError, so a new enum value needs a row here to get a text of its
// own.
const AreaRow kRows[] = {
    {101, 101, {"File is not open. Operation impossible in current state."},
     {"Plik nie jest otwarty. Operacja niemożliwa w tym stanie."}},
    {102, 102, {"File is open for reading only. Operation impossible in current state."},
     {"Plik jest otwarty tylko do odczytu. Operacja niemożliwa w tym stanie."}},
    {103, 103, {"File is open. Operation impossible in current state."},
     {"Plik jest otwarty. Operacja niemożliwa w tym stanie."}},
    {104, 104, {"File opening error."}, {"Błąd otwarcia pliku."}},
    {105, 105, {"File path could not be set."}, {"Nie można było zmienić ścieżki pliku."}},
    {106, 106, {"Read-Only file property could not be changed."},
     {"Nie można było zmienić własności Tylko Do Odczytu"}},
    {107, 107, {"Random Access file property could not be changed."},
     {"Nie można było zmienić własności Plik Swobodnego Dostępu."}},
    {108, 108, {"File pointer could not be set."}, {"Nie można było przesunąć wskaźnika pliku."}},
    {109, 109, {"File write error."}, {"Błąd zapisu do pliku."}},
    {110, 110, {"File write could not be completed."}, {"Niepełny zapis do pliku."}},
    {111, 111, {"File read error."}, {"Błąd odczytu z pliku."}},
    {112, 112, {"File output buffer flush error."}, {"Błąd czyszczenia bufora wyjściowego pliku."}},
    {113, 113, {"End-Of-File could not be set"}, {"Nie można było przesunąć znacznika końca pliku."}},
};

// The label, the field as stored and CR LF; nothing for a blank field.
void AddLine(AnsiString& out, const char* label, const AnsiString& field) {
  if (errors_detail::IsBlank(field)) return;
  out += label;
  out += field;
  out += "\r\n";
}

}  // namespace

EMFileError::EMFileError(std::int32_t code, AnsiString typeName, AnsiString objectName, AnsiString path,
                         const Exception* inner)
    : EMException(inner),
      code_(code),
      typeName_(std::move(typeName)),
      objectName_(std::move(objectName)),
      path_(std::move(path)) {}

EMFileError::EMFileError(const TMCustomFile* file, std::int32_t code, const Exception* inner)
    : EMException(inner), code_(code) {
  // Without a component the three strings stay empty, and VexDescription then leaves out their
  // lines.
  if (!file) return;
  typeName_ = WideToAnsi(file->ClassName());
  objectName_ = file->Name();
  path_ = file->Path();
}

std::int32_t EMFileError::VexIcon() const { return IconWarning; }

AnsiString EMFileError::VexCode() const { return errors_detail::AreaCode("F/", code_); }

AnsiString EMFileError::VexMessage() const {
  return errors_detail::Pick("File i/o operation error", "Błąd operacji we/wy na pliku");
}

// For code 111 with a blank object name, the English result is the Type line, the Path line and
// then "File read error." with no line break after it.
AnsiString EMFileError::VexDescription() const {
  AnsiString out;
  AddLine(out, "Type: ", typeName_);
  AddLine(out, "Object: ", objectName_);
  AddLine(out, "Path: ", path_);
  const AnsiString text = errors_detail::Describe(kRows, code_, AnsiString());
  if (!errors_detail::IsBlank(text)) out += text;
  return out;
}

std::unique_ptr<EMException> EMFileError::Clone() const {
  return New<EMFileError>(code_, AnsiString(), AnsiString(), AnsiString());
}

// The base part is copied even when the source is of another class; the four fields change only
// when it is a different EMFileError.
void EMFileError::Assign(const EMException& source) {
  EMException::Assign(source);
  const EMFileError* s = errors_detail::SourceOfClass<EMFileError>(&source);
  if (!s || s == this) return;
  code_ = s->code_;
  typeName_ = s->typeName_;
  objectName_ = s->objectName_;
  path_ = s->path_;
}

// GenerateArea appends the inner cause after file and code, which selects the constructor taking a
// component pointer, so the argument order here has to match that constructor.
void EMFileError::Generate(const TMCustomFile* file, std::int32_t code, const AnsiString& apiName) {
  EMWin32LastError::GenerateArea<EMFileError>(apiName, file, code);
}

void EMFileError::Generate(std::int32_t code, const AnsiString& typeName, const AnsiString& objectName,
                           const AnsiString& path, const AnsiString& apiName) {
  EMWin32LastError::GenerateArea<EMFileError>(apiName, code, typeName, objectName, path);
}
