/*
 * Builds library errors directly, by raising them or through the translator, then checks the code,
 * message, description and icon they report. The text from Msg is fixed when an error is
 * constructed or assigned, whereas VexMessage and GetDescription are composed at the call, so the
 * tests switch between English() and Polish() around these steps. A chain counts the outer error
 * too, which makes the first inner one GetTopics(1). The later tests cover assignment, copying and
 * translation from run-time exceptions.
 */
#include <gtest/gtest.h>

#include "lib/errors/tests/error_test_support.h"
#include "platform/system/last_error.h"

using General = ErrorsTest;

TEST_F(General, Win32LastErrorTexts) {
  struct Case {
    std::int32_t code;
    const char* function;
    const char* areaCode;
    const char* description;  // before "Message: "
  };
  // The area code shows the number as signed decimal and the description shows the same 32 bits as
  // eight hex digits, so -1 gives L/-1 and 0xFFFFFFFF. A name of blanks drops the API Function
  // line, while a name with other text keeps its leading space.
  const Case cases[] = {
      {5, "CreateFile", "L/5", "Error: 0x00000005\r\nAPI Function: CreateFile\r\n"},
      {5, "   \t", "L/5", "Error: 0x00000005\r\n"},
      {2, "", "L/2", "Error: 0x00000002\r\n"},
      {-1, " ReadFile", "L/-1", "Error: 0xFFFFFFFF\r\nAPI Function:  ReadFile\r\n"},
      {0x1234ABCD, "x", "L/305441741", "Error: 0x1234ABCD\r\nAPI Function: x\r\n"},
  };
  for (const Case& c : cases) {
    English();
    auto e = EMException::New<EMWin32LastError>(c.code, AnsiString(c.function));
    // Windows supplies this text in its own language, so it is fetched at run time instead of
    // being written into the table.
    const AnsiString sys = SysErrorMessage(static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(e->GetCode(), c.areaCode);
    EXPECT_EQ(e->VexIcon(), 1);
    EXPECT_EQ(e->GetTitle(), "Warning");
    EXPECT_EQ(Msg(*e), AnsiString("[") + c.areaCode + "] Win32 API function call error");
    // The inner parentheses make an AnsiString first; without them two char pointers would be
    // added, which does not compile.
    EXPECT_EQ(e->GetDescription(), c.description + ("Message: " + sys));
    Polish();
    EXPECT_EQ(e->VexMessage(), A("Błąd wywołania funkcji API Win32"));
    EXPECT_EQ(e->GetDescription(), c.description + ("Message: " + sys));  // English always
  }
}

TEST_F(General, Win32LastErrorGenerateReadsTheThreadsLastError) {
  English();
  // Generate reads the thread's last error, so no other API call may come between this line and
  // that one.
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    EMWin32LastError::Generate("CreateFile");
    // Reached only when Generate returns instead of throwing.
    FAIL();
  } catch (const EMWin32LastError& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.FunctionName(), "CreateFile");
    EXPECT_EQ(Msg(e), "[L/5] Win32 API function call error");
    EXPECT_NE(e.GetDescription().find("Message: " + SysErrorMessage(5)), AnsiString::npos);
  }
}

TEST_F(General, GenerateAreaChainsTheWin32ErrorUnlessTheApiNameIsBlank) {
  English();
  // ERROR_FILE_NOT_FOUND is 2, which comes back below as topic 1 with code L/2, behind the
  // requested EMToolsError.
  SetLastError(ERROR_FILE_NOT_FOUND);
  try {
    EMWin32LastError::GenerateArea<EMToolsError>("ReadFile", 9, AnsiString("t"));
    FAIL();
  } catch (const EMToolsError& e) {
    EXPECT_EQ(e.Code(), 9);
    EXPECT_EQ(e.GetTopicCount(), 2);
    EXPECT_EQ(e.GetTopics(1)->GetCode(), "L/2");
  }
  try {
    // Blanks and line breaks count as no API name, so the tools error stands alone. The last error
    // is not set again because only the topic count is checked.
    EMWin32LastError::GenerateArea<EMToolsError>(" \r\n", 9, AnsiString("t"));
    FAIL();
  } catch (const EMToolsError& e) {
    EXPECT_EQ(e.GetTopicCount(), 1);
  }
}

TEST_F(General, MaskEditAndRegistryTexts) {
  English();
  auto m = EMException::New<EMMaskEditError>();
  EXPECT_EQ(Msg(*m), "[Mask] Text input error");
  EXPECT_EQ(m->GetDescription(), "Text is incompatible with used format");
  EXPECT_EQ(m->VexIcon(), 1);
  Polish();
  // The message of m was composed in English at construction, so the Polish one needs a new error;
  // the description of m itself follows the switch.
  EXPECT_EQ(Msg(*EMException::New<EMMaskEditError>()), A("[Mask] Błąd wprowadzania tekstu"));
  EXPECT_EQ(m->GetDescription(), A("Wprowadzony tekst jest niezgodny z wymaganym formatem"));

  const AnsiString plHead = A(
      "Błąd operacji na rejestrze systemu.\r\n"
      "Przyczyną może być brak uprawnień do modyfikacji części rejestru "
      "lub typ danych inny niż aplikacja zakłada podczas odczytu. "
      "Sprawdź czy zalogowany użytkownik systemu Windows posiada uprawnienia administratora.\r\n");
  struct Case {
    const char* text;
    AnsiString en;
    AnsiString pl;
  };
  // Three outcomes for the detail text: empty adds nothing, blanks are appended as they are
  // without a heading, and real text gets the "More details" line before it.
  const Case cases[] = {
      {"", "Registry operation error.\r\n", plHead},
      {"  ", "Registry operation error.\r\n  ", plHead + "  "},
      {"Access denied", "Registry operation error.\r\nMore details:\r\nAccess denied",
       plHead + A("Więcej szczegółów:\r\n") + "Access denied"},
  };
  for (const Case& c : cases) {
    English();
    auto r = EMException::New<EMRegistryError>(AnsiString(c.text));
    EXPECT_EQ(Msg(*r), "[Reg] Registry read or write error");
    EXPECT_EQ(r->GetDescription(), c.en);
    EXPECT_EQ(r->VexIcon(), 1);
    Polish();
    EXPECT_EQ(r->VexMessage(), A("Błąd zapisu lub odczytu rejestru"));
    EXPECT_EQ(r->GetDescription(), c.pl);
  }
}

TEST_F(General, ClassicExceptionWrapsClassNameAndMessage) {
  English();
  // A null source is allowed: the code is empty, so Msg has no bracketed prefix, yet the line
  // break before the missing wrapped message stays.
  auto none = EMException::New<EMClassicException>(nullptr);
  EXPECT_EQ(none->WrappedClassName(), "");
  EXPECT_EQ(none->WrappedMessage(), "");
  EXPECT_EQ(Msg(*none), "Application error\r\n");
  EXPECT_EQ(none->GetDescription(), "");
  EXPECT_EQ(none->VexIcon(), 0);

  const EConvertError conv(W("zła liczba"));
  // The wrapped class name serves as the code, and the wrapped message appears both as the
  // description and as the second line of the message.
  auto c = EMException::New<EMClassicException>(&conv);
  EXPECT_EQ(c->GetCode(), "EConvertError");
  EXPECT_EQ(c->GetDescription(), A("zła liczba"));
  EXPECT_EQ(Msg(*c), A("[EConvertError] Application error\r\nzła liczba"));
  Polish();
  EXPECT_EQ(c->VexMessage(), A("Błąd aplikacji\r\nzła liczba"));
}

TEST_F(General, ClassicExceptionFromAnotherCopiesFieldsAndChainAndRecomposes) {
  English();
  const EListError l("list index out of bounds (3)");
  auto inner = EMException::New<EMMaskEditError>();
  auto src = EMException::New<EMClassicException>(&l);
  src->Assign(*src);  // harmless
  // Give the source an inner chain through a copy of an error that has one.
  auto withInner = EMException::New<EMToolsError>(1, AnsiString(), inner.get());
  // The qualified call bypasses the override in EMClassicException, so the wrapped class name and
  // message still describe the EListError.
  src->EMException::Assign(*withInner);  // base part only: message and chain
  Polish();
  // The stored message of src is now that of the tools error, in English. The copy takes the
  // wrapped fields and the Mask link from src but composes its own message, hence the Polish
  // EListError text.
  auto c = EMException::New<EMClassicException>(src.get());
  EXPECT_EQ(c->WrappedClassName(), "EListError");
  EXPECT_EQ(c->WrappedMessage(), "list index out of bounds (3)");
  EXPECT_EQ(c->GetTopicCount(), 2);
  EXPECT_EQ(c->GetTopics(1)->GetCode(), "Mask");
  EXPECT_EQ(Msg(*c), A("[EListError] Błąd aplikacji\r\nlist index out of bounds (3)"));
}

TEST_F(General, AssignBetweenAreasCopiesOnlyTheBasePart) {
  English();
  auto w = EMException::New<EMWin32LastError>(5, AnsiString("CreateFile"));
  auto t = EMException::New<EMToolsError>(8, AnsiString("p"));
  // The stored message and its code prefix now come from the tools error, while the Win32 fields
  // keep 5 and CreateFile.
  w->Assign(*t);
  EXPECT_EQ(w->ErrorCode(), 5);
  EXPECT_EQ(w->FunctionName(), "CreateFile");
  EXPECT_EQ(Msg(*w), "[TOOLS/8] Basic tools error");
  auto w2 = EMException::New<EMWin32LastError>(3, AnsiString("ReadFile"));
  // Between two errors of the same class the fields are assigned as well.
  w->Assign(*w2);
  EXPECT_EQ(w->ErrorCode(), 3);
  EXPECT_EQ(w->FunctionName(), "ReadFile");
}

TEST_F(General, CopiesKeepClassAndFields) {
  English();
  const EConvertError conv("M");
  std::unique_ptr<EMException> errors[] = {
      EMException::New<EMWin32LastError>(5, AnsiString("CreateFile")),
      EMException::New<EMMaskEditError>(),
      EMException::New<EMRegistryError>(AnsiString("T")),
      EMException::New<EMClassicException>(&conv),
      EMException::New<EMToolsError>(3, AnsiString("x")),
  };
  for (const auto& e : errors) {
    // Copying under the other language shows that the message is carried over: a copy that
    // recomposed it would hold Polish text and differ from the English source.
    Polish();
    auto c = EMException::ToEMException(e.get());
    English();
    EXPECT_EQ(c->ClassType(), e->ClassType());
    EXPECT_EQ(Msg(*c), Msg(*e));
    EXPECT_EQ(c->GetCode(), e->GetCode());
    EXPECT_EQ(c->GetDescription(), e->GetDescription());
  }
}

TEST_F(General, DefaultTranslator) {
  English();
  struct Case {
    std::unique_ptr<Exception> e;
    const TClass* cls;
    AnsiString message;
    // Only the end is compared, because the registry description puts its own heading before the
    // exception's text.
    AnsiString descriptionEnd;
  };
  Case cases[3];
  cases[0] = {std::make_unique<EConvertError>("M"), EMClassicException::StaticClass(),
              "[EConvertError] Application error\r\nM", "M"};
  cases[1] = {std::make_unique<EDBEditError>("bad"), EMMaskEditError::StaticClass(),
              "[Mask] Text input error", "Text is incompatible with used format"};
  cases[2] = {std::make_unique<ERegistryException>("Failed to set data"), EMRegistryError::StaticClass(),
              "[Reg] Registry read or write error", "Failed to set data"};
  for (const Case& c : cases) {
    auto r = EMException::ToEMException(c.e.get());
    EXPECT_EQ(r->ClassType(), c.cls);
    EXPECT_EQ(Msg(*r), c.message);
    const AnsiString d = r->GetDescription();
    // Stops the test before the subtraction below can wrap around and make substr throw.
    ASSERT_GE(d.size(), c.descriptionEnd.size());
    EXPECT_EQ(d.substr(d.size() - c.descriptionEnd.size()), c.descriptionEnd);
  }
  // EAbort and null are the inputs for which the translator returns no error object.
  const EAbort abort("a");
  EXPECT_EQ(EMClassicExceptionTranslator(&abort), nullptr);
  EXPECT_EQ(EMClassicExceptionTranslator(nullptr), nullptr);
}
