// QXEdytor: the label editor.
#include "editor/editor_program.h"
#include "platform/rtl/command_line.h"

int main(int argc, char** argv) {
  InitCommandLine(argc, argv);
  return RunEditor();
}
