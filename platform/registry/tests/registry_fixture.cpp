/*
 * Gives a test its own empty registry folder, named in QX_REGISTRY_DIR, and runs the test program
 * again as a second process on that folder. WriteRaw and ReadRaw reach the files directly, past
 * TRegistry, so tests can compare bytes. StartHelper passes the --qx-helper marker, the folder and
 * a task; in the new process the constructor of g_helperHook finds the marker during static
 * initialization, runs the task and exits with its result, so a helper never gets to run tests
 * itself.
 */
#include "registry_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

void RegistryTest::SetUp() {
  std::string tmpl = ::testing::TempDir() + "qxreg-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp replaces the X's in place, hence the writable, zero-terminated copy of the template.
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  dir_ = buf.data();
  setenv("QX_REGISTRY_DIR", dir_.c_str(), 1);
}

void RegistryTest::TearDown() {
  unsetenv("QX_REGISTRY_DIR");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string RegistryTest::File(const char* root) const { return dir_ + "/" + root + ".reg"; }

void RegistryTest::WriteRaw(const std::string& text, const char* root) const {
  std::ofstream out(File(root), std::ios::binary);
  out << text;
}

std::string RegistryTest::ReadRaw(const char* root) const {
  std::ifstream in(File(root), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool RegistryTest::StartHelper(const std::vector<AnsiString>& args, TProcessInfo* info) {
  char self[4096];
  // readlink adds no terminating zero, so the path is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  std::vector<AnsiString> all{"--qx-helper", dir_};
  all.insert(all.end(), args.begin(), args.end());
  return StartProgram(std::string(self, static_cast<std::size_t>(n)), all, info);
}

namespace {

// Helper tasks (after the registry folder):
//   write ROOT KEY NAME VALUE   one text value
//   many PREFIX COUNT           COUNT numbers PREFIX0.. under \Software\Many
//   churn SIZE                  rewrite a value of SIZE bytes until killed
int RunHelper(const std::vector<std::string>& a) {
  // Exit codes: 0 done, 2 key not opened, 3 exception, 99 unknown task or too few arguments.
  if (a.size() < 2) return 99;
  setenv("QX_REGISTRY_DIR", a[0].c_str(), 1);
  const std::string& task = a[1];
  try {
    TRegistry reg;
    if (task == "write" && a.size() >= 6) {
      reg.SetRootKey(a[2] == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
      if (!reg.OpenKey(Utf8ToAnsi(a[3]), true)) return 2;
      reg.WriteString(Utf8ToAnsi(a[4]), Utf8ToAnsi(a[5]));
      return 0;
    }
    if (task == "many" && a.size() >= 4) {
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (!reg.OpenKey("\\Software\\Many", true)) return 2;
      int count = std::stoi(a[3]);
      for (int i = 0; i < count; ++i) reg.WriteInteger(a[2] + std::to_string(i), i);
      return 0;
    }
    if (task == "churn" && a.size() >= 3) {
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (!reg.OpenKey("\\Software\\Churn", true)) return 2;
      std::string block(static_cast<std::size_t>(std::stoi(a[2])), 'x');
      for (int i = 0;; ++i) {
        // Every version is whole or absent: the counter at both ends.
        std::string v = std::to_string(i);
        reg.WriteBinaryData("Blob", (v + block + v).data(), static_cast<int>(v.size() * 2 + block.size()));
        reg.WriteInteger("Counter", i);
        // The marker appears only after the first blob and counter are written, and carries the
        // process id so the test can wait for this very helper.
        if (i == 0) std::ofstream(a[0] + "/started-" + std::to_string(getpid()));
      }
    }
  } catch (const std::exception& e) {
    return 3;
  }
  return 99;
}

struct HelperHook {
  HelperHook() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    std::string arg;
    while (std::getline(in, arg, '\0')) argv.push_back(arg);
    // Skips the program name and the marker; _exit leaves without running main, exit handlers or
    // static destructors.
    if (argv.size() >= 2 && argv[1] == "--qx-helper")
      _exit(RunHelper(std::vector<std::string>(argv.begin() + 2, argv.end())));
  }
} g_helperHook;

}  // namespace
