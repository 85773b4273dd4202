// Decoding of the letter codes of TCP requests and the version text.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "platform/system/process.h"
#include "server/core/request_text.h"

namespace {

TEST(RequestText, LetterCodes) {
  struct Row { const char* in; const char* out; };  // UTF-8 source, compared as Windows-1250
  const Row rows[] = {
      {"Ma\\lgorzata", "Małgorzata"},
      {"\\Z\\X\\L\\O\\C\\A", "ŻŹŁÓĆĄ"},
      {"\\a\\c\\e\\l\\n\\o\\s\\z\\x", "ąćęłńóśżź"},
      {"\\A\\C\\E\\L\\N\\O\\S\\Z\\X", "ĄĆĘŁŃÓŚŻŹ"},
      {"C:\\Etykiety\\l.qxs", "C:Ętykietył.qxs"},
      // A doubled backslash stays one backslash, also before a letter.
      {"\\\\n", "\\n"},
      {"\\\\\\n", "\\ń"},
      {"\\\\\\\\", "\\\\"},
      {"a<DOUBLE_BACKSLASH>b", "a\\b"},
      {"a%5Cnb", "a\r\nb"},
      {"%5CN", "%5CN"},
      {"%5cn", "%5cn"},
      {"%5C", "%5C"},
      {"\\b\\t\\u", "\\b\\t\\u"},
      {"koniec\\", "koniec\\"},
      {"\\", "\\"},
      {"", ""},
      {"zwykły tekst", "zwykły tekst"},
  };
  for (const Row& r : rows) EXPECT_EQ(getText(A(r.in)), A(r.out)) << r.in;
}

// The decoding as a chain of replacements, one kind after another.
AnsiString ReplacedKindAfterKind(AnsiString s) {
  // Replaces each match from left to right and resumes after it, so inserted text is not rescanned
  // within one call, though later calls do see it.
  auto all = [&s](const std::string& from, const std::string& to) {
    AnsiString out;
    std::size_t start = 0;
    for (std::size_t at; (at = s.find(from, start)) != AnsiString::npos; start = at + from.size())
      out += s.substr(start, at - start) + to;
    s = out + s.substr(start);
  };
  // Has to run first: two backslashes and "n" are parked as the marker and "n", so the letter step
  // cannot read the second backslash as the start of a code.
  all("\\\\", "<DOUBLE_BACKSLASH>");
  const std::string letters = "acelnoszxACELNOSZX";
  // Windows-1250 bytes matched to the letters by index, so both strings must keep the same order
  // and length: "a" gives B9, the last "X" gives 8F.
  const std::string bytes = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\xBF\x9F\xA5\xC6\xCA\xA3\xD1\xD3\x8C\xAF\x8F";
  for (std::size_t i = 0; i < letters.size(); ++i) all(std::string("\\") + letters[i], std::string(1, bytes[i]));
  // Runs after the letters so that a restored backslash starts no new code; a marker already in
  // the input becomes a backslash too.
  all("<DOUBLE_BACKSLASH>", "\\");
  all("%5Cn", "\r\n");
  return s;
}

TEST(RequestText, LetterCodesOfRandomTexts) {
  // Texts built from the pieces the codes are made of, in every order.
  const char* pieces[] = {"\\", "a", "n", "z", "X", "b", "<DOUBLE_BACKSLASH>", "<DOUBLE_", "BACKSLASH>", "%5C",
                          "n", "%", "5", "C", "<", ">", "\xB9"};
  std::uint32_t seed = 72;
  for (int round = 0; round < 20000; ++round) {
    AnsiString in;
    // Unsigned wraparound and the fixed seed give the same texts on every run.
    seed = seed * 1664525u + 1013904223u;
    // The top four bits give 0 to 15 pieces, so empty texts occur too.
    const int count = static_cast<int>(seed >> 28);
    for (int i = 0; i < count; ++i) {
      // The low bits of such a generator repeat quickly, so the upper half picks the piece.
      seed = seed * 1664525u + 1013904223u;
      in += pieces[(seed >> 16) % std::size(pieces)];
    }
    const AnsiString expected = ReplacedKindAfterKind(in);
    ASSERT_EQ(getText(in), expected) << in;
    ASSERT_EQ(getText(AnsiString(in)), expected) << in;  // decoded where it stands
  }
}

TEST(RequestText, Version) {
  SetProgramVersionSource(nullptr);
  EXPECT_EQ(GetVersion(), GetProgramVersionText());
  EXPECT_NE(GetVersion(), "xx.xx.xx.xx");
  SetProgramVersionSource([](std::uint32_t& ms, std::uint32_t& ls) {
    ms = (6u << 16) | 1u;
    ls = (0u << 16) | 12u;
    return true;
  });
  EXPECT_EQ(GetVersion(), "6.1.0.12");
  SetProgramVersionSource([](std::uint32_t&, std::uint32_t&) { return false; });
  EXPECT_EQ(GetVersion(), "xx.xx.xx.xx");
  // The source outlasts a single call, so it is reset for whatever runs next in this process.
  SetProgramVersionSource(nullptr);
  // Each half prints as unsigned: 0xFFFF is 65535, not -1.
  EXPECT_EQ(FormatFileVersion(0xFFFFFFFFu, 0x00010002u), "65535.65535.1.2");
}

}  // namespace
