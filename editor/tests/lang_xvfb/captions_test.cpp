// Every caption of every editor window, in both languages, under a real X
// server: a label, check box or radio button shows its whole text, and that
// text does not run under the control beside it. The program's forms are
// made as main() makes them, with the language of the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/about/about_box.h"
#include "editor/barcode_dialog.h"
#include "editor/bc_choice_dialog.h"
#include "editor/editor_pictures.h"
#include "editor/editor_program.h"
#include "editor/graphic_dialog.h"
#include "editor/grid_dialog.h"
#include "editor/image_dialog.h"
#include "editor/label_dialog.h"
#include "editor/line_dialog.h"
#include "editor/list_dialog.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/moks_dialog.h"
#include "editor/page_layout_dialog.h"
#include "editor/print_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "lib/lang/lang_services.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/check_boxes.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/labels.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/command_line.h"
#include "platform/system/file_system.h"

using namespace qx::gui::testing;

namespace {

// The text a caption shows: "&x" underlines x, "&&" is one ampersand.
UnicodeString Shown(const UnicodeString& caption, bool accel) {
  if (!accel) return caption;
  UnicodeString out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

int TextWidth(TControl* c, const UnicodeString& text) {
  TBitmap bmp(4, 4);
  bmp.Canvas()->Font()->Assign(*c->Font());
  return bmp.Canvas()->TextExtent(text).cx;
}

// Where a caption's text lies in its parent, or an empty rectangle for a
// control that shows no caption of this kind.
struct Caption {
  TControl* control = nullptr;
  UnicodeString text;
  TRect room;  // the part of the control the text may take
  TRect ink;   // the part it does take
};

bool CaptionOf(TControl* c, Caption* out) {
  const TRect b(c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
  if (auto* l = dynamic_cast<TLabel*>(c)) {
    if (l->WordWrap()) return false;
    out->text = Shown(l->Caption(), l->ShowAccelChar());
    out->room = b;
    const int w = TextWidth(c, out->text);
    if (l->Alignment() == taRightJustify) out->ink = TRect(b.Right - w, b.Top, b.Right, b.Bottom);
    else if (l->Alignment() == taCenter) out->ink = TRect(b.Left + (b.Width() - w) / 2, b.Top, b.Left + (b.Width() - w) / 2 + w, b.Bottom);
    else out->ink = TRect(b.Left, b.Top, b.Left + w, b.Bottom);
  } else if (auto* k = dynamic_cast<TCheckButtonControl*>(c)) {
    if (k->WordWrap()) return false;
    // The box takes 13 pixels and a gap of 4 on its side.
    out->text = Shown(k->Caption(), true);
    const int w = TextWidth(c, out->text);
    if (k->Alignment() == taRightJustify) {
      out->room = TRect(b.Left + 17, b.Top, b.Right, b.Bottom);
      out->ink = TRect(b.Left + 17, b.Top, b.Left + 17 + w, b.Bottom);
    } else {
      out->room = TRect(b.Left, b.Top, b.Right - 17, b.Bottom);
      out->ink = TRect(b.Right - 17 - w, b.Top, b.Right - 17, b.Bottom);
    }
  } else {
    return false;
  }
  out->control = c;
  return !out->text.empty() && out->text.find_first_not_of(u' ') != UnicodeString::npos;
}

bool Meet(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

std::string Describe(TControl* c) {
  std::string s = c->Name();
  for (TControl* p = c->Parent(); p && !dynamic_cast<TCustomForm*>(p); p = p->Parent()) s = p->Name() + "." + s;
  return s;
}

// Every caption of a window that is cut off or runs into a neighbour.
std::vector<std::string> Faults(TWinControl* parent) {
  std::vector<std::string> faults;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      const std::vector<std::string> inner = Faults(w);
      faults.insert(faults.end(), inner.begin(), inner.end());
    }
    Caption cap;
    if (!CaptionOf(c, &cap)) continue;
    const std::string what = Describe(c) + " \"" + WideToUtf8(cap.text) + "\"";
    if (cap.ink.Left < cap.room.Left || cap.ink.Right > cap.room.Right)
      faults.push_back(what + ": text " + std::to_string(cap.ink.Width()) + " px, room " + std::to_string(cap.room.Width()));
    // A neighbour is a visible sibling that does not hold the caption (a
    // bevel or a frame drawn around it).
    for (int j = 0; j < parent->ControlCount(); ++j) {
      TControl* n = parent->Controls(j);
      if (n == c || !n->Visible()) continue;
      const TRect nb(n->Left(), n->Top(), n->Left() + n->Width(), n->Top() + n->Height());
      const TRect cb(c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
      if (nb.Left <= cb.Left && nb.Top <= cb.Top && nb.Right >= cb.Right && nb.Bottom >= cb.Bottom) continue;
      TRect ink = cap.ink;
      // Glyphs stand a pixel inside the text's box at top and bottom.
      ink.Top += 2;
      ink.Bottom -= 2;
      if (Meet(ink, nb)) faults.push_back(what + " runs into " + Describe(n));
    }
  }
  return faults;
}

class EditorCaptions : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir = CreateTempDirectory("qx-captions-");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ForceDirectories(dir + "/reg"));
    setenv("QX_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
    EnsureGuiApplication();
    RegisterEditorResources();
    std::vector<const char*> argv{"QXEdytor"};
    if (std::string(GetParam()) == "EN") argv.push_back("-lang:EN");
    InitCommandLine(static_cast<int>(argv.size()), argv.data());
    TLangServices::LangInit();
    CreateEditorForms();
  }
  void TearDown() override {
    ProcessMessagesFor(50);
    FreeEditorForms();
    TLangServices::LangFree();
    unsetenv("QX_REGISTRY_DIR");
  }
  AnsiString dir;
};

TEST_P(EditorCaptions, EveryCaptionShowsWholeAndClearOfItsNeighbours) {
  ASSERT_EQ(TLangServices::LangUsed(), AnsiString(GetParam()));
  struct Window {
    const char* name;
    TForm* form;
  };
  const Window windows[] = {{"main", FrmQXEdytor},   {"text", d_text},         {"shape", d_shape},
                            {"line", d_line},        {"field", d_mok},         {"graphic", d_graphic},
                            {"grid", d_grid},        {"size", d_label},        {"page", d_pagelayout},
                            {"list", d_lista},       {"samples", d_moks},      {"print", d_print},
                            {"barcode", d_barcode},  {"bc_choice", d_bc_choice}, {"image", d_image},
                            {"about", About}};
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.form, nullptr);
    w.form->SetLeft(0);
    w.form->SetTop(0);
    w.form->Show();
    ProcessMessagesFor(150);
    // For a person to look at.
    SaveControlToPng(w.form, AnsiString(QX_BINARY_DIR) + "/captions_" + GetParam() + "_" + w.name + ".png");
    for (const std::string& fault : Faults(w.form)) ADD_FAILURE() << w.name << ": " << fault;
    w.form->Hide();
    ProcessMessagesFor(30);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, EditorCaptions, ::testing::Values("PL", "EN"));

}  // namespace
