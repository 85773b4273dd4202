/*
 * Checks the errors raised for failed file operations: their codes, their texts in both languages
 * and how they are copied. EMFileError::Generate throws, so the tests catch the error and keep a
 * copy of it, mostly through one shared helper. A table of codes and texts drives the main test,
 * and codes just outside it show what is left without a row. The later tests follow the system's
 * last error into the chain and compare a bare clone with a full copy. The language is global
 * state that the fixture resets after each test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "lib/errors/file_errors.h"
#include "lib/errors/tests/error_test_support.h"
#include "platform/system/last_error.h"

namespace {

class FileErrors : public ErrorsTest {};

// Generate reports by throwing, and the caught object dies with the handler, so a copy is
// returned. The empty last argument names no system call, which keeps the last error out of the
// chain. Null comes back only if nothing was thrown.
std::unique_ptr<EMFileError> Make(std::int32_t code, const AnsiString& type, const AnsiString& name,
                                  const AnsiString& path) {
  try {
    EMFileError::Generate(code, type, name, path, "");
  } catch (const EMFileError& e) {
    // The copy has the class of the caught error, so the downcast of the released pointer is
    // valid, and the new unique_ptr takes over the ownership.
    return std::unique_ptr<EMFileError>(static_cast<EMFileError*>(CopyEMException(e).release()));
  }
  return nullptr;
}

struct Row {
  std::int32_t code;
  const char* en;
  const char* pl;
};

const Row kRows[] = {
    {101, "File is not open. Operation impossible in current state.",
     "Plik nie jest otwarty. Operacja niemożliwa w tym stanie."},
    {102, "File is open for reading only. Operation impossible in current state.",
     "Plik jest otwarty tylko do odczytu. Operacja niemożliwa w tym stanie."},
    {103, "File is open. Operation impossible in current state.",
     "Plik jest otwarty. Operacja niemożliwa w tym stanie."},
    {104, "File opening error.", "Błąd otwarcia pliku."},
    {105, "File path could not be set.", "Nie można było zmienić ścieżki pliku."},
    {106, "Read-Only file property could not be changed.", "Nie można było zmienić własności Tylko Do Odczytu"},
    {107, "Random Access file property could not be changed.",
     "Nie można było zmienić własności Plik Swobodnego Dostępu."},
    {108, "File pointer could not be set.", "Nie można było przesunąć wskaźnika pliku."},
    {109, "File write error.", "Błąd zapisu do pliku."},
    {110, "File write could not be completed.", "Niepełny zapis do pliku."},
    {111, "File read error.", "Błąd odczytu z pliku."},
    {112, "File output buffer flush error.", "Błąd czyszczenia bufora wyjściowego pliku."},
    {113, "End-Of-File could not be set", "Nie można było przesunąć znacznika końca pliku."},
};

TEST_F(FileErrors, EveryCodeHasItsTextInBothLanguagesAfterTheFileLines) {
  for (const Row& r : kRows) {
    English();
    // The object name is empty, so the description has a Type and a Path line but no Object line
    // before the text of the code.
    auto e = Make(r.code, "TMFile", "", "C:\\data\\x.mlg");
    EXPECT_EQ(e->VexCode(), "F/" + std::to_string(r.code));
    EXPECT_EQ(Msg(*e), "[F/" + std::to_string(r.code) + "] File i/o operation error");
    EXPECT_EQ(e->VexIcon(), EMException::IconWarning);
    EXPECT_EQ(e->GetTitle(), "Warning");
    const AnsiString lines = "Type: TMFile\r\nPath: C:\\data\\x.mlg\r\n";
    EXPECT_EQ(e->GetDescription(), lines + r.en) << r.code;
    // Language 1 is English, and the other values tried, 0, 2 and -1, all give Polish. The
    // description, title and VexMessage follow the switch at once on an existing error.
    for (int lang : {0, 2, -1}) {
      EMException::Language = lang;
      EXPECT_EQ(e->GetDescription(), lines + A(r.pl)) << r.code;
      EXPECT_EQ(e->VexMessage(), A("Błąd operacji we/wy na pliku"));
      EXPECT_EQ(e->GetTitle(), "Uwaga");
    }
    // The message keeps the language it was built in.
    EXPECT_EQ(Msg(*e), "[F/" + std::to_string(r.code) + "] File i/o operation error");
  }
}

TEST_F(FileErrors, CodesWithoutRowGiveOnlyTheFileLines) {
  English();
  // The table runs from 101 to 113, so 100 and 114 are its nearest neighbours. The others check
  // zero and negative numbers, which appear in the code with their sign, as in "F/-1".
  for (std::int32_t code : {0, 100, 114, -1, INT_MIN}) {
    auto e = Make(code, "TMFile", "MainFile", "p");
    EXPECT_EQ(e->VexCode(), "F/" + std::to_string(code));
    EXPECT_EQ(e->GetDescription(), "Type: TMFile\r\nObject: MainFile\r\nPath: p\r\n");
    auto bare = Make(code, "", "", "");
    EXPECT_EQ(bare->GetDescription(), "");
  }
}

TEST_F(FileErrors, BlankFieldsAddNoLineAndKeptFieldsStayUntrimmed) {
  English();
  // A name or path of only spaces and tabs counts as blank and gets no line. The path below has a
  // leading space but is not blank, so it is kept as it is and two spaces follow "Path:".
  auto e = Make(101, "TMFile", " \t", "   ");
  EXPECT_EQ(e->GetDescription(), "Type: TMFile\r\nFile is not open. Operation impossible in current state.");
  auto lead = Make(104, "", "", " x.mlg");
  EXPECT_EQ(lead->GetDescription(), "Path:  x.mlg\r\nFile opening error.");
}

TEST_F(FileErrors, GenerateCarriesTheLastErrorOnlyForANamedCall) {
  English();
  try {
    // A call name of only white space counts as none, so the error stands alone as the single
    // topic.
    EMFileError::Generate(111, "TMFile", "", "a", " \r\n ");
    FAIL();
  } catch (const EMFileError& e) {
    EXPECT_EQ(e.GetTopicCount(), 1);
    EXPECT_EQ(e.Code(), 111);
  }
  // The last error is set right before Generate, as other calls in between could change it. Access
  // denied is code 5, hence "L/5" on topic 1, the cause behind the file error at topic 0.
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    EMFileError::Generate(111, "TMFile", "", "a", "ReadFile");
    FAIL();
  } catch (const EMFileError& e) {
    ASSERT_EQ(e.GetTopicCount(), 2);
    const auto& w = dynamic_cast<const EMWin32LastError&>(*e.GetTopics(1));
    EXPECT_EQ(w.GetCode(), "L/5");
    EXPECT_EQ(w.FunctionName(), "ReadFile");
  }
}

TEST_F(FileErrors, CloneIsBareAndAssignCompletesTheCopy) {
  English();
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::unique_ptr<EMException> src;
  try {
    EMFileError::Generate(104, "TMFile", "MainFile", "x.mlg", "CreateFile");
  } catch (const EMFileError& e) {
    // Clone carries over only the code. The type, path and cause are missing until Assign fills
    // them in, so a full copy is taken with ToEMException.
    auto clone = e.Clone();
    const auto& c = dynamic_cast<const EMFileError&>(*clone);
    EXPECT_EQ(c.Code(), 104);
    EXPECT_EQ(c.TypeName(), "");
    EXPECT_EQ(c.Path(), "");
    EXPECT_EQ(c.GetTopicCount(), 1);
    src = EMException::ToEMException(&e);
  }
  auto copy = EMException::ToEMException(src.get());
  // The source is destroyed before the checks, so the copy must own its texts and its cause and
  // not refer to those of the source.
  src.reset();
  const auto& f = dynamic_cast<const EMFileError&>(*copy);
  EXPECT_EQ(f.Code(), 104);
  EXPECT_EQ(f.TypeName(), "TMFile");
  EXPECT_EQ(f.ObjectName(), "MainFile");
  EXPECT_EQ(f.Path(), "x.mlg");
  EXPECT_EQ(Msg(f), "[F/104] File i/o operation error");
  ASSERT_EQ(f.GetTopicCount(), 2);
  EXPECT_EQ(f.GetTopics(1)->GetCode(), "L/2");
}

TEST_F(FileErrors, AssignFromAnotherAreaKeepsTheFileFields) {
  English();
  auto e = Make(108, "TMFile", "F", "p");
  std::unique_ptr<EMException> other;
  try {
    EMWin32LastError::Generate("X");
  } catch (const EMWin32LastError& w) {
    other = EMException::ToEMException(&w);
  }
  // The two errors share only their base class. The message is taken over from the other error,
  // while the file code and path have no counterpart there and stay as they were.
  e->Assign(*other);
  EXPECT_EQ(e->Code(), 108);
  EXPECT_EQ(e->Path(), "p");
  EXPECT_EQ(Msg(*e), Msg(*other));
}

}  // namespace
