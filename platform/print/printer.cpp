#include "platform/print/printer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/print/page_canvas.h"
#include "platform/rtl/command_line.h"

namespace {

constexpr int kFileDpi = 300;
const char* const kFilePrinter = "PDF";

QString Q(const AnsiString& s) { return QString::fromStdU16String(AnsiToWide(s)); }
AnsiString FromQ(const QString& s) {
  const std::u16string w = s.toStdU16String();
  return WideToAnsi(UnicodeString(w.begin(), w.end()));
}

// "PDF", "PDF 203", "PDF 600x300": the file printer and its resolution.
bool ParseFilePrinter(const AnsiString& name, int& dpiX, int& dpiY) {
  static const QRegularExpression re(QStringLiteral("^PDF(?: ([0-9]{1,4})(?:x([0-9]{1,4}))?)?$"),
                                     QRegularExpression::CaseInsensitiveOption);
  auto m = re.match(Q(name));
  if (!m.hasMatch()) return false;
  dpiX = dpiY = kFileDpi;
  if (m.capturedLength(1)) dpiX = dpiY = m.captured(1).toInt();
  if (m.capturedLength(2)) dpiY = m.captured(2).toInt();
  return dpiX > 0 && dpiY > 0;
}

// A paper a CUPS printer lists, as it lies in the printer; sizes and
// margins in hundredths of a millimetre.
struct CupsMedium {
  QString name;
  int width = 0, length = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  int PrintableWidth() const { return width - left - right; }
  int PrintableLength() const { return length - top - bottom; }
};

// What CUPS says of a queue: the printer's default resolution, the papers
// it lists and whether it takes the asked size as a custom size.
struct CupsPaper {
  bool asked = false;  // the queue's description could be read
  int dpiX = 0, dpiY = 0;
  std::vector<CupsMedium> media;
  bool custom = false;
};

// libcups lists a paper without margins under its name with "_borderless"
// added, and a paper the printer has both ways twice. The printer is asked
// for the plain name, which gets the paper's usual margins: those are the
// margins that count.
void AddMedium(std::vector<CupsMedium>& media, CupsMedium m) {
  static const QString kBorderless = QStringLiteral("_borderless");
  const bool borderless = m.name.endsWith(kBorderless);
  if (borderless) m.name.chop(kBorderless.size());
  for (CupsMedium& known : media) {
    if (known.name != m.name) continue;
    if (!borderless) known = m;
    return;
  }
  media.push_back(m);
}

// Whether the caller of a question has stopped waiting for it, and the
// connection the question runs on meanwhile.
struct TQuestionEnd {
  std::mutex lock;
  http_t* http = nullptr;
  bool gaveUp = false;
  // A job handed over waits on after its caller has gone, up to the time
  // limit more, as the scheduler may wake and take it meanwhile; a
  // question asks nothing that matters once nobody waits for the answer.
  bool waitOn = false;
  // Shuts the connection's reading side: a wait for the answer ends at
  // once. What was sent stays sent, and a scheduler that wakes may still
  // act on it: a job handed over so is in doubt, not refused.
  void GiveUp() {
    std::lock_guard<std::mutex> g(lock);
    gaveUp = true;
    if (http && !waitOn) ::shutdown(httpGetFd(http), SHUT_RD);
  }
};

// One connection to the scheduler for one question. Connecting waits at
// most the time limit; once the caller has given the question up, the
// connection stops reading, so the question ends instead of waiting on.
class TSchedulerLink {
 public:
  TSchedulerLink(const std::string& server, std::shared_ptr<TQuestionEnd> end) : end_(std::move(end)) {
    http_t* http =
        httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, CupsTimeLimitMs(), nullptr);
    std::lock_guard<std::mutex> g(end_->lock);
    if (http && end_->gaveUp) {
      httpClose(http);
      http = nullptr;
    }
    http_ = end_->http = http;
    if (http_ && end_->waitOn) httpSetTimeout(http_, CupsTimeLimitMs() / 1000.0, &TSchedulerLink::GiveUp, nullptr);
  }
  ~TSchedulerLink() {
    {
      std::lock_guard<std::mutex> g(end_->lock);
      end_->http = nullptr;
    }
    if (http_) httpClose(http_);
  }
  TSchedulerLink(const TSchedulerLink&) = delete;
  TSchedulerLink& operator=(const TSchedulerLink&) = delete;

  // Null when the scheduler could not be reached.
  http_t* Http() const { return http_; }
  // The caller stopped waiting: what the scheduler was asked is not known.
  bool TimedOut() const {
    std::lock_guard<std::mutex> g(end_->lock);
    return end_->gaveUp;
  }

 private:
  static int GiveUp(http_t*, void*) { return 0; }
  std::shared_ptr<TQuestionEnd> end_;
  http_t* http_ = nullptr;
};

// The threads that ask the scheduler. A thread is started once and kept for
// the next question: a thread of its own per question costs more than the
// question itself (libcups sets up each new thread's settings anew). A
// thread that a frozen scheduler holds is left to it, and the next question
// goes to another thread, or to a new one while fewer than
// SCHEDULER_THREADS run; beyond that a question waits for a thread only as
// long as its caller waits for the answer, and is not asked at all if none
// comes free in that time. Threads beyond the first few end after a while
// without questions.
class TSchedulerThreads {
 public:
  struct TTask {
    std::string server;
    std::function<void()> run;
  };

  // Queues the task for a thread; null when no thread runs or can be
  // started for it.
  std::shared_ptr<TTask> Run(std::string server, std::function<void()> run) {
    auto task = std::make_shared<TTask>(TTask{std::move(server), std::move(run)});
    std::lock_guard<std::mutex> g(lock_);
    waiting_.push_back(task);
    if (idle_ < static_cast<int>(waiting_.size()) && threads_ < SCHEDULER_THREADS) {
      try {
        std::thread([this] { Serve(); }).detach();
        // Idle from its start: the next task does not start another.
        ++threads_;
        ++idle_;
      } catch (const std::system_error&) {
        // No thread to spare: a thread that comes free takes the task.
        if (threads_ == 0) {
          waiting_.pop_back();
          return nullptr;
        }
      }
    }
    work_.notify_one();
    return task;
  }
  // Takes back a task no thread has started: true when it will not run.
  bool Withdraw(const std::shared_ptr<TTask>& task) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find(waiting_.begin(), waiting_.end(), task);
    if (it == waiting_.end()) return false;
    waiting_.erase(it);
    return true;
  }

 private:
  static constexpr int kKeptThreads = 2;
  static constexpr auto kIdleEnd = std::chrono::seconds(30);

  void Serve() {
    // libcups keeps the scheduler a thread found first; each question
    // names its own, as CUPS_SERVER may have changed since.
    std::string server;
    std::unique_lock<std::mutex> g(lock_);
    for (bool started = true;; started = false) {
      if (!started) ++idle_;
      const bool work = work_.wait_for(g, kIdleEnd, [this] { return !waiting_.empty(); });
      --idle_;
      if (!work) {
        if (threads_ > kKeptThreads) break;
        continue;
      }
      std::shared_ptr<TTask> task = std::move(waiting_.front());
      waiting_.pop_front();
      g.unlock();
      if (task->server != server) {
        server = task->server;
        cupsSetServer(server.c_str());
      }
      try {
        task->run();
      } catch (...) {
        // The caller goes without an answer, as with a scheduler that gives none.
      }
      // Closes a connection libcups opened on its own for the question (a
      // queue looked up by name): a kept thread holds no descriptor
      // between questions.
      cupsSetServer(server.c_str());
      task.reset();
      g.lock();
    }
    --threads_;
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::deque<std::shared_ptr<TTask>> waiting_;
  int threads_ = 0;
  int idle_ = 0;
};
TSchedulerThreads& SchedulerThreads() {
  // Never destroyed: a thread a frozen scheduler holds may outlive main().
  static TSchedulerThreads* threads = new TSchedulerThreads;
  return *threads;
}

// Runs a question on a link of its own, on a thread of the scheduler's
// threads, and waits for the answer at most the time limit; without an
// answer in time the caller goes on (nullopt) and the link stops reading.
// libcups may still connect again on its own and wait for the scheduler
// (looking a queue up by name does); that question ends when the scheduler
// answers, and holds its thread until then.
template <class T, class F>
std::optional<T> AskScheduler(const std::string& server, F question, bool waitOn = false) {
  struct TBox {
    std::mutex lock;
    std::condition_variable done;
    std::optional<T> answer;
  };
  auto box = std::make_shared<TBox>();
  auto end = std::make_shared<TQuestionEnd>();
  end->waitOn = waitOn;
  auto run = [box, end, server, question]() mutable {
    T answer;
    {
      TSchedulerLink link(server, end);
      answer = question(link);
    }
    std::lock_guard<std::mutex> g(box->lock);
    box->answer = std::move(answer);
    box->done.notify_all();
  };
  const auto task = SchedulerThreads().Run(server, std::move(run));
  // No thread to spare: not asked, not known.
  if (!task) return std::nullopt;
  {
    std::unique_lock<std::mutex> g(box->lock);
    if (box->done.wait_for(g, std::chrono::milliseconds(CupsTimeLimitMs()), [&] { return box->answer.has_value(); }))
      return box->answer;
  }
  // A question no thread took in time is not asked.
  if (SchedulerThreads().Withdraw(task)) return std::nullopt;
  end->GiveUp();
  return std::nullopt;
}

// What the scheduler last said of each printer and when, and the titles of
// documents whose hand-over got no answer; shared by every thread.
struct TSchedulerMemo {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::map<std::string, std::pair<TPrinterState, Clock::time_point>> states;
  std::set<std::string> handOversInDoubt;
  std::atomic<std::uint64_t> questions{0};
  static std::string Key(const std::string& server, const QString& printer) {
    return server + '\n' + printer.toStdString();
  }
  void Remember(const std::string& key, TPrinterState state) {
    std::lock_guard<std::mutex> g(lock);
    states[key] = {state, Clock::now()};
  }
  void Forget(const std::string& key) {
    std::lock_guard<std::mutex> g(lock);
    states.erase(key);
  }
};
TSchedulerMemo& Memo() {
  static TSchedulerMemo memo;
  return memo;
}

// The scheduler libcups is pointed at: CUPS_SERVER as it is now (libcups
// keeps what a thread found first), else the client settings.
std::string SchedulerName() {
  const char* env = std::getenv("CUPS_SERVER");
  return env && *env ? std::string(env) : std::string(cupsServer());
}

CupsPaper AskCups(const TSchedulerLink& link, cups_dest_t* dest, int widthMm, int heightMm) {
  CupsPaper r;
  if (cups_dinfo_t* info = cupsCopyDestInfo(link.Http(), dest)) {
    r.asked = true;
    if (ipp_attribute_t* a = cupsFindDestDefault(link.Http(), dest, info, "printer-resolution")) {
      ipp_res_t units = IPP_RES_PER_INCH;
      int y = 0;
      const int x = ippGetResolution(a, 0, &y, &units);
      const double k = units == IPP_RES_PER_INCH ? 1.0 : 2.54;
      r.dpiX = static_cast<int>(x * k + 0.5);
      r.dpiY = static_cast<int>(y * k + 0.5);
    }
    const int count = cupsGetDestMediaCount(link.Http(), dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
      cups_size_t size;
      if (!cupsGetDestMediaByIndex(link.Http(), dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
      if (size.width <= 0 || size.length <= 0) continue;
      AddMedium(r.media, CupsMedium{QString::fromUtf8(size.media), size.width, size.length, size.left, size.top,
                                    size.right, size.bottom});
    }
    const QByteArray custom = QStringLiteral("custom_%1x%2mm_%1x%2mm").arg(widthMm).arg(heightMm).toUtf8();
    r.custom = cupsCheckDestSupported(link.Http(), dest, info, "media", custom.constData()) != 0;
    // A queue that names no paper at all says nothing to choose by.
    if (r.media.empty() && !r.custom) r.asked = false;
    cupsFreeDestInfo(info);
  }
  return r;
}

// Whether the scheduler has a job of the title for the printer, finished or
// not.
TJobLookup FindJobTitled(const TSchedulerLink& link, const QByteArray& printer, const QByteArray& title) {
  if (!link.Http()) return TJobLookup::NoAnswer;
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(link.Http(), &jobs, printer.constData(), 0, CUPS_WHICHJOBS_ALL);
  // Only a scheduler that answered, or that has no such queue, says the job
  // is not there; a request that failed otherwise (a scheduler starting
  // again, busy, in trouble) says nothing of it, and the sheet must not go
  // a second time on that.
  if (n < 0) return !link.TimedOut() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? TJobLookup::NotFound
                                                                                     : TJobLookup::NoAnswer;
  bool found = false;
  for (int i = 0; i < n && !found; ++i) found = jobs[i].title && title == jobs[i].title;
  cupsFreeJobs(n, jobs);
  return found ? TJobLookup::Found : TJobLookup::NotFound;
}

// FindJobTitled on a thread of the scheduler's, within the time limit.
TJobLookup AskForJobTitled(const std::string& server, const QByteArray& printer, const QByteArray& title) {
  return AskScheduler<TJobLookup>(server, [printer, title](const TSchedulerLink& link) {
           return FindJobTitled(link, printer, title);
         }).value_or(TJobLookup::NoAnswer);
}

// The job number of a Print-Job request with the document; 0 when the
// scheduler refused it or could not be reached, -1 when it did not answer.
int PrintJob(const TSchedulerLink& link, const QByteArray& printer, const QByteArray& title, const QByteArray& media,
             const QByteArray& file) {
  if (!link.Http()) return 0;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   printer.constData());
  char scheme[32], user[256], host[256], resource[HTTP_MAX_URI];
  int port = 0;
  httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                  resource, sizeof resource);
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
  cups_option_t* options = nullptr;
  const int count = cupsAddOption("media", media.constData(), 0, &options);
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cupsFreeOptions(count, options);
  ipp_t* response = cupsDoFileRequest(link.Http(), request, resource, file.constData());
  int job = 0;
  if (!response && link.TimedOut()) job = -1;
  if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) job = ippGetInteger(a, 0);
  ippDelete(response);
  return job;
}

// Hands the finished PDF at `path` to the scheduler as one Print-Job
// request, and removes the file. The scheduler makes a job only of a
// request it has read whole, document and all, so a hand-over leaves a
// whole job behind or none. True when the scheduler has taken it, now or by
// an earlier hand-over of the same title that got no answer.
bool HandOverToCups(const QString& printerName, const QString& path, const QString& titleText, const QString& media) {
  const std::string server = SchedulerName();
  TSchedulerMemo& memo = Memo();
  const std::string stateKey = TSchedulerMemo::Key(server, printerName);
  const QByteArray printer = printerName.toUtf8();
  const QByteArray title = titleText.toUtf8();
  const QByteArray file = QFile::encodeName(path);
  const std::string doubtKey = stateKey + '\n' + title.toStdString();
  bool inDoubt;
  {
    std::lock_guard<std::mutex> g(memo.lock);
    inDoubt = memo.handOversInDoubt.count(doubtKey) > 0;
  }
  // The file goes when the hand-over is over; a question still running has
  // it open.
  struct TRemove {
    QByteArray file;
    ~TRemove() { ::unlink(file.constData()); }
  } remove{file};
  if (inDoubt) {
    const TJobLookup search = AskForJobTitled(server, printer, title);
    if (search == TJobLookup::NoAnswer) {
      memo.Remember(stateKey, TPrinterState::NoAnswer);
      return false;
    }
    {
      std::lock_guard<std::mutex> g(memo.lock);
      memo.handOversInDoubt.erase(doubtKey);
    }
    if (search == TJobLookup::Found) return true;
  }
  const int job = AskScheduler<int>(
                      server,
                      [printer, title, media = media.toUtf8(), file](const TSchedulerLink& link) {
                        return PrintJob(link, printer, title, media, file);
                      },
                      true)
                      .value_or(-1);
  // A refusal may come from a change on the scheduler (the queue gone or
  // no longer taking jobs): the next question about the printer is asked
  // anew. A job taken says nothing new of the printer.
  if (job == 0) memo.Forget(stateKey);
  if (job < 0) {
    // The request may have reached the scheduler whole before it stopped
    // answering: the same sheet is looked for before it goes again.
    std::lock_guard<std::mutex> g(memo.lock);
    memo.handOversInDoubt.insert(doubtKey);
    memo.states[stateKey] = {TPrinterState::NoAnswer, TSchedulerMemo::Clock::now()};
  }
  return job > 0;
}

// The paper for a page of width x length (hundredths of a millimetre, as
// the page lies in the printer) and its margins, by the rules of
// TPrinterMedium.
TPrinterMedium ChooseMedium(const CupsPaper& cups, int width, int length, QMarginsF& marginsMm) {
  TPrinterMedium m;
  marginsMm = QMarginsF(0, 0, 0, 0);
  auto take = [&](const CupsMedium& c, TPaperFit fit, bool turned) {
    m.fit = fit;
    m.name = FromQ(c.name);
    m.width = c.width;
    m.length = c.length;
    m.turned = turned;
    marginsMm = QMarginsF(c.left / 100.0, c.top / 100.0, c.right / 100.0, c.bottom / 100.0);
  };
  // A paper of the page's size within 1 mm, as the page lies, else across.
  constexpr int kSameSize = 100;  // 1 mm
  for (bool turned : {false, true}) {
    const int w = turned ? length : width;
    const int l = turned ? width : length;
    const CupsMedium* best = nullptr;
    auto off = [&](const CupsMedium& c) { return std::abs(c.width - w) + std::abs(c.length - l); };
    for (const CupsMedium& c : cups.media)
      if (std::abs(c.width - w) <= kSameSize && std::abs(c.length - l) <= kSameSize && (!best || off(c) < off(*best)))
        best = &c;
    if (best) {
      take(*best, TPaperFit::Listed, turned);
      return m;
    }
  }
  if (cups.custom) {
    m.fit = TPaperFit::Custom;
    m.name = "Custom." + std::to_string(width / 100) + "x" + std::to_string(length / 100) + "mm";
    m.width = width;
    m.length = length;
    return m;
  }
  // The smallest paper that holds the page; laid across it only when the
  // page does not fit that paper as it lies.
  const CupsMedium* best = nullptr;
  bool bestTurned = false;
  for (const CupsMedium& c : cups.media) {
    const bool lies = c.PrintableWidth() >= width && c.PrintableLength() >= length;
    const bool across = c.PrintableWidth() >= length && c.PrintableLength() >= width;
    if (!lies && !across) continue;
    if (!best || static_cast<long long>(c.width) * c.length < static_cast<long long>(best->width) * best->length) {
      best = &c;
      bestTurned = !lies;
    }
  }
  if (best) {
    take(*best, TPaperFit::Larger, bestTurned);
    return m;
  }
  m.fit = TPaperFit::None;
  m.width = width;
  m.length = length;
  return m;
}

// The process that writes a document under this temporary name
// (".druk-<pid>-<n>.pdf.part"); 0 for any other name.
pid_t WriterOfTemporaryDocument(const char* name) {
  static constexpr char kHead[] = ".druk-";
  static constexpr char kTail[] = ".pdf.part";
  if (std::strncmp(name, kHead, sizeof kHead - 1) != 0) return 0;
  const char* p = name + sizeof kHead - 1;
  long long pid = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 10) return 0;
    pid = pid * 10 + (*p - '0');
  }
  if (digits == 0 || *p++ != '-') return 0;
  digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (++digits > 10) return 0;
  if (digits == 0 || std::strcmp(p, kTail) != 0) return 0;
  return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
}

int RemoveLeftoverDocumentsIn(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  const uid_t me = ::geteuid();
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t writer = WriterOfTemporaryDocument(e->d_name);
    if (writer == 0) continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    // Only a process that does not exist: one of another user answers
    // EPERM, and is alive all the same.
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    if (::unlinkat(fd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

QPageLayout LayoutFor(const TPrinterPaper& paper) {
  QPageSize size(QSizeF(paper.width_mm, paper.height_mm), QPageSize::Millimeter, QString(),
                 QPageSize::ExactMatch);
  return QPageLayout(size, paper.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

}  // namespace

int CupsTimeLimitMs() { return PositiveNumberFromEnvironment(CUPS_TIME_LIMIT_VARIABLE, CUPS_TIME_LIMIT_MS); }

AnsiString UniqueJobTitle(const AnsiString& base) {
  static std::atomic<unsigned> serial{0};
  const long long ms = QDateTime::currentMSecsSinceEpoch();
  return base + " [" + std::to_string(getpid()) + "-" + std::to_string(ms) + "-" + std::to_string(serial.fetch_add(1)) +
         "]";
}

AnsiString PrintFolder() {
  const char* env = std::getenv("QX_PRINT_DIR");
  return env && *env ? AnsiString(env) : AnsiString("wydruki");
}

int RemoveLeftoverDocuments() {
  const QString printFolder = QDir(Q(PrintFolder())).absolutePath();
  const QString tempFolder = QDir(QDir::tempPath()).absolutePath();
  int removed = RemoveLeftoverDocumentsIn(printFolder);
  if (tempFolder != printFolder) removed += RemoveLeftoverDocumentsIn(tempFolder);
  return removed;
}

struct TPrintDocument::Impl {
  bool file = false;
  bool bitmapPages = false;
  QString printerName;
  TPrinterPaper paper;
  // The sheet of the document: the paper asked for, or for a CUPS printer
  // the paper chosen for it.
  QPageLayout layout;
  TPrinterMedium medium;
  int dpiX = kFileDpi, dpiY = kFileDpi;
  int pageW = 0, pageH = 0;
  TPoint origin;  // corner of the printable area on the sheet, dots
  // Open document.
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPainter> painter;
  QString tempPath;
  QString outputPath;
  QString targetFile;  // SetOutputFile
  QString title;
  int pages = 0;
  std::unique_ptr<TBitmap> page;
  std::unique_ptr<TPrintPageCanvas> vectorPage;

  QPagedPaintDevice* Device() { return pdf.get(); }
  void Close(bool keep) {
    vectorPage.reset();
    page.reset();
    if (painter) {
      if (painter->isActive()) painter->end();
      painter.reset();
    }
    pdf.reset();
    if (!keep && !tempPath.isEmpty()) QFile::remove(tempPath);
    if (!keep) tempPath.clear();
    pages = 0;
  }
};

TPrintDocument::TPrintDocument(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
TPrintDocument::~TPrintDocument() { Abort(); }

int TPrintDocument::DpiX() const { return d_->dpiX; }
int TPrintDocument::DpiY() const { return d_->dpiY; }
int TPrintDocument::PageWidth() const { return d_->pageW; }
int TPrintDocument::PageHeight() const { return d_->pageH; }
const TPrinterMedium& TPrintDocument::Medium() const { return d_->medium; }
bool TPrintDocument::DocOpen() const { return d_->painter != nullptr; }
AnsiString TPrintDocument::OutputFile() const {
  const std::u16string s = d_->outputPath.toStdU16String();
  return WideToAnsi(UnicodeString(s.begin(), s.end()));
}

void TPrintDocument::SetOutputFile(const AnsiString& path) { d_->targetFile = Q(path); }

bool TPrintDocument::StartDoc(const AnsiString& title) {
  if (d_->painter) return false;
  // No paper of the printer holds the page: nothing goes out cut.
  if (d_->medium.fit == TPaperFit::None) return false;
  d_->outputPath.clear();
  d_->title = Q(title);
  static std::atomic<unsigned> serial{0};
  const bool toFile = !d_->targetFile.isEmpty();
  // The document is written under a temporary name: beside the file it
  // becomes, or, for a CUPS printer, in the temporary folder until CUPS
  // has taken it.
  QDir dir(toFile ? QFileInfo(d_->targetFile).absolutePath() : d_->file ? Q(PrintFolder()) : QDir::tempPath());
  if (d_->file && !toFile && !dir.mkpath(QStringLiteral("."))) return false;
  if (!dir.exists()) return false;
  d_->tempPath = dir.absoluteFilePath(QStringLiteral(".druk-%1-%2.pdf.part")
                                          .arg(static_cast<qlonglong>(getpid()))
                                          .arg(serial.fetch_add(1)));
  d_->pdf = std::make_unique<QPdfWriter>(d_->tempPath);
  d_->pdf->setResolution(d_->dpiX);
  d_->pdf->setTitle(Q(title));
  d_->pdf->setCreator(QStringLiteral("QXSerwer"));
  d_->pdf->setPageLayout(d_->layout);
  d_->painter = std::make_unique<QPainter>();
  if (!d_->painter->begin(d_->Device())) {
    d_->Close(false);
    return false;
  }
  // A job waiting for CUPS in the common temporary folder is the user's alone.
  if (!d_->file && !toFile) QFile::setPermissions(d_->tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  d_->painter->setRenderHint(QPainter::LosslessImageRendering, true);
  d_->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  return true;
}

HDC TPrintDocument::StartPage() {
  if (!d_->painter || d_->page || d_->vectorPage) return nullptr;
  if (d_->pages > 0 && !d_->Device()->newPage()) return nullptr;
  if (d_->pageW <= 0 || d_->pageH <= 0) return nullptr;
  if (!d_->bitmapPages) {
    d_->vectorPage =
        std::make_unique<TPrintPageCanvas>(d_->painter.get(), TSize(d_->pageW, d_->pageH), d_->dpiX, d_->origin);
    ++d_->pages;
    return d_->vectorPage.get();
  }
  auto page = std::make_unique<TBitmap>();
  page->SetPixelFormat(pf24bit);
  page->SetSize(d_->pageW, d_->pageH);
  TCanvas* c = page->Canvas();
  c->Brush()->SetColor(clWhite);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(TRect(0, 0, d_->pageW, d_->pageH));
  d_->page = std::move(page);
  return d_->page->Canvas();
}

bool TPrintDocument::EndPage() {
  if (d_->painter && d_->vectorPage) {
    d_->vectorPage->Finish();
    d_->vectorPage.reset();
    return true;
  }
  if (!d_->painter || !d_->page) return false;
  QImage image;
  d_->page->ToImage(image);
  d_->page.reset();
  // The page was drawn dot for dot: it goes onto the device at its own size.
  d_->painter->drawImage(QPoint(d_->origin.x, d_->origin.y), image);
  ++d_->pages;
  return true;
}

bool TPrintDocument::EndDoc() {
  if (!d_->painter) return false;
  if (d_->page || d_->vectorPage) EndPage();
  const bool hadPages = d_->pages > 0;
  const bool ok = d_->painter->end();
  d_->Close(true);
  if (!ok || !hadPages) {
    QFile::remove(d_->tempPath);
    d_->tempPath.clear();
    return false;
  }
  if (!d_->targetFile.isEmpty()) {
    // rename() replaces a file or a link of that name, never writes through one.
    const bool moved = ::rename(QFile::encodeName(d_->tempPath).constData(),
                                QFile::encodeName(d_->targetFile).constData()) == 0;
    if (!moved) QFile::remove(d_->tempPath);
    d_->tempPath.clear();
    if (moved) d_->outputPath = d_->targetFile;
    return moved;
  }
  if (!d_->file) {
    // CUPS takes the finished document or refuses it (no such queue, no
    // scheduler, no answer in time): only a job it has accepted counts as
    // printed.
    const bool taken = HandOverToCups(d_->printerName, d_->tempPath, d_->title, Q(d_->medium.name));
    d_->tempPath.clear();
    return taken;
  }
  // The final name never replaces a document written before.
  QDir dir(QFileInfo(d_->tempPath).absolutePath());
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1; n < 100000; ++n) {
    QString name = dir.absoluteFilePath(QStringLiteral("etykiety-%1-%2.pdf").arg(stamp).arg(n, 3, 10, QChar('0')));
    // link() fails when the name exists: no document is overwritten.
    if (::link(QFile::encodeName(d_->tempPath).constData(), QFile::encodeName(name).constData()) == 0) {
      QFile::remove(d_->tempPath);
      d_->tempPath.clear();
      d_->outputPath = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  QFile::remove(d_->tempPath);
  d_->tempPath.clear();
  return false;
}

void TPrintDocument::Abort() { d_->Close(false); }

std::vector<AnsiString> TPrinter::Printers() const {
  if (testNames_) return *testNames_;
  std::vector<AnsiString> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) {
    const std::u16string s = n.toStdU16String();
    names.push_back(WideToAnsi(UnicodeString(s.begin(), s.end())));
  }
  names.push_back(kFilePrinter);
  return names;
}

bool TPrinter::Exists(const AnsiString& name) const {
  int x, y;
  if (ParseFilePrinter(name, x, y)) return true;
  const TPrinterState state = State(name);
  return state == TPrinterState::Ready || state == TPrinterState::NotAccepting;
}

std::uint64_t TPrinter::StateQuestions() const { return Memo().questions.load(); }

TPrinterState TPrinter::State(const AnsiString& name) const {
  int x, y;
  if (ParseFilePrinter(name, x, y)) return TPrinterState::Ready;
  if (testNames_)
    return std::find(testNames_->begin(), testNames_->end(), name) != testNames_->end() ? TPrinterState::Ready
                                                                                          : TPrinterState::NotFound;
  if (name.empty()) return TPrinterState::NotFound;
  const std::string server = SchedulerName();
  TSchedulerMemo& memo = Memo();
  const std::string key = TSchedulerMemo::Key(server, Q(name));
  {
    std::lock_guard<std::mutex> g(memo.lock);
    auto it = memo.states.find(key);
    if (it != memo.states.end() &&
        TSchedulerMemo::Clock::now() - it->second.second < std::chrono::milliseconds(PRINTER_STATE_REUSE_MS))
      return it->second.first;
  }
  // One question to the scheduler: does the queue exist, and does it take
  // jobs?
  memo.questions.fetch_add(1);
  const QByteArray printer = Q(name).toUtf8();
  const TPrinterState state =
      AskScheduler<TPrinterState>(server, [printer](const TSchedulerLink& link) {
        if (!link.Http()) return TPrinterState::NoService;
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         printer.constData());
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        static const char* const kAttributes[] = {"printer-is-accepting-jobs", "printer-state"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
        ipp_t* response = cupsDoRequest(link.Http(), request, "/");
        TPrinterState answer = TPrinterState::Ready;
        const ipp_status_t status = cupsLastError();
        if (!response) {
          answer = link.TimedOut()                          ? TPrinterState::NoAnswer
                   : status == IPP_STATUS_ERROR_NOT_FOUND ? TPrinterState::NotFound
                                                          : TPrinterState::NoService;
        } else if (ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
          answer = TPrinterState::NotFound;
        } else if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
          answer = TPrinterState::NoService;
        } else if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
          if (!ippGetBoolean(a, 0)) answer = TPrinterState::NotAccepting;
        }
        ippDelete(response);
        return answer;
      }).value_or(TPrinterState::NoAnswer);
  memo.Remember(key, state);
  return state;
}

TJobLookup TPrinter::LookForJob(const AnsiString& name, const AnsiString& title) const {
  int x, y;
  if (ParseFilePrinter(name, x, y) || testNames_ || name.empty()) return TJobLookup::NotFound;
  return AskForJobTitled(SchedulerName(), Q(name).toUtf8(), Q(title).toUtf8());
}

std::unique_ptr<TPrintDocument> TPrinter::Open(const AnsiString& name, const TPrinterPaper& paper,
                                               TPrinterState* why) const {
  if (why) *why = TPrinterState::Ready;
  auto fail = [why](TPrinterState state) -> std::unique_ptr<TPrintDocument> {
    if (why) *why = state;
    return nullptr;
  };
  auto d = std::make_unique<TPrintDocument::Impl>();
  d->paper = paper;
  const double wMm = paper.landscape ? paper.height_mm : paper.width_mm;
  const double hMm = paper.landscape ? paper.width_mm : paper.height_mm;
  if (ParseFilePrinter(name, d->dpiX, d->dpiY)) {
    d->file = true;
    d->layout = LayoutFor(paper);
    d->pageW = static_cast<int>(wMm * d->dpiX / 25.4 + 0.5);
    d->pageH = static_cast<int>(hMm * d->dpiY / 25.4 + 0.5);
  } else {
    if (name.empty()) return fail(TPrinterState::NotFound);
    d->printerName = Q(name);
    // The queue and its papers, in one question with the time limit.
    struct TQueuePaper {
      TPrinterState state = TPrinterState::Ready;
      CupsPaper paper;
    };
    const QByteArray printer = d->printerName.toUtf8();
    const int widthMm = paper.width_mm, heightMm = paper.height_mm;
    const TQueuePaper queue =
        AskScheduler<TQueuePaper>(SchedulerName(), [printer, widthMm, heightMm](const TSchedulerLink& link) {
          TQueuePaper q;
          if (!link.Http()) return TQueuePaper{TPrinterState::NoService, {}};
          cups_dest_t* dest = cupsGetNamedDest(link.Http(), printer.constData(), nullptr);
          if (!dest) return TQueuePaper{link.TimedOut() ? TPrinterState::NoAnswer : TPrinterState::NotFound, {}};
          q.paper = AskCups(link, dest, widthMm, heightMm);
          cupsFreeDests(1, dest);
          if (link.TimedOut()) q.state = TPrinterState::NoAnswer;
          return q;
        }).value_or(TQueuePaper{TPrinterState::NoAnswer, {}});
    if (queue.state != TPrinterState::Ready) return fail(queue.state);
    const CupsPaper& cups = queue.paper;
    QMarginsF margins;
    bool landscape = paper.landscape;
    if (cups.asked) {
      d->medium = ChooseMedium(cups, paper.width_mm * 100, paper.height_mm * 100, margins);
      if (d->medium.turned) landscape = !landscape;
      QPageSize size(QSizeF(d->medium.width / 100.0, d->medium.length / 100.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
      d->layout = QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                              QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    } else {
      // CUPS does not describe the queue: the asked size as a custom size,
      // with the margins Qt finds for it.
      d->medium.fit = TPaperFit::Custom;
      d->medium.name = "custom_" + std::to_string(paper.width_mm) + "x" + std::to_string(paper.height_mm) + "mm_" +
                       std::to_string(paper.width_mm) + "x" + std::to_string(paper.height_mm) + "mm";
      d->medium.width = paper.width_mm * 100;
      d->medium.length = paper.height_mm * 100;
      d->layout = LayoutFor(paper);
      // The scheduler has just answered for the queue: Qt asks it once
      // more for the margins of that size.
      QPrinterInfo info = QPrinterInfo::printerInfo(Q(name));
      if (info.isNull()) return fail(TPrinterState::NotFound);
      QPrinter probe(info, QPrinter::HighResolution);
      probe.setFullPage(false);
      probe.setPageSize(d->layout.pageSize());
      probe.setPageOrientation(QPageLayout::Portrait);
      margins = probe.pageLayout().margins(QPageLayout::Millimeter);
    }
    if (landscape) margins = QMarginsF(margins.top(), margins.right(), margins.bottom(), margins.left());
    const double sheetW = (landscape ? d->medium.length : d->medium.width) / 100.0;
    const double sheetH = (landscape ? d->medium.width : d->medium.length) / 100.0;
    d->dpiX = cups.dpiX > 0 ? cups.dpiX : 300;
    d->dpiY = cups.dpiY > 0 ? cups.dpiY : d->dpiX;
    // The page is the printable area, its origin the area's corner; the
    // document has the paper's size.
    auto dots = [](double mm, int dpi) { return static_cast<int>(mm * dpi / 25.4 + 0.5); };
    d->origin = TPoint(dots(margins.left(), d->dpiX), dots(margins.top(), d->dpiY));
    d->pageW = dots(sheetW - margins.left() - margins.right(), d->dpiX);
    d->pageH = dots(sheetH - margins.top() - margins.bottom(), d->dpiY);
  }
  d->bitmapPages = bitmapPages_;
  return std::make_unique<TPrintDocument>(std::move(d));
}

void TPrinter::SetBitmapPages(bool on) { bitmapPages_ = on; }

int TPrinter::PrinterIndex() const {
  const std::vector<AnsiString> names = Printers();
  if (index_ == -2) {
    index_ = names.empty() ? -1 : static_cast<int>(names.size()) - 1;
    if (!testNames_) {
      const QString def = QPrinterInfo::defaultPrinterName();
      for (size_t i = 0; i < names.size(); ++i) {
        if (!def.isEmpty() && Q(names[i]) == def) index_ = static_cast<int>(i);
      }
    }
  }
  if (index_ >= static_cast<int>(names.size())) index_ = names.empty() ? -1 : 0;
  return index_;
}

bool TPrinter::SetPrinterIndex(int index) {
  if (index < 0 || index >= static_cast<int>(Printers().size())) return false;
  index_ = index;
  return true;
}

void TPrinter::SetPrintersForTest(std::optional<std::vector<AnsiString>> names) {
  testNames_ = std::move(names);
  index_ = testNames_ ? (testNames_->empty() ? -1 : 0) : -2;
}

TPrinter* Printer() {
  // A server that was killed while writing a document left it behind;
  // its next run clears it away before printing anything.
  static const int swept = RemoveLeftoverDocuments();
  (void)swept;
  static TPrinter printer;
  return &printer;
}
