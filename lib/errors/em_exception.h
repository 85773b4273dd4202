#pragma once
// The base of every exception the library raises, and the conversion of any
// exception into one.
//
// An error has an area code, a short message, a long description, a title
// and an icon kind, each from a virtual operation so that every area supplies
// its own texts in English and Polish; an owned chain of inner causes; and
// an aborted flag.
//
// The exception's message is "[code] short message", composed once, in the
// language of the moment the error is made. A C++ constructor cannot reach
// the most derived class's texts, so every error is built through
// EMException::Make / New / Raise, which construct the object and then
// compose its message. The constructors of EMException and of every area
// class are protected (declare areas with QX_EM_CLASS), so there is no other
// way to make an error and the composition cannot be skipped.
//
//   throw EMException::Make<EMCtrlsError>(515, AnsiString("7"));
//   EMException::Raise<EMDataError>(336, text, &caughtException);
//   std::unique_ptr<EMException> copy = EMException::ToEMException(&e);
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lib/foundation/exception_language.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

class EMException;

// Turns an exception it knows into a new library error (owned by the
// caller), or gives null for one it does not convert.
using TExceptionTranslator = std::unique_ptr<EMException> (*)(const Exception* e);

// The process's list of translators, the most recently registered first.
class TExceptionTranslators {
 public:
  TExceptionTranslators() = default;
  ~TExceptionTranslators() { List.clear(); }
  TExceptionTranslators(const TExceptionTranslators&) = delete;
  TExceptionTranslators& operator=(const TExceptionTranslators&) = delete;

  std::vector<TExceptionTranslator> List;
};

// Declares an error class: its name in the class-name chain, and access for
// the factory that builds and composes it.
#define QX_EM_CLASS(Name, Parent) \
  QX_CLASS(Name, Parent)          \
  friend class EMException;

class EMException : public Exception {
  QX_CLASS(EMException, Exception)

 public:
  // 1 selects the English texts of the library, any other value the Polish
  // ones. Set by the language service at start-up; every text reads it when
  // it is made.
  static inline std::atomic<std::int32_t>& Language = qx::ExceptionLanguage;
  static bool IsEnglish() { return Language.load(std::memory_order_relaxed) == 1; }

  // Icon kinds of VexIcon.
  enum : std::int32_t { IconError = 0, IconWarning = 1, IconInformation = 2, IconQuestion = 3 };

  // Builds an E from `args` and composes its message.
  template <class E, class... Args>
  static E Make(Args&&... args) {
    E e(std::forward<Args>(args)...);
    e.Compose();
    return e;
  }
  template <class E, class... Args>
  static std::unique_ptr<E> New(Args&&... args) {
    std::unique_ptr<E> e(new E(std::forward<Args>(args)...));
    e->Compose();
    return e;
  }
  template <class E, class... Args>
  [[noreturn]] static void Raise(Args&&... args) {
    throw Make<E>(std::forward<Args>(args)...);
  }

  // A copy has the source's class, fields, message, aborted flag and its own
  // copy of the whole inner chain.
  EMException(const EMException& other);
  EMException(EMException&& other) noexcept = default;
  EMException& operator=(const EMException&) = delete;
  ~EMException() override;

  virtual std::int32_t VexIcon() const;
  virtual AnsiString VexTitle() const;
  virtual AnsiString VexCode() const;
  virtual AnsiString VexMessage() const;
  virtual AnsiString VexDescription() const;
  // A new object of the same class with the same area fields and no inner
  // cause; follow it with Assign to complete a copy.
  virtual std::unique_ptr<EMException> Clone() const;
  // Takes the source's message, aborted flag and a deep copy of its inner
  // chain; areas add their own fields when the source is of their class.
  virtual void Assign(const EMException& source);

  AnsiString GetCode() const { return VexCode(); }
  AnsiString GetTitle() const { return VexTitle(); }
  AnsiString GetDescription() const { return VexDescription(); }

  bool Aborted() const { return aborted_; }
  const EMException* InnerException() const { return inner_.get(); }
  // 1 plus the length of the inner chain.
  int GetTopicCount() const;
  // The error at a position of the chain (0: this one); null outside it.
  const EMException* GetTopics(int index) const;

  // A new library error for any exception (null included); never null.
  static std::unique_ptr<EMException> ToEMException(const Exception* e);
  static void RegisterExceptionTranslator(TExceptionTranslator translator);
  static void UnregisterAllExceptionTranslators();
  static TExceptionTranslators& GlobalExceptionTranslators();

  // Shows an exception at once: through the application's OnException when
  // it is set (nothing for null), else in the error details window.
  // Defined with the exception dialog.
  static void ShowExceptionNow(Exception* e);

 protected:
  // `inner`, when given, is converted and the copy owned; the caller keeps
  // the exception it passed.
  explicit EMException(const Exception* inner = nullptr);

 private:
  // Sets the message to "[" code "] " short message (no brackets for an
  // empty code). Runs once per object, right after construction.
  void Compose();

  bool aborted_ = false;
  std::unique_ptr<EMException> inner_;
  bool composed_ = false;
};

// Copies an error: Clone of the source followed by Assign from it.
std::unique_ptr<EMException> CopyEMException(const EMException& source);
