/*
 * Opens, reads, writes and closes disk files through one Win32 handle, which also serves as the
 * open flag. Path and mode are set first; SetActive turns them into CreateFile arguments, the Do
 * methods check the state before their system calls, and refusals leave as an EMFileError through
 * Fail or Wrap. The position belongs to the system handle, so reads, line reads and writes
 * continue where the last call stopped. The string-list functions build their own short-lived
 * TMFile, while TMLogfile shares one open file between threads under its lock.
 */
#include "lib/foundation/m_file.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "lib/errors/file_errors.h"
#include "lib/foundation/dt_tools.h"
#include "lib/foundation/tx_tools.h"
#include "platform/system/file_system.h"
#include "platform/system/files.h"
#include "platform/system/last_error.h"

namespace {

constexpr std::int32_t kLineChunk = 256;
constexpr std::int32_t kMinBuffer = 64;
constexpr std::int32_t kMaxBuffer = 65536;

// A SetFilePointer / GetFileSize answer of all bits set is a failure only
// when the last error says so.
bool HalfFailed(DWORD low) { return low == 0xFFFFFFFFu && GetLastError() != 0; }

// The cast widens high before the shift; high 1 and low 5 give 4294967301.
std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

}  // namespace

// ---- TMCustomFile ----------------------------------------------------------------

TMCustomFile::TMCustomFile(TComponent* owner) : TComponent(owner) {}

// The call is qualified because the derived part is already destroyed here. Closing a closed file
// returns at once, so a derived destructor that closed first does no harm.
TMCustomFile::~TMCustomFile() { TMCustomFile::SetActive(false); }

bool TMCustomFile::GetActive() const { return handle_ != nullptr; }

void TMCustomFile::SetActive(bool value) {
  if (value == (handle_ != nullptr)) return;
  if (value) {
    const DWORD access = readOnly_ ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    // OPEN_ALWAYS creates a missing file but keeps the bytes of an existing one, so opening for
    // writing does not truncate; new content shorter than the old needs DoSetEof.
    const DWORD disposition = readOnly_ ? OPEN_EXISTING : OPEN_ALWAYS;
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (randomAccess_ ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN);
    // Other handles may read the file while this one is open, but cannot open it for writing.
    HANDLE h = CreateFileA(path_, access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    // Fail does not return, so handle_ stays null and the file still counts as closed.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) Fail(EMFileError::OpenFailed, "CreateFile");
    handle_ = h;
  } else {
    HANDLE h = handle_;
    // Neither result is checked, so a failed flush does not raise and the handle is still
    // released.
    if (!readOnly_) FlushFileBuffers(h);
    CloseHandle(h);
    handle_ = nullptr;
  }
}

void TMCustomFile::SetPath(const AnsiString& value) {
  if (value == path_) return;
  CheckNotActiveFor(EMFileError::SetPathFailed);
  path_ = value;
}

void TMCustomFile::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  CheckNotActiveFor(EMFileError::SetReadOnlyFailed);
  readOnly_ = value;
}

void TMCustomFile::SetRandomAccess(bool value) {
  if (value == randomAccess_) return;
  CheckNotActiveFor(EMFileError::SetRandomAccessFailed);
  randomAccess_ = value;
}

std::uint64_t TMCustomFile::GetPointer() const {
  if (!handle_) return 0;
  LONG high = 0;
  // Moving by zero from the current place changes nothing and returns the position, the low half
  // as the result and the high half through the pointer.
  const DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
  if (HalfFailed(low)) Fail(EMFileError::SetPointerFailed, "SetFilePointer");
  return Join(static_cast<DWORD>(high), low);
}

void TMCustomFile::SetPointer(std::uint64_t offset) const {
  CheckActiveFor(EMFileError::SetPointerFailed, false);
  // Both halves pass through unsigned types so their bits survive: offset 4294967298 becomes high
  // 1, low 2.
  LONG high = static_cast<LONG>(static_cast<std::uint32_t>(offset >> 32));
  const DWORD low = SetFilePointer(handle_, static_cast<LONG>(static_cast<std::uint32_t>(offset)), &high, FILE_BEGIN);
  if (HalfFailed(low)) Fail(EMFileError::SetPointerFailed, "SetFilePointer");
}

std::uint64_t TMCustomFile::GetSize() const {
  if (!handle_) return 0;
  DWORD high = 0;
  const DWORD low = GetFileSize(handle_, &high);
  if (HalfFailed(low)) Fail(EMFileError::ReadFailed, "GetFileSize");
  return Join(high, low);
}

void TMCustomFile::CheckActive(bool writable) const {
  if (!handle_) Fail(EMFileError::NotActive, nullptr);
  if (writable && readOnly_) Fail(EMFileError::ReadOnlyActive, nullptr);
}

void TMCustomFile::CheckNotActive() const {
  if (handle_) Fail(EMFileError::Active, nullptr);
}

void TMCustomFile::CheckActiveFor(std::int32_t code, bool writable) const {
  try {
    CheckActive(writable);
  } catch (const EMFileError& e) {
    Wrap(code, e);
  }
}

void TMCustomFile::CheckNotActiveFor(std::int32_t code) const {
  try {
    CheckNotActive();
  } catch (const EMFileError& e) {
    Wrap(code, e);
  }
}

void TMCustomFile::DoWrite(const void* data, std::int32_t count) const {
  // This return precedes the check, so an empty line or terminator costs no system call, even on a
  // closed file; DoRead checks first instead.
  if (count <= 0) return;
  CheckActiveFor(EMFileError::WriteFailed, true);
  DWORD written = 0;
  if (!WriteFile(handle_, data, static_cast<DWORD>(count), &written)) Fail(EMFileError::WriteFailed, "WriteFile");
  // WriteFile can report success with fewer bytes than asked, so the count is compared separately.
  if (written < static_cast<DWORD>(count)) Fail(EMFileError::WriteIncomplete, "WriteFile");
}

std::int32_t TMCustomFile::DoRead(void* data, std::int32_t count) const {
  CheckActiveFor(EMFileError::ReadFailed, false);
  if (count <= 0) return 0;
  DWORD got = 0;
  if (!ReadFile(handle_, data, static_cast<DWORD>(count), &got)) Fail(EMFileError::ReadFailed, "ReadFile");
  return static_cast<std::int32_t>(std::min<DWORD>(got, static_cast<DWORD>(count)));
}

void TMCustomFile::DoWriteLine(const AnsiString& line, const AnsiString& terminator) {
  DoWrite(line.data(), static_cast<std::int32_t>(line.size()));
  DoWrite(terminator.data(), static_cast<std::int32_t>(terminator.size()));
}

// Reads ahead in chunks and gives back what lies beyond the line. With "ab\r\ncd" and terminators
// "\r\n" the scan stops at 2, stores "ab", swallows CR and LF up to 4 and moves back 2, leaving
// the position on "c".
bool TMCustomFile::DoReadLine(AnsiString& line, const AnsiString& terminators) {
  // The terminator set, by byte value; a zero byte always ends a line.
  std::array<bool, 256> set{};
  set[0] = true;
  for (char c : terminators) set[static_cast<unsigned char>(c)] = true;

  line.clear();
  bool terminated = false;
  char chunk[kLineChunk];
  while (true) {
    const std::int32_t n = DoRead(chunk, kLineChunk);
    // At the end of the file an unterminated last line still counts, because its bytes are already
    // in line.
    if (n == 0) return !line.empty();
    std::int32_t i = 0;
    if (!terminated) {
      while (i < n && !set[static_cast<unsigned char>(chunk[i])]) ++i;
      line.append(chunk, static_cast<std::size_t>(i));
      if (i == n) continue;  // no terminator yet: the line goes on
      // Clearing the flag makes a second CR start a new line instead of vanishing into this break.
      set[static_cast<unsigned char>(chunk[i])] = false;
      terminated = true;
      ++i;
    }
    // Swallow the terminators that follow, each character value once.
    while (i < n && set[static_cast<unsigned char>(chunk[i])]) {
      set[static_cast<unsigned char>(chunk[i])] = false;
      ++i;
    }
    // A byte left over proves the break is complete. With none left the loop reads on, since a CR
    // may close one chunk and its LF open the next; terminated then skips the collecting step.
    if (i < n) {
      MoveBack(n - i);
      return true;
    }
  }
}

void TMCustomFile::DoFlush() const {
  CheckActiveFor(EMFileError::FlushFailed, true);
  if (!FlushFileBuffers(handle_)) Fail(EMFileError::FlushFailed, "FlushFileBuffers");
}

void TMCustomFile::DoSetEof() const {
  CheckActiveFor(EMFileError::SetEofFailed, true);
  if (!SetEndOfFile(handle_)) Fail(EMFileError::SetEofFailed, "SetEndOfFile");
}

// The read-ahead is given back by a move relative to the current position,
// so a position that cannot be read never turns into a move to a wrong place.
void TMCustomFile::MoveBack(std::int32_t count) const {
  // The distance is split over two arguments, so a negative one needs its high half filled with
  // ones; zero there would mean a jump forward of almost 4 GB.
  LONG high = -1;  // the 64-bit distance -count
  const DWORD low = SetFilePointer(handle_, -count, &high, FILE_CURRENT);
  if (HalfFailed(low)) Fail(EMFileError::SetPointerFailed, "SetFilePointer");
}

void TMCustomFile::Fail(std::int32_t code, const char* apiName) const {
  EMFileError::Generate(this, code, apiName ? AnsiString(apiName) : AnsiString());
}

void TMCustomFile::Wrap(std::int32_t code, const EMFileError& inner) const {
  EMException::Raise<EMFileError>(this, code, static_cast<const Exception*>(&inner));
}

// ---- TMFile ------------------------------------------------------------------------

void TMFile::WriteStringsToFile(const AnsiString& path, const TStrings& lines, std::int32_t bufferSize) {
  (void)bufferSize;
  // The whole text is joined in memory before the disk is touched.
  AnsiString data;
  for (int i = 0; i < lines.Count(); ++i) {
    data += lines.StringsA(i);
    data += "\r\n";
  }
  TMFile file(nullptr);
  file.SetRandomAccess(false);
  file.SetReadOnly(false);
  file.SetPath(path);
  // Opening for writing first tells a missing folder, denied access or a
  // file another program holds (F/104) just as writing in place would.
  file.Open();
  // The probing handle must be closed before the replacement: it does not share delete access and
  // would block the rename.
  file.Close();
  if (!WriteFileAtomically(path, data)) EMFileError::Generate(&file, EMFileError::WriteFailed, "WriteFile");
}

void TMFile::ReadStringsFromFile(const AnsiString& path, TStrings& lines, std::int32_t bufferSize) {
  // Cleared before opening, so a failed open leaves the list empty.
  lines.Clear();
  // A request of 10 becomes 64, one of 100000 becomes 65536.
  const std::int32_t size = std::clamp(bufferSize, kMinBuffer, kMaxBuffer);
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
  TMFile file(nullptr);
  file.SetRandomAccess(false);
  file.SetReadOnly(true);
  file.SetPath(path);
  file.Open();
  file.SetPointer(0);

  // These live outside the loop because a line or a CR LF pair can straddle two blocks.
  AnsiString pending;
  bool lastWasCR = false;
  std::int32_t n = 0;
  // A block shorter than size means the end; a file whose length is an exact multiple of size
  // costs one more read that returns 0.
  do {
    n = file.Read(buffer.data(), size);
    std::int32_t from = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c != '\r' && c != '\n' && c != '\0') {
        lastWasCR = false;
        continue;
      }
      pending.append(buffer.data() + from, static_cast<std::size_t>(i - from));
      // The LF of a CR LF pair closes no line of its own: in "a\r\nb" the CR adds "a", the LF is
      // skipped, and "b" is added after the loop.
      if (!(c == '\n' && lastWasCR)) lines.Add(pending);
      pending.clear();
      lastWasCR = c == '\r';
      from = i + 1;
    }
    // The unfinished tail waits in pending for the next block.
    pending.append(buffer.data() + from, static_cast<std::size_t>(n - from));
  } while (n == size);
  if (!pending.empty()) lines.Add(pending);
  file.Close();
}

// ---- TMLogfile ---------------------------------------------------------------------

TMLogfile::TMLogfile(TComponent* owner) : TMCustomFile(owner), dateFormat_(fmtDateTimeCompressed) {
  SetRandomAccess(false);
  SetReadOnly(false);
}

// Inside this destructor the virtual call still reaches TMLogfile::SetActive, so the file is
// closed under the lock, a member that is destroyed only afterwards.
TMLogfile::~TMLogfile() { Close(); }

bool TMLogfile::GetActive() const {
  std::lock_guard lock(lock_);
  return TMCustomFile::GetActive();
}

void TMLogfile::SetActive(bool value) {
  std::lock_guard lock(lock_);
  // The base method looks at handle_ itself, not at the virtual GetActive, so the lock is not
  // requested again from inside.
  TMCustomFile::SetActive(value);
  if (value) {
    LONG high = 0;
    // A fresh handle starts at offset 0, where the next Log would overwrite old entries.
    SetFilePointer(Handle(), 0, &high, FILE_END);
  }
}

void TMLogfile::Log(const AnsiString& text) {
  std::lock_guard lock(lock_);
  // Checked before the split, so even an empty text raises on a closed log.
  CheckActive(true);
  std::vector<AnsiString> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    parts.push_back(text.substr(start, i - start));
    // Steps over the LF so that CR LF counts as one break; two LFs in a row still give an empty
    // part.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  if (parts.empty()) return;

  // Built once per call, so its lines share one stamp; the blanks take their length from it, which
  // keeps the text aligned whatever the date format.
  AnsiString header = "[" + TxTools::FromHexN(GetCurrentThreadId(), 8, true) + "] " + TdtTools().ToString(dateFormat_) + "> ";
  const AnsiString blanks(header.size(), ' ');
  // Each line takes two writes, so the lock has to cover the whole loop.
  for (std::size_t i = 0; i < parts.size(); ++i) DoWriteLine((i == 0 ? header : blanks) + parts[i], "\r\n");
}
