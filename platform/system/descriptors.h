#pragma once
// File descriptors: connections, label files, pictures, fonts and printer
// output all take one from the same table of the process, so a step that
// fails for want of one may well succeed a moment later.

// Forgets the calling thread's last error (and errno), so that what fails
// next is judged on its own.
void ForgetLastFailure();

// Whether the step that has just failed may have failed for want of file
// descriptors: the thread's last error is ERROR_TOO_MANY_OPEN_FILES, errno
// says so (EMFILE, ENFILE), or the process cannot open one right now.
bool ShortOfDescriptors();
