#pragma once
// The label files a job may name. The label file of a TCP print request is
// chosen by the client, so the worker reads only a regular file whose name
// ends in ".qxs" (letter case ignored); for anything else (a folder, a
// device, a pipe, another kind of file) it reports the error it reports for
// a file it cannot open.
#include "platform/rtl/text.h"

inline constexpr const char* LABEL_FILE_EXTENSION = ".qxs";

bool IsReadableLabelFile(const AnsiString& path);
