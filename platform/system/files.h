#pragma once
// File handles in the manner of the Win32 file API, over POSIX files.
//
// Paths are 8-bit Windows-1250 text, as the system keeps them; they become
// UTF-8 for the kernel, with every backslash turned into a slash (a Windows
// path never holds a backslash inside a name). Every failing call returns its
// failure value and sets the thread's last error (platform/system/last_error.h)
// to the Windows number: 2 for a missing file, 3 for a missing folder, 5 for
// denied access, 32 for a sharing violation, ...
//
// Sharing: an open handle keeps its access (read, write) and its share mode
// (which access it allows others) as open file description locks on a few
// bytes far beyond any real data, so a conflicting open in this or another
// process fails with ERROR_SHARING_VIOLATION, as on Windows. The emulation
// covers opens through CreateFile only; deleting or renaming an open file is
// allowed, as on Linux.
//
// Read-only attribute: a file whose permission bits allow nobody to write
// counts as a file with the Windows read-only attribute. Opening it for
// writing, deleting it or replacing it fails with ERROR_ACCESS_DENIED, also
// for root, as Windows refuses even an administrator there.
//
// Directories cannot be opened with CreateFile (ERROR_ACCESS_DENIED), as on
// Windows without backup semantics.
#include <cstdint>

#include "platform/rtl/text.h"
#include "platform/system/handles.h"
#include "platform/system/last_error.h"

using LONG = std::int32_t;

// Desired access.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
// Share mode: what others may do while this handle is open.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
// Creation disposition.
constexpr DWORD CREATE_NEW = 1;         // fails with ERROR_FILE_EXISTS when present
constexpr DWORD CREATE_ALWAYS = 2;      // truncates; last error 183 when it existed
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;        // creates; last error 183 when it existed
constexpr DWORD TRUNCATE_EXISTING = 5;  // needs GENERIC_WRITE
// Flags and attributes.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// Move methods.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Opens or creates a file. Returns INVALID_HANDLE_VALUE on failure. The
// security attributes and the template file are accepted and ignored.
HANDLE CreateFileA(const AnsiString& fileName, DWORD desiredAccess, DWORD shareMode,
                   const void* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
inline HANDLE CreateFile(const AnsiString& fileName, DWORD desiredAccess, DWORD shareMode,
                         DWORD creationDisposition,
                         DWORD flagsAndAttributes = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileA(fileName, desiredAccess, shareMode, nullptr, creationDisposition,
                     flagsAndAttributes, nullptr);
}

// Reads up to count bytes at the handle's position; 0 bytes read with true
// is the end of the file. The overlapped argument must be null.
bool ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped = nullptr);
// Writes count bytes at the handle's position; false with *bytesWritten
// telling how much got out before the failure (a full disk, ...).
bool WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* bytesWritten,
               void* overlapped = nullptr);

// Win32's two-halves positioning: with distanceHigh the distance is the
// signed 64-bit value high:low and the new position's high half comes back
// through it; without it the distance is the signed 32-bit value. Returns the
// new position's low half. INVALID_SET_FILE_POINTER is a failure only when
// GetLastError then is not 0 (a successful call sets it to 0). A position
// before the start fails with ERROR_NEGATIVE_SEEK and does not move.
DWORD SetFilePointer(HANDLE h, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod);
bool SetFilePointerEx(HANDLE h, std::int64_t distance, std::int64_t* newPosition,
                      DWORD moveMethod);
// Size in two halves; INVALID_FILE_SIZE is a failure only when GetLastError
// then is not 0 (a successful call sets it to 0).
DWORD GetFileSize(HANDLE h, DWORD* sizeHigh);
bool GetFileSizeEx(HANDLE h, std::int64_t* size);
// Writes the file's data to the disk. Needs write access.
bool FlushFileBuffers(HANDLE h);
// Makes the current position the end of the file (cuts or extends).
bool SetEndOfFile(HANDLE h);

// File times are FILETIME values: 100-nanosecond ticks since 1 January 1601
// UTC, in one 64-bit number.
bool GetFileLastWriteTime(HANDLE h, std::int64_t* fileTime);
// FILETIME <-> the run-time library's date-time (days since 30 December 1899,
// local time).
double FileTimeToLocalDateTime(std::int64_t fileTime);
std::int64_t UnixTimeToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// The path as the kernel gets it: UTF-8, backslashes turned into slashes.
Utf8String ToKernelPath(const AnsiString& path);
// A kernel path back in Windows-1250 (characters it cannot hold become '?').
AnsiString FromKernelPath(const Utf8String& path);
