#pragma once
// Kernel handles: the Win32 handle model over our own objects.
//
// A HANDLE names an object in a process-wide table (an open file, a named
// mutex, ...). CloseHandle releases it; a handle that is not in the table
// gives ERROR_INVALID_HANDLE instead of touching freed memory.
#include <cstdint>
#include <memory>

using DWORD = std::uint32_t;
using HANDLE = void*;

// The value a failed open returns (all bits set), distinct from the null
// handle.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// Base of every object a handle can name.
class TKernelObject {
 public:
  virtual ~TKernelObject() = default;
  // The file descriptor behind the object, or -1 when there is none.
  virtual int Fd() const { return -1; }
};

// Puts an object into the table and returns its new handle.
HANDLE RegisterHandle(std::shared_ptr<TKernelObject> object);
// The object a handle names, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<TKernelObject> LookupHandle(HANDLE h);
// Releases the handle; the object goes when its last user lets go. False
// (ERROR_INVALID_HANDLE) for a handle that is not open.
bool CloseHandle(HANDLE h);
// The file descriptor behind a handle (for example to apply terminal settings
// to a port opened with CreateFile), or -1.
int HandleToFd(HANDLE h);
