/*
 * Checks TRegistry against the text files behind it, from both sides: files written by hand are
 * read through the class, and values written through the class are looked for in the file's text.
 * ParseRegFile serves as a second reader, whose count of lines not understood shows whether a
 * written file is still well formed. Helper processes working in the same folder test that changes
 * are seen, not lost and never half written. The tests share the fixture's folder and its
 * environment variable, and a TRegistry opened before a file changes is often kept open to show
 * that it rereads.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/registry/reg_file.h"
#include "platform/system/last_error.h"
#include "registry_fixture.h"

namespace {

// One value of each kind the reader must handle: escaped quotes and backslashes, the default value
// @, an empty binary, a list type and a comment line. The hex(2) text breaks in the middle of a
// character: 6e ends one line and its high byte 00 starts the next, so bytes must be joined before
// they are decoded.
const char* kHandWritten =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; settings brought over from the shop's machine\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVEL\\MokWin\\Instalacja]\r\n"
    "\"Language\"=\"EN\"\r\n"
    "\"Binaria\"=\"C:\\\\Program Files\\\\Norvel\\\\\"\r\n"
    "@=\"Zażółć \\\"gęślą\\\" jaźń\"\r\n"
    "\"Sterowniki\"=hex(2):43,00,3a,00,5c,00,53,00,74,00,65,00,72,00,6f,00,77,00,6e,\\\r\n"
    "  00,69,00,6b,00,69,00,00,00\r\n"
    "\"Liczba\"=dword:0000000a\r\n"
    "\"Ujemna\"=dword:ffffffff\r\n"
    "\"Dane\"=hex:00,ff,10\r\n"
    "\"Pusta\"=hex:\r\n"
    "\"Lista\"=hex(7):61,00,00,00,00,00\r\n"
    "\"Łódź\"=\"miasto\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVEL\\MokWin\\Etykiety\\Drukarka0]\r\n"
    "\"Sterownik\"=\"QXS_GDI\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVEL\\MokWin\\Etykiety\\Drukarka1]\r\n"
    "\r\n";

}  // namespace

TEST_F(RegistryTest, HandWrittenExportIsRead) {
  WriteRaw(kHandWritten);
  TRegistry reg(KEY_READ | KEY_WOW64_32KEY);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // OpenKeyReadOnly also sets Access to KEY_READ, so the plain OpenKey further down opens its key
  // for reading only as well, and the write at the end must fail.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Norvel\\MOKWIN\\instalacja"));
  EXPECT_EQ(reg.ReadString("language"), "EN");
  EXPECT_EQ(reg.GetDataType("Language"), rdString);
  // Two letters and the terminating zero, at two bytes each: (2 + 1) * 2 = 6.
  EXPECT_EQ(reg.GetDataSize("Language"), 6);
  EXPECT_EQ(reg.ReadString("Binaria"), "C:\\Program Files\\Norvel\\");
  EXPECT_EQ(reg.ReadString(""), A("Zażółć \"gęślą\" jaźń"));
  EXPECT_EQ(reg.GetDataType("Sterowniki"), rdExpandString);
  EXPECT_EQ(reg.ReadExpandString("Sterowniki"), "C:\\Sterowniki");
  EXPECT_EQ(reg.ReadString("Sterowniki"), "C:\\Sterowniki");
  EXPECT_EQ(reg.ReadInteger("Liczba"), 10);
  // The 32 bits ffffffff are read as a signed number, hence -1.
  EXPECT_EQ(reg.ReadInteger("Ujemna"), -1);
  EXPECT_EQ(reg.GetDataType("Liczba"), rdInteger);
  unsigned char buf[8] = {};
  EXPECT_EQ(reg.ReadBinaryData("Dane", buf, sizeof buf), 3);
  EXPECT_EQ(buf[1], 0xFF);
  EXPECT_EQ(reg.GetDataType("Dane"), rdBinary);
  EXPECT_EQ(reg.GetDataSize("Pusta"), 0);
  // hex(7) has no name in TRegDataType, so the type is unknown, yet its six raw bytes can still be
  // fetched as binary data.
  EXPECT_EQ(reg.GetDataType("Lista"), rdUnknown);
  EXPECT_EQ(reg.ReadBinaryData("Lista", buf, sizeof buf), 6);
  EXPECT_EQ(reg.ReadString(A("ŁÓDŹ")), "miasto");
  // Value names come back in file order and in the file's spelling, whatever case the reads above
  // used; the default value shows as the empty name.
  const std::vector<AnsiString> names = {"Language", "Binaria", "", "Sterowniki", "Liczba",
                                         "Ujemna", "Dane", "Pusta", "Lista", A("Łódź")};
  EXPECT_EQ(reg.GetValueNames(), names);

  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\NORVEL\\MokWin\\Etykiety"));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<AnsiString>{"Drukarka0", "Drukarka1"}));
  TStringList list;
  reg.GetKeyNames(&list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(reg.HasSubKeys());
  ASSERT_TRUE(reg.OpenKey("Drukarka0", false));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\NORVEL\\MokWin\\Etykiety\\Drukarka0");
  EXPECT_EQ(reg.ReadString("Sterownik"), "QXS_GDI");
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\NORVEL\\MokWin\\Etykiety\\Drukarka1"));
  EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\NORVEL\\MokWin\\Etykiety\\Drukarka2"));
  // A read-only key takes no changes.
  EXPECT_THROW(reg.WriteString("Sterownik", "X"), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("Sterownik"));
  // The refused write and deletion must leave the file as it was, byte for byte, including its
  // comment line and its key order.
  EXPECT_EQ(ReadRaw(), kHandWritten);
}

// One open key is used for all three encodings: the file is replaced under it and each read must
// notice the new content and detect its encoding anew.
TEST_F(RegistryTest, OtherEncodingsOfTheExport) {
  // The Windows registry editor writes UTF-16LE with a byte-order mark.
  std::string utf8 =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvel]\r\n"
      "\"Sklep\"=\"Kraków\"\r\n";
  UnicodeString w = Utf8ToWide(utf8);
  std::string utf16 = "\xFF\xFE";
  // Low byte first, as the mark FF FE announces: the letter ó, U+00F3, becomes F3 00.
  for (char16_t c : w) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  WriteRaw(utf16, "HKEY_CURRENT_USER");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Norvel", false));
  EXPECT_EQ(reg.ReadString("Sklep"), A("Kraków"));

  // The older form holds ANSI text.
  WriteRaw("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvel]\r\n\"Sklep\"=\"" + A("Łódź") + "\"\r\n",
           "HKEY_CURRENT_USER");
  EXPECT_EQ(reg.ReadString("Sklep"), A("Łódź"));

  // UTF-8 with a byte-order mark, lines ending in LF only.
  WriteRaw("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Norvel]\n"
           "\"Sklep\"=\"Gdańsk\"\n",
           "HKEY_CURRENT_USER");
  EXPECT_EQ(reg.ReadString("Sklep"), A("Gdańsk"));
}

// Writes each type, checks the text in the file, then reads the values back through a second
// object that opens the key in lower case.
TEST_F(RegistryTest, RoundTripOfEveryType) {
  // The line breaks and the tab cannot stand inside a quoted line of the file, so this text is
  // expected there as hex(1), while its type must still read as a plain text.
  const AnsiString odd = A("linia 1\r\nlinia 2\t\"ąę\"\\");
  const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF};
  std::string big(300, '\x7F');
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvel\\MokWin\\QXSerwer", true));
    reg.WriteString("QXS_GDI", "TRUE:FALSE:9999:TRUE");
    reg.WriteString(A("Ścieżka"), "C:\\Program Files\\");
    reg.WriteString("", A("domyślna"));
    reg.WriteString("Empty", "");
    reg.WriteString("Odd", odd);
    reg.WriteExpandString("Exp", "%SystemRoot%\\x");
    // 60 in the upper half and 90 in the lower: 0x3C and 0x5A, giving dword:003c005a in the file.
    reg.WriteInteger("Label", 90 + 65536 * 60);
    reg.WriteInteger("Neg", -5);
    reg.WriteBool("Flag", true);
    reg.WriteBinaryData("Bin", bytes, sizeof bytes);
    reg.WriteBinaryData("Big", big.data(), static_cast<int>(big.size()));
    // A null pointer is accepted with size 0; the value then exists with no data, which differs
    // from a missing value.
    reg.WriteBinaryData("None", nullptr, 0);
  }
  const std::string text = ReadRaw();
  // Each piece is searched for anywhere in the text, so the order of values is not checked here.
  // For Exp and Odd only the start of the line is given.
  for (const char* line : {"Windows Registry Editor Version 5.00\r\n\r\n",
                           "[HKEY_LOCAL_MACHINE\\Software\\Norvel\\MokWin\\QXSerwer]\r\n",
                           "\"QXS_GDI\"=\"TRUE:FALSE:9999:TRUE\"\r\n",
                           "\"Ścieżka\"=\"C:\\\\Program Files\\\\\"\r\n", "@=\"domyślna\"\r\n",
                           "\"Empty\"=\"\"\r\n", "\"Label\"=dword:003c005a\r\n",
                           "\"Neg\"=dword:fffffffb\r\n", "\"Bin\"=hex:00,01,02,fe,ff\r\n",
                           "\"None\"=hex:\r\n", "\"Exp\"=hex(2):25,00,53,00", "\"Odd\"=hex(1):"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\norvel\\mokwin\\qxserwer"));
  EXPECT_EQ(reg.ReadString("qxs_gdi"), "TRUE:FALSE:9999:TRUE");
  EXPECT_EQ(reg.ReadString(A("ŚCIEŻKA")), "C:\\Program Files\\");
  EXPECT_EQ(reg.ReadString(""), A("domyślna"));
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.GetDataType("Empty"), rdString);
  EXPECT_EQ(reg.ReadString("Odd"), odd);
  EXPECT_EQ(reg.GetDataType("Odd"), rdString);
  EXPECT_EQ(reg.ReadExpandString("Exp"), "%SystemRoot%\\x");
  EXPECT_EQ(reg.GetDataType("Exp"), rdExpandString);
  EXPECT_EQ(reg.ReadInteger("Label"), 90 + 65536 * 60);
  EXPECT_EQ(reg.ReadInteger("Neg"), -5);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  unsigned char back[512] = {};
  EXPECT_EQ(reg.ReadBinaryData("Bin", back, sizeof back), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 5), std::string(reinterpret_cast<const char*>(bytes), 5));
  EXPECT_EQ(reg.ReadBinaryData("Big", back, sizeof back), 300);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 300), big);
  EXPECT_EQ(reg.ReadBinaryData("None", back, sizeof back), 0);
  EXPECT_EQ(reg.GetDataSize("None"), 0);

  // Reading the file back and writing it again gives the same text.
  int bad = -1;
  // Since parsing and formatting restore the same text, a change to one value leaves the lines of
  // the others as they were. The count starts at -1 so that a parser that never sets it is
  // noticed.
  auto tree = ParseRegFile(text, "HKEY_LOCAL_MACHINE", &bad);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(FormatRegFile(*tree, "HKEY_LOCAL_MACHINE"), text);
}

TEST_F(RegistryTest, FailuresAsTheRunTimeLibraryRaisesThem) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Nothing open: reads find nothing, changes raise.
  EXPECT_EQ(reg.ReadString("X"), "");
  EXPECT_THROW(reg.WriteString("X", "1"), ERegistryException);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
  reg.WriteInteger("Num", 5);
  reg.WriteString("Text", "abc");
  reg.WriteString("One", "a");
  // The cases run in order on the same open key. Reading a text as a number gives two messages:
  // "abc" takes (3 + 1) * 2 = 8 bytes, not the four of a number, and fails as data that cannot be
  // got, while "a" takes exactly (1 + 1) * 2 = 4 bytes and fails only on its type.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;  // null: no exception
  } cases[] = {
      {"missing number", [&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
      {"text as number", [&] { reg.ReadInteger("Text"); }, "Failed to get data for 'Text'"},
      {"short text as number", [&] { reg.ReadInteger("One"); }, "Invalid data type for 'One'"},
      {"number as text", [&] { reg.ReadString("Num"); }, "Invalid data type for 'Num'"},
      {"missing text", [&] { EXPECT_EQ(reg.ReadString("Missing"), ""); }, nullptr},
      {"text as binary", [&] { char b[16]; reg.ReadBinaryData("Text", b, 16); },
       "Invalid data type for 'Text'"},
      {"small buffer", [&] { reg.WriteBinaryData("B", "12345", 5); char b[4]; reg.ReadBinaryData("B", b, 4); },
       "Invalid data type for 'B'"},
      {"missing binary", [&] { char b[4]; EXPECT_EQ(reg.ReadBinaryData("Missing", b, 4), 0); }, nullptr},
  };
  for (const auto& c : cases) {
    // A call that returns must have a null message, and one that raises must have a text; the
    // fatal check in the handler keeps a null pointer out of the comparison.
    try {
      c.call();
      EXPECT_EQ(c.message, nullptr) << c.what;
    } catch (const ERegistryException& e) {
      ASSERT_NE(c.message, nullptr) << c.what;
      EXPECT_EQ(e.MessageA(), c.message) << c.what;
    }
  }
  // -1 sets a missing value apart from an empty one, whose size is 0.
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  EXPECT_EQ(reg.GetDataType("Missing"), rdUnknown);
  EXPECT_FALSE(reg.ValueExists("Missing"));
  EXPECT_FALSE(reg.DeleteValue("Missing"));
  EXPECT_TRUE(reg.DeleteValue("num"));
  EXPECT_FALSE(reg.ValueExists("Num"));

  // A failed open keeps the open key.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Nowhere", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Test");
  EXPECT_FALSE(reg.KeyExists("\\Software\\Nowhere"));
  // Roots without a file.
  TRegistry other;
  // This root has no file to hold it, so even an open that may create answers false, while
  // CreateKey raises.
  other.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(other.OpenKey("\\Software", true));
  EXPECT_THROW(other.CreateKey("\\Software"), ERegistryException);
  // Read access cannot create.
  TRegistry reader(KEY_READ);
  reader.SetRootKey(HKEY_LOCAL_MACHINE);
  // Access decides before canCreate does: opening answers false, and CreateKey raises with the key
  // named just as the caller wrote it, leading backslash included.
  EXPECT_FALSE(reader.OpenKey("\\Software\\New", true));
  try {
    reader.CreateKey("\\Software\\New");
    ADD_FAILURE();
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.MessageA(), "Failed to create key \\Software\\New");
  }
  // Asked through the object with full access, to show that neither refused attempt left a key
  // behind.
  EXPECT_FALSE(reg.KeyExists("\\Software\\New"));
}

TEST_F(RegistryTest, KeysAreCreatedDeletedAndMatchedWithoutCase) {
  TRegistry reg;
  // No root is set, so this works in HKEY_CURRENT_USER; opening with creation also makes the
  // missing parents.
  ASSERT_TRUE(reg.OpenKey(A("\\Software\\Sklep Łódź\\Kasa"), true));
  reg.WriteString("A", "1");
  EXPECT_TRUE(reg.KeyExists(A("\\SOFTWARE\\SKLEP ŁÓDŹ\\KASA")));
  EXPECT_TRUE(reg.CreateKey(A("\\software\\sklep łódź\\Druga")));
  ASSERT_TRUE(reg.OpenKey(A("\\Software\\Sklep Łódź"), false));
  // Druga comes before Kasa although it was created later, unlike value names, which keep the
  // order in which they were written. It also joined the existing parent in spite of the different
  // case.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<AnsiString>{"Druga", "Kasa"}));
  // A relative name is taken from the open key.
  EXPECT_TRUE(reg.KeyExists("kasa"));
  EXPECT_TRUE(reg.DeleteKey("KASA"));
  EXPECT_FALSE(reg.KeyExists("Kasa"));
  EXPECT_FALSE(reg.DeleteKey("Kasa"));
  // This deletes the open key itself, by its full path, together with the remaining subkey Druga;
  // the parent Software must survive.
  EXPECT_TRUE(reg.DeleteKey(A("\\Software\\Sklep Łódź")));
  EXPECT_FALSE(reg.KeyExists(A("\\Software\\Sklep Łódź\\Druga")));
  EXPECT_TRUE(reg.KeyExists("\\Software"));
  // The open key went with it: changes to it fail.
  EXPECT_THROW(reg.WriteString("B", "2"), ERegistryException);
  // The other root is another file.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), 0u);
  EXPECT_FALSE(reg.KeyExists("\\Software"));
}

TEST_F(RegistryTest, ChangesOfAnotherProcessAreSeen) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Norvel\\MokWin\\Instalacja", true));
  reg.WriteString("Language", "PL");
  EXPECT_EQ(reg.ReadString("Language"), "PL");
  // Each round waits for the helper to end before reading, so the result does not depend on
  // timing. The parent's object stays open throughout and has to pick up the new content by
  // itself.
  for (const AnsiString& value : std::vector<AnsiString>{"EN", "PL", A("Żółw")}) {
    TProcessInfo p;
    ASSERT_TRUE(StartHelper({"write", "HKLM", "\\SOFTWARE\\NORVEL\\MokWin\\Instalacja", "language",
                             value},
                            &p));
    // Preset to a value other than 0, so an exit code that was never filled in cannot pass for
    // success.
    std::uint32_t code = 99;
    ASSERT_TRUE(WaitForProgram(p, 20000, &code));
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(reg.ReadString("Language"), value);
  }
  // The helper wrote "language" in lower case: that must neither add a second value nor change the
  // spelling of the first.
  EXPECT_EQ(reg.GetValueNames(), std::vector<AnsiString>{"Language"});
}

// Three processes add values to one key at the same time, each with its own prefix. A writer that
// worked from an outdated copy of the file would drop names of the others.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  TProcessInfo a, b;
  ASSERT_TRUE(StartHelper({"many", "a", "40"}, &a));
  ASSERT_TRUE(StartHelper({"many", "b", "40"}, &b));
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Many", true));
  for (int i = 0; i < 40; ++i) reg.WriteInteger("c" + std::to_string(i), i);
  std::uint32_t code = 99;
  ASSERT_TRUE(WaitForProgram(a, 60000, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(WaitForProgram(b, 60000, &code));
  EXPECT_EQ(code, 0u);
  // Three writers with 40 names each make 120.
  EXPECT_EQ(reg.GetValueNames().size(), 120u);
  // The last number of each writer is 39, and 3 * 39 = 117.
  EXPECT_EQ(reg.ReadInteger("a39") + reg.ReadInteger("b39") + reg.ReadInteger("c39"), 117);
}

TEST_F(RegistryTest, AWriterKilledMidWriteLeavesAWholeFile) {
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Keep", true));
    reg.WriteString("Stays", "yes");
  }
  // Looks for a file whose name starts with the temporary prefix; such a file exists only between
  // the start of a write and the replacement of the real file, or after a writer died in between.
  auto tempFileThere = [&] {
    for (auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".HKEY_LOCAL_MACHINE.reg.tmp", 0) == 0) return true;
    return false;
  };
  int caughtMidWrite = 0;
  for (int round = 0; round < 5; ++round) {
    TProcessInfo p;
    ASSERT_TRUE(StartHelper({"churn", "1000000"}, &p));
    // Once it has written its big value, kill it while it writes a new
    // file: as soon as the temporary file shows.
    const std::string started = dir_ + "/started-" + std::to_string(p.pid);
    // One limit of 20 seconds covers both waits below, so a helper that never starts cannot hang
    // the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waiting for the marker also means that the helper has finished its first writes, which clear
    // temporary files left by the round before. Without this, the next loop could take an old file
    // for a new one.
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Removed at once, as the count of files at the end allows for no markers.
    std::filesystem::remove(started);
    // Spins without sleeping because the temporary file may be there only briefly.
    while (!tempFileThere() && std::chrono::steady_clock::now() < deadline) {
    }
    kill(p.pid, SIGKILL);
    std::uint32_t code = 0;
    ASSERT_TRUE(WaitForProgram(p, 20000, &code));
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(code, 128u + SIGKILL);
    // A temporary file that outlives the writer proves that it died before replacing the real
    // file.
    if (tempFileThere()) ++caughtMidWrite;

    int bad = -1;
    auto tree = ParseRegFile(ReadRaw(), "HKEY_LOCAL_MACHINE", &bad);
    EXPECT_EQ(bad, 0) << "round " << round;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Keep"));
    EXPECT_EQ(reg.ReadString("Stays"), "yes");
    if (reg.OpenKeyReadOnly("\\Software\\Churn") && reg.ValueExists("Blob")) {
      std::string blob(static_cast<std::size_t>(reg.GetDataSize("Blob")), '\0');
      reg.ReadBinaryData("Blob", blob.data(), static_cast<int>(blob.size()));
      // The blob starts and ends with the same counter. For round 12 of the helper it is
      // "12x...x12", so the first x is at 2 and the first and last two bytes must agree; a mix of
      // two versions would differ.
      std::size_t digits = blob.find('x');
      ASSERT_NE(digits, std::string::npos);
      EXPECT_EQ(blob.substr(0, digits), blob.substr(blob.size() - digits)) << "round " << round;
    }
  }
  // Without at least one kill in the middle of a write, the rounds above would prove nothing about
  // it.
  EXPECT_GT(caughtMidWrite, 0);
  // The next writer clears what the killed ones left behind.
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Keep", true));
  reg.WriteString("After", "1");
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2) << "only the file and its lock";
}

TEST_F(RegistryTest, AFileWithLinesWeCannotReadIsNeverRewritten) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\A]\r\n"
      "\"Good\"=\"1\"\r\n\"Bad\"=dword:xyz\r\n\"Worse\"=hex:0g\r\nnonsense\r\n"
      "\"Open\"=\"no end\r\n[HKEY_CURRENT_USER\\Elsewhere]\r\n\"X\"=\"1\"\r\n";
  WriteRaw(text);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The key already exists, so permission to create leads to no write and the open succeeds even
  // on this file.
  ASSERT_TRUE(reg.OpenKey("\\Software\\A", true));
  EXPECT_EQ(reg.ReadString("Good"), "1");
  // A value whose line could not be read counts as missing, while the good value before it stays
  // readable.
  EXPECT_FALSE(reg.ValueExists("Bad"));
  EXPECT_THROW(reg.WriteString("New", "1"), ERegistryException);
  // The last error tells this refusal apart from other failed writes, which raise the same
  // exception class.
  EXPECT_EQ(GetLastError(), ERROR_BADDB);
  EXPECT_EQ(ReadRaw(), text);

  // Hostile sizes and nesting are only text: nothing large is allocated.
  WriteRaw("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE" + std::string(5000, '\\') +
           "]\r\n\"x\"=hex(ffffffffff):00\r\n\"y\"=dword:123456789\r\n");
  // The type ffffffffff and the nine-digit dword do not fit in 32 bits, and the section name is
  // nothing but backslashes; the lookup must still simply answer false.
  EXPECT_FALSE(reg.KeyExists("\\Software"));
}

TEST_F(RegistryTest, FolderFromTheEnvironment) {
  EXPECT_EQ(RegistryFolder(), dir_);
  // Each step takes away the variable that has priority, so that the next source in the order
  // comes to light.
  unsetenv("QX_REGISTRY_DIR");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(RegistryFolder(), "/x/config/qx-registry");
  unsetenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  // Copied before HOME is changed, because setenv may invalidate the text that getenv returned.
  std::string saved = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(RegistryFolder(), "/home/someone/.config/qx-registry");
  if (home) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");

  // A folder that does not exist yet is made on the first change.
  setenv("QX_REGISTRY_DIR", (dir_ + "/deep/er").c_str(), 1);
  // Uses the default root, which is why the file expected below is the one for HKEY_CURRENT_USER.
  // Both missing folder levels lie under dir_, so TearDown removes them too.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  reg.WriteInteger("N", 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/deep/er/HKEY_CURRENT_USER.reg"));
}

// Keys nest at most 512 levels, as on Windows; a file naming one far deeper
// is read without it (one line not understood) instead of exhausting the
// stack when the tree is walked or freed.
TEST(RegFile, KeysNestedBeyondTheLimitAreRefused) {
  // Builds a section of the given depth with one value in it: depth 2 gives
  // [HKEY_CURRENT_USER\k\k].
  auto section = [](std::size_t depth) {
    std::string s = "[HKEY_CURRENT_USER";
    for (std::size_t i = 0; i < depth; ++i) s += "\\k";
    return s + "]\r\n\"V\"=dword:00000001\r\n\r\n";
  };
  const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";

  int bad = -1;
  auto deepest = ParseRegFile(header + section(512), "HKEY_CURRENT_USER", &bad);
  EXPECT_EQ(bad, 0);
  const TRegKey* k = deepest.get();
  // Goes down one level per step and stops early at a missing one, so the check after the loop
  // reports it instead of a null pointer being followed.
  for (int i = 0; i < 512 && k; ++i) k = k->FindSubKey("k");
  ASSERT_NE(k, nullptr);
  EXPECT_NE(k->FindValue("V"), nullptr);

  bad = -1;
  auto tree = ParseRegFile(header + section(513) + section(400000) + section(1), "HKEY_CURRENT_USER", &bad);
  EXPECT_EQ(bad, 4);  // two sections and the value lines below them
  // The short section comes last in the file, so finding its value shows that reading went on
  // after the refused ones.
  const TRegKey* one = tree->FindSubKey("k");
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one->FindValue("V"), nullptr);
  // All three sections begin with the same k. Having no subkeys shows that a refused path is
  // dropped whole, without leaving its upper levels in the tree.
  EXPECT_EQ(one->SubKeys().size(), 0u);
}

// A key deeper than the registry nests is not created, so the file never
// holds a section its own reader would refuse (which would stop every later
// change to it).
TEST_F(RegistryTest, KeysAreNotCreatedBeyondTheNestingLimit) {
  auto path = [](std::size_t depth) {
    AnsiString s;
    for (std::size_t i = 0; i < depth; ++i) s += "\\k";
    return s;
  };
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey(path(kMaxRegKeyDepth + 1), true));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_THROW(reg.CreateKey(path(kMaxRegKeyDepth + 1)), ERegistryException);
  EXPECT_FALSE(reg.KeyExists(path(kMaxRegKeyDepth + 1)));

  // The limit itself is still allowed: exactly kMaxRegKeyDepth levels can be created and take a
  // value.
  ASSERT_TRUE(reg.OpenKey(path(kMaxRegKeyDepth), true));
  reg.WriteInteger("N", 7);
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  reg.WriteInteger("Later", 1);  // the file is still ours to rewrite
  // Parsing the whole file again with no bad line shows that the deepest key was written in a form
  // the reader accepts.
  int bad = -1;
  ParseRegFile(ReadRaw(), "HKEY_LOCAL_MACHINE", &bad);
  EXPECT_EQ(bad, 0);
}

// A name with a control character would break its line in the file, and a
// file that no longer reads takes no further change: such names are refused
// with the registry's error before anything is written, and the root stays
// writable.
TEST_F(RegistryTest, NamesWithControlCharactersAreRefused) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Odd", true));
  reg.WriteString("before", "0");
  const std::string before = ReadRaw();
  // The name with a zero inside needs its length of 5 given, since the text would otherwise end at
  // the zero. DEL and ESC stand for control characters that break no line but are refused all the
  // same.
  const AnsiString names[] = {"odd\nname", "odd\rname", "tab\there", AnsiString("nul\0x", 5), "del\x7F",
                              "\x1B"};
  for (const AnsiString& name : names) {
    try {
      reg.WriteString(name, "1");
      ADD_FAILURE() << "no error for a value name";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.MessageA(), "Failed to set data for '" + name + "'");
    }
    EXPECT_THROW(reg.WriteInteger(name, 1), ERegistryException);
    EXPECT_THROW(reg.WriteBinaryData(name, "ab", 2), ERegistryException);
    EXPECT_THROW(reg.CreateKey("\\Software\\Odd\\" + name), ERegistryException);
    // The bad name sits in the middle of the path here; opening answers false where the calls
    // above raise.
    EXPECT_FALSE(reg.OpenKey("\\Software\\" + name + "\\Below", true));
    // The failed open must leave this key open, as the next name is tried on it.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Odd");
    EXPECT_FALSE(reg.ValueExists(name));
    // Compared after each name, so a partial write shows up at the name that caused it.
    EXPECT_EQ(ReadRaw(), before);
  }
  reg.WriteString("after", "1");
  // A space is no control character: ordinary names must still pass after all the refusals.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Odd\\Fine name", true));
  reg.WriteInteger("N", 2);
  int bad = -1;
  auto tree = ParseRegFile(ReadRaw(), "HKEY_LOCAL_MACHINE", &bad);
  EXPECT_EQ(bad, 0);
  TRegistry again;
  again.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(again.OpenKeyReadOnly("\\Software\\Odd"));
  EXPECT_EQ(again.ReadString("after"), "1");
  EXPECT_EQ(again.GetValueNames(), (std::vector<AnsiString>{"before", "after"}));
}

// Names are looked up through an index, not by folding every name of the
// key: one key with many values is read (and changed, which reads the file
// again) in linear time, still without regard to case and keeping the
// values' order.
TEST_F(RegistryTest, AKeyWithManyValuesIsReadQuickly) {
  constexpr int kCount = 40000;
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Big]\r\n";
  for (int i = 0; i < kCount; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "\"Value%d\"=dword:%08x\r\n", i, static_cast<unsigned>(i));
    text += line;
  }
  // A later line for a name sets it in place; a removal closes the gap.
  text += "\"VALUE7\"=\"seven\"\r\n\"value5\"=-\r\n\r\n";
  WriteRaw(text);

  // The clock covers opening, two reads and three changes, each change working on the file's
  // current content of about 40000 lines.
  const auto start = std::chrono::steady_clock::now();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Big", false));
  EXPECT_EQ(reg.ReadInteger("VALUE39999"), 39999);
  // Changes an existing value through another spelling; it must keep its place and its name
  // Value3.
  reg.WriteInteger("value3", -3);
  reg.WriteInteger("Extra", 1);
  EXPECT_TRUE(reg.DeleteValue("VALUE4"));
  EXPECT_EQ(reg.ReadInteger("value6"), 6);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 30.0);  // the quadratic reader took minutes; generous for loaded machines

  EXPECT_EQ(reg.ReadString("value7"), "seven");
  EXPECT_EQ(reg.ReadInteger("Value3"), -3);
  EXPECT_FALSE(reg.ValueExists("Value5"));
  EXPECT_FALSE(reg.ValueExists("Value4"));
  const std::vector<AnsiString> names = reg.GetValueNames();
  // 40000 values, less Value5 removed in the file and Value4 deleted here, plus Extra: 39999.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kCount - 1));
  const std::vector<AnsiString> head(names.begin(), names.begin() + 6);
  EXPECT_EQ(head, (std::vector<AnsiString>{"Value0", "Value1", "Value2", "Value3", "Value6", "Value7"}));
  // A new name goes to the end.
  EXPECT_EQ(names.back(), "Extra");
  const std::string written = ReadRaw();
  // -3 is written as fffffffd. Value2, Value3, Value6 must follow each other directly, and Value7
  // keeps its first spelling and place although a later line in capitals turned it into a text.
  EXPECT_NE(written.find("\"Value2\"=dword:00000002\r\n\"Value3\"=dword:fffffffd\r\n\"Value6\"=dword:00000006\r\n"
                         "\"Value7\"=\"seven\"\r\n\"Value8\"=dword:00000008\r\n"),
            std::string::npos);
}
