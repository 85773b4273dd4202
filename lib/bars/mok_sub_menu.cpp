/*
 * Measures, places, scrolls, paints and hit-tests one drop-down window of the bar, which shows the
 * children of one template item. SetSubmenuPosAndSize leads the layout: it measures the children,
 * corrects the selection, fits the window into the parent's client area and, through CanAutoSize,
 * sets the scroll range. ItemRect and ScrollBtnRect build on those values, and painting and hit
 * tests on them in turn. The selection is the Tag of the shown item, shared with the bar, which
 * counts this window's items as level position_ + 1. Presses go to the bar's DoSelectItem and
 * click tracking, and the bar's timer drives placing and timed scrolling.
 */
#include "lib/bars/mok_sub_menu.h"

#include <algorithm>

#include "lib/bars/mok_menu.h"
#include "lib/bars/mok_menu_text.h"
#include "lib/controls/mok_painters.h"
#include "lib/controls/named_pictures.h"
#include "lib/foundation/class_tools.h"
#include "platform/gui/gdi.h"
#include "platform/rtl/threads.h"

using namespace mok_menu_text;

namespace {

constexpr int kGrowth = 100;
// A window that will not take its place is pushed again after this long.
constexpr std::uint64_t kRepushMs = 3000;
// Pixels moved by one DoScroll call.
constexpr int kScrollStep = 16;

}  // namespace

// The window enters itself in the bar's open list, so the engine creates it without keeping the
// pointer and later deletes it through that list. The position must be its index there, because
// the anchor is looked up at position - 1.
TMokSubMenu::TMokSubMenu(TComponent* owner, TMokMenu* menu, int position, TMenuItem* item)
    : TCustomControl(owner), menu_(menu), position_(position), item_(item) {
  accels_ = std::make_unique<TVexListOfIntegers>(kGrowth);
  widths_ = std::make_unique<TVexListOfIntegers>(kGrowth);
  // The look is read once, before the window (and its frame) is made.
  aero_ = menu->MenuDrawStyle() == mendsAero;
  // The inner border is drawn inside the client area, while the frame is the window's own and lies
  // outside it. Items 100 pixels wide therefore need a window of 102 in the Aero look and 106 in
  // the classic one.
  innerBorder_ = aero_ ? 1 : 0;
  frame_ = aero_ ? 0 : 3;
  SetParent(menu->Parent());
  SetColor(menu->Color());
  Font()->Assign(menu->Font());
  menu->subMenus_.push_back(this);
  SetSubmenuPosAndSize(true, true);
  SetVisible(true);
}

// Leaving the list here is what lets the engine's closing loop end, as that loop deletes the last
// entry until the list is short enough. The bar must still exist at this point.
TMokSubMenu::~TMokSubMenu() {
  auto& list = menu_->subMenus_;
  for (auto i = list.size(); i-- > 0;)
    if (list[i] == this) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

void TMokSubMenu::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.ExStyle |= WS_EX_TOOLWINDOW;
  params.WindowClass.style |= CS_SAVEBITS;
  // Must agree with frame_: the width reserved for the frame is 3 only when this style is set.
  if (!aero_) params.Style |= WS_DLGFRAME;
}

void TMokSubMenu::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    TCustomControl::Dispatch(message);
    // Without this flag dialog-style keyboard handling would take the arrow keys for moving the
    // focus.
    message.Result |= DLGC_WANTARROWS;
    return;
  }
  TCustomControl::Dispatch(message);
}

// An index outside the list gives 0, the same as an item without an accelerator; the bar's
// KeyPress ignores a 0 key, so neither can match.
char TMokSubMenu::Accel(int index) const {
  return index >= 0 && index < accels_->GetCount() ? static_cast<char>(accels_->GetValues(index)) : 0;
}

// The raw Tag, which may lie outside the children; users of it check the range themselves.
int TMokSubMenu::Selection() const { return static_cast<int>(item_->Tag()); }

bool TMokSubMenu::SelectableChild(int index) const {
  if (index < 0 || index >= item_->Count()) return false;
  TMenuItem* c = item_->Items(index);
  return c->Visible() && c->Enabled() && !IsSeparator(c);
}

// A hidden child has height 0 but keeps its index, so positions here and indexes in the template
// remain the same. The index must be valid.
int TMokSubMenu::ChildHeight(int index) const {
  TMenuItem* c = item_->Items(index);
  if (!c->Visible()) return 0;
  return IsSeparator(c) ? separatorHeight_ : itemHeight_;
}

// ---------------------------------------------------------------------------
// Pictures.

TMNamedPicture* TMokSubMenu::GetNamedPicture(const AnsiString& name) const {
  // A picture without a graphic counts as none, so that it neither opens the icon column nor hides
  // an image from the image list.
  if (Trimmed(name).empty() || !menu_->PictureList()) return nullptr;
  TMNamedPicture* p = menu_->PictureList()->FindPicture(name);
  return p && p->Picture() && p->Picture()->Graphic() ? p : nullptr;
}

// The nearest image list wins, starting at the shown item and going up through its parents.
TCustomImageList* TMokSubMenu::GetParentImages() const {
  for (TMenuItem* i = item_; i; i = i->Parent())
    if (i->SubMenuImages()) return i->SubMenuImages();
  return nullptr;
}

bool TMokSubMenu::CanDropDown(TMenuItem* item) { return HasVisibleChild(item); }

// ---------------------------------------------------------------------------
// Measuring.

void TMokSubMenu::ComputeMenuNeededSize() {
  accels_->Clear();
  widths_->Clear();
  TBitmap measure(1, 1);
  TCanvas* c = measure.Canvas();
  c->SetFont(Font());
  textHeight_ = std::max(1, c->TextHeight("Wg"));
  TCustomImageList* images = GetParentImages();
  iconColumn_ = false;
  // Decided before any width is taken, because SizeOrPaintItem moves the text to the right when
  // there is an icon column. One visible child with a usable picture or image is enough for the
  // whole sub-menu.
  for (int i = 0; i < item_->Count() && !iconColumn_; ++i) {
    TMenuItem* child = item_->Items(i);
    if (!child->Visible()) continue;
    if (GetNamedPicture(AnsiString(child->Name())))
      iconColumn_ = true;
    else if (child->ImageIndex() >= 0 && images && child->ImageIndex() < images->Count())
      iconColumn_ = true;
  }
  separatorHeight_ = menu_->SeparatorHeight();
  // With a text height of 16 and icons of 16 an item is max(21, 18) = 21 pixels high, and a scroll
  // button 21 * 2 / 3 = 14.
  itemHeight_ = std::max(textHeight_ + 5, menu_->IconHeight() + 2);
  scrollBtnHeight_ = std::max(itemHeight_ * 2 / 3, 10);
  // The minimum applies to the whole window, so borders and frame are taken off first: under a
  // root item 60 pixels wide the Aero look starts from 58.
  itemWidth_ = std::max(0, minWidth_ - 2 * (innerBorder_ + frame_));
  for (int i = 0; i < item_->Count(); ++i) {
    TMenuItem* child = item_->Items(i);
    int w = 0;
    char accel = 0;
    SizeOrPaintItem(c, innerBorder_, 0, w, 0, accel, false, CaptionOf(child), child->ImageIndex(), false,
                    iconColumn_ ? images : nullptr,
                    iconColumn_ ? GetNamedPicture(AnsiString(child->Name())) : nullptr);
    // Hidden children get entries too, which keeps both lists indexed like the template; only
    // visible ones widen the window.
    widths_->Add(w);
    accels_->Add(accel && child->Visible() && child->Enabled() ? static_cast<unsigned char>(LowerAccel(accel)) : 0);
    if (child->Visible()) itemWidth_ = std::max(itemWidth_, w);
  }
}

// Serves measuring and painting with the same layout rules, so that both agree on where the text
// starts. When measuring it sets width and accel and draws nothing; when painting, width is an
// input. A separator leaves width as it was.
void TMokSubMenu::SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accel, bool paint,
                                  const AnsiString& caption, int imageIndex, bool greyed, TCustomImageList* images,
                                  TMNamedPicture* picture) {
  const int margins = menu_->Margins();
  const int iconW = menu_->IconWidth();
  const int iconH = menu_->IconHeight();
  int sepLeft = aero_ ? x + 2 : x + 1;
  const int sepRight = aero_ ? x + width - 2 : x + width - 1;
  int textLeft = x + 1 + margins;
  int ulStart = -1, ulEnd = -1;
  TFontStyles stripped = canvas->Font()->Style();
  // The accelerator's underline is drawn by hand further down, so the font's own underline and
  // strike-out must not show in the text.
  stripped >> fsUnderline >> fsStrikeOut;
  if (paint) canvas->Font()->SetStyle(stripped);
  const AnsiString trimmed = Trimmed(caption);
  const AnsiString text = TMokMenu::ProcessAmpText(trimmed, true, accel, paint ? canvas : nullptr,
                                                   paint ? &ulStart : nullptr, paint ? &ulEnd : nullptr);
  if (iconColumn_) {
    // With margins and icons of 16 the column is max(9, 16) = 16 wide, the text starts at x + 24
    // rather than x + 17, and separators begin at x + 21, to the right of the icons.
    const int col = std::max(margins - 7, iconW);
    const TRect box = Bounds(x + 3 + (col - iconW) / 2, y + (height - iconH) / 2, iconW, iconH);
    if (paint) {
      if (picture) {
        TBitmap* bmp = picture->GetBmpRes(greyed ? static_cast<TMNamedPictureEffect>(1)
                                                 : static_cast<TMNamedPictureEffect>(0),
                                          canvas->Brush()->Color(), iconW, iconH);
        if (bmp) canvas->CopyRect(box, bmp->Canvas(), Rect(0, 0, iconW, iconH));
      } else if (images && imageIndex >= 0 && imageIndex < images->Count()) {
        const TColor back = ColorToRGB(canvas->Brush()->Color());
        TBitmap bmp(images->Width(), images->Height());
        TCanvas* bc = bmp.Canvas();
        bc->Brush()->SetStyle(bsSolid);
        bc->Brush()->SetColor(back);
        bc->FillRect(Rect(0, 0, bmp.Width(), bmp.Height()));
        images->GetBitmap(imageIndex, &bmp);
        // The bottom left pixel is taken as the image's transparent colour, and all pixels equal
        // to it become the item's background. Such pixels are also left out of the greying, which
        // would otherwise tint the background.
        const TColor key = ColorToRGB(bc->GetPixel(0, bmp.Height() - 1));
        for (int py = 0; py < bmp.Height(); ++py)
          for (int px = 0; px < bmp.Width(); ++px) {
            const TColor p = ColorToRGB(bc->GetPixel(px, py));
            if (p == key) {
              if (key != back) bc->SetPixel(px, py, back);
            } else if (greyed) {
              // Grey is the plain mean of the three channels: 200, 100 and 30 give 110.
              const int g = (GetRValue(p) + GetGValue(p) + GetBValue(p)) / 3;
              bc->SetPixel(px, py, RGB(g, g, g));
            }
          }
        // Stretching is left for images whose size differs from the icon box.
        if (box.Width() == bmp.Width() && box.Height() == bmp.Height())
          canvas->Draw(box.Left, box.Top, &bmp);
        else
          canvas->StretchDraw(box, &bmp);
      }
    }
    textLeft = std::max(textLeft, x + col + 8);
    sepLeft = std::max(sepLeft, x + col + 5);
  }
  if (trimmed == "-") {
    if (paint && sepLeft <= sepRight) {
      // The line runs at half the height. The classic look sets a white line directly below the
      // grey one, which gives an engraved groove.
      const int row = y + height / 2;
      canvas->Pen()->SetStyle(psSolid);
      canvas->Pen()->SetWidth(1);
      if (aero_) {
        canvas->Pen()->SetColor(canvas->Font()->Color());
        canvas->MoveTo(sepLeft, row);
        canvas->LineTo(sepRight, row);
      } else {
        canvas->Pen()->SetColor(RGB(128, 128, 128));
        canvas->MoveTo(sepLeft, row);
        canvas->LineTo(sepRight, row);
        canvas->Pen()->SetColor(RGB(255, 255, 255));
        canvas->MoveTo(sepLeft, row + 1);
        canvas->LineTo(sepRight, row + 1);
      }
    }
    return;
  }
  // The result does not depend on x, since textLeft contains it. With an icon column as above, a
  // text of 50, margins of 16 and a text height of 13 the width is 24 + 50 + 16 + 6 + 1 = 97.
  if (!paint) {
    // The right margin leaves room for the sub-menu arrow.
    width = textLeft + canvas->TextWidth(text) + margins + textHeight_ / 2 + 1 - x;
    return;
  }
  const int textTop = y + (height - textHeight_) / 2;
  canvas->Font()->SetStyle(stripped);
  canvas->TextOut(textLeft, textTop, text);
  // Without an accelerator the start stays -1 and nothing is drawn. The brush is put back
  // afterwards because the caller goes on using it.
  if (ulStart >= 0 && ulStart < ulEnd) {
    const TColor oldColor = canvas->Brush()->Color();
    const TBrushStyle oldStyle = canvas->Brush()->Style();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(canvas->Font()->Color());
    canvas->FillRect(Rect(textLeft + ulStart, textTop + menu_->UnderlineTop(), textLeft + ulEnd,
                          textTop + menu_->UnderlineBottom()));
    canvas->Brush()->SetColor(oldColor);
    canvas->Brush()->SetStyle(oldStyle);
  }
}

// Besides the size this sets the scroll range, from limits that SetSubmenuPosAndSize must have
// stored before. A needed height of 500 with 300 allowed and buttons of 14 gives a largest offset
// of 500 + 28 - 300 = 228: the buttons cover room that the items must be able to scroll clear of.
// Other methods call it just to refresh that range.
bool TMokSubMenu::CanAutoSize(int& width, int& height) {
  width = itemWidth_ + 2 * (innerBorder_ + frame_);
  height = 2 * (innerBorder_ + frame_);
  for (int i = 0; i < item_->Count(); ++i) height += ChildHeight(i);
  if (maxWidth_ < width) width = maxWidth_;
  if (maxHeight_ < height) {
    maxScrollOffset_ = height + 2 * scrollBtnHeight_ - maxHeight_;
    height = maxHeight_;
  } else {
    maxScrollOffset_ = 0;
  }
  // The range may have shrunk since the last call, so the old offset is brought back into it.
  ClampScroll();
  return true;
}

void TMokSubMenu::ClampScroll() { scrollOffset_ = std::clamp(scrollOffset_, 0, std::max(0, maxScrollOffset_)); }

// ---------------------------------------------------------------------------
// Geometry.

TRect TMokSubMenu::ItemRect(int index) {
  // Client coordinates. In a scrollable sub-menu the items start below the upper button and move
  // up by the offset, so a box may lie partly under a button or outside the window: with a border
  // of 1, a button of 14 and an offset of 16 the first item starts at -1. An index past the end
  // gives an empty box after the last child.
  int top = innerBorder_ + (IsScrollable() ? scrollBtnHeight_ - scrollOffset_ : 0);
  for (int i = 0; i < index && i < item_->Count(); ++i) top += ChildHeight(i);
  const int h = index >= 0 && index < item_->Count() ? ChildHeight(index) : 0;
  return TRect(innerBorder_, top, innerBorder_ + itemWidth_, top + h);
}

TRect TMokSubMenu::ScrollBtnRect(bool down) {
  if (!down) return TRect(innerBorder_, innerBorder_, innerBorder_ + itemWidth_, innerBorder_ + scrollBtnHeight_);
  int w = 0, h = 0;
  CanAutoSize(w, h);
  // Height is that of the whole window; taking off the frame on both sides gives the bottom of the
  // client area.
  const int bottom = Height() - 2 * frame_ - innerBorder_;
  return TRect(innerBorder_, bottom - scrollBtnHeight_, innerBorder_ + itemWidth_, bottom);
}

// ---------------------------------------------------------------------------
// Placing.

void TMokSubMenu::SetSubmenuPosAndSize(bool recompute, bool reposition) {
  // Measuring again forgets the pointer state, as the item under the pointer may be another one
  // afterwards.
  if (recompute) hotIndex_ = hoverX_ = hoverY_ = -1;
  TPoint anchor;
  if (position_ == 0) {
    // The first sub-menu hangs below the selected root item and is at least as wide as it; a
    // deeper one starts at the top right corner of the selected item in the sub-menu before it.
    const TRect r = menu_->RootItemRect(static_cast<int>(menu_->MenuTemplate() ? menu_->MenuTemplate()->Items()->Tag() : 0));
    anchor = menu_->ClientToScreen(TPoint{r.Left, r.Bottom - menu_->BorderWidth()});
    minWidth_ = r.Right - r.Left;
  } else {
    TMokSubMenu* prev = menu_->GetSubMenu(position_ - 1);
    const TRect r = prev ? prev->ItemRect(prev->Selection()) : TRect();
    anchor = prev ? prev->ClientToScreen(TPoint{r.Right, r.Top}) : TPoint{0, 0};
    minWidth_ = 0;
  }
  if (recompute) {
    ComputeMenuNeededSize();
    CorrectSelPos();
  }
  TWinControl* parent = Parent();
  if (!parent) return;
  const int cw = std::max(0, parent->ClientWidth());
  const int ch = std::max(0, parent->ClientHeight());
  // The anchor travels in screen coordinates, because the bar, the former sub-menu and the parent
  // each have their own origin.
  TPoint p = parent->ScreenToClient(anchor);
  int x = std::clamp(p.x, 0, cw);
  int y = std::clamp(p.y, 0, ch);
  maxWidth_ = cw;
  // The first sub-menu must stay below the bar: with a client height of 400 and an anchor at 30 it
  // gets 370. Deeper ones may use the full height, since they can be moved up. Both limits must be
  // set before CanAutoSize reads them.
  maxHeight_ = position_ == 0 ? ch - y : ch;
  int w = 0, h = 0;
  CanAutoSize(w, h);
  // A window that would stick out is shifted back: 200 wide at 350 in a parent of 500 moves to
  // 300. As its size is already limited to the parent, the result is not negative.
  if (x > cw - w) x = cw - w;
  if (y > ch - h) y = ch - h;
  if (!reposition) {
    const TRect now = BoundsRect();
    if (now.Left != x || now.Top != y || now.Width() != w || now.Height() != h) {
      // Holds each wanted value beside the present one. If a push had no effect the same record
      // comes up again at the next tick, and the window is then left alone until kRepushMs has
      // passed, instead of being pushed ten times a second.
      const int record[8] = {x, now.Left, y, now.Top, w, now.Width(), h, now.Height()};
      const std::uint64_t t = GetTickCount64();
      if (!std::equal(std::begin(record), std::end(record), std::begin(placement_)) ||
          t - placementTime_ > kRepushMs) {
        reposition = true;
        std::copy(std::begin(record), std::end(record), std::begin(placement_));
        placementTime_ = t;
      }
    }
  }
  if (!recompute && !reposition) return;
  ResetTimedScroll();
  // Only a measuring call shows and raises the window; a mere move keeps the stacking order. In
  // neither case is the window activated, since the keys are handled by the bar, which must keep
  // the focus.
  UINT flags = recompute ? SWP_SHOWWINDOW | SWP_NOACTIVATE : SWP_NOACTIVATE | SWP_NOZORDER;
  if (!reposition) flags |= SWP_NOMOVE | SWP_NOSIZE;
  SetWindowPos(Handle(), HWND_TOP, x, y, w, h, flags);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Selection and scrolling.

void TMokSubMenu::CorrectSelPos() {
  // Keeps a selectable selection, else takes the next selectable child after it, else the nearest
  // one before it. A Tag of 9 with four children searches back from 3. If no child is selectable,
  // the Tag stays as it is.
  const int n = item_->Count();
  const int sel = Selection();
  int pick = -1;
  if (SelectableChild(sel)) {
    pick = sel;
  } else {
    for (int i = std::max(sel + 1, 0); i < n && pick < 0; ++i)
      if (SelectableChild(i)) pick = i;
    for (int i = std::min(sel - 1, n - 1); i >= 0 && pick < 0; --i)
      if (SelectableChild(i)) pick = i;
  }
  if (pick >= 0) item_->SetTag(pick);
  ScrollSelectionIntoView();
}

// Returns true only when the offset really changed; DoSelectItem relies on this to select a leaf
// that was out of view without running it.
bool TMokSubMenu::ScrollSelectionIntoView() {
  const int sel = Selection();
  if (!IsScrollable() || sel < 0 || sel >= item_->Count()) return false;
  const int up = ScrollBtnRect(false).Bottom;
  const int down = ScrollBtnRect(true).Top;
  const TRect r = ItemRect(sel);
  int delta = 0;
  if (r.Top < up) {
    // Moves by the smaller of the two distances, so that an item does not run past the opposite
    // button. With the view from 15 to 285 an item from -1 to 20 gives max(-16, -265) = -16, which
    // brings its top to 15.
    delta = std::max(r.Top - up, r.Bottom - down);
    if (delta >= 0) delta = 0;
  } else if (r.Bottom > down) {
    delta = std::min(r.Bottom - down, r.Top - up);
    if (delta < 1) delta = 0;
  }
  const int old = scrollOffset_;
  scrollOffset_ += delta;
  ClampScroll();
  if (scrollOffset_ == old) return false;
  if (HandleAllocated()) Invalidate();
  return true;
}

bool TMokSubMenu::MoveSelectionToVisibleRange() {
  const int up = ScrollBtnRect(false).Bottom;
  const int down = ScrollBtnRect(true).Top;
  // Items cut by a button are candidates only when no selectable item is wholly visible.
  std::vector<int> full, cut;
  for (int i = 0; i < item_->Count(); ++i) {
    if (!SelectableChild(i)) continue;
    const TRect r = ItemRect(i);
    if (r.Top >= up && r.Bottom <= down)
      full.push_back(i);
    else if ((r.Top < up && up < r.Bottom) || (r.Top < down && down < r.Bottom))
      cut.push_back(i);
  }
  const std::vector<int>& set = full.empty() ? cut : full;
  if (set.empty()) return false;
  const int sel = Selection();
  if (std::find(set.begin(), set.end(), sel) != set.end()) return false;
  auto above = std::find_if(set.begin(), set.end(), [&](int i) { return i > sel; });
  // Takes the first candidate after the selection, else the last one: with 3, 4 and 5 in view a
  // selection of 1 becomes 3 and one of 8 becomes 5. Only the Tag changes; repainting is left to
  // the caller, who learns of the change from the result.
  item_->SetTag(above != set.end() ? *above : set.back());
  return true;
}

bool TMokSubMenu::CanScroll(bool down) const {
  return IsScrollable() && (down ? scrollOffset_ < maxScrollOffset_ : scrollOffset_ > 0);
}

void TMokSubMenu::DoScroll(bool down) {
  if (!CanScroll(down)) return;
  // Deeper sub-menus are anchored to an item that is about to move, so they are closed first.
  menu_->CloseUp(position_ + 1);
  scrollOffset_ += down ? kScrollStep : -kScrollStep;
  // The last step may be shorter: from 220 with a largest offset of 228 the step to 236 ends at
  // 228.
  ClampScroll();
  if (HandleAllocated()) Invalidate();
}

// Arms a single step, due after the given time; DoTimedScroll arms the next. The time is kept
// between 100 ms and 59 s.
void TMokSubMenu::SetTimedScroll(bool down, int milliseconds) {
  timedScroll_ = true;
  timedDown_ = down;
  timedInterval_ = std::clamp(milliseconds, 100, 59000);
  timedStart_ = GetTickCount64();
}

void TMokSubMenu::DoTimedScroll() {
  if (!timedScroll_) return;
  // At the end of the range the scrolling stops by itself, even with the button still held.
  if (!CanScroll(timedDown_)) {
    ResetTimedScroll();
    return;
  }
  const std::uint64_t wait =
      std::max<std::uint64_t>(100, std::clamp(timedInterval_ / 1000, 0, 59) * 1000ull + timedInterval_ % 1000);
  if (GetTickCount64() < timedStart_ + wait) return;
  const bool down = timedDown_;
  DoScroll(down);
  // After the first, longer wait the following steps are due 100 ms apart, which amounts to one
  // for each tick of the bar's timer at most.
  SetTimedScroll(down, 100);
}

// ---------------------------------------------------------------------------
// Hit tests and the mouse.

bool TMokSubMenu::IsMouseHitSubMenu(int x, int y) {
  // With the mouse captured, points outside the window arrive as well and are refused here. A
  // point inside still belongs to a deeper sub-menu that covers it, so the bar's search has the
  // last word.
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight() || !Parent()) return false;
  const TPoint p = Parent()->ScreenToClient(ClientToScreen(TPoint{x, y}));
  return menu_->FindMouseHitSubMenu(p.x, p.y) == this;
}

// Also returns separators and disabled children, which callers must sort out themselves. While a
// command runs nothing is hit.
TMenuItem* TMokSubMenu::TestMouseHitSubMenu(int x, int y, bool& onUp, bool& onDown) {
  onUp = onDown = false;
  if (menu_->GetExecuting() || !IsMouseHitSubMenu(x, y)) return nullptr;
  // The buttons are tested before the items, because item boxes continue underneath them.
  if (IsScrollable()) {
    if (y < ScrollBtnRect(false).Bottom) {
      onUp = true;
      return nullptr;
    }
    if (y >= ScrollBtnRect(true).Top) {
      onDown = true;
      return nullptr;
    }
  }
  for (int i = 0; i < item_->Count(); ++i) {
    const TRect r = ItemRect(i);
    if (y >= r.Top && y < r.Bottom) return item_->Items(i);
  }
  return nullptr;
}

// Takes the codes of hotIndex_: -2 is the upper scroll button, -3 the lower one, -1 nothing, and
// other values are child indexes.
void TMokSubMenu::InvalidateHot(int index) {
  if (!HandleAllocated()) return;
  if (index == -2)
    InvalidateRect(ScrollBtnRect(false), true);
  else if (index == -3)
    InvalidateRect(ScrollBtnRect(true), true);
  else if (index >= 0 && index < item_->Count())
    InvalidateRect(ItemRect(index), true);
}

void TMokSubMenu::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  bool onUp = false, onDown = false;
  TMenuItem* child = TestMouseHitSubMenu(x, y, onUp, onDown);
  const int level = position_ + 1;
  if (child && child->Enabled() && !IsSeparator(child)) {
    const int index = child->MenuIndex();
    if (child->Count() == 0) {
      // Selecting comes first, as it clears the click tracking that the next line starts.
      menu_->DoSelectItem(level, index, false);
      menu_->BeginItemClick(level, index, x, y);
    } else {
      menu_->DoSelectItem(level, index, true);
    }
  } else if ((onUp && CanScroll(false)) || (onDown && CanScroll(true))) {
    // A held button steps at once, again after half a second, then at
    // every timer tick.
    DoScroll(onDown);
    SetTimedScroll(onDown, 500);
  }
}

void TMokSubMenu::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  ResetTimedScroll();
  TCustomControl::MouseUp(button, shift, x, y);
  bool onUp = false, onDown = false;
  TMenuItem* child = TestMouseHitSubMenu(x, y, onUp, onDown);
  // Must stay the last step: the command may free this window together with the bar.
  if (child && child->Enabled() && !IsSeparator(child) && child->Count() == 0)
    menu_->EndItemClick(position_ + 1, child->MenuIndex(), x, y);
}

void TMokSubMenu::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  bool onUp = false, onDown = false;
  TMenuItem* child = TestMouseHitSubMenu(x, y, onUp, onDown);
  const bool live = child && child->Enabled() && !IsSeparator(child);
  if (live && child->Count() == 0) menu_->ContinueItemClick(position_ + 1, child->MenuIndex(), x, y);
  // Separators and disabled children become hot as well; Paint decides that they get no highlight.
  int hot = child ? child->MenuIndex() : onUp ? -2 : onDown ? -3 : -1;
  if (hot == -1) {
    hoverX_ = hoverY_ = -1;
    if (MouseCapture()) SetMouseCapture(false);
  } else if (!MouseCapture()) {
    if (hoverX_ < 0) {
      hoverX_ = x;
      hoverY_ = y;
    }
    const int dx = x - hoverX_, dy = y - hoverY_;
    // As on the bar, a pointer that has moved by no more than one pixel in each direction
    // highlights nothing.
    if (dx * dx + dy * dy < 3)
      hot = -1;
    else
      SetMouseCapture(true);
  }
  if (hot == hotIndex_) return;
  // Timed scrolling goes on only while the pointer is on the button that matches its direction; a
  // change to any other target stops it.
  const bool runningTarget = timedScroll_ && ((hot == -2 && !timedDown_) || (hot == -3 && timedDown_));
  if (!runningTarget) ResetTimedScroll();
  InvalidateHot(hotIndex_);
  hotIndex_ = hot;
  InvalidateHot(hotIndex_);
}

// ---------------------------------------------------------------------------
// Painting.

void TMokSubMenu::DrawArrow(TCanvas* canvas, const TRect& e) {
  if (aero_) {
    const int s = textHeight_;
    const TRect box(e.Right - 1 - s, (e.Top + e.Bottom - s) / 2, e.Right - 1, (e.Top + e.Bottom - s) / 2 + s);
    TMokComboBox::PaintFunctionBtn(canvas, box, fbsRightArrow, clNone, clNone, clNone, canvas->Font()->Color(), 0,
                                   false, false, false, false);
    return;
  }
  // With a text height of 13 the triangle is 6 high and 3 wide. Below a height of 4 there is no
  // room for one and nothing is drawn.
  const int a = textHeight_ / 2;
  if (a <= 1) return;
  const int b = std::max(a / 2, 2);
  const int x0 = e.Right - 1 - a;
  const int y0 = e.Top + (e.Bottom - e.Top - a) / 2;
  const TColor color = canvas->Font()->Color();
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(color);
  canvas->MoveTo(x0, y0);
  canvas->LineTo(x0, y0 + a);
  canvas->LineTo(x0 + b, y0 + a / 2);
  canvas->LineTo(x0, y0);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  // Fills outwards from a point inside until it meets the outline's colour, so the outline must be
  // closed and of the same colour before this call.
  canvas->FloodFill(x0 + 1, y0 + a / 2, color, fsBorder);
}

void TMokSubMenu::DrawScrollBtn(TCanvas* canvas, const TRect& r, bool down, TColor symbol, TColor frame,
                                TColor face) {
  TMokComboBox::PaintFunctionBtn(canvas, r, down ? fbsDownArrow : fbsUpArrow, clNone, frame, face, symbol, 0, false,
                                 down, false, !down);
}

void TMokSubMenu::Paint() {
  TCustomControl::Paint();
  TCanvas* c = Canvas();
  const TRect clip = c->ClipRect();
  c->SetFont(menu_->Font());
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(menu_->Color());
  c->FillRect(clip);
  const TColor barColor = menu_->Color();
  const TColor sel = menu_->SelBkColor();
  const TColor selTint = VexShiftColor(barColor, sel, 20, 0);
  const TColor hotTint = VexShiftColor(barColor, sel, 10, 0);
  const TColor edgeTint = VexShiftColor(barColor, sel, 30, 0);
  const TColor frameTint = VexShiftColor(barColor, sel, 50, 0);
  const TColor sepTint = VexShiftColor(barColor, sel, 40, 0);
  int w = 0, h = 0;
  CanAutoSize(w, h);
  // The client area: CanAutoSize returns the size of the whole window, so the frame is taken off
  // again.
  const TRect area(0, 0, itemWidth_ + 2 * innerBorder_, h - 2 * frame_);
  const bool executing = menu_->GetExecuting();
  // The classic look highlights the selection only in the deepest sub-menu. The Aero look fills it
  // at each open level but draws its edge in the deepest one alone.
  const bool deepest = menu_->GetSubMenuCount() == position_ + 1;
  const bool capture = MouseCapture();
  const int selIndex = Selection();
  TCustomImageList* images = iconColumn_ ? GetParentImages() : nullptr;
  auto overlaps = [](const TRect& a, const TRect& b) {
    // Rectangles that merely touch count as overlapping, so a direct neighbour of the clip area
    // may be painted as well.
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
  };
  for (int i = 0; i < item_->Count(); ++i) {
    TMenuItem* child = item_->Items(i);
    if (!child->Visible()) continue;
    const TRect r = ItemRect(i);
    if (!overlaps(r, area) || !overlaps(r, clip)) continue;
    const bool separator = IsSeparator(child);
    const bool enabled = child->Enabled();
    const bool live = enabled && !separator;
    c->Brush()->SetStyle(bsSolid);
    if (aero_) {
      c->Font()->SetColor(separator ? sepTint : enabled ? menu_->Font()->Color() : menu_->DisabledFgColor());
      if (!executing && i == selIndex && live) {
        c->Brush()->SetColor(selTint);
        c->FillRect(r);
      } else if (!executing && i == hotIndex_ && capture && live) {
        c->Brush()->SetColor(hotTint);
        c->FillRect(r);
      } else {
        // Needed although nothing is filled here: SizeOrPaintItem uses the brush colour as the
        // background of the icon.
        c->Brush()->SetColor(barColor);
      }
    } else if (i == selIndex && deepest && !executing) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(r);
      c->Font()->SetColor(enabled ? clHighlightText : clGrayText);
    } else {
      c->Brush()->SetColor(barColor);
      c->Font()->SetColor(enabled ? menu_->Font()->Color() : clGrayText);
    }
    int width = r.Right - r.Left;
    char accel = 0;
    SizeOrPaintItem(c, r.Left, r.Top, width, r.Bottom - r.Top, accel, true, CaptionOf(child), child->ImageIndex(),
                    !enabled, images, iconColumn_ ? GetNamedPicture(AnsiString(child->Name())) : nullptr);
    const TRect e(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
    if (CanDropDown(child)) DrawArrow(c, e);
    if (aero_) {
      if (!executing && i == selIndex && deepest && live) TMokMenu::DrawMenuItemAeroEdge(c, e, edgeTint);
    } else {
      // The font and brush still carry the colours of this item's text and fill; the edge is drawn
      // with the bar's colours instead.
      c->Font()->SetColor(menu_->Font()->Color());
      c->Brush()->SetColor(barColor);
      if (live) {
        const bool rounded = menu_->RoundedEdges();
        if (i == selIndex)
          rounded ? TMokMenu::DrawMenuItemRoundedEdge(c, e, false) : TMokMenu::DrawMenuItemEdge(c, e, false);
        else if (i == hotIndex_ && capture)
          rounded ? TMokMenu::DrawMenuItemRoundedEdge(c, e, true) : TMokMenu::DrawMenuItemEdge(c, e, true);
      }
    }
  }
  // Drawn after the items, so that the buttons cover those that have been scrolled beneath them.
  if (IsScrollable()) {
    for (bool down : {false, true}) {
      const TRect r = ScrollBtnRect(down);
      const bool can = CanScroll(down);
      const TColor symbol = can ? menu_->Font()->Color() : menu_->DisabledFgColor();
      const TColor frame = aero_ ? frameTint : RGB(128, 128, 128);
      const bool hot = can && hotIndex_ == (down ? -3 : -2) && !executing && capture && aero_;
      DrawScrollBtn(c, r, down, symbol, frame, hot ? hotTint : barColor);
    }
  }
  if (aero_) TMokMenu::DrawMenuItemAeroEdge(c, TRect(area.Left, area.Top, area.Right - 1, area.Bottom - 1), frameTint);
}
