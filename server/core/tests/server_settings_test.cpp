// The settings value and the printer slots as the server reads them.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "server/core/printer_slots.h"
#include "server/core/server_identity.h"
#include "server/core/server_settings.h"
#include "server_test_support.h"

namespace {

// Checks how the settings value, the TCP port word, the printer slots and the server identity are
// read. The text tests run tables of input through the parsing functions and compare the results.
// The registry tests first put registry text in place with WriteRegistry and then look it up
// through the server's own readers. Both registry suites are aliases of one fixture,
// ServerRegistryTest, so they share its set-up. In the table tests the input is streamed into the
// failure message, which tells which row failed.
TEST(ServerSettings, WordsOfTheValue) {
  struct Case {
    const char* value;
    bool dde, tcp;
    const char* port;
    bool info;
  } cases[] = {
      {"TRUE:FALSE:9999:FALSE", true, false, "9999", false},
      {"TRUE:TRUE:7000", true, true, "7000", false},            // three words
      {"true:TRUE:7000:TRUE", false, true, "7000", true},       // case counts
      {"FALSE:TRUE:7000:FALSE", false, true, "7000", false},
      {"TRUE::9999", true, false, "9999", false},               // empty word
      {"TRUE:TRUE:", true, true, "", false},                    // last ":" adds no word
      {" TRUE:TRUE:abc", false, true, "abc", false},
      {"", false, false, "", false},
  };
  // The port is kept as text at this stage: "abc" and "" come back unchanged in portWord, and only
  // ParseTcpPort judges them. In " TRUE:TRUE:abc" the leading space belongs to the first word,
  // which then is not "TRUE", so dde is false while tcp is still true.
  for (const Case& c : cases) {
    TServerSettings s = ParseServerSettings(c.value);
    EXPECT_EQ(s.dde, c.dde) << c.value;
    EXPECT_EQ(s.tcp, c.tcp) << c.value;
    EXPECT_EQ(s.portWord, c.port) << c.value;
    EXPECT_EQ(s.printInfo, c.info) << c.value;
  }
  // The formatter writes all four words in the order the parser reads them. This result is the
  // first row of the table above, so a change of word order has to be made on both sides.
  EXPECT_EQ(FormatServerSettings(true, false, 9999, false), "TRUE:FALSE:9999:FALSE");
  EXPECT_EQ(FormatServerSettings(false, true, 7000, true), "FALSE:TRUE:7000:TRUE");
}

TEST(ServerSettings, PortsOutsideOneTo65535AreRefused) {
  struct Case {
    const char* text;
    int port;  // 0: refused
  } cases[] = {{"9999", 9999}, {" 7000 ", 7000}, {"1", 1},      {"65535", 65535}, {"0", 0},   {"65536", 0},
               {"70000", 0},   {"-1", 0},        {"123abc", 0}, {"abc", 0},       {"", 0},    {"   ", 0},
               {"+80", 0},     {"0x50", 0},      {"000080", 0}, {"99999999999", 0}};
  // Spaces around the number are dropped, but a sign, a hex prefix or trailing letters refuse it.
  // "000080" is refused although its number, 80, is in range, and "99999999999" does not fit a
  // 32-bit int and must be refused instead of wrapping.
  for (const Case& c : cases) {
    // 0 can mark a refusal because it is itself outside 1 to 65535, so value_or(0) never hides an
    // accepted port.
    std::optional<int> p = ParseTcpPort(AnsiString(c.text));
    EXPECT_EQ(p.value_or(0), c.port) << '"' << c.text << '"';
    EXPECT_EQ(ParseTcpPort(AnsiToWide(c.text)).value_or(0), c.port) << '"' << c.text << '"';
  }
  // At start-up a missing or bad word gives 9999, never a port cut to 16 bits.
  EXPECT_EQ(StartupTcpPort("", "of the settings"), 9999);
  EXPECT_EQ(StartupTcpPort("abc", "of the settings"), 9999);
  // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a valid port nobody asked for.
  EXPECT_EQ(StartupTcpPort("70000", "of the settings"), 9999);
  EXPECT_EQ(StartupTcpPort("0", "of the settings"), 9999);
  EXPECT_EQ(StartupTcpPort("7000", "of the settings"), 7000);
}

using ServerSettingsRegistry = ServerRegistryTest;

TEST_F(ServerSettingsRegistry, ValueReadWrittenAndOtherTypesTakenAsMissing) {
  EXPECT_FALSE(ReadServerSettingsValue("QXS_GDI"));  // no file, no key
  WriteRegistry("HKEY_LOCAL_MACHINE", SettingsKey() +
                                          "\"QXS_GDI\"=\"TRUE:TRUE:7000\"\r\n"
                                          "\"QXS_GDI_2\"=dword:00000001\r\n"
                                          "\"QXS_SYS1\"=hex:54,52,55,45\r\n\r\n");
  // The value was written as "QXS_GDI", so names are matched without regard to case. The "-" makes
  // a missing value fail as a plain mismatch.
  EXPECT_EQ(ReadServerSettingsValue("qxs_gdi").value_or("-"), "TRUE:TRUE:7000");
  EXPECT_FALSE(ReadServerSettingsValue("QXS_GDI_2"));
  EXPECT_FALSE(ReadServerSettingsValue("QXS_SYS1"));
  EXPECT_FALSE(ReadServerSettingsValue("QXS_GDI_3"));

  // The name held a dword until now. Writing replaces it with a string that can be read back, and
  // the neighbouring value must stay as it was.
  WriteServerSettingsValue("QXS_GDI_2", "FALSE:TRUE:9100:TRUE");
  EXPECT_EQ(ReadServerSettingsValue("QXS_GDI_2").value_or("-"), "FALSE:TRUE:9100:TRUE");
  EXPECT_EQ(ReadServerSettingsValue("QXS_GDI").value_or("-"), "TRUE:TRUE:7000");
}

// ---------------------------------------------------------------------------
// Printer slots

using PrinterSlots = ServerRegistryTest;

// Builds one registry section; n = 3 gives a key ending in "Drukarka3". Each line in `values` must
// bring its own line end, as the one added here makes the blank line that closes the section.
// Backslashes inside values have to be doubled for the registry text.
std::string Slot(const char* root, int n, const std::string& values) {
  return std::string("[") + root + "\\Software\\Norvel\\MokWin\\Etykiety\\Drukarka" + std::to_string(n) + "]\r\n" +
         values + "\r\n";
}

TEST(PrinterSlotText, SerialPorts) {
  // Parity shrinks to its first letter and "1.0" to "1", while "1.5" keeps its fraction. An empty
  // parity leaves its field empty but still in place.
  EXPECT_EQ(SerialPrinterText("COM2", "9600", "None", "8", "1.0"), "COM2 baud=9600 parity=N data=8 stop=1");
  EXPECT_EQ(SerialPrinterText("COM1", "19200", "Even", "7", "2.0"), "COM1 baud=19200 parity=E data=7 stop=2");
  EXPECT_EQ(SerialPrinterText("COM1", "9600", "", "8", "1.5"), "COM1 baud=9600 parity= data=8 stop=1.5");
}

TEST_F(PrinterSlots, CurrentUserFirstThenLowestNumber) {
  WriteRegistry("HKEY_LOCAL_MACHINE",
                Slot("HKEY_LOCAL_MACHINE", 0,
                     "\"Sterownik\"=\"QXS_GDI\"\r\n\"Katalog\"=\"C:\\\\M\"\r\n\"Format\"=\"m\"\r\n"
                     "\"RodzajDrukarki\"=\"D\"\r\n\"Driver\"=\"MachinePrinter\"\r\n"));
  WriteRegistry("HKEY_CURRENT_USER",
                Slot("HKEY_CURRENT_USER", 1,
                     "\"Sterownik\"=\"QXS_SYS1\"\r\n\"Katalog\"=\"x\"\r\n\"Format\"=\"x\"\r\n") +
                    Slot("HKEY_CURRENT_USER", 3,
                         "\"Sterownik\"=\"qxs_gdi\"\r\n\"Katalog\"=\"C:\\\\Etykiety\\\\\"\r\n"
                         "\"Format\"=\"cena\"\r\n\"RodzajDrukarki\"=\"S\"\r\n\"PortCOM\"=\"COM2\"\r\n"
                         "\"BaudRate\"=\"9600\"\r\n\"Parity\"=\"None\"\r\n\"ByteSize\"=\"8\"\r\n"
                         "\"StopBits\"=\"1.0\"\r\n") +
                    Slot("HKEY_CURRENT_USER", 5,
                         "\"Sterownik\"=\"QXS_GDI\"\r\n\"Katalog\"=\"later\"\r\n\"Format\"=\"x\"\r\n"));
  // Slots 0 (machine), 3 and 5 (user) all name this server. Slot 3 wins: the root is weighed
  // before the number, or machine slot 0 would be taken.
  std::optional<TPrinterSlot> s = FindPrinterSlot("QXS_GDI");
  ASSERT_TRUE(s);
  // A backslash is always put between folder and name.
  EXPECT_EQ(s->label, "C:\\Etykiety\\\\cena.qxs");
  EXPECT_TRUE(s->hasPrinter);
  EXPECT_EQ(s->printer, "COM2 baud=9600 parity=N data=8 stop=1");

  s = FindPrinterSlot("QXS_SYS1");  // kind missing: the printer stays as it was
  ASSERT_TRUE(s);
  EXPECT_EQ(s->label, "x\\x.qxs");
  EXPECT_FALSE(s->hasPrinter);

  EXPECT_FALSE(FindPrinterSlot("QXS_GDI_9"));
}

TEST_F(PrinterSlots, KindsSlot19AndFaultySlots) {
  WriteRegistry(
      "HKEY_LOCAL_MACHINE",
      // A value of another type: the slot is not taken, nothing of it is used.
      Slot("HKEY_LOCAL_MACHINE", 0,
           "\"Sterownik\"=\"QXS_GDI\"\r\n\"Katalog\"=\"bad\"\r\n\"Format\"=\"bad\"\r\n"
           "\"RodzajDrukarki\"=\"D\"\r\n\"Driver\"=dword:00000001\r\n") +
          // No label file at all: skipped.
          Slot("HKEY_LOCAL_MACHINE", 1, "\"Sterownik\"=\"QXS_GDI\"\r\n\"RodzajDrukarki\"=\"D\"\r\n\"Driver\"=\"x\"\r\n") +
          Slot("HKEY_LOCAL_MACHINE", 2,
               "\"Sterownik\"=\"QXS_GDI\"\r\n\"Katalog\"=\"/srv/etykiety\"\r\n\"Format\"=\"a\"\r\n"
               "\"RodzajDrukarki\"=\"d\"\r\n\"Driver\"=\"ignored\"\r\n") +
          Slot("HKEY_LOCAL_MACHINE", 4,
               "\"Sterownik\"=\"QXS_GDI_R\"\r\n\"Katalog\"=\"k\"\r\n\"Format\"=\"f\"\r\n"
               "\"RodzajDrukarki\"=\"R\"\r\n\"PortLPT\"=\"LPT1\"\r\n") +
          Slot("HKEY_LOCAL_MACHINE", 18,
               "\"Sterownik\"=\"QXS_GDI_D\"\r\n\"Katalog\"=\"k\"\r\n\"Format\"=\"f\"\r\n"
               "\"RodzajDrukarki\"=\"D\"\r\n\"Driver\"=\"PDF\"\r\n") +
          Slot("HKEY_LOCAL_MACHINE", 19, "\"Sterownik\"=\"QXS_GDI_19\"\r\n\"Katalog\"=\"k\"\r\n\"Format\"=\"f\"\r\n"));
  // Slots 0 and 1 name the same server but are passed over, so a faulty slot must not end the
  // search before it reaches slot 2.
  std::optional<TPrinterSlot> s = FindPrinterSlot("QXS_GDI");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->label, "/srv/etykiety\\a.qxs");
  EXPECT_FALSE(s->hasPrinter);  // kind "d" is not a kind
  EXPECT_EQ(FindPrinterSlot("QXS_GDI_R").value_or(TPrinterSlot{}).printer, "LPT1");
  EXPECT_EQ(FindPrinterSlot("QXS_GDI_D").value_or(TPrinterSlot{}).printer, "PDF");
  // Slot 18 was found above and slot 19 is not, though it has a folder and a name: 18 is the last
  // number looked at.
  EXPECT_FALSE(FindPrinterSlot("QXS_GDI_19"));
}

TEST(ServerIdentity, FromProgramName) {
  struct Case {
    const char* path;
    const char* identity;
    bool accepted;
  } cases[] = {
      {"/opt/qx/qxs_gdi", "QXS_GDI", true},
      {"qxs_gdi.exe", "QXS_GDI", true},
      {"C:\\Program Files\\Qxs_Sys_Sklep2.exe", "QXS_SYS_SKLEP2", true},
      {"./qxs_gdi.test.exe", "QXS_GDI", true},
      {"/tmp/x/qxs_gdi_2", "QXS_GDI_2", true},
      {"QXS_SYS1", "QXS_SYS1", true},
      {"/tmp/x/serwer", "SERWER", false},
      {"/tmp/x/qxs_dpl", "QXS_DPL", false},
      {"/tmp/qxs_gdi.d/serwer", "SERWER", false},
  };
  for (const Case& c : cases) {
    // The identity is the last path part, cut at its first dot and put in capitals:
    // "./qxs_gdi.test.exe" gives "QXS_GDI". Both slash kinds separate, and a folder called
    // "qxs_gdi.d" must not count. A refused name still yields its identity, since acceptance is a
    // separate check.
    EXPECT_EQ(ServerIdentityFromPath(c.path), c.identity) << c.path;
    EXPECT_EQ(IsAcceptedServerIdentity(ServerIdentityFromPath(c.path)), c.accepted) << c.path;
  }
}

}  // namespace
