/*
 * Puts a filter panel on a form and gives tests short ways to add buttons, find points on them and
 * measure text. The panel gets its parent and size before the form is shown, and the relayout
 * count is cleared last, so a test counts only the layouts it causes itself. Points come from the
 * panel's own part rectangles, moved into client coordinates, so they hold only until the next
 * layout or scroll. Nothing here writes to the log; handlers attached by a test fill it.
 */
#pragma once
// Test helpers: a filter panel on a shown form, with a log of its events.
#include <memory>
#include <string>
#include <vector>

#include "lib/bars/filter_panel.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/test_support.h"
#include "platform/rtl/conversions.h"

// Records relayouts and single-button repaints.
class TRecordingFilterPanel : public TMAdvFilterPanel {
 public:
  explicit TRecordingFilterPanel(TComponent* owner) : TMAdvFilterPanel(owner) {}
  // Counts first and then runs the real layout, so button rectangles stay correct while a test
  // counts.
  void CalcAutoRange() override {
    ++relayouts;
    TMAdvFilterPanel::CalcAutoRange();
  }
  void Reset() { relayouts = 0; }
  int relayouts = 0;
};

struct PanelOnForm {
  explicit PanelOnForm(int width = 300, int height = 100, bool show = true) {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, width + 60, height + 80);
    panel = new TRecordingFilterPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, width, height);
    if (show) form->Show();
    panel->Reset();
  }
  // The form owns the panel and frees it too. A test that frees the form itself must set form to
  // null, which makes this delete do nothing.
  ~PanelOnForm() { delete form; }
  PanelOnForm(const PanelOnForm&) = delete;
  PanelOnForm& operator=(const PanelOnForm&) = delete;

  TMFilterButton* Add(const AnsiString& caption, const AnsiString& text, bool editable = false) {
    TMFilterButton* b = panel->Buttons()->Add();
    b->SetCaption(caption);
    b->SetText(text);
    b->SetEditable(editable);
    return b;
  }
  TMFilterButton* Btn(int i) { return panel->Buttons()->GetButtons(i); }
  // A point inside a part of a button, in client coordinates.
  TPoint PartCentre(int i, TMAdvFilterPanel::TMFilterButtonPart part) {
    auto p = panel->RecalculateBtnParts(Btn(i));
    // A part other than close, text or caption falls through to the whole button rectangle.
    TRect r = part == TMAdvFilterPanel::fbpClose ? p.Close
              : part == TMAdvFilterPanel::fbpText  ? p.Text
              : part == TMAdvFilterPanel::fbpCaption ? p.Caption
                                                     : Btn(i)->BtnRect;
    panel->TotalRect2ClientRect(r);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  int TextWidth(TFont* font, const AnsiString& s) {
    HDC dc = CreateCompatibleDC(nullptr);
    int w = 0;
    {
      TCanvas* c = dc;
      c->SetFont(font);
      w = c->TextWidth(s);
    }
    DeleteDC(dc);
    return w;
  }

  TForm* form;
  TRecordingFilterPanel* panel;
  std::vector<std::string> log;
};
