/*
 * Fetches the stored form of a text from a caller-supplied function and decodes it with the
 * language database's own decoder. The static GetString goes through FindEncodedString to
 * GetExternalEncodedString and gives the default text when they return false. Lookups on one
 * object share a growing buffer, so the lock is held from before the source call until the text is
 * copied out.
 */
#include "lib/lang/lg_ext_tools.h"

#include <cstring>
#include <mutex>

#include "lib/lang/lg_tools.h"

TMLgExtTools::TMLgExtTools(TComponent* owner, TMLgExtSourceFunction source)
    : TComponent(owner), source_(source) {}

TMLgExtTools::~TMLgExtTools() = default;

bool TMLgExtTools::GetExternalEncodedString(const AnsiString& moduleId, const AnsiString& textId,
                                            AnsiString& encoded) {
  const AnsiString m = TMLgTools::ValidateId(moduleId), t = TMLgTools::ValidateId(textId);
  encoded.clear();
  std::lock_guard lock(lock_);
  if (!source_) return false;
  if (!buffer_) {
    buffer_.reset(new char[1025]);
    capacity_ = 1024;
  }
  // Cleared before each call: a source that writes less than it says leaves
  // zeros, never stale or unset bytes.
  std::memset(buffer_.get(), 0, static_cast<std::size_t>(capacity_) + 1);
  const int n = source_(buffer_.get(), capacity_, m.c_str(), t.c_str());
  if (n < 0 || n > MaxExternalLength) return false;
  if (n > capacity_) {
    // Buffer and capacity are reset together before the larger allocation: if that throws, the
    // next lookup finds no buffer and starts again with 1024.
    buffer_.reset();
    capacity_ = 0;
    buffer_.reset(new char[static_cast<std::size_t>(n) + 1]());
    capacity_ = n;
    source_(buffer_.get(), capacity_, m.c_str(), t.c_str());
  }
  buffer_[static_cast<std::size_t>(n)] = 0;
  // The text ends at the first zero, even when that comes before n.
  encoded.assign(buffer_.get(), std::strlen(buffer_.get()));
  return true;
}

bool TMLgExtTools::FindEncodedString(AnsiString& encoded, const AnsiString& moduleId, const AnsiString& textId) {
  return GetExternalEncodedString(TMLgTools::ValidateId(moduleId), TMLgTools::ValidateId(textId), encoded);
}

UnicodeString TMLgExtTools::GetString(TMLgExtTools* source, const AnsiString& moduleId, const AnsiString& textId,
                                      int arg, const UnicodeString& defaultText) {
  AnsiString encoded;
  if (source && source->FindEncodedString(encoded, moduleId, textId)) return TMLgTools::DecodeString(encoded, arg);
  return defaultText;
}
