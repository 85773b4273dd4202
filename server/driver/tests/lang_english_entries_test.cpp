// Every text these tests look up has an English entry in the language file
// that ships beside the programs, and qxs_gdi started with -lang:EN finds it.
#include <gtest/gtest.h>

#include "lib/lang/tests/lang_lookup_recorder.h"
#include "server/core/tests/lang_status_text.h"
#include "server/core/tests/server_test_support.h"

QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS();

class QxsGdiLanguage : public ServerRegistryTest {};

TEST_F(QxsGdiLanguage, StatusTextsFollowTheLanguageOption) {
  struct Case {
    std::vector<std::string> options;
    const char* starts;
  };
  for (const Case& c : {Case{{"-lang:EN"}, "Cannot open the file - checking the date of the label format."},
                        Case{{}, "Nie mogę otworzyć pliku - weryfikacja daty formatki etykiety."}}) {
    const std::string blad = StatusErrorForAMissingLabel("qxs_gdi", c.options, dir_);
    EXPECT_EQ(blad.rfind(c.starts, 0), 0u) << blad;
  }
}
