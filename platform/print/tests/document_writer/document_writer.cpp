// A small program the printer tests start as another process:
//   document_writer write   opens a document on the file printer and waits,
//                           in the middle of it, until it is killed;
//   document_writer start   uses the printer object once and ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/gui/gui_app.h"
#include "platform/print/printer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "start") == 0) return Printer() ? 0 : 1;
  if (std::strcmp(argv[1], "write") != 0) return 2;
  EnsureGuiApplication();
  auto document = Printer()->Open("PDF", TPrinterPaper{});
  if (!document || !document->StartDoc("leftover") || !document->StartPage()) return 1;
  for (;;) ::pause();
}
