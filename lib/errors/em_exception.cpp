#include "lib/errors/em_exception.h"

#include <algorithm>

#include "lib/errors/general_errors.h"
#include "lib/foundation/class_tools.h"

EMException::EMException(const Exception* inner) {
  if (inner) inner_ = ToEMException(inner);
}

EMException::EMException(const EMException& other)
    : Exception(other), aborted_(other.aborted_), composed_(other.composed_) {
  if (other.inner_) inner_ = CopyEMException(*other.inner_);
}

EMException::~EMException() {
  // Unlink the chain one level at a time, so a long chain cannot exhaust the
  // stack through nested destructors.
  std::unique_ptr<EMException> next = std::move(inner_);
  while (next) next = std::move(next->inner_);
}

void EMException::Compose() {
  if (composed_) return;
  composed_ = true;
  const AnsiString code = VexCode();
  AnsiString text;
  if (!code.empty()) text = "[" + code + "] ";
  text += VexMessage();
  SetMessage(AnsiToWide(text));
}

std::int32_t EMException::VexIcon() const { return IconError; }

AnsiString EMException::VexTitle() const {
  const bool en = IsEnglish();
  switch (VexIcon()) {
    case IconWarning:
    case IconQuestion:
      return en ? "Warning" : A("Uwaga");
    case IconInformation:
      return en ? "Information" : A("Informacja");
    default:
      return en ? "Error" : A("Wystąpił błąd");
  }
}

AnsiString EMException::VexCode() const { return AnsiString(); }

AnsiString EMException::VexMessage() const {
  const bool en = IsEnglish();
  if (aborted_) return en ? "Operation aborted" : A("Operacja została przerwana");
  return en ? "Unknown exception" : A("Nieznany wyjątek");
}

AnsiString EMException::VexDescription() const { return AnsiString(); }

std::unique_ptr<EMException> EMException::Clone() const { return New<EMException>(); }

void EMException::Assign(const EMException& source) {
  if (&source == this) return;
  SetMessage(source.Message());
  aborted_ = source.aborted_;
  inner_.reset();
  if (source.inner_) inner_ = CopyEMException(*source.inner_);
}

int EMException::GetTopicCount() const {
  int n = 1;
  for (const EMException* e = inner_.get(); e; e = e->inner_.get()) ++n;
  return n;
}

const EMException* EMException::GetTopics(int index) const {
  if (index < 0) return nullptr;
  const EMException* e = this;
  while (e && index > 0) {
    e = e->inner_.get();
    --index;
  }
  return e;
}

std::unique_ptr<EMException> CopyEMException(const EMException& source) {
  std::unique_ptr<EMException> copy = source.Clone();
  copy->Assign(source);
  return copy;
}

std::unique_ptr<EMException> EMException::ToEMException(const Exception* e) {
  if (IsNameOfObjectParentClass(e, "EMException", true))
    if (const auto* em = dynamic_cast<const EMException*>(e)) return CopyEMException(*em);
  if (e) {
    // A copy of the list: a translator may register another.
    const std::vector<TExceptionTranslator> translators = GlobalExceptionTranslators().List;
    for (TExceptionTranslator t : translators)
      if (std::unique_ptr<EMException> r = t(e)) return r;
  }
  std::unique_ptr<EMException> r(new EMException());
  // Only the run-time library's silent abort itself (not a class derived
  // from it) stands for an operation the user aborted. The flag is set
  // before the message is composed, so the message agrees with VexMessage.
  if (e && AnsiString(e->ClassType()->Name()) == "EAbort") r->aborted_ = true;
  r->Compose();
  if (e) r->SetMessage(r->Message() + u"\r\n" + e->Message());
  return r;
}

void EMException::RegisterExceptionTranslator(TExceptionTranslator translator) {
  if (!translator) return;
  std::vector<TExceptionTranslator>& list = GlobalExceptionTranslators().List;
  if (std::find(list.begin(), list.end(), translator) != list.end()) return;
  list.insert(list.begin(), translator);
}

void EMException::UnregisterAllExceptionTranslators() { GlobalExceptionTranslators().List.clear(); }

TExceptionTranslators& EMException::GlobalExceptionTranslators() {
  // Made on first use, so a registration during another unit's static
  // initialisation finds it; the default translator is always the first
  // registered, hence the last asked.
  static TExceptionTranslators translators;
  static const bool withDefault = [] {
    translators.List.push_back(&EMClassicExceptionTranslator);
    return true;
  }();
  (void)withDefault;
  return translators;
}
