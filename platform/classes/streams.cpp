/*
 * Moves bytes between memory, files and other streams behind one set of virtual calls. The base
 * class builds the size query, exact reads and writes and copying from Read, Write and Seek, so a
 * stream that supplies these three gets the rest. A file's Read and Write report a failed call as
 * a short count, which ReadBuffer and WriteBuffer turn into exceptions. Memory streams keep a byte
 * vector and a position that may lie beyond its end; file streams leave the position to the
 * descriptor.
 */
#include "platform/classes/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

Utf8String SystemMessage(int err) { return std::strerror(err); }

[[noreturn]] void ThrowOutOfMemory() { throw EStreamError("Out of memory while expanding memory stream"); }

}  // namespace

// Found by seeking to the end, so the old position is taken first and restored last.
std::int64_t TStream::Size() {
  std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

std::int64_t TStream::Remaining() {
  std::int64_t pos = Position();
  std::int64_t size = Size();
  return size > pos ? size - pos : 0;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A count of 0 succeeds without calling Read, so the null pointer of an empty vector is
  // acceptable here.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) throw EReadError("Stream read error");
  std::int64_t done = 0;
  // Works in pieces of at most 64 KiB: 150000 bytes move as 65536, 65536 and 18928. For an empty
  // source the buffer is empty too and the loop does not run.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
  while (done < count) {
    std::int64_t n = std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// --- memory streams ---------------------------------------------------------

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  std::int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  // Only positions before the start are refused; one beyond the end is kept, and Read then returns
  // 0 until a Write fills the gap.
  std::int64_t p = base + offset;
  if (p < 0) throw EStreamError("Invalid stream position");
  pos_ = p;
  return pos_;
}

void TCustomMemoryStream::SaveToStream(TStream& dest) {
  dest.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TCustomMemoryStream::SaveToFile(const AnsiString& fileName) { SaveToFile(AnsiToWide(fileName)); }

void TCustomMemoryStream::SaveToFile(const UnicodeString& fileName) {
  Utf8String path = WideToUtf8(fileName);
  // The temporary file is made with the usual permissions (umask applied);
  // an existing file keeps its own.
  static std::atomic<unsigned> counter{0};
  Utf8String tmp;
  int fd = -1;
  // O_EXCL refuses a name that already exists, so a clash takes the next counter value, up to 100
  // times; a different error, such as a missing directory, ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int err = errno;
    throw EFCreateError("Cannot create file \"" + Utf8ToAnsi(path) + "\". " + Utf8ToAnsi(SystemMessage(err)));
  }
  struct stat old {};
  // The mode given to open is cut by the umask, so the old file's permission bits are set on the
  // descriptor afterwards, before the rename puts the new file in its place.
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  std::size_t done = 0;
  bool ok = true;
  int err = 0;
  while (done < data_.size()) {
    ssize_t n = ::write(fd, data_.data() + done, data_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Close can be the first call to report a failed write, so it is checked before the rename; an
  // earlier error keeps its own code.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    throw EWriteError("Cannot write file \"" + Utf8ToAnsi(path) + "\". " + Utf8ToAnsi(SystemMessage(err)));
  }
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::int64_t end = pos_ + count;
  try {
    // Grows only, so a write in the middle keeps the bytes after it. New bytes are zero: at
    // position 8 of a 5-byte stream, writing 1 byte gives size 9 with bytes 5 to 7 zero.
    if (end > Size()) data_.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const std::length_error&) {
    ThrowOutOfMemory();
  }
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ = end;
  return count;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  try {
    data_.resize(static_cast<std::size_t>(newSize));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const std::length_error&) {
    ThrowOutOfMemory();
  }
  if (pos_ > newSize) pos_ = newSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  std::int64_t n = source.Size();
  SetSize(n);
  // SetSize only lowers the position, so it is set to the start here; the vector is then filled
  // directly, leaving the position at 0 for the caller.
  pos_ = 0;
  source.ReadBuffer(data_.data(), n);
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) { LoadFromFile(AnsiToWide(fileName)); }

void TMemoryStream::LoadFromFile(const UnicodeString& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

TStringStream::TStringStream(const AnsiString& s) {
  data_.assign(s.begin(), s.end());
}

AnsiString TStringStream::ReadString(std::int64_t count) {
  count = std::max<std::int64_t>(0, std::min(count, Remaining()));
  AnsiString s(static_cast<std::size_t>(count), '\0');
  ReadBuffer(s.data(), count);
  return s;
}

// --- file streams -------------------------------------------------------------

TFileStream::TFileStream(const AnsiString& fileName, std::uint16_t mode) : name_(AnsiToWide(fileName)) {
  Open(AnsiToUtf8(fileName), mode);
}

TFileStream::TFileStream(const UnicodeString& fileName, std::uint16_t mode) : name_(fileName) {
  Open(WideToUtf8(fileName), mode);
}

void TFileStream::Open(const Utf8String& path, std::uint16_t mode) {
  if ((mode & 0xFF00) == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      int err = errno;
      throw EFCreateError("Cannot create file \"" + Utf8ToAnsi(path) + "\". " + Utf8ToAnsi(SystemMessage(err)));
    }
    return;
  }
  int access = mode & 3;
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd_ >= 0) {
    struct stat st {};
    // Opening a directory for reading succeeds on POSIX systems, so it is refused here. errno is
    // set after close, which may change it, and feeds the message below.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      errno = EISDIR;
    }
  }
  if (fd_ < 0) {
    int err = errno;
    throw EFOpenError("Cannot open file \"" + Utf8ToAnsi(path) + "\". " + Utf8ToAnsi(SystemMessage(err)));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    // One call moves at most 1 GiB and may return less, so the loop goes on until count is
    // reached. End of file or an error ends it with the bytes so far.
    ssize_t n = ::read(fd_, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<const std::uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError("Invalid stream position");
  return static_cast<std::int64_t>(r);
}

void TFileStream::SetSize(std::int64_t newSize) {
  if (newSize < 0 || ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
    throw EStreamError("Stream size cannot be changed");
  // ftruncate leaves the offset alone; pulling it back matches the memory stream.
  if (Position() > newSize) SetPosition(newSize);
}
