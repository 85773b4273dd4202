#pragma once
// The test program doubles as a helper process: started again with
// "--qx-helper" as its first argument, it runs one helper task and exits
// before any test runs.
#include <string>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/system/process.h"

// The path of this test program.
std::string SelfPath();
// Starts this program as a helper with the given task arguments.
bool StartHelper(const std::vector<AnsiString>& args, TProcessInfo* info);
// Waits (bounded) until the file exists and returns its content.
bool WaitForFile(const std::string& path, std::string& content, int timeoutMs = 10000);
void WriteText(const std::string& path, const std::string& text);
