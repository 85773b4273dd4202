/*
 * Checks the behaviour that the library's errors get from their base class: composing the message,
 * choosing a title, owning the chain of inner causes, and copying or assigning whole errors. It
 * also covers ToEMException, which copies library errors and turns foreign exceptions into library
 * ones by asking the registered translators in turn. The language and the translator list are
 * global, so tests set the language themselves and rely on a fresh list at their start.
 */
#include <gtest/gtest.h>

#include "lib/errors/tests/error_test_support.h"

namespace {

// An error with a chosen icon kind, for the title table.
class EMIconError : public EMException {
  QX_EM_CLASS(EMIconError, EMException)
 public:
  std::int32_t VexIcon() const override { return icon_; }
  // Passes on the icon alone; the inner chain is left out, as in the other classes' Clone.
  std::unique_ptr<EMException> Clone() const override { return New<EMIconError>(icon_); }

 protected:
  // Protected, so objects come from New, Make or Raise, which lets the message be composed once
  // the whole object exists.
  explicit EMIconError(std::int32_t icon, const Exception* inner = nullptr)
      : EMException(inner), icon_(icon) {}

 private:
  std::int32_t icon_;
};

// A foreign exception family the default translator does not know.
QX_EXCEPTION(EMyAbort, EAbort)

std::unique_ptr<EMException> TranslateConvertToTools(const Exception* e) {
  // Null means "not mine" and passes the exception on to the next translator in the list.
  if (!IsNameOfObjectParentClass(e, "EConvertError", true)) return nullptr;
  return EMException::New<EMToolsError>(7, e->MessageA());
}
// Declines everything, so it can stand first in the list and prove that a refusal does not end the
// search.
std::unique_ptr<EMException> TranslateNothing(const Exception*) { return nullptr; }

}  // namespace

using Base = ErrorsTest;

TEST_F(Base, ToEMExceptionOfNoneIsAnUnknownBaseError) {
  for (int lang : {1, 0}) {
    EMException::Language = lang;
    // A null exception still yields an object, so callers need not check the result. Its code is
    // empty and the message therefore has no bracketed part.
    auto r = EMException::ToEMException(nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ClassType(), EMException::StaticClass());
    EXPECT_EQ(r->GetCode(), "");
    EXPECT_EQ(Msg(*r), lang == 1 ? "Unknown exception" : A("Nieznany wyjątek"));
    EXPECT_EQ(r->InnerException(), nullptr);
    EXPECT_FALSE(r->Aborted());
    EXPECT_EQ(r->GetDescription(), "");
  }
}

// The message is fixed at construction, whereas short message and title are worked out on each
// call. Switching the language between the two steps tells them apart.
TEST_F(Base, MessageKeepsTheLanguageOfConstructionTextsFollowTheCurrentOne) {
  English();
  auto e = EMException::New<EMToolsError>(4, AnsiString("x"));
  Polish();
  EXPECT_EQ(Msg(*e), "[TOOLS/4] Basic tools error");
  EXPECT_EQ(e->VexMessage(), A("Błąd narzędzi podstawowych"));
  EXPECT_EQ(e->GetTitle(), A("Wystąpił błąd"));
  // Made in Polish, the message stays Polish.
  auto p = EMException::Make<EMToolsError>(4, AnsiString("x"));
  English();
  EXPECT_EQ(Msg(p), A("[TOOLS/4] Błąd narzędzi podstawowych"));
  EXPECT_STREQ(p.what(), "[TOOLS/4] Błąd narzędzi podstawowych");  // UTF-8 for the terminal
}

TEST_F(Base, RaisedErrorsCarryTheirComposedMessage) {
  English();
  try {
    EMException::Raise<EMToolsError>(-3, AnsiString(), nullptr);
    // Caught as the plain base exception, as a general handler would do it, so the composed text
    // must already be in the inherited message.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(Msg(e), "[TOOLS/-3] Basic tools error");
  }
}

TEST_F(Base, TitleByIconKind) {
  struct Case {
    std::int32_t icon;
    const char* en;
    const char* pl;
  };
  // Kinds 1 and 3 share a title, and values outside the known kinds, 7 and -1, fall back to the
  // one for errors.
  const Case cases[] = {
      {0, "Error", "Wystąpił błąd"},  {1, "Warning", "Uwaga"},        {2, "Information", "Informacja"},
      {3, "Warning", "Uwaga"},        {7, "Error", "Wystąpił błąd"}, {-1, "Error", "Wystąpił błąd"},
  };
  for (const Case& c : cases) {
    auto e = EMException::New<EMIconError>(c.icon);
    English();
    EXPECT_EQ(e->GetTitle(), c.en) << c.icon;
    for (int lang : {0, 2, -1}) {
      EMException::Language = lang;
      EXPECT_EQ(e->GetTitle(), A(c.pl)) << c.icon << " " << lang;
    }
  }
}

TEST_F(Base, TopicsWalkTheInnerChain) {
  English();
  auto inner2 = EMException::New<EMToolsError>(3, AnsiString("c"));
  auto inner1 = EMException::New<EMToolsError>(2, AnsiString("b"), inner2.get());
  auto top = EMException::New<EMIconError>(1, inner1.get());
  // The caller's objects go before the chain is read; topics 1 and 2 must come from the copies
  // made at construction.
  inner1.reset();  // the error owns its own copy
  inner2.reset();
  EXPECT_EQ(top->GetTopicCount(), 3);
  EXPECT_EQ(top->GetTopics(0), top.get());
  ASSERT_NE(top->GetTopics(1), nullptr);
  EXPECT_EQ(top->GetTopics(1)->GetCode(), "TOOLS/2");
  ASSERT_NE(top->GetTopics(2), nullptr);
  EXPECT_EQ(top->GetTopics(2)->GetCode(), "TOOLS/3");
  // Valid indexes run from 0, the error itself, to the count less one. Anything else gives null,
  // which ends a walk without a separate count.
  EXPECT_EQ(top->GetTopics(3), nullptr);
  EXPECT_EQ(top->GetTopics(-1), nullptr);
  // Counting starts at the error asked, so the middle one of three sees itself and its own cause.
  EXPECT_EQ(top->GetTopics(1)->GetTopicCount(), 2);
}

TEST_F(Base, ToEMExceptionOfALibraryErrorIsADeepCopyOfTheSameClass) {
  English();
  auto inner = EMException::New<EMToolsError>(11, AnsiString("inner"));
  auto src = EMException::New<EMToolsError>(12, AnsiString("outer"), inner.get());
  // Switched before copying on purpose: a message composed again would come out in Polish and fail
  // the check below.
  Polish();
  auto copy = EMException::ToEMException(src.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->ClassType(), EMToolsError::StaticClass());
  const auto& c = dynamic_cast<const EMToolsError&>(*copy);
  EXPECT_EQ(c.Code(), 12);
  EXPECT_EQ(c.TextParam(), "outer");
  EXPECT_EQ(Msg(c), "[TOOLS/12] Basic tools error");  // the source's message, not recomposed
  ASSERT_NE(c.InnerException(), nullptr);
  EXPECT_NE(c.InnerException(), src->InnerException());
  EXPECT_EQ(c.InnerException()->GetCode(), "TOOLS/11");
  // Destroying the copy first shows that the source's chain is not freed with it.
  copy.reset();
  ASSERT_NE(src->InnerException(), nullptr);
  EXPECT_EQ(src->InnerException()->GetCode(), "TOOLS/11");
}

TEST_F(Base, CopyConstructorCopiesTheWholeChain) {
  English();
  auto inner = EMException::New<EMToolsError>(1, AnsiString("i"));
  // Make returns a value instead of a pointer, which is what allows the copy constructor to be
  // used here.
  EMToolsError src = EMException::Make<EMToolsError>(2, AnsiString("o"), inner.get());
  EMToolsError copy(src);
  EXPECT_EQ(copy.Code(), 2);
  EXPECT_EQ(Msg(copy), Msg(src));
  ASSERT_NE(copy.InnerException(), nullptr);
  EXPECT_NE(copy.InnerException(), src.InnerException());
  EXPECT_EQ(copy.InnerException()->GetCode(), "TOOLS/1");
}

TEST_F(Base, EAbortBecomesAnAbortedBaseError) {
  English();
  const EAbort abort("stopped");
  // The original text goes on a second line after the short message. As that first line depends on
  // the aborted flag, the flag must be set before the message is composed.
  auto r = EMException::ToEMException(&abort);
  EXPECT_EQ(r->ClassType(), EMException::StaticClass());
  EXPECT_TRUE(r->Aborted());
  EXPECT_EQ(r->VexMessage(), "Operation aborted");
  // The message agrees with the short message of an aborted error.
  EXPECT_EQ(Msg(*r), "Operation aborted\r\nstopped");
  Polish();
  EXPECT_EQ(Msg(*EMException::ToEMException(&abort)), A("Operacja została przerwana\r\nstopped"));
}

// Only EAbort itself counts as an abort. A derived class becomes an ordinary unknown error and
// keeps its text on the second line.
TEST_F(Base, ClassDerivedFromEAbortIsNotAborted) {
  English();
  const EMyAbort abort("mine");
  auto r = EMException::ToEMException(&abort);
  EXPECT_EQ(r->ClassType(), EMException::StaticClass());
  EXPECT_FALSE(r->Aborted());
  EXPECT_EQ(Msg(*r), "Unknown exception\r\nmine");
}

TEST_F(Base, WithNoTranslatorsForeignExceptionsBecomeBaseErrors) {
  English();
  // Without even the default translator the class name is lost, but the text of the exception is
  // kept.
  EMException::UnregisterAllExceptionTranslators();
  const EConvertError e("bad number");
  auto r = EMException::ToEMException(&e);
  EXPECT_EQ(r->ClassType(), EMException::StaticClass());
  EXPECT_EQ(Msg(*r), "Unknown exception\r\nbad number");
  const Exception plain(W("zażółć"));
  EXPECT_EQ(Msg(*EMException::ToEMException(&plain)), A("Unknown exception\r\nzażółć"));
}

TEST_F(Base, TranslatorsRegisteredLaterAreAskedFirstAndOnlyOnce) {
  English();
  const EConvertError e("12x");
  // Expects the default translator alone, although the test above empties the list, so the list
  // has to be set up again for each test.
  EXPECT_EQ(EMException::GlobalExceptionTranslators().List.size(), 1u);
  EMException::RegisterExceptionTranslator(&TranslateConvertToTools);
  // Registering a function twice adds nothing, and neither does null: four calls leave two new
  // entries before the default one, the latest in front.
  EMException::RegisterExceptionTranslator(&TranslateConvertToTools);
  EMException::RegisterExceptionTranslator(nullptr);
  EMException::RegisterExceptionTranslator(&TranslateNothing);
  const auto& list = EMException::GlobalExceptionTranslators().List;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], &TranslateNothing);
  EXPECT_EQ(list[1], &TranslateConvertToTools);
  EXPECT_EQ(list[2], &EMClassicExceptionTranslator);
  // TranslateNothing is asked first and declines, then TranslateConvertToTools takes the exception
  // with code 7.
  auto r = EMException::ToEMException(&e);
  EXPECT_EQ(r->ClassType(), EMToolsError::StaticClass());
  EXPECT_EQ(Msg(*r), "[TOOLS/7] Basic tools error");
  // What the new translator does not take still reaches the default one.
  const EListError l("index");
  EXPECT_EQ(EMException::ToEMException(&l)->GetCode(), "EListError");
}

TEST_F(Base, AssignCopiesBaseFieldsAndReplacesTheInnerChain) {
  English();
  auto old = EMException::New<EMToolsError>(1, AnsiString("old"));
  auto target = EMException::New<EMToolsError>(5, AnsiString("t"), old.get());
  auto srcInner = EMException::New<EMIconError>(2);
  auto src = EMException::New<EMIconError>(3, srcInner.get());
  // The old cause is dropped and the source's copied, so the count stays at 2 while the class of
  // topic 1 changes.
  target->Assign(*src);
  EXPECT_EQ(Msg(*target), Msg(*src));
  EXPECT_EQ(target->Code(), 5);  // another class: area fields stay
  EXPECT_EQ(target->GetTopicCount(), 2);
  EXPECT_EQ(target->GetTopics(1)->ClassType(), EMIconError::StaticClass());
  // Clearing the chain before copying it would lose the cause here, as source and target are one
  // object.
  target->Assign(*target);  // assigning itself keeps everything
  EXPECT_EQ(target->GetTopicCount(), 2);
}
