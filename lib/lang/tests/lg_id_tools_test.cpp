/*
 * Checks how identifiers are built from texts, form properties and source context, how they are
 * made unique, how a database is listed and when an entry needs an update. The builders are static
 * and need no database; the other tests fill a TMLgTools through Put and query it. Modules and
 * text identifiers are matched there without regard to case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/lang/lg_tools.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace {

using T = TMLgTools;

// A second call with the same module and identifier replaces the entry's texts, which the
// MustUpdate test uses to change a translation.
void Put(T& db, const AnsiString& m, const AnsiString& t, const AnsiString& original = "x",
         const AnsiString& translation = "x", TMLgToolsStringStatus status = mlgssN, bool argUsed = false,
         bool dfm = false, const AnsiString& context = "") {
  db.SetEncodedString(m, t, true, argUsed, dfm, context, true, status, true, original, true, translation);
}

std::vector<AnsiString> Lines(const TStrings& list) {
  std::vector<AnsiString> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.StringsA(i));
  return out;
}

// Only letters and digits survive, Polish letters lose their marks, and the limit applies to what
// is left: "Błąd odczytu" becomes "Bladodczytu" and is cut to 10 characters. A limit of 0 still
// yields one character.
TEST(LgIdTools, IdentifierFromOriginalText) {
  EXPECT_EQ(T::MakeStringIdFromOriginalText(u"  Zapisz zmiany?  ", 24), "Zapiszzmiany");
  EXPECT_EQ(T::MakeStringIdFromOriginalText(u"  Zapisz zmiany?  ", 0), "Z");
  EXPECT_EQ(T::MakeStringIdFromOriginalText(W("Błąd odczytu: źle"), 10), "Bladodczyt");
  EXPECT_EQ(T::MakeStringIdFromOriginalText(u"1 plik", 24), "1plik");  // no "_" here
  EXPECT_EQ(T::MakeStringIdFromOriginalText(u"?!", 24), "");
}

// The last argument limits each name separately: "StatusBar1" shrinks to "StatusBa", "Panels"
// fits, and index 0 follows it. An index of -1 is left out, and the item name takes its place.
TEST(LgIdTools, IdentifierFromFormProperty) {
  EXPECT_EQ(T::MakeStringIdFromDFMProperty("Label1", "", 0, "", "Caption", 8), "Label1Caption");
  EXPECT_EQ(T::MakeStringIdFromDFMProperty("rg_rotation", "", 0, "", "Caption", 8), "rg_rotatCaption");
  EXPECT_EQ(T::MakeStringIdFromDFMProperty("StatusBar1", "Panels", 0, "", "Text", 8), "StatusBaPanels0Text");
  EXPECT_EQ(T::MakeStringIdFromDFMProperty("ListView1", "Columns", -1, "Name", "Caption", 8),
            "ListViewColumnsNameCaption");
  // An empty inner name ignores index and item name.
  EXPECT_EQ(T::MakeStringIdFromDFMProperty("Edit1", "  ", 5, "Item", "Text", 8), "Edit1Text");
  // A part is trimmed again after cutting.
  EXPECT_EQ(T::MakeStringIdFromDFMProperty("ab cd", "", 0, "", "P", 3), "abP");
}

// Each word is cut to 8 characters first, then the joined result is shortened from the front, so
// the words nearest the end of the context survive: a maximum of 10 leaves "eBWideStri".
TEST(LgIdTools, IdentifierFromContextTakesTheLastWords) {
  const AnsiString ctx = "if (x) Application->MessageBox(WideString(";
  EXPECT_EQ(T::MakeStringIdFromContext(ctx, 8, 24), "ApplicatMessageBWideStri");
  EXPECT_EQ(T::MakeStringIdFromContext(ctx, 8, 10), "eBWideStri");
  EXPECT_EQ(T::MakeStringIdFromContext("one two", 0, 0), "t");  // word length 1, maximum raised to it
  EXPECT_EQ(T::MakeStringIdFromContext("-> ( )", 8, 24), "");
}

// The return value tells whether a clash forced a new number, not whether the text changed: "9x"
// becomes "_9x" and the result is still false.
TEST(LgIdTools, ModuleIdUnique) {
  T db;
  AnsiString id = "9x";
  EXPECT_FALSE(db.MakeModuleIdUnique(id));
  EXPECT_EQ(id, "_9x");

  Put(db, "Name", "a");
  Put(db, "Name_001", "a");
  Put(db, "Other", "a");
  id = "name";
  EXPECT_TRUE(db.MakeModuleIdUnique(id));
  EXPECT_EQ(id, "name_002");
  id = "Name_001";  // a numbered form loses its number first
  EXPECT_TRUE(db.MakeModuleIdUnique(id));
  EXPECT_EQ(id, "Name_002");
}

// Here a number ending has exactly five digits. "Txt_00007" is reduced to "Txt", and since that
// and 00001 are taken, the first gap, 00002, is used rather than a number after the highest.
TEST(LgIdTools, StringIdUniqueInModule) {
  T db;
  Put(db, "m", "Abc_1234");
  Put(db, "m", "Txt");
  Put(db, "m", "Txt_00001");
  Put(db, "m", "Txt_00007");
  Put(db, "other", "Free");

  AnsiString id = "Abc_1234";  // a 4-digit ending is not a number ending
  EXPECT_TRUE(db.MakeStringIdUniqueInModule(id, "m"));
  EXPECT_EQ(id, "Abc_1234_00001");
  id = "Txt_00007";
  EXPECT_TRUE(db.MakeStringIdUniqueInModule(id, "M"));
  EXPECT_EQ(id, "Txt_00002");
  id = "Free";  // taken only in another module
  EXPECT_FALSE(db.MakeStringIdUniqueInModule(id, "m"));
  EXPECT_EQ(id, "Free");
}

TEST(LgIdTools, MakeUniqueRefusesWhenEveryNumberIsTaken) {
  T db;
  Put(db, "M", "x");
  // Together with the plain "M", the padded numbers 001 to 999 use up every three-digit form.
  for (int i = 1; i < 1000; ++i) {
    AnsiString n = std::to_string(i);
    n.insert(0, 3 - n.size(), '0');
    Put(db, "M_" + n, "x");
  }
  AnsiString id = "M";
  EXPECT_THROW(db.MakeModuleIdUnique(id), Exception);
  // A free identifier of the same family still works.
  id = "N";
  EXPECT_FALSE(db.MakeModuleIdUnique(id));
}

TEST(LgIdTools, Listings) {
  T db;
  TStringList list;
  EXPECT_EQ(db.EnumModules(&list), 0);

  // A long run of one module between two others exercises the look-ahead.
  Put(db, "Alpha", "a");
  // Starting at 100 keeps all identifiers three digits long, so their text order is also their
  // numeric order and "t100" comes first.
  for (int i = 0; i < 57; ++i) Put(db, "Beta", "t" + std::to_string(100 + i));
  Put(db, "Gamma", "a");
  Put(db, "Gamma", "b");
  Put(db, "Zeta", "b");
  EXPECT_EQ(db.EnumModules(&list), 4);
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"Alpha", "Beta", "Gamma", "Zeta"}));

  EXPECT_EQ(db.EnumStringsInModule(&list, "gamma"), 2);
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"a", "b"}));
  EXPECT_EQ(db.EnumStringsInModule(&list, "Beta"), 57);
  EXPECT_EQ(list.StringsA(0), "t100");
  EXPECT_EQ(db.EnumStringsInModule(&list, "Zeta"), 1);
  EXPECT_EQ(db.EnumStringsInModule(&list, "Zzz"), 0);
  EXPECT_EQ(db.EnumStringsInModule(&list, "Aaa"), 0);

  EXPECT_EQ(db.EnumModulesWithStringId(&list, "B"), 2);
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"Gamma", "Zeta"}));
}

// The results are 1 for a missing entry, 0 for no change, 2 for a different argument flag, context
// or original, and 3 for an entry of status C whose translation differs from its original. The
// last case wins over a differing form flag, and a locked entry may have a different translation
// and still give 0. The status argument is overwritten with the entry's own, or mlgssN if there is
// none.
TEST(LgIdTools, MustUpdate) {
  T db;
  TMLgToolsStringStatus status = mlgssU;
  EXPECT_EQ(db.MustUpdate("m", "missing", false, false, "", u"x", status), 1);
  EXPECT_EQ(status, mlgssN);

  // A tab written as a hexadecimal escape matches the tab itself.
  Put(db, "m", "locked", "a\\HEX0009b", "other", mlgssL, true, false, "ctx");
  EXPECT_EQ(db.MustUpdate("m", "locked", true, false, "ctx", u"a\tb", status), 0);
  EXPECT_EQ(status, mlgssL);
  EXPECT_EQ(db.MustUpdate("m", "locked", false, false, "ctx", u"a\tb", status), 2);
  EXPECT_EQ(db.MustUpdate("m", "locked", true, false, "CTX", u"a\tb", status), 2);
  EXPECT_EQ(db.MustUpdate("m", "locked", true, false, "ctx", u"a b", status), 2);

  Put(db, "m", "plain", "abc", "abc", mlgssC);
  EXPECT_EQ(db.MustUpdate("m", "plain", false, false, "", u"abc", status), 0);
  EXPECT_EQ(status, mlgssC);
  Put(db, "m", "plain", "abc", "xyz", mlgssC);
  EXPECT_EQ(db.MustUpdate("m", "plain", false, false, "", u"abc", status), 3);
  EXPECT_EQ(db.MustUpdate("m", "plain", false, true, "", u"abc", status), 3);
}

}  // namespace
