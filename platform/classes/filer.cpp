/*
 * Saves a tree of components to a binary stream and builds it back. A component is stored as its
 * class name, its own name, a list of property names with values and a list of child components,
 * and the reader takes the parts in that order. Values start with a type byte, and both lists end
 * with a zero byte. The published property tables and DefineProperties drive both directions. The
 * reader sets component references only after the entire tree has been read, and calls Loaded
 * after that.
 */
#include "platform/classes/filer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <bit>
#include <string>

#include "platform/classes/collection.h"

// --- little-endian numbers and the extended float ------------------------------

namespace {

// Widening a negative number to 64 bits does no harm, because only the low sizeof(T) bytes are
// written, lowest first. An int16_t of -2 goes out as FE FF on any host.
template <class T>
void PutLE(TStream& s, T v) {
  std::uint8_t b[sizeof(T)];
  auto u = static_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
  s.WriteBuffer(b, sizeof(T));
}

// Joins the first n bytes, at most 8, lowest first. The result is not sign-extended, so callers
// cast it to the signed type of the same width: FE FF gives 65534 here and -2 after the cast to
// int16_t.
std::uint64_t GetLE(const std::uint8_t* b, std::size_t n) {
  std::uint64_t u = 0;
  for (std::size_t i = 0; i < n; ++i) u |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return u;
}

// True when a long double in memory already has the stored ten-byte layout. The two converters
// then copy the bytes; otherwise they build the format or take it apart by hand.
constexpr bool kNativeExtended =
    LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && std::endian::native == std::endian::little;

}  // namespace

// The ten bytes are a 64-bit mantissa with an explicit leading one, then 16 bits with the sign and
// an exponent biased by 16383. For 1.0, frexp gives m = 0.5 and e = 1, so the exponent is 16383
// and the mantissa 0x8000000000000000: seven zero bytes, then 80 FF 3F.
void ExtendedToBytes(long double v, std::uint8_t out[10]) {
  if constexpr (kNativeExtended) {
    std::memcpy(out, &v, 10);
    return;
  }
  std::uint64_t mant = 0;
  std::uint32_t se = std::signbit(v) ? 0x8000u : 0u;
  if (std::isnan(v)) {
    se |= 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (v != 0) {
    int e = 0;
    long double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    int biased = e - 1 + 16383;
    // An exponent too large for the format becomes infinity. When biased is zero or less neither
    // branch runs, and a zero with the sign of v is stored.
    if (biased >= 0x7FFF) {
      se |= 0x7FFF;
      mant = 0x8000000000000000ull;
    } else if (biased > 0) {
      mant = static_cast<std::uint64_t>(std::ldexp(m, 64));
      se |= static_cast<std::uint32_t>(biased);
    }
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(mant >> (8 * i));
  out[8] = static_cast<std::uint8_t>(se);
  out[9] = static_cast<std::uint8_t>(se >> 8);
}

long double BytesToExtended(const std::uint8_t in[10]) {
  if constexpr (kNativeExtended) {
    long double v = 0;
    std::memcpy(&v, in, 10);
    return v;
  }
  std::uint64_t mant = GetLE(in, 8);
  unsigned se = static_cast<unsigned>(in[8]) | (static_cast<unsigned>(in[9]) << 8);
  bool neg = (se & 0x8000u) != 0;
  int exp = static_cast<int>(se & 0x7FFFu);
  // An exponent of all ones marks infinity or NaN; the shift drops the explicit leading bit, so
  // only the fraction decides which. An exponent field of zero is scaled as if it were 1. For 1.0,
  // a mantissa of 2 to the power 63 is scaled by -63 and gives 1 again.
  long double v;
  if (exp == 0x7FFF)
    v = (mant << 1) == 0 ? HUGE_VALL : NAN;
  else
    v = std::ldexp(static_cast<long double>(mant), (exp == 0 ? 1 : exp) - 16383 - 63);
  return neg ? -v : v;
}

// --- writer --------------------------------------------------------------------------

void TWriter::WriteSignature() { stream_.WriteBuffer(kFilerSignature, 4); }

void TWriter::WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }

void TWriter::WriteDescendent(TComponent* root, TComponent*) {
  if (!root) throw EWriteError("No component to write");
  root_ = root;
  WriteSignature();
  WriteComponent(root);
}

void TWriter::WriteComponent(TComponent* component) {
  // csWriting is put back to its earlier value and not simply cleared, also after an error, so a
  // nested write of the same component does not end the outer one's mark.
  bool was = component->ComponentState().Contains(csWriting);
  component->SetStateFlag(csWriting, true);
  try {
    component->WriteState(*this);
  } catch (...) {
    component->SetStateFlag(csWriting, was);
    throw;
  }
  component->SetStateFlag(csWriting, was);
}

void TWriter::WriteData(TComponent* instance) {
  WriteStr(instance->ClassType()->Name());
  WriteStr(instance->Name());
  // Property names are relative to the component that holds them, so a path such as "Font." built
  // up outside must not reach this component or its children.
  AnsiString savedPath = propPath_;
  propPath_.clear();
  WriteProperties(instance);
  WriteListEnd();
  instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
  WriteListEnd();
  propPath_ = savedPath;
}

// Published properties go first, then the defined ones. ReadProperty turns to DefineProperties
// only when no published property has the name, so a defined property must not share a name with a
// published one.
void TWriter::WriteProperties(TPersistent* instance) {
  for (const TPropInfo* p : instance->ClassInfo()->Properties())
    if (p->IsStored(instance)) WriteProperty(instance, *p);
  instance->DefineProperties(*this);
}

namespace {
// How a reference to a component is stored, seen from the root.
AnsiString ReferenceName(TComponent* c, TComponent* root) {
  // An empty result makes the callers leave the property out. A component with another owner gets
  // a two-part name: Button1 owned by Form2 becomes Form2.Button1, which FixupReferences splits at
  // the dot.
  if (!c) return AnsiString();
  if (c == root) return "Owner";
  if (c->Owner() == root) return c->Name();
  if (c->Owner() && !c->Owner()->Name().empty() && !c->Name().empty())
    return c->Owner()->Name() + "." + c->Name();
  return c->Name();
}
}  // namespace

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo& p) {
  switch (p.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64: {
      std::int64_t v = p.GetOrd(instance);
      WritePropName(p.Name);
      AnsiString ident;
      // A value that has a name is stored by that name. Otherwise a tkInteger is first cut to 32
      // signed bits, because ReadInteger refuses anything wider: 4294967295 goes out as -1.
      if (p.IntToIdent && p.IntToIdent(v, ident))
        WriteIdent(ident);
      else
        WriteInteger(p.Kind == TTypeKind::tkInteger ? static_cast<std::int32_t>(v) : v);
      break;
    }
    case TTypeKind::tkBoolean:
      WritePropName(p.Name);
      WriteBoolean(p.GetOrd(instance) != 0);
      break;
    case TTypeKind::tkEnumeration: {
      std::int64_t v = p.GetOrd(instance);
      WritePropName(p.Name);
      if (v >= 0 && v < static_cast<std::int64_t>(p.Names.size()))
        WriteIdent(p.Names[static_cast<std::size_t>(v)]);
      else
        WriteInteger(v);
      break;
    }
    case TTypeKind::tkSet:
      WritePropName(p.Name);
      WriteSet(static_cast<std::uint32_t>(p.GetOrd(instance)), p.Names);
      break;
    case TTypeKind::tkChar:
      WritePropName(p.Name);
      WriteChar(static_cast<char>(p.GetOrd(instance)));
      break;
    case TTypeKind::tkWChar:
      WritePropName(p.Name);
      WriteWideChar(static_cast<char16_t>(p.GetOrd(instance)));
      break;
    case TTypeKind::tkFloat: {
      long double v = p.GetFloat(instance);
      WritePropName(p.Name);
      switch (p.FloatType) {
        case TFloatType::ftSingle: WriteSingle(static_cast<float>(v)); break;
        case TFloatType::ftCurrency: WriteCurrency(std::llround(v * 10000.0L)); break;
        case TFloatType::ftDate: WriteDate(static_cast<double>(v)); break;
        default: WriteFloat(v); break;
      }
      break;
    }
    case TTypeKind::tkString:
      WritePropName(p.Name);
      WriteString(p.GetStr(instance));
      break;
    case TTypeKind::tkUString:
      WritePropName(p.Name);
      WriteWideString(p.GetWStr(instance));
      break;
    case TTypeKind::tkComponent: {
      auto* c = dynamic_cast<TComponent*>(p.GetObj(instance));
      AnsiString name = ReferenceName(c, root_);
      if (name.empty()) break;
      WritePropName(p.Name);
      WriteIdent(name);
      break;
    }
    case TTypeKind::tkMethod: {
      AnsiString name = p.GetMethod(instance, root_);
      if (name.empty()) break;
      WritePropName(p.Name);
      WriteIdent(name);
      break;
    }
    case TTypeKind::tkStrings: {
      // The list goes out under a two-part name such as Lines.Strings, which is the form
      // ReadProperty looks for.
      std::vector<UnicodeString> list = p.GetList(instance);
      WritePropName(p.Name + ".Strings");
      WriteListBegin();
      for (const UnicodeString& s : list) WriteWideString(s);
      WriteListEnd();
      break;
    }
    case TTypeKind::tkClass:
    case TTypeKind::tkCollection: {
      TPersistent* obj = p.GetObj(instance);
      if (!obj) break;
      if (auto* coll = dynamic_cast<TCollection*>(obj)) {
        if (coll->Count() == 0) break;
        WritePropName(p.Name);
        WriteCollection(coll);
        break;
      }
      if (auto* comp = dynamic_cast<TComponent*>(obj)) {
        AnsiString name = ReferenceName(comp, root_);
        if (name.empty()) break;
        WritePropName(p.Name);
        WriteIdent(name);
        break;
      }
      // A plain sub-object has no value of its own. Its properties are written flat under a longer
      // name, so Size inside Font goes out as Font.Size. The path has to be put back on both ways
      // out, or the names that follow would carry the prefix.
      AnsiString saved = propPath_;
      propPath_ += p.Name + ".";
      try {
        WriteProperties(obj);
      } catch (...) {
        propPath_ = saved;
        throw;
      }
      propPath_ = saved;
      break;
    }
  }
}

void TWriter::WriteCollection(TCollection* collection) {
  WriteValue(TValueType::vaCollection);
  AnsiString saved = propPath_;
  for (int i = 0; i < collection->Count(); ++i) {
    WriteListBegin();
    // Each item starts with an empty path, since the reader resolves these names from the item
    // itself.
    propPath_.clear();
    WriteProperties(collection->Items(i));
    WriteListEnd();
  }
  propPath_ = saved;
  WriteListEnd();
}

void TWriter::WritePropName(const AnsiString& name) { WriteStr(propPath_ + name); }

void TWriter::WriteStr(std::string_view s) {
  // The count is a single byte, so 255 is the limit. An empty string is just a zero byte, the same
  // byte that ends a list, so a property name must not be empty.
  if (s.size() > 255) throw EWriteError("Name too long for the component stream: " + AnsiString(s.substr(0, 40)));
  WriteByte(static_cast<std::uint8_t>(s.size()));
  stream_.WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
}

// Picks the smallest type that holds the value: 100 takes vaInt8, 200 no longer fits a signed byte
// and takes vaInt16, and 40000 takes vaInt32. ReadInt64 accepts all four, so the width says
// nothing about the property's type.
void TWriter::WriteInteger(std::int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) {
    WriteValue(TValueType::vaInt8);
    PutLE(stream_, static_cast<std::int8_t>(v));
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    WriteValue(TValueType::vaInt16);
    PutLE(stream_, static_cast<std::int16_t>(v));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    WriteValue(TValueType::vaInt32);
    PutLE(stream_, static_cast<std::int32_t>(v));
  } else {
    WriteValue(TValueType::vaInt64);
    PutLE(stream_, v);
  }
}

void TWriter::WriteFloat(long double v) {
  std::uint8_t b[10];
  ExtendedToBytes(v, b);
  WriteValue(TValueType::vaExtended);
  stream_.WriteBuffer(b, 10);
}

void TWriter::WriteDouble(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteValue(TValueType::vaDouble);
  PutLE(stream_, u);
}

void TWriter::WriteSingle(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  WriteValue(TValueType::vaSingle);
  PutLE(stream_, u);
}

void TWriter::WriteCurrency(std::int64_t scaled) {
  WriteValue(TValueType::vaCurrency);
  PutLE(stream_, scaled);
}

void TWriter::WriteDate(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteValue(TValueType::vaDate);
  PutLE(stream_, u);
}

void TWriter::WriteString(const AnsiString& v) {
  if (v.size() <= 255) {
    WriteValue(TValueType::vaString);
    WriteByte(static_cast<std::uint8_t>(v.size()));
  } else {
    if (v.size() > UINT32_MAX) throw EWriteError("Text too long for the component stream");
    WriteValue(TValueType::vaLString);
    PutLE(stream_, static_cast<std::uint32_t>(v.size()));
  }
  stream_.WriteBuffer(v.data(), static_cast<std::int64_t>(v.size()));
}

// Text goes out in the single-byte form when every character converts, and one failure is enough
// to switch to 16-bit units. The short form relies on AnsiToWide in the reader turning each byte
// back into the character that WideCharToAnsi took.
void TWriter::WriteWideString(const UnicodeString& v) {
  AnsiString a;
  a.reserve(v.size());
  bool fits = true;
  for (char16_t c : v) {
    char b;
    if (!WideCharToAnsi(c, b)) {
      fits = false;
      break;
    }
    a += b;
  }
  if (fits) {
    WriteString(a);
    return;
  }
  if (v.size() > UINT32_MAX / 2) throw EWriteError("Text too long for the component stream");
  WriteValue(TValueType::vaWString);
  PutLE(stream_, static_cast<std::uint32_t>(v.size()));
  for (char16_t c : v) PutLE(stream_, static_cast<std::uint16_t>(c));
}

void TWriter::WriteUTF8String(const Utf8String& v) {
  if (v.size() > UINT32_MAX) throw EWriteError("Text too long for the component stream");
  WriteValue(TValueType::vaUTF8String);
  PutLE(stream_, static_cast<std::uint32_t>(v.size()));
  stream_.WriteBuffer(v.data(), static_cast<std::int64_t>(v.size()));
}

void TWriter::WriteIdent(const AnsiString& ident) {
  if (SameText(ident, "False")) {
    WriteValue(TValueType::vaFalse);
  } else if (SameText(ident, "True")) {
    WriteValue(TValueType::vaTrue);
  } else if (SameText(ident, "nil")) {
    WriteValue(TValueType::vaNil);
  } else {
    WriteValue(TValueType::vaIdent);
    WriteStr(ident);
  }
}

// Members go out by name in bit order, closed by an empty name. With names A, B, C and bits 5 the
// stream gets A, C and the empty name. Bits without a name are dropped, and the loop stops at 32
// because the mask has no more bits.
void TWriter::WriteSet(std::uint32_t bits, const std::vector<AnsiString>& names) {
  WriteValue(TValueType::vaSet);
  for (std::size_t i = 0; i < names.size() && i < 32; ++i)
    if (bits & (1u << i)) WriteStr(names[i]);
  WriteStr("");
}

void TWriter::WriteBinary(const void* data, std::int64_t size) {
  if (size < 0 || size > INT32_MAX) throw EWriteError("Binary data too long for the component stream");
  WriteValue(TValueType::vaBinary);
  PutLE(stream_, static_cast<std::uint32_t>(size));
  stream_.WriteBuffer(data, size);
}

void TWriter::DefineProperty(const AnsiString& name, std::function<void(TReader&)>,
                             std::function<void(TWriter&)> writeData, bool hasData) {
  if (!hasData || !writeData) return;
  // The name is written before the callback runs, so the callback must write exactly one value;
  // after an error the reader resumes by skipping one value.
  WritePropName(name);
  writeData(*this);
}

void TWriter::DefineBinaryProperty(const AnsiString& name, std::function<void(TStream&)>,
                                   std::function<void(TStream&)> writeData, bool hasData) {
  if (!hasData || !writeData) return;
  // The data is collected in memory first, because its size goes in front of it and is known only
  // when the callback is done.
  TMemoryStream ms;
  writeData(ms);
  WritePropName(name);
  WriteBinary(ms.Memory(), ms.Size());
}

// --- reader ----------------------------------------------------------------------------

TReader::TReader(TStream& stream) : TFiler(stream) {}
TReader::~TReader() = default;

// Limits how deep components, collections and lists may nest, so a malformed stream cannot exhaust
// the stack. The step is taken back before the throw, because the caller does not reach its Leave
// then.
void TReader::Enter() {
  if (++depth_ > kMaxStreamNesting) {
    --depth_;
    throw EReadError("Invalid stream format: nesting too deep");
  }
}

void TReader::ReadBytes(void* buf, std::int64_t n) {
  if (n <= 0) return;
  if (stream_.Read(buf, n) != n) throw EReadError("Invalid stream format: unexpected end of stream");
}

// The count is checked against the rest of the stream before callers allocate a buffer, so a
// damaged length cannot ask for gigabytes. unit is the element size: a count of 1000 with unit 2
// needs 2000 bytes. The product is formed in 64 bits and cannot overflow.
std::uint32_t TReader::ReadLength(std::int64_t unit) {
  std::uint8_t b[4];
  ReadBytes(b, 4);
  auto len = static_cast<std::uint32_t>(GetLE(b, 4));
  if (static_cast<std::int64_t>(len) * unit > stream_.Remaining())
    throw EReadError("Invalid stream format: length " + std::to_string(len) + " beyond the end of the stream");
  return len;
}

void TReader::ReadSignature() {
  char sig[4];
  if (stream_.Read(sig, 4) != 4 || std::memcmp(sig, kFilerSignature, 4) != 0)
    throw EReadError("Invalid stream format: no component stream signature");
}

TValueType TReader::ReadValue() {
  std::uint8_t b;
  ReadBytes(&b, 1);
  if (b > static_cast<std::uint8_t>(TValueType::vaDouble))
    throw EReadError("Invalid stream format: unknown value type " + std::to_string(b));
  return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  stream_.Seek(-1, TSeekOrigin::soCurrent);
  return v;
}

// Looks at the raw byte and does not use NextValue, because what follows may be the length of a
// name or a component prefix such as 0xF2, which ReadValue could refuse as an unknown type.
bool TReader::EndOfList() {
  std::uint8_t b;
  ReadBytes(&b, 1);
  stream_.Seek(-1, TSeekOrigin::soCurrent);
  return b == 0;
}

void TReader::CheckValue(TValueType expected) {
  TValueType v = ReadValue();
  if (v != expected) throw EReadError("Invalid stream format: unexpected value type " + std::to_string(static_cast<int>(v)));
}

void TReader::ReadListBegin() { CheckValue(TValueType::vaList); }
void TReader::ReadListEnd() { CheckValue(TValueType::vaNull); }

AnsiString TReader::ReadStr() {
  std::uint8_t len;
  ReadBytes(&len, 1);
  AnsiString s(len, '\0');
  ReadBytes(s.data(), len);
  return s;
}

namespace {
[[noreturn]] void BadValue() { throw EReadError("Invalid property value"); }
}  // namespace

// Each stored width is cast through its own signed type, so the sign survives: a vaInt8 byte of FF
// reads as -1, not 255.
std::int64_t TReader::ReadInt64() {
  std::uint8_t b[8];
  switch (ReadValue()) {
    case TValueType::vaInt8:
      ReadBytes(b, 1);
      return static_cast<std::int8_t>(b[0]);
    case TValueType::vaInt16:
      ReadBytes(b, 2);
      return static_cast<std::int16_t>(GetLE(b, 2));
    case TValueType::vaInt32:
      ReadBytes(b, 4);
      return static_cast<std::int32_t>(GetLE(b, 4));
    case TValueType::vaInt64:
      ReadBytes(b, 8);
      return static_cast<std::int64_t>(GetLE(b, 8));
    default:
      BadValue();
  }
}

std::int32_t TReader::ReadInteger() {
  std::int64_t v = ReadInt64();
  if (v < INT32_MIN || v > INT32_MAX) BadValue();
  return static_cast<std::int32_t>(v);
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case TValueType::vaTrue: return true;
    case TValueType::vaFalse: return false;
    default: BadValue();
  }
}

// Peeks at the type, since ReadCurrency and ReadInt64 read the type byte themselves; the branches
// that decode here take it off with ReadValue. Whole numbers are accepted too, so 3 stored as
// vaInt8 reads as 3.0.
long double TReader::ReadFloat() {
  std::uint8_t b[10];
  switch (NextValue()) {
    case TValueType::vaExtended:
      ReadValue();
      ReadBytes(b, 10);
      return BytesToExtended(b);
    case TValueType::vaDouble:
    case TValueType::vaDate: {
      ReadValue();
      ReadBytes(b, 8);
      std::uint64_t u = GetLE(b, 8);
      double d;
      std::memcpy(&d, &u, 8);
      return d;
    }
    case TValueType::vaSingle: {
      ReadValue();
      ReadBytes(b, 4);
      auto u = static_cast<std::uint32_t>(GetLE(b, 4));
      float f;
      std::memcpy(&f, &u, 4);
      return f;
    }
    case TValueType::vaCurrency:
      return static_cast<long double>(ReadCurrency()) / 10000.0L;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      return static_cast<long double>(ReadInt64());
    default:
      ReadValue();
      BadValue();
  }
}

// This method and ReadFloat call each other but cannot loop, because ReadFloat comes here only for
// vaCurrency, which the first branch settles. Other numbers are scaled: 1.25 stored as a double
// gives 12500.
std::int64_t TReader::ReadCurrency() {
  if (NextValue() == TValueType::vaCurrency) {
    ReadValue();
    std::uint8_t b[8];
    ReadBytes(b, 8);
    return static_cast<std::int64_t>(GetLE(b, 8));
  }
  long double v = ReadFloat() * 10000.0L;
  // The test is a negated less-than so that NaN is refused as well. The bound lies just under the
  // int64_t limit of about 9.22e18, beyond which llround has no valid result.
  if (!(std::fabs(v) < 9.2e18L)) BadValue();
  return std::llround(v);
}

AnsiString TReader::ReadString() {
  switch (ReadValue()) {
    case TValueType::vaString:
      return ReadStr();
    case TValueType::vaLString: {
      std::uint32_t n = ReadLength(1);
      AnsiString s(n, '\0');
      ReadBytes(s.data(), n);
      return s;
    }
    case TValueType::vaUTF8String: {
      std::uint32_t n = ReadLength(1);
      std::string s(n, '\0');
      ReadBytes(s.data(), n);
      return Utf8ToAnsi(s);
    }
    case TValueType::vaWString: {
      std::uint32_t n = ReadLength(2);
      std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 2);
      ReadBytes(raw.data(), static_cast<std::int64_t>(raw.size()));
      UnicodeString w(n, u'\0');
      for (std::uint32_t i = 0; i < n; ++i) w[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
      return WideToAnsi(w);
    }
    default:
      BadValue();
  }
}

// The two Unicode forms are decoded directly, since a detour through ReadString would squeeze them
// into single-byte text. For the rest the type byte stays in the stream for ReadString, and its
// result is widened.
UnicodeString TReader::ReadWideString() {
  switch (NextValue()) {
    case TValueType::vaWString: {
      ReadValue();
      std::uint32_t n = ReadLength(2);
      std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 2);
      ReadBytes(raw.data(), static_cast<std::int64_t>(raw.size()));
      UnicodeString w(n, u'\0');
      for (std::uint32_t i = 0; i < n; ++i) w[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
      return w;
    }
    case TValueType::vaUTF8String: {
      ReadValue();
      std::uint32_t n = ReadLength(1);
      std::string s(n, '\0');
      ReadBytes(s.data(), n);
      return Utf8ToWide(s);
    }
    default:
      return AnsiToWide(ReadString());
  }
}

char TReader::ReadChar() {
  AnsiString s = ReadString();
  if (s.size() != 1) BadValue();
  return s[0];
}

char16_t TReader::ReadWideChar() {
  UnicodeString s = ReadWideString();
  if (s.size() != 1) BadValue();
  return s[0];
}

AnsiString TReader::ReadIdent() {
  switch (ReadValue()) {
    case TValueType::vaIdent: return ReadStr();
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    case TValueType::vaNull: return "Null";
    default: BadValue();
  }
}

std::vector<AnsiString> TReader::ReadSetNames() {
  std::vector<AnsiString> names;
  for (;;) {
    AnsiString s = ReadStr();
    if (s.empty()) break;
    names.push_back(std::move(s));
  }
  return names;
}

std::vector<std::uint8_t> TReader::ReadBinary() {
  CheckValue(TValueType::vaBinary);
  std::uint32_t n = ReadLength(1);
  std::vector<std::uint8_t> data(n);
  ReadBytes(data.data(), n);
  return data;
}

// Steps over one complete value without using it, so reading can go on after a refused property.
// Each type needs its exact size here; a wrong one would make the next property name start in the
// middle of data.
void TReader::SkipValue() {
  auto skip = [this](std::int64_t n) {
    if (n > stream_.Remaining()) throw EReadError("Invalid stream format: unexpected end of stream");
    stream_.Seek(n, TSeekOrigin::soCurrent);
  };
  switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      break;
    case TValueType::vaList:
      Enter();
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      Leave();
      break;
    case TValueType::vaInt8: skip(1); break;
    case TValueType::vaInt16: skip(2); break;
    case TValueType::vaInt32:
    case TValueType::vaSingle: skip(4); break;
    case TValueType::vaInt64:
    case TValueType::vaDouble:
    case TValueType::vaDate:
    case TValueType::vaCurrency: skip(8); break;
    case TValueType::vaExtended: skip(10); break;
    case TValueType::vaString:
    case TValueType::vaIdent:
      ReadStr();
      break;
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
      skip(ReadLength(1));
      break;
    case TValueType::vaWString:
      skip(static_cast<std::int64_t>(ReadLength(2)) * 2);
      break;
    case TValueType::vaSet:
      ReadSetNames();
      break;
    case TValueType::vaCollection:
      Enter();
      while (!EndOfList()) {
        TValueType nv = NextValue();
        if (nv == TValueType::vaInt8 || nv == TValueType::vaInt16 || nv == TValueType::vaInt32) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      Leave();
      break;
  }
}

// --- reading components -------------------------------------------------------------

void TReader::ReadPrefix(std::uint8_t& flags, std::int32_t& childPos) {
  // A prefix is optional and known by its high four bits: 0xF2 is a prefix with flags 2, while
  // 0x07 is the length of a seven-letter class name and is put back. Both results are zeroed first
  // for the case without a prefix.
  flags = 0;
  childPos = 0;
  std::uint8_t b;
  ReadBytes(&b, 1);
  if ((b & 0xF0) != 0xF0) {
    stream_.Seek(-1, TSeekOrigin::soCurrent);
    return;
  }
  flags = b & 0x0F;
  if (flags & ffChildPos) childPos = ReadInteger();
}

namespace {
// The root's name, made unique among its owner's other components.
AnsiString UniqueRootName(TComponent* root, const AnsiString& name) {
  // A root without an owner keeps its name. Otherwise numbers are tried from 1 up: if Form1 is
  // taken, Form1_1 is tried, then Form1_2. The root's own present name does not count as a clash.
  TComponent* owner = root->Owner();
  if (!owner || name.empty()) return name;
  auto taken = [&](const AnsiString& n) {
    TComponent* c = owner->FindComponent(n);
    return c && c != root;
  };
  if (!taken(name)) return name;
  for (int i = 1;; ++i) {
    AnsiString n = name + "_" + std::to_string(i);
    if (!taken(n)) return n;
  }
}
}  // namespace

// Reads a whole stream into root, or into a new component of the stored class when root is null.
// For a given root the stored class name is read but not compared. ReadState reads the tree,
// FixupReferences links it, and Loaded then runs on the components read, containers before their
// children. After an error a component created here is deleted, while one passed in stays with the
// caller, perhaps partly filled.
TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  std::uint8_t flags;
  std::int32_t pos;
  ReadPrefix(flags, pos);
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  bool created = false;
  if (!root) {
    const TClassInfo* ci = FindClass(className);
    if (!ci->CreateComponent) throw EReadError("Class " + className + " cannot be created from a stream");
    root = ci->CreateComponent(nullptr);
    created = true;
  }
  root_ = root;
  owner_ = root;
  parent_ = nullptr;
  loaded_.clear();
  fixups_.clear();
  try {
    if (!IsValidIdent(name) && !name.empty())
      throw EReadError("Invalid stream format: '" + name + "' is not a valid component name");
    root->SetName(UniqueRootName(root, name));
    root->SetStateFlag(csLoading, true);
    root->SetStateFlag(csReading, true);
    loaded_.push_back(root);
    root->ReadState(*this);
    FixupReferences();
  } catch (...) {
    for (TComponent* c : loaded_) {
      c->SetStateFlag(csReading, false);
      c->SetStateFlag(csLoading, false);
    }
    loaded_.clear();
    fixups_.clear();
    if (created) delete root;
    throw;
  }
  std::vector<TComponent*> loaded = std::move(loaded_);
  loaded_.clear();
  // csReading is cleared everywhere before the first Loaded. csLoading is cleared one component at
  // a time, even when an override of Loaded does not call the base, so while one Loaded runs, the
  // components after it still count as loading.
  for (TComponent* c : loaded) c->SetStateFlag(csReading, false);
  for (TComponent* c : loaded) {
    c->Loaded();
    c->SetStateFlag(csLoading, false);
  }
  return root;
}

// Reads one child and everything below it. A component of that name already in owner_, perhaps
// made by a constructor, is filled in place and not created twice, but it must be of the stored
// class. FindComponent finds nothing for an empty name, so an unnamed child is newly created.
TComponent* TReader::ReadComponent(TComponent* component) {
  std::uint8_t flags;
  std::int32_t pos;
  ReadPrefix(flags, pos);
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  TComponent* result = component;
  bool created = false;
  if (!result && owner_) {
    result = owner_->FindComponent(name);
    if (result && !SameText(result->ClassType()->Name(), className))
      throw EReadError("Invalid stream format: " + name + " is a " + result->ClassType()->Name() + ", not a " +
                       className);
  }
  if (!result) {
    const TClassInfo* ci = FindClass(className);
    if (!ci->CreateComponent) throw EReadError("Class " + className + " cannot be created from a stream");
    if (!name.empty() && !IsValidIdent(name))
      throw EReadError("Invalid stream format: '" + name + "' is not a valid component name");
    result = ci->CreateComponent(owner_);
    created = true;
  }
  std::size_t loadedMark = loaded_.size();
  try {
    if (created) result->SetName(name);
    result->SetStateFlag(csLoading, true);
    result->SetStateFlag(csReading, true);
    loaded_.push_back(result);
    // The parent is set before the properties are read, so a setter that depends on it finds it in
    // place.
    if (parent_ && result->GetParentComponent() != parent_) result->SetParentComponent(parent_);
    if ((flags & ffChildPos) && parent_) parent_->SetChildOrder(result, pos);
    result->ReadState(*this);
  } catch (...) {
    if (created) {
      // Forget it and everything read below it before it goes.
      for (std::size_t i = loadedMark; i < loaded_.size(); ++i) {
        loaded_[i]->SetStateFlag(csReading, false);
        loaded_[i]->SetStateFlag(csLoading, false);
      }
      std::vector<TComponent*> gone;
      for (std::size_t i = loadedMark; i < loaded_.size(); ++i) gone.push_back(loaded_[i]);
      loaded_.resize(loadedMark);
      std::erase_if(fixups_, [&](const Fixup& f) {
        for (TComponent* g : gone)
          if (f.instance == g) return true;
        return false;
      });
      delete result;
    }
    throw;
  }
  return result;
}

// Reads the two lists that WriteData writes. parent_ and owner_ change only after the properties,
// so GetChildParent and GetChildOwner are asked of an instance that already has its values;
// without a child owner the root owns the children. Both exits restore the fields, so the siblings
// that follow get their own parent and owner.
void TReader::ReadData(TComponent* instance) {
  Enter();
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  TComponent* savedParent = parent_;
  TComponent* savedOwner = owner_;
  parent_ = instance->GetChildParent();
  owner_ = instance->GetChildOwner();
  if (!owner_) owner_ = root_;
  try {
    while (!EndOfList()) ReadComponent(nullptr);
    ReadListEnd();
  } catch (...) {
    parent_ = savedParent;
    owner_ = savedOwner;
    Leave();
    throw;
  }
  parent_ = savedParent;
  owner_ = savedOwner;
  Leave();
}

void TReader::PropertyError(const AnsiString& message) { throw EReadError(message); }

// Reads one property by its dotted name. For Font.Size the loop turns Font into its object and
// leaves Size to be looked up there, first among the published properties and then through
// DefineProperties. A name found in neither is an error. When OnError returns true, the value is
// skipped and reading goes on with the next property.
void TReader::ReadProperty(TPersistent* instance) {
  AnsiString full = ReadStr();
  // Taken after the name, so recovery can return to the value's type byte however far the failed
  // read got, and SkipValue can then step over it whole.
  std::int64_t valueStart = stream_.Position();
  try {
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
      std::size_t dot = full.find('.', start);
      parts.push_back(full.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start));
      if (dot == AnsiString::npos) break;
      start = dot + 1;
    }
    TPersistent* obj = instance;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const TPropInfo* p = obj->ClassInfo()->FindProperty(parts[i]);
      if (p && p->Kind == TTypeKind::tkStrings && i + 2 == parts.size() && SameText(parts.back(), "Strings")) {
        ReadStringsValue(obj, *p);
        return;
      }
      if (!p || (p->Kind != TTypeKind::tkClass && p->Kind != TTypeKind::tkCollection))
        PropertyError("Property " + parts[i] + " does not exist");
      TPersistent* sub = p->GetObj(obj);
      if (!sub) PropertyError("Property " + parts[i] + " has no object");
      obj = sub;
    }
    const AnsiString& last = parts.back();
    if (const TPropInfo* p = obj->ClassInfo()->FindProperty(last)) {
      ReadPropValue(obj, *p);
      return;
    }
    // Defined properties may read nested properties: keep ours aside.
    struct Guard {
      TReader& r;
      AnsiString name;
      bool handled;
      ~Guard() {
        r.propName_ = name;
        r.propHandled_ = handled;
      }
    } guard{*this, propName_, propHandled_};
    // DefineProperties offers its names one after another; propName_ selects the wanted one, and
    // propHandled_ tells afterwards whether it was among them.
    propName_ = last;
    propHandled_ = false;
    obj->DefineProperties(*this);
    bool handled = propHandled_;
    if (!handled) PropertyError("Property " + last + " does not exist");
  } catch (EReadError& e) {
    // Stream and property errors say where they happened (an error of a
    // nested property already does).
    AnsiString msg = e.MessageA();
    if (msg.rfind("Error reading ", 0) != 0) {
      AnsiString where = instance->GetNamePath();
      e.SetMessage(AnsiToWide("Error reading " + (where.empty() ? AnsiString() : where + ".") + full + ": " + msg));
    }
    if (OnError && OnError(e)) {
      stream_.SetPosition(valueStart);
      SkipValue();
      return;
    }
    throw;
  } catch (Exception& e) {
    // A setter's own error (a refused name, say) keeps its class and text.
    if (OnError && OnError(e)) {
      stream_.SetPosition(valueStart);
      SkipValue();
      return;
    }
    throw;
  }
}

void TReader::ReadStringsValue(TPersistent* instance, const TPropInfo& prop) {
  std::vector<UnicodeString> list;
  ReadListBegin();
  while (!EndOfList()) list.push_back(ReadWideString());
  ReadListEnd();
  // Set only once the whole list is in, so a read error half way leaves the property as it was.
  prop.SetList(instance, list);
}

void TReader::ReadPropValue(TPersistent* obj, const TPropInfo& p) {
  switch (p.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64: {
      std::int64_t v;
      if (NextValue() == TValueType::vaIdent) {
        AnsiString ident = ReadIdent();
        if (!p.IdentToInt || !p.IdentToInt(ident, v)) BadValue();
      } else {
        v = p.Kind == TTypeKind::tkInteger ? ReadInteger() : ReadInt64();
      }
      p.SetOrd(obj, v);
      break;
    }
    case TTypeKind::tkBoolean:
      p.SetOrd(obj, ReadBoolean() ? 1 : 0);
      break;
    case TTypeKind::tkEnumeration: {
      std::int64_t v = -1;
      TValueType nv = NextValue();
      if (nv == TValueType::vaInt8 || nv == TValueType::vaInt16 || nv == TValueType::vaInt32) {
        v = ReadInteger();
        if (!p.Names.empty() && (v < 0 || v >= static_cast<std::int64_t>(p.Names.size()))) BadValue();
      } else {
        AnsiString ident = ReadIdent();
        for (std::size_t i = 0; i < p.Names.size(); ++i)
          if (SameText(p.Names[i], ident)) v = static_cast<std::int64_t>(i);
        if (v < 0) BadValue();
      }
      p.SetOrd(obj, v);
      break;
    }
    case TTypeKind::tkSet: {
      CheckValue(TValueType::vaSet);
      std::uint32_t bits = 0;
      // One unknown name refuses the whole set before SetOrd is reached, so the property keeps its
      // old value. With names A, B, C, a stream holding A and C gives 1 + 4 = 5.
      for (const AnsiString& n : ReadSetNames()) {
        bool found = false;
        for (std::size_t i = 0; i < p.Names.size() && i < 32; ++i)
          if (SameText(p.Names[i], n)) {
            bits |= 1u << i;
            found = true;
          }
        if (!found) BadValue();
      }
      p.SetOrd(obj, bits);
      break;
    }
    case TTypeKind::tkChar:
      // Going through unsigned char keeps bytes above 127 positive: E9 becomes 233, not -23, where
      // char is signed.
      p.SetOrd(obj, static_cast<unsigned char>(ReadChar()));
      break;
    case TTypeKind::tkWChar:
      p.SetOrd(obj, ReadWideChar());
      break;
    case TTypeKind::tkFloat:
      if (p.FloatType == TFloatType::ftCurrency)
        p.SetFloat(obj, static_cast<long double>(ReadCurrency()) / 10000.0L);
      else
        p.SetFloat(obj, ReadFloat());
      break;
    case TTypeKind::tkString:
      p.SetStr(obj, ReadString());
      break;
    case TTypeKind::tkUString:
      p.SetWStr(obj, ReadWideString());
      break;
    case TTypeKind::tkComponent: {
      AnsiString name = ReadIdent();
      if (SameText(name, "nil")) {
        p.SetObj(obj, nullptr);
      } else {
        // The target may come later in the stream, so only its name is kept, and FixupReferences
        // sets the property once the tree is complete. The object and the property record must
        // stay alive until then.
        fixups_.push_back({obj, &p, name});
      }
      break;
    }
    case TTypeKind::tkMethod: {
      AnsiString name = ReadIdent();
      if (SameText(name, "nil")) name.clear();
      if (!p.SetMethod(obj, root_, name)) throw EReadError("Method " + name + " not found");
      break;
    }
    case TTypeKind::tkClass:
    case TTypeKind::tkCollection: {
      TValueType nv = ReadValue();
      // vaNil leaves the present object untouched. Properties of a sub-object arrive under dotted
      // names, so beyond this point only a collection value is valid.
      if (nv == TValueType::vaNil) break;
      auto* coll = dynamic_cast<TCollection*>(p.GetObj(obj));
      if (nv != TValueType::vaCollection || !coll) BadValue();
      ReadCollection(coll);
      break;
    }
    case TTypeKind::tkStrings:
      BadValue();
  }
}

void TReader::ReadCollection(TCollection* collection) {
  Enter();
  // Reports are held until EndUpdate, which both exits must call, or the collection would never
  // report a change again.
  collection->BeginUpdate();
  try {
    // Old items are removed only when at least one new item follows; an empty collection value
    // leaves them in place.
    if (!EndOfList()) collection->Clear();
    while (!EndOfList()) {
      TValueType nv = NextValue();
      if (nv == TValueType::vaInt8 || nv == TValueType::vaInt16 || nv == TValueType::vaInt32) ReadInteger();
      TCollectionItem* item = collection->Add();
      ReadListBegin();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    collection->EndUpdate();
    Leave();
    throw;
  }
  collection->EndUpdate();
  Leave();
}

// Resolves the names kept by ReadPropValue. Owner means the root; a plain name is looked up among
// the root's components and then compared with the root's own name. In Form2.Button1, Form2 is
// either the root or a component of the root's owner, and Button1 is looked for inside it.
void TReader::FixupReferences() {
  auto find = [this](const AnsiString& name) -> TComponent* {
    if (SameText(name, "Owner")) return root_;
    std::size_t dot = name.find('.');
    if (dot == AnsiString::npos) {
      if (TComponent* c = root_->FindComponent(name)) return c;
      if (!name.empty() && SameText(root_->Name(), name)) return root_;
      return nullptr;
    }
    AnsiString first = name.substr(0, dot), rest = name.substr(dot + 1);
    TComponent* base = nullptr;
    if (SameText(first, root_->Name()))
      base = root_;
    else if (root_->Owner())
      base = root_->Owner()->FindComponent(first);
    if (!base) return nullptr;
    if (SameText(rest, "Owner")) return base;
    return base->FindComponent(rest);
  };
  std::vector<Fixup> list = std::move(fixups_);
  fixups_.clear();
  for (const Fixup& f : list) {
    // A reference that names nothing stays unset, as a reference to a
    // component that is not there.
    if (TComponent* c = find(f.name)) f.prop->SetObj(f.instance, c);
  }
}

void TReader::DefineProperty(const AnsiString& name, std::function<void(TReader&)> readData,
                             std::function<void(TWriter&)>, bool) {
  // Runs for each name a DefineProperties offers and acts only on the one in propName_; the first
  // match wins. An empty propName_ means no property is wanted.
  if (propHandled_ || !readData || propName_.empty() || !SameText(name, propName_)) return;
  propHandled_ = true;
  readData(*this);
}

void TReader::DefineBinaryProperty(const AnsiString& name, std::function<void(TStream&)> readData,
                                   std::function<void(TStream&)>, bool) {
  if (propHandled_ || !readData || propName_.empty() || !SameText(name, propName_)) return;
  propHandled_ = true;
  // The callback gets a copy of this property's bytes alone, so it cannot read on into the data
  // that follows. The copy is rewound because writing leaves its position at the end.
  std::vector<std::uint8_t> data = ReadBinary();
  TMemoryStream ms;
  ms.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  ms.SetPosition(0);
  readData(ms);
}

// --- stream shortcuts -------------------------------------------------------------------

void TStream::WriteComponent(TComponent* instance) {
  TWriter w(*this);
  w.WriteDescendent(instance, nullptr);
}

TComponent* TStream::ReadComponent(TComponent* instance) {
  // With a null instance the component is created from the class name in the stream; otherwise the
  // given one is filled and returned.
  TReader r(*this);
  return r.ReadRootComponent(instance);
}
