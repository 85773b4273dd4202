#pragma once
// Whole-file and folder operations: existence, attributes, delete, move,
// copy, folders, temporary files and the atomic replacement of a file.
//
// Paths are 8-bit Windows-1250 text (see platform/system/files.h for how they
// reach the kernel). Calls that fail return false (or an empty text) and set
// the thread's last error to the Windows number.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/system/files.h"

// A file (anything but a folder) exists at the path.
bool FileExists(const AnsiString& path);
bool DirectoryExists(const AnsiString& path);
// True for a plain file (links followed); false for folders, pipes, devices
// and sockets, which a reader of whole files must not open and wait on.
bool IsRegularFile(const AnsiString& path);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY (nobody may write),
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when absent.
DWORD GetFileAttributesA(const AnsiString& path);
// Only FILE_ATTRIBUTE_READONLY has an effect: it takes away (or gives back)
// the write permission bits.
bool SetFileAttributesA(const AnsiString& path, DWORD attributes);
// The last-write time of a file as a FILETIME value (files.h).
bool GetFileLastWriteTime(const AnsiString& path, std::int64_t* fileTime);

// Deletes a file (not a folder: ERROR_ACCESS_DENIED). A read-only file is not
// deleted (ERROR_ACCESS_DENIED), as on Windows.
bool DeleteFile(const AnsiString& path);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// Moves or renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an
// existing target fails with ERROR_ALREADY_EXISTS; with it an existing file
// is replaced atomically (a read-only target: ERROR_ACCESS_DENIED). With
// MOVEFILE_COPY_ALLOWED a file is copied to another file system and the
// source deleted.
bool MoveFileEx(const AnsiString& from, const AnsiString& to, DWORD flags);
// Windows' MoveFile: no replacing, copying across file systems allowed.
bool MoveFile(const AnsiString& from, const AnsiString& to);
// The run-time library's RenameFile: the same as MoveFile.
bool RenameFile(const AnsiString& from, const AnsiString& to);
// Moves, replacing an existing target.
bool MoveFileReplacing(const AnsiString& from, const AnsiString& to);

// Copies a file's content and permission bits. With failIfExists an existing
// target fails with ERROR_FILE_EXISTS. The copy is written to a temporary file
// beside the target and renamed over it, so the target is never half written.
bool CopyFile(const AnsiString& from, const AnsiString& to, bool failIfExists);

// Creates one folder: ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND
// when its parent is missing.
bool CreateDir(const AnsiString& path);
// Creates a folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const AnsiString& path);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
bool RemoveDir(const AnsiString& path);

// The folder for temporary files ($TMPDIR, else /tmp), ending with a slash.
AnsiString GetTempPath();
// Creates a new empty file named prefix + six random characters + ".tmp" in
// the folder and returns its path, or the empty text.
AnsiString CreateTempFile(const AnsiString& folder, const AnsiString& prefix);
// Creates a new folder (mode 0700) named prefix + six random characters in
// the temporary folder and returns its path, or the empty text.
AnsiString CreateTempDirectory(const AnsiString& prefix);

// Writes a whole file safely: the data goes to a new temporary file in the
// same folder, is flushed to the disk, gets the old file's permission bits and
// is renamed over the old file; the folder is flushed too. A failure (a full
// disk, a killed process) leaves the old file as it was. A symbolic link is
// followed: its target is replaced. A read-only target: ERROR_ACCESS_DENIED.
bool WriteFileAtomically(const AnsiString& path, std::string_view data);
// The same, but a symbolic link at the path is replaced by the new file,
// never followed: for files a program keeps in a folder of its own, which
// nobody else's link may redirect.
bool WriteFileAtomicallyNoFollow(const AnsiString& path, std::string_view data);
// Adds the data at the end of an existing regular file with one write, so
// that a process that dies meanwhile leaves it whole or not at all; the
// data reaches the system at once (a stop of the program loses none of it)
// and the disk with the system's next flush. A file that is not there
// fails with ERROR_FILE_NOT_FOUND.
bool AppendToFile(const AnsiString& path, std::string_view data);
// Waits until what was written to the file is on the disk, and with
// withFolder its name in its folder too (a file just made).
bool FlushFileToDisk(const AnsiString& path, bool withFolder);
// Makes a new file of the data with one write, as AppendToFile adds it;
// fails (ERROR_FILE_EXISTS) when something of the name is there already.
bool WriteNewFile(const AnsiString& path, std::string_view data);
// Reads a whole file. A file longer than maxBytes fails with
// ERROR_FILE_TOO_LARGE and reads nothing.
bool ReadWholeFile(const AnsiString& path, std::string& data,
                   std::uint64_t maxBytes = 256u * 1024u * 1024u);

// The same two for paths already in the kernel's form (UTF-8, slashes), for
// the platform layer's own files.
bool WriteKernelFileAtomically(const Utf8String& path, std::string_view data);
bool ReadKernelFile(const Utf8String& path, std::string& data,
                    std::uint64_t maxBytes = 256u * 1024u * 1024u);

// ERROR_FILE_NOT_FOUND when the path's folder exists, ERROR_PATH_NOT_FOUND
// when it does not: what Windows answers for a path that is not there.
std::uint32_t MissingPathError(const AnsiString& path);

// A file a program keeps adding to: it holds one descriptor from the moment
// it is opened until it is dropped, so adding a line or flushing it never
// needs a descriptor of its own, however few are free.
class TAppendFile {
 public:
  ~TAppendFile();
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  // Opens an existing regular file (a symbolic link is not followed), or,
  // with create, makes it empty when nothing of the name is there. Null,
  // with the last error set, when it cannot be opened for writing.
  static std::shared_ptr<TAppendFile> Open(const AnsiString& path, bool create);
  // Writes the data as the whole new file at the path, safely: a temporary
  // file beside it is filled, flushed and renamed over the old file (a
  // symbolic link there is replaced, not followed; a read-only file or a
  // folder fails with ERROR_ACCESS_DENIED), and the folder is flushed. The
  // new file comes back open, holding the one descriptor its writing took.
  static std::shared_ptr<TAppendFile> Replace(const AnsiString& path, std::string_view data);

  // Adds the data at the end with one write; a write the disk takes only
  // part of is cut back, so the file is as it was.
  bool Append(std::string_view data);
  // Waits until what was written is on the disk, and with withFolder the
  // file's name in its folder too.
  bool Flush(bool withFolder);
  // The file's length now.
  std::uint64_t Size() const;
  const AnsiString& Path() const { return path_; }

 private:
  TAppendFile(AnsiString path, int fd) : path_(std::move(path)), fd_(fd) {}
  AnsiString path_;
  int fd_;
};

// The names (no folder) of the regular files in the folder whose names start
// with prefix and end with suffix; symbolic links are left out.
std::vector<AnsiString> FilesInFolder(const AnsiString& folder, const AnsiString& prefix, const AnsiString& suffix);
// Whether the process of this number still runs (one of another user
// included).
bool ProcessRuns(std::uint32_t pid);
