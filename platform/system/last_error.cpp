/*
 * Keeps one Windows error number per thread and turns kernel failures into such numbers. An errno
 * value goes through one switch, and the result is stored for the calling thread, where it stays
 * until the next store. Going the other way, a number becomes English text from a fixed table.
 * Errno values without a Windows counterpart travel inside the number itself, marked by a bit, so
 * that the text lookup can unpack them and ask the C library.
 */
#include "platform/system/last_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Each thread has its own copy, starting at 0, so no lock is needed and a failure in one thread
// never shows in another.
thread_local std::uint32_t t_lastError = ERROR_SUCCESS;

// One row of the message table. Rows are found by a linear search on the code, so their order is
// free; a number without a row gets the fallback text.
struct ErrorText {
  std::uint32_t code;
  const char* text;
};

// The English texts Windows gives for the numbers this layer produces.
constexpr ErrorText kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {132, "The file pointer cannot be set on the specified device or file."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {167, "Unable to lock a region of a file."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {534, "Arithmetic result exceeded 32 bits."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {998, "Invalid access to memory location."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1131, "A potential deadlock condition has been detected."},
    {1167, "The device is not connected."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1314, "A required privilege is not held by the client."},
    {1450, "Insufficient system resources exist to complete the requested service."},
    {1460, "This operation returned because the timeout period expired."},
    {1920, "The file cannot be accessed by the system."},
    {1921, "The name of the file cannot be resolved by the system."},
};

// Like the run-time library: trailing blanks, control characters and full
// stops go.
AnsiString TrimMessage(std::string s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= 32 || s.back() == '.')) s.pop_back();
  // Only the end was cut: "Access is denied." is now "Access is denied", while a full stop inside
  // the text stays. The unsigned cast above keeps bytes over 127 from counting as negative, and so
  // as blanks, where char is signed.
  return s;
}

}  // namespace

std::uint32_t GetLastError() { return t_lastError; }
// A stored number need not mean failure: CreateMutexA stores 183 or 0 along with a valid handle.
void SetLastError(std::uint32_t code) { t_lastError = code; }

std::uint32_t Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    // ENOENT also covers a missing folder within the path, which errno alone cannot tell apart, so
    // both give 2 here.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // On Linux EAGAIN has the same value, so it lands here too, and a separate label for it would
    // not compile.
    case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
    case ENOLCK: return ERROR_LOCK_FAILED;
    case EDEADLK: return ERROR_POSSIBLE_DEADLOCK;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO: return ERROR_IO_DEVICE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    // A device node without its device: Windows answers "not found" when a
    // port that does not exist is opened.
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    // A caller that wants to retry after a signal must test errno itself before mapping it, as
    // SetLock in named_mutex.cpp does.
    case EINTR:
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EFAULT: return ERROR_NOACCESS;
    case ERANGE: return ERROR_INSUFFICIENT_BUFFER;
    case EOVERFLOW: return ERROR_ARITHMETIC_OVERFLOW;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EILSEQ: return ERROR_INVALID_DATA;
    // For example ECONNREFUSED, 111 on Linux, becomes 0x2000006F.
    default: return ERROR_APPLICATION_BIT | static_cast<std::uint32_t>(err);
  }
}

// Call this straight after the failure: a later call such as close may overwrite errno.
// CreateMutexA therefore maps the error first and closes the descriptor afterwards.
std::uint32_t SetLastErrorFromErrno() { return SetLastErrorFromErrno(errno); }

// An err of 0 clears the last error, since it maps to ERROR_SUCCESS.
std::uint32_t SetLastErrorFromErrno(int err) {
  std::uint32_t code = Win32ErrorFromErrno(err);
  t_lastError = code;
  return code;
}

AnsiString SysErrorMessage(std::uint32_t code) {
  for (const ErrorText& t : kTexts) {
    if (t.code == code) return TrimMessage(t.text);
  }
  // The top three bits must be exactly 001, so a number such as 0xC0000005 is not taken for a
  // packed errno. 0x2000006F passes, and clearing the bit gives back 111.
  if ((code & 0xE0000000u) == ERROR_APPLICATION_BIT) {
    int err = static_cast<int>(code & ~ERROR_APPLICATION_BIT);
    // strerrordesc_np is the C library's English text, whatever the locale.
    if (const char* d = strerrordesc_np(err)) return TrimMessage(d);
  }
  // Also reached when the C library returns null for the unpacked errno; the number printed then
  // still includes the marker bit.
  return "Unknown error (" + std::to_string(code) + ")";
}
