#include "server/core/job_spool.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/rtl/date_time.h"
#include "platform/rtl/file_paths.h"
#include "platform/system/file_system.h"
#include "platform/system/last_error.h"

namespace {

// "name.txt" without its ".txt".
AnsiString Stem(const AnsiString& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 ? name.substr(0, name.size() - 4) : name;
}

// A file of another run of the same server: the stem, "." digits "." digits
// ".txt" (digits are what no instance name leaves unescaped after a dot).
bool IsOwnFileOf(const AnsiString& stem, const AnsiString& name) {
  if (name.size() <= stem.size() + 5 || name.compare(0, stem.size() + 1, stem + ".") != 0) return false;
  const std::string_view middle(name.data() + stem.size() + 1, name.size() - stem.size() - 5);
  const std::size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == middle.size()) return false;
  for (std::size_t i = 0; i < middle.size(); ++i)
    if (i != dot && !std::isdigit(static_cast<unsigned char>(middle[i]))) return false;
  return true;
}

AnsiString InFolder(const AnsiString& folder, const AnsiString& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

TJobSpool::TJobSpool(AnsiString path, TSpoolBounds bounds)
    : path_(std::move(path)), bounds_(bounds), flusher_(std::make_unique<TDiskFlusher>()) {}

TJobSpool::~TJobSpool() = default;

bool TJobSpool::Fail(const AnsiString& path) {
  error_ = GetLastError();
  error_path_ = path;
  return false;
}

AnsiString TJobSpool::OwnFileName() const {
  return Stem(path_) + "." + std::to_string(getpid()) + "." + std::to_string(std::time(nullptr)) + ".txt";
}

TJobSpool::TTake TJobSpool::TakeOver(const std::function<TKeptByPrinter(const TKeptByPrinter&)>& merged,
                                    TSpoolContent& theirs) {
  theirs = TSpoolContent();
  std::lock_guard<std::mutex> l(mutex_);
  if (taken_) return TTake::AlreadyTaken;
  const AnsiString folder = ExtractFileDir(path_);
  const AnsiString stem = ExtractFileName(Stem(path_));
  const AnsiString ownName = ExtractFileName(own_);
  std::vector<AnsiString> others;
  for (const AnsiString& name : FilesInFolder(folder, stem + ".", ".txt"))
    if (IsOwnFileOf(stem, name) && name != ownName) others.push_back(name);
  const bool mainThere = FileExists(path_);
  found_ = mainThere || !others.empty();
  if (DirectoryExists(path_)) {
    // A folder of the file's name holds no labels: the server's own go to
    // a file of their own.
    SetLastError(ERROR_DIRECTORY);
    return Fail(path_), TTake::NotTaken;
  }

  // Reads one file; false when it cannot be read. A damaged one is set
  // aside, and gives nothing.
  auto read = [&](const AnsiString& path, TSpoolContent& content, bool& damaged) {
    damaged = false;
    std::string text, why;
    if (!ReadWholeFile(path, text, MAX_FILE_BYTES)) {
      if (GetLastError() != ERROR_FILE_TOO_LARGE) return Fail(path);
      why = "longer than the server ever writes";
    } else if (ReadSpoolText(text, content, why, bounds_)) {
      return true;
    }
    const AnsiString aside = path + FormatDateTime(".yyyymmdd-hhnnss", Now()) + ".uszkodzony";
    if (!MoveFile(path, aside)) return Fail(path);
    damaged = true;
    set_aside_.emplace_back(aside, why);
    content = TSpoolContent();
    return true;
  };

  TSpoolContent all;
  std::vector<AnsiString> remove;  // names in the folder
  if (mainThere) {
    bool damaged = false;
    if (!read(path_, all, damaged)) return TTake::NotTaken;
  }
  // Files the first one holds already go unread.
  for (const AnsiString& name : others) {
    if (std::find(all.absorbed.begin(), all.absorbed.end(), name) != all.absorbed.end()) {
      remove.push_back(name);
      continue;
    }
    TSpoolContent content;
    bool damaged = false;
    if (!read(InFolder(folder, name), content, damaged)) return TTake::NotTaken;
    if (damaged) continue;
    remove.push_back(name);
    for (auto& [printer, labels] : content.kept) {
      std::deque<TKeptLabels>& to = all.kept[printer];
      to.insert(to.end(), labels.begin(), labels.end());
    }
    for (auto& [number, job] : content.jobs) all.jobs[0x80000000u + static_cast<std::uint32_t>(all.jobs.size())] = job;
  }
  if (!own_.empty()) remove.push_back(ownName);

  // Their jobs get numbers of this run, after its own.
  std::map<std::uint32_t, std::string> pending = pending_;
  std::uint32_t next = next_;
  TSpoolContent taken;
  taken.kept = all.kept;
  for (auto& [number, job] : all.jobs) {
    pending[next] = SpooledJobText(next, job);
    taken.jobs[next] = std::move(job);
    ++next;
  }
  std::string text = KeptLabelsText(merged(all.kept));
  for (const AnsiString& name : remove) text += AbsorbedFileText(name);
  for (const auto& [number, lines] : pending) text += lines;
  const std::shared_ptr<TAppendFile> file = TAppendFile::Replace(path_, text);
  if (!file) return Fail(path_), TTake::NotTaken;

  file_ = file;
  taken_ = true;
  own_.clear();
  pending_ = std::move(pending);
  next_ = next;
  whole_bytes_ = text.size();
  added_bytes_ = 0;
  changes_ = 0;
  // The files taken go; those that stay are named in the file until a whole
  // write finds them gone.
  absorbed_.clear();
  for (const AnsiString& name : remove)
    if (!DeleteFile(InFolder(folder, name)) && FileExists(InFolder(folder, name))) absorbed_.push_back(name);
  if (!remove.empty()) flusher_->Flush(file_, true);
  theirs = std::move(taken);
  return TTake::Taken;
}

bool TJobSpool::Taken() {
  std::lock_guard<std::mutex> l(mutex_);
  return taken_;
}

bool TJobSpool::FileFound() {
  std::lock_guard<std::mutex> l(mutex_);
  return found_;
}

std::uint32_t TJobSpool::LastError(AnsiString* path) {
  std::lock_guard<std::mutex> l(mutex_);
  if (path) *path = error_path_;
  return error_;
}

std::vector<std::pair<AnsiString, std::string>> TJobSpool::TakeSetAside() {
  std::lock_guard<std::mutex> l(mutex_);
  return std::exchange(set_aside_, {});
}

bool TJobSpool::AppendLocked(std::string_view text) {
  if (!file_) {
    // Nothing taken, nothing of this server's own yet: its own file is made
    // beside the one it could not take.
    if (taken_) return Fail(path_);
    const AnsiString own = OwnFileName();
    std::string whole = KeptLabelsText({});
    whole += text;
    file_ = TAppendFile::Replace(own, whole);
    if (!file_) return Fail(own);
    own_ = own;
    whole_bytes_ = whole.size();
    return true;
  }
  if (!file_->Append(text)) return Fail(file_->Path());
  ++changes_;
  added_bytes_ += text.size();
  flusher_->Flush(file_, false);
  return true;
}

bool TJobSpool::Accept(const TSpooledJob& job, std::uint32_t& number) {
  return Accept([&](std::uint32_t n) { return SpooledJobText(n, job); }, number);
}

bool TJobSpool::Accept(const std::function<std::string(std::uint32_t)>& lines, std::uint32_t& number) {
  std::lock_guard<std::mutex> l(mutex_);
  if (next_ == 0 || next_ >= 1000000000u) next_ = 1;
  const std::uint32_t n = next_;
  std::string text = lines(n);
  if (file_ && file_->Size() + text.size() > MAX_ACCEPT_BYTES) {
    SetLastError(ERROR_DISK_FULL);
    return Fail(file_->Path());
  }
  if (!AppendLocked(text)) return false;
  pending_[n] = std::move(text);
  ++next_;
  number = n;
  return true;
}

bool TJobSpool::Append(std::string_view lines, std::uint32_t taken) {
  std::lock_guard<std::mutex> l(mutex_);
  std::string text;
  // The worker has the job now, whatever this write comes to: a whole write
  // after it must not give the job again.
  if (taken && pending_.erase(taken)) text = SpooledJobTaken(taken);
  if (!file_) {
    // No file yet: no job of it to take; changes to labels need the whole.
    if (lines.empty()) return true;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Fail(taken_ ? path_ : own_);
  }
  text += lines;
  if (text.empty()) return true;
  return AppendLocked(text);
}

bool TJobSpool::RewriteLocked(const TKeptByPrinter& kept, const AnsiString& path) {
  const AnsiString folder = ExtractFileDir(path_);
  std::string text = KeptLabelsText(kept);
  std::vector<AnsiString> still;
  for (const AnsiString& name : absorbed_) {
    if (!FileExists(InFolder(folder, name))) continue;
    if (!DeleteFile(InFolder(folder, name))) {
      still.push_back(name);
      text += AbsorbedFileText(name);
    }
  }
  for (const auto& [number, lines] : pending_) text += lines;
  const std::shared_ptr<TAppendFile> file = TAppendFile::Replace(path, text);
  if (!file) return Fail(path);
  file_ = file;
  absorbed_ = std::move(still);
  whole_bytes_ = text.size();
  added_bytes_ = 0;
  changes_ = 0;
  return true;
}

bool TJobSpool::Rewrite(const TKeptByPrinter& kept, std::uint32_t taken) {
  std::lock_guard<std::mutex> l(mutex_);
  if (taken) pending_.erase(taken);
  if (!taken_ && own_.empty()) {
    // Nothing of this server's own yet: the whole file is its own file.
    const AnsiString own = OwnFileName();
    if (!RewriteLocked(kept, own)) return false;
    own_ = own;
    return true;
  }
  return RewriteLocked(kept, taken_ ? path_ : own_);
}

bool TJobSpool::WantsRewrite() {
  std::lock_guard<std::mutex> l(mutex_);
  return changes_ >= CHANGES_BEFORE_REWRITE ||
         added_bytes_ > std::max<std::uint64_t>(whole_bytes_, 1024u * 1024u);
}

bool TJobSpool::Finish(const TKeptByPrinter& kept) {
  std::lock_guard<std::mutex> l(mutex_);
  bool none = pending_.empty();
  for (const auto& [printer, labels] : kept)
    for (const TKeptLabels& k : labels) none = none && k.count == 0;
  // Files absorbed that are still there keep the file, which names them:
  // removed, it would let the next start take their labels again.
  const AnsiString folder = ExtractFileDir(path_);
  for (const AnsiString& name : absorbed_)
    if (!DeleteFile(InFolder(folder, name)) && FileExists(InFolder(folder, name))) none = false;
  if (!none) return RewriteLocked(kept, taken_ ? path_ : own_.empty() ? OwnFileName() : own_);
  if (!file_) return true;
  const AnsiString path = file_->Path();
  file_.reset();
  flusher_->Wait();
  if (!DeleteFile(path) && FileExists(path)) return Fail(path);
  return true;
}

std::size_t TJobSpool::PendingJobs() {
  std::lock_guard<std::mutex> l(mutex_);
  return pending_.size();
}

void TJobSpool::WaitOnDisk() { flusher_->Wait(); }

std::uint32_t TJobSpool::TakeFlushFailure(AnsiString* path) { return flusher_->TakeFailure(path); }
