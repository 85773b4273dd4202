/*
 * Draws and drives a menu bar whose root items come from a TMainMenu template. Measuring fills two
 * lists, widths and accelerator characters, with one entry per root item. Painting, hit testing
 * and the Alt short cuts then read those lists by the same index, so they depend on a measuring
 * pass after the template changes. The selected root item is kept in the Tag of the template's
 * root, not in the bar. Gaining the focus opens the drop-downs and losing it closes them, unless a
 * menu command is executing.
 */
#include "lib/bars/mok_menu.h"

#include "lib/bars/mok_menu_text.h"
#include "lib/bars/mok_sub_menu.h"

#include <algorithm>

#include "lib/errors/em_exception.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/forms.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/threads.h"

namespace {

using namespace mok_menu_text;

constexpr int kGrowth = 100;

// The Alt short cuts of a bar. The form owns the list, so that the form's
// short-cut handling finds it, but the list belongs to the bar: it says it
// has a parent so that the form does not write it into its form file (where
// it would come back as a second, stray list).
class TMokMenuAccelList : public TActionList {
 public:
  explicit TMokMenuAccelList(TComponent* owner) : TActionList(owner) {}
  bool HasParent() const override { return true; }
};

}  // namespace

TMokMenu::TMokMenu(TComponent* owner) : TAutoSizeControl(owner) {
  // The lists must exist before the sizing calls further down, because measuring clears and
  // refills widths_ and accels_.
  widths_ = std::make_unique<TVexListOfIntegers>(kGrowth);
  accels_ = std::make_unique<TVexListOfIntegers>(kGrowth);
  reopenPath_ = std::make_unique<TVexListOfIntegers>(kGrowth);
  ResetItemClick();
  SetColor(clBtnFace);
  SetParentColor(true);
  SetBounds(Left(), Top(), 150, 29);
  SetAlign(alTop);
  SetTabStop(false);
  SetAutoSize(true);
  AdjustSize();
}

TMokMenu::~TMokMenu() {
  *gone_ = true;
  // The state is marked as destroying before CloseUp and the clean-up below run, so that code
  // testing it sees a bar that is going away.
  Destroying();
  executing_ = 0;
  CloseUp(0);
  StopMenuTimer();
  if (template_) {
    template_->RemoveFreeNotification(this);
    // The template may carry a handler that belongs to someone else, so only one bound to this bar
    // is cleared. Left in place, it would call into a deleted object.
    if (template_->OnChange.Data == this) template_->OnChange.Clear();
  }
  if (pictureList_) pictureList_->RemoveFreeNotification(this);
  if (actions_) {
    // The notification is taken back first, so that the delete below does not come back through
    // Notification while the bar is half torn down.
    actions_->RemoveFreeNotification(this);
    // The form owns this list and usually outlives the bar. Without the delete, its actions would
    // keep the Alt keys of a bar that no longer exists.
    delete actions_;
    actions_ = nullptr;
  }
}

void TMokMenu::Published(TPublisher<TMokMenu>& p) {
  p.Component<TMainMenu>("MenuTemplate", &TMokMenu::MenuTemplate, &TMokMenu::SetMenuTemplate);
  p.Component<TMPicList>("PictureList", &TMokMenu::PictureList, &TMokMenu::SetPictureList);
  // A value equal to its Default is left out of the form file, so each Default has to match the
  // start value of its field. If they differed, that value would be lost on the next load.
  p.Integer("Margins", &TMokMenu::Margins, &TMokMenu::SetMargins).Default(16);
  p.Integer("IconWidth", &TMokMenu::IconWidth, &TMokMenu::SetIconWidth).Default(16);
  p.Integer("IconHeight", &TMokMenu::IconHeight, &TMokMenu::SetIconHeight).Default(16);
  p.Boolean("RoundedEdges", &TMokMenu::RoundedEdges, &TMokMenu::SetRoundedEdges).Default(0);
  p.Event("OnDefocus", &TMokMenu::OnDefocus);
  p.Event("OnBeforeExecute", &TMokMenu::OnBeforeExecute);
  p.Event("OnAfterExecute", &TMokMenu::OnAfterExecute);
  p.Integer("BorderWidth", &TMokMenu::BorderWidth, &TMokMenu::SetBorderWidth).Default(0);
  p.Integer("BorderMargins", &TMokMenu::BorderMargins, &TMokMenu::SetBorderMargins).Default(0);
  p.Integer("SeparatorHeight", &TMokMenu::SeparatorHeight, &TMokMenu::SetSeparatorHeight).Default(9);
  p.Enum("MenuDrawStyle", {"mendsClassic", "mendsAero"}, &TMokMenu::MenuDrawStyle, &TMokMenu::SetMenuDrawStyle)
      .Default(mendsClassic);
  p.Integer("MoreHeight", &TMokMenu::MoreHeight, &TMokMenu::SetMoreHeight).Default(2);
  // The stored defaults are the start values, so that any other colour,
  // black included, is written and comes back.
  p.Color("SelBkColor", &TMokMenu::SelBkColor, &TMokMenu::SetSelBkColor).Default(kDefaultSelBkColor);
  p.Color("DisabledFgColor", &TMokMenu::DisabledFgColor, &TMokMenu::SetDisabledFgColor).Default(clGrayText);
  p.Color("BorderColor", &TMokMenu::BorderColor, &TMokMenu::SetBorderColor).Default(clBtnShadow);
}

// ---------------------------------------------------------------------------
// Helpers other controls use too.

AnsiString TMokMenu::ProcessAmpText(const AnsiString& text, bool process, char& accel, TCanvas* canvas,
                                    int* underlineStart, int* underlineEnd) {
  // Strips the "&" marks and finds the accelerator, the character after the first single "&". For
  // example "A&&B&C" becomes "A&BC" with accel 'C': the first pair leaves one "&" and moves pos to
  // 2, the next mark is erased at index 3. Without a mark accel stays 0 and the underline
  // positions stay -1. With process false the text comes back untouched.
  accel = 0;
  if (underlineStart) *underlineStart = -1;
  if (underlineEnd) *underlineEnd = -1;
  AnsiString s = text;
  if (!process) return s;
  long pos = 0;
  for (;;) {
    const auto amp = s.find('&', static_cast<size_t>(pos));
    if (amp == AnsiString::npos) {
      pos = -1;
      break;
    }
    pos = static_cast<long>(amp);
    s.erase(amp, 1);
    // For "Save&" the erase leaves "Save" and amp is 4, equal to the size. There is no character
    // to underline, and the test must come before s[amp] is read.
    if (amp >= s.size()) {  // a trailing "&"
      pos = -1;
      break;
    }
    if (s[amp] != '&') break;
    ++pos;  // a doubled "&" leaves one literal "&"
  }
  if (pos >= 0) {
    accel = s[static_cast<size_t>(pos)];
    if (canvas) {
      // The underline runs from the width of the text before the accelerator to the width
      // including it, both in pixels from the start of the text. Without a canvas only the
      // character is reported.
      if (underlineStart) *underlineStart = canvas->TextWidth(s.substr(0, static_cast<size_t>(pos)));
      if (underlineEnd) *underlineEnd = canvas->TextWidth(s.substr(0, static_cast<size_t>(pos) + 1));
    }
  }
  return s;
}

// Finds where the font puts its underscore by drawing one and looking at the pixels. underlineTop
// is the first dark row and underlineBottom the row after the last dark one, so the pair can be
// used directly as a rectangle. A null font gives height 1, top -1 and bottom 0.
void TMokMenu::ComputeFontSizes(const TFont* font, int& textHeight, int& underlineTop, int& underlineBottom) {
  textHeight = 1;
  underlineTop = -1;
  underlineBottom = -1;
  if (!font) {
    underlineBottom = 0;
    return;
  }
  TBitmap measure(1, 1);
  TCanvas* mc = measure.Canvas();
  mc->SetFont(font);
  textHeight = std::max(1, mc->TextHeight("Wg_"));
  const int w = std::max(1, mc->TextWidth("_"));

  // Twice the text height leaves room for an underscore that sits below the normal line.
  TBitmap bmp(w, 2 * textHeight);
  bmp.SetPixelFormat(pf24bit);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, w, 2 * textHeight));
  c->SetFont(font);
  c->Font()->SetColor(clBlack);
  c->TextOut(0, 0, "_");
  // One column in the middle of the glyph is enough, and it keeps clear of blank space at the
  // sides.
  const int x = w / 2;
  for (int y = 0; y < 2 * textHeight; ++y) {
    const bool white = (ColorToRGB(c->Pixels[x][y]) & 0xFFFFFF) == 0xFFFFFF;
    if (underlineTop < 0) {
      if (!white) underlineTop = y;
    } else if (white) {
      underlineBottom = y;
      break;
    }
  }
  // Keeps the line at least one row high. It also covers a dark run that reaches the end of the
  // bitmap, and a glyph with no dark pixel, which gives -1 and 0 as for a null font.
  if (underlineBottom < underlineTop + 1) underlineBottom = underlineTop + 1;
}

namespace {

void EdgePen(TCanvas* c) {
  c->Pen()->SetMode(pmCopy);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
}

// Starts at the bottom left and goes round clockwise, so the first colour takes the left and top
// sides and the second the right and bottom. Passing light then dark looks raised, the reverse
// looks sunken.
void EdgePath(TCanvas* c, const TRect& r, TColor first, TColor second) {
  c->MoveTo(r.Left, r.Bottom);
  c->Pen()->SetColor(first);
  c->LineTo(r.Left, r.Top);
  c->LineTo(r.Right, r.Top);
  c->Pen()->SetColor(second);
  c->LineTo(r.Right, r.Bottom);
  c->LineTo(r.Left, r.Bottom);
}

}  // namespace

void TMokMenu::DrawMenuItemEdge(TCanvas* canvas, const TRect& r, bool raised) {
  EdgePen(canvas);
  const TColor white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  EdgePath(canvas, r, raised ? white : black, raised ? black : white);
}

void TMokMenu::DrawMenuItemAeroEdge(TCanvas* canvas, const TRect& r, TColor color) {
  EdgePen(canvas);
  EdgePath(canvas, r, color, color);
}

// Draws the square edge first, then wipes each corner with the background and puts a short
// diagonal there. The background is read from the canvas brush, so the caller has to set the brush
// to the bar's colour beforehand.
void TMokMenu::DrawMenuItemRoundedEdge(TCanvas* c, const TRect& r, bool raised) {
  const TColor dark = RGB(127, 127, 127), light = RGB(255, 255, 255), middle = RGB(191, 191, 191);
  const TColor bg = c->Brush()->Color();
  EdgePen(c);
  EdgePath(c, r, raised ? light : dark, raised ? dark : light);
  const int l = r.Left, t = r.Top, rt = r.Right, b = r.Bottom;
  // top left
  c->Pen()->SetColor(bg);
  c->MoveTo(l, t + 4);
  c->LineTo(l, t);
  c->LineTo(l + 5, t);
  c->FillRect(Rect(l + 1, t + 1, l + 3, t + 3));
  c->Pen()->SetColor(raised ? light : dark);
  c->MoveTo(l + 1, t + 4);
  c->LineTo(l + 1, t + 3);
  c->LineTo(l + 3, t + 1);
  c->LineTo(l + 5, t + 1);
  // top right
  c->Pen()->SetColor(bg);
  c->MoveTo(rt, t + 4);
  c->LineTo(rt, t);
  c->LineTo(rt - 5, t);
  c->FillRect(Rect(rt - 2, t + 1, rt, t + 3));
  // At this corner and the bottom left one the light and dark sides meet, so a middle grey joins
  // them.
  c->Pen()->SetColor(middle);
  c->MoveTo(rt - 1, t + 4);
  c->LineTo(rt - 1, t + 3);
  c->LineTo(rt - 3, t + 1);
  c->LineTo(rt - 5, t + 1);
  // bottom right
  c->Pen()->SetColor(bg);
  c->MoveTo(rt, b - 4);
  c->LineTo(rt, b);
  c->LineTo(rt - 5, b);
  c->FillRect(Rect(rt - 2, b - 2, rt, b));
  c->Pen()->SetColor(raised ? dark : light);
  c->MoveTo(rt - 1, b - 4);
  c->LineTo(rt - 1, b - 3);
  c->LineTo(rt - 3, b - 1);
  c->LineTo(rt - 5, b - 1);
  // bottom left
  c->Pen()->SetColor(bg);
  c->MoveTo(l, b - 4);
  c->LineTo(l, b);
  c->LineTo(l + 5, b);
  c->FillRect(Rect(l + 1, b - 2, l + 3, b));
  c->Pen()->SetColor(middle);
  c->MoveTo(l + 1, b - 4);
  c->LineTo(l + 1, b - 3);
  c->LineTo(l + 3, b - 1);
  c->LineTo(l + 5, b - 1);
}

// ---------------------------------------------------------------------------
// Properties.

void TMokMenu::SetMenuTemplate(TMainMenu* value) {
  if (value == template_) return;
  // The pending click and the open drop-downs refer to items of the old template, so both are
  // dropped while template_ still points to it.
  ResetItemClick();
  CloseUp(0);
  if (template_) {
    if (template_->OnChange.Data == this) template_->OnChange.Clear();
    template_->RemoveFreeNotification(this);
  }
  template_ = value;
  if (template_) {
    template_->FreeNotification(this);
    // The change event holds a single handler. The bar takes it only when it is free, and leaves
    // it alone at design time, so a handler set by the program stays in force.
    if (!Designing() && !template_->OnChange) {
      template_->OnChange = Bind(this, &TMokMenu::MenuTemplateChange);
    }
  }
  // The hot index counted items of the old template and means nothing in the new one.
  hotIndex_ = -1;
  ComputeItemWidthsAndHeights(true);
  AdjustSize();
}

void TMokMenu::SetPictureList(TMPicList* value) {
  if (value == pictureList_) return;
  if (pictureList_) pictureList_->RemoveFreeNotification(this);
  pictureList_ = value;
  if (value) value->FreeNotification(this);
}

void TMokMenu::Notification(TComponent* component, TOperation operation) {
  TAutoSizeControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == template_) {
    // The template goes, its items may be gone already: the drop-downs
    // close without reading them, and no path is kept to reopen.
    ResetItemClick();
    // Cleared before the sub-menus are freed, so that code running during that step finds no
    // template instead of one being destroyed.
    template_ = nullptr;
    FreeSubMenusDownTo(0);
    reopenPath_->Clear();
    StopMenuTimer();
    hotIndex_ = -1;
    if (Alive()) {
      ComputeItemWidthsAndHeights(true);
      AdjustSize();
    }
  }
  if (component == pictureList_) {
    pictureList_ = nullptr;
    if (Alive()) Invalidate();
  }
  // If the form frees the list first, the pointer is cleared here, which keeps the destructor from
  // deleting it a second time.
  if (component == actions_) actions_ = nullptr;
}

void TMokMenu::SetMargins(int value) {
  if (value == margins_) return;
  // Values out of range are pulled to the nearest limit, not refused: 5000 becomes 1000.
  margins_ = std::clamp(value, 0, 1000);
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetIconWidth(int value) {
  if (value == iconWidth_) return;
  iconWidth_ = std::clamp(value, 1, 100);
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetIconHeight(int value) {
  if (value == iconHeight_) return;
  iconHeight_ = std::clamp(value, 1, 100);
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetRoundedEdges(bool value) {
  if (value == roundedEdges_) return;
  roundedEdges_ = value;
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetBorderWidth(int value) {
  // Clamped before the comparison, so asking for 50 when the width is already 10 changes nothing
  // and causes no new layout.
  value = std::clamp(value, 0, 10);
  if (value == borderWidth_) return;
  borderWidth_ = value;
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetBorderMargins(int value) {
  value = std::clamp(value, 0, 10000);
  if (value == borderMargins_) return;
  borderMargins_ = value;
  // The margins only shorten the band at its two ends. The bar's height stays the same, and
  // without a band there is nothing to repaint.
  if (borderWidth_ > 0) Invalidate();
}

void TMokMenu::SetSeparatorHeight(int value) {
  // Keeps the height between 1 and 99. The bar's own painting does not use it, so no repaint is
  // asked for.
  if (value <= 0) value = 1;
  if (value >= 100) value = 99;
  separatorHeight_ = value;
}

void TMokMenu::SetMenuDrawStyle(TMokMenuDrawStyle value) {
  drawStyle_ = value;
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetMoreHeight(int value) {
  value = std::clamp(value, 0, 100);
  if (value == moreHeight_) return;
  moreHeight_ = value;
  AdjustSize();
  Invalidate();
}

void TMokMenu::SetSelBkColor(TColor value) {
  selBkColor_ = value;
  Invalidate();
}

void TMokMenu::SetDisabledFgColor(TColor value) {
  disabledFgColor_ = value;
  Invalidate();
}

void TMokMenu::SetBorderColor(TColor value) {
  borderColor_ = value;
  AdjustSize();
  Invalidate();
}

void TMokMenu::FontChanged() {
  TAutoSizeControl::FontChanged();
  AdjustSize();
  Invalidate();
}

void TMokMenu::MenuTemplateChange(TObject* /*sender*/, TMenuItem* /*item*/, bool rebuild) {
  if (!Alive()) return;
  // A sub-menu must never show the children of an item that left the tree.
  if (rebuild)
    for (int k = 0; k < GetSubMenuCount(); ++k)
      if (!ItemAlive(GetSubMenu(k)->TemplateItem())) {
        // Frees from the first stale level k on, since deeper levels hang below it. The loop has
        // to stop here because the sub-menu at k is gone.
        FreeSubMenusDownTo(k);
        break;
      }
  AdjustSize();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Measuring and geometry.

int TMokMenu::RootCount() const { return template_ ? template_->Items()->Count() : 0; }

// Bounded by the measured list, not by the template, as the two can differ in length until the
// next measuring pass. An unknown index has width 0.
int TMokMenu::RootWidth(int index) const {
  return index >= 0 && index < widths_->GetCount() ? widths_->GetValues(index) : 0;
}

char TMokMenu::RootAccel(int index) const {
  return index >= 0 && index < accels_->GetCount() ? static_cast<char>(accels_->GetValues(index)) : 0;
}

int TMokMenu::RootTag() const {
  const int n = RootCount();
  if (n == 0) return 0;
  // The Tag can hold any number, so it is pulled into the valid range for reading: with 3 items a
  // Tag of 7 gives 2. The return for an empty menu must come first, as clamp needs a lower limit
  // that is not above the upper one.
  return static_cast<int>(std::clamp<std::intptr_t>(template_->Items()->Tag(), 0, n - 1));
}

bool TMokMenu::Selectable(int index) const {
  if (index < 0 || index >= RootCount()) return false;
  TMenuItem* item = template_->Items()->Items(index);
  // A caption of a single "-" marks a separator. Disabled items still count as selectable.
  return item->Visible() && Trimmed(CaptionOf(item)) != "-";
}

// Measures and paints with the same code, so that the layout and the drawn text follow one
// formula. Painting needs underlineTop_ and underlineBottom_ from an earlier measuring pass.
void TMokMenu::SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accel, bool paint,
                               const AnsiString& caption) {
  int ulStart = -1, ulEnd = -1;
  if (paint) {
    TFontStyles st = canvas->Font()->Style();
    // An underlined or struck out font would hide which letter is the accelerator, so both styles
    // are removed before drawing.
    st >> fsUnderline >> fsStrikeOut;
    canvas->Font()->SetStyle(st);
  }
  const AnsiString text = ProcessAmpText(Trimmed(caption), true, accel, paint ? canvas : nullptr,
                                         paint ? &ulStart : nullptr, paint ? &ulEnd : nullptr);
  const int textTop = y + (height - canvas->TextHeight("Wg")) / 2;
  const int textLeft = x + margins_ + 1;
  if (paint) {
    canvas->TextOut(textLeft, textTop, text);
    if (ulStart >= 0 && ulStart < ulEnd) {
      const TColor oldColor = canvas->Brush()->Color();
      const TBrushStyle oldStyle = canvas->Brush()->Style();
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(canvas->Font()->Color());
      // The accelerator line is a filled rectangle in the text colour. The brush is put back
      // afterwards, since the caller still relies on its background colour.
      canvas->FillRect(Rect(textLeft + ulStart, textTop + underlineTop_, textLeft + ulEnd, textTop + underlineBottom_));
      canvas->Brush()->SetColor(oldColor);
      canvas->Brush()->SetStyle(oldStyle);
    }
  }
  // Margins on both sides plus one spare pixel each: a text of 30 pixels with margins of 16 gives
  // 30 + 32 + 2 = 64.
  width = canvas->TextWidth(text) + 2 * margins_ + 2;
}

// Measures all root items again, then brings the Alt actions and the selected index into line with
// them. The old widths are kept to tell whether a repaint is needed.
void TMokMenu::ComputeItemWidthsAndHeights(bool forceRepaint) {
  std::vector<int> old;
  for (int i = 0; i < widths_->GetCount(); ++i) old.push_back(widths_->GetValues(i));
  int textHeight = 1;
  ComputeFontSizes(Font(), textHeight, underlineTop_, underlineBottom_);
  barHeight_ = textHeight + moreHeight_ + 3;

  widths_->Clear();
  accels_->Clear();
  std::vector<bool> visible;
  if (template_) {
    TBitmap measure(1, 1);
    TCanvas* c = measure.Canvas();
    c->SetFont(Font());
    int x = 1;
    for (int i = 0; i < RootCount(); ++i) {
      TMenuItem* item = template_->Items()->Items(i);
      int w = 0;
      char accel = 0;
      if (item->Visible()) {
        SizeOrPaintItem(c, x, 0, w, barHeight_, accel, false, CaptionOf(item));
        x += w;
      }
      visible.push_back(item->Visible());
      // Hidden items get an entry too, with width 0 and no accelerator, so that an index means the
      // same item in both lists and in the template.
      widths_->Add(w);
      // Goes through unsigned char so that characters above 127 are stored as positive numbers.
      accels_->Add(static_cast<unsigned char>(LowerAccel(accel)));
    }
  }
  if (!forceRepaint) {
    forceRepaint = static_cast<int>(old.size()) != widths_->GetCount();
    for (int i = 0; !forceRepaint && i < widths_->GetCount(); ++i) forceRepaint = old[i] != widths_->GetValues(i);
  }
  if (forceRepaint) Invalidate();

  TCustomForm* form = GetParentForm(this);
  // The actions need a living form at run time. Until the bar has one, only the measuring above is
  // done, and the selected index is not corrected either.
  if (!form || Designing() || !Alive() || form->ComponentState().Contains(csDestroying)) return;
  if (!actions_) {
    actions_ = new TMokMenuAccelList(form);
    actions_->FreeNotification(this);
    actions_->OnExecute = Bind(this, &TMokMenu::ActionExecute);
  }
  int n = std::max(accels_->GetCount(), actions_->ActionCount());
  for (int k = 0; k < n; ++k) {
    if (k < accels_->GetCount()) {
      TCustomAction* a;
      if (k < actions_->ActionCount()) {
        a = static_cast<TCustomAction*>(actions_->Actions(k));
      } else {
        a = new TCustomAction(nullptr);
        a->SetActionList(actions_);
      }
      // The actions have no handler of their own, as the list's OnExecute does the work. Without
      // this they would be disabled.
      a->SetDisableIfNoHandler(false);
      a->SetEnabled(true);
      a->SetVisible(true);
      const char ch = static_cast<char>(accels_->GetValues(k));
      // Action k stands for root item k. An item without an accelerator keeps its action with an
      // empty short cut, so the numbering has no gaps.
      a->SetShortCut(ch ? TextToShortCut(AnsiString("Alt+") + ch) : 0);
    } else {
      // Deleting an action moves the later ones down, so k and n both step back. With 5 actions
      // and 3 items, index 3 is deleted twice and n ends at 3.
      delete actions_->Actions(k);
      --k;
      --n;
    }
  }
  if (template_ && RootCount() > 0) {
    const std::intptr_t tag = template_->Items()->Tag();
    const int count = RootCount();
    auto vis = [&](std::intptr_t i) { return i >= 0 && i < count && visible[static_cast<size_t>(i)]; };
    // Moves the selection off an item that is hidden or does not exist. The nearest visible item
    // to the right is tried first, then to the left: with only 0 and 3 visible, a Tag of 1 becomes
    // 3. If nothing is visible it becomes 0.
    if (!vis(tag)) {
      std::intptr_t pick = 0;
      bool found = false;
      for (std::intptr_t i = std::max<std::intptr_t>(tag + 1, 0); i < count && !found; ++i)
        if (vis(i)) pick = i, found = true;
      for (std::intptr_t i = std::min<std::intptr_t>(tag - 1, count - 1); i >= 0 && !found; --i)
        if (vis(i)) pick = i, found = true;
      template_->Items()->SetTag(pick);
    }
  }
}

// Measures afresh before giving the height, so auto sizing works with the current font and
// captions. The width is left as proposed.
bool TMokMenu::CanAutoSize(int& /*newWidth*/, int& newHeight) {
  ComputeItemWidthsAndHeights(false);
  newHeight = barHeight_ + borderWidth_;
  return true;
}

TRect TMokMenu::RootItemRect(int index) const {
  TRect r(0, 0, 0, barHeight_);
  if (index >= 0 && index < widths_->GetCount() && index < RootCount()) {
    // Adds up the widths before the item, where hidden ones count 0: widths 40, 0 and 30 put item
    // 2 at 40 to 70. An invalid index gives a rectangle of zero width.
    for (int i = 0; i < index; ++i) r.Left += widths_->GetValues(i);
    r.Right = r.Left + widths_->GetValues(index);
  }
  return r;
}

TMenuItem* TMokMenu::TestMouseHit(int x, int y) {
  // While a command is executing no item can be hit. The border band below barHeight_ does not
  // count as part of any item.
  if (GetExecuting() || x <= 0 || y <= 0 || x > ClientWidth() - 1 || y > barHeight_ - 1) return nullptr;
  if (!template_ || !HandleAllocated()) return nullptr;
  int left = 1;
  const int n = std::min(widths_->GetCount(), RootCount());
  for (int i = 0; i < n; ++i) {
    const int w = widths_->GetValues(i);
    if (w > 0 && x >= left && x < left + w) return template_->Items()->Items(i);
    left += w;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Painting.

void TMokMenu::Paint() {
  TAutoSizeControl::Paint();
  TCanvas* c = Canvas();
  const TRect clip = c->ClipRect();
  c->SetFont(Font());
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(clip);
  if (borderWidth_ > 0) {
    TRect band(borderMargins_, barHeight_, ClientWidth() - borderMargins_, barHeight_ + borderWidth_);
    // The band is cut down to the clip rectangle, and nothing is drawn when they do not overlap.
    band.Left = std::max(band.Left, clip.Left);
    band.Top = std::max(band.Top, clip.Top);
    band.Right = std::min(band.Right, clip.Right);
    band.Bottom = std::min(band.Bottom, clip.Bottom);
    if (band.Left < band.Right && band.Top < band.Bottom) {
      c->Brush()->SetColor(borderColor_);
      c->FillRect(band);
    }
  }
  const bool aero = drawStyle_ == mendsAero;
  const TColor selTint = VexShiftColor(Color(), selBkColor_, 20, 0);
  const TColor hotTint = VexShiftColor(Color(), selBkColor_, 10, 0);
  const TColor edgeTint = VexShiftColor(Color(), selBkColor_, 30, 0);
  // The background and band are already drawn by now, so a bar without a template still shows as
  // an empty strip.
  if (!template_) return;
  const bool executing = GetExecuting();
  const bool focused = Focused();
  const bool capture = MouseCapture();
  const bool subOpen = GetSubMenuCount() > 0;
  const std::intptr_t tag = template_->Items()->Tag();
  // The template may have gained or lost items since the last measuring, so only items known to
  // both sides are painted.
  const int n = std::min(RootCount(), widths_->GetCount());
  for (int i = 0; i < n; ++i) {
    TMenuItem* item = template_->Items()->Items(i);
    if (!item->Visible()) continue;
    const TRect r = RootItemRect(i);
    if (!(r.Left <= clip.Right && clip.Left <= r.Right)) continue;
    const bool selected = i == tag;
    const bool enabled = item->Enabled();
    c->Brush()->SetStyle(bsSolid);
    if (aero) {
      c->Font()->SetColor(enabled ? Font()->Color() : disabledFgColor_);
      if (!executing && selected && focused) {
        c->Brush()->SetColor(selTint);
        c->FillRect(r);
      } else if (!executing && i == hotIndex_ && capture) {
        c->Brush()->SetColor(hotTint);
        c->FillRect(r);
      } else {
        c->Brush()->SetColor(Color());
      }
    } else if (selected && focused && !subOpen && !executing) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(r);
      c->Font()->SetColor(enabled ? clHighlightText : clGrayText);
    } else {
      c->Brush()->SetColor(Color());
      c->Font()->SetColor(enabled ? Font()->Color() : clGrayText);
    }
    int w = 0;
    char accel = 0;
    SizeOrPaintItem(c, r.Left + 1, 0, w, r.Bottom - r.Top, accel, true, CaptionOf(item));
    // Edges are drawn as lines on the right and bottom coordinates themselves, so the rectangle is
    // one pixel smaller to stay inside the item.
    const TRect e(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
    if (aero) {
      if (!executing && selected && focused && !subOpen) DrawMenuItemAeroEdge(c, e, edgeTint);
    } else {
      c->Font()->SetColor(Font()->Color());
      // The rounded edge wipes its corners with this brush colour, so it must be the bar's
      // background and not a highlight from the text step.
      c->Brush()->SetColor(Color());
      if (enabled) {
        if (selected)
          roundedEdges_ ? DrawMenuItemRoundedEdge(c, e, false) : DrawMenuItemEdge(c, e, false);
        else if (i == hotIndex_ && capture)
          roundedEdges_ ? DrawMenuItemRoundedEdge(c, e, true) : DrawMenuItemEdge(c, e, true);
      }
    }
  }
}

void TMokMenu::InvalidateRoot(int index) {
  if (!HandleAllocated() || index < 0 || index >= RootWidthCount()) return;
  InvalidateRect(RootItemRect(index), true);
}

// ---------------------------------------------------------------------------
// Alt short cuts and focus.

void TMokMenu::ActionExecute(TBasicAction* action, bool& handled) {
  handled = false;
  if (!IsNameOfObjectParentClass(action, "TCustomAction", true) || GetExecuting() || !CanFocus() || Designing() ||
      !Alive())
    return;
  // The index names an accelerator character, not the item to open. Several items can share a
  // letter, and the search below decides between them.
  const int k = static_cast<TContainedAction*>(action)->Index();
  if (k < 0 || k >= accels_->GetCount() || accels_->GetValues(k) == 0 || !template_) return;
  const int ch = accels_->GetValues(k);
  const int n = std::min(RootCount(), accels_->GetCount());
  if (n == 0) return;
  const int cur = RootTag();
  handled = true;
  int first = -1;
  // Starts after the current item and wraps round, so the current one is tried last. With 4 items,
  // 'f' on items 0 and 2 and item 0 current, the order is 1, 2, 3, 0 and item 2 is taken.
  for (int step = 1; step <= n; ++step) {
    const int i = (cur + step) % n;
    TMenuItem* item = template_->Items()->Items(i);
    if (accels_->GetValues(i) != ch || !item->Enabled() || !item->Visible()) continue;
    // Taking the focus runs the WM_SETFOCUS code in WndProc, which notes the previous control,
    // before any item is selected.
    if (!Focused()) SetFocus();
    if (first < 0) {
      first = i;
    } else {
      // A second match means the letter is shared, so the first match is selected with false as
      // the last argument. A unique match passes true.
      DoSelectItem(0, first, false);
      return;
    }
  }
  if (first >= 0)
    DoSelectItem(0, first, true);
  else
    handled = false;
}

// Remembers the control that had the focus, looked up by window handle in the form's tab order. A
// window that is not in that list leaves the earlier value as it was.
void TMokMenu::StorePrevControl(HWND h) {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  for (TWinControl* w : list)
    if (w != this && w->HandleAllocated() && w->Handle() == h) {
      prevControl_ = w;
      return;
    }
}

void TMokMenu::RefocusPrevControl() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  TWinControl* target = nullptr;
  // prevControl_ is only compared with the form's current controls and not read through, so one
  // that has left the form simply finds no match.
  for (TWinControl* w : list)
    if (w != this && w == prevControl_ && w->CanFocus()) {
      target = w;
      break;
    }
  // Falls back to the first control in tab order that is a tab stop and can take the focus.
  if (!target)
    for (TWinControl* w : list)
      if (w != this && w->TabStop() && w->CanFocus()) {
        target = w;
        break;
      }
  // A handler replaces the default action. It must move the focus itself, and it receives null
  // when no control was found.
  if (OnDefocus) {
    OnDefocus(this, target);
    return;
  }
  if (target) form->SetActiveControl(target);
}

void TMokMenu::WndProc(TMessage& message) {
  if (message.Msg == WM_SETFOCUS) {
    if (!GetExecuting() && Alive()) {
      // For WM_SETFOCUS, WParam is the window that is losing the focus. It is stored before
      // DropDown runs, as opening menus can move the focus again.
      StorePrevControl(reinterpret_cast<HWND>(message.WParam));
      DropDown();
      InvalidateRoot(RootTag());
    }
  } else if (message.Msg == WM_KILLFOCUS) {
    // While a command executes, losing the focus is expected and leaves the menus alone. A bar
    // that is being destroyed closes them in either case.
    if (!GetExecuting() || !Alive()) {
      CloseUp(0);
      if (Alive()) InvalidateRoot(RootTag());
    }
  }
  TAutoSizeControl::WndProc(message);
}

void TMokMenu::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    MokMenuGetDlgCode(message);
    return;
  }
  if (message.Msg == WM_TIMER) {
    // Timer messages end here and are not passed on to the base class.
    WMMenuTimer(message);
    return;
  }
  TAutoSizeControl::Dispatch(message);
}

void TMokMenu::MokMenuGetDlgCode(TMessage& message) {
  TAutoSizeControl::Dispatch(message);
  // The base class answers first and its flags are kept. The added ones make the dialog handling
  // send arrows, Tab and the other keys to the bar instead of using them to move between controls.
  message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
}

// A form file names its components by class, so this has to run before a form holding one of these
// classes is loaded.
void RegisterMenuBarClasses() { RegisterClasses<TMokMenu, TMainMenu, TMPicList>(); }
