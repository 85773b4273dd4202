#pragma once
// What the error tests share: a fixture that restores the library language
// and the translator list, and helpers for expected Polish texts.
#include <gtest/gtest.h>

#include "lib/errors/em_exception.h"
#include "lib/errors/general_errors.h"
#include "platform/rtl/text.h"

class ErrorsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EMException::Language = 0;
    EMException::UnregisterAllExceptionTranslators();
    EMException::RegisterExceptionTranslator(&EMClassicExceptionTranslator);
  }
  static void English() { EMException::Language = 1; }
  static void Polish() { EMException::Language = 0; }
};

// The 8-bit message of an exception.
inline AnsiString Msg(const Exception& e) { return e.MessageA(); }
