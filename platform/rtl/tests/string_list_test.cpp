#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/string_list.h"

namespace {

std::vector<UnicodeString> Lines(const TStrings& l) { return l.ToVector(); }
std::vector<UnicodeString> U(std::initializer_list<const char*> utf8) {
  std::vector<UnicodeString> v;
  for (const char* s : utf8) v.push_back(W(s));
  return v;
}

struct Counted : TObject {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  ~Counted() override { --*alive_; }
  int* alive_;
};

}  // namespace

TEST(StringList, UnsortedKeepsOrderAndDuplicates) {
  TStringList l;
  l.SetDuplicates(dupError);  // only sorted lists check duplicates
  EXPECT_EQ(l.Add("b"), 0);
  EXPECT_EQ(l.Add("a"), 1);
  EXPECT_EQ(l.Add("b"), 2);
  l.Insert(0, A("ż"));
  EXPECT_EQ(Lines(l), U({"ż", "b", "a", "b"}));
  EXPECT_EQ(l.IndexOf("B"), 1);  // the base comparison ignores case
  l.Delete(1);
  EXPECT_EQ(l.IndexOf("b"), 2);
  EXPECT_EQ(l.StringsA(0), A("ż"));
  l.Move(0, 2);
  EXPECT_EQ(Lines(l), U({"a", "b", "ż"}));
  l.Exchange(0, 2);
  EXPECT_EQ(Lines(l), U({"ż", "b", "a"}));
  l.SetStrings(1, A("ą"));
  EXPECT_EQ(l[1], W("ą"));
}

TEST(StringList, IndexOutOfBoundsRaises) {
  TStringList l;
  l.Add("x");
  EXPECT_THROW(l.Strings(1), EStringListError);
  EXPECT_THROW(l.Strings(-1), EStringListError);
  EXPECT_THROW(l.Delete(1), EStringListError);
  EXPECT_THROW(l.Insert(3, "y"), EStringListError);
  try {
    l.Objects(5);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(WideToUtf8(e.Message()), "List index out of bounds (5)");
  }
  l.Insert(1, "y");  // at the end is allowed
  EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, SortedDuplicatesRules) {
  struct Case {
    TDuplicates dup;
    std::vector<UnicodeString> expected;
    bool raises;
  };
  const Case cases[] = {
      {dupIgnore, U({"a", "b", "c"}), false},
      {dupAccept, U({"a", "b", "B", "b", "c"}), false},
      {dupError, U({"a", "b", "c"}), true},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.SetSorted(true);
    l.SetDuplicates(c.dup);
    l.Add("c");
    l.Add("b");
    l.Add("a");
    bool raised = false;
    try {
      l.Add("B");
      l.Add("b");
    } catch (const EStringListError& e) {
      raised = true;
      EXPECT_EQ(WideToUtf8(e.Message()), "String list does not allow duplicates");
    }
    EXPECT_EQ(raised, c.raises) << c.dup;
    if (c.dup == dupAccept) {
      // New equal lines go before the equal ones already there.
      EXPECT_EQ(Lines(l), U({"a", "b", "B", "b", "c"}));
    } else {
      EXPECT_EQ(Lines(l), c.expected) << c.dup;
    }
  }
}

TEST(StringList, SortedIgnoresPolishLetterCase) {
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"żółw", "Łódź", "ala", "ŁÓDŹ", "ŻÓŁW", "Ala"}) l.Add(A(s));
  // Case folded: the upper-case twins are duplicates and are ignored.
  EXPECT_EQ(l.Count(), 3);
  int index = -1;
  EXPECT_TRUE(l.Find(A("ŁÓDź"), index));
  EXPECT_EQ(l.StringsA(index), A("Łódź"));
  EXPECT_TRUE(l.Find(A("ŻÓŁW"), index));
  EXPECT_EQ(l.IndexOf(A("ALA")), 0);
  EXPECT_FALSE(l.Find(A("zolw"), index));
  EXPECT_EQ(l.IndexOf(A("zolw")), -1);

  l.SetCaseSensitive(true);
  l.Add(A("ŁÓDŹ"));
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOf(A("ALA")), -1);
  // Find stays consistent with the order after every add.
  for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.IndexOf(l.Strings(i)), i);
}

TEST(StringList, FindGivesInsertionPointAndFirstDuplicate) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupAccept);
  for (const char* s : {"b", "d", "d", "d", "f"}) l.Add(s);
  const struct {
    const char* s;
    bool found;
    int index;
  } cases[] = {{"a", false, 0}, {"b", true, 0}, {"c", false, 1}, {"d", true, 1}, {"e", false, 4}, {"g", false, 5}};
  for (const auto& c : cases) {
    int index = -99;
    EXPECT_EQ(l.Find(AnsiString(c.s), index), c.found) << c.s;
    EXPECT_EQ(index, c.index) << c.s;
  }
}

TEST(StringList, SortedListRefusesPositionalChanges) {
  TStringList l;
  l.Add("b");
  l.Add("a");
  l.SetSorted(true);
  EXPECT_EQ(Lines(l), U({"a", "b"}));
  EXPECT_THROW(l.Insert(0, "c"), EStringListError);
  EXPECT_THROW(l.SetStrings(0, "c"), EStringListError);
  l.SetSorted(false);
  l.Insert(0, "c");
  EXPECT_EQ(Lines(l), U({"c", "a", "b"}));
}

TEST(StringList, NameValuePairs) {
  TStringList l;
  l.SetText("Port=9100\r\nNazwa=drukarka\r\nbez znaku\r\n=pusta\r\nport=1");
  EXPECT_EQ(l.Names(0), u"Port");
  EXPECT_EQ(l.Names(2), u"");
  EXPECT_EQ(l.Names(3), u"");
  EXPECT_EQ(l.ValueFromIndex(3), u"pusta");
  EXPECT_EQ(l.IndexOfName("PORT"), 0);  // first match, case ignored
  EXPECT_EQ(l.ValuesA("port"), "9100");
  EXPECT_EQ(l.Values(u"brak"), u"");
  EXPECT_EQ(l.IndexOfName("bez znaku"), -1);
  l.SetValues(AnsiString("nazwa"), A("Zebra ZPL"));
  EXPECT_EQ(l.StringsA(1), A("nazwa=Zebra ZPL"));
  l.SetValues(AnsiString("Nowa"), AnsiString("x=y"));
  EXPECT_EQ(l.StringsA(l.Count() - 1), "Nowa=x=y");
  EXPECT_EQ(l.ValuesA("nowa"), "x=y");
  l.SetValues(AnsiString("Port"), AnsiString());
  EXPECT_EQ(l.IndexOfName("Port"), 3);  // the second "port" line is now the first
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOfName("Port"), -1);
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
  const struct {
    const char* text;
    std::vector<UnicodeString> lines;
  } cases[] = {
      {"", {}},
      {"a", U({"a"})},
      {"a\r\n", U({"a"})},
      {"a\r\nb", U({"a", "b"})},
      {"a\rb\nc", U({"a", "b", "c"})},
      {"a\n\rb", U({"a", "", "b"})},
      {"\r\n\r\n", U({"", ""})},
      {"a\r\n\r\nb\n", U({"a", "", "b"})},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(Lines(l), c.lines) << c.text;
  }
  TStringList l;
  l.Add("a");
  l.Add("");
  l.Add(A("ę"));
  EXPECT_EQ(l.TextA(), "a\r\n\r\n" + A("ę") + "\r\n");
}

TEST(StringList, CommaTextQuotesAndSplits) {
  const struct {
    std::vector<UnicodeString> lines;
    const char16_t* text;
  } writes[] = {
      {{}, u""},
      {{u""}, u"\"\""},
      {{u"a", u"b"}, u"a,b"},
      {{u"a b", u"c"}, u"\"a b\",c"},
      {{u"x,y", u"say \"hi\""}, u"\"x,y\",\"say \"\"hi\"\"\""},
      {{u"", u"z"}, u",z"},
  };
  for (const auto& c : writes) {
    TStringList l;
    for (const auto& s : c.lines) l.Add(s);
    EXPECT_EQ(l.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(std::u16string_view(l.CommaText()));
    if (c.lines.size() == 1 && c.lines[0].empty()) continue;  // "" reads as one empty line too
    EXPECT_EQ(Lines(back), c.lines);
  }
  const struct {
    const char16_t* text;
    std::vector<UnicodeString> lines;
  } reads[] = {
      {u"a b,c", {u"a", u"b", u"c"}},
      {u"  a , b ", {u"a", u"b"}},
      {u"a,", {u"a", u""}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"\"unclosed", {u"unclosed"}},
      {u"\"\"", {u""}},
  };
  for (const auto& c : reads) {
    TStringList l;
    l.SetCommaText(std::u16string_view(c.text));
    EXPECT_EQ(Lines(l), c.lines);
  }
  TStringList strict;
  strict.SetStrictDelimiter(true);
  strict.SetDelimiter(u';');
  strict.SetDelimitedText(u"a b;c");
  EXPECT_EQ(Lines(strict), (std::vector<UnicodeString>{u"a b", u"c"}));
  EXPECT_EQ(strict.DelimitedText(), u"a b;c");
}

TEST(StringList, ObjectsOwnedOnlyWhenAsked) {
  int alive = 0;
  Counted* kept = new Counted(&alive);
  {
    TStringList l;
    l.AddObject("a", kept);
    l.AddObject("b", new Counted(&alive));
    delete l.Objects(1);
    EXPECT_EQ(l.IndexOfObject(kept), 0);
  }
  EXPECT_EQ(alive, 1);
  {
    TStringList l(true);
    l.AddObject("a", kept);
    l.AddObject("b", new Counted(&alive));
    l.AddObject("c", new Counted(&alive));
    EXPECT_EQ(alive, 3);
    l.Delete(2);
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
}

TEST(StringList, SortKeepsObjectsWithTheirLines) {
  TStringList l;
  TObject o1, o2, o3;
  l.AddObject("c", &o3);
  l.AddObject("a", &o1);
  l.AddObject("b", &o2);
  l.Sort();
  EXPECT_EQ(Lines(l), U({"a", "b", "c"}));
  EXPECT_EQ(l.Objects(0), &o1);
  EXPECT_EQ(l.Objects(2), &o3);
  l.CustomSort([](TStringList* list, int a, int b) { return -list->CompareStrings(list->Strings(a), list->Strings(b)); });
  EXPECT_EQ(Lines(l), U({"c", "b", "a"}));
  EXPECT_EQ(l.Objects(0), &o3);
}

TEST(StringList, ChangeEventsBundleInUpdates) {
  TStringList l;
  int changes = 0, changing = 0;
  l.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &l);
    ++changes;
  };
  l.OnChanging = [&](TObject*) { ++changing; };
  l.Add("a");
  l.Add("b");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changing, 2);
  l.SetText("x\r\ny\r\nz");
  EXPECT_EQ(changes, 3);
  l.BeginUpdate();
  l.Add("1");
  l.Delete(0);
  l.EndUpdate();
  EXPECT_EQ(changes, 4);
}

TEST(StringList, AssignAndAddStrings) {
  TStringList a;
  a.SetText("x\r\ny");
  TStringList b;
  b.SetSorted(true);
  b.Add("z");
  b.Assign(a);  // b stays sorted
  EXPECT_EQ(Lines(b), U({"x", "y"}));
  b.AddStrings(a);  // duplicates ignored in the sorted list
  EXPECT_EQ(b.Count(), 2);
  a.AddStrings(a);
  EXPECT_EQ(Lines(a), U({"x", "y", "x", "y"}));
  EXPECT_TRUE(a.Equals(a));
  EXPECT_FALSE(a.Equals(b));
}

TEST(StringList, ClassNameChain) {
  TStringList l;
  EXPECT_EQ(l.ClassName(), u"TStringList");
  EXPECT_TRUE(l.InheritsFrom(TStrings::StaticClass()));
}
