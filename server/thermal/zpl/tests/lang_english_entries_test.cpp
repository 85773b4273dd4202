// Every text these tests look up has an English entry in the language file
// that ships beside the programs, and qxs_zpl started with -lang:EN finds it.
#include <gtest/gtest.h>

#include "lib/lang/tests/lang_lookup_recorder.h"
#include "server/core/tests/lang_status_text.h"
#include "server/core/tests/server_test_support.h"

QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS();

class ServerLanguage : public ServerRegistryTest {};

TEST_F(ServerLanguage, WithLangEnStatusTextsAreEnglish) {
  const std::string blad = StatusErrorForAMissingLabel("qxs_zpl", {"-lang:EN"}, dir_);
  // The port is opened before the label file is looked at; whether the
  // machine has that port decides which of the two errors comes first.
  EXPECT_TRUE(blad == "Cannot open the port." ||
              blad == "Cannot open the file - checking the date of the label format.")
      << blad;
}
