// Makes sure one QApplication exists before fonts are used.
#include "platform/gui/gui_app.h"

#include <QApplication>
#include <QFontDatabase>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <mutex>

#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui_lang.h"
#include "platform/rtl/exceptions.h"

void EnsureGuiApplication() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qx";
    static char* argv[] = {name, nullptr};
    // QApplication, so that windowed controls can use the same instance later.
    new QApplication(argc, argv);
    // Qt's own dialogs speak the program's language, Polish by default.
    qx::gui::InstallUiTranslation();
  });
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw EInvalidOperation("The graphics layer needs a GUI application object");
}

void LoadFonts() {
  EnsureGuiApplication();
  (void)QFontDatabase::families();
  // One text in each family, through the canvas as labels draw theirs.
  TBitmap page(96, 32);
  TCanvas* c = page.Canvas();
  for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
    c->Font()->SetName(face);
    c->Font()->SetHeight(-14);
    c->TextOut(0, 0, u"Zażółć gęślą jaźń");
  }
}
