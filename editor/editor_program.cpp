#include "editor/editor_program.h"

#include "lib/about/about_box.h"
#include "editor/barcode_dialog.h"
#include "editor/bc_choice_dialog.h"
#include "editor/editor_pictures.h"
#include "editor/editor_settings.h"
#include "editor/graphic_dialog.h"
#include "editor/grid_dialog.h"
#include "editor/image_dialog.h"
#include "editor/label_dialog.h"
#include "editor/list_dialog.h"
#include "editor/line_dialog.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/moks_dialog.h"
#include "editor/page_layout_dialog.h"
#include "editor/print_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "lib/lang/lang_services.h"
#include "lib/lang/lg_tools.h"
#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/system/handles.h"
#include "platform/system/last_error.h"
#include "platform/system/named_mutex.h"

void CreateEditorForms() {
  Application->CreateForm(FrmQXEdytor);
  // The element dialogs live for the whole run, one instance each.
  Application->CreateForm(d_text);
  Application->CreateForm(d_shape);
  Application->CreateForm(d_line);
  Application->CreateForm(d_mok);
  Application->CreateForm(d_graphic);
  // The label-wide dialogs, likewise.
  Application->CreateForm(d_grid);
  Application->CreateForm(d_label);
  Application->CreateForm(d_pagelayout);
  Application->CreateForm(d_lista);
  Application->CreateForm(d_moks);
  Application->CreateForm(d_print);
  Application->CreateForm(d_barcode);
  Application->CreateForm(d_bc_choice);
  Application->CreateForm(d_image);
  Application->CreateForm(About);
}

void FreeEditorForms() {
  // The reverse of the creation order; each form leaves its owner's list.
  auto drop = [](auto*& form) {
    delete form;
    form = nullptr;
  };
  drop(About);
  drop(d_image);
  drop(d_bc_choice);
  drop(d_barcode);
  drop(d_print);
  drop(d_moks);
  drop(d_lista);
  drop(d_pagelayout);
  drop(d_label);
  drop(d_grid);
  drop(d_graphic);
  drop(d_mok);
  drop(d_line);
  drop(d_shape);
  drop(d_text);
  drop(FrmQXEdytor);
}

int RunEditor() {
  EnsureGuiApplication();
  RegisterEditorResources();
  TLangServices::LangInit();
  HANDLE exist = CreateMutex("QXEdytor");
  if (exist && GetLastError() == ERROR_ALREADY_EXISTS) {
    Application->MessageBox(
        WideToAnsi(TMLgTools::GetString("QXEDYTOR_QXEDYTOR", "ApplicatMessageBWideStri", 0,
                                        W("Program jest już uruchomiony w systemie!"))),
        AnsiString("QXEdytor"), MB_OK | MB_ICONWARNING);
    CloseHandle(exist);
    TLangServices::LangFree();
    return 0;
  }
  try {
    Application->Initialize();
    Application->SetTitle("QXEdytor3");
    // WinHelp files cannot be shown here; the help command says so.
    Application->SetHelpFile("QXEDYTOR3.HLP");
    CreateEditorForms();
    FrmQXEdytor->a_filename = EditorCommandLine();
    Application->Run();
  } catch (...) {
    Application->HandleException(nullptr, std::current_exception());
  }
  FreeEditorForms();
  TLangServices::LangFree();
  if (exist) CloseHandle(exist);
  return 0;
}
