// The file that carries kept labels over a stop: every byte of a value comes
// back, and anything but a whole file of its format is refused unread.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <iterator>
#include <set>

#include "server/core/tests/sanitizer_build.h"
#include "server/core/kept_labels.h"

namespace {

std::shared_ptr<TLabelCopy> Values(std::initializer_list<std::pair<int, AnsiString>> values, AnsiString notes = {}) {
  auto v = std::make_shared<TLabelCopy>();
  for (const auto& [i, text] : values) v->Set(static_cast<std::size_t>(i), text);
  v->Mokvane_Notatki = std::move(notes);
  return v;
}

TKeptByPrinter Sample() {
  AnsiString everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  TKeptByPrinter kept;
  kept["PDF"].push_back({"/etykiety/cena.qxs", Values({{0, "Alfa"}}), 1, false, {}});
  // Copies of a document whose hand-over got no answer keep its title.
  kept["etykiety"].push_back({"/etykiety/cena.qxs", Values({{1, "Beta"}}), 2, false, "QXSerwer3 - etykiety [7-1-0]"});
  // Windows-1250 letters, blanks, line breaks, "%" and every other byte.
  kept["Drukarka \xB3\xF3" "d\xBF"].push_back(
      {"/etykiety/z odst\xEApem %20.qxs",
       Values({{0, "Ser \xBF\xF3\xB3ty\r\n50%"}, {23, everyByte}, {338, AnsiString("a\0b", 3)}},
              AnsiString(5000, '\n') + "koniec"),
       3, false, {}});
  kept["Drukarka \xB3\xF3" "d\xBF"].push_back({"/etykiety/b.qxs", Values({}), 65535, true, {}});
  return kept;
}

bool Same(const TKeptByPrinter& a, const TKeptByPrinter& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.size() != ib->second.size()) return false;
    for (std::size_t i = 0; i < ia->second.size(); ++i) {
      const TKeptLabels &x = ia->second[i], &y = ib->second[i];
      if (x.format != y.format || x.count != y.count || x.held != y.held || x.title != y.title) return false;
      if (x.values->Mokvane != y.values->Mokvane || x.values->Mokvane_Notatki != y.values->Mokvane_Notatki)
        return false;
    }
  }
  return true;
}

TEST(KeptLabelsFile, EveryByteOfEveryLabelComesBack) {
  const TKeptByPrinter kept = Sample();
  const std::string text = KeptLabelsText(kept);
  // One item a line: no value breaks a line of its own.
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 16u);
  TKeptByPrinter read;
  std::string why;
  ASSERT_TRUE(ReadKeptLabelsText(text, read, why, 16, 256)) << why;
  EXPECT_TRUE(Same(read, kept));
  EXPECT_EQ(KeptLabelsText(read), text);
  // Nothing kept: a file of nothing, read as nothing.
  ASSERT_TRUE(ReadKeptLabelsText(KeptLabelsText({}), read, why, 16, 256)) << why;
  EXPECT_TRUE(read.empty());
}

TEST(KeptLabelsFile, ADamagedFileIsRefusedWhole) {
  const std::string good = KeptLabelsText(Sample());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut in a line", good.substr(0, good.size() / 2)},
      {"cut before the end", good.substr(0, good.rfind("E "))},
      {"text after the end", good + "P x\n"},
      {"another version", replaced("oczekujace 1", "oczekujace 2")},
      {"a count of 0", replaced("L 1 0", "L 0 0")},
      {"a count no number", replaced("L 1 0", "L 1x 0")},
      {"a held mark of 2", replaced("L 1 0", "L 1 2")},
      {"variable 339", replaced("V 0 Alfa", "V 339 Alfa")},
      {"a variable twice", replaced("V 0 Alfa", "V 0 Alfa\nV 0 Beta")},
      {"a bad escape", replaced("V 0 Alfa", "V 0 Al%G1")},
      {"an escape cut off", replaced("V 0 Alfa", "V 0 Alfa%2")},
      {"a raw blank in a value", replaced("V 0 Alfa", "V 0 Al fa")},
      {"a value before labels", replaced("P PDF\n", "P PDF\nV 1 x\n")},
      {"labels before a printer", replaced("oczekujace 1\n", "oczekujace 1\nL 1 0 /a.qxs\n")},
      {"an end that counts wrong", replaced("E 4", "E 5")},
      {"a title before labels", replaced("P etykiety\n", "P etykiety\nT x\n")},
      {"a title after a value", replaced("V 0 Alfa", "V 0 Alfa\nT x")},
      {"a title twice", replaced("T QXSerwer3", "T x\nT QXSerwer3")},
      {"variables out of order", replaced("V 0 Alfa", "V 5 Alfa\nV 4 Beta")},
      {"an unknown line", replaced("V 0 Alfa", "X 0 Alfa")},
  };
  for (const auto& c : cases) {
    TKeptByPrinter read = Sample();
    std::string why;
    EXPECT_FALSE(ReadKeptLabelsText(c.text, read, why, 16, 256)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_TRUE(Same(read, Sample())) << c.what;
  }
}

// A label taken and a document printed are lines added after the end; the
// file reads as the list they make.
TEST(KeptLabelsFile, ChangesAddedAfterTheEndReadBack) {
  TKeptByPrinter kept = Sample();
  std::string text = KeptLabelsText(kept);
  const TKeptLabels job{"/etykiety/nowa.qxs", Values({{3, "Nowa 50%"}}, "notatki"), 4, true, {}};
  text += KeptLabelsAdded("PDF", job);
  text += KeptLabelsAdded("Nowa drukarka", job);
  // The first label of "PDF" and three of the job after it were printed.
  text += KeptLabelsDone("PDF", 4);
  kept["PDF"].pop_front();
  kept["PDF"].push_back(job);
  kept["PDF"].back().count = 1;
  kept["Nowa drukarka"].push_back(job);
  TKeptByPrinter read;
  std::string why;
  ASSERT_TRUE(ReadKeptLabelsText(text, read, why, 16, 256)) << why;
  EXPECT_TRUE(Same(read, kept)) << KeptLabelsText(read);
  // Every label of a printer printed: nothing waits for it.
  ASSERT_TRUE(ReadKeptLabelsText(text + KeptLabelsDone("Nowa drukarka", 4), read, why, 16, 256)) << why;
  EXPECT_EQ(read.count("Nowa drukarka"), 0u);

  const struct {
    const char* what;
    std::string text;
  } damaged[] = {
      {"more printed than kept", text + KeptLabelsDone("PDF", 2)},
      {"an added entry without labels", text + "A PDF\nD PDF 1\n"},
      {"a printer after the end", text + "P PDF\n"},
      {"labels after the end without their printer", text + "L 1 0 /a.qxs\n"},
      {"an entry added before the end", KeptLabelsAdded("PDF", job) + KeptLabelsText(Sample())},
      {"a second end", text + "E 0\n"},
  };
  for (const auto& d : damaged) EXPECT_FALSE(ReadKeptLabelsText(d.text, read, why, 16, 256)) << d.what;
}

TEST(KeptLabelsFile, EachServerInstanceHasAFileOfItsOwn) {
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI"), "oczekujace_QXS_GDI.txt");
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI_SKLEP"), "oczekujace_QXS_GDI_SKLEP.txt");
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI_2"), "oczekujace_QXS_GDI_2.txt");
  // A connection name can hold anything; no name leaves the folder.
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI_../SKLEP A"), "oczekujace_QXS_GDI_%2E%2E%2FSKLEP%20A.txt");
  // Names that differ give files that differ.
  const char* names[] = {"QXS_GDI_A.B", "QXS_GDI_A_B", "QXS_GDI_A%2EB", "QXS_GDI_A%5FB", "QXS_GDI_A B",
                         "QXS_GDI_A\xB3" "B", "QXS_GDI_A\xA3" "B"};
  std::set<AnsiString> files;
  for (const char* n : names) files.insert(KeptLabelsFileName(n));
  EXPECT_EQ(files.size(), std::size(names));
}

// The server keeps at most so many held jobs and labels of sheets for a
// printer; a file that holds more is no file of its own and is refused
// before the rest of it is read.
TEST(KeptLabelsFile, AFileBeyondTheServersBoundsIsRefused) {
  auto file = [](int held, int sheet) {
    TKeptByPrinter kept;
    for (int i = 0; i < sheet; ++i) kept["PDF"].push_back({"/a.qxs", Values({{0, "x"}}), 1, false, {}});
    for (int i = 0; i < held; ++i) kept["PDF"].push_back({"/a.qxs", Values({{0, "y"}}), 1, true, {}});
    // Another printer has bounds of its own.
    for (int i = 0; i < held; ++i) kept["etykiety"].push_back({"/a.qxs", Values({}), 1, true, {}});
    return KeptLabelsText(kept);
  };
  const struct {
    int held, sheet;
    bool read;
  } cases[] = {{16, 256, true}, {17, 0, false}, {0, 257, false}, {17, 257, false}};
  for (const auto& c : cases) {
    TKeptByPrinter read;
    std::string why;
    EXPECT_EQ(ReadKeptLabelsText(file(c.held, c.sheet), read, why, 16, 256), c.read)
        << c.held << " held, " << c.sheet << " of sheets: " << why;
    if (!c.read) {
      EXPECT_NE(why.find("more"), std::string::npos) << why;
    }
  }
}

// Reading costs about what the labels it holds cost: a label keeps the
// values its lines give, not a table of every variable.
TEST(KeptLabelsFile, ReadingCostsWhatTheLabelsHold) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator counts memory its own way";
  TKeptByPrinter kept;
  for (int p = 0; p < 100; ++p)
    for (int i = 0; i < 250; ++i)
      kept["P" + std::to_string(p)].push_back({"/a.qxs", Values({{i % 339, "Nr" + std::to_string(i)}}), 1, false, {}});
  const std::string text = KeptLabelsText(kept);
  kept.clear();
  malloc_trim(0);
  const std::size_t before = mallinfo2().uordblks;
  TKeptByPrinter read;
  std::string why;
  ASSERT_TRUE(ReadKeptLabelsText(text, read, why, 16, 256)) << why;
  const std::size_t used = mallinfo2().uordblks - before;
  // 25,000 labels in a file of about 0.5 MB; a table of 339 values a label
  // would take 270 MB.
  EXPECT_LT(used, 30 * text.size()) << used << " bytes for a file of " << text.size();
  std::printf("25,000 kept labels from a file of %zu bytes: %zu bytes of memory\n", text.size(), used);
}

}  // namespace
