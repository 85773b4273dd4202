// The MPCL worker on a pseudo-terminal: which packets each print request of
// a series brings to the far end, read back with the reference reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/comm/pty_pair.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/mpcl/mpcl_job.h"
#include "server/thermal/mpcl/tests/mpcl_reference_reader.h"

namespace {

// Converts a UTF-8 literal to AnsiString, so that expected messages can be compared with the text
// the worker leaves in `blad`.
AnsiString T(const char* utf8) { return Utf8ToAnsi(utf8); }

// A worker whose next packet sends can be made to fail.
class TTestMain : public mpcl::TMpclMain {
 public:
  using TMpclMain::TMpclMain;
  int failSends = 0;  // how many of the next sends fail
  int sends = 0;

 protected:
  // A send made to fail never reaches TMpclMain::SendPacket, so the far end gets no byte of it.
  // The series expects another text in `blad` after such a step, so the worker's caller has to
  // replace the one set here. Failed sends count in `sends` too.
  bool SendPacket() override {
    ++sends;
    if (failSends > 0) {
      --failSends;
      SetBlad(T("Błąd w trakcie wysyłania. (1)"));
      return false;
    }
    return TMpclMain::SendPacket();
  }
};

// One request of a series: what happens before it, the values it prints and what must come of it.
// The defaults fit an unchanged label whose format is already in the printer: a lone batch and no
// error. `kinds` has one letter per packet in order of arrival, F for a format and B for a batch.
struct Step {
  const char* name;
  enum Action { None, Touch, FailNextSend, TouchAndFail, OtherFile } action = None;
  const char* var3 = "A5901234123457";
  const char* var20 = "";
  std::uint16_t ilosc = 1;
  const char* kinds = "B";  // packets at the far end
  const char* blad = "";    // UTF-8
};

class MpclWorker : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no request is tried without a
    // pseudo-terminal.
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM7");
    worker = std::make_unique<TTestMain>(nullptr, THERMAL_MPCL, state);
    worker->pauses = {0, 0, 0};
    worker->mpcl_pauses = {0, 0, 0};
  }
  std::string Request(const std::string& path, const Step& s) {
    TJob job;
    job.code = JOB_MALUJ;
    job.format = path;
    job.drukarka = "COM7 baud=115200 parity=N data=8 stop=1";
    job.ilosc = s.ilosc;
    job.Mokvane[0] = "Ser \xBF\xF3\xB3ty";
    // Mokvane counts from 0 and the label's variables from 1: index 2 is variable 3, index 19 is
    // variable 20.
    job.Mokvane[2] = s.var3;
    job.Mokvane[19] = s.var20;
    worker->SetJobForTest(job);
    // Everything the request wrote is at the far end once maluj returns:
    // the reader stops at the first quiet read after that.
    std::string sent;
    std::atomic<bool> done{false};
    // Reads while maluj writes, because a write to a terminal with a full buffer waits until the
    // far end is read. `sent` belongs to this thread until the join.
    std::thread reader([&] {
      while (true) {
        // `done` must be loaded before the read: an empty read then proves that nothing more is
        // coming. Loaded afterwards, it could already be true for bytes written just after the
        // read ended, and they would be lost.
        const bool finished = done.load();
        const std::string part = pty.ReadUntilQuiet(100, 20000);
        sent += part;
        if (finished && part.empty()) break;
      }
    });
    worker->maluj();
    done = true;
    reader.join();
    return sent;
  }
  // Runs the steps on the label at `path` (`other` for OtherFile steps):
  // each request's packets, its error text, and every batch against the
  // format in the printer.
  void Run(const std::vector<Step>& steps, const std::string& path, const std::string& other = "") {
    // Kept across the steps like the printer's own memory: a step that brings only a batch is
    // checked against the format an earlier step sent.
    mpclref::Format inPrinter;
    bool haveFormat = false;
    for (const Step& s : steps) {
      // Moves only the file's time, by two seconds; its bytes stay the same. A new format after
      // this step therefore comes from the time alone.
      if (s.action == Step::Touch || s.action == Step::TouchAndFail)
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
      if (s.action == Step::FailNextSend || s.action == Step::TouchAndFail) worker->failSends = 1;
      const std::string sent = Request(s.action == Step::OtherFile ? other : path, s);
      const auto read = mpclref::Read(sent);
      // Ends the whole run, since later steps build on what this one left in the worker and the
      // printer.
      ASSERT_EQ(read.error, "") << s.name;
      EXPECT_EQ(read.kinds, s.kinds) << s.name;
      EXPECT_EQ(state.Get(&TJobValues::blad), T(s.blad)) << s.name;
      if (!read.formats.empty()) {
        inPrinter = read.formats.back();
        haveFormat = true;
      }
      for (const auto& b : read.batches) {
        ASSERT_TRUE(haveFormat) << s.name;
        EXPECT_EQ(mpclref::Check(inPrinter, b), "") << s.name;
        EXPECT_EQ(b.quantity, s.ilosc) << s.name;
      }
      EXPECT_EQ(worker->h_port, nullptr) << s.name;
    }
  }
  // Finds the copy at whatever depth it lies under "state" and reads it in binary, so that its CR
  // LF pairs compare exactly. Empty when there is no such file.
  std::string FormatCopy() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "state"))
      if (e.path().filename() == "format.txt") {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
    return {};
  }
  // Declared before `worker`, hence destroyed after it: the worker keeps a reference to this
  // state.
  TJobState state;
  TPtyPair pty;
  std::unique_ptr<TTestMain> worker;
};

// A label of four elements: a constant, variable 1, a barcode and variable 3. With `barcodeField`
// 0 the barcode follows variable 3, otherwise the variable of that number.
labels::Label Shop(int barcodeField = 0) {
  labels::Label l;
  l.header.label_width = 50;
  l.header.label_height = 40;
  l.header.page.head_width = 56;
  l.elements = {labels::Text(2, 3, "Cena"), labels::Field(1, 2, 10), labels::Bar(barcodeField, 5, 20),
                labels::Field(3, 2, 35)};
  return l;
}

}  // namespace

TEST_F(MpclWorker, PacketsOfARequestSeries) {
  const std::string path = Write("sklep.qxs", Shop().Bytes());
  labels::Label wide = Shop();
  // One more than the head width of 56 that Shop sets; the shop label itself, 50 wide, passes.
  wide.header.label_width = 57;
  const std::string widePath = Write("szeroka.qxs", wide.Bytes());
  using S = Step;
  const char* tooWide = "Etykieta szersza niż głowica drukująca";
  // The first letter of variable 3 selects the barcode's format, so A to B or to empty brings
  // "FB", while B96385074 to B12345670 brings only "B". After a failed send the next request must
  // send the format again although nothing else changed. The wide label's format goes out before
  // its width is refused, hence "F" once and then nothing.
  Run({
          {"first request", S::None, "A5901234123457", "", 1, "FB"},
          {"same file", S::None, "A5901234123457", "", 2, "B"},
          {"touched file", S::Touch, "A5901234123457", "", 1, "FB"},
          {"new letter", S::None, "B96385074", "", 1, "FB"},
          {"same letter", S::None, "B12345670", "", 1, "B"},
          {"empty variable 3", S::None, "", "", 1, "FB"},
          {"still empty", S::None, "", "", 1, "B"},
          {"format re-send fails", S::FailNextSend, "A5901234123457", "", 1, "", "Nie mogę załadować formatu do drukarki (1)"},
          {"read and sent again", S::None, "A5901234123457", "", 1, "FB"},
          {"format at load fails", S::TouchAndFail, "A5901234123457", "", 1, "",
           "Nie mogę załadować grafiki/formatu do drukarki (2)"},
          {"read and sent again", S::None, "A5901234123457", "", 1, "FB"},
          {"quantity 0", S::None, "A5901234123457", "", 0, "B"},
          {"wider than the head", S::OtherFile, "A5901234123457", "", 1, "F", tooWide},
          {"still too wide", S::OtherFile, "A5901234123457", "", 1, "", tooWide},
          {"back to the shop label", S::None, "A5901234123457", "", 1, "FB"},
      },
      path, widePath);
  // The copy holds the last format built.
  const auto copy = mpclref::Read(FormatCopy());
  ASSERT_EQ(copy.error, "");
  EXPECT_EQ(copy.kinds, "F");
  EXPECT_EQ(copy.formats[0].barcodes.at(0).symbology, 7);
}

// A barcode that shows another variable asks for a new format by its own
// value; a change of variable 3 alone does not.
TEST_F(MpclWorker, EachBarcodeKeysTheFormatByItsOwnValue) {
  const std::string path = Write("sklep.qxs", Shop(20).Bytes());
  using S = Step;
  // Here variable 20 feeds the barcode: from empty to E123 needs a format, E123 to E999 does not.
  // The last value differs from the one before only in its final digit; its letter is still A, so
  // the batch goes out alone and the error stays in `blad`.
  Run({
          {"first, barcode empty", S::None, "A5901234123457", "", 1, "FB"},
          {"variable 3 letter changes", S::None, "B96385074", "", 1, "B"},
          {"barcode gets a value", S::None, "B96385074", "E123", 1, "FB"},
          {"same letter", S::None, "A5901234123457", "E999", 1, "B"},
          {"new letter", S::None, "A5901234123457", "A5901234123457", 1, "FB"},
          {"refused value", S::None, "A5901234123457", "A5901234123450", 1, "B",
           "Bład znaku w kodzie (spoza dopuszcalnego zbioru)"},
      },
      path);
}

TEST_F(MpclWorker, TheFormatAndBatchOfTheShopLabel) {
  const std::string path = Write("sklep.qxs", Shop().Bytes());
  Step s{"one", Step::None, "A5901234123457", "", 3, "FB"};
  const std::string sent = Request(path, s);
  // Positions are in dots, 8 to the millimetre: 50 x 40 mm gives 400 and 320, and 2 mm across
  // gives 16. Rows count from the opposite edge, less 25 for these texts: 3 mm down is 320 - 24 -
  // 25 = 271, and 35 mm down is 320 - 280 - 25 = 15.
  const std::string format =
      "{\r\nF,1,A,T,G,320,400,\"NORVEL\"|\r\n"
      "C,271,16,0,2,1,3,B,L,0,0,\"Cena\"|\r\n"
      "T,1,30,V,215,16,0,2,1,3,B,L,0,0|\r\n"
      "B,2,13,F,0,40,7,4,208,8,L,0|\r\n"
      "T,3,30,V,15,16,0,2,1,3,B,L,0,0|\r\n"
      "}\r\n";
  // The constant has no line here, so the three variable elements are numbered 1 to 3. The leading
  // A is dropped from both values, and the Polish letters arrive as plain ones.
  const std::string batch =
      "{\r\nB,1,N,3|\r\n"
      "1,\"Ser zolty\"|\r\n"
      "2,\"5901234123457\"|\r\n"
      "3,\"5901234123457\"|\r\n"
      "}\r\n";
  EXPECT_EQ(sent, format + batch);
  EXPECT_EQ(FormatCopy(), format);
  EXPECT_EQ(worker->sends, 2);
}

TEST_F(MpclWorker, LabelsThatAreRefused) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* blad;
  } cases[] = {
      {"head width 0",
       [] {
         auto l = Shop();
         l.header.page.head_width = 0;
         return l.Bytes();
       },
       "Nieustawiona szerokość głowicy drukującej."},
      {"picture field",
       [] {
         auto l = Shop();
         l.elements.push_back({7, [](std::FILE*) { return true; }});
         return l.Bytes();
       },
       "Plik jest uszkodzony."},
      {"barcode of field 340",
       [] {
         auto l = Shop();
         l.elements.push_back(labels::Bar(340, 1, 1));
         return l.Bytes();
       },
       "Plik jest uszkodzony."},
  };
  for (const auto& c : cases) {
    const std::string path = Write(std::string(c.name) + ".qxs", c.bytes());
    Step s{c.name, Step::None, "A5901234123457", "", 1, ""};
    EXPECT_EQ(Request(path, s), "") << c.name;
    EXPECT_EQ(state.Get(&TJobValues::blad), T(c.blad)) << c.name;
    // An empty name makes the next request read the file again instead of taking the refused label
    // as loaded.
    EXPECT_EQ(worker->format_name, "") << c.name;
  }
  // A picture is read and never printed.
  auto l = Shop();
  // The fifth element: it counts in elements_cnt, yet the format's order still has four letters.
  l.elements.push_back(labels::Picture(30, 30, 40, 40, labels::Bmp(16, 16, 1)));
  Step s{"picture", Step::None, "A5901234123457", "", 1, "FB"};
  const auto read = mpclref::Read(Request(Write("obrazek.qxs", l.Bytes()), s));
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.kinds, "FB");
  EXPECT_EQ(read.formats[0].order, "CTBT");
  EXPECT_EQ(worker->elements_cnt, 5);
}

// Hostile bytes in a fixed text of the label file and in the variables: the
// far end gets exactly the packets and lines meant.
TEST_F(MpclWorker, HostileTextsInTheLabelFile) {
  // The fifth text imitates a whole batch packet and would show as an extra B in `kinds`. The last
  // literal is split because \x7Fe would be read as one longer hex escape.
  const char* hostile[] = {"a\"b", "x|y", "{z}", "p\r\nq", "}\r\n{\r\nB,1,N,9|\r\n}", "s\x02t", "d\x7F" "e"};
  int n = 0;
  for (const char* h : hostile) {
    auto l = Shop();
    l.elements[0] = labels::Text(2, 3, h);
    const std::string path = Write("wrogi" + std::to_string(n++) + ".qxs", l.Bytes());
    Step s{h, Step::None, "A5901234123457", "", 1, "FB"};
    const auto read = mpclref::Read(Request(path, s));
    ASSERT_EQ(read.error, "") << h;
    ASSERT_EQ(read.kinds, "FB") << h;
    EXPECT_EQ(read.formats[0].order, "CTBT") << h;
    EXPECT_EQ(read.formats[0].constants[0].text.find_first_of("\"|{}\r\n\x02\x7F"), std::string::npos) << h;
    EXPECT_EQ(read.batches[0].data.size(), 3u) << h;
  }
}
