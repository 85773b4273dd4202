// The thermal print worker against a pseudo-terminal as its printer port.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "platform/comm/pty_pair.h"
#include "server/core/server_identity.h"
#include "thermal_test_support.h"

namespace {

using namespace std::chrono_literals;
using thermal::TMain;

// Runs the print worker against a pseudo-terminal mapped as COM2 and checks the bytes at its far
// end, the texts left in the job state, the tray and the file copy. A job takes one of two paths:
// RunJob hands it over through the shared state to the worker's own thread, while OpenDirect puts
// it into the worker so that the test itself calls open_port, drukuj or drukuj_bin. Where bytes
// should arrive, a reader thread runs beside the send, because a terminal buffers far less than
// the larger jobs hold.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class Worker : public ThermalTest {
 protected:
  void SetUp() override {
    ThermalTest::SetUp();
    SERVER_INSTANCE_NAME.clear();
    ASSERT_TRUE(pty.Ok());
    pty.MapAs("COM2");
    worker = std::make_unique<TRecordingMain>(nullptr, THERMAL_DPL, state);
    worker->pauses = {0, 0, 0};
  }
  void TearDown() override {
    // The worker was built on `state`, so it goes first, while the state, the terminal and the
    // base fixture's set-up still stand.
    worker.reset();
    ThermalTest::TearDown();
  }
  // Hands over one job as a request front would and waits until it ended.
  void RunJob(std::uint8_t code, const AnsiString& printer) {
    // The thread is started once and then serves every later job of the same test.
    if (!worker->Started()) worker->Start();
    {
      // The lock lives only in this block; the wait below reads the same state and must not run
      // under it.
      auto l = state.Lock();
      l->drukarka = printer;
      l->ilosc = 1;
      l.HandOver(code, true);
    }
    // Both must hold: no job pending and the order back at zero. A failed ASSERT leaves only this
    // helper, so the calling test goes on and can still join its reader.
    ASSERT_TRUE(WaitUntil([&] { return state.PendingJobs() == 0 && state.Get(&TJobValues::order) == 0; }, 20s));
  }
  // A direct call on the test's thread, as the job builder makes it.
  void OpenDirect(const AnsiString& printer) {
    TJob job;
    job.code = JOB_MALUJ;
    job.drukarka = printer;
    // Only places the job; the port stays as it is until the caller runs open_port().
    worker->SetJobForTest(job);
  }
  std::string Copy() { return ReadFile(dir_ / "state" / "Norvel" / "QXSerwer2_data" / "etykieta.txt"); }

  // Members are destroyed in reverse order, so the worker, declared last, never outlives the state
  // it refers to.
  TPtyPair pty;
  TJobState state;
  std::unique_ptr<TRecordingMain> worker;
};

TEST_F(Worker, AJobReachesTheFarEndWholeWithItsCopy) {
  // 65535 is the largest 16-bit length and 100000 lies beyond it, so a length cut to 16 bits would
  // show.
  for (std::size_t size : {std::size_t{40}, std::size_t{65535}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    // The eight-byte pattern holds CR LF, which a terminal in text mode would alter, and at i % 8
    // == 6 a zero byte, which would end a C string early.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>("^XA\r\n\x02\x00\xff"[i % 8]);
    worker->text = text;
    std::string got;
    std::thread reader([&] { got = pty.Read(size, 20000); });
    RunJob(JOB_MALUJ, "COM2 baud=9600 parity=N data=8 stop=1");
    reader.join();
    // Compared as a bool so that a failure prints the length received and not 100000 binary bytes.
    EXPECT_TRUE(got == text) << got.size();
    EXPECT_EQ(state.Get(&TJobValues::blad), "");
    EXPECT_TRUE(Copy() == text);
    // The port is closed after every job.
    EXPECT_EQ(worker->h_port, nullptr);
    EXPECT_EQ(worker->port_name, "");
  }
}

TEST_F(Worker, PortTexts) {
  TPtyPair lpt;
  ASSERT_TRUE(lpt.Ok());
  lpt.MapAs("LPT1");
  TPtyPair twelve;
  ASSERT_TRUE(twelve.Ok());
  twelve.MapAs("COM12");
  struct Case {
    const char* text;
    const char* blad;
  } cases[] = {
      {"COM2", ""},
      {"com2:", ""},
      {"COM2 baud=9600 parity=N data=8 stop=1", ""},
      {"COM12 baud=9600", ""},
      {"LPT1", ""},
      {"", "Nie określony port drukarki."},
      {"COM0", "Nie mogę otworzyć portu."},
      {"COM1x", "Nie mogę otworzyć portu."},
      {"PRN", "Nie mogę otworzyć portu."},
      {"/dev/sda", "Nie mogę otworzyć portu."},
      {"../x", "Nie mogę otworzyć portu."},
      {"COM2 baud=x", "Nie mogę zainicjalizować portu. (1)"},
      {"COM2 baud=14400", "Nie mogę zainicjalizować portu. (2)"},
  };
  // The texts that open stand first in the table: nothing in this loop empties `blad`, so a good
  // text after a failing one would also depend on open_port clearing it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDirect(c.text);
    // An empty expected text means success: open_port returns true and leaves a handle; with any
    // other text it returns false and h_port stays null.
    EXPECT_EQ(worker->open_port(), *c.blad == 0);
    EXPECT_EQ(state.Get(&TJobValues::blad), A(c.blad));
    EXPECT_EQ(worker->h_port != nullptr, *c.blad == 0);
    worker->ClosePort();
    // With the name emptied too, the next case opens its port anew and cannot be taken for a
    // repeat of this one.
    worker->port_name.clear();
  }
}

TEST_F(Worker, SerialSetUpFollowsTheTextInAnyCaseAndTheSamePortIsKept) {
  OpenDirect("com2: baud=19200 parity=E data=7 stop=2");
  ASSERT_TRUE(worker->open_port());
  termios t{};
  ASSERT_EQ(tcgetattr(HandleToFd(worker->h_port), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  COMMTIMEOUTS to;
  ASSERT_TRUE(GetCommTimeouts(worker->h_port, &to));
  EXPECT_EQ(to.ReadIntervalTimeout, 1u);
  // The same text again: the open port is kept and the busy text untouched.
  HANDLE h = worker->h_port;
  // A marker set by hand: if open_port went through a fresh opening, its own busy text would
  // replace the "x".
  state.Set(&TJobValues::zajety, AnsiString("x"));
  EXPECT_TRUE(worker->open_port());
  EXPECT_EQ(worker->h_port, h);
  EXPECT_EQ(state.Get(&TJobValues::zajety), "x");
  // Another program's open of the port fails while it is held.
  EXPECT_EQ(OpenPort("COM2"), INVALID_HANDLE_VALUE);
}

TEST_F(Worker, GraphicDataGoesOutWholeAndTheTrayBlinks) {
  // The sizes lie around the 250-byte piece: 249 has no whole piece, 250 and 251 have one, 100000
  // has 400.
  for (std::uint32_t size : {0u, 249u, 250u, 251u, 100000u}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    // 253 is no divisor of 250, so neighbouring pieces differ: the first starts with 0, the second
    // with 250. A piece lost, repeated or swapped changes the result.
    for (std::uint32_t i = 0; i < size; ++i) data[i] = static_cast<char>(i % 253);
    OpenDirect("COM2");
    ASSERT_TRUE(worker->open_port());
    // Only the address is stored, so `data` must live until the send is over. It is not null even
    // for size 0, which is why that case still shows the closing blinks.
    worker->bin_data = reinterpret_cast<const std::uint8_t*>(data.data());
    {
      std::lock_guard<std::mutex> g(worker->lock);
      worker->tray.clear();
    }
    std::string got;
    std::thread reader([&] { got = pty.Read(size, 20000); });
    EXPECT_TRUE(worker->drukuj_bin(size));
    reader.join();
    worker->ClosePort();
    worker->port_name.clear();
    EXPECT_TRUE(got == data);
    EXPECT_EQ(state.Get(&TJobValues::zajety), A("Ładuję bitmapy do drukarki."));
    auto tray = worker->Tray();
    // A rest shorter than 250 bytes is sent without a blink: 251 bytes give one piece and 1 + 1 +
    // 4 + 1 = 7 tray entries.
    const std::size_t pieces = size / 250;
    // One blink per piece, the restored icon, four blinks, the restored icon.
    ASSERT_EQ(tray.size(), pieces + 1 + 4 + 1);
    for (std::size_t i = 0; i < tray.size(); ++i) {
      // For 250 bytes the restored icon is expected at index 1, after the only piece, and at index
      // 6, the last; the rest are sending entries.
      const bool restore = i == pieces || i + 1 == tray.size();
      EXPECT_EQ(tray[i].second, restore ? u"QXSerwer2_data" : u"Wysyłanie..") << i;
    }
    EXPECT_EQ(tray.back().first, 0);
    if (pieces) {
      EXPECT_EQ(tray[0].first, 1);
    }
  }
  // Nothing to send: true, nothing shown.
  worker->bin_data = nullptr;
  worker->tray.clear();
  EXPECT_TRUE(worker->drukuj_bin(100));
  EXPECT_TRUE(worker->Tray().empty());
}

TEST_F(Worker, AStalledPrinterFailsAfterTheLimitAndAGoneOneAtOnce) {
  SetPortStallLimit(300);
  OpenDirect("COM2");
  ASSERT_TRUE(worker->open_port());
  // 4 MiB with nobody reading at the far end fills the terminal's buffers, so the write stops
  // making progress.
  worker->job_text = std::string(4 << 20, 'x');
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker->drukuj());
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Błąd w trakcie wysyłania. (2)"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);

  std::string data(4 << 20, 'y');
  worker->bin_data = reinterpret_cast<const std::uint8_t*>(data.data());
  // The port is still the one opened above and still full, so the graphic path meets the same
  // stall but reports its own number, 4 instead of 2.
  EXPECT_FALSE(worker->drukuj_bin(static_cast<std::uint32_t>(data.size())));
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Błąd w trakcie wysyłania. (4)"));
  // The icon does not stay in its sending state.
  EXPECT_EQ(worker->Tray().back(), std::make_pair(0, std::u16string(u"QXSerwer2_data")));

  // A long stall limit shows that a gone port fails without waiting for it.
  SetPortStallLimit(10000);
  pty.CloseFar();
  // Three bytes would fit into any buffer, so this failure can only come from the far end being
  // gone.
  worker->job_text = "abc";
  t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker->drukuj());
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Błąd w trakcie wysyłania. (1)"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  // bin_data still points into `data`, which lives to the end of the test.
  EXPECT_FALSE(worker->drukuj_bin(10));
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Błąd w trakcie wysyłania. (5)"));
}

TEST_F(Worker, AnEmptyJobWritesNothingAndAClosedPortRefuses) {
  worker->job_text.clear();
  // No port was opened here, yet an empty text succeeds: there is nothing to send, so the missing
  // port does not count.
  EXPECT_TRUE(worker->drukuj());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "state" / "Norvel" / "QXSerwer2_data" / "etykieta.txt"));
  worker->job_text = "abc";
  EXPECT_FALSE(worker->drukuj());
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Błąd w trakcie wysyłania. (1)"));
}

TEST_F(Worker, TheCopyIsNeverWrittenThroughALink) {
  auto folder = dir_ / "state" / "Norvel" / "QXSerwer2_data";
  std::filesystem::create_directories(folder);
  auto victim = dir_ / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  // The link is in place before the first job, so the worker finds it where its copy belongs and
  // has to replace it with a file of its own.
  std::filesystem::create_symlink(victim, folder / "etykieta.txt");
  worker->text = "JOB\r\n";
  std::string got;
  std::thread reader([&] { got = pty.Read(5, 10000); });
  RunJob(JOB_MALUJ, "COM2");
  reader.join();
  EXPECT_EQ(got, "JOB\r\n");
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "etykieta.txt"));
  EXPECT_EQ(ReadFile(folder / "etykieta.txt"), "JOB\r\n");
}

TEST_F(Worker, JobCodes) {
  worker->Start();
  // 2 and unknown codes: nothing but the end of the job.
  worker->job_text = "kept";
  // A count other than zero, so that the reset by JOB_ZERUJ further down can be seen.
  state.Set(&TJobValues::labels_cnt, std::uint16_t(5));
  for (std::uint8_t code : {std::uint8_t{2}, std::uint8_t{9}}) {
    RunJob(code, "COM2");
    EXPECT_EQ(state.Get(&TJobValues::zajety), "");
    EXPECT_EQ(worker->job_text, "kept");
  }
  RunJob(JOB_ZERUJ, "COM2");
  EXPECT_EQ(worker->job_text, "");
  EXPECT_EQ(state.Get(&TJobValues::labels_cnt), 0);
  // 1 without a printer: the reason in `blad`, nothing sent.
  RunJob(JOB_MALUJ, "");
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Nie określony port drukarki."));
  EXPECT_EQ(state.Get(&TJobValues::zajety), "");
  // Reads until the port was quiet for 100 ms, or 500 ms at most; an empty result means nothing
  // was sent.
  EXPECT_EQ(pty.ReadUntilQuiet(100, 500), "");
}

TEST_F(Worker, AStoppedJobSendsNothingOfAnEarlierOne) {
  worker->text = "FIRST\r\n";
  std::string got;
  std::thread reader([&] { got = pty.Read(7, 10000); });
  RunJob(JOB_MALUJ, "COM2");
  reader.join();
  ASSERT_EQ(got, "FIRST\r\n");
  // The label cannot be read: the old job text must not be sent again.
  worker->labelOk = false;
  RunJob(JOB_MALUJ, "COM2");
  EXPECT_EQ(pty.ReadUntilQuiet(200, 1000), "");
  EXPECT_EQ(worker->format_name, "");
  // A label wider than the print head.
  worker->labelOk = true;
  // The width is compared with page[13]: 60 over 50 is refused, 60 over 60 further down is
  // printed.
  worker->label_size.x = 60;
  worker->page[13] = 50;
  RunJob(JOB_MALUJ, "COM2");
  EXPECT_EQ(state.Get(&TJobValues::blad), A("Etykieta szersza niż głowica drukująca"));
  EXPECT_EQ(pty.ReadUntilQuiet(200, 1000), "");
  // Exactly as wide passes.
  worker->page[13] = 60;
  // The thread object can be used again only because it was joined; assigning to a joinable one
  // ends the program.
  reader = std::thread([&] { got = pty.Read(7, 10000); });
  RunJob(JOB_MALUJ, "COM2");
  reader.join();
  EXPECT_EQ(got, "FIRST\r\n");
}

TEST_F(Worker, AStopWhenIdleEndsWithinTheWaitSliceWithThePortClosed) {
  OpenDirect("COM2");
  ASSERT_TRUE(worker->open_port());
  worker->Start();
  // Gives the thread time to reach its idle wait, so that the stop is measured from there and not
  // from its start.
  std::this_thread::sleep_for(100ms);
  auto t0 = std::chrono::steady_clock::now();
  worker->Terminate();
  worker->WaitFor();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 700ms);
  EXPECT_EQ(worker->h_port, nullptr);
}

}  // namespace
