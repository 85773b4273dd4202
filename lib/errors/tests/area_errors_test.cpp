/*
 * Checks the area error classes against tables of expected texts, code by code and in both
 * languages. For the control, data and print areas an Area record supplies the expectations and a
 * factory, and CheckArea runs the sweep; DDE, port, thread and folder dialog errors have loops of
 * their own because their codes or descriptions are built differently. Other tests cover copying,
 * assignment and the Win32 error carried as inner cause. EMException::Language is global and read
 * both when an error is made and when its texts are asked for, so the place of each language
 * switch is part of what is tested.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lib/errors/control_errors.h"
#include "lib/errors/data_errors.h"
#include "lib/errors/dde_errors.h"
#include "lib/errors/port_thread_errors.h"
#include "lib/errors/print_errors.h"
#include "lib/errors/tests/area_expected_texts.h"
#include "lib/errors/tests/error_test_support.h"
#include "platform/system/last_error.h"

namespace {

// The expected text with the parameter put in, as Windows-1250.
AnsiString Expand(const char* utf8, const AnsiString& t) {
  const AnsiString tmpl = A(utf8);
  AnsiString out;
  // Walks the template, not the result, so a parameter is inserted as it stands and its own
  // characters are never taken for a marker. The byte 1 marks each place for the parameter; a
  // template without it comes back unchanged.
  for (char c : tmpl) {
    if (c == '\x01')
      out += t;
    else
      out += c;
  }
  return out;
}

// Both ends of a row's range count, and the first matching row wins. Null means the code has no
// text, which the callers turn into an expected empty description.
const ExpectedRow* Find(std::span<const ExpectedRow> rows, std::int32_t code) {
  for (const ExpectedRow& r : rows)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

// Every code from a little below the first row to a little above the last,
// and the extremes.
std::vector<std::int32_t> CodesAround(std::span<const ExpectedRow> rows) {
  // The extremes show that signs and the full 32-bit range get through to the printed code and
  // that the lookup copes with them.
  std::vector<std::int32_t> codes = {INT_MIN, -1, 0, INT_MAX};
  // Needs a non-empty table in ascending order, as only the first and last rows set the limits.
  // With a first row at 901 the sweep starts at 889. Gaps between rows are swept too, so a text
  // given to an unassigned code is noticed.
  for (std::int32_t c = rows.front().first - 12; c <= rows.back().last + 12; ++c) codes.push_back(c);
  return codes;
}

// What CheckArea needs to know of one error class: the code prefix, the icon kind, the short
// message in both languages, the expected rows and a way to make an error. The texts are UTF-8
// here and go through A() before comparison where they hold Polish letters.
struct Area {
  const char* prefix;
  std::int32_t icon;
  const char* messageEn;
  const char* messagePl;
  std::span<const ExpectedRow> rows;
  // Hides the concrete class, so one sweep serves classes that share nothing but the base and the
  // (code, text) constructor.
  std::function<std::unique_ptr<EMException>(std::int32_t code, const AnsiString& t)> make;
};

// Checks every code's area code, message, icon and description in both
// languages, with a text parameter that holds quotes, a Polish letter and a
// per cent sign (none of which may be interpreted) and with none.
void CheckArea(const Area& area) {
  // The empty parameter matters as well: the pieces around it must still appear, with nothing
  // between them.
  const AnsiString params[] = {A("a'%s 7 ż"), AnsiString()};
  for (std::int32_t code : CodesAround(area.rows)) {
    const ExpectedRow* row = Find(area.rows, code);
    for (const AnsiString& t : params) {
      const AnsiString areaCode = area.prefix + std::to_string(code);
      // Must come before the error is made, since construction fixes the message's language. The
      // checks on the message further down rely on it being English.
      EMException::Language = 1;
      auto e = area.make(code, t);
      EXPECT_EQ(e->GetCode(), areaCode);
      EXPECT_EQ(e->VexIcon(), area.icon) << areaCode;
      EXPECT_EQ(Msg(*e), "[" + areaCode + "] " + area.messageEn);
      EXPECT_EQ(e->GetDescription(), row ? Expand(row->en, t) : AnsiString()) << areaCode;
      // Only 1 selects English; 0, 2 and -1 all have to give Polish. The same object is asked each
      // time, which proves that descriptions and short messages are not stored.
      for (int polish : {0, 2, -1}) {
        EMException::Language = polish;
        EXPECT_EQ(e->GetDescription(), row ? Expand(row->pl, t) : AnsiString()) << areaCode;
        EXPECT_EQ(e->VexMessage(), A(area.messagePl));
        EXPECT_EQ(Msg(*e), "[" + areaCode + "] " + area.messageEn);  // made in English
      }
      // The language is still -1 from the loop, so an error made now gets a Polish message.
      EXPECT_EQ(Msg(*area.make(code, t)), "[" + areaCode + "] " + A(area.messagePl));
    }
  }
}

const Area kCtrls{"CTRLS/", 1, "Control component error", "Błąd komponentu kontrolki", kCtrlsRows,
                  [](std::int32_t c, const AnsiString& t) { return EMException::New<EMCtrlsError>(c, t); }};
const Area kData{"DT/", 0, "Data management error", "Błąd operacji na danych", kDataRows,
                 [](std::int32_t c, const AnsiString& t) { return EMException::New<EMDataError>(c, t); }};
const Area kPrint{"PRN/", 0, "Print library error", "Błąd generatora wydruku", kPrintRows,
                  [](std::int32_t c, const AnsiString& t) { return EMException::New<EMPrintError>(c, t); }};

}  // namespace

using Areas = ErrorsTest;

TEST_F(Areas, ControlErrorsEveryCode) { CheckArea(kCtrls); }
TEST_F(Areas, DataErrorsEveryCode) {
  // Each expectation is looked up in the table, so a code beside the backup range that has no row
  // must give an empty description.
  CheckArea(kData);
  // Above the sweep: the backup codes and their neighbours.
  for (std::int32_t code : {1300, 1301, 1307, 1308}) {
    EMException::Language = 1;
    EXPECT_EQ(EMException::New<EMDataError>(code, AnsiString("x"))->GetDescription(),
              Find(kDataRows, code) ? Expand(Find(kDataRows, code)->en, "x") : AnsiString());
  }
}
TEST_F(Areas, PrintErrorsEveryCode) { CheckArea(kPrint); }

TEST_F(Areas, ExamplesReadAsTheUserSeesThem) {
  English();
  // 515 and 337 have two-piece texts, showing the parameter inside the sentence, once bare and
  // once in quotes.
  auto c = EMException::New<EMCtrlsError>(515, AnsiString("7"));
  EXPECT_EQ(Msg(*c), "[CTRLS/515] Control component error");
  EXPECT_EQ(c->GetDescription(), "Section index 7 out of bounds");
  auto d = EMException::New<EMDataError>(337, AnsiString("Name"));
  EXPECT_EQ(d->GetDescription(), "Field with name 'Name' was not found");
  // An empty file name leaves the text ending in its line break; nothing trims it.
  auto p = EMException::New<EMPrintError>(981, AnsiString());
  EXPECT_EQ(p->GetDescription(), "File creation error - file:\r\n");
  EXPECT_EQ(EMException::New<EMPrintError>(943, AnsiString())->GetDescription(),
            "No record of band '' does not fit to a page");
  Polish();
  // Made while English was current, yet read in Polish now. The Polish text for 337 has no quotes
  // round the name, so the two wordings can't be derived from each other.
  EXPECT_EQ(c->GetDescription(), A("Indeks sekcji 7 znajduje się poza zakresem listy"));
  EXPECT_EQ(d->GetDescription(), A("Nie znaleziono pola o nazwie Name"));
  EXPECT_EQ(Msg(*EMException::New<EMDataError>(336, AnsiString("7"))), A("[DT/336] Błąd operacji na danych"));
}

// Runs each area class through the three ways of copying, which differ in what they carry over:
// Clone drops the chain, ToEMException keeps everything, and Assign between areas moves only the
// base part. All errors start in English with the same Win32 error as cause, so each begins with
// two topics.
TEST_F(Areas, CopiesAndAssignment) {
  English();
  auto cause = EMException::New<EMWin32LastError>(5, AnsiString("WriteFile"));
  std::unique_ptr<EMException> errors[] = {
      EMException::New<EMCtrlsError>(515, AnsiString("7"), cause.get()),
      EMException::New<EMDataError>(336, AnsiString("7"), cause.get()),
      EMException::New<EMPrintError>(905, AnsiString("3"), cause.get()),
      EMException::New<EMDDEError>(false, 305, 0x4009u, cause.get(), AnsiString("cena")),
      EMException::New<EMPortError>(403, AnsiString("COM3"), cause.get()),
      EMException::New<EMThreadError>(502, cause.get()),
      EMException::New<EMFolderDlgError>(601, cause.get()),
  };
  for (const auto& e : errors) {
    // Clone: same class and fields, no inner cause, message made anew.
    Polish();
    // Made under Polish, so the clone's message differs from the English one in the original,
    // while code and description agree.
    auto clone = e->Clone();
    EXPECT_EQ(clone->ClassType(), e->ClassType());
    EXPECT_EQ(clone->GetCode(), e->GetCode());
    EXPECT_EQ(clone->GetDescription(), e->GetDescription());
    // A topic count of 1 is the error alone, without a cause.
    EXPECT_EQ(clone->GetTopicCount(), 1);
    EXPECT_EQ(Msg(*clone), "[" + e->GetCode() + "] " + clone->VexMessage());
    // A full copy: the source's message and its own copy of the chain.
    auto copy = EMException::ToEMException(e.get());
    EXPECT_EQ(copy->ClassType(), e->ClassType());
    EXPECT_EQ(Msg(*copy), Msg(*e));
    EXPECT_EQ(copy->GetDescription(), e->GetDescription());
    ASSERT_EQ(copy->GetTopicCount(), 2);
    // Different addresses show that the chain was duplicated, not shared; sharing would leave two
    // owners for one cause.
    EXPECT_NE(copy->GetTopics(1), e->GetTopics(1));
    EXPECT_EQ(copy->GetTopics(1)->GetCode(), "L/5");
    // Assign from another area: base part only, own fields stay.
    auto other = EMException::New<EMToolsError>(1, AnsiString("z"));
    // Taken before Assign, because the area code has to be the same afterwards.
    const AnsiString code = copy->GetCode();
    copy->Assign(*other);
    EXPECT_EQ(copy->GetCode(), code);
    // The message now comes from the other error and no longer matches the object's own code. As
    // the other error has no cause, the copy's chain is emptied too.
    EXPECT_EQ(Msg(*copy), Msg(*other));
    EXPECT_EQ(copy->GetTopicCount(), 1);
  }
  // Destroys the cause the errors were built from; the read that follows would touch freed memory
  // had they kept the caller's pointer.
  cause.reset();
  EXPECT_EQ(errors[0]->GetTopics(1)->GetCode(), "L/5");  // the errors own their causes
}

// The counterpart to assignment between areas: with the same class on both sides the area fields
// have to follow. Each target starts with other values than its source, so a field left out of
// Assign shows up.
TEST_F(Areas, AssignFromTheSameAreaCopiesItsFields) {
  English();
  auto c = EMException::New<EMCtrlsError>(1, AnsiString("a"));
  c->Assign(*EMException::New<EMCtrlsError>(516, AnsiString("b")));
  EXPECT_EQ(c->Code(), 516);
  EXPECT_EQ(c->TextParam(), "b");
  auto d = EMException::New<EMDataError>(1, AnsiString("a"));
  d->Assign(*EMException::New<EMDataError>(337, AnsiString("b")));
  EXPECT_EQ(d->Code(), 337);
  EXPECT_EQ(d->TextParam(), "b");
  auto p = EMException::New<EMPrintError>(1, AnsiString("a"));
  p->Assign(*EMException::New<EMPrintError>(905, AnsiString("b")));
  EXPECT_EQ(p->Code(), 905);
  EXPECT_EQ(p->TextParam(), "b");
  auto port = EMException::New<EMPortError>(1, AnsiString("a"));
  port->Assign(*EMException::New<EMPortError>(403, AnsiString("COM3")));
  EXPECT_EQ(port->Code(), 403);
  EXPECT_EQ(port->PortName(), "COM3");
  auto thr = EMException::New<EMThreadError>(1);
  thr->Assign(*EMException::New<EMThreadError>(502));
  EXPECT_EQ(thr->Code(), 502);
  auto dlg = EMException::New<EMFolderDlgError>(1);
  dlg->Assign(*EMException::New<EMFolderDlgError>(602));
  EXPECT_EQ(dlg->Code(), 602);
}

TEST_F(Areas, DataErrorWithInnerCauseConvertsToAnIndependentCopy) {
  English();
  // Set directly before the call, as GenerateArea takes the thread's last error and any API call
  // in between could replace it. ERROR_SHARING_VIOLATION is 32, hence "L/32" at the end.
  SetLastError(ERROR_SHARING_VIOLATION);
  std::unique_ptr<EMException> src;
  try {
    EMWin32LastError::GenerateArea<EMDataError>("CreateFile", 1302, AnsiString("backup.bak"));
  } catch (const Exception& e) {
    // The caught object dies with the handler, so a full copy is taken out of it. Had nothing been
    // thrown, `src` would stay empty and the assertion below would stop the test.
    src = EMException::ToEMException(&e);
  }
  ASSERT_TRUE(src);
  auto copy = EMException::ToEMException(src.get());
  // Freed before the copy is examined, so that a field or cause still tied to the source would be
  // noticed.
  src.reset();
  const auto& d = dynamic_cast<const EMDataError&>(*copy);
  EXPECT_EQ(d.Code(), 1302);
  EXPECT_EQ(d.TextParam(), "backup.bak");
  EXPECT_EQ(Msg(d), "[DT/1302] Data management error");
  ASSERT_EQ(d.GetTopicCount(), 2);
  EXPECT_EQ(d.GetTopics(1)->GetCode(), "L/32");
}

// ---- DDE ---------------------------------------------------------------------

TEST_F(Areas, DdeErrorEveryCodeBothSides) {
  // A DDE code has up to four parts: side, number, library error name and text. For side server,
  // 322, 0x4001 and "cena" that is "DDE/S/322/BUSY/cena". A blank text, empty or only spaces, adds
  // nothing to the code or the description.
  for (bool server : {true, false}) {
    for (std::int32_t code : CodesAround(kDdeRows)) {
      for (const char* t : {"", "cena", "  "}) {
        const ExpectedRow* row = Find(kDdeRows, code);
        const AnsiString areaCode = AnsiString(server ? "DDE/S/" : "DDE/C/") + std::to_string(code) + "/BUSY" +
                                    (std::string(t) == "cena" ? "/cena" : "");
        // The same suffix is expected in both languages, and also after a code without a text of
        // its own.
        const AnsiString suffix = std::string(t) == "cena" ? " / zmienna: cena" : "";
        English();
        auto e = EMException::New<EMDDEError>(server, code, 0x4001u, nullptr, AnsiString(t));
        EXPECT_EQ(e->GetCode(), areaCode);
        EXPECT_EQ(e->VexIcon(), 1);
        EXPECT_EQ(Msg(*e), "[" + areaCode + "] " + (server ? "DDE server error" : "DDE client error"));
        EXPECT_EQ(e->GetDescription(), (row ? A(row->en) : AnsiString()) + suffix) << areaCode;
        Polish();
        EXPECT_EQ(e->GetDescription(), (row ? A(row->pl) : AnsiString()) + suffix) << areaCode;
        EXPECT_EQ(e->VexMessage(), A(server ? "Błąd serwera DDE" : "Błąd klienta DDE"));
      }
    }
  }
}

TEST_F(Areas, DdeErrorNamesOfTheDdeLibrary) {
  const char* names[] = {"ADVACKTIMEOUT",  "BUSY",           "DATAACKTIMEOUT",      "DLL_NOT_INITIALIZED",
                         "DLL_USAGE",      "EXECACKTIMEOUT", "INVALIDPARAMETER",    "LOW_MEMORY",
                         "MEMORY_ERROR",   "NOTPROCESSED",   "NO_CONV_ESTABLISHED", "POKEACKTIMEOUT",
                         "POSTMSG_FAILED", "REENTRANCY",     "SERVER_DIED",         "SYS_ERROR",
                         "UNADVACKTIMEOUT", "UNFOUND_QUEUE_ID"};
  // The names are in numeric order from 0x4000, so the index is the offset: 4 gives 0x4004,
  // DLL_USAGE. Inserting a name in the middle would shift all that follow.
  for (std::uint32_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(EMException::New<EMDDEError>(true, 322, 0x4000u + i)->GetCode(), AnsiString("DDE/S/322/") + names[i]);
  // 0x3FFF and 0x4012 lie just outside the named range; numbers without a name appear as "?".
  for (std::uint32_t dde : {0u, 1u, 0x3FFFu, 0x4012u, 0xFFFFFFFFu})
    EXPECT_EQ(EMException::New<EMDDEError>(false, 301, dde)->GetCode(), "DDE/C/301/?") << dde;
}

TEST_F(Areas, DdeErrorExamples) {
  English();
  auto s = EMException::New<EMDDEError>(true, 322, 0x4004u);
  EXPECT_EQ(s->GetCode(), "DDE/S/322/DLL_USAGE");
  EXPECT_EQ(s->GetDescription(), "DdeNameService function call failure");
  EXPECT_EQ(Msg(*s), "[DDE/S/322/DLL_USAGE] DDE server error");
  auto c = EMException::New<EMDDEError>(false, 305, 0x4009u, nullptr, AnsiString("cena"));
  EXPECT_EQ(c->GetCode(), "DDE/C/305/NOTPROCESSED/cena");
  EXPECT_EQ(c->GetDescription(), "XTYP_REQUEST transaction failure / zmienna: cena");
  auto x = EMException::New<EMDDEError>(false, 310, 0u, nullptr, AnsiString(" x"));
  EXPECT_EQ(x->GetCode(), "DDE/C/310/?/ x");  // the text kept as stored
  // Client code 310 has no text, so only the suffix is left. The double space is the suffix's own
  // plus the one stored at the start of " x".
  EXPECT_EQ(x->GetDescription(), " / zmienna:  x");
  Polish();
  EXPECT_EQ(c->GetDescription(), A("Błąd transakcji XTYP_REQUEST / zmienna: cena"));
}

TEST_F(Areas, DdeErrorCopiesKeepSideCodeNumberAndText) {
  English();
  auto src = EMException::New<EMDDEError>(false, 305, 0x4009u, nullptr, AnsiString("cena"));
  auto copy = EMException::ToEMException(src.get());
  const auto& d = dynamic_cast<const EMDDEError&>(*copy);
  EXPECT_FALSE(d.ServerSide());
  EXPECT_EQ(d.Code(), 305);
  EXPECT_EQ(d.DdeError(), 0x4009u);
  EXPECT_EQ(d.Text(), "cena");
  EXPECT_EQ(Msg(d), Msg(*src));
  // Assign onto an existing error brings the text too.
  auto target = EMException::New<EMDDEError>(true, 321, 0u);
  // The target differs in side, code, DDE number and text, so all four must be replaced for the
  // code to match.
  target->Assign(*src);
  EXPECT_EQ(target->GetCode(), "DDE/C/305/NOTPROCESSED/cena");
  EXPECT_EQ(target->GetDescription(), "XTYP_REQUEST transaction failure / zmienna: cena");
}

// ---- Ports, threads, folder dialogs --------------------------------------------

TEST_F(Areas, PortErrorEveryCode) {
  for (std::int32_t code : CodesAround(kPortRows)) {
    // The blank check ignores spaces and tabs, but a name that passes is printed untrimmed: "
    // LPT1" gives "Port:  LPT1" with two spaces.
    for (const char* port : {"COM3", "", " \t", " LPT1"}) {
      const ExpectedRow* row = Find(kPortRows, code);
      const AnsiString areaCode = "COM/" + std::to_string(code);
      const bool named = std::string(port) == "COM3" || std::string(port) == " LPT1";
      // The heading stays English in both languages and appears even when the code has no text.
      const AnsiString head = named ? AnsiString("Port: ") + port + "\r\n" : AnsiString();
      English();
      auto e = EMException::New<EMPortError>(code, AnsiString(port));
      EXPECT_EQ(e->GetCode(), areaCode);
      EXPECT_EQ(e->VexIcon(), 1);
      EXPECT_EQ(Msg(*e), "[" + areaCode + "] Communication port error");
      EXPECT_EQ(e->GetDescription(), head + (row ? A(row->en) : AnsiString())) << areaCode;
      Polish();
      EXPECT_EQ(e->GetDescription(), head + (row ? A(row->pl) : AnsiString())) << areaCode;
      EXPECT_EQ(e->VexMessage(), A("Błąd operacji na porcie komunikacyjnym"));
    }
  }
}

TEST_F(Areas, ThreadAndFolderDialogErrorsEveryCode) {
  for (std::int32_t code : CodesAround(kThreadRows)) {
    const ExpectedRow* row = Find(kThreadRows, code);
    const AnsiString areaCode = "THR/" + std::to_string(code);
    English();
    auto e = EMException::New<EMThreadError>(code);
    EXPECT_EQ(e->GetCode(), areaCode);
    EXPECT_EQ(e->VexIcon(), 1);
    EXPECT_EQ(Msg(*e), "[" + areaCode + "] Operation aborted");
    // The short message says aborted, yet the flag stays false: the wording belongs to the thread
    // area and does not mark the error as a user abort.
    EXPECT_FALSE(e->Aborted());
    EXPECT_EQ(e->GetDescription(), row ? A(row->en) : AnsiString());
    Polish();
    EXPECT_EQ(e->GetDescription(), row ? A(row->pl) : AnsiString());
    EXPECT_EQ(e->VexMessage(), A("Wykonywanie operacji zostało przerwane"));
  }
  for (std::int32_t code : CodesAround(kFolderDlgRows)) {
    const ExpectedRow* row = Find(kFolderDlgRows, code);
    const AnsiString areaCode = "FDLG/" + std::to_string(code);
    English();
    auto e = EMException::New<EMFolderDlgError>(code);
    EXPECT_EQ(e->GetCode(), areaCode);
    EXPECT_EQ(e->GetDescription(), row ? A(row->en) : AnsiString());
    // This class has no short message of its own, so the base's text follows the code.
    EXPECT_EQ(Msg(*e), "[" + areaCode + "] Unknown exception");
    Polish();
    EXPECT_EQ(e->GetDescription(), row ? A(row->pl) : AnsiString());
  }
}

TEST_F(Areas, PortAndThreadGenerateCarryTheWin32Error) {
  English();
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    // Generate has to throw; if it returned, FAIL would end the test.
    EMPortError::Generate(403, "COM3", "CreateFile");
    FAIL();
  } catch (const EMPortError& e) {
    EXPECT_EQ(e.Code(), 403);
    EXPECT_EQ(e.PortName(), "COM3");
    ASSERT_EQ(e.GetTopicCount(), 2);
    // The API name and error number sit in the inner Win32 error, 5 for access denied, while the
    // port error itself holds only code and port.
    const auto& w = dynamic_cast<const EMWin32LastError&>(*e.GetTopics(1));
    EXPECT_EQ(w.ErrorCode(), 5);
    EXPECT_EQ(w.FunctionName(), "CreateFile");
  }
  try {
    // A name of spaces counts as blank, so no Win32 cause is attached whatever the last error is.
    EMPortError::Generate(401, "COM1", "  ");
    FAIL();
  } catch (const EMPortError& e) {
    EXPECT_EQ(e.GetTopicCount(), 1);
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  try {
    EMThreadError::Generate(502, "CreateThread");
    FAIL();
  } catch (const EMThreadError& e) {
    EXPECT_EQ(Msg(e), "[THR/502] Operation aborted");
    ASSERT_EQ(e.GetTopicCount(), 2);
    // ERROR_NOT_ENOUGH_MEMORY is 8.
    EXPECT_EQ(e.GetTopics(1)->GetCode(), "L/8");
  }
  try {
    EMThreadError::Generate(501, "");
    FAIL();
  } catch (const EMThreadError& e) {
    EXPECT_EQ(e.GetTopicCount(), 1);
  }
}
