#pragma once
// The binary component stream: a reader and a writer of the platform's
// format, and the filer interface through which classes add their own
// unpublished data (DefineProperty, DefineBinaryProperty).
//
// Layout: the signature "TPF0", then one component: [0xF0|flags] (only with
// flags: 1 inherited, 2 child position, 4 inline; with 2 an integer value
// follows), the class name and the component name as short strings (one
// length byte), the properties (short-string name, tagged value) up to a
// 0 byte, the child components likewise up to a 0 byte. All numbers are
// little-endian.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/component.h"
#include "platform/classes/persistent.h"
#include "platform/classes/streams.h"

enum class TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,  // 10-byte extended float
  vaString = 6,    // 8-bit text, one length byte
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,  // four length bytes
  vaSet = 11,     // short-string names up to an empty one
  vaLString = 12, // 8-bit text, four length bytes
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,  // 64-bit integer, value x 10000
  vaDate = 17,      // double
  vaWString = 18,   // four-byte count of UTF-16 units
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};

// Component header flags.
constexpr std::uint8_t ffInherited = 1;
constexpr std::uint8_t ffChildPos = 2;
constexpr std::uint8_t ffInline = 4;

// The 10-byte extended float <-> long double. Exact where long double is
// the 80-bit extended type (x86); elsewhere through the nearest value.
void ExtendedToBytes(long double v, std::uint8_t out[10]);
long double BytesToExtended(const std::uint8_t in[10]);

// Deepest nesting of components, lists and collections a reader accepts.
constexpr int kMaxStreamNesting = 200;

class TFiler : public TObject {
  QX_CLASS(TFiler, TObject)
 public:
  explicit TFiler(TStream& stream) : stream_(stream) {}
  TStream& Stream() { return stream_; }
  TComponent* Root() const { return root_; }
  void SetRoot(TComponent* root) { root_ = root; }
  // Inherited forms are not streamed: there is never an ancestor.
  TPersistent* Ancestor() const { return nullptr; }

  // Unpublished data of the object being streamed. Writing: the property
  // is written when hasData. Reading: the reader for the property's name.
  virtual void DefineProperty(const AnsiString& name, std::function<void(TReader&)> readData,
                              std::function<void(TWriter&)> writeData, bool hasData) = 0;
  // Binary data, stored as a vaBinary block.
  virtual void DefineBinaryProperty(const AnsiString& name, std::function<void(TStream&)> readData,
                                    std::function<void(TStream&)> writeData, bool hasData) = 0;

 protected:
  TStream& stream_;
  TComponent* root_ = nullptr;
};

class TWriter : public TFiler {
  QX_CLASS(TWriter, TFiler)
 public:
  explicit TWriter(TStream& stream) : TFiler(stream) {}

  void WriteSignature();
  // The root with its children: signature, then the component.
  void WriteRootComponent(TComponent* root);
  void WriteDescendent(TComponent* root, TComponent* ancestor);
  // One component (header, properties, children) below the current root.
  void WriteComponent(TComponent* component);
  // Header, properties and children, as TComponent::WriteState does.
  void WriteData(TComponent* instance);
  // Published properties, then DefineProperties.
  void WriteProperties(TPersistent* instance);
  void WriteCollection(TCollection* collection);

  void WriteValue(TValueType v) { WriteByte(static_cast<std::uint8_t>(v)); }
  void WriteInteger(std::int64_t v);  // smallest of vaInt8/16/32/64
  void WriteBoolean(bool v) { WriteValue(v ? TValueType::vaTrue : TValueType::vaFalse); }
  void WriteFloat(long double v);     // vaExtended
  void WriteDouble(double v);         // vaDouble
  void WriteSingle(float v);
  void WriteCurrency(std::int64_t scaledBy10000);
  void WriteDate(double v);
  void WriteString(const AnsiString& v);         // vaString or vaLString
  void WriteWideString(const UnicodeString& v);  // as 8-bit text when it fits, else vaWString
  void WriteUTF8String(const Utf8String& v);
  void WriteChar(char c) { WriteString(AnsiString(1, c)); }
  void WriteWideChar(char16_t c) { WriteWideString(UnicodeString(1, c)); }
  void WriteIdent(const AnsiString& ident);  // True/False/nil become their own tags
  void WriteSet(std::uint32_t bits, const std::vector<AnsiString>& names);
  void WriteBinary(const void* data, std::int64_t size);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteStr(std::string_view s);  // short string, at most 255 bytes
  void WriteByte(std::uint8_t b) { stream_.WriteBuffer(&b, 1); }

  void WritePropName(const AnsiString& name);

  void DefineProperty(const AnsiString& name, std::function<void(TReader&)> readData,
                      std::function<void(TWriter&)> writeData, bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, std::function<void(TStream&)> readData,
                            std::function<void(TStream&)> writeData, bool hasData) override;

 private:
  void WriteProperty(TPersistent* instance, const TPropInfo& prop);
  AnsiString propPath_;  // "Font." while writing a sub-object
};

class TReader : public TFiler {
  QX_CLASS(TReader, TFiler)
 public:
  explicit TReader(TStream& stream);
  ~TReader() override;

  void ReadSignature();  // EReadError "Invalid stream format"
  // Reads the root: into root, or creates it by its registered class (with
  // no owner) when root is null. Children are found among root's owned
  // components by name, or created with root as owner. Component
  // references are resolved and Loaded is called once everything is read.
  TComponent* ReadRootComponent(TComponent* root);
  // One child component (header, then its state) into the current root.
  TComponent* ReadComponent(TComponent* component);
  // Properties up to the end marker, then the children, as
  // TComponent::ReadState does.
  void ReadData(TComponent* instance);
  void ReadProperty(TPersistent* instance);
  void ReadCollection(TCollection* collection);

  TValueType ReadValue();
  TValueType NextValue();
  // The 0 byte that ends a list. Lists of properties and of components
  // hold names and headers, not values: their first byte is a name's
  // length or a header prefix, so it is not checked as a value type here.
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  void CheckValue(TValueType expected);
  void SkipValue();

  std::int32_t ReadInteger();  // EReadError for a value outside 32 bits
  std::int64_t ReadInt64();
  bool ReadBoolean();
  long double ReadFloat();  // any float or integer value
  double ReadDouble() { return static_cast<double>(ReadFloat()); }
  float ReadSingle() { return static_cast<float>(ReadFloat()); }
  std::int64_t ReadCurrency();  // value x 10000
  double ReadDate() { return static_cast<double>(ReadFloat()); }
  AnsiString ReadString();         // any text value, as 8-bit text
  UnicodeString ReadWideString();  // any text value, as wide text
  char ReadChar();
  char16_t ReadWideChar();
  AnsiString ReadIdent();  // vaIdent, and True/False/nil/Null by name
  std::vector<AnsiString> ReadSetNames();  // after vaSet
  std::vector<std::uint8_t> ReadBinary();  // vaBinary
  AnsiString ReadStr();  // short string
  // The optional component header prefix: flags and child position.
  void ReadPrefix(std::uint8_t& flags, std::int32_t& childPos);
  // Nesting guard for readers of nested values (lists, collections).
  void Enter();
  void Leave() { --depth_; }

  // Called for an error while reading a property (unknown property, bad
  // value); returning true skips the property and goes on.
  std::function<bool(const Exception&)> OnError;

  void DefineProperty(const AnsiString& name, std::function<void(TReader&)> readData,
                      std::function<void(TWriter&)> writeData, bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, std::function<void(TStream&)> readData,
                            std::function<void(TStream&)> writeData, bool hasData) override;

  TComponent* Owner() const { return owner_; }
  TComponent* Parent() const { return parent_; }

 private:
  struct Fixup {
    TPersistent* instance;
    const TPropInfo* prop;
    AnsiString name;
  };
  void ReadBytes(void* buf, std::int64_t n);
  std::uint32_t ReadLength(std::int64_t unit);
  void ReadPropValue(TPersistent* instance, const TPropInfo& prop);
  void ReadStringsValue(TPersistent* instance, const TPropInfo& prop);
  void FixupReferences();
  [[noreturn]] void PropertyError(const AnsiString& message);

  TComponent* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  std::vector<Fixup> fixups_;
  std::vector<TComponent*> loaded_;
  AnsiString propName_;      // the property being read (last path part)
  AnsiString fullPropName_;  // for messages
  bool propHandled_ = false;
  int depth_ = 0;
};
