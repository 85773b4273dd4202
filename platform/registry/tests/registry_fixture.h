#pragma once
// A registry folder of its own for each test, and this test program started
// again as a helper process that works on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/process.h"

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string File(const char* root = "HKEY_LOCAL_MACHINE") const;
  void WriteRaw(const std::string& text, const char* root = "HKEY_LOCAL_MACHINE") const;
  std::string ReadRaw(const char* root = "HKEY_LOCAL_MACHINE") const;
  // Starts a helper: args are its task and arguments (see the helper).
  bool StartHelper(const std::vector<AnsiString>& args, TProcessInfo* info);
  std::string dir_;
};
