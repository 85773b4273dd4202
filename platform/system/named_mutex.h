#pragma once
// Named mutexes, as single-instance programs use them.
//
// CreateMutexA with a name returns a handle and sets the last error to
// ERROR_ALREADY_EXISTS when another handle of that name is open anywhere in
// the user's session (this process or another), else to 0. The name lives
// while any handle of it is open; it goes with the last CloseHandle or when
// the holding processes end, however they end. Names are matched with regard
// to case, as Windows does.
//
// Each handle is an open lock file in a folder only the user can reach
// ($QX_MUTEX_DIR, else $XDG_RUNTIME_DIR/qx-mutex, else qx-mutex-UID in the
// temporary folder), holding a shared open-file-description lock; the first
// opener takes it exclusively and turns it into a shared one, so finding the
// name free and claiming it is one step. Handles are not inherited by started
// programs. Ownership (waiting for and releasing the mutex) is not offered:
// only the existence answer is.
#include "platform/rtl/text.h"
#include "platform/system/handles.h"

// Returns null and sets the last error when the lock file cannot be made
// (ERROR_INVALID_NAME for an empty name, ERROR_ACCESS_DENIED for a folder
// that another user owns or others may write). initialOwner is ignored.
HANDLE CreateMutexA(const void* securityAttributes, bool initialOwner, const AnsiString& name);
inline HANDLE CreateMutex(const AnsiString& name) { return CreateMutexA(nullptr, false, name); }
