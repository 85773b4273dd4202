#pragma once
// TRegistry: typed values under the roots HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, as the run-time library's registry class gives them.
//
// Each root is one text file in the registry editor's export format
// (HKEY_LOCAL_MACHINE.reg, HKEY_CURRENT_USER.reg) in the folder
// $QX_REGISTRY_DIR, else $XDG_CONFIG_HOME/qx-registry, else
// ~/.config/qx-registry. Key and value names are matched without regard to
// letter case; texts are Windows-1250 here and UTF-8 in the file. Every read
// sees the file's last complete state (it is read again when it changed);
// every change locks the file against other writers, applies itself to the
// file's current content and replaces the file atomically, so writers in
// several processes never lose each other's changes and a writer that dies
// leaves the previous file whole. A file with lines that cannot be understood
// is read as far as it goes but never rewritten: changes to it fail.
//
// Failures raise ERegistryException with the run-time library's texts, where
// it raises them: "Failed to get data for 'X'" (reading a number that is
// missing), "Invalid data type for 'X'" (a value of another type), "Failed to
// set data for 'X'" (a change that cannot be made: a key opened read-only, no
// key open, a file that cannot be written), "Failed to create key K". Opening,
// deleting and the existence tests answer false instead. The 32-bit view is
// the only view: KEY_WOW64_32KEY and KEY_WOW64_64KEY are accepted and change
// nothing.
#include <cstdint>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

using HKEY = std::uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr std::uint32_t KEY_NOTIFY = 0x0010;
constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_EXECUTE = 0x20019;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

class TRegistry : public TObject {
  QX_CLASS(TRegistry, TObject)
 public:
  // Root HKEY_CURRENT_USER, access KEY_ALL_ACCESS.
  TRegistry();
  explicit TRegistry(std::uint32_t access);
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  // A different root closes the current key.
  void SetRootKey(HKEY root);
  std::uint32_t Access() const { return access_; }
  void SetAccess(std::uint32_t access) { access_ = access; }
  // Nothing is held back: every change is written at once.
  bool LazyWrite() const { return false; }
  void SetLazyWrite(bool) {}
  // Non-zero while a key is open.
  HKEY CurrentKey() const { return open_ ? 1u : 0u; }
  // The open key's path below the root, without a leading backslash.
  AnsiString CurrentPath() const;

  // A key starting with a backslash is taken from the root, any other from
  // the open key (from the root when none is open). On success the key
  // becomes the open key; on failure the open key stays.
  bool OpenKey(const AnsiString& key, bool canCreate);
  // Opens for reading only and sets Access to KEY_READ.
  bool OpenKeyReadOnly(const AnsiString& key);
  void CloseKey();
  // Creates a key (and its missing parents) without opening it.
  bool CreateKey(const AnsiString& key);
  // Deletes a key with everything below it.
  bool DeleteKey(const AnsiString& key);
  bool KeyExists(const AnsiString& key);
  bool HasSubKeys();
  void GetKeyNames(TStrings* strings);
  std::vector<AnsiString> GetKeyNames();

  // Values of the open key; the empty name is the key's default value.
  bool ValueExists(const AnsiString& name);
  bool DeleteValue(const AnsiString& name);
  void GetValueNames(TStrings* strings);
  std::vector<AnsiString> GetValueNames();
  // rdUnknown when the value is missing (or of a type without a name here).
  TRegDataType GetDataType(const AnsiString& name);
  // Bytes as Windows counts them (a text: UTF-16 with its terminating zero);
  // -1 when the value is missing.
  int GetDataSize(const AnsiString& name);
  bool GetDataInfo(const AnsiString& name, TRegDataInfo& info);

  // A missing value reads as the empty text; a text or expandable text is
  // read; any other type with data raises.
  AnsiString ReadString(const AnsiString& name);
  void WriteString(const AnsiString& name, const AnsiString& value);
  AnsiString ReadExpandString(const AnsiString& name);
  void WriteExpandString(const AnsiString& name, const AnsiString& value);
  // A 32-bit number (REG_DWORD); a missing value raises.
  int ReadInteger(const AnsiString& name);
  void WriteInteger(const AnsiString& name, int value);
  bool ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }
  void WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  // Binary data (or data of a type without a name here) into the buffer:
  // the number of bytes; 0 when the value is missing; raises when the type is
  // another or the buffer is too small.
  int ReadBinaryData(const AnsiString& name, void* buffer, int bufSize);
  void WriteBinaryData(const AnsiString& name, const void* buffer, int size);

 private:
  std::vector<std::string> Resolve(const AnsiString& key) const;
  bool CanRead() const;
  bool CanWrite() const;
  void PutValue(const AnsiString& name, std::uint32_t type, std::string data);
  bool ReadRaw(const AnsiString& name, std::uint32_t& type, std::string& data);

  HKEY root_ = HKEY_CURRENT_USER;
  std::uint32_t access_ = KEY_ALL_ACCESS;
  bool open_ = false;
  bool openWritable_ = false;
  bool openReadable_ = false;
  std::vector<std::string> path_;  // UTF-8 names, as the key was named
};

// The folder of the registry files, as described above (UTF-8).
std::string RegistryFolder();
