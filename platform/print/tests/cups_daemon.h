#pragma once
// A CUPS scheduler of the test's own: configuration, spool, logs and
// output in a temporary folder, listening only on a local socket in that
// folder. Its queues take PDF jobs through the PPD of a label printer
// (64 x 44 mm paper with margins of 3 mm left and top, 4 mm right and
// bottom, 300 dpi) and write each job to a file of the folder (the last
// job of a queue) and to a file of its own in Jobs() (every job). CUPS_SERVER
// points this process, and the programs it starts, at it.
//
// Queues can also be made from another PPD, such as those CUPS makes from
// its own sample drivers (SamplePpd); they run the system's filters, so a
// label printer's queue file holds what the printer would get. Every
// document handed to the scheduler stays in its spool (SpooledDocument),
// and the options each job went through the filters with are read from
// the log (JobOptions); the access log counts the requests it answered
// (Requests).
//
// cupsd runs its filters as the user "lp" when it is started as root, so
// the folder is made readable for others; it is removed when done.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qx::testing {

class TCupsDaemon {
 public:
  // `launcher`, when given, starts the scheduler inside something of the
  // test's own, such as a network namespace ({"/usr/bin/nsenter", "-t",
  // PID, "-n", "--"}); it must run the scheduler as its own process.
  explicit TCupsDaemon(std::vector<std::string> launcher = {}) : launcher_(std::move(launcher)) {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("qx_cups_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    for (const char* sub :
         {"etc", "spool", "tmp", "cache", "state", "log", "out", "out/jobs", "bin/filter", "bin/daemon", "bin/backend"})
      std::filesystem::create_directories(dir_ / sub);
    for (auto& p : std::filesystem::recursive_directory_iterator(dir_))
      std::filesystem::permissions(p.path(), std::filesystem::perms(0755), ec);
    // The filter may run as another user.
    std::filesystem::permissions(dir_ / "out/jobs", std::filesystem::perms(0777), ec);
    std::filesystem::permissions(dir_, std::filesystem::perms(0755), ec);
    // The filters write their temporary files there as the user "lp".
    std::filesystem::permissions(dir_ / "tmp", std::filesystem::perms(01777), ec);
    if (::access("/usr/sbin/cupsd", X_OK) != 0 || std::system("command -v lpadmin >/dev/null 2>&1") != 0) {
      why_ = "cupsd or lpadmin is not installed (Debian cups-daemon, cups-client)";
      return;
    }
    Write("etc/cupsd.conf",
          "Listen " + Socket() +
              "\nLogLevel debug\nAccessLogLevel all\nPreserveJobFiles Yes\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
              "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
              "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n");
    const std::string d = dir_.string();
    Write("etc/cups-files.conf", "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                                     "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " + d +
                                     "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                                     "/log/page_log\nFileDevice Yes\nServerBin " + d +
                                     "/bin\nDataDir /usr/share/cups\n");
    // The label printer takes PDF as it is: the filter copies the job.
    Write("bin/filter/qxcopy", "#!/bin/sh\ncat \"${6:--}\" | tee \"" + (dir_ / "out/jobs").string() + "/job-$1.pdf\"\n");
    std::filesystem::permissions(dir_ / "bin/filter/qxcopy", std::filesystem::perms(0755), ec);
    for (auto& f : std::filesystem::directory_iterator("/usr/lib/cups/filter", ec))
      std::filesystem::create_symlink(f.path(), dir_ / "bin/filter" / f.path().filename(), ec);
    std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec", dir_ / "bin/daemon/cups-exec", ec);
    // Network printers (ipp://) are reached through CUPS' own backends.
    for (auto& f : std::filesystem::directory_iterator("/usr/lib/cups/backend", ec))
      std::filesystem::create_symlink(f.path(), dir_ / "bin/backend" / f.path().filename(), ec);
    Write("label.ppd", kPpd);
    setenv("CUPS_SERVER", Socket().c_str(), 1);
    Start();
  }
  ~TCupsDaemon() {
    Thaw();
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TCupsDaemon(const TCupsDaemon&) = delete;
  TCupsDaemon& operator=(const TCupsDaemon&) = delete;

  bool Ok() const { return pid_ > 0; }

  // Freezes the scheduler (SIGSTOP): it keeps its socket and takes
  // connections, but answers nothing until Thaw (SIGCONT), or until
  // `limit` has passed, so a call that waits for it holds no test forever.
  bool Freeze(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    Thaw();
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return false;
    frozen_ = true;
    watchdog_ = std::thread([this, limit, pid = pid_] {
      std::unique_lock<std::mutex> l(freezeLock_);
      if (!woken_.wait_for(l, limit, [this] { return !frozen_; })) ::kill(pid, SIGCONT);
    });
    return true;
  }
  void Thaw() {
    {
      std::lock_guard<std::mutex> l(freezeLock_);
      if (frozen_ && pid_ > 0) ::kill(pid_, SIGCONT);
      frozen_ = false;
    }
    woken_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
  }
  const std::string& Why() const { return why_; }
  std::string Socket() const { return (dir_ / "cups.sock").string(); }
  const std::filesystem::path& Dir() const { return dir_; }

  // Stops the scheduler and waits for it; the socket stays named in
  // CUPS_SERVER, so clients find no scheduler.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  // Starts the scheduler again after Stop, with the queues it had.
  bool Restart() {
    Stop();
    why_.clear();
    Start();
    return Ok();
  }
  // The queue refuses new jobs (cupsreject) or takes them again (cupsaccept).
  bool Accept(const std::string& name, bool accept) {
    return Run(std::string(accept ? "cupsaccept " : "cupsreject ") + name) == 0;
  }
  // Every job the queues have printed, one PDF each, by job number.
  std::vector<std::filesystem::path> Jobs() const {
    std::vector<std::filesystem::path> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "out/jobs", ec)) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  // Waits until n jobs have come out whole.
  bool WaitForPrintedJobs(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::size_t whole = 0;
      for (const auto& job : Jobs()) whole += WholePdf(job);
      if (whole >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // A queue of the label printer, or of the printer a PPD describes,
  // writing its jobs to Output(name).
  bool AddQueue(const std::string& name, const std::filesystem::path& ppd = {}) {
    return Run("lpadmin -p " + name + " -E -v file://" + Output(name).string() + " -P '" +
               (ppd.empty() ? dir_ / "label.ppd" : ppd).string() + "'") == 0;
  }
  // A queue of a driverless (IPP Everywhere) printer at `uri`, made as a
  // shop makes it: the scheduler asks the printer what it is. It describes
  // the queue's papers once it has said the printer is available.
  bool AddDriverlessQueue(const std::string& name, const std::string& uri) {
    if (Run("lpadmin -p " + name + " -E -v '" + uri + "' -m everywhere") != 0) return false;
    const std::string available = "Printer \"" + name + "\" is now available.";
    for (int i = 0; i < 200; ++i) {
      if (ErrorLog().find(available) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The PPD CUPS makes of a model of its sample drivers ("zebra.ppd",
  // "dymo.ppd"); empty when ppdc (Debian cups-ppdc) is not there.
  std::filesystem::path SamplePpd(const std::string& file) {
    const std::filesystem::path ppd = dir_ / "ppd" / file;
    if (!std::filesystem::exists(ppd))
      Run("ppdc -d '" + (dir_ / "ppd").string() + "' /usr/share/cups/drv/sample.drv");
    return std::filesystem::exists(ppd) ? ppd : std::filesystem::path();
  }
  // Waits until the scheduler has no job left to do.
  bool WaitForJobs(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      FILE* p = ::popen("lpstat -o 2>/dev/null", "r");
      if (!p) return false;
      char buf[256];
      const bool busy = std::fgets(buf, sizeof buf, p) != nullptr;
      ::pclose(p);
      if (!busy) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The document job `job` handed to the scheduler, as it was handed.
  std::filesystem::path SpooledDocument(int job) const {
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-001", job);
    return dir_ / "spool" / name;
  }
  // The options job `job` went through the filters with ("media=...
  // PageSize=..."); empty when it did not get that far.
  std::string JobOptions(int job) const {
    const std::string log = ErrorLog();
    const std::string key = "[Job " + std::to_string(job) + "] argv[5]=\"";
    const std::size_t at = log.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return log.substr(from, log.find('"', from) - from);
  }
  std::string File(const std::filesystem::path& path) const {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool RemoveQueue(const std::string& name) { return Run("lpadmin -x " + name) == 0; }
  std::filesystem::path Output(const std::string& name) const { return dir_ / "out" / (name + ".pdf"); }

  // Waits until a whole PDF has arrived in the queue's file.
  bool WaitForOutput(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (WholePdf(Output(name))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static bool WholePdf(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string s = ss.str();
    return s.rfind("%PDF", 0) == 0 && s.find("%%EOF", s.size() > 64 ? s.size() - 64 : 0) != std::string::npos;
  }
  // The IPP requests of an operation ("Get-Printer-Attributes", "Print-Job")
  // the scheduler has answered so far, by its access log.
  int Requests(const std::string& operation) const {
    std::ifstream f(dir_ / "log/access_log");
    int n = 0;
    for (std::string line; std::getline(f, line);) {
      // ... "POST / HTTP/1.1" 200 191 Get-Printer-Attributes successful-ok
      const std::size_t end = line.rfind(' ');
      const std::size_t from = end == std::string::npos ? end : line.rfind(' ', end - 1);
      if (from != std::string::npos && line.compare(from + 1, end - from - 1, operation) == 0) ++n;
    }
    return n;
  }
  std::string ErrorLog() const {
    std::ifstream f(dir_ / "log/error_log");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

 private:
  static constexpr const char* kPpd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"QXLABEL.PPD\"\n*Manufacturer: \"QX\"\n*Product: \"(QX Label)\"\n"
      "*ModelName: \"QX Label Test\"\n*ShortNickName: \"QX Label Test\"\n*NickName: \"QX Label Test\"\n"
      "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
      "*cupsVersion: 2.4\n*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 qxcopy\"\n"
      "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: L64x44\n"
      "*PageSize L64x44/64 x 44 mm: \"<</PageSize[181.42 124.72]/ImagingBBox null>>setpagedevice\"\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
      "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: L64x44\n"
      "*PageRegion L64x44/64 x 44 mm: \"<</PageSize[181.42 124.72]/ImagingBBox null>>setpagedevice\"\n"
      "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
      "*DefaultImageableArea: L64x44\n*ImageableArea L64x44/64 x 44 mm: \"8.50 11.34 170.08 116.22\"\n"
      "*ImageableArea A4/A4: \"8.50 11.34 583.66 833.50\"\n*DefaultPaperDimension: L64x44\n"
      "*PaperDimension L64x44/64 x 44 mm: \"181.42 124.72\"\n*PaperDimension A4/A4: \"595 842\"\n"
      "*OpenUI *Resolution/Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
      "*DefaultResolution: 300dpi\n*Resolution 300dpi/300 DPI: \"<</HWResolution[300 300]>>setpagedevice\"\n"
      "*CloseUI: *Resolution\n";

  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }
  int Run(const std::string& cmd) {
    return std::system(("timeout 30 " + cmd + " >>" + (dir_ / "log/commands").string() + " 2>&1").c_str());
  }
  void Start() {
    const std::string conf = (dir_ / "etc/cupsd.conf").string(), files = (dir_ / "etc/cups-files.conf").string();
    std::vector<std::string> args = launcher_;
    for (const std::string& a : {std::string("/usr/sbin/cupsd"), std::string("-f"), std::string("-c"), conf,
                                 std::string("-s"), files})
      args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      why_ = "cupsd cannot be started";
      return;
    }
    pid_ = pid;
    // Ready when it answers on its socket.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "cupsd ended at once: " + ErrorLog();
        return;
      }
      if (std::filesystem::exists(Socket()) && Run("lpstat -r") == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "cupsd does not answer on " + Socket();
    Stop();
  }

  std::vector<std::string> launcher_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string why_;
  std::mutex freezeLock_;
  std::condition_variable woken_;
  bool frozen_ = false;
  std::thread watchdog_;
};

}  // namespace qx::testing
