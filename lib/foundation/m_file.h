#pragma once
// The file component: the library's one way of reading and writing disk
// files. It wraps a file handle with a path, a read-only mode and an
// access-pattern hint, and offers 64-bit positions, block reads and writes,
// line reads and writes with caller-chosen terminators, flushing and
// truncation. Every failure is an EMFileError ("F/1xx") naming the component;
// where a system call failed, its Win32 error is the inner cause.
//
//   TMFile f(nullptr);
//   f.SetPath(path);
//   f.SetReadOnly(true);
//   f.Open();
//   AnsiString line;
//   while (f.ReadLine(line, "\r\n")) ...
//
// TMCustomFile holds the state and the logic; TMFile makes the operations
// public and adds whole-file string-list reading and writing; TMLogfile
// appends lines stamped with the thread and the time under a lock.
//
// Every opening and closing goes through the virtual SetActive. A class that
// overrides it must call Close() in its own destructor: by the time the base
// destructor runs, the override is gone.
#include <cstdint>

#include "platform/classes/component.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"
#include "platform/system/handles.h"

class TMCustomFile : public TComponent {
  QX_CLASS(TMCustomFile, TComponent)

 public:
  explicit TMCustomFile(TComponent* owner = nullptr);
  ~TMCustomFile() override;

  // Open exactly when a handle is held.
  virtual bool GetActive() const;
  // Opens with the current Path, ReadOnly and RandomAccess (F/104 on
  // failure, the file stays closed), or flushes (unless read-only) and
  // closes, never raising. The state the file already has changes nothing.
  virtual void SetActive(bool value);
  bool Active() const { return GetActive(); }
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // These change only while the file is closed: a new value on an open file
  // raises F/105, F/106 or F/107 (inner F/103); the current value is always
  // accepted.
  const AnsiString& Path() const { return path_; }
  void SetPath(const AnsiString& value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool RandomAccess() const { return randomAccess_; }
  void SetRandomAccess(bool value);

  // Position and size in bytes; 0 for a closed file. A query the system
  // refuses on an open file raises (F/108 for the position, F/111 for the
  // size) rather than passing a false 0 on.
  std::uint64_t GetPointer() const;
  // Moves to an offset from the start (F/108; inner F/101 when closed).
  void SetPointer(std::uint64_t offset) const;
  std::uint64_t GetSize() const;

  // F/101 unless open; F/102 when writable is asked of a read-only file.
  void CheckActive(bool writable) const;
  // F/103 when open.
  void CheckNotActive() const;

 protected:
  // Writes count bytes at the position; nothing (and no check) for
  // count <= 0. F/109 (inner F/101, F/102 or the system error), F/110 when
  // fewer bytes got out.
  void DoWrite(const void* data, std::int32_t count) const;
  // Reads up to count bytes and returns how many; 0 at the end of the file.
  // F/111 (inner F/101 or the system error).
  std::int32_t DoRead(void* data, std::int32_t count) const;
  // The line's bytes, then the terminator's: two writes.
  void DoWriteLine(const AnsiString& line, const AnsiString& terminator);
  // Reads one line. Any character of `terminators`, and always a zero
  // byte, ends it; the terminators that follow are swallowed, each
  // character value once ("\r\n" takes CR LF and LF CR as one break, CR CR
  // as two). False at the end of the file (also for an empty last line).
  // The position stays right after the line's terminators.
  bool DoReadLine(AnsiString& line, const AnsiString& terminators);
  void DoFlush() const;   // F/112
  void DoSetEof() const;  // F/113: the position becomes the end of the file

  HANDLE Handle() const { return handle_; }

 private:
  // Raises F/code for this file; with an API name, that call's Win32 error
  // (read at once) is the inner cause.
  [[noreturn]] void Fail(std::int32_t code, const char* apiName) const;
  // Raises F/code with the file error just caught as inner cause.
  [[noreturn]] void Wrap(std::int32_t code, const class EMFileError& inner) const;
  // CheckActive / CheckNotActive whose refusal is raised as F/code with
  // that refusal as inner cause.
  void CheckActiveFor(std::int32_t code, bool writable) const;
  void CheckNotActiveFor(std::int32_t code) const;
  // Moves the position back by `count` bytes from where it is.
  void MoveBack(std::int32_t count) const;

  HANDLE handle_ = nullptr;
  AnsiString path_;
  bool readOnly_ = false;
  bool randomAccess_ = false;
};

class TMFile : public TMCustomFile {
  QX_CLASS(TMFile, TMCustomFile)

 public:
  explicit TMFile(TComponent* owner = nullptr) : TMCustomFile(owner) {}

  void Write(const void* data, std::int32_t count) const { DoWrite(data, count); }
  std::int32_t Read(void* data, std::int32_t count) const { return DoRead(data, count); }
  void WriteLine(const AnsiString& line, const AnsiString& terminator) { DoWriteLine(line, terminator); }
  bool ReadLine(AnsiString& line, const AnsiString& terminators) { return DoReadLine(line, terminators); }
  void Flush() const { DoFlush(); }
  void SetEof() const { DoSetEof(); }

  // Replaces the file's content with the lines (8-bit, each followed by
  // CR LF). The new content is written to a temporary file beside it and
  // renamed over it, so a failure leaves the old file whole. bufferSize is
  // accepted for callers' sake; the content is written in one go.
  static void WriteStringsToFile(const AnsiString& path, const TStrings& lines, std::int32_t bufferSize);
  // Replaces the list's content with the file's lines: CR LF, a lone CR, a
  // lone LF and a zero byte each end a line (LF CR is two breaks); a final
  // break adds no empty line. Reads blocks of bufferSize bytes (64..65536).
  static void ReadStringsFromFile(const AnsiString& path, TStrings& lines, std::int32_t bufferSize);
};

class TMLogfile : public TMCustomFile {
  QX_CLASS(TMLogfile, TMCustomFile)

 public:
  explicit TMLogfile(TComponent* owner = nullptr);
  ~TMLogfile() override;

  bool GetActive() const override;
  // Under the lock; opening (or asking an open log to open) moves to the
  // end of the file, so every Log appends.
  void SetActive(bool value) override;

  // Time stamp form (a TdtFormat); fmtDateTimeCompressed by default.
  int DateFormat() const { return dateFormat_; }
  void SetDateFormat(int value) { dateFormat_ = value; }

  // Writes the text's lines (split at CR LF, CR or LF; no line for a final
  // break; nothing for the empty text), the first after
  // "[<thread id, 8 hex digits>] <time stamp>> ", the others after as many
  // blanks, each ending with CR LF. The lines of one call are never
  // interleaved with another thread's. F/101 or F/102 when the log is not
  // open for writing.
  void Log(const AnsiString& text);

 private:
  mutable TCriticalSection lock_;
  int dateFormat_;
};
