// Flattening of JSON requests by member name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/job_state.h"
#include "server/core/json_parser.h"

namespace {

TEST(JSONParser, PrintRequestFlattens) {
  JSONParser p;
  ASSERT_TRUE(p.Init(R"({"params":{"drukarka":"PDF","ilosc":2},"fields":{"nazwa":"Ser"}})"));
  // Names are listed in document order, containers included, and the root comes first under the
  // empty name. valueMap holds just the three scalars, so "params" and "fields" are keys without a
  // value.
  EXPECT_EQ(p.keyList, (std::vector<std::string>{"", "params", "drukarka", "ilosc", "fields", "nazwa"}));
  EXPECT_EQ(p.valueMap.size(), 3u);
  EXPECT_EQ(p.getValue("drukarka"), "PDF");
  EXPECT_EQ(p.getValue("ilosc"), "2");
  EXPECT_EQ(p.getValue("nazwa"), "Ser");
  // After a success the error members read npos and 0, which is how a caller tells it from a
  // failure with a position.
  EXPECT_EQ(p.errorPos, JSONParser::npos);
  EXPECT_EQ(p.errorLine, 0);
}

TEST(JSONParser, ValueTexts) {
  struct Row { const char* json; const char* text; };
  const Row rows[] = {
      {"12", "12"},
      {"-12", "-12"},
      // Numbers keep the text they were sent in, so prices print as sent.
      {"2.5", "2.5"},
      {"19.99", "19.99"},
      {"123456.78", "123456.78"},
      {"1e2", "1e2"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"\"\"", ""},
      {"\"C:\\\\Etykiety\\\\cena.qxs\"", "C:\\Etykiety\\cena.qxs"},
      {"\"a\\\"b\"", "a\"b"},
  };
  for (const Row& r : rows) {
    JSONParser p;
    // Each row is spliced in as raw JSON, so quotes and escapes in it belong to the request.
    // Strings come out unescaped, and an empty string gives the same text as a missing name.
    ASSERT_TRUE(p.Init(std::string("{\"v\":") + r.json + "}")) << r.json;
    EXPECT_EQ(p.getValue("v"), r.text) << r.json;
  }
}

// The quantity comes from the value text: 3 and "3" give 3, 2.5 gives 0.
TEST(JSONParser, QuantityFromFlattenedValue) {
  struct Row { const char* ilosc; std::uint16_t want; };
  // Whole numbers wrap to 16 bits: 65537 - 65536 = 1, 70000 - 65536 = 4464, and -1 becomes 65535.
  // 4294967299 would wrap to 3 but gives 0, so numbers that large are rejected before the cut. [3]
  // gives 0 because its scalar is stored under the empty name, not under "ilosc".
  const Row rows[] = {{"3", 3},         {"\"3\"", 3},       {"2.5", 0},   {"65537", 1},  {"70000", 4464},
                      {"-1", 65535},    {"\"abc\"", 0},     {"3.0", 0},   {"1e1", 0},    {"true", 0},
                      {"null", 0},      {"\"\"", 0},        {"[3]", 0},   {"4294967299", 0}};
  for (const Row& r : rows) {
    JSONParser p;
    ASSERT_TRUE(p.Init(std::string(R"({"params":{"ilosc":)") + r.ilosc + R"(},"fields":[]})")) << r.ilosc;
    EXPECT_EQ(QuantityFromText(p.getValue("ilosc")), r.want) << r.ilosc;
  }
}

// The first scalar in document order wins, whatever its depth: the nested "deep" beats the later
// "top". Moving "fields" before "params" in a request can thus change which quantity is read.
TEST(JSONParser, FirstOccurrenceWins) {
  struct Row { const char* json; const char* name; const char* value; };
  const Row rows[] = {
      {R"({"a":1,"a":2})", "a", "1"},
      {R"({"x":{"a":"deep"},"a":"top"})", "a", "deep"},
      {R"({"params":{"ilosc":1},"fields":[{"ilosc":5}]})", "ilosc", "1"},
      {R"({"fields":[{"ilosc":5}],"params":{"ilosc":1}})", "ilosc", "5"},
      {R"([{"nazwa":"A","x":1},{"nazwa":"B","y":2}])", "nazwa", "A"},
      {R"([{"nazwa":"A","x":1},{"nazwa":"B","y":2}])", "y", "2"},
      // An object or array of that name holds no value of its own; a later
      // scalar of the name is taken.
      {R"({"a":{"b":1},"c":{"a":"s"}})", "a", "s"},
      // Array elements carry the empty name; the first scalar one counts.
      {R"({"l":[{"q":1},"first","second"]})", "", "first"},
      {R"([[], [3, 4]])", "", "3"},
  };
  for (const Row& r : rows) {
    JSONParser p;
    ASSERT_TRUE(p.Init(r.json)) << r.json;
    EXPECT_EQ(p.getValue(r.name), r.value) << r.json << " " << r.name;
  }
}

// getKey ignores case, also for Polish letters, but getValue needs the exact name: "INFO" is found
// as a key and still gives no value. Names are not trimmed, so "info " matches neither.
TEST(JSONParser, KeysIgnoreCaseValuesDoNot) {
  JSONParser p;
  ASSERT_TRUE(p.Init(A(R"({"info":1,"Żółw":"x","params":{},"fields":[]})")));
  struct Row { const char* name; bool key; const char* value; };
  const Row rows[] = {
      {"info", true, "1"},     {"INFO", true, ""},       {"Info", true, ""},   {"params", true, ""},
      {"PARAMS", true, ""},    {"fields", true, ""},     {"", true, ""},       {"żółw", true, ""},
      {"ŻÓŁW", true, ""},      {"Żółw", true, "x"},      {"inf", false, ""},   {"info ", false, ""},
      {"order", false, ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(p.getKey(A(r.name)), r.key) << r.name;
    EXPECT_EQ(p.getValue(A(r.name)), A(r.value)) << r.name;
  }
}

// An empty text is refused without an error position or description, while blanks alone are
// reported as an error. Callers must therefore test the result of Init and not errorPos alone.
TEST(JSONParser, RootMustBeObjectOrArray) {
  struct Row { const char* text; bool ok; bool error; };
  const Row rows[] = {
      {"{}", true, false},           {"[]", true, false},        {"[1,2]", true, false},
      {"", false, false},            {"   ", false, true},       {"12", false, true},
      {"\"info\"", false, true},     {"{}{}", false, true},      {"{\"a\":\"\\l\"}", false, true},
      {"{\"info\":1", false, true},  {"null", false, true},
  };
  for (const Row& r : rows) {
    JSONParser p;
    EXPECT_EQ(p.Init(r.text), r.ok) << '"' << r.text << '"';
    EXPECT_EQ(p.errorPos != JSONParser::npos, r.error) << '"' << r.text << '"';
    EXPECT_EQ(!p.errorDesc.empty(), r.error) << '"' << r.text << '"';
    if (!r.ok) {
      EXPECT_TRUE(p.valueMap.empty());
      // The empty name belongs to the root, so its absence shows that a failed parse leaves no
      // keys at all, even when the text broke off late, as in {"info":1.
      EXPECT_FALSE(p.getKey(""));
      EXPECT_FALSE(p.getKey("info"));
    }
  }
  // An object that failed once is emptied by the next Init.
  JSONParser p;
  ASSERT_TRUE(p.Init(R"({"info":1})"));
  // The same object is used again, and the text breaks off after the colon. Neither the old "info"
  // nor the half-read one may remain, and the error line counts from 1, leaving 0 for no error.
  EXPECT_FALSE(p.Init(R"({"info":)"));
  EXPECT_FALSE(p.getKey("info"));
  EXPECT_EQ(p.getValue("info"), "");
  EXPECT_EQ(p.errorLine, 1);
}

}  // namespace
