// The JSON reader: node tree, kinds, names, number texts and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json_model.h"
#include "platform/json/json_reader.h"

namespace {

// "kind name=text" of every node in document order, containers as "{"/"[".
std::vector<std::string> Dump(const TJsonDocument& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.Count(); ++i) {
    std::string s;
    switch (d.Kind(i)) {
      case TJsonKind::jkObject: s = "{"; break;
      case TJsonKind::jkArray: s = "["; break;
      case TJsonKind::jkString: s = "s"; break;
      case TJsonKind::jkInteger: s = "i"; break;
      case TJsonKind::jkFloat: s = "f"; break;
      case TJsonKind::jkBool: s = "b"; break;
      case TJsonKind::jkNull: s = "n"; break;
    }
    if (d.HasName(i)) s += " " + std::string(d.Name(i));
    if (!d.IsContainer(i)) s += "=" + std::string(d.Text(i));
    out.push_back(s);
  }
  return out;
}

TEST(JsonReader, TreeInDocumentOrder) {
  TJsonDocument d;
  ASSERT_TRUE(d.Parse(R"({"params":{"drukarka":"PDF","ilosc":3},"fields":[{"nazwa":"Ser","a":1},{"a":2}],)"
                      R"("x":null,"t":true,"f":false})"));
  EXPECT_FALSE(d.HasError());
  const std::vector<std::string> want = {"{", "{ params", "s drukarka=PDF", "i ilosc=3", "[ fields", "{",
                                         "s nazwa=Ser", "i a=1", "{", "i a=2", "n x=null", "b t=true",
                                         "b f=false"};
  EXPECT_EQ(Dump(d), want);
  // Navigation.
  EXPECT_EQ(d.FirstChild(0), 1u);
  EXPECT_EQ(d.NextSibling(1), 4u);
  EXPECT_EQ(d.NextSibling(4), 10u);
  EXPECT_EQ(d.FirstChild(4), 5u);
  EXPECT_EQ(d.NextSibling(5), 8u);
  EXPECT_EQ(d.NextSibling(8), TJsonDocument::npos);
  EXPECT_EQ(d.Parent(9), 8u);
  EXPECT_EQ(d.Parent(0), TJsonDocument::npos);
  EXPECT_EQ(d.FirstChild(2), TJsonDocument::npos);
  EXPECT_EQ(d.SubtreeEnd(4), 10u);
  EXPECT_EQ(d.NextSibling(12), TJsonDocument::npos);
}

TEST(JsonReader, RepeatedNamesAreAllKept) {
  TJsonDocument d;
  ASSERT_TRUE(d.Parse(R"({"a":1,"a":2})"));
  EXPECT_EQ(Dump(d), (std::vector<std::string>{"{", "i a=1", "i a=2"}));
}

TEST(JsonReader, NumbersKeepTheirText) {
  struct Row { const char* number; TJsonKind kind; const char* text; };
  const Row rows[] = {
      {"12", TJsonKind::jkInteger, "12"},
      {"-7", TJsonKind::jkInteger, "-7"},
      {"0", TJsonKind::jkInteger, "0"},
      {"19.99", TJsonKind::jkFloat, "19.99"},
      {"123456.78", TJsonKind::jkFloat, "123456.78"},
      {"2.5", TJsonKind::jkFloat, "2.5"},
      {"1e3", TJsonKind::jkFloat, "1e3"},
      {"-1.5E-7", TJsonKind::jkFloat, "-1.5E-7"},
      {"3.0", TJsonKind::jkFloat, "3.0"},
      {"2147483648", TJsonKind::jkInteger, "2147483648"},
      {"18446744073709551615", TJsonKind::jkInteger, "18446744073709551615"},
      {"123456789012345678901234567890", TJsonKind::jkInteger, "123456789012345678901234567890"},
  };
  for (const Row& r : rows) {
    TJsonDocument d;
    ASSERT_TRUE(d.Parse(std::string("[") + r.number + "]")) << r.number;
    ASSERT_EQ(d.Count(), 2u);
    EXPECT_EQ(d.Kind(1), r.kind) << r.number;
    EXPECT_EQ(d.Text(1), r.text);
    EXPECT_FALSE(d.HasName(1));
  }
}

TEST(JsonReader, EightBitTextBothWays) {
  TJsonDocument d;
  // Windows-1250 bytes in names and values, escapes decoded into the same code
  // page; a character it lacks becomes '?'.
  ASSERT_TRUE(d.Parse(A(R"({"zażółć":"Łódź \u0105\u20ac\u4e2d\n\"\\\/"})")));
  ASSERT_EQ(d.Count(), 2u);
  EXPECT_EQ(d.Name(1), A("zażółć"));
  EXPECT_EQ(d.Text(1), A("Łódź ą€?\n\"\\/"));
  // Every 8-bit byte survives inside a string.
  std::string all = "[\"";
  for (int b = 0x20; b < 0x100; ++b)
    if (b != '"' && b != '\\') all += static_cast<char>(b);
  all += "\"]";
  ASSERT_TRUE(d.Parse(all));
  EXPECT_EQ(d.Text(1), all.substr(2, all.size() - 4));
  // UTF-8 input gives the same tree.
  ASSERT_TRUE(d.ParseUtf8(R"({"zażółć":"Łódź"})"));
  EXPECT_EQ(d.Name(1), A("zażółć"));
  EXPECT_EQ(d.Text(1), A("Łódź"));
}

TEST(JsonReader, RefusesAnythingButOneObjectOrArray) {
  struct Row { const char* text; bool error; };
  const Row rows[] = {
      {"", false},  // no document, no error
      {" ", true},
      {"12", true},
      {"\"x\"", true},
      {"true", true},
      {"null", true},
      {"{}{}", true},
      {"[] []", true},
      {"{\"a\":1", true},
      {"{\"a\":\"\\l\"}", true},  // no such escape
      {"{'a':1}", true},
      {"{\"a\":01}", true},
      {"{\"a\":1,}", true},
      {"{\"a\":\"x\ty\"}", true},  // raw control character
      {"{\"a\":NaN}", true},
      {"// c\n{}", true},
  };
  for (const Row& r : rows) {
    TJsonDocument d;
    EXPECT_FALSE(d.Parse(r.text)) << r.text;
    EXPECT_TRUE(d.Empty());
    EXPECT_EQ(d.HasError(), r.error) << r.text;
    if (r.error) {
      EXPECT_FALSE(d.ErrorDescription().empty()) << r.text;
    }
  }
  // Blanks around the root are fine.
  TJsonDocument d;
  EXPECT_TRUE(d.Parse(" \r\n\t{ } \n"));
  EXPECT_TRUE(d.Parse("[]"));
  EXPECT_EQ(d.Count(), 1u);
  EXPECT_EQ(d.FirstChild(0), TJsonDocument::npos);
}

TEST(JsonReader, ErrorPositionAndLine) {
  TJsonDocument d;
  // The fault is the 'x' on the third line; the Polish letters before it are
  // one byte each in the 8-bit text, two in UTF-8.
  std::string text = A("{\"ł\":\"ó\",\n\"a\":1,\n  x}");
  ASSERT_FALSE(d.Parse(text));
  EXPECT_EQ(d.ErrorLine(), 3);
  EXPECT_EQ(d.ErrorPosition(), text.find('x'));
  ASSERT_FALSE(d.ParseUtf8("[1,\n2,,3]"));
  EXPECT_EQ(d.ErrorLine(), 2);
  EXPECT_EQ(d.ErrorPosition(), 6u);
  // A new parse clears the error.
  EXPECT_TRUE(d.Parse("{}"));
  EXPECT_FALSE(d.HasError());
}

TEST(JsonReader, DeepNestingNeedsNoRecursion) {
  const std::size_t depth = 200000;
  std::string text(depth, '[');
  text += std::string(depth, ']');
  TJsonDocument d;
  ASSERT_TRUE(d.Parse(text));
  EXPECT_EQ(d.Count(), depth);
  EXPECT_EQ(d.SubtreeEnd(0), depth);
  EXPECT_EQ(d.Parent(depth - 1), depth - 2);
}

TEST(JsonModel, KeepsMemberOrder) {
  auto doc = JsonParseModel(R"({"fields":[{"x":1,"b":2,"a":3}],"params":null})");
  ASSERT_TRUE(doc);
  std::vector<std::string> names;
  for (auto& [k, v] : (*doc)["fields"][0].items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "b", "a"}));
  EXPECT_FALSE(JsonParseModel("{"));
  EXPECT_FALSE(JsonParseModel(""));
}

}  // namespace

TEST(JsonReader, LimitsOnDepthAndValuesRefuseTheDocument) {
  TJsonDocument d;
  d.SetLimits(3, 6);
  // Depth: three levels pass, four do not.
  EXPECT_TRUE(d.Parse("[[[]]]"));
  EXPECT_FALSE(d.Parse("[[[[]]]]"));
  EXPECT_TRUE(d.HasError());
  EXPECT_TRUE(d.Empty());
  // Values: objects and arrays count too; six nodes pass, seven do not.
  EXPECT_TRUE(d.Parse(R"({"a":1,"b":[2,3],"c":null})"));
  EXPECT_FALSE(d.Parse(R"({"a":1,"b":[2,3],"c":null,"d":4})"));
  // Without limits a very deep document is read without recursion.
  d.SetLimits(0, 0);
  EXPECT_TRUE(d.Parse(std::string(100000, '[') + std::string(100000, ']')));
}
