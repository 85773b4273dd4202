// The language of the layer's own texts: Qt's standard dialogs and the
// message box buttons.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/gui/application.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/gui_lang.h"

namespace {

// The texts of the buttons a standard dialog offers, as the user reads them.
QStringList ButtonsOf(QWidget& dialog) {
  QStringList texts;
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) texts << b->text();
  return texts;
}

class UiLang : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGuiApplication(); }
  // Polish is where every other test expects the layer to be.
  void TearDown() override { SetUiLanguage("PL"); }
};

}  // namespace

TEST_F(UiLang, QtDialogsFollowTheChosenLanguagePolishByDefault) {
  struct Case {
    const char* code;
    const char* language;
    const char* cancel;
  };
  for (const Case& c : {Case{"en", "EN", "Cancel"}, Case{"PL", "PL", "Anuluj"}, Case{"DE", "PL", "Anuluj"},
                        Case{"EN", "EN", "Cancel"}, Case{"", "PL", "Anuluj"}}) {
    SetUiLanguage(c.code);
    EXPECT_EQ(UiLanguage(), c.language) << c.code;
    EXPECT_TRUE(UiTranslationLoaded()) << c.code;
    QColorDialog colours;
    EXPECT_TRUE(ButtonsOf(colours).contains(QString::fromUtf8(c.cancel))) << c.code << ": "
                                                                          << ButtonsOf(colours).join(",").toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel) << c.code;
  }
}

TEST_F(UiLang, MessageBoxButtonsFollowTheChosenLanguage) {
  struct Case {
    int id;
    const char* polish;
    const char* english;
  };
  const Case cases[] = {{IDOK, "OK", "OK"},           {IDCANCEL, "Anuluj", "Cancel"}, {IDYES, "&Tak", "&Yes"},
                        {IDNO, "&Nie", "&No"},        {IDABORT, "&Przerwij", "&Abort"},
                        {IDRETRY, "P&onów próbę", "&Retry"}, {IDIGNORE, "&Ignoruj", "&Ignore"}};
  for (const Case& c : cases) EXPECT_STREQ(MessageBoxButtonText(c.id), c.polish) << c.id;
  SetUiLanguage("EN");
  for (const Case& c : cases) EXPECT_STREQ(MessageBoxButtonText(c.id), c.english) << c.id;
}
