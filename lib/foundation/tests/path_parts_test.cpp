// Path parts: splitting with either separator, joining with '/', and the
// current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/foundation/tx_tools.h"
#include "platform/system/file_system.h"

namespace {

// The drive runs through the colon, the directory through the last separator, and the extension
// starts at the last dot after that. Separators and dots stay with their parts, so the four parts
// in order spell the input again: "C:" + "\dir\" + "name.tar" + ".gz". A final "." or ".." belongs
// to the directory and gives no name.
TEST(PathParts, Split) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    bool mask;
  };
  const Case cases[] = {
      {"C:\\dir\\name.tar.gz", "C:", "\\dir\\", "name.tar", ".gz", false},
      {"/home/qx/labels/name.tar.gz", "", "/home/qx/labels/", "name.tar", ".gz", false},
      {"/home/qx\\mixed/name.lbl", "", "/home/qx\\mixed/", "name", ".lbl", false},
      {"name.", "", "", "name", ".", false},
      {"name", "", "", "name", "", false},
      {".profile", "", "", "", ".profile", false},
      {"dir.d/name", "", "dir.d/", "name", "", false},  // a dot in the directory is no extension
      {"C:..", "C:", "..", "", "", false},
      {"C:.", "C:", ".", "", "", false},
      {"..", "", "..", "", "", false},
      {"/a/b/..", "", "/a/b/..", "", "", false},
      {"/a/b/.", "", "/a/b/.", "", "", false},
      {"/a/b/...", "", "/a/b/", "..", ".", false},  // three dots are a file name
      {"/a/b/", "", "/a/b/", "", "", false},
      {"/", "", "/", "", "", false},
      {"", "", "", "", "", false},
      {"C:", "C:", "", "", "", false},
      {"C:name.txt", "C:", "", "name", ".txt", false},
      {"\\dir\\*.txt", "", "\\dir\\", "*", ".txt", true},
      {"/dir/name.t?t", "", "/dir/", "name", ".t?t", true},
      {"\\d*r\\name", "", "\\d*r\\", "name", "", false},
      {"/d?r/name", "", "/d?r/", "name", "", false},
      {"\xA3\xF3" "d\x9F/\xBF\xF3\xB3w.\xB3\xF3" "d", "", "\xA3\xF3" "d\x9F/", "\xBF\xF3\xB3w", ".\xB3\xF3" "d",
       false},  // Polish letters are bytes like any other
  };
  for (const auto& c : cases) {
    const TxTools t(c.path);
    EXPECT_EQ(t.Drive(), c.drive) << c.path;
    EXPECT_EQ(t.Directory(), c.directory) << c.path;
    EXPECT_EQ(t.FileName(), c.name) << c.path;
    EXPECT_EQ(t.FileExtension(), c.extension) << c.path;
    // Wildcards count only in the name or extension, so "\dir\*.txt" is a mask while "\d*r\name"
    // is not.
    EXPECT_EQ(t.IsFileMask(), c.mask) << c.path;
    // Taken apart and joined again, a path names the same file.
    const std::string dir = c.directory;
    // MakePath appends '/' to a directory without a closing separator, so "/a/b/.." would come
    // back as "/a/b/../"; directories ending in a dot are therefore left out of the round trip.
    if (std::string(c.drive).empty() && dir.find('\\') == std::string::npos && (dir.empty() || dir.back() != '.')) {
      EXPECT_EQ(TxTools::MakePath(c.drive, c.directory, c.name, c.extension), c.path) << c.path;
    }
  }
}

// MakePath supplies the colon, separator or dot only where a part lacks it, and an empty part adds
// nothing. The separator it adds is '/', even after a backslash directory: "C", "\dir", "name",
// "txt" become "C:\dir/name.txt".
TEST(PathParts, Join) {
  struct Case {
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"C", "\\dir", "name", "txt", "C:\\dir/name.txt"},
      {"C:\\ignored", "\\dir\\", "name", ".txt", "C:\\dir\\name.txt"},  // only the drive letter is used
      {"", "", "name", ".txt", "name.txt"},
      {"", "/home/qx", "name", "pdf", "/home/qx/name.pdf"},
      {"", "/home/qx/", "name", "", "/home/qx/name"},
      {"", "", "", "", ""},
      {"", "dir", "", "", "dir/"},
      {"", "", "name", ".", "name."},
      {"", "", "", "txt", ".txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TxTools::MakePath(c.drive, c.directory, c.name, c.extension), c.expected)
        << c.drive << "|" << c.directory << "|" << c.name << "|" << c.extension;
}

TEST(PathParts, LongPaths) {
  // Paths much longer than old Windows' 260 characters come apart whole.
  const std::string dir = "/" + std::string(300, 'd') + "/" + std::string(300, 'e') + "/";
  // This length has to stay within MaxNameLength, since the name must come back whole; the
  // 300-letter names further down exceed it. The directory has no such limit per folder: its 603
  // characters are returned complete.
  const std::string name(200, 'n');
  const TxTools t(dir + name + ".pdf");
  EXPECT_EQ(t.Directory(), dir);
  EXPECT_EQ(t.FileName(), name);
  EXPECT_EQ(t.FileExtension(), ".pdf");
  EXPECT_EQ(TxTools::MakePath("", dir, name, "pdf"), dir + name + ".pdf");

  // Past the system's limits the parts are cut, never overrun.
  const std::string huge(TxTools::MaxPathLength + 100, 'x');
  EXPECT_EQ(TxTools::MakePath("", "", huge, "").size(), static_cast<size_t>(TxTools::MaxPathLength));
  // Without a separator the whole text is a file name, so the shorter name limit decides the size,
  // not the path limit.
  EXPECT_EQ(TxTools(huge).FileName().size(), static_cast<size_t>(TxTools::MaxNameLength));
  EXPECT_EQ(TxTools("/" + std::string(300, 'n') + ".abc").FileName().size(),
            static_cast<size_t>(TxTools::MaxNameLength));
  // Only the first MaxPathLength characters are looked at.
  const std::string longDir = "/" + std::string(TxTools::MaxPathLength, 'd') + "/name.txt";
  // The slash and the first MaxPathLength - 1 letters fill the part that is looked at. The second
  // slash and ".txt" lie beyond it, which leaves "/" as the directory and no extension.
  EXPECT_EQ(TxTools(longDir).FileExtension(), "");
  EXPECT_EQ(TxTools(longDir).Directory(), "/");
}

// The current directory belongs to the whole process, so it is remembered first and set again
// before the temporary folder is deleted.
TEST(PathParts, CurrentDirectory) {
  const AnsiString before = TxTools::CurrentDirectory();
  ASSERT_FALSE(before.empty());
  const AnsiString tmpl = CreateTempDirectory("qx_path_parts_");
  ASSERT_FALSE(tmpl.empty());
  // A folder with Polish letters in its name: the kernel sees it in UTF-8.
  const AnsiString polish = A(tmpl + "/żółw");
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(AnsiToUtf8(polish))));

  EXPECT_TRUE(TxTools::SetCurrentDirectoryA(polish));
  // The temporary folder may be reached through a symbolic link; canonical() resolves it so that
  // both sides name the real folder.
  EXPECT_EQ(TxTools::CurrentDirectory(),
            Utf8ToAnsi(std::filesystem::canonical(std::filesystem::path(AnsiToUtf8(polish))).string()));
  EXPECT_FALSE(TxTools::SetCurrentDirectoryA(polish + "/missing"));
  EXPECT_FALSE(TxTools::SetCurrentDirectoryA(""));
  EXPECT_TRUE(TxTools::SetCurrentDirectoryA(before));
  EXPECT_EQ(TxTools::CurrentDirectory(), before);
  std::filesystem::remove_all(std::filesystem::path(AnsiToUtf8(tmpl)));
}

}  // namespace
