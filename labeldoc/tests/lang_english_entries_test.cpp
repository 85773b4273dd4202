// Every text these tests look up has an English entry in the language file
// that ships beside the programs.
#include "lib/lang/tests/lang_lookup_recorder.h"

QX_CHECK_ENGLISH_ENTRIES_OF_LOOKUPS();
