#pragma once
// Byte streams with 64-bit positions: the abstract stream, memory, file and
// string streams, and reading and writing components through them.
#include <cstdint>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/text.h"

class TComponent;

QX_EXCEPTION(EStreamError, Exception)
QX_EXCEPTION(EFCreateError, EStreamError)
QX_EXCEPTION(EFOpenError, EStreamError)
QX_EXCEPTION(EFilerError, EStreamError)
QX_EXCEPTION(EReadError, EFilerError)
QX_EXCEPTION(EWriteError, EFilerError)

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  QX_CLASS(TStream, TObject)
 public:
  // Read and Write move up to count bytes and return how many moved.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t newSize);

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // Bytes from the position to the end (0 when beyond the end).
  std::int64_t Remaining();

  // Exactly count bytes, or EReadError "Stream read error" / EWriteError
  // "Stream write error".
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's position; count 0 copies the whole
  // source from its start. Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);

  // The component stream ("TPF0"): writes the component with its owned
  // components; reads into instance, or creates the root by its registered
  // class name when instance is null (the caller then owns it).
  void WriteComponent(TComponent* instance);
  TComponent* ReadComponent(TComponent* instance);
};

class TCustomMemoryStream : public TStream {
  QX_CLASS(TCustomMemoryStream, TStream)
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void* Memory() { return data_.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  void SaveToStream(TStream& dest);
  // Written to a temporary file beside it and renamed over it.
  void SaveToFile(const UnicodeString& fileName);
  void SaveToFile(const AnsiString& fileName);

 protected:
  std::vector<std::uint8_t> data_;
  std::int64_t pos_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
  QX_CLASS(TMemoryStream, TCustomMemoryStream)
 public:
  TMemoryStream() = default;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  void SetSize(std::int64_t newSize) override;
  void Clear();
  void LoadFromStream(TStream& source);
  void LoadFromFile(const UnicodeString& fileName);
  void LoadFromFile(const AnsiString& fileName);
};

// A memory stream over 8-bit text.
class TStringStream : public TMemoryStream {
  QX_CLASS(TStringStream, TMemoryStream)
 public:
  explicit TStringStream(const AnsiString& s = AnsiString());
  AnsiString DataString() const { return AnsiString(data_.begin(), data_.end()); }
  AnsiString ReadString(std::int64_t count);
  void WriteString(const AnsiString& s) { WriteBuffer(s.data(), static_cast<std::int64_t>(s.size())); }
};

// File open modes: one access mode, optionally or-ed with a share mode
// (share modes are accepted and not enforced).
constexpr std::uint16_t fmCreate = 0xFF00;
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareCompat = 0x0000;
constexpr std::uint16_t fmShareExclusive = 0x0010;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;
constexpr std::uint16_t fmShareDenyRead = 0x0030;
constexpr std::uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
  QX_CLASS(TFileStream, TStream)
 public:
  // fmCreate creates or empties the file (EFCreateError on failure); the
  // other modes open an existing file (EFOpenError).
  TFileStream(const UnicodeString& fileName, std::uint16_t mode);
  TFileStream(const AnsiString& fileName, std::uint16_t mode);
  TFileStream(const char* fileName, std::uint16_t mode) : TFileStream(AnsiString(fileName), mode) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;
  const UnicodeString& FileName() const { return name_; }

 private:
  void Open(const Utf8String& path, std::uint16_t mode);
  UnicodeString name_;
  int fd_ = -1;
};
