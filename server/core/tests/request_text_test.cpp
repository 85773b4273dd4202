// Decoding of the letter codes of TCP requests and the version text.
#include <gtest/gtest.h>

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
  SetProgramVersionSource(nullptr);
  EXPECT_EQ(FormatFileVersion(0xFFFFFFFFu, 0x00010002u), "65535.65535.1.2");
}

}  // namespace
