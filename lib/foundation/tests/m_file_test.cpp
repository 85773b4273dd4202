/*
 * Exercises TMFile and TMLogfile on real files in a temporary folder. The fixture prepares and
 * inspects files with standard streams, so TMFile's results are checked by something other than
 * itself. Failures are compared as chains of codes: Catch copies the raised error and Chain joins
 * its topics, the failed operation first and its cause after it. As causes, F/101 means the file
 * is closed, F/102 that it is read-only, F/103 that it is open, and L/ is followed by the Win32
 * error number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lib/errors/file_errors.h"
#include "lib/errors/general_errors.h"
#include "lib/foundation/m_file.h"
#include "platform/system/last_error.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("qx_mfile_") + info->name() + "_" +
                                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // A run that broke off may have left a folder of the same name, and old files would upset
    // tests that count or create them.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    EMException::Language = 1;
  }
  void TearDown() override {
    EMException::Language = 0;
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, ec);
  }
  AnsiString P(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test opens it. Binary mode keeps CR and LF as given.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Content(const std::string& name) const {
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look alike here.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

// Runs `f`, which must raise a file error, and gives a copy of it.
template <class F>
std::unique_ptr<EMException> Catch(F f) {
  // The exception object ends with its handler, so a copy is handed out. The other paths record a
  // failure and give null, which Chain turns into an empty string and direct users must check
  // first.
  try {
    f();
  } catch (const EMFileError& e) {
    return EMException::ToEMException(&e);
  } catch (...) {
    ADD_FAILURE() << "not a file error";
    return nullptr;
  }
  ADD_FAILURE() << "nothing raised";
  return nullptr;
}

// The chain of area codes, outermost first: "F/111 F/101".
std::string Chain(const std::unique_ptr<EMException>& e) {
  std::string s;
  for (int i = 0; e && i < e->GetTopicCount(); ++i) s += (i ? " " : "") + e->GetTopics(i)->GetCode();
  return s;
}

TEST_F(FileTest, ClosedFileAnswersZeroAndRefusesBlockOperations) {
  TMFile f;
  EXPECT_FALSE(f.GetActive());
  EXPECT_EQ(f.GetPointer(), 0u);
  EXPECT_EQ(f.GetSize(), 0u);
  char buf[10] = {};
  EXPECT_EQ(Chain(Catch([&] { f.Read(buf, 10); })), "F/111 F/101");
  EXPECT_EQ(Chain(Catch([&] { f.Write(buf, 10); })), "F/109 F/101");
  EXPECT_EQ(Chain(Catch([&] { f.SetPointer(0); })), "F/108 F/101");
  EXPECT_EQ(Chain(Catch([&] { f.Flush(); })), "F/112 F/101");
  EXPECT_EQ(Chain(Catch([&] { f.SetEof(); })), "F/113 F/101");
  // Writing nothing is accepted even on a closed file, as is closing it again; neither raises.
  f.Write(buf, 0);
  f.WriteLine("", "");
  f.Close();
}

// What the user sees for the usual reasons an opening fails: the file error
// with the file's lines and the Win32 error with the system's text.
TEST_F(FileTest, OpeningFailuresCarryTheWin32ErrorAndItsText) {
  // A folder stands in for a file in the last row: opening it is refused with access denied, not
  // with file not found.
  fs::create_directories(dir_ / "sub");
  Put("locked.txt", "old");
  // A file nobody may write counts as read-only; root is refused too.
  fs::permissions(dir_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    AnsiString path;
    bool readOnly;
    std::uint32_t win32;
  } cases[] = {
      {P("missing.txt"), true, ERROR_FILE_NOT_FOUND},
      {P("no_folder/x.txt"), false, ERROR_PATH_NOT_FOUND},
      {P("no_folder/x.txt"), true, ERROR_PATH_NOT_FOUND},
      {P("locked.txt"), false, ERROR_ACCESS_DENIED},
      {P("sub"), true, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    TMFile f;
    f.SetName("MainFile");
    f.SetPath(c.path);
    // The mode decides what a missing file means: reading reports it with error 2, while writing
    // would create it and fails only when the folder is missing, with error 3.
    f.SetReadOnly(c.readOnly);
    auto e = Catch([&] { f.Open(); });
    ASSERT_TRUE(e);
    EXPECT_FALSE(f.GetActive());
    EXPECT_EQ(Chain(e), "F/104 L/" + std::to_string(c.win32)) << c.path;
    EXPECT_EQ(e->MessageA(), "[F/104] File i/o operation error");
    EXPECT_EQ(e->GetDescription(), "Type: TMFile\r\nObject: MainFile\r\nPath: " + c.path + "\r\nFile opening error.");
    // Topic 0 is the file error and topic 1 the system's. The cast to a reference throws if the
    // type differs, which ends the test at once.
    const auto& w = dynamic_cast<const EMWin32LastError&>(*e->GetTopics(1));
    EXPECT_EQ(w.FunctionName(), "CreateFile");
    EXPECT_NE(w.GetDescription().find(SysErrorMessage(c.win32)), AnsiString::npos) << w.GetDescription();
  }
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified");
  // The refused opening for writing must not have emptied the file.
  EXPECT_EQ(Content("locked.txt"), "old");
}

TEST_F(FileTest, OpeningForWritingCreatesAMissingFileAndKeepsAnExistingOne) {
  TMFile f;
  f.SetPath(P("new.txt"));
  f.Open();
  f.Open();  // twice is harmless
  EXPECT_TRUE(f.Active());
  EXPECT_EQ(f.GetSize(), 0u);
  f.WriteLine("hello", "\r\n");
  f.Close();
  f.Close();
  f.Open();
  // Reopening starts at position 0 and keeps the content: five letters and a two-byte break make
  // 7.
  EXPECT_EQ(f.GetPointer(), 0u);
  EXPECT_EQ(f.GetSize(), 7u);
  f.Close();
  EXPECT_EQ(Content("new.txt"), "hello\r\n");
}

TEST_F(FileTest, ReadOnlyFileRefusesWritesButReads) {
  Put("r.txt", "abc");
  TMFile f;
  f.SetPath(P("r.txt"));
  f.SetReadOnly(true);
  f.Open();
  char c = 'x';
  EXPECT_EQ(Chain(Catch([&] { f.Write(&c, 1); })), "F/109 F/102");
  EXPECT_EQ(Chain(Catch([&] { f.Flush(); })), "F/112 F/102");
  EXPECT_EQ(Chain(Catch([&] { f.SetEof(); })), "F/113 F/102");
  char buf[8];
  // A short read gives the count actually read, and the end of the file gives 0 instead of an
  // error.
  EXPECT_EQ(f.Read(buf, 8), 3);
  EXPECT_EQ(f.Read(buf, 8), 0);
  EXPECT_EQ(f.Read(buf, 0), 0);
}

TEST_F(FileTest, PropertiesChangeOnlyWhileClosed) {
  TMFile f;
  f.SetPath(P("a.txt"));
  f.Open();
  // Setting a property to the value it already has is accepted while the file is open; only a real
  // change is refused.
  f.SetPath(P("a.txt"));
  f.SetReadOnly(false);
  f.SetRandomAccess(false);
  EXPECT_EQ(Chain(Catch([&] { f.SetPath(P("b.txt")); })), "F/105 F/103");
  EXPECT_EQ(Chain(Catch([&] { f.SetReadOnly(true); })), "F/106 F/103");
  EXPECT_EQ(Chain(Catch([&] { f.SetRandomAccess(true); })), "F/107 F/103");
  // A refused change leaves the old values in place.
  EXPECT_EQ(f.Path(), P("a.txt"));
  EXPECT_FALSE(f.ReadOnly());
  f.Close();
  f.SetRandomAccess(true);
  f.SetPath(P("b.txt"));
  EXPECT_EQ(f.Path(), P("b.txt"));
}

// Positions beyond 4 GiB on a sparse file: the two 32-bit halves of every
// position must be put together right.
TEST_F(FileTest, PositionsBeyondFourGiB) {
  TMFile f;
  f.SetPath(P("big.bin"));
  f.Open();
  // 0xFFFFFFFF and 0x1FFFFFFFF have a low half of all ones, the value SetFilePointer also returns
  // on failure, so they must not be taken for an error. 5000000000 is 0x12A05F200 and fills both
  // halves.
  for (std::uint64_t pos : {5000000000ull, 0xFFFFFFFFull, 0x100000000ull, 0x1FFFFFFFFull}) {
    f.SetPointer(pos);
    EXPECT_EQ(f.GetPointer(), pos);
  }
  const std::uint64_t at = 0x100000000ull + 300;
  f.SetPointer(at);
  f.WriteLine("far", "\r\n");
  f.WriteLine("away", "\r\n");
  // "far" and "away" with their breaks take 5 and 6 bytes.
  EXPECT_EQ(f.GetSize(), at + 11);
  f.SetPointer(at);
  AnsiString line;
  ASSERT_TRUE(f.ReadLine(line, "\r\n"));
  EXPECT_EQ(line, "far");
  // The read-ahead has gone past this line, so the position is right only if the surplus is given
  // back.
  EXPECT_EQ(f.GetPointer(), at + 5);
  ASSERT_TRUE(f.ReadLine(line, "\r\n"));
  EXPECT_EQ(line, "away");
  EXPECT_FALSE(f.ReadLine(line, "\r\n"));
  f.SetPointer(5000000000ull);
  // The end is set at the current position, which here lies past the last byte written, so the
  // file grows instead of being cut.
  f.SetEof();
  EXPECT_EQ(f.GetSize(), 5000000000ull);
  // A distance the system cannot take (negative as a signed 64-bit value).
  EXPECT_EQ(Chain(Catch([&] { f.SetPointer(0x8000000000000000ull); })), "F/108 L/131");
  // The refused move leaves the position where it was.
  EXPECT_EQ(f.GetPointer(), 5000000000ull);
}

std::vector<std::pair<bool, std::string>> ReadAllLines(TMFile& f, const AnsiString& terminators) {
  std::vector<std::pair<bool, std::string>> out;
  AnsiString line;
  // The limit ends the loop if ReadLine should fail to report the end. The last, false result is
  // kept too, which shows that the line comes back empty.
  for (int i = 0; i < 100; ++i) {
    const bool more = f.ReadLine(line, terminators);
    out.emplace_back(more, line);
    if (!more) break;
  }
  return out;
}

TEST_F(FileTest, ReadLineSwallowsEachTerminatorValueOnce) {
  using L = std::vector<std::pair<bool, std::string>>;
  // A break takes each terminator character at most once, in either order: "\n\r" is one break,
  // "\r\r" two with an empty line between. A zero byte ends a line even when no terminators are
  // given. An unfinished last line still counts, but a trailing blank line, as in "abc\r\n\r\n",
  // is not reported.
  struct Case {
    std::string bytes;
    AnsiString terms;
    L want;
  } cases[] = {
      {"ab\r\ncd\n\ref\r\rgh", "\r\n", {{true, "ab"}, {true, "cd"}, {true, "ef"}, {true, ""}, {true, "gh"}, {false, ""}}},
      {"abc", "\r\n", {{true, "abc"}, {false, ""}}},
      {"abc\r\n\r\n", "\r\n", {{true, "abc"}, {false, ""}}},
      {"abc\r\n\r\nx", "\r\n", {{true, "abc"}, {true, ""}, {true, "x"}, {false, ""}}},
      {"", "\r\n", {{false, ""}}},
      {"a\rb\nc", "", {{true, "a\rb\nc"}, {false, ""}}},
      {std::string("a\0b\r\nc", 6), "\r\n", {{true, "a"}, {true, "b"}, {true, "c"}, {false, ""}}},
      {std::string("a\0\0b", 4), "", {{true, "a"}, {true, ""}, {true, "b"}, {false, ""}}},
      {"x;y\xFF;z", ";\xFF", {{true, "x"}, {true, "y"}, {true, "z"}, {false, ""}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "l" + std::to_string(n++);
    Put(name, c.bytes);
    TMFile f;
    f.SetPath(P(name));
    f.SetReadOnly(true);
    f.Open();
    EXPECT_EQ(ReadAllLines(f, c.terms), c.want) << n;
  }
}

// Lines and terminators across the 256-byte read-ahead: every line comes
// back whole, and after each line the position is right behind its break.
TEST_F(FileTest, ReadLineAcrossReadAheadBoundaries) {
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<std::uint64_t> ends;
  // With the break added, lengths 254 to 256 put its two bytes just before, across and just after
  // the 256-byte edge.
  for (int len : {1000, 254, 255, 256, 0, 257, 511, 3, 0, 0, 2000}) {
    std::string l;
    // The letters run on with the index, so a lost or doubled block shows: 256 modulo 26 is 22,
    // which shifts the letters after it.
    for (int i = 0; i < len; ++i) l += static_cast<char>('a' + (i + len) % 26);
    lines.push_back(l);
    bytes += l + "\r\n";
    ends.push_back(bytes.size());
  }
  bytes += "last";
  lines.push_back("last");
  ends.push_back(bytes.size());
  Put("long.txt", bytes);
  TMFile f;
  f.SetPath(P("long.txt"));
  f.SetReadOnly(true);
  f.Open();
  AnsiString line;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(f.ReadLine(line, "\r\n")) << i;
    EXPECT_EQ(line, lines[i]) << i;
    EXPECT_EQ(f.GetPointer(), ends[i]) << i;
  }
  EXPECT_FALSE(f.ReadLine(line, "\r\n"));

  // The CR at the end of one read-ahead and the LF at the start of the next
  // are one break.
  Put("split.txt", std::string(255, 'q') + "\r\nnext");
  TMFile g;
  g.SetPath(P("split.txt"));
  g.SetReadOnly(true);
  g.Open();
  ASSERT_TRUE(g.ReadLine(line, "\r\n"));
  EXPECT_EQ(line.size(), 255u);
  ASSERT_TRUE(g.ReadLine(line, "\r\n"));
  // An LF left over from the split break would give an empty line here first.
  EXPECT_EQ(line, "next");
}

// On a file without positions (a pipe) giving back the read-ahead fails
// with F/108 instead of moving to a wrong place; the position query raises
// instead of answering 0.
TEST_F(FileTest, ReadLineOnAFileWithoutPositionsFailsCleanly) {
  const std::string fifo = (dir_ / "pipe").string();
  // The quotes keep a temporary path with spaces in one piece for the shell.
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  TMFile f;
  f.SetPath(fifo);
  // Opened for both directions, so one object can fill the pipe and read from it; on Linux such an
  // opening does not wait for a partner.
  f.Open();
  // The "cd" after the break is the surplus: ReadLine fetches it along with the line and must then
  // move back, which a pipe cannot do.
  f.WriteLine("ab", "\r\ncd");
  AnsiString line;
  EXPECT_EQ(Chain(Catch([&] { f.ReadLine(line, "\r\n"); })), "F/108 L/132");
  EXPECT_EQ(Chain(Catch([&] { f.GetPointer(); })), "F/108 L/132");
}

TEST_F(FileTest, ReadStringsFromFileBreaks) {
  // Breaks differ from ReadLine's: only CR followed by LF counts as one, so "\n\r" leaves an empty
  // string between. A break at the very end adds no string, and a zero byte also separates.
  struct Case {
    std::string bytes;
    std::vector<std::u16string> want;
  } cases[] = {
      {"a\r\nb\n\rc\r", {u"a", u"b", u"", u"c"}},
      {"a\r\n", {u"a"}},
      {"", {}},
      {std::string("a\0b", 3), {u"a", u"b"}},
      {"\r\n\r\n", {u"", u""}},
      {"x\n\ny", {u"x", u"", u"y"}},
      {"\xB9\x9C", {u"\u0105\u015B"}},
      {std::string(63, 'a') + "\r\n" + std::string(64, 'b') + "\r" + "\n" + "c", {}},
  };
  // This fills the last row by index, so rows added before it must move the index. Its 63 letters
  // and CR fill a 64-byte buffer exactly, which leaves the LF to the next read.
  cases[7].want = {std::u16string(63, u'a'), std::u16string(64, u'b'), u"c"};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "s" + std::to_string(n++);
    Put(name, c.bytes);
    // A size of 0 is accepted, and the result must not depend on the buffer.
    for (int buffer : {0, 64, 100, 100000}) {
      TStringList list;
      // The old entry must be gone after loading, even when the file is empty.
      list.Add("stale");
      TMFile::ReadStringsFromFile(P(name), list, buffer);
      EXPECT_EQ(list.ToVector(), c.want) << n << "/" << buffer;
    }
  }
  TStringList list;
  EXPECT_EQ(Chain(Catch([&] { TMFile::ReadStringsFromFile(P("missing"), list, 64); })), "F/104 L/2");
}

TEST_F(FileTest, WriteStringsToFileReplacesTheWholeFile) {
  // The old content is far longer than the new five bytes, so any remainder would show.
  Put("w.txt", std::string(1000, 'z'));
  TStringList list;
  list.Add("x");
  list.Add("");
  TMFile::WriteStringsToFile(P("w.txt"), list, 1);
  EXPECT_EQ(Content("w.txt"), "x\r\n\r\n");

  TStringList many;
  std::string want;
  for (int i = 0; i < 500; ++i) {
    // Lengths run from 0 to 129, so with a 64-byte buffer lines fall below, on and beyond one and
    // two buffers.
    const std::string l(static_cast<std::size_t>(i % 130), static_cast<char>('a' + i % 26));
    many.Add(AnsiString(l));
    want += l + "\r\n";
  }
  many.Add(W("zażółć"));
  want += A("zażółć") + "\r\n";
  for (int buffer : {-1, 0, 1, 64, 70000}) {
    TMFile::WriteStringsToFile(P("w.txt"), many, buffer);
    EXPECT_EQ(Content("w.txt"), want) << buffer;
    TStringList back;
    TMFile::ReadStringsFromFile(P("w.txt"), back, buffer);
    EXPECT_TRUE(back.Equals(many));
  }
  // Nothing is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  // The folder is new for this test, so only w.txt may be in it; a leftover helper file would make
  // 2.
  EXPECT_EQ(files, 1);
}

TEST_F(FileTest, WriteStringsToFileFailureKeepsTheOldFile) {
  Put("ro.txt", "precious");
  // This replaces all permissions, so no write bit remains for anyone.
  fs::permissions(dir_ / "ro.txt", fs::perms::owner_read);
  TStringList list;
  list.Add("new");
  EXPECT_EQ(Chain(Catch([&] { TMFile::WriteStringsToFile(P("ro.txt"), list, 64); })), "F/104 L/5");
  EXPECT_EQ(Content("ro.txt"), "precious");
  EXPECT_EQ(Chain(Catch([&] { TMFile::WriteStringsToFile(P("none/x.txt"), list, 64); })), "F/104 L/3");
}

TEST_F(FileTest, DestructionFlushesAndCloses) {
  {
    TMFile f;
    f.SetPath(P("d.txt"));
    f.Open();
    // There is no Flush or Close: the destructor at the end of the block has to bring these bytes
    // to the file.
    f.Write("data", 4);
  }
  EXPECT_EQ(Content("d.txt"), "data");
  // Closed, the file can be opened exclusively again.
  TMFile g;
  g.SetPath(P("d.txt"));
  g.Open();
  g.SetPointer(2);
  // Cuts the four bytes at position 2, leaving "da".
  g.SetEof();
  g.Close();
  EXPECT_EQ(Content("d.txt"), "da");
}

TEST_F(FileTest, LogLinesCarryThreadAndTimeAndAppend) {
  // Existing content shows that logging appends, although Open itself leaves the position at 0.
  Put("log.txt", "earlier\r\n");
  TMLogfile log;
  EXPECT_EQ(log.DateFormat(), 13);
  log.SetPath(P("log.txt"));
  // Here the cause stands alone, with no code of a failed operation before it.
  EXPECT_EQ(Chain(Catch([&] { log.Log("x"); })), "F/101");
  log.Open();
  log.Log("first\r\nsecond");
  // An empty text writes no line at all, not even a thread and time prefix.
  log.Log("");
  log.Close();
  log.Open();
  log.Log("third\n");
  log.Close();
  const std::string text = Content("log.txt");
  // The prefix is 30 characters: 10 for the bracketed thread, a blank, 17 digits and "> ". Further
  // lines of the same text are indented by as many blanks. The closing break of "third\n" adds no
  // line and is written as CR LF.
  const std::regex re(
      "earlier\r\n"
      "\\[[0-9A-F]{8}\\] [0-9]{17}> first\r\n {30}second\r\n"
      "\\[[0-9A-F]{8}\\] [0-9]{17}> third\r\n");
  EXPECT_TRUE(std::regex_match(text, re)) << text;

  TMLogfile ro;
  ro.SetPath(P("log.txt"));
  ro.SetReadOnly(true);
  ro.Open();
  EXPECT_EQ(Chain(Catch([&] { ro.Log("x"); })), "F/102");
}

TEST_F(FileTest, LogTextsFromSeveralThreadsAreNotInterleaved) {
  TMLogfile log;
  log.SetPath(P("mt.txt"));
  log.Open();
  auto worker = [&](char tag) {
    for (int i = 0; i < 200; ++i) log.Log(std::string(1, tag) + "1\r\n" + std::string(1, tag) + "2\r\n" + tag + "3");
  };
  std::thread a(worker, 'a'), b(worker, 'b'), c(worker, 'c');
  // The threads use log and worker by reference, so they must finish before the file is closed.
  a.join();
  b.join();
  c.join();
  log.Close();
  std::ifstream in(dir_ / "mt.txt", std::ios::binary);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Three threads, 200 texts and three lines make 1800. This must hold before the loop below reads
  // lines in groups of three.
  ASSERT_EQ(lines.size(), 1800u);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    // The first character behind the prefix tells which thread wrote the group; the next two lines
    // must carry the same one. The CR remains because getline removes only the LF.
    const char tag = lines[i][30];
    EXPECT_EQ(lines[i].substr(30), std::string(1, tag) + "1\r");
    EXPECT_EQ(lines[i + 1], std::string(30, ' ') + tag + "2\r");
    EXPECT_EQ(lines[i + 2], std::string(30, ' ') + tag + "3\r");
  }
}

}  // namespace
