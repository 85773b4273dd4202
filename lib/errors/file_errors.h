#pragma once
// Errors of the file component ("F/"): which operation failed or which state
// forbade it, which file component it concerns (class, name and path, kept
// as copies so the error outlives the component) and, when a system call
// failed, the Win32 error as inner cause.
//
//   EMFileError::Generate(this, 111, "ReadFile");   // right after the failed call
//   EMFileError::Generate(this, 101, "");           // a forbidden state, no inner cause
#include <cstdint>

#include "lib/errors/em_exception.h"

class TMCustomFile;

class EMFileError : public EMException {
  QX_EM_CLASS(EMFileError, EMException)

 public:
  // The codes the file component raises.
  enum : std::int32_t {
    NotActive = 101,        // the file is not open
    ReadOnlyActive = 102,   // the file is open for reading only
    Active = 103,           // the file is open
    OpenFailed = 104,
    SetPathFailed = 105,
    SetReadOnlyFailed = 106,
    SetRandomAccessFailed = 107,
    SetPointerFailed = 108,
    WriteFailed = 109,
    WriteIncomplete = 110,
    ReadFailed = 111,
    FlushFailed = 112,
    SetEofFailed = 113,
  };

  std::int32_t Code() const { return code_; }
  const AnsiString& TypeName() const { return typeName_; }
  const AnsiString& ObjectName() const { return objectName_; }
  const AnsiString& Path() const { return path_; }

  std::int32_t VexIcon() const override;
  AnsiString VexCode() const override;
  AnsiString VexMessage() const override;
  // "Type: ", "Object: " and "Path: " lines for the fields that are not
  // blank, then the code's text in the language of the moment.
  AnsiString VexDescription() const override;
  std::unique_ptr<EMException> Clone() const override;
  void Assign(const EMException& source) override;

  // Raises a file error for `file` (may be null). Unless `apiName` is
  // blank, the inner cause is the Win32 error of that call: the thread's
  // last error is read first thing, so call this right after the failed call.
  [[noreturn]] static void Generate(const TMCustomFile* file, std::int32_t code, const AnsiString& apiName);
  // Raises a file error for a file component of class `typeName`, named
  // `objectName`, at `path` (all may be empty). Unless `apiName` is blank,
  // the inner cause is the Win32 error of that call: the thread's last error
  // is read first thing, so call this right after the failed call.
  [[noreturn]] static void Generate(std::int32_t code, const AnsiString& typeName, const AnsiString& objectName,
                                    const AnsiString& path, const AnsiString& apiName);

 protected:
  // Takes the file component's class name, Name and Path (all empty for none).
  EMFileError(const TMCustomFile* file, std::int32_t code, const Exception* inner = nullptr);
  EMFileError(std::int32_t code, AnsiString typeName, AnsiString objectName, AnsiString path,
              const Exception* inner = nullptr);

 private:
  std::int32_t code_;
  AnsiString typeName_;
  AnsiString objectName_;
  AnsiString path_;
};
