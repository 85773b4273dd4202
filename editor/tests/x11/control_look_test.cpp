// What a person at the screen sees of the controls' state, under a real X
// server with real keys and mouse: a drop-down list holding the focus,
// disabled edit boxes, the selections of edits without the focus, the Tab
// stops of radio groups, and what the dialogs' windows ask of a window
// manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/barcode_dialog.h"
#include "lib/about/about_box.h"
#include "editor/page_layout_dialog.h"
#include "editor/print_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/tests/editor_fixture.h"
#include "editor/text_dialog.h"
#include "labeldoc/editor_view.h"
#include "lib/lang/tests/lang_shipped_file.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "lib/controls/mok_painters.h"
#include "platform/gui/application.h"
#include "platform/gui/edits.h"
#include "platform/gui/forms.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/panels.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "x_display.h"
#include "x_user_fixture.h"

using namespace qx::gui::testing;

namespace {

const TColor kHighlight = ColorToRGB(clHighlight);

bool Dark(TColor c) { return (c & 0xFF) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && ((c >> 16) & 0xFF) < 0x50; }

class ControlLook : public XUserTest {
 protected:
  void SetUp() override {
    XUserTest::SetUp();
    text_exchange = TextStatic();
    shape_exchange = Shape();
    pagelayout_exchange = labelfile::PageLayout::NewLabel();
    label_exchange2 = {90, 60};
  }

  // Shows a form modally; `drive` runs once it is on the screen.
  static void Run(TCustomForm& form, const std::function<void()>& drive) {
    DriveNextModal([&](TCustomForm*) {
      XDisplay::Pump(300);
      drive();
    });
    form.ShowModal();
  }

  // A test print dialog that reaches no print server.
  std::unique_ptr<Td_print> PrintDialog() {
    setenv("QX_DDE_DIR", (dir + "/dde").c_str(), 1);
    view = std::make_unique<EditorView>(96);
    auto d = std::make_unique<Td_print>(nullptr);
    d->printer_names = {"PDF", "Druga"};
    d->inputs = [this] {
      TPrintInputs in;
      in.view = view.get();
      in.label_path = dir + "/test.qxs";
      in.install_folder = dir + "/bin";
      return in;
    };
    d->start_program = [](const AnsiString&) { return false; };
    d->start_pause_ms = d->connect_pause_ms = d->print_pause_ms = d->end_pause_ms = d->poll_pause_ms = 0;
    return d;
  }

  void Focus(TWinControl* c) {
    c->SetFocus();
    ProcessMessagesUntil([c] { return c->Focused(); }, 1000);
    XDisplay::Pump(100);
  }
  int Highlighted(TControl* c) { return x.Read(ScreenRectOf(c)).Count(kHighlight); }

  std::unique_ptr<EditorView> view;
};

// The focus reaches a drop-down list by Tab: its text shows highlighted in
// a focus frame, and that goes with the focus.
TEST_F(ControlLook, ADropDownListShowsTheFocus) {
  auto check = [&](TWinControl* from, TCustomComboBox* list, const std::string& name) {
    SCOPED_TRACE(name);
    Focus(from);
    ASSERT_TRUE(from->Focused());
    const TRect area = ScreenRectOf(list);
    const XDisplay::Pixels unfocused = x.Read(area);
    for (int tabs = 0; tabs < 3 && !list->Focused(); ++tabs) {
      x.Key("Tab");
      XDisplay::Pump(150);
    }
    ASSERT_TRUE(list->Focused()) << "Tab did not bring the focus to the list but to "
                                 << (Screen->ActiveControl() ? Screen->ActiveControl()->Name().c_str() : "none");
    const XDisplay::Pixels focused = x.Read(area);
    x.Shot(TRect(area.Left - 20, area.Top - 10, area.Right + 20, area.Bottom + 10), "focused_list_" + name);
    EXPECT_EQ(unfocused.Count(kHighlight), 0);
    // The field (all but its frame and arrow button) in the highlight.
    EXPECT_GT(focused.Count(kHighlight), area.Width() * area.Height() / 3);
    // The item's text on the highlight, in the (light) highlighted text's colour.
    int left = area.Right, right = area.Left, top = area.Bottom, bottom = area.Top;
    for (int py = area.Top; py < area.Bottom; ++py)
      for (int px = area.Left; px < area.Right; ++px)
        if (focused.At(px, py) == kHighlight) {
          left = std::min(left, px);
          right = std::max(right, px);
          top = std::min(top, py);
          bottom = std::max(bottom, py);
        }
    int text = 0, frame = 0;
    auto light = [](TColor c) { return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0; };
    for (int py = top + 2; py < bottom - 1; ++py)
      for (int px = left + 2; px < right - 1; ++px) text += light(focused.At(px, py));
    // The focus frame: a dotted line of another colour round the highlight.
    for (int px = left; px <= right; ++px) frame += focused.At(px, top) != kHighlight;
    if (!list->GetText().empty()) {
      EXPECT_GT(text, 5) << "no item text on the highlight";
    }
    EXPECT_GT(frame, (right - left) / 3) << "no focus frame";
    x.Key("Tab");
    XDisplay::Pump(150);
    EXPECT_FALSE(list->Focused());
    EXPECT_EQ(x.Read(area).Count(kHighlight), 0) << "the highlight stayed after the focus left";
  };

  Td_text t(nullptr);
  Run(t, [&] { check(t.e_y, t.cb_fonty, "czcionka"); });

  std::unique_ptr<Td_print> p = PrintDialog();
  Run(*p, [&] {
    int lists = 0;
    for (TCustomComboBox* list : {p->cb_service, p->cb_p, p->cb_speed, p->cb_parity, p->cb_data, p->cb_stop}) {
      if (!list->CanFocus()) continue;
      ++lists;
      TWinControl* before = p->FindNextControl(list, false, true, false);
      ASSERT_NE(before, nullptr);
      check(before, list, std::string(list->Name().c_str()));
    }
    EXPECT_GT(lists, 1);
  });
  unsetenv("QX_DDE_DIR");

  // Lists whose items are drawn by the control: the layer's owner-drawn
  // list and the library's combo box.
  TForm form(nullptr);
  form.SetBounds(100, 100, 320, 200);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(20, 20, 100, 22);
  auto* owner_drawn = new TComboBox(&form);
  owner_drawn->SetStyle(csOwnerDrawFixed);
  auto* library = new TMokComboBox(&form);
  int top = 60;
  for (TCustomComboBox* list : {static_cast<TCustomComboBox*>(owner_drawn), static_cast<TCustomComboBox*>(library)}) {
    list->SetParent(&form);
    list->SetBounds(20, top, 180, 22);
    top += 50;
    for (const char* item : {"Jeden", "Dwa"}) list->Items()->Add(AnsiToWide(item));
    list->SetItemIndex(0);
  }
  form.Show();
  XDisplay::Pump(300);
  check(edit, owner_drawn, "owner_drawn");
  check(owner_drawn, library, "library");
}

// Disabled edit boxes look disabled: a grey background without a white
// pixel and grey text, while the enabled ones beside them stay white.
TEST_F(ControlLook, DisabledEditBoxesLookDisabled) {
  auto check = [&](TCustomEdit* edit, bool disabled, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(!edit->Enabled(), disabled);
    const TRect r = ScreenRectOf(edit);
    // Inside the frame.
    const XDisplay::Pixels p = x.Read(TRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2));
    x.Shot(TRect(r.Left - 4, r.Top - 4, r.Right + 4, r.Bottom + 4), "edit_" + name);
    const int white = p.Count(clWhite), dark = static_cast<int>(std::count_if(p.colours.begin(), p.colours.end(), Dark));
    if (disabled) {
      EXPECT_EQ(white, 0) << "a white background";
      EXPECT_EQ(dark, 0) << "black text";
      EXPECT_GT(p.Count(ColorToRGB(clBtnFace)), static_cast<int>(p.colours.size()) / 2);
    } else {
      EXPECT_GT(white, static_cast<int>(p.colours.size()) / 2);
      EXPECT_GT(dark, 0);
    }
  };

  Td_shape s(nullptr);
  shape_exchange.shape_kind = 0;  // Prostokąt: no corner radius
  Run(s, [&] {
    ASSERT_EQ(s.rg_shape->ItemIndex(), 0);
    check(s.e_xr, true, "shape_radius_x");
    check(s.e_yr, true, "shape_radius_y");
    check(s.e_xp, false, "shape_start_x");
  });

  Td_pagelayout l(nullptr);
  pagelayout_exchange.paper = 0;  // A4
  Run(l, [&] {
    check(l.e_paper_width, true, "paper_width_a4");
    check(l.e_paper_height, true, "paper_height_a4");
    check(l.e_dead_x, false, "dead_margin");
  });

  // The layer's other kinds of edit box.
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetBounds(10, 10, 120, 60);
  memo->SetText(u"Tekst");
  auto* spin = new TEdit(&form);
  spin->SetParent(&form);
  spin->SetBounds(10, 90, 40, 22);
  auto* ud = new TUpDown(&form);
  ud->SetParent(&form);
  ud->SetAssociate(spin);
  ud->SetPosition(12);
  form.Show();
  XDisplay::Pump(200);
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(memo), static_cast<TCustomEdit*>(spin)}) {
    e->SetEnabled(false);
    XDisplay::Pump(100);
    check(e, true, e == memo ? "memo" : "spin_edit");
    e->SetEnabled(true);
    XDisplay::Pump(100);
    check(e, false, e == memo ? "memo_enabled" : "spin_edit_enabled");
  }
}

// The page layout selects what an edit holds as it is left, whether the
// focus moves on by Tab or by a click into another edit; only the edit
// with the focus shows a selection.
TEST_F(ControlLook, OnlyTheFocusedEditShowsItsSelection) {
  Td_pagelayout l(nullptr);
  pagelayout_exchange.paper = Td_pagelayout::kUserPaper;
  const std::vector<TEdit*> edits = {l.e_paper_width, l.e_paper_height, l.e_dead_x,    l.e_dead_y,
                                     l.e_head_size,   l.e_between_l,    l.e_from_left, l.e_from_top,
                                     l.e_between_x,   l.e_between_y};
  auto check = [&](const std::string& after) {
    int showing = 0;
    for (TEdit* e : edits) {
      const int n = Highlighted(e);
      if (!e->Focused()) {
        EXPECT_EQ(n, 0) << e->Name().c_str() << " shows a selection without the focus, after " << after;
      }
      showing += n > 0;
    }
    EXPECT_LE(showing, 1) << after;
  };
  struct Move {
    const char* name;
    bool by_mouse;
  } moves[] = {{"mouse", true}, {"tab", false}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    Run(l, [&] {
      Focus(edits[0]);
      ASSERT_TRUE(edits[0]->Focused());
      // Tab passes the other controls of the dialog too.
      for (size_t i = 0; i + 1 < edits.size(); ++i) {
        TWinControl* from = Screen->ActiveControl();
        ASSERT_NE(from, nullptr);
        if (dynamic_cast<TEdit*>(from)) {
          x.Key("End");
          x.Type("5");
        }
        if (m.by_mouse) x.Click(CentreOf(edits[i + 1]));
        else x.Key("Tab");
        XDisplay::Pump(150);
        ASSERT_FALSE(from->Focused());
        check(from->Name().c_str());
      }
      x.Shot(ScreenRectOf(&l), std::string("page_layout_selections_") + m.name);
      // An edit without the focus looks the same with its selection as
      // without it: no highlight and no caret.
      for (TEdit* e : edits) {
        if (e->Focused() || e->SelText().empty()) continue;
        const XDisplay::Pixels selected = x.Read(ScreenRectOf(e));
        e->SetSelLength(0);
        XDisplay::Pump(100);
        EXPECT_EQ(selected.Differences(x.Read(ScreenRectOf(e))), 0) << e->Name().c_str();
      }
      // The edit with the focus shows what it selected on entry.
      if (auto* e = dynamic_cast<TEdit*>(Screen->ActiveControl()); e && !e->SelText().empty()) {
        EXPECT_GT(Highlighted(e), 0);
      }
    });
  }
}

// The title bar of a dialog: the window manager is offered no minimising
// or maximising, closing only as the form's border icons say, and a size
// it cannot change; a sizeable window with every border icon keeps them.
TEST_F(ControlLook, DialogWindowsAskForTheirBorderOnly) {
  struct Expected {
    bool minimise, maximise, close, fixed;
  };
  auto check = [&](TCustomForm* form, Expected e, const std::string& name) {
    SCOPED_TRACE(name);
    XDisplay::Pump(200);
    const XDisplay::ManagerHints h = x.HintsOf(ScreenRectOf(form));
    ASSERT_TRUE(h.found) << "no top-level window in the form's place";
    EXPECT_EQ(h.minimise, e.minimise);
    EXPECT_EQ(h.maximise, e.maximise);
    EXPECT_EQ(h.close, e.close);
    EXPECT_EQ(h.fixed_size, e.fixed);
  };
  const Expected dialog{false, false, false, true};

  Td_text t(nullptr);
  Run(t, [&] { check(&t, dialog, "text"); });
  Td_shape s(nullptr);
  Run(s, [&] { check(&s, dialog, "shape"); });
  Td_pagelayout l(nullptr);
  Run(l, [&] { check(&l, dialog, "page layout"); });
  std::unique_ptr<Td_print> p = PrintDialog();
  Run(*p, [&] { check(p.get(), dialog, "test print"); });
  unsetenv("QX_DDE_DIR");
  TAbout about(nullptr);
  Run(about, [&] { check(&about, {false, false, true, true}, "about"); });

  struct Plain {
    TFormBorderStyle border;
    TBorderIcons icons;
    Expected expected;
    const char* name;
  } plain[] = {
      {bsDialog, TBorderIcons() << biSystemMenu << biMinimize << biMaximize, {false, false, true, true}, "bsDialog"},
      {bsDialog, TBorderIcons(), {false, false, false, true}, "bsDialog without icons"},
      {bsSingle, TBorderIcons() << biSystemMenu << biMinimize, {true, false, true, true}, "bsSingle minimise"},
      {bsSingle, TBorderIcons() << biMinimize << biMaximize, {false, false, false, true}, "bsSingle no system menu"},
      {bsToolWindow, TBorderIcons(), {false, false, false, true}, "bsToolWindow without icons"},
      {bsSizeable, TBorderIcons() << biSystemMenu << biMinimize << biMaximize, {true, true, true, false}, "bsSizeable"},
  };
  for (const Plain& c : plain) {
    TForm form(nullptr);
    form.SetBorderStyle(c.border);
    form.SetBorderIcons(c.icons);
    form.SetBounds(200, 150, 320, 200);
    form.Show();
    check(&form, c.expected, c.name);
    const int w = form.Width();
    form.SetBounds(200, 150, 360, 220);  // the program may still size it
    XDisplay::Pump(200);
    EXPECT_EQ(form.Width(), w + 40);
    check(&form, c.expected, std::string(c.name) + " resized");
  }
}

// Tab stops once in each radio group, on its ticked item (the arrows choose
// within the group), whichever item the dialog ticked when it was made.
TEST_F(ControlLook, TabStopsOnceInEachRadioGroupOnItsTickedItem) {
  barcode_exchange = Barcode();
  barcode_exchange.height = 40;  // the descriptions' groups take a choice
  Td_barcode d(nullptr);
  Run(d, [&] {
    Focus(d.e_x);
    std::map<TWinControl*, std::vector<TWinControl*>> stops;
    bool round = false;
    for (int tabs = 0; tabs < 80 && !round; ++tabs) {
      x.Key("Tab");
      XDisplay::Pump(60);
      TWinControl* at = Screen->ActiveControl();
      ASSERT_NE(at, nullptr);
      round = at == d.e_x;
      if (dynamic_cast<TRadioGroup*>(at->Parent())) stops[at->Parent()].push_back(at);
    }
    ASSERT_TRUE(round) << "Tab did not come back to the first edit";
    for (TRadioGroup* g : {d.rg_size, d.rg_dsc_ean, d.rg_dsc_39, d.rg_ratio, d.rg_layer, d.rg_rotation}) {
      SCOPED_TRACE(g->Name());
      ASSERT_TRUE(g->Enabled());
      ASSERT_GE(g->ItemIndex(), 0);
      std::vector<std::string> met;
      for (TWinControl* b : stops[g]) met.push_back(WideToUtf8(b->Caption()));
      EXPECT_EQ(met, std::vector<std::string>{WideToUtf8(g->Buttons(g->ItemIndex())->Caption())});
    }
  });
}

// The text dialog's preview shows its default text from its first letter,
// in Polish and in English: a text that fits stands centred, one wider than
// the preview begins at its left edge, where a centred one would lose its
// start as well as its end. The ink on the screen is compared with the same
// text drawn on a bitmap where it belongs.
TEST_F(ControlLook, TextPreviewShowsTheDefaultTextFromItsStart) {
  struct Case {
    bool english;
    const char* text;
    bool wider;  // than the preview
  } cases[] = {{false, "Tu wpisz tekst .....", false}, {true, "Type your text here .....", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::unique_ptr<ShippedEnglishTexts> en;
    if (k.english) en = std::make_unique<ShippedEnglishTexts>();
    text_exchange = TextStatic();
    ASSERT_EQ(text_exchange.Text(), k.text);
    Td_text t(nullptr);
    Run(t, [&] {
      const TRect box = ScreenRectOf(t.preview);
      ASSERT_EQ(box.Width(), 200);
      x.Shot(ScreenRectOf(&t), k.english ? "text_dialog_en" : "text_dialog_pl");
      EXPECT_EQ(t.cx > 200, k.wider) << t.cx;
      TBitmap expected(200, 200);
      TCanvas* c = expected.Canvas();
      c->Brush()->SetColor(clWhite);
      c->FillRect(TRect(0, 0, 200, 200));
      HDC dc = c->Handle();
      HFONT font = CreateFontA(-t.pixel_height, t.pixel_width, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                               OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, 0);
      SetTextAlign(dc, TA_BASELINE | (k.wider ? TA_LEFT : TA_CENTER));
      TextOutA(dc, k.wider ? 0 : 100, 100, k.text, static_cast<int>(std::string(k.text).size()));
      SelectObject(dc, old);
      DeleteObject(font);
      const XDisplay::Pixels shown = x.Read(box);
      // The first half of the box, where the text's start lies.
      int ink = 0, same = 0;
      for (int py = 80; py < 120; ++py)
        for (int px = 0; px < 100; ++px) {
          const bool want = Dark(c->GetPixel(px, py));
          const bool got = Dark(shown.At(box.Left + px, box.Top + py));
          ink += want;
          same += want && got;
        }
      ASSERT_GT(ink, 50);
      EXPECT_GT(same * 10, ink * 9) << same << " of " << ink << " pixels of the text's start are on the screen";
    });
  }
}

}  // namespace
