#pragma once
// TMLgExtTools: texts looked up in a source outside the language database.
// A function supplied by the creator gives the stored (escaped) form of a
// text for a module and a text identifier; the text is then decoded exactly
// as one of the database (escapes, the argument, conditional texts).
//
// The source function, for a call (buffer, capacity, module, id):
//  - module and id are zero-terminated, already checked identifiers;
//  - it returns the length of the text's stored form, or a negative number
//    when it has no text for the pair;
//  - it writes at most `capacity` characters into the buffer (no
//    terminating zero needed) and still returns the full length when the
//    text is longer; it is then called once more with a buffer that fits;
//  - it is never called by two threads at once.
//
//   TMLgExtTools ext(nullptr, &MySource);
//   UnicodeString s = TMLgExtTools::GetString(&ext, "mod", "Label1Caption", 0, u"Nazwa");
#include <memory>

#include "platform/classes/component.h"
#include "platform/rtl/text.h"
#include "platform/rtl/threads.h"

using TMLgExtSourceFunction = int (*)(char* buffer, int capacity, const char* moduleId, const char* textId);

class TMLgExtTools : public TComponent {
  QX_CLASS(TMLgExtTools, TComponent)

 public:
  // Stored forms longer than this are refused (the lookup gives the
  // default): a length near the int range cannot be a text.
  static constexpr int MaxExternalLength = 16 * 1024 * 1024;

  TMLgExtTools(TComponent* owner, TMLgExtSourceFunction source);
  ~TMLgExtTools() override;
  TMLgExtTools(const TMLgExtTools&) = delete;
  TMLgExtTools& operator=(const TMLgExtTools&) = delete;

  // The stored form from the source function; false when the source has
  // none, no function is set or the length is outside 0..MaxExternalLength.
  bool GetExternalEncodedString(const AnsiString& moduleId, const AnsiString& textId, AnsiString& encoded);
  // The same after both identifiers are checked.
  bool FindEncodedString(AnsiString& encoded, const AnsiString& moduleId, const AnsiString& textId);
  // The text decoded with `arg` when the source has it, else `defaultText`
  // unchanged (also for a null source object). Nothing is ever recorded.
  static UnicodeString GetString(TMLgExtTools* source, const AnsiString& moduleId, const AnsiString& textId,
                                 int arg, const UnicodeString& defaultText);

  // Characters the buffer holds without its terminating zero (0 before the
  // first lookup); it only grows.
  int Capacity() const { return capacity_; }

 private:
  TCriticalSection lock_;
  TMLgExtSourceFunction source_;
  std::unique_ptr<char[]> buffer_;
  int capacity_ = 0;
};
