// Text output: character sets, frame characters, style, line and document
// sequences, the host's sequences, the plain text export, the output
// buffer, port output, and pages read back by an ESC/P reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/errors/print_errors.h"
#include "lib/foundation/m_file.h"
#include "lib/print/m_printer.h"
#include "lib/print/tests/escp_reader.h"
#include "lib/print/tests/printer_fixture.h"
#include "platform/comm/comm.h"
#include "platform/comm/pty_pair.h"
#include "platform/rtl/codepage_tables.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;
using namespace qx::rtl::tables;

namespace {

// Turns a UTF-8 literal into ANSI bytes. The tests below index and iterate the result byte by
// byte, so a Polish letter has to come out as one byte, as in A("ł")[0].
std::string A(const char* utf8) { return Utf8ToAnsi(utf8); }

class TextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name plus process id keep the directories of different tests and of parallel runs
    // apart, so remove_all in TearDown cannot delete another run's output.
    dir_ = fs::path(::testing::TempDir()) / (std::string("qx_textout_") + info->name() + "_" +
                                             std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What the text output writes into the printer's file while body runs,
  // flushed at the end; print mode or plain text export.
  std::string Capture(bool exportMode, const std::function<void()>& body) {
    const std::string path = (dir_ / "out.prn").string();
    printer_.File()->SetPath(path);
    printer_.File()->Open();
    // Several tests call Capture more than once with the same out.prn and compare just the bytes
    // of the latest run, so whatever an earlier run left must be gone before body starts.
    printer_.File()->SetEof();
    // The export flag has an effect only while the printer's file is active. Once Capture has
    // closed the file, conversions go by CharSet again, whatever mode was set here.
    printer_.SetExportMode(exportMode);
    body();
    // The flush has to come before Close. It moves the output buffer into the pending file block
    // and writes that block; with the file already closed the block would be dropped instead.
    printer_.PrintBuffer("", nullptr, true);
    printer_.File()->Close();
    // Binary mode keeps CR LF pairs and NUL bytes as they were written, so the expected strings
    // can be compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TMPrinter printer_;
  fs::path dir_;
};

// Places text on a map line from column 1, in one style.
void Put(TMPrintCharMap& map, int line, int column, const std::string& text, TFontStyles style = TFontStyles()) {
  // One byte fills one cell, so column + text.size() - 1 must still lie inside the map: the
  // returned cell is used unchecked. Put takes line before column, while Chars takes column before
  // line.
  for (size_t i = 0; i < text.size(); ++i) map.Chars(column + static_cast<int>(i), line)->PutCharacter(style, text[i]);
}

TEST_F(TextOutputTest, PolishLettersInEveryCharacterSet) {
  const std::string letters = A("ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
  struct Row {
    TMPrintCharSet set;
    bool exportMode;
    std::string expected;
  };
  // In the overstrike set a letter prints as base letter, backspace and accent mark, so ł is the
  // three bytes l, 08, slash. The plain text export of the same set keeps just the base letter,
  // since a text file has no print head to move back.
  const Row rows[] = {
      {pchsAnsi, false, letters},
      {pchsGeneralAscii, false,
       "A\b,C\b'E\b,L\b/N\b'O\b'S\b'Z\b'Z\b-a\b,c\b'e\b,l\b/n\b'o\b's\b'z\b'z\b-"},
      {pchsGeneralAscii, true, "ACELNOSZZacelnoszz"},
      {pchsLatin, false, "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"},
      {pchsMazovia, false, "\x8F\x95\x90\x9C\xA5\xA3\x98\xA1\xA0\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7"},
  };
  for (const Row& row : rows) {
    // Both properties get the row's set because the active one depends on the mode: ExportCharSet
    // in an export, CharSet otherwise.
    printer_.CharSet = printer_.ExportCharSet = row.set;
    const std::string out = Capture(row.exportMode, [&] {
      // The added "x1 " checks that bytes which are not Polish letters pass through each set
      // unchanged.
      for (char c : letters + "x1 ") {
        AnsiString one;
        TVexSetOfIntegers nul(100);
        // A stale position is planted so that the check after CharConversion shows that the call
        // empties the set instead of adding to it.
        nul.Add(0);
        printer_.CharConversion(one, nul, c);
        EXPECT_TRUE(nul.GetIsEmpty());
        printer_.PrintBuffer(one, nullptr, false);
      }
    });
    EXPECT_EQ(out, row.expected + "x1 ") << "set " << row.set << " export " << row.exportMode;
  }
  // Export converts with ExportCharSet, printing with CharSet.
  printer_.CharSet = pchsGeneralAscii;
  // The two sets differ on purpose. No file is active at the first conversion, so ł follows
  // CharSet and becomes an overstrike; inside Capture(true, ...) ż follows ExportCharSet and
  // becomes the Mazovia byte A7.
  printer_.ExportCharSet = pchsMazovia;
  AnsiString out;
  TVexSetOfIntegers nul(100);
  printer_.CharConversion(out, nul, A("ł")[0]);
  EXPECT_EQ(out, "l\b/");
  EXPECT_EQ(Capture(true, [&] {
              printer_.CharConversion(out, nul, A("ż")[0]);
              printer_.PrintBuffer(out, nullptr, false);
            }),
            "\xA7");
}

TEST_F(TextOutputTest, FrameCharacters) {
  struct Row {
    TMPrintCharSet set;
    TRect frame;
    unsigned char expected;
  };
  // A frame lists left, top, right and bottom, with 0 for no line, 1 for single and 2 for double.
  // Once a side is double the single sides are ignored: (1, 2, 1, 2) leaves top and bottom and
  // gives BA, while (1, 0, 1, 2) leaves only the bottom, which has no character of its own and
  // prints a blank. The pchsAnsi rows use plus, bar and minus instead.
  const Row rows[] = {
      {pchsLatin, TRect(1, 0, 1, 2), 0x20},  // only the double counts, and it is alone
      {pchsLatin, TRect(2, 2, 2, 1), 0xCA},
      {pchsLatin, TRect(1, 1, 1, 1), 0xC5},
      {pchsAnsi, TRect(1, 1, 1, 1), '+'},
      {pchsAnsi, TRect(0, 0, 0, 0), ' '},
      {pchsAnsi, TRect(0, 1, 0, 1), '|'},
      {pchsAnsi, TRect(0, 1, 0, 0), '|'},
      {pchsAnsi, TRect(1, 0, 1, 0), '-'},
      {pchsAnsi, TRect(0, 0, 1, 1), '+'},
      {pchsGeneralAscii, TRect(1, 0, 1, 0), 0xC4},
      {pchsGeneralAscii, TRect(0, 1, 0, 1), 0xB3},
      {pchsGeneralAscii, TRect(0, 0, 1, 1), 0xDA},
      {pchsGeneralAscii, TRect(1, 0, 0, 1), 0xBF},
      {pchsGeneralAscii, TRect(0, 1, 1, 0), 0xC0},
      {pchsGeneralAscii, TRect(1, 1, 0, 0), 0xD9},
      {pchsGeneralAscii, TRect(0, 1, 1, 1), 0xC3},
      {pchsGeneralAscii, TRect(1, 1, 0, 1), 0xB4},
      {pchsGeneralAscii, TRect(1, 0, 1, 1), 0xC2},
      {pchsGeneralAscii, TRect(1, 1, 1, 0), 0xC1},
      {pchsGeneralAscii, TRect(1, 0, 0, 0), 0x20},
      {pchsMazovia, TRect(2, 0, 2, 0), 0xCD},
      {pchsMazovia, TRect(0, 2, 0, 2), 0xBA},
      {pchsMazovia, TRect(0, 0, 2, 2), 0xC9},
      {pchsMazovia, TRect(2, 0, 0, 2), 0xBB},
      {pchsMazovia, TRect(0, 2, 2, 0), 0xC8},
      {pchsMazovia, TRect(2, 2, 0, 0), 0xBC},
      {pchsMazovia, TRect(0, 2, 2, 2), 0xCC},
      {pchsMazovia, TRect(2, 2, 0, 2), 0xB9},
      {pchsMazovia, TRect(2, 0, 2, 2), 0xCB},
      {pchsMazovia, TRect(2, 2, 2, 2), 0xCE},
      {pchsMazovia, TRect(1, 2, 1, 2), 0xBA},
  };
  for (const Row& row : rows) {
    printer_.CharSet = row.set;
    // The cast matters where char is signed: C4 would otherwise compare as a negative number
    // against the unsigned expectation.
    EXPECT_EQ(static_cast<unsigned char>(printer_.FrameToChar(row.frame)), row.expected)
        << row.set << ": " << row.frame.Left << row.frame.Top << row.frame.Right << row.frame.Bottom;
  }
}

TEST_F(TextOutputTest, StylesSwitchWhereTheyChange) {
  printer_.CharSet = pchsAnsi;
  TMPrintCharMap map(12, 3);
  const TFontStyles boldUnderline = TFontStyles() << fsBold << fsUnderline;
  Put(map, 1, 1, "ab", boldUnderline);
  Put(map, 1, 4, "x");
  Put(map, 1, 5, "c", TFontStyles() << fsBold);
  Put(map, 1, 6, "d", TFontStyles() << fsItalic);
  std::string out = Capture(false, [&] { printer_.PrintPageMapLine(&map, 1); });
  // The explicit length of 24 is needed because the underline-off sequence holds a NUL, which
  // would end the literal early. Column 3 is empty, so underline and bold are switched off before
  // its blank. The "x" has an empty style and therefore adds no sequence around itself.
  EXPECT_EQ(out, std::string("\x1B\x45\x1B\x2D\x01" "ab\x1B\x2D\x00\x1B\x46 x\x1B\x45" "c\x1B\x46\x1B\x34" "d\x1B\x35", 24));
  // Trailing empty cells go; spaces written into cells and frames stay.
  TMPrintCharMap map2(12, 3);
  // Columns 1 to 3 hold "a" and two real spaces, 4 and 5 are empty and 6 holds the frame. Trimming
  // stops at column 6, so four blanks stand between the letter and the frame character.
  Put(map2, 1, 1, "a  ");
  map2.Chars(6, 1)->PutFrame(1, 0, 1, 0);
  printer_.CharSet = pchsGeneralAscii;
  EXPECT_EQ(Capture(false, [&] { printer_.PrintPageMapLine(&map2, 1); }), "a    \xC4");
  EXPECT_EQ(Capture(false, [&] { printer_.PrintPageMapLine(&map2, 2); }), "");
}

TEST_F(TextOutputTest, LineSequencesAndNulBytes) {
  printer_.CharSet = pchsAnsi;
  // With a height of 5 the printed lines are 1 to 3. The maps differ in width but must agree in
  // line numbers, since a line is taken from one map or the other.
  TMPrintCharMap normal(6, 5), condensed(8, 5);
  Put(normal, 1, 1, "N");
  Put(condensed, 2, 1, "C");
  Put(normal, 2, 1, "lost");  // a condensed line prints from the condensed map only
  const std::string normalLine = std::string("\x12\x1B\x74\x01\x1B\x36");
  const std::string condensedBegin = std::string("\x1B\x78\x00\x1B\x0F", 5);
  const std::string condensedEnd = normalLine + "\r\n";
  EXPECT_EQ(Capture(false, [&] { printer_.PrintPageMaps(&normal, &condensed, -1, -1); }),
            normalLine + "N\r\n" + condensedBegin + "C" + condensedEnd + normalLine + "\r\n");
  // The empty line between body and footer is dropped when paper is saved.
  EXPECT_EQ(Capture(false, [&] { printer_.PrintPageMaps(&normal, &condensed, 2, 3); }),
            normalLine + "N\r\n" + condensedBegin + "C" + condensedEnd);
  EXPECT_EQ(Capture(true, [&] { printer_.PrintPageMaps(&normal, &condensed, -1, -1); }), "N\r\nC\r\n\r\n");
}

TEST_F(TextOutputTest, FormFeedPolicies) {
  struct Row {
    TMPrintFormFeedOption option;
    std::string expected;
  };
  const Row rows[] = {
      {mffNo, "\x1B\x32" "1" "2"},
      {mffLastPage, "\x1B\x32" "1" "2\x0C"},
      {mffEveryPage, "\x1B\x32" "1\x0C" "2\x0C"},
      {mffNoLastPage, "\x1B\x32" "1\x0C" "2"},
  };
  for (const Row& row : rows) {
    printer_.FormFeed = row.option;
    const std::string out = Capture(false, [&] {
      // ConcatenateSpecialBuffer appends, so text and positions start fresh for each sequence;
      // otherwise the earlier bytes would be sent again.
      auto seq = [&](TMPrintSpecialBuffer kind) {
        AnsiString text;
        TVexSetOfIntegers nul(100);
        printer_.ConcatenateSpecialBuffer(text, nul, kind, TFontStyles(), 0, TRect());
        printer_.PrintBuffer(text, &nul, false);
      };
      seq(psbBeginDoc);
      printer_.PrintBuffer("1", nullptr, false);
      seq(psbPageBreak);
      printer_.PrintBuffer("2", nullptr, false);
      seq(psbEndDoc);
    });
    EXPECT_EQ(out, row.expected) << row.option;
  }
}

TEST_F(TextOutputTest, HostSequencesAndExportMode) {
  std::vector<TMPrintSpecialBuffer> asked;
  // The handler answers some kinds and leaves handled false for the rest, which then get the
  // default bytes. The letter "a" and the start of a normal line take that path.
  printer_.OnGetSpecialBuffer.Code = [&](TMPrinter*, AnsiString& text, TVexSetOfIntegers& nul, bool& handled,
                                         TMPrintSpecialBuffer kind, TFontStyles, char character, const TRect&) {
    asked.push_back(kind);
    if (kind == psbBeginDoc) {
      // The "#" at index 1500 is a placeholder. Its index is put into nul, and PrintBuffer writes
      // a NUL byte there.
      text = std::string(1500, 'h') + "#";
      nul.Add(1500);
      handled = true;
    } else if (kind == psbEndNormalLine) {
      handled = true;  // empty: suppresses CR LF
    } else if (kind == psbTranslateCharacter && character == 'q') {
      text = "Q";
      handled = true;
    }
  };
  TMPrintCharMap normal(6, 3), condensed(6, 3);
  Put(normal, 1, 1, "qa");
  auto run = [&] {
    AnsiString text;
    TVexSetOfIntegers nul(100);
    printer_.ConcatenateSpecialBuffer(text, nul, psbBeginDoc, TFontStyles(), 0, TRect());
    printer_.PrintBuffer(text, &nul, false);
    printer_.PrintPageMaps(&normal, &condensed, -1, -1);
  };
  printer_.CharSet = pchsAnsi;
  // Printing: the host's 1,501 bytes go out whole, the NUL in place.
  const std::string printed = Capture(false, run);
  EXPECT_EQ(printed, std::string(1500, 'h') + std::string(1, '\0') + "\x12\x1B\x74\x01\x1B\x36Qa");
  // The order shows how a line is built: begin line, begin style, the two letters, end style, end
  // line. A style begin is asked for although the style is empty. No psbEndDoc appears because run
  // does not send one.
  EXPECT_EQ(asked, (std::vector<TMPrintSpecialBuffer>{psbBeginDoc, psbBeginNormalLine, psbBeginStyle,
                                                      psbTranslateCharacter, psbTranslateCharacter, psbEndStyle,
                                                      psbEndNormalLine}));
  // Export: no document, line or style sequences are asked for, only the
  // translations; lines end with CR LF.
  asked.clear();
  EXPECT_EQ(Capture(true, run), "Qa\r\n");
  EXPECT_EQ(asked, (std::vector<TMPrintSpecialBuffer>{psbTranslateCharacter, psbTranslateCharacter}));
}

TEST_F(TextOutputTest, OutputBufferWritesPerLineAndNeverCuts) {
  // Without port and file the bytes are dropped.
  printer_.PrintBuffer("abc\r\n", nullptr, true);
  EXPECT_EQ(printer_.OutputBufferCount(), 0);
  // 2,500 bytes exceed the output buffer, so the text crosses a block edge without any CR LF to
  // trigger a write.
  std::string big(2500, 'x');
  big[10] = '_';
  TVexSetOfIntegers nul(100);
  nul.Add(10);
  // The character at index 2000 is an ordinary "x", unlike the underscore at 10. That shows the
  // replacement goes by position and not by the character found there.
  nul.Add(2000);
  std::string expected = big;
  expected[10] = '\0';
  expected[2000] = '\0';
  EXPECT_EQ(Capture(false, [&] {
              printer_.PrintBuffer(big, &nul, false);
              // The buffer holds 2,048 bytes. The first full block has left for the file stage and
              // 452 bytes stay behind until Capture flushes.
              EXPECT_EQ(printer_.OutputBufferCount(), 2500 - 2048);
            }),
            expected);
}

TEST_F(TextOutputTest, FileOutputIsWholeAtEveryFlush) {
  // Lines bound for the file wait for a block; a flush writes all of them,
  // and the file then holds every byte in order.
  const std::string path = (dir_ / "lines.prn").string();
  printer_.File()->SetPath(path);
  printer_.File()->Open();
  printer_.File()->SetEof();
  std::string expected;
  auto fileSize = [&] { return static_cast<std::size_t>(fs::file_size(path)); };
  for (int i = 0; i < 3000; ++i) {
    // The run of dots varies the line length, so the points where pending lines reach the block
    // size fall at changing places within the sequence.
    const std::string line = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.') + "\r\n";
    printer_.PrintBuffer(line, nullptr, false);
    expected += line;
    // After a flush in mid-run the size on disk must equal all bytes produced so far; later lines
    // then have to continue from there without loss or repetition.
    if (i == 1500) {
      printer_.PrintBuffer("", nullptr, true);
      EXPECT_EQ(fileSize(), expected.size());
    }
  }
  EXPECT_GT(fileSize(), 0u);  // blocks went out before the end
  // "tail" has no CR LF and does not fill the buffer, so the flush has to carry it through both
  // stages, the output buffer and the pending file block.
  printer_.PrintBuffer("tail", nullptr, true);
  expected += "tail";
  printer_.File()->Close();
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), expected);
}

TEST_F(TextOutputTest, PortOutputAndItsFailures) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  const std::string regDir = (dir_ / "reg").string();
  ::setenv("QX_REGISTRY_DIR", regDir.c_str(), 1);
  pty.MapAs("COM7");
  HANDLE port = OpenPort("COM7");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  printer_.SetPortHandle(port);
  // The CR LF releases the first ten bytes at once, while "rest" stays in the buffer until the
  // flush. The read in between proves that a line does not wait for later data.
  printer_.PrintBuffer("line one\r\nrest", nullptr, false);
  EXPECT_EQ(pty.Read(10, 5000), "line one\r\n");
  printer_.PrintBuffer("", nullptr, true);
  EXPECT_EQ(pty.Read(4, 5000), "rest");
  // A printer that takes nothing: the write stalls and reports less.
  SetPortStallLimit(300);
  bool incomplete = false;
  try {
    // Nobody reads the far end here, so its capacity runs out at some point. The loop is bounded
    // at 4 MiB, which makes the test fail instead of hanging if no error comes.
    for (int i = 0; i < 4096 && !incomplete; ++i) printer_.PrintBuffer(std::string(1024, 'z'), nullptr, false);
  } catch (const EMPrintError& e) {
    incomplete = true;
    // Error 953 is the outer report of any failed port write; its inner exception tells the cause,
    // here 954 for fewer bytes written than asked.
    EXPECT_EQ(e.Code(), 953);
    const auto* inner = dynamic_cast<const EMPrintError*>(e.InnerException());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Code(), 954);
    // The buffer count is reset before the write, so the block that failed is not sent again by
    // the next call.
    EXPECT_EQ(printer_.OutputBufferCount(), 0);
  }
  EXPECT_TRUE(incomplete);
  // A printer that is gone: the failed write is the inner cause.
  pty.CloseFar();
  try {
    printer_.PrintBuffer("x\r\n", nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const EMPrintError& e) {
    EXPECT_EQ(e.Code(), 953);
    ASSERT_NE(e.InnerException(), nullptr);
    // The inner code starts with "L/" here, which sets a failed system call apart from the short
    // count tested above.
    EXPECT_EQ(e.InnerException()->VexCode().substr(0, 2), "L/");
  }
  // The stall limit is set through a free function and not on the handle, so it is raised again
  // for whatever runs later in this process.
  SetPortStallLimit(30000);
  // The printer lets go of the handle before it is closed, so it never holds a closed one.
  printer_.SetPortHandle(nullptr);
  CloseHandle(port);
  ::unsetenv("QX_REGISTRY_DIR");
}

// ---- pages read back

struct SetTable {
  TMPrintCharSet set;
  const char16_t (*table)[256];
};

// The character sets with the reader's table for each: the printers' own
// tables, code page 852, Mazovia as the target printers hold it (Ż at A0,
// Ź at A1), and for the overstrike set the box characters of code page 437.
const std::vector<SetTable>& Sets() {
  // The returned list keeps pointers to these arrays, so they need static storage. The initializer
  // of sets fills them once, on the first call.
  static char16_t mazoviaPrinter[256];
  static char16_t generalAscii[256];
  static const std::vector<SetTable> sets = [] {
    for (int b = 0; b < 256; ++b) {
      mazoviaPrinter[b] = kMazoviaToUnicode[b];
      generalAscii[b] = kMazoviaToUnicode[b];
    }
    // These two entries must match the bytes that the printer's conversion table emits for Ż and
    // Ź; if just one side changes, the letters read back swapped.
    mazoviaPrinter[0xA0] = u'Ż';
    mazoviaPrinter[0xA1] = u'Ź';
    return std::vector<SetTable>{{pchsAnsi, &kCp1250ToUnicode},
                                 {pchsGeneralAscii, &generalAscii},
                                 {pchsLatin, &kCp852ToUnicode},
                                 {pchsMazovia, &mazoviaPrinter}};
  }();
  return sets;
}

// The Unicode character a frame cell should print as.
char32_t BoxFor(int l, int t, int r, int b, TMPrintCharSet set) {
  // The set without box characters has no blank for half-lines: a lone top or bottom still gives a
  // bar, and a lone left or right a minus.
  if (set == pchsAnsi) {
    if (!l && !t && !r && !b) return U' ';
    if (!l && !r) return U'|';
    return t || b ? U'+' : U'-';
  }
  const bool dbl = l == 2 || t == 2 || r == 2 || b == 2;
  // Comparing with k drops the single sides as soon as one side is double. For (1, 0, 1, 2) k is 2
  // and only bottom matches, so d is 8, which is a blank in the double row.
  const int k = dbl ? 2 : 1;
  const unsigned d = (l == k ? 1u : 0u) | (t == k ? 2u : 0u) | (r == k ? 4u : 0u) | (b == k ? 8u : 0u);
  // By directions: left 1, top 2, right 4, bottom 8; nothing or a lone
  // half-line prints a blank.
  static const std::u32string single = U"   ┘ ─└┴ ┐│┤┌┬├┼";
  static const std::u32string dubl = U"   ╝ ═╚╩ ╗║╣╔╦╠╬";
  return (dbl ? dubl : single)[d];
}

// The lines a page's maps should print as, trailing blanks left out.
std::vector<escp::Line> Expected(TMPrintCharMap& normal, TMPrintCharMap& condensed, TMPrintCharSet set) {
  std::vector<escp::Line> lines;
  const int last = std::min(normal.Height(), condensed.Height()) - 1;
  for (int i = 1; i < last; ++i) {
    escp::Line line;
    // One filled cell in the condensed map makes the whole line condensed, and the normal map's
    // content on that line is ignored.
    line.condensed = !condensed.IsLineEmpty(i);
    TMPrintCharMap& map = line.condensed ? condensed : normal;
    for (int c = 1; c < map.Width() - 1; ++c) {
      const TMPrintChar* cell = map.Chars(c, i);
      escp::Cell out;
      int l, t, r, b;
      // A character takes precedence over a frame in the same cell. A cell with neither stays a
      // default Cell, which counts as a blank.
      if (cell->Character) {
        out.ch = AnsiCharToWide(cell->Character);
        out.attrs = (cell->Style.Contains(fsBold) ? unsigned{escp::kBold} : 0u) |
                    (cell->Style.Contains(fsItalic) ? unsigned{escp::kItalic} : 0u) |
                    (cell->Style.Contains(fsUnderline) ? unsigned{escp::kUnderline} : 0u);
      } else if (cell->GetFinalFrame(l, t, r, b)) {
        out.ch = BoxFor(l, t, r, b, set);
      }
      line.cells.push_back(out);
    }
    lines.push_back(line);
  }
  return lines;
}

// Trailing blanks make no difference on paper.
escp::Line Trimmed(escp::Line line) {
  while (!line.cells.empty() && line.cells.back() == escp::Cell()) line.cells.pop_back();
  // A line without visible cells looks the same in either pitch, so the flag is cleared to let two
  // blank lines compare equal.
  if (line.cells.empty()) line.condensed = false;
  return line;
}

TEST_F(TextOutputTest, PagesReadBackThroughAnEscpReader) {
  // Two pages: a framed table of normal lines with Polish text and styles,
  // a condensed line, double frames, blank lines.
  TMPrintCharMap n1(22, 9), c1(32, 9), n2(22, 9), c2(32, 9);
  for (int c = 1; c <= 12; ++c) {
    const bool corner = c == 1 || c == 12;
    n1.Chars(c, 1)->PutFrame(c > 1 ? 1 : 0, 0, c < 12 ? 1 : 0, corner ? 1 : 0);
    n1.Chars(c, 3)->PutFrame(c > 1 ? 1 : 0, corner ? 1 : 0, c < 12 ? 1 : 0, 0);
  }
  n1.Chars(1, 2)->PutFrame(0, 1, 0, 1);
  n1.Chars(12, 2)->PutFrame(0, 1, 0, 1);
  Put(n1, 2, 2, A("Zażółć"), TFontStyles() << fsBold);
  Put(n1, 2, 8, A("gęś"), TFontStyles() << fsItalic << fsUnderline);
  Put(c1, 5, 1, A("Condensed ŹŻźż line"));
  Put(n2, 1, 3, A("ĄĆĘŁŃÓŚ ąćęłńóś"));
  for (int c = 1; c <= 6; ++c) n2.Chars(c, 3)->PutFrame(c > 1 ? 2 : 0, 0, c < 6 ? 2 : 0, 2);
  for (int l = 4; l <= 6; ++l) n2.Chars(1, l)->PutFrame(0, 2, 0, l < 6 ? 2 : 0);
  Put(n2, 5, 3, "end", TFontStyles() << fsUnderline);

  for (const SetTable& s : Sets()) {
    printer_.CharSet = s.set;
    printer_.FormFeed = mffEveryPage;
    const std::string out = Capture(false, [&] {
      AnsiString text;
      TVexSetOfIntegers nul(100);
      printer_.ConcatenateSpecialBuffer(text, nul, psbBeginDoc, TFontStyles(), 0, TRect());
      printer_.PrintBuffer(text, &nul, false);
      printer_.PrintPageMaps(&n1, &c1, -1, -1);
      // The text is emptied because the next sequence is appended to it, and the start of the
      // document would otherwise go out twice.
      text.clear();
      printer_.ConcatenateSpecialBuffer(text, nul, psbPageBreak, TFontStyles(), 0, TRect());
      printer_.PrintBuffer(text, &nul, false);
      printer_.PrintPageMaps(&n2, &c2, 4, 6);  // two lines saved before the footer
      text.clear();
      printer_.ConcatenateSpecialBuffer(text, nul, psbEndDoc, TFontStyles(), 0, TRect());
      printer_.PrintBuffer(text, &nul, true);
    });
    const escp::Result r = escp::Read(out, *s.table);
    ASSERT_TRUE(r.ok) << "set " << s.set << ": " << r.error;
    // The document begins with ESC 2, which selects a line spacing of one sixth of an inch.
    EXPECT_TRUE(r.lineSpacingSixth);
    // mffEveryPage sends a form feed after the second page too, and that last one must not count
    // as a third sheet.
    ASSERT_EQ(r.sheets.size(), 2u) << s.set;
    std::vector<escp::Line> page2 = Expected(n2, c2, s.set);
    // A height of 9 gives seven lines, and the gap from 4 to 6 takes two of them off the end. The
    // lines dropped are the last ones of the map, not those inside the gap.
    page2.resize(page2.size() - 2);
    const std::vector<escp::Line> expected[2] = {Expected(n1, c1, s.set), page2};
    for (int p = 0; p < 2; ++p) {
      const auto& got = r.sheets[static_cast<size_t>(p)].lines;
      ASSERT_EQ(got.size(), expected[p].size()) << "set " << s.set << " page " << p;
      for (size_t i = 0; i < got.size(); ++i) {
        const escp::Line g = Trimmed(got[i]), e = Trimmed(expected[p][i]);
        EXPECT_EQ(g.Text(), e.Text()) << "set " << s.set << " page " << p << " line " << i;
        EXPECT_EQ(g.cells, e.cells) << "set " << s.set << " page " << p << " line " << i;
        EXPECT_EQ(g.condensed, e.condensed) << "set " << s.set << " page " << p << " line " << i;
      }
    }
  }
  // A command the reader does not know fails it.
  EXPECT_FALSE(escp::Read("ab\x1B" "Zc", kCp1250ToUnicode).ok);
}

// A band of a framed cell around one field of text in one style.
std::unique_ptr<TMPrintBand> FramedBand(int width, int frame, TFontStyles style, bool condensed,
                                        TMPrintField** textField) {
  auto band = std::make_unique<TMPrintBand>(nullptr);
  // The outer columns and rows, one character each, carry the frame, so a band is width + 2
  // characters wide and three lines high.
  for (int w : {1, width, 1}) band->Columns()->Add()->SetTextWidth(w);
  for (int i = 0; i < 3; ++i) band->Rows()->Add()->SetTextHeight(1);
  // The same two indices choose columns and rows, which works because the grid is three by three
  // and both fields lie on its diagonal.
  auto span = [&](TMPrintField* f, int c0, int c1) {
    f->SetColBegin(band->Columns()->GetColumns(c0));
    f->SetColEnd(band->Columns()->GetColumns(c1));
    f->SetRowBegin(band->Rows()->GetRows(c0));
    f->SetRowEnd(band->Rows()->GetRows(c1));
  };
  TMPrintField* box = band->Fields()->Add();
  span(box, 0, 2);
  for (int side = 0; side < 4; ++side) box->SetTextFrame(side, frame);
  TMPrintField* text = band->Fields()->Add();
  span(text, 1, 1);
  TMPrintStyle* s = band->Styles()->Add();
  s->SetTextModeStyle(style);
  text->SetStyle(s);
  band->SetTextCondensed(condensed);
  *textField = text;
  return band;
}

// Whole documents printed to a printer file read back, page by page, as
// the pages' own character maps hold them.
TEST_F(PrinterTest, DocumentsReadBackThroughAnEscpReader) {
  TMPrintField* normalText = nullptr;
  TMPrintField* condensedText = nullptr;
  // With their frames the bands are 20 and 32 characters wide and fit the page widths of 24 and 40
  // set below.
  auto normal = FramedBand(18, 1, TFontStyles() << fsBold, false, &normalText);
  auto condensed = FramedBand(30, 2, TFontStyles() << fsItalic << fsUnderline, true, &condensedText);
  normal->OnPlacement.Code = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
    normalText->Lines()->Clear();
    normalText->Lines()->Add(Utf8ToAnsi("Zażółć gęślą ") + std::to_string(d.RecordIndex));
  };
  condensedText->Lines()->Add(Utf8ToAnsi("ŹŻźż jaźń ĄĆĘŁŃÓŚ ąćęłńóś"));
  BuildText(0, 1, 0, true);  // the footer band only
  printer_->SetTextHeight(14);
  printer_->SetTextNormalWidth(24);
  printer_->SetTextCondensedWidth(40);
  printer_->OnBuildDoc.Code = [&](TMPrinter*, TMPrintDocument* doc) {
    doc->FooterBand = footBand_.get();
    doc->FooterAlignment = maLeftTop;
    int top = 0, bottom = 0;  // the free room left on the last page
    // A run places four bands of three lines, 12 lines in all. Three runs need 36, which at 14
    // lines a page cannot fit on two pages, hence the check for at least three.
    for (int run = 0; run < 3; ++run) {
      doc->AddRecordsInOneColumnEx(3, normal.get(), maLeftTop, doc->SimpleNewPageHandler(), 0, "", &top, &bottom,
                                   false, 0);
      doc->AddRecordsInOneColumnEx(1, condensed.get(), maLeftTop, doc->SimpleNewPageHandler(), 0, "", &top,
                                   &bottom, false, 0);
    }
  };
  printer_->RebuildTextDoc();
  TMPrintDocument* doc = printer_->TextDoc();
  ASSERT_GE(doc->GetPageCount(), 3);
  printer_->SavePaper = mspEveryPage;
  printer_->FormFeed = mffEveryPage;
  for (const SetTable& s : Sets()) {
    printer_->CharSet = s.set;
    const std::string path = Path("doc.prn");
    printer_->PrintTextToFile(path, 0, doc->GetPageCount() - 1);
    const escp::Result r = escp::Read(ReadAll(path), *s.table);
    ASSERT_TRUE(r.ok) << "set " << s.set << ": " << r.error;
    ASSERT_EQ(r.sheets.size(), static_cast<size_t>(doc->GetPageCount())) << s.set;
    for (int p = 0; p < doc->GetPageCount(); ++p) {
      TMPrintPage* page = doc->GetPages(p);
      // The extra two columns and lines are the unprinted border on both sides, so that positions
      // 1 to width and 1 to height are the page itself.
      TMPrintCharMap n(printer_->TextNormalWidth() + 2, printer_->TextHeight() + 2);
      TMPrintCharMap c(printer_->TextCondensedWidth() + 2, printer_->TextHeight() + 2);
      const int gapTop = page->GetMaxBodyBottom(), gapBottom = page->GetMinFooterTop();
      page->TextPaint(&n, &c, -1, -1, -1, gapTop, gapBottom);
      std::vector<escp::Line> expected = Expected(n, c, s.set);
      // The condition is the one PrintPageMaps uses to shorten a page; if the two differed, the
      // line counts would no longer agree.
      if (gapTop >= 0 && gapBottom > gapTop) expected.resize(expected.size() - static_cast<size_t>(gapBottom - gapTop));
      const auto& got = r.sheets[static_cast<size_t>(p)].lines;
      ASSERT_EQ(got.size(), expected.size()) << "set " << s.set << " page " << p;
      // Two blank pages would compare equal, so these flags make sure that real content was read
      // back.
      bool condensedSeen = false, textSeen = false;
      for (size_t i = 0; i < got.size(); ++i) {
        const escp::Line g = Trimmed(got[i]), e = Trimmed(expected[i]);
        EXPECT_EQ(g.cells, e.cells) << "set " << s.set << " page " << p << " line " << i;
        EXPECT_EQ(g.condensed, e.condensed) << "set " << s.set << " page " << p << " line " << i;
        condensedSeen = condensedSeen || g.condensed;
        textSeen = textSeen || !g.cells.empty();
      }
      EXPECT_TRUE(textSeen);
      if (p == 0) {
        EXPECT_TRUE(condensedSeen);
      }
    }
  }
}

}  // namespace
