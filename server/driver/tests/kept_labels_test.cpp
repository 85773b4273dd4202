// The file that carries kept labels over a stop: every byte of a value comes
// back, and anything but a whole file of its format is refused unread.
#include <gtest/gtest.h>

#include "server/driver/kept_labels.h"

namespace driver {
namespace {

// Checks that kept labels survive being written as text and read back, and that damaged text is
// refused without touching the caller's data. Values and Sample build labels grouped by printer,
// KeptLabelsText turns them into lines, and ReadKeptLabelsText parses those lines into a container
// or gives a reason for refusing. Same compares the two sides. The damage cases are edits of
// Sample's text, so changing Sample can invalidate their search strings.
std::shared_ptr<TLabelCopy> Values(std::initializer_list<std::pair<int, AnsiString>> values, AnsiString notes = {}) {
  auto v = std::make_shared<TLabelCopy>();
  for (const auto& [i, text] : values) v->Mokvane[static_cast<std::size_t>(i)] = text;
  v->Mokvane_Notatki = std::move(notes);
  return v;
}

TKeptByPrinter Sample() {
  AnsiString everyByte;
  // Starts at 1 because the zero byte is tested apart: variable 338 is built with an explicit
  // length of 3, without which "a\0b" would end after the "a".
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  TKeptByPrinter kept;
  kept["PDF"].push_back({"/etykiety/cena.qxs", Values({{0, "Alfa"}}), 1, false});
  // Windows-1250 letters, blanks, line breaks, "%" and every other byte.
  kept["Drukarka \xB3\xF3" "d\xBF"].push_back(
      {"/etykiety/z odst\xEApem %20.qxs",
       Values({{0, "Ser \xBF\xF3\xB3ty\r\n50%"}, {23, everyByte}, {338, AnsiString("a\0b", 3)}},
              AnsiString(5000, '\n') + "koniec"),
       3, false});
  // The edge values: no variables, no notes, the largest 16-bit count and a held label. The
  // printer's literal is split before "d" because "d" is a hex digit and would be taken into the
  // \xF3 escape.
  kept["Drukarka \xB3\xF3" "d\xBF"].push_back({"/etykiety/b.qxs", Values({}), 65535, true});
  return kept;
}

// Compares what the values pointers refer to, since a label read back has a TLabelCopy of its own.
// The size checks come first so that ib and the index into its labels stay in range.
bool Same(const TKeptByPrinter& a, const TKeptByPrinter& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.size() != ib->second.size()) return false;
    for (std::size_t i = 0; i < ia->second.size(); ++i) {
      const TKeptLabels &x = ia->second[i], &y = ib->second[i];
      if (x.format != y.format || x.count != y.count || x.held != y.held) return false;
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
  // The heading, two printers, three labels, four variables, one line of notes and the end line
  // make 12. Empty variables and empty notes take no line.
  EXPECT_EQ(lines, 12u);
  TKeptByPrinter read;
  std::string why;
  ASSERT_TRUE(ReadKeptLabelsText(text, read, why)) << why;
  EXPECT_TRUE(Same(read, kept));
  EXPECT_EQ(KeptLabelsText(read), text);
  // Nothing kept: a file of nothing, read as nothing.
  ASSERT_TRUE(ReadKeptLabelsText(KeptLabelsText({}), read, why)) << why;
  // read still held the sample's labels before this call, so a successful read must replace the
  // old contents, not add to them.
  EXPECT_TRUE(read.empty());
}

TEST(KeptLabelsFile, ADamagedFileIsRefusedWhole) {
  const std::string good = KeptLabelsText(Sample());
  // Edits the first match in a copy of the good text. A search string that is not found fails the
  // test, so a case cannot go on unnoticed with undamaged text.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // Each case breaks one rule of the format. Variables run from 0 to 338, and the number after "E"
  // counts label entries over all printers, here 3, not the copies they ask for.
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
      {"an end that counts wrong", replaced("E 3", "E 4")},
      {"an unknown line", replaced("V 0 Alfa", "X 0 Alfa")},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that the last check can show a refusal leaves the caller's labels as
    // they were, even when the damage comes after lines that parse.
    TKeptByPrinter read = Sample();
    std::string why;
    EXPECT_FALSE(ReadKeptLabelsText(c.text, read, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_TRUE(Same(read, Sample())) << c.what;
  }
}

// Dots, slashes and blanks each become an underscore: "_../" turns into four of them, so the name
// cannot climb to another folder.
TEST(KeptLabelsFile, EachServerInstanceHasAFileOfItsOwn) {
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI"), "oczekujace_QXS_GDI.txt");
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI_2"), "oczekujace_QXS_GDI_2.txt");
  // A connection name can hold anything; no name leaves the folder.
  EXPECT_EQ(KeptLabelsFileName("QXS_GDI_../SKLEP A"), "oczekujace_QXS_GDI____SKLEP_A.txt");
}

}  // namespace
}  // namespace driver
