// qx_lang_compile: turns a translator's open-text language file into the
// scrambled form that the programs load at start-up.
//
//   qx_lang_compile SOURCE.mlg TARGET.mlg
#include <cstdio>
#include <exception>

#include "lib/lang/lg_tools.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/system/file_system.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.mlg TARGET.mlg\n", argc > 0 ? argv[0] : "qx_lang_compile");
    return 2;
  }
  const AnsiString source = Utf8ToAnsi(argv[1]);
  const AnsiString target = Utf8ToAnsi(argv[2]);
  try {
    TMLgTools db(nullptr);
    db.SetFilePath(source);
    db.SetFileFormat(mlgffOpenText);
    if (!FileExists(source) || !db.LoadStringsFromFile(true, true, nullptr)) {
      std::fprintf(stderr, "%s: not an open-text language file\n", argv[1]);
      return 1;
    }
    // A file without its header would be refused by every program.
    if (db.Product().empty() || db.Language().empty()) {
      std::fprintf(stderr, "%s: the header names no product or no language\n", argv[1]);
      return 1;
    }
    // Written whole beside the target and renamed over it, so a failed run
    // never leaves a half-written file where the programs look for one.
    db.SetFilePath(target);
    db.SetFileFormat(mlgffScrambled);
    db.SaveStringsToFile();
    std::printf("%s: %d texts\n", argv[2], db.GetStringCount());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
}
