// The editor as a mouse user meets it, under a real X server: the pointer
// is moved and its buttons pressed through the server, and what the user
// would see is read back from the server's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/line_dialog.h"
#include "editor/list_dialog.h"
#include "editor/main_form.h"
#include "editor/mok_dialog.h"
#include "editor/graphic_dialog.h"
#include "editor/print_dialog.h"
#include "editor/shape_dialog.h"
#include "editor/text_dialog.h"
#include "editor/tests/editor_fixture.h"
#include "labeldoc/label_file.h"
#include "lib/bars/tests/status_bar_fixture.h"
#include "lib/lang/tests/lang_shipped_file.h"
#include "lib/controls/mok_painters.h"
#include "lib/controls/mok_speed_button.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/gui_app.h"
#include "platform/gui/layout_controls.h"
#include "platform/gui/list_controls.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/test_support.h"
#include "server/core/dde_server.h"
#include "x_display.h"
#include "x_user_fixture.h"

using namespace qx::gui::testing;

namespace {

// The point of item i of an open list of `shown` rows.
TPoint ListItem(const TRect& list, int shown, int i) {
  return TPoint((list.Left + list.Right) / 2, list.Top + list.Height() * (2 * i + 1) / (2 * shown));
}

class MouseUser : public XUserTest {
 protected:
  void TearDown() override {
    form.reset();
    delete d_text;
    delete d_line;
    delete d_shape;
    delete d_mok;
    delete d_graphic;
    delete d_print;
    delete d_lista;
    d_lista = nullptr;
    d_text = nullptr;
    d_line = nullptr;
    d_shape = nullptr;
    d_mok = nullptr;
    d_graphic = nullptr;
    d_print = nullptr;
    XUserTest::TearDown();
  }

  // The main window with its element dialogs, at the screen's corner.
  TFrmQXEdytor& Editor() {
    d_text = new Td_text(nullptr);
    d_line = new Td_line(nullptr);
    d_shape = new Td_shape(nullptr);
    d_mok = new Td_mok(nullptr);
    d_graphic = new Td_graphic(nullptr);
    form = std::make_unique<TFrmQXEdytor>(nullptr, 96);
    form->SetLeft(0);
    form->SetTop(0);
    form->Show();
    XDisplay::Pump(400);
    return *form;
  }
  TFrmQXEdytor& f() { return *form; }
  // A label point (millimetres) on the screen.
  TPoint At(int xmm, int ymm) {
    const int d = f().view.dpm;
    return f().kartka->ClientToScreen(TPoint(xmm * d, ymm * d));
  }
  // The label's own area on the screen (the position text sits on the
  // canvas's corner).
  TRect LabelOnScreen() {
    return TRect(At(0, 0), At(f().label.label_width, f().label.label_height));
  }
  void Shot(const TRect& r, const std::string& name) { x.Shot(r, name); }

  // Opens a combo box with a click and picks row `row` of its list with
  // another.
  void ChooseByMouse(TCustomComboBox* cb, int row, const std::string& shot) {
    const std::vector<TRect> before = x.TopWindows();
    // On the arrow: an editable field takes a click on its text itself.
    x.Click(cb->ClientToScreen(TPoint(cb->Width() - 8, cb->Height() / 2)));
    XDisplay::Pump(150);
    ASSERT_TRUE(cb->DroppedDown()) << "the click did not open the list";
    const TRect list = x.NewWindow(before);
    ASSERT_GT(list.Height(), 0) << "no list window came up";
    Shot(TRect(std::max(0, list.Left - 200), std::max(0, list.Top - 60), list.Right + 40, list.Bottom + 40), shot);
    // Qt's style shows either every item (a menu-like list) or a scrolled
    // window of DropDownCount rows.
    const int all = cb->Items()->Count();
    const int shown = list.Height() >= all * 10 ? all : cb->DropDownCount();
    x.Click(ListItem(list, shown, row));
    XDisplay::Pump(150);
    ASSERT_FALSE(cb->DroppedDown()) << "choosing an item left the list open";
    ASSERT_EQ(cb->ItemIndex(), row);
  }

  // A label of `n` fixed texts "E1" .. "En", one line each in the element
  // list.
  void TextsLabel(int n) {
    for (int i = 1; i <= n; ++i) {
      auto text = std::make_unique<TextStatic>();
      text->SetText(AnsiString("E") + std::to_string(i).c_str());
      f().label.elements.push_back(std::move(text));
    }
  }

  // One opening of the element list by the tool bar's command: `user` acts
  // once the list has the keyboard, with X keys and mouse as a person does.
  // An element dialog that the choice opens is cancelled. Answers the
  // number of the text element whose dialog opened; 0 when no dialog did.
  int OpenElementList(const std::function<void(TCustomForm*, TListBox*)>& user) {
    int opened = 0;
    DriveNextModal(
        [&](TCustomForm* dialog) {
          TListBox* list = d_lista->lb_lista;
          ASSERT_TRUE(ProcessMessagesUntil(
              [&] { return list->Focused() && x.HasInputFocus(ScreenRectOf(dialog)); }, 10000))
              << "the list did not get the keyboard";
          user(dialog, list);
          ProcessMessagesUntil([&] { return dialog->ModalResult() != mrNone; }, 5000);
        },
        Td_lista::kNothingChosen);
    DriveNextModal([&](TCustomForm* dialog) {
      opened = dialog == d_text ? std::atoi(WideToUtf8(d_text->e_text->Text()).c_str() + 1) : -1;
    });
    f().sb_listClick(nullptr);
    ClearModalDrivers();
    return opened;
  }

  // Line `line` of a list box on the screen.
  static TRect LineOnScreen(TListBox* list, int line) {
    TRect r = list->ItemRect(line);
    const TPoint o = list->ClientToScreen(TPoint(0, 0));
    OffsetRect(&r, o.x, o.y);
    return r;
  }
  // The line lies wholly in the list's view and the screen shows the focus
  // outline around it: at least a third of its edge pixels are not the
  // list's background (a dotted outline covers every other one). The
  // style's frame of the list may be a pixel thinner than the client edge.
  bool OutlineInView(TListBox* list, int line) {
    const TRect r = LineOnScreen(list, line);
    const TRect view = ScreenRectOf(list);
    if (r.Height() <= 2 || r.Top < view.Top - 1 || r.Bottom > view.Bottom + 1) return false;
    const TColor background = ColorToRGB(list->Color());
    const XDisplay::Pixels p = x.Read(r);
    int edge = 0, marked = 0;
    for (int py = r.Top; py < r.Bottom; ++py)
      for (int px = r.Left; px < r.Right; ++px) {
        if (py != r.Top && py != r.Bottom - 1 && px != r.Left && px != r.Right - 1) continue;
        ++edge;
        marked += p.At(px, py) != background;
      }
    return marked * 3 >= edge;
  }

  std::unique_ptr<TFrmQXEdytor> form;
};

// A print server that answers every transaction and records the commands.
struct RecordingServer : TObject {
  std::vector<AnsiString> commands;
  int pokes = 0;
  void Connect(TMDDEServer*, bool& accept, AnsiString topic) { accept = topic == "ETYKIETY"; }
  void Request(TMDDEServer*, bool& handled, AnsiString& out, AnsiString, AnsiString item) {
    handled = true;
    if (item == "wersja") out = "6.1";
    else if (item == "ile_w_buf") out = "0";
  }
  void Poke(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString, AnsiString) {
    ++pokes;
    result = mddeAck;
  }
  void Execute(TMDDEServer*, EMDDEResult& result, AnsiString, AnsiString command) {
    commands.push_back(command);
    result = mddeAck;
  }
};

}  // namespace

// The weight of a new text chosen from its list by mouse, then Ok pressed
// by mouse: the dialog takes it, and so do the element and the saved file.
TEST_F(MouseUser, TextWeightChosenByMouseReachesTheSavedLabel) {
  Editor();
  f().sb_textClick(nullptr);
  XDisplay::Pump();
  bool ok_taken = false;
  DriveNextModal([&](TCustomForm* dialog) {
    XDisplay::Pump(200);
    d_text->e_text->SetText(AnsiToWide("Mysz"));
    ChooseByMouse(d_text->cb_thickness, 2, "text_weight_list");
    Shot(ScreenRectOf(dialog), "text_weight_chosen");
    x.Click(CentreOf(d_text->sb_ok));
    XDisplay::Pump(200);
    EXPECT_FALSE(d_text->cb_thickness->DroppedDown()) << "the click on Ok opened the list again";
    ok_taken = dialog->ModalResult() != mrNone;
  });
  x.Click(At(10, 10));
  XDisplay::Pump(200);
  ASSERT_TRUE(ok_taken) << "Ok did not close the dialog";
  ASSERT_EQ(f().label.elements.size(), 1u);
  auto* text = dynamic_cast<TextStatic*>(f().label.elements[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->thickness, 2);
  EXPECT_EQ(text->Text(), "Mysz");

  const AnsiString path = dir + "/mysz.qxs";
  ASSERT_TRUE(f().save(path));
  TLabelDocument read;
  ASSERT_EQ(ReadLabelFile(path, read), TLabelFileError::None);
  ASSERT_EQ(read.elements.size(), 1u);
  auto* saved = dynamic_cast<TextStatic*>(read.elements[0].get());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->thickness, 2);
}

// Every kind of drop-down list of the layer and the library lets go of the
// mouse once an item is chosen: the next click reaches the button it is
// meant for and leaves the list shut.
TEST_F(MouseUser, AfterAChoiceByMouseTheNextClickReachesItsButton) {
  struct Case {
    const char* name;
    std::function<TCustomComboBox*(TForm*)> make;
  } cases[] = {
      {"drop-down list",
       [](TForm* o) {
         auto* c = new TComboBox(o);
         c->SetStyle(csDropDownList);
         return c;
       }},
      {"editable", [](TForm* o) { return new TComboBox(o); }},
      {"owner-drawn",
       [](TForm* o) {
         auto* c = new TComboBox(o);
         c->SetStyle(csOwnerDrawFixed);
         return c;
       }},
      {"library's combo box", [](TForm* o) { return new TMokComboBox(o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form_ptr = std::make_unique<TForm>(nullptr);
    TForm* fm = form_ptr.get();
    fm->SetBounds(100, 100, 320, 220);
    TCustomComboBox* cb = c.make(fm);
    cb->SetParent(fm);
    cb->SetBounds(20, 20, 180, 22);
    for (const char* s : {"Jeden", "Dwa", "Trzy"}) cb->Items()->Add(AnsiToWide(s));
    cb->SetItemIndex(0);
    auto* button = new TButton(fm);
    button->SetParent(fm);
    button->SetBounds(20, 160, 90, 25);
    button->SetCaption(AnsiToWide("Ok"));
    int clicks = 0;
    button->OnClick.Code = [&](TObject*) { ++clicks; };
    fm->Show();
    XDisplay::Pump(300);
    ChooseByMouse(cb, 1, std::string("combo_") + c.name);
    for (int i = 0; i < 2; ++i) {
      x.Click(CentreOf(button));
      XDisplay::Pump(100);
      EXPECT_FALSE(cb->DroppedDown()) << "click " << i << " opened the list again";
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(cb->ItemIndex(), 1);
    if (cb->DroppedDown()) cb->SetDroppedDown(false);
    form_ptr.reset();
    XDisplay::Pump(50);
  }
}

// The test print of a saved label: the dialog opens on the field panel, the
// server type is chosen by mouse and "Drukuj" pressed by mouse prints.
TEST_F(MouseUser, TestPrintOnTheFieldPanelWithTheServerTypeChosenByMouse) {
  setenv("QX_DDE_DIR", (dir + "/dde").c_str(), 1);
  Editor();
  auto text = std::make_unique<TextStatic>();
  text->SetText("Wydruk");
  text->x1 = 5;
  text->y1 = 5;
  f().label.elements.push_back(std::move(text));
  f().modified = 1;
  ASSERT_TRUE(f().save(dir + "/wydruk.qxs"));

  d_print = new Td_print(nullptr);
  d_print->printer_names = {"PDF"};
  d_print->inputs = [this] {
    TPrintInputs in;
    in.view = &f().view;
    in.label_path = f().form_file;
    in.install_folder = dir + "/bin";
    return in;
  };
  d_print->start_program = [](const AnsiString&) { return false; };
  d_print->start_pause_ms = d_print->connect_pause_ms = d_print->print_pause_ms = d_print->end_pause_ms = 0;
  d_print->poll_pause_ms = 0;
  // The third server type of the list.
  RecordingServer script;
  TMDDEServer server(nullptr);
  server.OnConnect = Bind(&script, &RecordingServer::Connect);
  server.OnRequest = Bind(&script, &RecordingServer::Request);
  server.OnPoke = Bind(&script, &RecordingServer::Poke);
  server.OnExecute = Bind(&script, &RecordingServer::Execute);
  server.SetServiceName(kPrintServices[2]);
  server.SetRegistered(true);

  const std::vector<TRect> before = x.TopWindows();
  const TPoint panel = f().bl_fields->ClientToScreen(TPoint(0, 0));
  TRect shown;
  DriveNextModal([&](TCustomForm* dialog) {
    XDisplay::Pump(300);
    shown = x.NewWindow(before);
    Shot(TRect(0, 0, 1280, 1024), "test_print_dialog");
    ChooseByMouse(d_print->cb_service, 2, "test_print_service_list");
    x.Click(CentreOf(d_print->sb_ok));
    ProcessMessagesUntil([&] { return !script.commands.empty() && script.commands.back() == "maluj"; }, 10000);
    XDisplay::Pump(200);
    Shot(ScreenRectOf(dialog), "test_print_done");
    EXPECT_FALSE(d_print->cb_service->DroppedDown()) << "the click on Drukuj opened the list again";
  });
  f().sb_printClick(nullptr);
  unsetenv("QX_DDE_DIR");
  // The form's corner is where its frame would begin; the X window is its
  // client area.
  EXPECT_EQ(d_print->Left(), panel.x);
  EXPECT_EQ(d_print->Top(), panel.y);
  EXPECT_EQ(shown, ScreenRectOf(d_print));
  EXPECT_EQ(script.commands, (std::vector<AnsiString>{"zeruj", "maluj"}));
  EXPECT_GT(script.pokes, 0);
}

// Switching the line tool on puts the pointer on the canvas at (10, 10);
// drawing the line shows the inverting band while the button is held and
// leaves no trace of it once the line's dialog is cancelled.
TEST_F(MouseUser, LineToolPointerAndRubberBand) {
  Editor();
  x.MoveTo(TPoint(1200, 1000));
  f().sb_lineClick(nullptr);
  XDisplay::Pump(100);
  EXPECT_EQ(x.Pointer(), f().kartka->ClientToScreen(TPoint(10, 10)));

  const TRect canvas = LabelOnScreen();
  XDisplay::Pump(200);
  const XDisplay::Pixels clean = x.Read(canvas);
  const TPoint from = At(10, 20), to = At(60, 20);
  x.Drag(from, to);
  XDisplay::Pump(300);  // the mouse rests: repaints are through
  const XDisplay::Pixels held = x.Read(canvas);
  Shot(canvas, "rubber_band_held");
  int dark = 0;
  for (int px = from.x + 2; px < to.x - 2; ++px) dark += held.At(px, from.y) == clBlack;
  EXPECT_GT(dark, (to.x - from.x) * 9 / 10) << "no band between the press and the pointer";
  EXPECT_EQ(held.At(from.x, from.y + 3), clWhite) << "the band is one pixel wide";

  DriveNextModal([](TCustomForm*) {}, mrCancel);
  x.Release();
  XDisplay::Pump(300);
  EXPECT_TRUE(f().label.elements.empty());
  const XDisplay::Pixels after = x.Read(canvas);
  Shot(canvas, "rubber_band_after");
  EXPECT_EQ(after.Differences(clean), 0) << "the band left a trace";
}

// Resizing a rectangle by its corner next to a field: once the window is
// idle the field's text looks exactly as a fresh repaint draws it.
TEST_F(MouseUser, ResizingLeavesNoHeavierTextNearby) {
  Editor();
  auto box = std::make_unique<Shape>();
  box->x1 = 10;
  box->y1 = 10;
  box->x2 = 30;
  box->y2 = 30;
  box->fill = 1;
  box->GetFrame(nullptr);
  f().label.elements.push_back(std::move(box));
  auto field = std::make_unique<Mok>();
  field->field_id = 1;
  field->x1 = 12;
  field->y1 = 34;
  TBitmap measure(8, 8);
  field->Startup(measure.Canvas());
  field->GetFrame(nullptr);
  f().label.elements.push_back(std::move(field));
  f().kartka->Invalidate();
  XDisplay::Pump(200);

  x.Click(At(20, 20));  // select the rectangle
  XDisplay::Pump(100);
  x.MoveTo(At(30, 30));  // onto its bottom-right corner
  x.MoveTo(At(30, 30));
  ASSERT_EQ(f().handle_code, 5);
  x.Drag(At(30, 30), At(40, 32), 5);
  x.Release();
  XDisplay::Pump(300);
  EXPECT_EQ(f().label.elements[0]->x2, 40);
  const TRect area = LabelOnScreen();
  const XDisplay::Pixels resized = x.Read(area);
  Shot(area, "resized");
  f().sb_refreshClick(nullptr);
  XDisplay::Pump(200);
  const XDisplay::Pixels refreshed = x.Read(area);
  Shot(area, "refreshed");
  EXPECT_EQ(resized.Differences(refreshed), 0) << "the canvas differs from a fresh repaint";
}

// A scrolled status button bar: nothing of a button shows to the right of
// the forward scroll button, whatever the scroll position.
TEST_F(MouseUser, StatusBarButtonsStayUnderTheForwardScrollButton) {
  PreviewBar shown(bsSingle, 260, false);
  TMStatusButtonBar* bar = shown.bar;
  bar->Buttons()->BeginUpdate();
  for (int i = 0; i < 24; ++i) shown.Add("Przycisk" + IntToStr(i), static_cast<WORD>(0));
  bar->Buttons()->EndUpdate();
  XDisplay::Pump(300);
  ASSERT_TRUE(bar->ScrollBtnsVisible());
  int l = 0, r = 0;
  ASSERT_TRUE(bar->ComputeButtonPosition(TMStatusButtonBar::kForward, l, r));
  // From the forward button's right edge to the end of the button part:
  // caption text there is dark.
  const TPoint o = bar->ClientToScreen(TPoint(0, 0));
  const TRect beyond(o.x + r, o.y + TStatusWindow::kBorderTop, o.x + bar->PartWidth(), o.y + bar->ClientHeight());
  auto dark = [](TColor c) { return (c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128; };
  int worst = 0, worst_shift = 0, positions = 0;
  for (;;) {
    XDisplay::Pump(60);
    ++positions;
    const XDisplay::Pixels p = x.Read(beyond);
    int n = 0;
    for (TColor c : p.colours) n += dark(c);
    if (n > worst) {
      worst = n;
      worst_shift = bar->ScrollShift();
      x.Shot(ScreenRectOf(bar), "status_bar_beyond_forward");
    }
    const int shift = bar->ScrollShift();
    if (!bar->CanScroll(true)) break;
    bar->DoScroll(true);
    if (bar->ScrollShift() == shift) break;
  }
  EXPECT_GT(positions, 5);
  EXPECT_EQ(worst, 0) << "caption pixels beyond the forward button at shift " << worst_shift;
}

// A form freed while one of its edits has the focus: the window system hands
// the focus on by itself as the widgets go, and that must raise nothing.
TEST_F(MouseUser, FreeingAFormWithAFocusedEditShowsNoError) {
  auto* fm = new TForm(nullptr);
  fm->SetBounds(100, 100, 300, 200);
  auto* first = new TEdit(fm);
  first->SetParent(fm);
  first->SetBounds(10, 10, 100, 22);
  auto* second = new TEdit(fm);
  second->SetParent(fm);
  second->SetBounds(10, 50, 100, 22);
  fm->Show();
  XDisplay::Pump(200);
  x.Click(CentreOf(first));
  XDisplay::Pump(100);
  ASSERT_TRUE(first->Focused());
  delete fm;
  XDisplay::Pump(100);
  EXPECT_TRUE(MessageBoxLog().empty()) << WideToUtf8(MessageBoxLog()[0].Request.Text);
}

// The element list opened from the tool bar chooses no line by itself: its
// first line shows the focus as a dotted outline of the row, not filled,
// so the keyboard user sees where the arrow keys start; the arrow keys
// then choose lines, highlighted, and what is highlighted is what Ok
// would choose.
TEST_F(MouseUser, ElementListFramesItsFirstLineAndChoosesNoneByItself) {
  Editor();
  auto text = std::make_unique<TextStatic>();
  text->SetText("Cena");
  f().label.elements.push_back(std::move(text));
  f().label.elements.push_back(std::make_unique<Line>());
  f().label.elements.push_back(std::make_unique<Shape>());
  FrmQXEdytor = form.get();
  const TColor highlight = ColorToRGB(clHighlight);
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "EN" : "PL");
    const std::string lang = english ? "en" : "pl";
    std::unique_ptr<ShippedEnglishTexts> en;
    if (english) en = std::make_unique<ShippedEnglishTexts>();
    delete d_lista;
    d_lista = new Td_lista(nullptr);
    bool driven = false;
    DriveNextModal([&](TCustomForm* dialog) {
      XDisplay::Pump(300);
      TListBox* list = d_lista->lb_lista;
      ASSERT_EQ(list->Items()->Count(), 3);
      ASSERT_TRUE(list->Focused());
      auto row = [&](int line) {
        TRect r = list->ItemRect(line);
        const TPoint o = list->ClientToScreen(TPoint(0, 0));
        OffsetRect(&r, o.x, o.y);
        return r;
      };
      auto highlighted = [&](int line) {
        // Qt's style draws the selection in a shade of the highlight colour.
        const TRect r = row(line);
        const XDisplay::Pixels p = x.Read(r);
        const int near = static_cast<int>(std::count_if(p.colours.begin(), p.colours.end(), [&](TColor c) {
          for (int shift : {0, 8, 16})
            if (std::abs(int((c >> shift) & 0xFF) - int((highlight >> shift) & 0xFF)) > 0x28) return false;
          return true;
        }));
        return near * 2 > r.Width() * r.Height();
      };
      Shot(ScreenRectOf(dialog), "element_list_" + lang);
      EXPECT_EQ(list->ItemIndex(), -1) << "a line is chosen before the user chose one";
      for (int line = 0; line < 3; ++line) EXPECT_FALSE(highlighted(line)) << line;
      const TRect first = row(0);
      const XDisplay::Pixels framed = x.Read(first);
      struct Step {
        const char* key;
        int current;
      };
      int n = 0;
      // The first arrow key chooses the framed first line; the next ones
      // move on from it.
      for (const Step& step : {Step{"Down", 0}, Step{"Down", 1}, Step{"Down", 2}, Step{"Up", 1}}) {
        SCOPED_TRACE(step.key);
        x.Key(step.key);
        XDisplay::Pump(150);
        Shot(ScreenRectOf(list), "element_list_" + lang + "_" + std::to_string(++n) + step.key);
        ASSERT_EQ(list->ItemIndex(), step.current);
        for (int line = 0; line < 3; ++line) EXPECT_EQ(highlighted(line), line == step.current) << line;
      }
      // The first line without the focus: what the focus added is an
      // outline of the row, dotted (at least every other pixel of its
      // edge), and nothing inside it.
      const XDisplay::Pixels plain = x.Read(first);
      int edge = 0, inside = 0, edge_pixels = 0;
      for (int py = first.Top; py < first.Bottom; ++py)
        for (int px = first.Left; px < first.Right; ++px) {
          const bool on_edge = py == first.Top || py == first.Bottom - 1 || px == first.Left || px == first.Right - 1;
          edge_pixels += on_edge;
          if (framed.At(px, py) == plain.At(px, py)) continue;
          (on_edge ? edge : inside) += 1;
        }
      EXPECT_EQ(inside, 0) << "the focused line is filled or drawn over, not outlined";
      EXPECT_GE(edge * 2 + 4, edge_pixels) << edge << " of " << edge_pixels << " edge pixels show the focus";
      driven = true;
      x.Key("Escape");
      XDisplay::Pump(150);
    });
    f().sb_listClick(nullptr);
    EXPECT_TRUE(driven);
  }
  FrmQXEdytor = nullptr;
}

// Closing the list at once with nothing chosen, by F2 or by a click on
// "Ok": the list closes with "nothing chosen", no element is selected and
// no element's dialog opens.
TEST_F(MouseUser, ElementListClosedAtOnceChangesNothing) {
  Editor();
  auto text = std::make_unique<TextStatic>();
  text->SetText("Cena");
  f().label.elements.push_back(std::move(text));
  f().label.elements.push_back(std::make_unique<Line>());
  d_lista = new Td_lista(nullptr);
  FrmQXEdytor = form.get();
  int result = 0;
  const auto run = f().run_list_dialog;
  f().run_list_dialog = [&](TPoint corner) { return result = run(corner); };
  for (const char* how : {"F2", "Ok"}) {
    SCOPED_TRACE(how);
    result = 0;
    bool closed = false;
    DriveNextModal(
        [&](TCustomForm* dialog) {
          XDisplay::Pump(300);
          ASSERT_EQ(d_lista->lb_lista->Items()->Count(), 2);
          if (std::string(how) == "F2") x.Key("F2");
          else x.Click(CentreOf(d_lista->sb_ok));
          closed = ProcessMessagesUntil([&] { return dialog->ModalResult() != mrNone; }, 5000);
        },
        Td_lista::kNothingChosen);
    // Taken only if an element's dialog opens.
    bool element_dialog = false;
    DriveNextModal([&](TCustomForm*) { element_dialog = true; });
    f().sb_listClick(nullptr);
    ClearModalDrivers();
    EXPECT_TRUE(closed) << "the list stayed open";
    EXPECT_EQ(result, Td_lista::kNothingChosen);
    EXPECT_FALSE(element_dialog) << "an element's dialog opened";
    EXPECT_EQ(f().selected_index, 255);
    for (const auto& e : f().label.elements) EXPECT_EQ(e->selected, 0);
  }
  FrmQXEdytor = nullptr;
}

// Every opening of the element list shows its first line at the top, with
// the focus outline on it in view, however the last opening left the list
// scrolled: by the keyboard (End twice, then Esc) or by the wheel, a click
// on a line and Ok, which opens that line's element.
TEST_F(MouseUser, ElementListOpensWithItsFirstLineAtTheTop) {
  Editor();
  TextsLabel(40);
  FrmQXEdytor = form.get();
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "EN" : "PL");
    const std::string lang = english ? "en" : "pl";
    std::unique_ptr<ShippedEnglishTexts> en;
    if (english) en = std::make_unique<ShippedEnglishTexts>();
    delete d_lista;
    d_lista = new Td_lista(nullptr);
    struct Leave {
      const char* how;
      std::function<int(TListBox*)> scroll;  // answers the element it opens, or 0
    };
    const Leave leaves[] = {
        {"End, End, Esc",
         [&](TListBox* list) {
           x.Key("End");
           x.Key("End");
           EXPECT_TRUE(ProcessMessagesUntil([&] { return list->TopIndex() > 0; }, 5000)) << "End left the top";
           x.Key("Escape");
           return 0;
         }},
        {"wheel, click, Ok",
         [&](TListBox* list) {
           // More notches than the list has to go: it ends at its last line.
           for (int notch = 0; notch < 20; ++notch) x.Click(CentreOf(list), 5);
           const int last = list->Items()->Count() - 1;
           EXPECT_TRUE(ProcessMessagesUntil(
               [&] { return LineOnScreen(list, last).Bottom <= ScreenRectOf(list).Bottom + 1; }, 5000))
               << "the wheel did not take the list to its end";
           const int line = list->TopIndex() + 2;
           const TRect r = LineOnScreen(list, line);
           x.Click(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
           EXPECT_TRUE(ProcessMessagesUntil([&] { return list->ItemIndex() == line; }, 5000));
           x.Click(CentreOf(d_lista->sb_ok));
           return line + 1;
         }},
    };
    for (const Leave& leave : leaves) {
      SCOPED_TRACE(leave.how);
      int expected = -1;
      const int opened = OpenElementList([&](TCustomForm*, TListBox* list) { expected = leave.scroll(list); });
      EXPECT_EQ(opened, expected);
      OpenElementList([&](TCustomForm* dialog, TListBox* list) {
        EXPECT_EQ(list->TopIndex(), 0);
        EXPECT_TRUE(ProcessMessagesUntil([&] { return OutlineInView(list, 0); }, 5000))
            << "the first line's focus outline is not in view";
        Shot(ScreenRectOf(dialog), "element_list_reopened_" + lang);
        x.Key("Escape");
      });
    }
  }
  FrmQXEdytor = nullptr;
}

// The first navigation key at an opening chooses the outlined first line,
// whichever key it is; the next keys move on from there. F2 then opens the
// chosen line's element.
TEST_F(MouseUser, ElementListFirstKeyChoosesTheOutlinedLine) {
  Editor();
  TextsLabel(40);
  FrmQXEdytor = form.get();
  struct Case {
    std::vector<const char*> keys;
    int element;
  };
  const Case cases[] = {
      {{"Down"}, 1},           {{"Up"}, 1},           {{"Home"}, 1},
      {{"End"}, 1},            {{"Page_Up"}, 1},      {{"Page_Down"}, 1},
      {{"Down", "Down"}, 2},   {{"End", "End"}, 40},  {{"Page_Down", "Down"}, 2},
      {{"End", "End", "Up"}, 39},
  };
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "EN" : "PL");
    std::unique_ptr<ShippedEnglishTexts> en;
    if (english) en = std::make_unique<ShippedEnglishTexts>();
    delete d_lista;
    d_lista = new Td_lista(nullptr);
    for (const Case& c : cases) {
      std::string keys;
      for (const char* k : c.keys) keys += std::string(keys.empty() ? "" : " ") + k;
      SCOPED_TRACE(keys);
      // The keys reach the list in order, F2 last.
      const int opened = OpenElementList([&](TCustomForm*, TListBox*) {
        for (const char* k : c.keys) x.Key(k);
        x.Key("F2");
      });
      EXPECT_EQ(opened, c.element);
    }
  }
  FrmQXEdytor = nullptr;
}
