#pragma once
// A private registry and mutex folder per test, and helpers that write the
// registry values the editor reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "editor/editor_settings.h"
#include "platform/registry/registry.h"
#include "platform/rtl/command_line.h"
#include "platform/system/file_system.h"

inline void SetCommandLine(const std::vector<const char*>& params) {
  std::vector<const char*> argv{"QXEdytor"};
  argv.insert(argv.end(), params.begin(), params.end());
  InitCommandLine(static_cast<int>(argv.size()), argv.data());
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = CreateTempDirectory("qx-editor-");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ForceDirectories(dir + "/reg"));
    ASSERT_TRUE(ForceDirectories(dir + "/mutex"));
    setenv("QX_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
    setenv("QX_MUTEX_DIR", (dir + "/mutex").c_str(), 1);
    SetCommandLine({});
  }
  void TearDown() override {
    unsetenv("QX_REGISTRY_DIR");
    unsetenv("QX_MUTEX_DIR");
  }

  static std::unique_ptr<TRegistry> EditorKey() {
    auto reg = std::make_unique<TRegistry>();
    reg->SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg->OpenKey(kEditorKey, true));
    return reg;
  }
  bool EditorKeyExists() {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.KeyExists(kEditorKey);
  }

  AnsiString dir;
};
