// The label reader of the thermal builds and the DPL picture download.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/comm/comm.h"
#include "platform/comm/pty_pair.h"
#include "server/thermal/dpl/dpl_job.h"
#include "server/thermal/dpl/tests/dpl_reference_reader.h"
#include "server/thermal/dpl/tests/label_support.h"
#include "server/thermal/pcx.h"

namespace {

using labels::Label;

// The test source is UTF-8 while the worker's messages are AnsiString, so Polish texts are
// converted before they are compared.
AnsiString T(const char* utf8) { return Utf8ToAnsi(utf8); }

// Runs the label reader without a port or a running server. The worker is given the job state at
// construction, so state is declared before it and is destroyed after it.
class Reader : public TempDir {
 protected:
  void SetUp() override {
    // Comes first because it points the registry and state folders at this test's own directory
    // before a worker is made.
    TempDir::SetUp();
    worker = std::make_unique<thermal::TLabelMain>(nullptr, THERMAL_DPL, state);
    worker->pauses = {0, 0, 0};
  }
  // Hands over a print job and calls the loading step directly in the test's thread. The return
  // value tells success; the message has to be fetched from the job state with Blad.
  bool Load(const std::string& path) {
    TJob job;
    job.code = JOB_MALUJ;
    job.format = path;
    job.Mokvane[0] = "12,99";
    worker->SetJobForTest(job);
    return worker->load_format();
  }
  AnsiString Blad() { return state.Get(&TJobValues::blad); }
  TJobState state;
  std::unique_ptr<thermal::TLabelMain> worker;
};

// Ids sit on the edges of what is accepted: 339 is the highest for a field, and a barcode may have
// 0, which a field may not.
Label FiveKinds() {
  Label l;
  l.elements = {labels::Text(1, 2, "ABC"), labels::Field(339, 3, 4), labels::Bar(0, 5, 6), labels::LineEl(1, 1, 1, 9),
                labels::Box(1, 1, 9, 9)};
  return l;
}

}  // namespace

// Every case changes one thing in an otherwise good file, so the message shows which check caught
// it. A refused file must leave no elements behind.
TEST_F(Reader, LabelFilesGoodAndBad) {
  const AnsiString ok = "";
  const AnsiString e1 = T("Nie mogę poprawnie odczytać pliku.");
  const AnsiString e2 = T("To nie jest plik z opisem etykiety.");
  const AnsiString e3 = T("Plik jest uszkodzony.");
  const AnsiString e5 = T("Nieustawiona szerokość głowicy drukującej.");
  const AnsiString e6 = T("Plik QXS wygenerowany przez nowszą wersję QXEdytora lub QXEdytora2");
  struct Case {
    const char* name;
    std::string bytes;
    AnsiString blad;
    int count;
  };
  std::vector<Case> cases;
  cases.push_back({"five kinds", FiveKinds().Bytes(), ok, 5});
  {
    std::string b = FiveKinds().Bytes();
    // The magic takes the first ten bytes, trailing space included, and the version byte follows
    // at offset 10.
    b.replace(0, 10, "QXSerwer3 ");
    cases.push_back({"magic 3", b, e2, 0});
    b.replace(0, 10, "QXSerwer2 ");
    cases.push_back({"magic 2", b, ok, 5});
  }
  {
    std::string b = FiveKinds().Bytes();
    b[10] = 62;
    cases.push_back({"version 62", b, e6, 0});
  }
  {
    Label l;
    l.header.version = 55;
    // The field record is written in its version 55 form as well; it has to agree with the version
    // in the header, or the records after it would be read from the wrong place.
    l.elements = {labels::Field(200, 1, 1, 55), labels::Bar(7, 1, 1), labels::Text(1, 1, "x")};
    cases.push_back({"version 55", l.Bytes(), ok, 3});
  }
  cases.push_back({"count 0", Label().Bytes(), ok, 0});
  {
    Label l;
    for (int i = 0; i < 100; ++i) l.elements.push_back(labels::LineEl(i % 40, 1, i % 40, 5));
    cases.push_back({"count 100", l.Bytes(), ok, 100});
    std::string b = Label().Bytes();
    // Byte 91 is the element count, the last byte of the header. The file holds no elements at
    // all, so the damaged file message, instead of the read error, shows that the count is checked
    // before any element is read.
    b[91] = 101;
    cases.push_back({"count 101", b, e3, 0});
  }
  for (std::uint8_t kind : {0, 7}) {
    std::string b = FiveKinds().Bytes();
    // The kind bytes of all elements stand together from offset 92, ahead of the records, so this
    // hits the third element, the barcode.
    b[92 + 2] = static_cast<char>(kind);
    cases.push_back({"kind byte", b, e3, 0});
  }
  for (int id : {0, 340}) {
    Label l;
    // A good text stands first, so the refusal comes with one element already described; the count
    // must still end at zero.
    l.elements = {labels::Text(1, 1, "x"), labels::Field(id, 1, 1)};
    cases.push_back({"field id", l.Bytes(), e3, 0});
  }
  {
    Label l;
    l.elements = {labels::Bar(340, 1, 1)};
    cases.push_back({"barcode id 340", l.Bytes(), e3, 0});
    l.elements = {labels::Bar(339, 1, 1)};
    cases.push_back({"barcode id 339", l.Bytes(), ok, 1});
  }
  {
    Label l = FiveKinds();
    l.header.page.head_width = 0;
    cases.push_back({"head width 0", l.Bytes(), e5, 0});
    l = FiveKinds();
    l.trailer = 0x55AA;
    cases.push_back({"trailer", l.Bytes(), e3, 0});
  }
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("case" + std::to_string(n++) + ".qxs", c.bytes);
    // Forgets the last file name, so the next load cannot take the file for one it already holds.
    worker->format_name.clear();
    EXPECT_EQ(Load(path), c.blad.empty());
    EXPECT_EQ(Blad(), c.blad);
    EXPECT_EQ(worker->elements_cnt, c.count);
    // Slots past the count must be null, also after a refusal that follows a successful load of a
    // hundred elements.
    for (int i = c.count; i < thermal::TMain::MAX_ELEMENTS; ++i) EXPECT_EQ(worker->elements[i], nullptr);
  }
}

TEST_F(Reader, ElementValuesAndVersion55Records) {
  Label l;
  l.header.version = 55;
  l.elements = {labels::Field(200, 3, 4, 55), labels::Bar(7, 5, 6)};
  ASSERT_TRUE(Load(Write("a.qxs", l.Bytes())));
  auto* f = dynamic_cast<thermal::Mok*>(worker->Element(0));
  auto* b = dynamic_cast<thermal::Barcode*>(worker->Element(1));
  ASSERT_TRUE(f && b);
  EXPECT_EQ(f->field_id, 200);
  EXPECT_EQ(f->x1, 3);
  EXPECT_EQ(f->max_length, 20);
  EXPECT_EQ(b->field_id, 7);
  EXPECT_EQ(b->height, 26);
  // Measuring uses the full field length of 20: five characters are filled up with 15 underscores,
  // and longer text is cut.
  EXPECT_EQ(f->MeasuringString("12,99"), "12,99_______________");
  EXPECT_EQ(f->MeasuringString(std::string(30, 'x')), std::string(20, 'x'));
}

// An offset above 25 is replaced by 0 rather than limited to 25, so 26 and 127 both give 0, while
// 25 and -5 pass. A tape gap of 30 is likewise reset to 0.
TEST_F(Reader, PageOffsetsAndGap) {
  struct Case {
    std::int8_t offset;
    std::int8_t expected;
  } cases[] = {{26, 0}, {-5, -5}, {25, 25}, {127, 0}};
  int n = 0;
  for (const auto& c : cases) {
    Label l;
    l.header.page.dead_x = c.offset;
    l.header.page.dead_y = c.offset;
    l.header.page.tape_gap = 30;
    worker->format_name.clear();
    ASSERT_TRUE(Load(Write("o" + std::to_string(n++) + ".qxs", l.Bytes())));
    // The page array holds unsigned bytes, so -5 comes back as 251 unless it is cast.
    EXPECT_EQ(static_cast<std::int8_t>(worker->page[7]), c.expected);
    EXPECT_EQ(static_cast<std::int8_t>(worker->page[8]), c.expected);
    EXPECT_EQ(worker->page[14], 0);
  }
}

TEST_F(Reader, AFileCutAtEveryByteGivesError1AndNoElement) {
  Label l = FiveKinds();
  // Adds the one kind FiveKinds lacks, so cuts also fall inside picture data.
  l.elements.push_back(labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1)));
  const std::string whole = l.Bytes();
  const AnsiString e1 = T("Nie mogę poprawnie odczytać pliku.");
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // The same path is rewritten on every pass, possibly within one tick of the file time, so the
    // name is cleared to force a read.
    worker->format_name.clear();
    const std::string path = Write("cut.qxs", whole.substr(0, cut));
    ASSERT_FALSE(Load(path)) << cut;
    ASSERT_EQ(Blad(), e1) << cut;
    ASSERT_EQ(worker->elements_cnt, 0) << cut;
    for (const auto& e : worker->elements) ASSERT_EQ(e, nullptr) << cut;
  }
}

TEST_F(Reader, MissingNamesAndFiles) {
  EXPECT_FALSE(Load(""));
  EXPECT_EQ(Blad(), T("Nieokreślony format etykiety."));
  EXPECT_FALSE(Load((dir_ / "none.qxs").string()));
  EXPECT_EQ(Blad(), T("Nie mogę otworzyć pliku - weryfikacja daty formatki etykiety."));
  // Only label files are read.
  EXPECT_FALSE(Load(Write("label.txt", FiveKinds().Bytes())));
  EXPECT_EQ(Blad(), T("Nie mogę otworzyć pliku - weryfikacja daty formatki etykiety."));
}

TEST_F(Reader, AnUnchangedFileIsNotReadAgain) {
  const std::string path = Write("same.qxs", FiveKinds().Bytes());
  ASSERT_TRUE(Load(path));
  EXPECT_EQ(state.Get(&TJobValues::zajety), T("Ładuję z pliku format QXS."));
  // The busy text serves as a marker: reading a file sets it, so if it is still empty after the
  // second load, nothing was read. The unchanged element pointer confirms it.
  state.Set(&TJobValues::zajety, AnsiString());
  thermal::Bazowy* first = worker->Element(0);
  ASSERT_TRUE(Load(path));
  EXPECT_EQ(state.Get(&TJobValues::zajety), "");
  EXPECT_EQ(worker->Element(0), first);
  // Saved again: read again, even with the same contents.
  Label l = FiveKinds();
  l.elements.pop_back();
  Write("same.qxs", l.Bytes());
  // Two saves in quick succession can carry the same file time, so it is pushed two seconds ahead
  // to make the change certain to show.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  ASSERT_TRUE(Load(path));
  EXPECT_EQ(state.Get(&TJobValues::zajety), T("Ładuję z pliku format QXS."));
  EXPECT_EQ(worker->elements_cnt, 4);
}

// The DPL worker on a pseudo-terminal: every new read clears the printer's
// pictures and stores each picture of the label under PICT and its index.
class Download : public Reader {
 protected:
  void SetUp() override {
    // Calls the folder setup directly and passes over Reader's, so the plain worker stays null and
    // only the DPL worker is built. The port is mapped after this, once the registry folder is
    // set.
    TempDir::SetUp();
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM7");
    dplWorker = std::make_unique<dpl::TDplMain>(nullptr, THERMAL_DPL, state);
    dplWorker->pauses = {0, 0, 0};
  }
  // Loads a label over an open port and returns what was sent. The result is written by the
  // reading thread, so it may be looked at only after the join. A port that fails to open returns
  // before the thread exists.
  bool LoadDpl(const std::string& path, std::string& sent) {
    TJob job;
    job.code = JOB_MALUJ;
    job.format = path;
    job.drukarka = "COM7 baud=115200 parity=N data=8 stop=1";
    dplWorker->SetJobForTest(job);
    if (!dplWorker->open_port()) return false;
    // A busy machine can pause the writer for a while: wait for a second of quiet.
    std::thread reader([&] { sent = pty.ReadUntilQuiet(1000, 20000); });
    const bool ok = dplWorker->load_format();
    dplWorker->ClosePort();
    reader.join();
    return ok;
  }
  TPtyPair pty;
  std::unique_ptr<dpl::TDplMain> dplWorker;
};

TEST_F(Download, PicturesOfElements2And5AfterOneClear) {
  Label l;
  l.elements = {labels::Text(1, 1, "x"), labels::LineEl(1, 1, 1, 5), labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1)),
                labels::Text(1, 1, "y"), labels::Box(1, 1, 5, 5), labels::Picture(1, 1, 5, 3, labels::Bmp(32, 16, 24))};
  const std::string path = Write("pics.qxs", l.Bytes());
  std::string sent;
  ASSERT_TRUE(LoadDpl(path, sent)) << state.Get(&TJobValues::blad);
  const auto parsed = dplref::Read(sent);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 5u);
  EXPECT_EQ(parsed.commands[0].text, "qA");
  EXPECT_EQ(parsed.commands[1].text, "XA");
  EXPECT_EQ(parsed.commands[2].kind, dplref::Command::Immediate);
  EXPECT_EQ(parsed.commands[2].text, "D");
  // Names follow the position in the element list, counted from zero, not the number of pictures.
  EXPECT_EQ(parsed.commands[3].name, "APPICT2");
  EXPECT_EQ(parsed.commands[4].name, "APPICT5");
  // Sizes by frame: 2 x 1 mm is 16 x 8 dots, 4 x 2 mm is 32 x 16.
  const auto& p = parsed.commands[4].pcx;
  // PCX stores the last column and row, not the size, low byte first: 32 by 16 dots give 31 and
  // 15.
  EXPECT_EQ(p[8] | (p[9] << 8), 31);
  EXPECT_EQ(p[10] | (p[11] << 8), 15);
  // Checked on the raw bytes because the reader accepts a picture without its closing CR.
  EXPECT_EQ(sent.back(), '\r');
  // The same file again: nothing is sent.
  ASSERT_TRUE(LoadDpl(path, sent));
  EXPECT_EQ(sent, "");
}

TEST_F(Download, ALabelWithoutPicturesSendsTheClearOnly) {
  std::string sent;
  ASSERT_TRUE(LoadDpl(Write("plain.qxs", FiveKinds().Bytes()), sent));
  EXPECT_EQ(sent, std::string("\x02qA\r\n\x02XA\x01" "D\r\n"));
}

TEST_F(Download, AFailedDownloadLeavesNoElements) {
  Label l;
  l.elements = {labels::Picture(0, 0, 2, 1, labels::Bmp(16, 8, 1))};
  const std::string path = Write("pic.qxs", l.Bytes());
  TJob job;
  job.code = JOB_MALUJ;
  job.format = path;
  dplWorker->SetJobForTest(job);  // no port open: the clear cannot go out
  EXPECT_FALSE(dplWorker->load_format());
  EXPECT_EQ(state.Get(&TJobValues::blad), T("Nie mogę wyczyścić grafiki w drukarce"));
  EXPECT_EQ(dplWorker->elements_cnt, 0);
  // The name is cleared together with the elements. Were it kept, the next load could take the
  // file for unchanged and print an empty label.
  EXPECT_EQ(dplWorker->format_name, "");
}
