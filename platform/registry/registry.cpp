/*
 * Offers the Windows registry interface on top of one text file per root key. StoreFor finds the
 * TRegStore shared by the process for a folder and root; reading methods take a snapshot from its
 * Read, and changing methods hand a callback to its Modify. Modify parses the file afresh under a
 * lock, runs the callback and replaces the file if the tree changed. An open key is just a path
 * with access flags, looked up again on each call, so it may have vanished meanwhile. Values can
 * be read or written only after a key was opened with the matching right.
 */
#include "platform/registry/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/registry/reg_file.h"
#include "platform/system/file_system.h"
#include "platform/system/last_error.h"

namespace {

// Registry files beyond this size are refused rather than read.
constexpr std::uint64_t kMaxFileSize = 64u * 1024u * 1024u;
// How long a writer waits for another writer's lock.
constexpr auto kLockWait = std::chrono::seconds(10);

// Null marks a root without a file; StoreFor passes that on, and its callers treat it as a
// failure.
const char* RootName(HKEY root) {
  switch (root) {
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    default: return nullptr;
  }
}

// What a change callback tells Modify. Refused means failure, with the last error set by the
// callback; Unchanged means success without rewriting the file; Changed means the tree must be
// written.
enum class TChange { Refused, Changed, Unchanged };

// One root's file, shared by every TRegistry of the process.
class TRegStore {
 public:
  TRegStore(std::string folder, std::string rootName)
      : folder_(std::move(folder)),
        rootName_(std::move(rootName)),
        file_(folder_ + "/" + rootName_ + ".reg"),
        lockFile_(file_ + ".lock"),
        tree_(std::make_shared<TRegKey>(rootName_)) {}

  // The file's last complete state; read again when its content changed.
  std::shared_ptr<const TRegKey> Read() {
    std::string raw;
    // The file is read on each call and compared as a whole with the cached text, so changes by
    // other processes are noticed; the cache saves only the parsing.
    bool present = ReadKernelFile(file_, raw, kMaxFileSize);
    std::lock_guard<std::mutex> g(lock_);
    if (!present) raw.clear();
    if (!loaded_ || raw != raw_) {
      int bad = 0;
      // A new tree replaces the old one, which lives on for readers still holding it. Bad lines
      // are skipped here without complaint; they matter when writing, where ModifyLocked refuses
      // the file.
      tree_ = ParseRegFile(raw, rootName_, &bad);
      raw_ = std::move(raw);
      loaded_ = true;
    }
    return tree_;
  }

  // Applies change to the file's current content under the writers' lock and
  // replaces the file when something changed. False with the last error set
  // when the change was refused or could not be written.
  bool Modify(const std::function<TChange(TRegKey&)>& change) {
    // Threads queue here instead of polling the file lock against each other. The locks are taken
    // in the order writeLock_, file lock, lock_.
    std::lock_guard<std::mutex> g(writeLock_);
    int fd = LockFile();
    if (fd < 0) return false;
    bool ok = ModifyLocked(change);
    // Kept across the close so that the caller sees the error of the change itself.
    std::uint32_t err = GetLastError();
    close(fd);  // releases the lock
    SetLastError(err);
    return ok;
  }

 private:
  int LockFile() {
    if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
      // Parents may be missing too ($XDG_CONFIG_HOME not made yet).
      if (!ForceDirectories(FromKernelPath(folder_))) return -1;
    }
    // The lock sits on a file of its own because the data file is replaced by renaming, and a lock
    // on it would stay with the old file. O_CLOEXEC keeps a program started meanwhile from holding
    // the lock on.
    int fd = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      SetLastErrorFromErrno();
      return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A held lock or an interrupted call is tried again until the deadline; other errors end the
      // wait at once.
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        // errno must be read before close, which may change it.
        SetLastError(errno == EWOULDBLOCK ? ERROR_TIMEOUT : Win32ErrorFromErrno(errno));
        close(fd);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return fd;
  }

  bool ModifyLocked(const std::function<TChange(TRegKey&)>& change) {
    std::string raw;
    if (!ReadKernelFile(file_, raw, kMaxFileSize)) {
      // Only a missing file counts as empty. After another failure, such as a file beyond the size
      // limit, going on would replace existing content with a nearly empty tree.
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
      raw.clear();
    }
    RemoveStaleTemporaries();
    int bad = 0;
    std::unique_ptr<TRegKey> tree = ParseRegFile(raw, rootName_, &bad);
    if (bad > 0) {
      // Rewriting would drop what we could not understand.
      SetLastError(ERROR_BADDB);
      return false;
    }
    // The callback works on a tree nobody else can see yet, so a refusal or a failed write simply
    // discards it.
    TChange result = change(*tree);
    if (result == TChange::Refused) return false;
    if (result == TChange::Unchanged) return true;
    std::string text = FormatRegFile(*tree, rootName_);
    if (!WriteKernelFileAtomically(file_, text)) return false;
    // The cache is changed only once the file is in place. As raw_ equals the written text, the
    // next Read finds no difference and need not parse again.
    std::lock_guard<std::mutex> g(lock_);
    raw_ = std::move(text);
    tree_ = std::shared_ptr<const TRegKey>(std::move(tree));
    loaded_ = true;
    return true;
  }

  // Temporary files of writers that died before renaming theirs. Only a
  // writer holding the lock makes them, so under the lock every one is stale.
  void RemoveStaleTemporaries() {
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return;
    // The root's name is part of the prefix, so the temporaries of other roots, which have their
    // own locks, are left alone.
    const std::string prefix = "." + rootName_ + ".reg.tmp";
    while (struct dirent* e = readdir(dir)) {
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
        unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
  }

  // These four are initialized in the order declared, and each path is built from the members
  // above it, so the order must stay.
  const std::string folder_;
  const std::string rootName_;
  const std::string file_;
  const std::string lockFile_;
  std::mutex lock_;       // guards the cache below
  std::mutex writeLock_;  // one writer of this process at a time
  bool loaded_ = false;
  std::string raw_;
  // Trees are replaced and not edited once they are here, which is why readers can walk a snapshot
  // without a lock.
  std::shared_ptr<const TRegKey> tree_;
};

// The store of a root in the current registry folder, or null for a root
// that has no file.
TRegStore* StoreFor(HKEY root) {
  const char* name = RootName(root);
  if (!name) return nullptr;
  static std::mutex lock;
  // The map is not destroyed at exit and its entries are not removed, so a returned pointer stays
  // valid as long as the process runs.
  static auto* stores = new std::map<std::string, std::unique_ptr<TRegStore>>;
  std::string folder = RegistryFolder();
  // The folder is part of the key because RegistryFolder asks the environment on each call; a
  // changed setting leads to another store.
  std::string key = folder + "\n" + name;
  std::lock_guard<std::mutex> g(lock);
  auto& slot = (*stores)[key];
  if (!slot) slot = std::make_unique<TRegStore>(folder, name);
  return slot.get();
}

// Cuts at backslashes and converts each name to UTF-8. Empty names are dropped, so
// "\Software\\App\" gives Software and App.
std::vector<std::string> SplitKey(const AnsiString& key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '\\') {
      if (i > start) parts.push_back(AnsiToUtf8(key.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

[[noreturn]] void RaiseFmt(const char* before, const AnsiString& name, const char* after) {
  throw ERegistryException(AnsiString(before) + name + after);
}

// A key path whose names can all be written to the file.
bool WritablePath(const std::vector<std::string>& path) {
  for (const std::string& part : path)
    if (!IsWritableRegName(part)) return false;
  return true;
}

// Types without a counterpart, REG_MULTI_SZ and REG_QWORD among them, become rdUnknown, which
// ReadBinaryData accepts as raw bytes.
TRegDataType DataTypeOf(std::uint32_t type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

}  // namespace

// The first setting that is not empty wins; a variable set to an empty text counts as not set.
// Without HOME the directory comes from the user database.
std::string RegistryFolder() {
  if (const char* d = std::getenv("QX_REGISTRY_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/qx-registry";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    struct passwd* pw = getpwuid(getuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config/qx-registry";
}

TRegistry::TRegistry() = default;

TRegistry::TRegistry(std::uint32_t access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  // Setting the same root again keeps the open key. Another root closes it, because path_ has
  // meaning only under the root it was opened in.
  if (root == root_) return;
  CloseKey();
  root_ = root;
}

AnsiString TRegistry::CurrentPath() const {
  AnsiString out;
  for (const std::string& p : path_) {
    if (!out.empty()) out += '\\';
    out += Utf8ToAnsi(p);
  }
  return out;
}

// A leading backslash starts at the root, other keys start at the open key. With Software\App
// open, "Data" gives Software, App, Data, while "\Data" gives just Data. An empty key names the
// open key itself, or the root when none is open.
std::vector<std::string> TRegistry::Resolve(const AnsiString& key) const {
  std::vector<std::string> parts = SplitKey(key);
  if (!key.empty() && key.front() == '\\') return parts;
  if (!open_) return parts;
  std::vector<std::string> full = path_;
  full.insert(full.end(), parts.begin(), parts.end());
  return full;
}

// The rights are those noted when the key was opened, so a later change of access_ does not affect
// it.
bool TRegistry::CanRead() const { return open_ && openReadable_; }
bool TRegistry::CanWrite() const { return open_ && openWritable_; }

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  TRegStore* store = StoreFor(root_);
  if (!store) return false;
  std::vector<std::string> path = Resolve(key);
  const bool writable = (access_ & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
  auto tree = store->Read();
  // Looking in the snapshot first means that opening an existing key takes no file lock and writes
  // nothing.
  if (!tree->Find(path)) {
    if (!canCreate || !(access_ & KEY_CREATE_SUB_KEY)) return false;
    if (path.size() > kMaxRegKeyDepth || !WritablePath(path)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    bool ok = store->Modify([&](TRegKey& root) {
      // Looked up again under the lock, since another process may have created the key after the
      // snapshot was taken.
      if (root.Find(path)) return TChange::Unchanged;
      root.Create(path);
      return TChange::Changed;
    });
    if (!ok) return false;
  }
  // The object changes only from here on, so a failed open leaves the key opened before as it was.
  open_ = true;
  openWritable_ = writable;
  openReadable_ = (access_ & KEY_QUERY_VALUE) != 0;
  path_ = std::move(path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
  std::uint32_t saved = access_;
  // OpenKey takes its rights from access_, so they are swapped for the call. They stay read-only
  // after success and come back after a failure.
  access_ = KEY_READ | (saved & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
  if (OpenKey(key, false)) return true;
  access_ = saved;
  return false;
}

void TRegistry::CloseKey() {
  open_ = false;
  openWritable_ = openReadable_ = false;
  path_.clear();
}

// Creates the key without opening it, and reports failure by an exception instead of false. An
// existing key counts as success and the file is not rewritten.
bool TRegistry::CreateKey(const AnsiString& key) {
  TRegStore* store = StoreFor(root_);
  std::vector<std::string> path = Resolve(key);
  bool ok = store && (access_ & KEY_CREATE_SUB_KEY) && path.size() <= kMaxRegKeyDepth &&
            store->Modify([&](TRegKey& root) {
              if (root.Find(path)) return TChange::Unchanged;
              if (!WritablePath(path)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return TChange::Refused;
              }
              root.Create(path);
              return TChange::Changed;
            });
  if (!ok) RaiseFmt("Failed to create key ", key, "");
  return true;
}

// Removes the key with everything below it. An empty path would mean the root, which cannot be
// deleted this way.
bool TRegistry::DeleteKey(const AnsiString& key) {
  TRegStore* store = StoreFor(root_);
  std::vector<std::string> path = Resolve(key);
  if (!store || path.empty() || !(access_ & KEY_SET_VALUE)) return false;
  return store->Modify([&](TRegKey& root) {
    // The path without its last name leads to the parent, which owns the key and must do the
    // deleting.
    std::vector<std::string> parent(path.begin(), path.end() - 1);
    TRegKey* p = root.Find(parent);
    if (!p || !p->DeleteSubKey(path.back())) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return TChange::Refused;
    }
    return TChange::Changed;
  });
}

bool TRegistry::KeyExists(const AnsiString& key) {
  TRegStore* store = StoreFor(root_);
  if (!store) return false;
  auto tree = store->Read();
  return tree->Find(Resolve(key)) != nullptr;
}

bool TRegistry::HasSubKeys() {
  if (!open_) return false;
  // StoreFor cannot give null while a key is open: OpenKey refuses a root without a store, and
  // SetRootKey closes the key when the root changes.
  auto tree = StoreFor(root_)->Read();
  const TRegKey* k = tree->Find(path_);
  return k && !k->SubKeys().empty();
}

std::vector<AnsiString> TRegistry::GetKeyNames() {
  std::vector<AnsiString> names;
  if (!open_) return names;
  auto tree = StoreFor(root_)->Read();
  if (const TRegKey* k = tree->Find(path_))
    for (const auto& [folded, sub] : k->SubKeys()) names.push_back(Utf8ToAnsi(sub->Name()));
  return names;
}

// The list is emptied even when no key is open. Names go in as wide text, without the detour
// through 8-bit text that the other overload takes.
void TRegistry::GetKeyNames(TStrings* strings) {
  if (!strings) return;
  strings->Clear();
  if (!open_) return;
  auto tree = StoreFor(root_)->Read();
  if (const TRegKey* k = tree->Find(path_))
    for (const auto& [folded, sub] : k->SubKeys()) strings->Add(Utf8ToWide(sub->Name()));
}

// Names come in the order the values were first added, with an empty name for the default value.
// Unlike GetKeyNames, this needs the right to read values.
std::vector<AnsiString> TRegistry::GetValueNames() {
  std::vector<AnsiString> names;
  if (!CanRead()) return names;
  auto tree = StoreFor(root_)->Read();
  if (const TRegKey* k = tree->Find(path_))
    for (const TRegValue& v : k->Values()) names.push_back(Utf8ToAnsi(v.name));
  return names;
}

void TRegistry::GetValueNames(TStrings* strings) {
  if (!strings) return;
  strings->Clear();
  if (!CanRead()) return;
  auto tree = StoreFor(root_)->Read();
  if (const TRegKey* k = tree->Find(path_))
    for (const TRegValue& v : k->Values()) strings->Add(Utf8ToWide(v.name));
}

// On failure type and data are left untouched, so callers must test the result before using them.
// The data is copied because the snapshot may be freed on return.
bool TRegistry::ReadRaw(const AnsiString& name, std::uint32_t& type, std::string& data) {
  if (!CanRead()) return false;
  auto tree = StoreFor(root_)->Read();
  const TRegKey* k = tree->Find(path_);
  if (!k) return false;
  const TRegValue* v = k->FindValue(AnsiToUtf8(name));
  if (!v) return false;
  type = v->type;
  data = v->data;
  return true;
}

bool TRegistry::ValueExists(const AnsiString& name) {
  std::uint32_t type;
  std::string data;
  return ReadRaw(name, type, data);
}

bool TRegistry::GetDataInfo(const AnsiString& name, TRegDataInfo& info) {
  // Reset before the lookup, because GetDataType ignores the result and relies on the defaults
  // when the value is missing.
  info = TRegDataInfo{};
  std::uint32_t type;
  std::string data;
  if (!ReadRaw(name, type, data)) return false;
  info.RegData = DataTypeOf(type);
  // Counts the stored bytes, terminator included: the text "AB" gives 6.
  info.DataSize = static_cast<int>(data.size());
  return true;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

// Tells a missing value, -1, from an empty one, 0.
int TRegistry::GetDataSize(const AnsiString& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
  if (!CanWrite()) return false;
  std::string utf8 = AnsiToUtf8(name);
  return StoreFor(root_)->Modify([&](TRegKey& root) {
    TRegKey* k = root.Find(path_);
    // A missing key or value is refused, so the caller gets false and the file stays as it is.
    if (!k || !k->DeleteValue(utf8)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return TChange::Refused;
    }
    return TChange::Changed;
  });
}

void TRegistry::PutValue(const AnsiString& name, std::uint32_t type, std::string data) {
  std::string utf8 = AnsiToUtf8(name);
  // A control character in a name would break the file's line and, with it,
  // every later change to the root: refused before anything is written.
  if (!IsWritableRegName(utf8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    RaiseFmt("Failed to set data for '", name, "'");
  }
  bool ok = CanWrite() && StoreFor(root_)->Modify([&](TRegKey& root) {
              TRegKey* k = root.Find(path_);
              // The key was deleted after it was opened. It is not made again; the write fails.
              if (!k) {
                SetLastError(ERROR_KEY_DELETED);
                return TChange::Refused;
              }
              const TRegValue* old = k->FindValue(utf8);
              // Writing the same type and bytes again succeeds without touching the file. The
              // comparison must come before data is moved away below.
              if (old && old->type == type && old->data == data) return TChange::Unchanged;
              k->SetValue(utf8, type, std::move(data));
              return TChange::Changed;
            });
  if (!ok) RaiseFmt("Failed to set data for '", name, "'");
}

// A missing or zero-length value gives an empty text, whatever its type; a value with data of a
// type that is not text raises an exception.
AnsiString TRegistry::ReadString(const AnsiString& name) {
  std::uint32_t type;
  std::string data;
  if (!ReadRaw(name, type, data) || data.empty()) return AnsiString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) RaiseFmt("Invalid data type for '", name, "'");
  // The text ends at its first zero, as a C string would.
  std::string utf8 = Utf16LeToUtf8(data);
  AnsiString text = Utf8ToAnsi(utf8);
  auto zero = text.find('\0');
  if (zero != AnsiString::npos) text.resize(zero);
  return text;
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
  PutValue(name, REG_SZ, Utf8ToUtf16LeZ(AnsiToUtf8(value)));
}

// The text comes back as stored, with names such as %PATH% left unexpanded.
AnsiString TRegistry::ReadExpandString(const AnsiString& name) { return ReadString(name); }

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) {
  PutValue(name, REG_EXPAND_SZ, Utf8ToUtf16LeZ(AnsiToUtf8(value)));
}

int TRegistry::ReadInteger(const AnsiString& name) {
  std::uint32_t type;
  std::string data;
  // A missing value, or one too big for the four bytes asked for, cannot be
  // got at all; a small one of another type is got and refused.
  if (!ReadRaw(name, type, data) || data.size() > 4) RaiseFmt("Failed to get data for '", name, "'");
  if (type != REG_DWORD || data.size() != 4) RaiseFmt("Invalid data type for '", name, "'");
  std::uint32_t v = 0;
  // Builds the number from the highest byte, stored last, down to the lowest: FF FF FF FF becomes
  // 0xFFFFFFFF, which is returned as -1.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
  return static_cast<int>(v);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
  // Shifted as unsigned so that negative numbers split cleanly into bytes: -2 is stored as FE FF
  // FF FF.
  std::uint32_t v = static_cast<std::uint32_t>(value);
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
  PutValue(name, REG_DWORD, std::move(data));
}

// Returns the number of bytes copied; 0 can mean a missing value as well as an empty one. The
// buffer must have room for bufSize bytes.
int TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, int bufSize) {
  std::uint32_t type;
  std::string data;
  if (!ReadRaw(name, type, data)) return 0;
  TRegDataType rd = DataTypeOf(type);
  // A value larger than the buffer raises an exception instead of being cut short. The test for a
  // negative size comes first, since the cast would turn it into a huge one.
  if ((rd != rdBinary && rd != rdUnknown) || bufSize < 0 || data.size() > static_cast<std::size_t>(bufSize))
    RaiseFmt("Invalid data type for '", name, "'");
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return static_cast<int>(data.size());
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, int size) {
  std::string data;
  // With a size of zero or less the buffer is not read, and a value of zero length is stored.
  if (size > 0) data.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
  PutValue(name, REG_BINARY, std::move(data));
}
